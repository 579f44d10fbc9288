// The outcomes of a rule's entries, remembered by the text each one read:
// a document enters its tag rules at every tag, mostly over texts it met
// before ("<p>", "</em>"), and an entry whose outcome depended on nothing
// but the bytes it read comes out the same wherever those bytes stand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "parse/node_pool.h"
#include "stl/string.h"
#include "stl/tree.h"

namespace parse {

// T is the node payload: text, position, marks and rule.
template <typename T>
class _replaycache {
 public:
  using Node = stl::_treenode<T>;
  using RulePointer = decltype(std::declval<T&>().rule);

  // Bounds on what is kept: the outcomes and their nodes (the cache starts
  // again when either is all taken), the bytes one may have read, the nodes
  // it may have made and how deep they may nest; an entry past them is not
  // remembered.
  static constexpr size_t MaxOutcomes = 2048;
  static constexpr size_t MaxStoredNodes = 16384;
  static constexpr int32_t MaxWindow = 64;
  static constexpr size_t MaxNodes = 64;
  static constexpr int32_t MaxLevels = 32;
  // Distinct lengths of the texts read: a lookup tries each of them.
  static constexpr size_t MaxLengths = 16;

  // One entry's outcome: what it read (window bytes from where it began),
  // the flags it was entered with, its result, what it consumed, the nodes
  // it counted, the depth it reached and the depth a remembered failure
  // inside it stood for (both relative to the depth it was entered at), the
  // most nodes it held at once beyond those held before it, and the nodes
  // it left under its parent.
  struct Outcome {
    uint32_t flags = 0;
    int32_t result = 0;
    int32_t window = 0;
    int32_t consumed = 0;
    int64_t nodes = 0;
    int32_t peak = 0;
    int32_t deepest = 0;
    int64_t held = 0;
    uint32_t bytes = 0;  // the window's text, in bytes_
    uint32_t firstNode = 0;
    uint32_t nodeCount = 0;
  };

  _replaycache() = default;
  _replaycache(const _replaycache&) = delete;
  _replaycache& operator=(const _replaycache&) = delete;

  // The outcome of an entry with flags over a text that begins as text[0,
  // left) does; null when none is known.
  const Outcome* find(const char* text, uint32_t left, uint32_t flags) {
    if (++lookups_ == RecordingWindow) lookups_ = hits_ = 0;
    if (lengths_.empty()) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The outcome found last after the same first bytes is tried first: a
    // document meets its tags over and over in the same forms.
    uint32_t* const recent = left >= 2 ? &recent_[recentIndex(p)] : nullptr;
    if (const uint32_t k = recent ? *recent : 0) {
      if (standsFor(outcomes_[k - 1], text, left, flags)) {
        ++hits_;
        return &outcomes_[k - 1];
      }
    }
    uint64_t h = 0;
    uint32_t i = 0;
    for (const int32_t length : lengths_) {
      if (uint32_t(length) > left) break;
      for (; i < uint32_t(length); ++i) h = mixIn(h, p[i]);
      const size_t mask = table_.size() - 1;
      for (size_t slot = indexOf(h, length, flags) & mask;; slot = (slot + 1) & mask) {
        const uint32_t k = table_[slot];
        if (k == 0) break;
        if (standsFor(outcomes_[k - 1], text, left, flags)) {
          ++hits_;
          if (recent) *recent = k;
          return &outcomes_[k - 1];
        }
      }
    }
    return nullptr;
  }

  // Whether entries are worth recording: not while most lookups miss, as
  // they do in a document whose tags all differ; for a while again after
  // every RecordingWindow lookups.
  bool recording() const { return lookups_ < 256 || hits_ * 4 >= lookups_; }

  // Remembers the outcome o (its bytes and nodes fields aside) of an entry
  // at offset at that read text[0, o.window) and left the nodes from first
  // on under its parent (null: none). Forgets what it cannot keep whole.
  void record(Outcome o, const char* text, const Node* first, int32_t at) {
    if (o.window > MaxWindow) return;
    if (outcomes_.size() == MaxOutcomes || nodes_.size() + MaxNodes > MaxStoredNodes) clear();
    size_t lengthAt = 0;
    while (lengthAt < lengths_.size() && lengths_[lengthAt] < o.window) ++lengthAt;
    const bool newLength = lengthAt == lengths_.size() || lengths_[lengthAt] != o.window;
    if (newLength && lengths_.size() == MaxLengths) return;
    o.firstNode = uint32_t(nodes_.size());
    const size_t textsBefore = texts_.size();
    if (!store(first, at)) {
      nodes_.resize(o.firstNode);
      texts_.resize(textsBefore);
      return;
    }
    o.nodeCount = uint32_t(nodes_.size()) - o.firstNode;
    o.bytes = uint32_t(bytes_.size());
    bytes_.insert(bytes_.end(), text, text + o.window);
    if (newLength) lengths_.insert(lengths_.begin() + std::ptrdiff_t(lengthAt), o.window);
    outcomes_.push_back(o);
    if (2 * outcomes_.size() > table_.size()) {
      rehash(std::max(MinTableSize, 2 * table_.size()));
    } else {
      place(outcomes_.size());
    }
    if (o.window >= 2) recent_[recentIndex(reinterpret_cast<const unsigned char*>(text))] = uint32_t(outcomes_.size());
  }

  // Puts under parent nodes like those o's entry left there, for an entry at
  // offset at.
  void rebuild(const Outcome& o, Node* parent, _nodepool<T>& pool, int32_t at) const {
    Node* open[MaxLevels + 1];
    open[0] = parent;
    Node* const* const made = pool.takeRun(o.nodeCount);
    const Stored* const stored = nodes_.data() + o.firstNode;
    for (uint32_t k = 0; k < o.nodeCount; ++k) {
      const Stored& st = stored[k];
      Node* n = made ? made[k] : pool.take();
      T* d = n->data();
      d->rule = st.rule;
      if (st.position >= 0) d->position = at + st.position;
      if (st.length) d->text.assign(texts_.data() + st.text, st.length);
      open[st.level]->appendChild(n);
      open[st.level + 1] = n;
    }
  }

 private:
  // The table of outcomes stays at most half full. It starts small and
  // grows with what is kept: a rule that keeps a few dozen outcomes would
  // otherwise zero 16 KB for each processor, in every thread.
  static constexpr size_t MinTableSize = 256;
  static constexpr uint32_t RecordingWindow = 8192;
  static constexpr size_t RecentSize = 256;
  static constexpr uint64_t Prime = 0x9e3779b97f4a7c15ull;

  // A node in the order of a walk of the tree, with its depth below the
  // parent (0: a node left under the parent itself).
  struct Stored {
    RulePointer rule;
    int32_t position;  // from where the entry began; -1: none
    uint32_t text;     // in texts_
    int32_t length;
    int32_t level;
  };

  // Whether o is the outcome of an entry with flags over a text that begins
  // as text[0, left) does: any outcome whose text read begins it is.
  bool standsFor(const Outcome& o, const char* text, uint32_t left, uint32_t flags) const {
    return uint32_t(o.window) <= left && o.flags == flags &&
           stl::SameBytes(bytes_.data() + o.bytes, text, size_t(o.window));
  }

  // A lookup hashes every text it tries as it reads on, one byte at a
  // time: a step costs no multiplication, and indexOf mixes the whole.
  static uint64_t mixIn(uint64_t h, unsigned char byte) { return ((h << 7) | (h >> 57)) ^ byte; }
  // Where the outcome found last after the two bytes at p is kept.
  static size_t recentIndex(const unsigned char* p) { return (size_t(p[0]) * 61 + p[1]) & (RecentSize - 1); }
  static size_t indexOf(uint64_t h, int32_t length, uint32_t flags) {
    h ^= (uint64_t(uint32_t(length)) << 32) | flags;
    h *= Prime;
    return size_t(h >> 40);
  }

  // Enters outcome k (1-based) in the table, after those entered before it
  // under the same slot, as a lookup finds them.
  void place(size_t k) {
    const Outcome& o = outcomes_[k - 1];
    uint64_t h = 0;
    for (int32_t i = 0; i < o.window; ++i) h = mixIn(h, static_cast<unsigned char>(bytes_[o.bytes + size_t(i)]));
    const size_t mask = table_.size() - 1;
    size_t slot = indexOf(h, o.window, o.flags) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = uint32_t(k);
  }
  // A table of size slots (a power of two) holding every outcome, entered in
  // the order they were kept.
  void rehash(size_t size) {
    table_.assign(size, 0);
    for (size_t k = 1; k <= outcomes_.size(); ++k) place(k);
  }

  // Appends the nodes from first on with their subtrees; false when they
  // are more, or nest deeper, than is kept, or carry what a parse does not
  // give a node it makes (marks, a position before the entry).
  bool store(const Node* first, int32_t at) {
    const size_t base = nodes_.size();
    for (const Node* top = first; top; top = top->nextSibling()) {
      const Node* n = top;
      int32_t level = 0;
      for (;;) {
        const T* d = n->data();
        if (nodes_.size() - base == MaxNodes) return false;
        if (level >= MaxLevels || d->marks != 0 || (d->position >= 0 && d->position < at)) return false;
        nodes_.push_back({d->rule, d->position >= 0 ? d->position - at : -1, uint32_t(texts_.size()),
                          d->text.length(), level});
        texts_.insert(texts_.end(), d->text.c_str(), d->text.c_str() + d->text.length());
        if (n->firstChild()) {
          n = n->firstChild();
          ++level;
          continue;
        }
        while (n != top && !n->nextSibling()) {
          n = n->parent();
          --level;
        }
        if (n == top) break;
        n = n->nextSibling();
      }
    }
    return true;
  }

  void clear() {
    outcomes_.clear();
    nodes_.clear();
    texts_.clear();
    bytes_.clear();
    lengths_.clear();
    std::fill(table_.begin(), table_.end(), 0);
    std::fill(std::begin(recent_), std::end(recent_), 0);
  }

  std::vector<Outcome> outcomes_;
  std::vector<Stored> nodes_;
  std::vector<char> texts_;
  std::vector<char> bytes_;
  std::vector<int32_t> lengths_;  // ascending
  std::vector<uint32_t> table_;   // outcome index + 1; 0: empty
  uint32_t recent_[RecentSize] = {};  // the same, by recentIndex
  uint32_t lookups_ = 0;
  uint32_t hits_ = 0;
};

}  // namespace parse
