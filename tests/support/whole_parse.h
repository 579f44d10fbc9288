// A whole parse of a text by a rule of a grammar, every field of it, for
// comparing parses that must agree (the grammar tests and the outcomes fuzz
// target, which has no test framework).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grammar/sgml_rules.h"
#include "parse/start_sets.h"
#include "tests/support/tree_dump.h"

namespace testsupport {

// Makes no rule of g replay its outcomes: every entry runs.
inline void stopReplays(SGMLrules& g) {
  for (ParseRule* r : parse::reachableRules<_Stream, _Storage>(
           {g.sgmlDocument.get(), g.sgmlSubdocumentEntity.get(), g.prolog.get(), g.documentTypeDeclarationSubset.get()}))
    r->replays = false;
}

// Collects what a parse reports: "Expecting " and the rule name for a
// failure, the text for a message.
class RecordingMessenger : public ParseMessenger {
 public:
  void report(const ParseRule* rule, ParseSession&, ParseNode*) override {
    messages.push_back(std::string("Expecting ") + rule->name()->c_str());
  }
  void message(uint32_t, ParseNode*, const stl::_string<char>& text) override { messages.push_back(text.c_str()); }

  std::vector<std::string> messages;
};

// Every field of a parse that a change of the engine's own bookkeeping must
// leave as it was.
struct WholeParse {
  int32_t result = 0;
  int32_t position = 0;
  int64_t nodes = 0;
  // Nodes held at the end (the tree's), and the most held at once: an entry
  // that stands for an attempt it skipped counts what the attempt held.
  int64_t held = 0;
  int64_t heldPeak = 0;
  std::string tree;  // every field of every node
  std::vector<std::string> messages;
  bool operator==(const WholeParse&) const = default;
};

// Parses text[0, length) (length -1: up to its first NUL byte) from its
// start with rule, a rule of grammar g.
inline WholeParse parseWhole(SGMLrules& g, ParseRule* rule, const char* text, int32_t length) {
  RecordingMessenger messages;
  ParseSession s;
  s.text.assign(text, length);
  s.rules = &g;
  s.messenger = &messages;
  ParseNode root(std::make_unique<_Storage>());
  WholeParse p;
  p.result = rule->parse(s, &root, parse::TopLevelFlags, nullptr);
  p.position = s.position;
  p.nodes = s.nodes;
  p.held = s.pool.held();
  p.heldPeak = s.pool.peak();
  p.tree = dumpChildrenWhole(&root);
  p.messages = messages.messages;
  return p;
}

}  // namespace testsupport
