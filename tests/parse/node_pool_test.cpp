#include "parse/node_pool.h"

#include <gtest/gtest.h>

#include <set>

#include "parse/rule.h"

namespace {

using Pool = parse::_nodepool<_Storage>;

const ParseRule someRule("r", true, false);

ParseNode* stamped(Pool& pool, const char* text, int32_t position) {
  ParseNode* n = pool.take();
  n->data()->text = text;
  n->data()->position = position;
  n->data()->rule = &someRule;
  return n;
}

// A node handed back with a subtree comes back, as every node of that
// subtree does, detached and as new: a reused node that kept a child, a
// sibling, its text or its position would leak them into the next tree.
TEST(NodePoolTest, ReusedNodesComeBackDetachedAndEmpty) {
  for (const bool byRun : {false, true}) {
    SCOPED_TRACE(byRun ? "taken as a run" : "taken one by one");
    Pool pool;
    // root{a{leaf,inner{deep}},b,c{last}}: children and siblings at every depth.
    ParseNode* root = stamped(pool, "root", 1);
    ParseNode* a = stamped(pool, "a", 2);
    ParseNode* b = stamped(pool, "b", 3);
    ParseNode* c = stamped(pool, "c", 4);
    ParseNode* inner = stamped(pool, "inner", 5);
    root->appendChild(a);
    root->appendChild(b);
    root->appendChild(c);
    a->appendChild(stamped(pool, "leaf", 6));
    a->appendChild(inner);
    inner->appendChild(stamped(pool, "deep", 7));
    c->appendChild(stamped(pool, "last", 8));
    const std::set<ParseNode*> given = {root, a, b, c, inner, a->firstChild(), inner->firstChild(), c->firstChild()};
    pool.give(root);

    // A run of more nodes than the pool holds is none.
    EXPECT_EQ(pool.takeRun(given.size() + 1), nullptr);
    ParseNode* const* run = byRun ? pool.takeRun(given.size()) : nullptr;
    ASSERT_EQ(run == nullptr, !byRun);
    std::set<ParseNode*> reused;
    for (size_t i = 0; i < given.size(); ++i) {
      ParseNode* n = byRun ? run[i] : pool.take();
      reused.insert(n);
      EXPECT_EQ(n->parent(), nullptr);
      EXPECT_EQ(n->firstChild(), nullptr);
      EXPECT_EQ(n->lastChild(), nullptr);
      EXPECT_EQ(n->nextSibling(), nullptr);
      EXPECT_EQ(n->previousSibling(), nullptr);
      EXPECT_TRUE(n->data()->text.empty());
      EXPECT_EQ(n->data()->position, -1);
      EXPECT_EQ(n->data()->rule, nullptr);
    }
    EXPECT_EQ(reused, given);
    // Every node was taken: the next is made anew.
    ParseNode* fresh = pool.take();
    EXPECT_EQ(given.count(fresh), 0u);
    delete fresh;
    for (ParseNode* n : reused) delete n;
  }
}

// A text that grew large is not kept idle in the pool.
TEST(NodePoolTest, DropsGrownTextOnReuse) {
  Pool pool;
  ParseNode* n = pool.take();
  n->data()->text = std::string(1000, 'x').c_str();
  pool.give(n);
  ParseNode* again = pool.take();
  EXPECT_LE(again->data()->text.capacity(), Pool::MaxKeptCapacity);
  delete again;
}

// The nodes held are those taken and not given back, whether taken one by
// one or as a run, made anew or reused, and given back alone, with a
// subtree or as a chain; the peak is the most held at once since it was
// reset, or what it was raised to.
TEST(NodePoolTest, CountsTheNodesHeldAndTheMostAtOnce) {
  Pool pool;
  ParseNode* root = pool.take();
  root->appendChild(pool.take());
  root->firstChild()->appendChild(pool.take());
  root->appendChild(pool.take());
  EXPECT_EQ(pool.held(), 4);
  EXPECT_EQ(pool.peak(), 4);
  pool.give(root);
  EXPECT_EQ(pool.held(), 0);
  EXPECT_EQ(pool.peak(), 4);

  pool.resetPeak();
  EXPECT_EQ(pool.peak(), 0);
  ParseNode* const* run = pool.takeRun(3);
  ASSERT_NE(run, nullptr);
  ParseNode* chain = run[0];
  chain->insertAfter(run[1]);
  EXPECT_EQ(pool.held(), 3);
  pool.give(run[2]);
  pool.giveChain(chain);
  EXPECT_EQ(pool.held(), 0);
  EXPECT_EQ(pool.peak(), 3);

  pool.raisePeak(2);
  EXPECT_EQ(pool.peak(), 3);
  pool.raisePeak(10);
  EXPECT_EQ(pool.peak(), 10);
}

}  // namespace
