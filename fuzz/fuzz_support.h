// What the fuzz targets share: a small base directory written once at start
// (catalog, DTD, external parameter entity), a sink that keeps every
// message, and the input size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/message_sink.h"
#include "stl/string.h"

namespace fuzz {

// Inputs longer than this are skipped: the limits that matter (nesting,
// entity growth) are reached well within it, and short inputs keep the
// executions per second high.
inline constexpr size_t MaxInputSize = 1 << 16;

// The base directory (ending with "/") under which "sgml/" holds a catalog,
// "base.dtd", "symbols.ent" and "loop.ent"; created on the first call and
// removed when the process ends. Aborts when it cannot be created.
const std::string& baseDirectory();
// baseDirectory() + "sgml/": what the processor calls its directory.
std::string sgmlDirectory();

// Writes bytes to path, replacing the file; aborts on failure.
void writeFile(const std::string& path, const void* bytes, size_t size);

// A sink that keeps what it received and aborts on what no sink may
// receive: an unknown severity, or a position before the document's start.
class RecordingSink final : public MessageSink {
 public:
  struct Message {
    uint32_t severity;
    std::string text;
    int32_t line;    // -1: no position
    int32_t column;  // -1: no position
  };

  void post(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved) override;
  void postAt(uint32_t severity, const stl::_string<wchar_t>& text, uint32_t reserved, int32_t line,
              int32_t column, uint32_t reserved2) override;

  std::vector<Message> messages;
};

}  // namespace fuzz
