// Parsing a text with one rule of a shared grammar, for the grammar tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grammar/sgml_rules.h"
#include "tests/support/tree_dump.h"

namespace grammartest {

// Built once: construction compiles every pattern.
inline SGMLrules& grammar() {
  static SGMLrules rules;
  return rules;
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

struct Outcome {
  int32_t result = 0;
  int32_t consumed = 0;  // the position after the parse
  std::string tree;      // the dump of what the rule added under the root
  std::unique_ptr<ParseNode> root;
};

// Parses text with rule from its start, with the flags of a top-level parse.
inline Outcome parseWith(ParseRule* rule, const std::string& text, ParseMessenger* messenger = nullptr,
                         uint32_t flags = parse::TopLevelFlags) {
  ParseSession s;
  s.text.assign(text.data(), int32_t(text.size()));
  s.rules = &grammar();
  s.messenger = messenger;
  Outcome o;
  o.root = std::make_unique<ParseNode>(std::make_unique<_Storage>());
  o.result = rule->parse(s, o.root.get(), flags, nullptr);
  o.consumed = s.position;
  o.tree = testsupport::dumpChildren(o.root.get());
  return o;
}

}  // namespace grammartest
