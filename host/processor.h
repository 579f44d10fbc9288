// What a host sees of a processor plug-in: the processor it keeps, the
// analyzer it makes per resource, and the one exported entry.
#pragma once

#include <cstdint>

#include "host/resource.h"
#include "stl/string.h"

namespace DedOzoz {

class Analyzer {
 public:
  // Result codes of analyze.
  static constexpr uint32_t Completed = 1;
  static constexpr uint32_t Stopped = 8;
  static constexpr uint32_t NoProcessor = 16;

  // Releases the analyzer's reference on its resource.
  virtual ~Analyzer() = default;
  // Analyses the resource; one of the result codes above.
  virtual uint32_t analyze() noexcept = 0;
  // Always 1: the analyzer can be asked to analyze.
  virtual uint32_t ready() noexcept = 0;
  // Accepted and ignored: an analysis is one synchronous call.
  virtual void suspend() noexcept = 0;
  virtual void resume() noexcept = 0;
  // Forwards argument to the provider's notify for the resource; returns 0.
  virtual uint32_t notify(uint32_t argument) noexcept = 0;
};

class Processor {
 public:
  // Deletes everything the processor built; its analyzers must be gone.
  virtual ~Processor() = default;
  // Whether resources of this MIME type can be analysed (exact comparison).
  virtual bool acceptsType(const stl::_string<wchar_t>& type) noexcept = 0;
  // A new analyzer holding its own reference on resource, owned by the
  // caller; null when out of memory.
  virtual Analyzer* createAnalyzer(const RawResource& resource) noexcept = 0;
};

}  // namespace DedOzoz

// The plug-in's entry: a new processor for the host's base directory (given
// with its trailing separator), owned by the caller; null when out of memory.
extern "C" {
using CreateProcessorInterfaceFn = DedOzoz::Processor* (*)(const stl::_string<wchar_t>* baseDirectory);
__attribute__((visibility("default"))) DedOzoz::Processor* CreateProcessorInterface(
    const stl::_string<wchar_t>* baseDirectory) noexcept;
}
