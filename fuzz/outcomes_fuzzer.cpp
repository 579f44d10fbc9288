// Replaying a rule's outcomes must change nothing: the input is parsed as
// an element and as a declaration subset by a grammar whose tag, reference
// and attribute definition rules replay their outcomes and by one whose
// rules all run every time, and the two parses must agree in their result,
// position, node count, every field of every node and every message.
// The replaying grammar starts each input with empty caches, so that an
// input that fails here fails alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/whole_parse.h"

namespace {

using testsupport::WholeParse;

void print(const char* which, const WholeParse& p) {
  std::fprintf(stderr, "%s: %d at %d, %lld nodes, %lld held, %lld at most\n%s\n", which, p.result, p.position,
               static_cast<long long>(p.nodes), static_cast<long long>(p.held), static_cast<long long>(p.heldPeak),
               p.tree.c_str());
  for (const std::string& m : p.messages) std::fprintf(stderr, "%s\n", m.c_str());
}

void compare(const char* what, const WholeParse& replayed, const WholeParse& ran) {
  if (replayed == ran) return;
  std::fprintf(stderr, "%s: replayed and run parses differ\n", what);
  print("replayed", replayed);
  print("ran", ran);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  static SGMLrules* replaying = new SGMLrules();
  static const std::vector<ParseRule*> replayingRules = [] {
    std::vector<ParseRule*> r;
    for (ParseRule* rule : parse::reachableRules<_Stream, _Storage>(
             {replaying->sgmlDocument.get(), replaying->sgmlSubdocumentEntity.get(), replaying->prolog.get(),
              replaying->documentTypeDeclarationSubset.get()}))
      if (rule->replays) r.push_back(rule);
    return r;
  }();
  static SGMLrules* running = [] {
    auto* g = new SGMLrules();
    testsupport::stopReplays(*g);
    return g;
  }();

  // As the driver does: the parse takes the text up to its first NUL byte.
  const stl::_string<char> text(reinterpret_cast<const char*>(data), int32_t(size));
  for (ParseRule* rule : replayingRules) rule->replayOutcomes();
  compare("element", testsupport::parseWhole(*replaying, replaying->element.get(), text.c_str(), -1),
          testsupport::parseWhole(*running, running->element.get(), text.c_str(), -1));
  for (ParseRule* rule : replayingRules) rule->replayOutcomes();
  compare("declaration subset",
          testsupport::parseWhole(*replaying, replaying->documentTypeDeclarationSubset.get(), text.c_str(), -1),
          testsupport::parseWhole(*running, running->documentTypeDeclarationSubset.get(), text.c_str(), -1));
  return 0;
}
