#include "processor/sgml_analyzer.h"

#include <cstring>
#include <memory>
#include <utility>

#include "host/services.h"
#include "parse/limits.h"
#include "parse/rule.h"
#include "processor/sgml_parser.h"
#include "stl/convert.h"

// The host and the engine speak the same severities.
static_assert(MessageSink::Information == parse::Information && MessageSink::Warning == parse::Warning &&
              MessageSink::Error == parse::SeverityError && MessageSink::Fatal == parse::Fatal);

namespace {

void post(MessageSink* sink, uint32_t severity, const char* text) {
  if (!sink) return;
  stl::_string<wchar_t> wide;
  stl::EntityConvert(stl::_string<char>(text), wide);
  sink->post(severity, wide, 0);
}

MessageSink* obtainSink() {
  HostServices* services = GetHXSInterface();
  if (!services) return nullptr;
  std::unique_ptr<zev::_hxs_data> data(services->newData());
  if (!data) return nullptr;
  return static_cast<MessageSink*>(data->service(zev::_hxs_data::MessageSinkService));
}

// The whole content of resource, read in pieces straight into the text,
// which is made with room for the size and for the entity insertions of the
// parse that takes it over (growing would double it). The size is asked
// once: a second answer could be larger than the buffer made for the first.
void readResource(const DedOzoz::RawResource& resource, uint32_t size, stl::_string<char>& text) {
  constexpr uint32_t Piece = 1 << 14;
  text = stl::_string<char>(int32_t(size) + _Stream::spareRoom(int32_t(size)));
  char* to = text.data();
  uint32_t offset = 0;
  do {
    const uint32_t n = size - offset < Piece ? size - offset : Piece;
    std::memset(to + offset, 0, n);
    resource.provider->read(&resource, offset, n, to + offset);
    offset += n;
  } while (offset < size);
  text.setLength(int32_t(size));
}

}  // namespace

SGMLanalyzer::SGMLanalyzer(const DedOzoz::RawResource& r, SGMLparser* p) : resource(r), parser(p) {}

uint32_t SGMLanalyzer::analyze() noexcept {
  MessageSink* sink = obtainSink();

  stl::_string<char> text;
  bool tooLarge = false;
  if (resource.provider) {
    const uint32_t size = resource.provider->size(&resource);
    tooLarge = int64_t(size) > parse::MaxFileSize;
    if (!tooLarge) readResource(resource, size, text);
  }

  if (!parser) {
    post(sink, parse::Fatal, "Error initializing SGML parser.");
    return NoProcessor;
  }
  if (tooLarge) {
    post(sink, parse::Fatal, "Document is too large, unable to continue.");
  } else if (parser->analyzeDocument(std::move(text), sink)) {
    return Completed;
  }
  post(sink, parse::Fatal, "Validation error, unable to validate document.");
  return Stopped;
}

uint32_t SGMLanalyzer::ready() noexcept { return 1; }

void SGMLanalyzer::suspend() noexcept {}

void SGMLanalyzer::resume() noexcept {}

uint32_t SGMLanalyzer::notify(uint32_t argument) noexcept {
  if (resource.provider) resource.provider->notify(&resource, argument);
  return 0;
}
