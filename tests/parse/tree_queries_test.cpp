/*
 * Checks the tree queries against one hand-built tree. The queries find nodes by rule, take a
 * matched node's text while walking on, and flatten subtrees or runs of siblings into single text
 * nodes. Each test starts from the tree SetUp builds and compares nodes, texts, positions or a
 * dump of the result.
 */
#include "parse/tree_queries.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "tests/support/tree_dump.h"

namespace {

// Builds parse trees by hand: node(rule, text, position, {children}).
ParseNode* node(const ParseRule& rule, const char* text, int32_t position,
                std::initializer_list<ParseNode*> children = {}) {
  // Each node gets its own storage holding text, position and rule; a position of -1 marks a node
  // with no offset.
  auto d = std::make_unique<_Storage>();
  d->text = text;
  d->position = position;
  d->rule = &rule;
  auto* n = new ParseNode(std::move(d));
  for (ParseNode* c : children) n->appendChild(c);
  return n;
}

class TreeQueryTest : public ::testing::Test {
 protected:
  ParseRule e{"e", true, false};
  ParseRule n{"n", true, false};
  ParseRule d{"d", true, false};
  ParseRule x{"x", true, false};
  ParseNode root{std::make_unique<_Storage>()};

  // root{e{n"a",e{n"b"}},e{d"1",d"2",n"c",d"3"}}
  ParseNode* first = nullptr;
  ParseNode* second = nullptr;

  void SetUp() override {
    first = node(e, "", -1, {node(n, "a", 0), node(e, "", -1, {node(n, "b", 1)})});
    second = node(e, "", -1, {node(d, "1", 2), node(d, "2", 3), node(n, "c", 4), node(d, "3", 5)});
    root.appendChild(first);
    root.appendChild(second);
  }
};

TEST_F(TreeQueryTest, FindFirstStaysInTheSubtreeFindNextGoesOnToSiblings) {
  EXPECT_EQ(parse::findFirst(first, &e), first);
  EXPECT_EQ(parse::findFirst(first, &n)->data()->text, "a");
  EXPECT_EQ(parse::findFirst(first, &d), nullptr);
  // No d lies under first, so findNext goes on to its following sibling second and finds d"1"
  // there.
  EXPECT_EQ(parse::findNext(first, &d)->data()->text, "1");
  // From inside first, findNext reaches neither first's siblings nor beyond.
  ParseNode* inner = first->lastChild();
  // inner has no following sibling and no d below it, so the search ends here.
  EXPECT_EQ(parse::findNext(inner, &d), nullptr);
  EXPECT_EQ(parse::findNext(first->firstChild(), &n)->data()->text, "a");
  EXPECT_EQ(parse::findFirst(nullptr, &n), nullptr);
  EXPECT_EQ(parse::findFirst(&root, &x), nullptr);
}

TEST_F(TreeQueryTest, TakeTextCopiesAndReturnsTheNextNodeOfTheWalk) {
  stl::String out("untouched");
  EXPECT_EQ(parse::takeText(first, &x, out), nullptr);
  EXPECT_EQ(out, "untouched");

  ParseNode* after = parse::takeText(first, &n, out);
  EXPECT_EQ(out, "a");
  // After n"a", the next node of the pre-order walk is first's inner e, and that node is returned.
  EXPECT_EQ(after, first->lastChild());

  // The last node of the walk: its text is taken and the result is null.
  EXPECT_EQ(parse::takeText(second, &d, out)->data()->text, "2");
  ParseNode* last = second->lastChild();
  EXPECT_EQ(parse::takeText(last, &d, out), nullptr);
  EXPECT_EQ(out, "3");

  // Within: the walk of takeTextWithin ends with first's subtree.
  EXPECT_EQ(parse::takeTextWithin(first, &d, out), nullptr);
  // No d lies within first, so out keeps the "3" taken before.
  EXPECT_EQ(out, "3");
  EXPECT_EQ(parse::takeTextWithin(first->lastChild(), &n, out), nullptr);
  EXPECT_EQ(out, "b");
}

TEST_F(TreeQueryTest, FlattenNodeJoinsDescendantTextInPreOrder) {
  parse::flattenNode(first);
  EXPECT_EQ(testsupport::dump(first), "e\"ab\",e{d\"1\",d\"2\",n\"c\",d\"3\"}");
  // The position comes from n"b", the last descendant in pre-order, at 1.
  EXPECT_EQ(first->data()->position, 1);
  EXPECT_EQ(first->firstChild(), nullptr);
  // The descendant taking the position last decides it, even unstamped.
  ParseNode* lone = node(e, "<", 7, {node(n, "p", 8), node(x, "", -1)});
  parse::flattenNode(lone);
  EXPECT_EQ(lone->data()->text, "<p");
  EXPECT_EQ(lone->data()->position, -1);
  delete lone;
}

TEST_F(TreeQueryTest, FlattenRulesFlattensOutermostListedNodes) {
  parse::flattenRules(&root, {&e});
  // The inner e of first is not flattened on its own; its text is folded into first's "ab".
  EXPECT_EQ(testsupport::dumpChildren(&root), "e\"ab\",e\"12c3\"");
}

TEST_F(TreeQueryTest, FlattenAndJoinMergesRunsOfSiblings) {
  parse::flattenAndJoin(&root, {&d});
  EXPECT_EQ(testsupport::dumpChildren(&root), "e{n\"a\",e{n\"b\"}},e{d\"12\",n\"c\",d\"3\"}");
  // The run d"1",d"2" becomes d"12" with position 3, taken from its last member; n"c" breaks the
  // run, so d"3" stays apart.
  EXPECT_EQ(second->firstChild()->data()->position, 3);

  ParseNode run{std::make_unique<_Storage>()};
  run.appendChild(node(d, "a", 0, {node(x, "1", 1)}));
  run.appendChild(node(d, "b", 2));
  run.appendChild(node(d, "c", 3));
  parse::flattenAndJoin(&run, {&d});
  EXPECT_EQ(testsupport::dumpChildren(&run), "d\"a1bc\"");
  // d"a"{x"1"} is flattened to "a1", then "b" and "c" are joined onto it, and position 3 comes
  // from d"c".
  EXPECT_EQ(run.firstChild()->data()->position, 3);
  EXPECT_EQ(run.lastChild(), run.firstChild());
}

}  // namespace
