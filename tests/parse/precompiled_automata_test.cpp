#include "parse/precompiled_automata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "grammar/sgml_rules.h"
#include "parse/matcher.h"

namespace {

using parse::Automaton;

// Whether two automata are the same tables, byte for byte.
void expectSameTables(const Automaton::Tables& a, const Automaton::Tables& b) {
  ASSERT_EQ(a.states, b.states);
  ASSERT_EQ(a.classes, b.classes);
  ASSERT_EQ(a.loops, b.loops);
  EXPECT_EQ(a.run, b.run);
  EXPECT_EQ(std::memcmp(a.classOf, b.classOf, sizeof a.classOf), 0);
  const size_t states = size_t(a.states);
  EXPECT_EQ(std::memcmp(a.next, b.next, states * size_t(a.classes) * sizeof a.next[0]), 0);
  EXPECT_EQ(std::memcmp(a.accepts, b.accepts, states), 0);
  EXPECT_EQ(std::memcmp(a.acceptsAtEnd, b.acceptsAtEnd, states), 0);
  ASSERT_EQ(a.loopOf == nullptr, b.loopOf == nullptr);
  if (a.loopOf) {
    EXPECT_EQ(std::memcmp(a.loopOf, b.loopOf, states * sizeof a.loopOf[0]), 0);
  }
  for (int32_t l = 0; l < a.loops; ++l) {
    EXPECT_EQ(std::memcmp(a.stays + size_t(l) * 256, b.stays + size_t(l) * 256, 256), 0) << "loop " << l;
    EXPECT_EQ(a.leaving[l].count, b.leaving[l].count) << "loop " << l;
    EXPECT_EQ(std::memcmp(a.leaving[l].bytes, b.leaving[l].bytes, Automaton::MaxLeaving), 0) << "loop " << l;
  }
  EXPECT_EQ(std::memcmp(a.start, b.start, sizeof a.start), 0);
  EXPECT_EQ(std::memcmp(a.certain, b.certain, sizeof a.certain), 0);
}

// What the build wrote is what compiling each pattern gives now, and each
// entry is found under its own table only.
TEST(PrecompiledAutomataTest, EachIsWhatCompilingItsPatternGives) {
  const parse::PrecompiledAutomata& all = parse::precompiledAutomata;
  ASSERT_GT(all.count, 0u);
  unsigned char copyOfFolding[256];
  std::memcpy(copyOfFolding, parse::lowerCaseTable, 256);
  for (size_t k = 0; k < all.count; ++k) {
    const parse::PrecompiledAutomaton& e = all.entries[k];
    SCOPED_TRACE(std::string(e.pattern) + (e.folding ? " (folding)" : ""));
    const unsigned char* table = e.folding ? parse::lowerCaseTable : nullptr;
    EXPECT_EQ(parse::findPrecompiled(e.pattern, table), &e);
    // Another table, even one of the same bytes, is not what the build compiled with.
    EXPECT_EQ(parse::findPrecompiled(e.pattern, copyOfFolding), nullptr);
    const auto compiled = Automaton::compile(e.pattern.data(), int32_t(e.pattern.size()), table);
    ASSERT_EQ(compiled == nullptr, e.automaton == nullptr);
    if (compiled) expectSameTables(e.automaton->tables(), compiled->tables());
  }
  EXPECT_EQ(parse::findPrecompiled("no pattern of the grammar(", parse::lowerCaseTable), nullptr);
}

// Every pattern of the grammar comes precompiled: a grammar built on a new
// thread compiles none.
TEST(PrecompiledAutomataTest, TheGrammarCompilesNothingAtItsStart) {
  size_t compiled = 0;
  std::string first;
  std::thread builder([&] {
    SGMLrules grammar;
    parse::forEachCompiledOnThisThread([&](bool, std::string_view pattern, const Automaton*) {
      if (compiled++ == 0) first = pattern;
    });
  });
  builder.join();
  EXPECT_EQ(compiled, 0u) << "compiled at the start, as \"" << first << "\"";
}

}  // namespace
