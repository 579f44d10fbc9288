// The whole analysis of a document's bytes, as the plug-in runs it for a
// host: prolog, catalog, DTD loading and cache, instance parse, validation.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "processor/sgml_parser.h"
#include "stl/convert.h"

namespace {

SGMLparser* processor() {
  static SGMLparser* p = [] {
    stl::_string<wchar_t> base;
    stl::EntityConvert(stl::_string<char>(fuzz::baseDirectory().c_str()), base);
    auto* created = new SGMLparser(base);
    if (!created->ensureGrammar()) std::abort();
    return created;
  }();
  return p;
}

// Lines of what the analysis parses: the text up to its first NUL byte.
int32_t lineCount(const char* text, size_t size) {
  int32_t lines = 0;
  for (size_t i = 0; i < size && text[i]; ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n'))) ++lines;
  return lines + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  SGMLparser* p = processor();
  // Each input starts from an empty cache, so that a finding replays alone.
  p->cache.clear();
  const char* bytes = reinterpret_cast<const char*>(data);
  stl::_string<char> text(bytes, int32_t(size));
  fuzz::RecordingSink sink;
  const bool completed = p->analyzeDocument(text, &sink);
  // An analysis that stopped early said why.
  bool fatal = false;
  for (const auto& m : sink.messages) fatal = fatal || m.severity == MessageSink::Fatal;
  if (!completed && !fatal) {
    std::fprintf(stderr, "analysis stopped without a Fatal message\n");
    std::abort();
  }
  const int32_t lines = lineCount(bytes, size);
  for (const auto& m : sink.messages) {
    if (m.line >= lines) {
      std::fprintf(stderr, "message \"%s\" at line %d of a %d-line document\n", m.text.c_str(), m.line, lines);
      std::abort();
    }
  }
  return 0;
}
