/*
 * Tests stl::_treenode and stl::_treewalk. Each node owns a payload and links to its parent, its
 * two neighbouring siblings, and its first and last child. Deleting a node destroys its payload
 * and subtree, and as chain heads show, the siblings that follow it as well; an unlinked node goes
 * alone. Payload counts its destructions, so each test checks who owns what. Helper dump writes a
 * node and its following siblings as nested names, and checks every back link on the way. WalkTest
 * builds one fixed tree and walks it in pre-order under each combination of stop bits.
 */
#include "stl/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds one to the shared counter when destroyed; deaths must point at a live counter.
struct Payload {
  Payload(std::string n, int* d) : name(std::move(n)), deaths(d) {}
  ~Payload() { ++*deaths; }
  std::string name;
  int* deaths;
};

using Node = stl::_treenode<Payload>;

class TreeTest : public ::testing::Test {
 protected:
  // The node takes ownership of the payload; the caller owns the node until it is linked under a
  // parent or into a chain.
  Node* make(const char* name) { return new Node(std::make_unique<Payload>(name, &deaths)); }

  // "a{b,c{d}}" for a node and its following siblings, checking on the way
  // that every link agrees with its counterpart.
  std::string dump(const Node* n) {
    std::string out;
    // The loop visits n and every sibling after it, not the siblings before it.
    for (const Node* s = n; s; s = s->nextSibling()) {
      if (s != n) out += ',';
      out += s->data()->name;
      // Each neighbour must point back to this node and share its parent.
      if (const Node* next = s->nextSibling()) {
        EXPECT_EQ(next->previousSibling(), s) << s->data()->name;
        EXPECT_EQ(next->parent(), s->parent()) << s->data()->name;
      }
      // The first child has no previous sibling, every child points to this node, and lastChild
      // must be the last one reached by walking forward.
      if (const Node* c = s->firstChild()) {
        EXPECT_EQ(c->previousSibling(), nullptr) << c->data()->name;
        const Node* last = c;
        for (const Node* k = c; k; k = k->nextSibling()) {
          EXPECT_EQ(k->parent(), s) << k->data()->name;
          last = k;
        }
        EXPECT_EQ(s->lastChild(), last) << s->data()->name;
        out += "{" + dump(c) + "}";
      } else {
        EXPECT_EQ(s->lastChild(), nullptr) << s->data()->name;
      }
    }
    return out;
  }

  // One counter shared by every payload a test makes.
  int deaths = 0;
};

TEST_F(TreeTest, LinkOperationsKeepEveryLinkConsistent) {
  std::unique_ptr<Node> root(make("r"));
  Node* b = make("b");
  root->appendChild(b);
  EXPECT_EQ(dump(root.get()), "r{b}");
  Node* d = make("d");
  root->appendChild(d);
  // Inserting before the first child makes the new node the parent's firstChild; inserting after
  // the last child updates lastChild, as checked below.
  b->insertBefore(make("a"));
  b->insertAfter(make("c"));
  d->insertAfter(make("e"));
  EXPECT_EQ(dump(root.get()), "r{a,b,c,d,e}");
  EXPECT_EQ(root->firstChild()->data()->name, "a");
  EXPECT_EQ(root->lastChild()->data()->name, "e");
  EXPECT_EQ(root->firstChild()->countSiblings(), 5);
  // countSiblings counts the node and those after it: d and e give 2, and the lone root gives 1.
  EXPECT_EQ(d->countSiblings(), 2);
  EXPECT_EQ(root->countSiblings(), 1);

  // A parentless node links siblings into a chain.
  std::unique_ptr<Node> head(make("x"));
  head->insertAfter(make("z"));
  // insertAfter places the node directly after the head, so inserting z and then y gives x,y,z.
  head->insertAfter(make("y"));
  EXPECT_EQ(dump(head.get()), "x,y,z");
  EXPECT_EQ(head->nextSibling()->parent(), nullptr);
  // Linking never destroys anything.
  EXPECT_EQ(deaths, 0);
}

TEST_F(TreeTest, UnlinkRepairsParentAndNeighbours) {
  std::unique_ptr<Node> root(make("r"));
  for (const char* n : {"a", "b", "c", "d"}) root->appendChild(make(n));
  Node* a = root->firstChild();
  Node* b = a->nextSibling();
  Node* d = root->lastChild();
  b->appendChild(make("b1"));

  // The unlinked node keeps its own children and loses every outward link.
  b->unlink();
  EXPECT_EQ(dump(root.get()), "r{a,c,d}");
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_EQ(b->previousSibling(), nullptr);
  EXPECT_EQ(b->nextSibling(), nullptr);
  EXPECT_EQ(dump(b), "b{b1}");
  a->unlink();
  d->unlink();
  EXPECT_EQ(dump(root.get()), "r{c}");
  // The unique_ptr owns c from here on; the node is unlinked before the pointer deletes it at the
  // end of the test.
  std::unique_ptr<Node> c(root->firstChild());
  c->unlink();
  EXPECT_EQ(dump(root.get()), "r");
  // A node unlinked earlier can be linked again under a parent.
  root->appendChild(d);
  EXPECT_EQ(dump(root.get()), "r{d}");

  // Unlinked nodes are destroyed alone, each with its subtree.
  int before = deaths;
  delete b;
  // b dies with its child b1, hence 2.
  EXPECT_EQ(deaths, before + 2);
  delete a;
  EXPECT_EQ(deaths, before + 3);
  EXPECT_EQ(dump(root.get()), "r{d}");
}

TEST_F(TreeTest, SpliceAppendsAWholeChain) {
  std::unique_ptr<Node> root(make("r"));
  Node* chain = make("a");
  chain->insertAfter(make("c"));
  chain->insertAfter(make("b"));
  // The given node and every sibling after it become children, in order, after any existing ones.
  root->splice(chain);
  EXPECT_EQ(dump(root.get()), "r{a,b,c}");

  Node* more = make("d");
  more->insertAfter(make("e"));
  more->appendChild(make("d1"));
  root->splice(more);
  // Splicing null changes nothing.
  root->splice(nullptr);
  EXPECT_EQ(dump(root.get()), "r{a,b,c,d{d1},e}");
  EXPECT_EQ(root->lastChild()->data()->name, "e");

  // Taking the children back leaves a parentless chain.
  Node* taken = root->takeChildren();
  EXPECT_EQ(dump(root.get()), "r");
  EXPECT_EQ(taken->parent(), nullptr);
  EXPECT_EQ(dump(taken), "a,b,c,d{d1},e");
  Node* d = taken->nextSibling()->nextSibling()->nextSibling();
  // d and the siblings after it are cut off, so the earlier chain now ends at c.
  d->cutChain();
  EXPECT_EQ(dump(taken), "a,b,c");
  EXPECT_EQ(dump(d), "d{d1},e");
  root->splice(d);
  EXPECT_EQ(dump(root.get()), "r{d{d1},e}");
  delete taken;
  // Only a, b and c die; d, d1 and e now belong to root.
  EXPECT_EQ(deaths, 3);
}

TEST_F(TreeTest, DestroyingAChainHeadDestroysTheChainAndSubtrees) {
  Node* head = make("a");
  head->insertAfter(make("c"));
  head->insertAfter(make("b"));
  head->nextSibling()->appendChild(make("b1"));
  head->nextSibling()->firstChild()->appendChild(make("b11"));
  delete head;
  // Five deaths: a, b, c, b1 and b11.
  EXPECT_EQ(deaths, 5);

  deaths = 0;
  {
    std::unique_ptr<Node> root(make("r"));
    for (const char* n : {"a", "b", "c"}) root->appendChild(make(n));
    root->firstChild()->appendChild(make("a1"));
  }
  // r, a, b, c and a1 die with the root.
  EXPECT_EQ(deaths, 5);

  // Replacing the data deletes the old payload.
  deaths = 0;
  std::unique_ptr<Node> n(make("old"));
  n->setData(std::make_unique<Payload>("new", &deaths));
  // setData deletes the payload it replaces.
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(n->data()->name, "new");
}

TEST_F(TreeTest, LongChainsAndDeepTreesAreDestroyedWithoutRecursion) {
  constexpr int Long = 1000000;
  Node* root = make("r");
  // A million siblings under one parent must be destroyed without a call per sibling on the stack.
  for (int i = 0; i < Long; ++i) root->appendChild(make("s"));
  EXPECT_EQ(root->firstChild()->countSiblings(), Long);
  delete root;
  EXPECT_EQ(deaths, Long + 1);

  deaths = 0;
  constexpr int Deep = 100000;
  Node* top = make("d");
  Node* n = top;
  for (int i = 0; i < Deep; ++i) {
    n->appendChild(make("d"));
    n = n->firstChild();
    // At every odd step a sibling follows the new node, 50000 in all, so deaths are the top node,
    // 100000 descendants and 50000 siblings.
    if (i % 2) n->insertAfter(make("s"));
  }
  delete top;
  EXPECT_EQ(deaths, Deep + 1 + Deep / 2);
}

class WalkTest : public TreeTest {
 protected:
  // t{r{a{a1,a2},b{b1{b1a},b2},c{c1}},z{z1}}
  void SetUp() override {
    // The tree built here is the one in the comment above:
    // t{r{a{a1,a2},b{b1{b1a},b2},c{c1}},z{z1}}.
    t.reset(make("t"));
    Node* r = make("r");
    t->appendChild(r);
    Node* z = make("z");
    t->appendChild(z);
    z->appendChild(make("z1"));
    Node* a = make("a");
    // b is kept for starting walks in the middle of the tree.
    b = make("b");
    Node* c = make("c");
    r->appendChild(a);
    r->appendChild(b);
    r->appendChild(c);
    a->appendChild(make("a1"));
    a->appendChild(make("a2"));
    b->appendChild(make("b1"));
    b->firstChild()->appendChild(make("b1a"));
    b->appendChild(make("b2"));
    c->appendChild(make("c1"));
  }

  static std::string walk(Node* start, uint32_t stops) {
    std::string out;
    stl::_treewalk<Payload> w(start, stops);
    // The walk starts at its current node; advance returns null once the bounds set by the stop
    // bits are reached.
    for (Node* n = w.current(); n; n = w.advance()) out += (out.empty() ? "" : " ") + n->data()->name;
    return out;
  }

  std::unique_ptr<Node> t;
  Node* b = nullptr;
};

TEST_F(WalkTest, StopBitsBoundThePreOrderWalk) {
  // Both bits: the start node's subtree only.
  EXPECT_EQ(walk(b, stl::StopAtParent | stl::StopAtNextSibling), "b b1 b1a b2");
  // Bit 1 alone goes on into the following siblings, never above the parent.
  EXPECT_EQ(walk(b, stl::StopAtParent), "b b1 b1a b2 c c1");
  // No bit: on to the end of the whole tree.
  EXPECT_EQ(walk(b, 0), "b b1 b1a b2 c c1 z z1");
  // From the root with no bits set, every node is visited in pre-order.
  EXPECT_EQ(walk(t.get(), 0), "t r a a1 a2 b b1 b1a b2 c c1 z z1");
  // A start without parent and siblings, and a leaf start.
  EXPECT_EQ(walk(t.get(), stl::StopAtParent), "t r a a1 a2 b b1 b1a b2 c c1 z z1");
  // b2 has no following sibling, so with or without StopAtNextSibling the walk ends at b2 without
  // rising to b's siblings.
  EXPECT_EQ(walk(b->lastChild(), stl::StopAtParent | stl::StopAtNextSibling), "b2");
  EXPECT_EQ(walk(b->lastChild(), stl::StopAtParent), "b2");
  // A null start yields nothing.
  EXPECT_EQ(walk(nullptr, 0), "");
}

}  // namespace
