// Parse-tree nodes that the engine made and let go of, kept for the next
// rule entry or operand of the same parse. Most of what the engine creates
// is temporary (an operand's node lives only until its children are moved
// up, and most rule entries fail), so reuse spares a node, its payload and
// its text buffer per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "stl/tree.h"

namespace parse {

// T is the payload: text, position, marks and rule, reset on reuse.
template <typename T>
class _nodepool {
 public:
  using Node = stl::_treenode<T>;

  // Enough for the deepest chain of rule entries and operands that is live
  // at once in any grammar we run; a pool never holds more than this.
  static constexpr size_t MaxPooled = 4096;
  // A text buffer grown past this is dropped on reuse rather than kept idle.
  static constexpr int32_t MaxKeptCapacity = 64;

  _nodepool() = default;
  _nodepool(const _nodepool&) = delete;
  _nodepool& operator=(const _nodepool&) = delete;
  ~_nodepool() {
    for (size_t i = 0; i < count_; ++i) delete free_[i];
  }

  // A detached node without children whose payload is as new: empty text,
  // position -1, no rule. The caller owns it, as if it came from new.
  Node* take() {
    hold(1);
    if (count_ == 0) return made();
    return free_[--count_];
  }

  // Takes back a chain of siblings with their subtrees, the head without a
  // parent or a previous sibling: children taken from a node together.
  void giveChain(Node* head) {
    while (head) {
      Node* const next = head->nextSibling();
      head->unlink();
      give(head);
      head = next;
    }
  }

  // n nodes as take() makes them, at once, for a caller that makes a known
  // number: the nodes it takes are those of the run returned, which stays
  // valid until the pool is next used; null when the pool holds fewer.
  Node* const* takeRun(size_t n) {
    if (count_ < n) return nullptr;
    hold(int64_t(n));
    count_ -= n;
    return &free_[count_];
  }

  // Takes back a detached node with its whole subtree, in place of deleting
  // it; what the pool has no room for is deleted.
  void give(Node* n) {
    // Most nodes come back empty: an operand's node after its children moved
    // up, a rule's node whose body failed before anything matched.
    if (!n->firstChild()) {
      --held_;
      keep(n);
      return;
    }
    // The subtree is taken apart as a whole, children before their parent:
    // each node's links are read once and then forgotten, none unlinked
    // from its neighbours, and the links that lead on are still there when
    // they are read.
    Node* x = n;
    while (Node* c = x->firstChild()) x = c;
    for (;;) {
      Node* const next = x->nextSibling();
      Node* const up = x->parent();
      const bool done = x == n;
      x->forgetLinks();
      --held_;
      keep(x);
      if (done) return;
      if (next) {
        x = next;
        while (Node* c = x->firstChild()) x = c;
      } else {
        x = up;
      }
    }
  }

  // Nodes taken and not given back: what the parse holds, in its tree and
  // in the entries and operands still open. Deleting a node instead of
  // giving it back leaves it counted, so the count errs on the high side.
  int64_t held() const { return held_; }
  // The most nodes held at once since resetPeak; a rule entry that stands
  // for an attempt it skipped raises it to what the attempt would have
  // held (raisePeak).
  int64_t peak() const { return peak_; }
  void resetPeak() { peak_ = held_; }
  void raisePeak(int64_t p) {
    if (p > peak_) peak_ = p;
  }

 private:
  void hold(int64_t n) {
    held_ += n;
    if (held_ > peak_) peak_ = held_;
  }

  // Takes back a detached node without children. Every node of a parse
  // passes here and most through take() again, so both are a few
  // instructions; whatever is rare (no room yet, no payload, a text
  // buffer to drop) is left to keepRarely().
  void keep(Node* x) {
    T* d = x->data();
    if (count_ == room_ || !d || d->text.capacity() > MaxKeptCapacity) {
      keepRarely(x);
      return;
    }
    if (d->text.length()) d->text.clear();
    d->position = -1;
    d->marks = 0;
    d->rule = nullptr;
    free_[count_++] = x;
  }

  __attribute__((noinline)) void keepRarely(Node* x) {
    // The room is made once, at the first node kept: many sessions (a
    // literal's, an attribute value's) make few nodes and keep none.
    if (!free_) {
      // Left unset: only the slots below count_ are ever read. A session
      // that keeps a few nodes does not pay for clearing the whole room.
      free_.reset(new Node*[MaxPooled]);
      room_ = MaxPooled;
    }
    T* d = x->data();
    if (count_ == room_ || !d) {
      delete x;
      return;
    }
    if (d->text.capacity() > MaxKeptCapacity) d->text = decltype(d->text)();
    keep(x);
  }

  // A node whose payload lives inside it is made with it, rather than given
  // one made apart and moved in.
  __attribute__((noinline)) static Node* made() {
    if constexpr (stl::_inlined<T>::value)
      return new Node();
    else
      return new Node(std::make_unique<T>());
  }

  std::unique_ptr<Node*[]> free_;
  size_t count_ = 0;
  size_t room_ = 0;
  int64_t held_ = 0;
  int64_t peak_ = 0;
};

}  // namespace parse
