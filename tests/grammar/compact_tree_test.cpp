// Compacting a parse tree in one walk gives the tree that flattening and then
// joining in two walks gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "grammar/compact_tree.h"
#include "parse/node_pool.h"
#include "parse/tree_queries.h"
#include "tests/grammar/grammar_fixture.h"

namespace {

using grammartest::grammar;
using grammartest::parseWith;

TEST(CompactTreeTest, OneWalkGivesWhatTwoWalksGive) {
  const SGMLrules& r = grammar();
  for (const char* f : {"/examples/memo.sgml", "/examples/memo-mistakes.sgml", "/examples/report.sgml",
                        "/examples/sgml/memo.dtd"}) {
    std::ifstream in(std::string(SGML_SOURCE_DIR) + f, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    ParseRule* rule = std::string(f).find(".dtd") != std::string::npos ? r.documentTypeDeclarationSubset.get()
                                                                         : r.sgmlDocument.get();
    grammartest::Outcome once = parseWith(rule, text);
    grammartest::Outcome twice = parseWith(rule, text);
    ASSERT_EQ(once.tree, twice.tree) << f;
    ASSERT_GT(once.tree.size(), 1000u) << f;
    compactTree(r, once.root.get());
    parse::flattenRules(twice.root.get(),
                        {r.name.get(), r.number.get(), r.nameToken.get(), r.numberToken.get(),
                         r.commentDeclaration.get(), r.attributeValue.get(), r.attributeValueLiteral.get(),
                         r.parameterLiteral.get(), r.minimumLiteral.get(), r.dataCharacter.get(),
                         r.attributeValueSpecification.get()});
    parse::flattenAndJoin(twice.root.get(), {r.dataCharacter.get()});
    EXPECT_EQ(testsupport::dumpChildren(once.root.get()), testsupport::dumpChildren(twice.root.get())) << f;
    EXPECT_NE(testsupport::dumpChildren(once.root.get()), once.tree) << f;
  }
}

ParseNode* node(const ParseRule* rule, const char* text, int32_t position) {
  auto* n = new ParseNode(std::make_unique<_Storage>());
  n->data()->rule = rule;
  n->data()->text.assign(text);
  n->data()->position = position;
  return n;
}

// Runs of data characters, some with children, some below nodes that are
// flattened themselves, some next to other nodes: joined alike.
TEST(CompactTreeTest, DataCharactersJoinAsInTwoWalks) {
  const SGMLrules& r = grammar();
  const ParseRule* d = r.dataCharacter.get();
  const auto build = [&](ParseNode& root) {
    ParseNode* a = node(r.content.get(), "", 0);
    a->appendChild(node(d, "x", 1));
    a->firstChild()->appendChild(node(r.sgmlCharacter.get(), "y", 2));
    a->appendChild(node(d, "z", 3));
    a->appendChild(node(r.name.get(), "n", 4));
    a->lastChild()->appendChild(node(d, "m", 5));
    a->appendChild(node(d, "w", 6));
    a->appendChild(node(d, "v", 7));
    root.appendChild(a);
    root.appendChild(node(d, "u", 8));
    root.appendChild(node(d, "t", 9));
  };
  ParseNode once(std::make_unique<_Storage>()), twice(std::make_unique<_Storage>()),
      pooled(std::make_unique<_Storage>());
  build(once);
  build(twice);
  build(pooled);
  compactTree(r, &once);
  parse::flattenRules(&twice, {r.name.get(), d});
  parse::flattenAndJoin(&twice, {d});
  EXPECT_EQ(testsupport::dumpChildren(&once), testsupport::dumpChildren(&twice));
  EXPECT_EQ(once.firstChild()->firstChild()->data()->text.c_str(), std::string("xyz"));
  EXPECT_EQ(once.lastChild()->data()->text.c_str(), std::string("ut"));

  // Compacted as an item of a parse, whose pool takes every node dropped.
  const auto count = [](ParseNode& root) {
    int n = 0;
    stl::_treewalk<_Storage> w(&root, 0);
    for (ParseNode* x = w.advance(); x; x = w.advance()) ++n;
    return n;
  };
  const int before = count(pooled);
  parse::_nodepool<_Storage> pool;
  const ItemCompaction compaction(r);
  compaction(&pooled, &pool);
  EXPECT_EQ(testsupport::dumpChildren(&pooled), testsupport::dumpChildren(&once));
  const int dropped = before - count(pooled);
  ASSERT_EQ(dropped, 5);  // y, z, m, v and t
  EXPECT_EQ(pool.takeRun(size_t(dropped) + 1), nullptr);
  ParseNode* const* taken = pool.takeRun(size_t(dropped));
  ASSERT_NE(taken, nullptr);
  for (int i = 0; i < dropped; ++i) {
    EXPECT_EQ(taken[i]->parent(), nullptr);
    EXPECT_EQ(taken[i]->firstChild(), nullptr);
    EXPECT_EQ(taken[i]->nextSibling(), nullptr);
    EXPECT_EQ(taken[i]->data()->rule, nullptr);
    delete taken[i];
  }
}

// A set answers for every rule of the grammar, however many share a slot:
// sets of every size up to all the grammar's literal rules, each asked of
// every literal rule and of none.
TEST(CompactTreeTest, RuleSetsKnowTheirRules) {
  std::vector<const ParseRule*> rules;
  for (const ParseRule* rule : grammar().literals) rules.push_back(rule);
  ASSERT_GT(rules.size(), 150u);
  for (const size_t size : {size_t(0), size_t(1), size_t(11), size_t(32), size_t(33), size_t(100), rules.size()}) {
    SCOPED_TRACE(size);
    const parse::RuleSet set(std::span<const ParseRule* const>(rules.data(), size));
    for (size_t i = 0; i < rules.size(); ++i) ASSERT_EQ(set.has(rules[i]), i < size) << i;
    EXPECT_FALSE(set.has(nullptr));
  }
}

}  // namespace
