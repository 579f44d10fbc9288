// An ordered tree: each node owns its data, its children and (as the head of
// a chain) its following siblings. A parent links to its first child, and
// also keeps its last child so that appending stays constant-time however
// many children a parse tree node collects.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "stl/block_pool.h"

namespace stl {

// Whether _treenode<T> keeps its payload inside the node instead of behind a
// pointer: for a payload every node has from its making to its end (the
// parse tree's), whose nodes are read by the million, so that reading one
// reads no second place in memory.
template <typename T>
struct _inlined {
  static constexpr bool value = false;
};

template <typename T>
class _treenode {
  static constexpr bool Inline = _inlined<T>::value;
  struct None {};

 public:
  _treenode() = default;
  explicit _treenode(std::unique_ptr<T> data) {
    if constexpr (Inline) {
      assert(data && "an inlined payload is always there");
      payload_ = std::move(*data);
    } else {
      data_ = data.release();
    }
  }
  _treenode(const _treenode&) = delete;
  _treenode& operator=(const _treenode&) = delete;

  // Nodes of trees that are built and torn down by the million come from a
  // block pool (see _pooled).
  static void* operator new(size_t n) {
    if constexpr (_pooled<T>::value) {
      (void)n;
      return _blockpool<sizeof(_treenode), alignof(_treenode)>::allocate();
    } else {
      return ::operator new(n);
    }
  }
  static void operator delete(void* p) noexcept {
    if constexpr (_pooled<T>::value)
      _blockpool<sizeof(_treenode), alignof(_treenode)>::release(p);
    else
      ::operator delete(p);
  }

  // Deletes the data, the children and every following sibling. Done without
  // recursion: parse trees and sibling chains can be as long as the input.
  ~_treenode() {
    if constexpr (!Inline) delete data_;
    destroyChain(child_);
    destroyChain(next_);
  }

  T* data() const {
    if constexpr (Inline)
      return &payload_;
    else
      return data_;
  }
  // Replaces the data; the old data is deleted.
  void setData(std::unique_ptr<T> data) {
    if constexpr (Inline) {
      assert(data && "an inlined payload is always there");
      payload_ = std::move(*data);
    } else {
      delete data_;
      data_ = data.release();
    }
  }

  _treenode* parent() const { return parent_; }
  _treenode* firstChild() const { return child_; }
  _treenode* nextSibling() const { return next_; }
  _treenode* previousSibling() const { return prev_; }

  _treenode* lastChild() const { return last_; }

  // Appends a detached node as the last child.
  void appendChild(_treenode* node) {
    assert(!node->parent_ && !node->prev_ && !node->next_ && "unlink before insert");
    node->parent_ = this;
    if (!child_) {
      child_ = last_ = node;
      return;
    }
    last_->next_ = node;
    node->prev_ = last_;
    last_ = node;
  }

  // Inserts a detached node just before this one.
  void insertBefore(_treenode* node) {
    assert(!node->parent_ && !node->prev_ && !node->next_ && "unlink before insert");
    node->parent_ = parent_;
    node->prev_ = prev_;
    node->next_ = this;
    if (prev_)
      prev_->next_ = node;
    else if (parent_)
      parent_->child_ = node;
    prev_ = node;
  }

  // Inserts a detached node just after this one.
  void insertAfter(_treenode* node) {
    assert(!node->parent_ && !node->prev_ && !node->next_ && "unlink before insert");
    node->parent_ = parent_;
    node->prev_ = this;
    node->next_ = next_;
    if (next_)
      next_->prev_ = node;
    else if (parent_)
      parent_->last_ = node;
    next_ = node;
  }

  // Appends a detached chain of siblings (head has no parent and no previous
  // sibling) to the end of the children.
  void splice(_treenode* head) {
    if (!head) return;
    assert(!head->parent_ && !head->prev_ && "splice a detached chain");
    _treenode* tail = head;
    for (_treenode* n = head; n; n = n->next_) {
      n->parent_ = this;
      tail = n;
    }
    if (!child_) {
      child_ = head;
    } else {
      last_->next_ = head;
      head->prev_ = last_;
    }
    last_ = tail;
  }

  // Detaches all children as one chain and returns its head.
  _treenode* takeChildren() {
    _treenode* head = child_;
    child_ = last_ = nullptr;
    for (_treenode* n = head; n; n = n->next_) n->parent_ = nullptr;
    return head;
  }

  // Detaches this node (with its subtree) from its parent and siblings.
  void unlink() {
    if (prev_)
      prev_->next_ = next_;
    else if (parent_ && parent_->child_ == this)
      parent_->child_ = next_;
    if (next_)
      next_->prev_ = prev_;
    else if (parent_ && parent_->last_ == this)
      parent_->last_ = prev_;
    parent_ = prev_ = next_ = nullptr;
  }

  // Detaches this node and everything after it as one chain.
  void cutChain() {
    if (prev_)
      prev_->next_ = nullptr;
    else if (parent_ && parent_->child_ == this)
      parent_->child_ = nullptr;
    if (parent_) parent_->last_ = prev_;
    prev_ = nullptr;
    for (_treenode* n = this; n; n = n->next_) n->parent_ = nullptr;
  }

  // Forgets every link of the node, without touching the nodes it linked
  // to: for a tree taken apart as a whole, whose every node is forgotten
  // the same way.
  void forgetLinks() { parent_ = child_ = last_ = prev_ = next_ = nullptr; }

  // 1 + the number of following siblings.
  int32_t countSiblings() const {
    int32_t n = 1;
    for (const _treenode* s = next_; s; s = s->next_) ++n;
    return n;
  }

 private:
  // Treats child/next as left/right links of a binary tree and rotates left
  // links away, so every node is reached with no stack at all.
  static void destroyChain(_treenode* n) {
    while (n) {
      if (n->child_) {
        _treenode* c = n->child_;
        n->child_ = c->next_;
        c->next_ = n;
        n = c;
      } else {
        _treenode* next = n->next_;
        n->next_ = nullptr;
        delete n;
        n = next;
      }
    }
  }

  [[no_unique_address]] std::conditional_t<Inline, None, T*> data_ = {};
  _treenode* parent_ = nullptr;
  _treenode* child_ = nullptr;
  _treenode* last_ = nullptr;  // the last child; null exactly when child_ is
  _treenode* prev_ = nullptr;
  _treenode* next_ = nullptr;
  [[no_unique_address]] mutable std::conditional_t<Inline, T, None> payload_;
};

// Stop bits of a walk.
enum WalkStop : uint32_t {
  StopAtParent = 1,       // end when a climb reaches the start node's parent
  StopAtNextSibling = 2,  // end before landing on the start node's next sibling
};

// Pre-order walk starting at (and first visiting) a start node.
template <typename T>
class _treewalk {
 public:
  _treewalk(_treenode<T>* start, uint32_t stops) : current_(start), start_(start), stops_(stops) {}

  _treenode<T>* current() const { return current_; }

  // Moves to the next node in pre-order; returns it, or null when the walk ended.
  _treenode<T>* advance() {
    if (!current_) return nullptr;
    _treenode<T>* n = current_;
    if (n->firstChild()) return current_ = n->firstChild();
    _treenode<T>* stopParent = start_ ? start_->parent() : nullptr;
    _treenode<T>* stopNext = start_ ? start_->nextSibling() : nullptr;
    while (n) {
      if (n->nextSibling()) {
        _treenode<T>* s = n->nextSibling();
        if ((stops_ & StopAtNextSibling) && s == stopNext) return current_ = nullptr;
        return current_ = s;
      }
      n = n->parent();
      if ((stops_ & StopAtParent) && (n == stopParent || !n)) return current_ = nullptr;
      if (n == nullptr) break;
    }
    return current_ = nullptr;
  }

 private:
  _treenode<T>* current_;
  _treenode<T>* start_;
  uint32_t stops_;
};

}  // namespace stl
