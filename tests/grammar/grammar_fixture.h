// Parsing a text with one rule of a shared grammar, for the grammar tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grammar/sgml_rules.h"
#include "tests/support/tree_dump.h"
#include "tests/support/whole_parse.h"

namespace grammartest {

// Built once: construction compiles every pattern.
inline SGMLrules& grammar() {
  static SGMLrules rules;
  return rules;
}

using testsupport::RecordingMessenger;
using testsupport::stopReplays;
using testsupport::WholeParse;

// The same grammar with no rule replaying its outcomes: every entry runs.
inline SGMLrules& grammarWithoutReplays() {
  static SGMLrules* rules = [] {
    auto* g = new SGMLrules();
    stopReplays(*g);
    return g;
  }();
  return *rules;
}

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

// Parses text from its start with the rule pick chooses of grammar g.
inline WholeParse parseWhole(SGMLrules& g, ParseRule* (*pick)(SGMLrules&), const std::string& text) {
  return testsupport::parseWhole(g, pick(g), text.data(), int32_t(text.size()));
}

// Every field of the two parses alike.
inline void expectSameParse(const WholeParse& replayed, const WholeParse& ran) {
  EXPECT_EQ(replayed.result, ran.result);
  EXPECT_EQ(replayed.position, ran.position);
  EXPECT_EQ(replayed.nodes, ran.nodes);
  EXPECT_EQ(replayed.held, ran.held);
  EXPECT_EQ(replayed.heldPeak, ran.heldPeak);
  EXPECT_EQ(replayed.tree, ran.tree);
  EXPECT_EQ(replayed.messages, ran.messages);
}

// Texts of 1 to 40 pieces picked at random (a fixed generator, so that a
// failure names a text that comes again), each parsed with the rule pick
// chooses by the grammar whose rules replay their outcomes and by the one
// whose rules run every time: the same in every field.
template <size_t N>
void expectReplaysChangeNothing(ParseRule* (*pick)(SGMLrules&), const char* const (&pieces)[N], int texts) {
  uint32_t state = 7;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int k = 0; k < texts; ++k) {
    std::string text;
    for (uint32_t n = 1 + next(40); n > 0; --n) text += pieces[next(N)];
    SCOPED_TRACE(text);
    expectSameParse(parseWhole(grammar(), pick, text), parseWhole(grammarWithoutReplays(), pick, text));
  }
}

}  // namespace grammartest
