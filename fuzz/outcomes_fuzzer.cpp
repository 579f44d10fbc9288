// Replaying a rule's outcomes must change nothing: the input is parsed as
// an element and as a declaration subset by a grammar whose tag, reference
// and attribute definition rules replay their outcomes and by one whose
// rules all run every time, and the two parses must agree in their result,
// position, node count, every field of every node and every message.
// The replaying grammar starts each input with empty caches, so that an
// input that fails here fails alone.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "grammar/sgml_rules.h"
#include "parse/start_sets.h"
#include "tests/support/tree_dump.h"

namespace {

std::vector<ParseRule*> rulesOf(SGMLrules& g) {
  return parse::reachableRules<_Stream, _Storage>(
      {g.sgmlDocument.get(), g.sgmlSubdocumentEntity.get(), g.prolog.get(), g.documentTypeDeclarationSubset.get()});
}

class Messages : public ParseMessenger {
 public:
  void report(const ParseRule* rule, ParseSession&, ParseNode*) override {
    text += "Expecting ";
    text += rule->name()->c_str();
    text += '\n';
  }
  void message(uint32_t, ParseNode*, const stl::_string<char>& m) override {
    text += m.c_str();
    text += '\n';
  }
  std::string text;
};

struct Whole {
  int32_t result = 0;
  int32_t position = 0;
  int64_t nodes = 0;
  std::string tree;
  std::string messages;
  bool operator==(const Whole&) const = default;
};

Whole parseWhole(SGMLrules& g, ParseRule* rule, const stl::_string<char>& text) {
  Messages messages;
  ParseSession s;
  s.text.assign(text.c_str(), -1);
  s.rules = &g;
  s.messenger = &messages;
  ParseNode root(std::make_unique<_Storage>());
  Whole w;
  w.result = rule->parse(s, &root, parse::TopLevelFlags, nullptr);
  w.position = s.position;
  w.nodes = s.nodes;
  w.tree = testsupport::dumpChildrenWhole(&root);
  w.messages = messages.text;
  return w;
}

void compare(const char* what, const Whole& replayed, const Whole& ran) {
  if (replayed == ran) return;
  std::fprintf(stderr, "%s: replayed and run parses differ\nreplayed: %d at %d, %lld nodes\n%s\n%s\nran: %d at %d, %lld nodes\n%s\n%s\n",
               what, replayed.result, replayed.position, static_cast<long long>(replayed.nodes), replayed.tree.c_str(),
               replayed.messages.c_str(), ran.result, ran.position, static_cast<long long>(ran.nodes), ran.tree.c_str(),
               ran.messages.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInputSize) return 0;
  static SGMLrules* replaying = new SGMLrules();
  static const std::vector<ParseRule*> replayingRules = [] {
    std::vector<ParseRule*> r;
    for (ParseRule* rule : rulesOf(*replaying))
      if (rule->replays) r.push_back(rule);
    return r;
  }();
  static SGMLrules* running = [] {
    auto* g = new SGMLrules();
    for (ParseRule* rule : rulesOf(*g)) rule->replays = false;
    return g;
  }();

  // As the driver does: the parse takes the text up to its first NUL byte.
  const stl::_string<char> text(reinterpret_cast<const char*>(data), int32_t(size));
  for (ParseRule* rule : replayingRules) rule->replayOutcomes();
  compare("element", parseWhole(*replaying, replaying->element.get(), text),
          parseWhole(*running, running->element.get(), text));
  for (ParseRule* rule : replayingRules) rule->replayOutcomes();
  compare("declaration subset", parseWhole(*replaying, replaying->documentTypeDeclarationSubset.get(), text),
          parseWhole(*running, running->documentTypeDeclarationSubset.get(), text));
  return 0;
}
