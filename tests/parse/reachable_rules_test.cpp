#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "parse/start_sets.h"
#include "tests/parse/engine_support.h"

namespace {

using enginetest::Grammar;
using enginetest::Ref;
using enginetest::Star;
using enginetest::X;

// Rules that refer to rules made after them, thousands of them (more than a
// grammar has, so the table of their numbers grows several times), with
// cycles, shared references and rules no root reaches: each reachable rule
// comes once, none other, and a rule comes after every rule it refers to
// unless that one is on its way from a root (a cycle back to it).
TEST(ReachableRulesTest, EachRuleOnceAfterTheRulesItRefersTo) {
  constexpr int Count = 3000;
  Grammar g;
  std::vector<ParseRule*> rules;
  for (int i = 0; i < Count; ++i) rules.push_back(&g.rule(("r" + std::to_string(i)).c_str()));
  std::map<const ParseRule*, std::vector<const ParseRule*>> refersTo;
  for (int i = 0; i < Count; ++i) {
    // Rule i refers to 2i+1 and 2i+2 (a tree), every hundredth also back to
    // rule i/2 (a cycle) and to rule 7 (shared). Rules past a third of the
    // count and not reached from r0 that way are unreachable: r0's tree
    // stops at Count/3.
    std::vector<X> operands;
    auto refer = [&](int t) {
      if (t >= Count / 3) return;
      operands.push_back(Ref(*rules[size_t(t)]));
      refersTo[rules[size_t(i)]].push_back(rules[size_t(t)]);
    };
    refer(2 * i + 1);
    refer(2 * i + 2);
    if (i % 100 == 99) {
      refer(i / 2);
      refer(7);
    }
    if (operands.empty()) continue;
    enginetest::define(*rules[size_t(i)], operands.size() == 1 ? Star(operands[0]) : X{parse::Sequence, nullptr, operands});
  }

  const std::vector<ParseRule*> found = parse::reachableRules<_Stream, _Storage>({rules[0], rules[5], rules[0]});
  std::map<const ParseRule*, size_t> at;
  for (size_t k = 0; k < found.size(); ++k) {
    ASSERT_TRUE(at.emplace(found[k], k).second) << "listed twice: " << found[k]->name()->c_str();
  }
  EXPECT_EQ(found.size(), size_t(Count / 3));
  for (int i = Count / 3; i < Count; ++i) EXPECT_EQ(at.count(rules[size_t(i)]), 0u) << i;
  // A reference to a rule listed later closes a cycle: that rule refers,
  // through others, back to the rule that refers to it.
  auto reaches = [&](const ParseRule* from, const ParseRule* to) {
    std::vector<const ParseRule*> todo{from};
    std::set<const ParseRule*> seen{from};
    while (!todo.empty()) {
      const ParseRule* r = todo.back();
      todo.pop_back();
      if (r == to) return true;
      for (const ParseRule* t : refersTo[r])
        if (seen.insert(t).second) todo.push_back(t);
    }
    return false;
  };
  int cycles = 0;
  for (const auto& [from, targets] : refersTo) {
    if (!at.count(from)) continue;
    for (const ParseRule* t : targets) {
      if (at[t] < at[from]) continue;
      ++cycles;
      EXPECT_TRUE(reaches(t, from)) << from->name()->c_str() << " listed before " << t->name()->c_str();
    }
  }
  EXPECT_GT(cycles, 0);
}

}  // namespace
