// Queries over parse trees: finding nodes of a rule, taking their text, and
// flattening subtrees into one node's text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "parse/rule.h"

namespace parse {

// A set of rules for walks that ask of every node of a document whether its
// rule is in it. Each rule has a slot, a hash of its address, well mixed
// (where rules lie in memory changes with every allocation the grammar
// makes): a slot that one rule of the set owns answers for every rule at
// once; only the rules of a slot that two share are looked for in the list.
class RuleSet {
 public:
  explicit RuleSet(std::initializer_list<const ParseRule*> rules, std::initializer_list<const ParseRule*> more = {});
  explicit RuleSet(std::span<const ParseRule* const> rules);
  bool has(const ParseRule* r) const {
    const uint32_t b = slot(r);
    if (owner_[b] == r) return r != nullptr;
    if (!((shared_[b >> 6] >> (b & 63)) & 1)) return false;
    for (int32_t i = 0; i < few_; ++i)
      if (first_[i] == r) return true;
    for (const ParseRule* x : more_)
      if (x == r) return true;
    return false;
  }

 private:
  static constexpr uint32_t Slots = 256;
  static uint32_t slot(const ParseRule* r) {
    return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(r)) * 0x9E3779B97F4A7C15u) >> 56);
  }
  void add(const ParseRule* r);
  // The sets compaction and the DTD build use fit in place; a set made for
  // one walk costs no allocation.
  static constexpr int32_t Few = 32;
  const ParseRule* first_[Few];
  int32_t few_ = 0;
  std::vector<const ParseRule*> more_;
  const ParseRule* owner_[Slots] = {};
  uint64_t shared_[Slots / 64] = {0, 0, 0, 0};
};

// First node of rule in node's subtree (node first), or null.
ParseNode* findFirst(ParseNode* node, const ParseRule* rule);
// As findFirst, going on into node's following siblings; never above its parent.
ParseNode* findNext(ParseNode* node, const ParseRule* rule);
// Copies the text of the first node of rule (walking as findNext) into out and
// returns the node after it in the walk; null when the walk ended there or
// nothing was found (out untouched then).
ParseNode* takeText(ParseNode* node, const ParseRule* rule, stl::_string<char>& out);
// As takeText, walking as findFirst.
ParseNode* takeTextWithin(ParseNode* node, const ParseRule* rule, stl::_string<char>& out);
// Appends every descendant's text to node's text, takes the last descendant's
// position, and destroys the descendants: into pool when one is given (a
// parse's, which makes its next nodes of them).
void flattenNode(ParseNode* node, _nodepool<_Storage>* pool = nullptr);
// Flattens every node of the listed rules, walking from root to the end of the tree.
void flattenRules(ParseNode* root, std::initializer_list<const ParseRule*> rules);
// As flattenRules, then joins each flattened node with the following
// siblings made by the same rule.
void flattenAndJoin(ParseNode* root, std::initializer_list<const ParseRule*> rules);
// flattenRules(root, flattened) followed by flattenAndJoin(root, {join}),
// in one walk of the tree: a walk costs what it takes to visit every node,
// which in a large document is most of the time both take. stops are those
// of the walk (stl::_treewalk): with StopAtParent | StopAtNextSibling,
// root's subtree alone. The set is made beforehand, for walks over a
// document's items one at a time.
void flattenRulesThenJoin(ParseNode* root, const RuleSet& flattened, const ParseRule* join, uint32_t stops,
                          _nodepool<_Storage>* pool = nullptr);

}  // namespace parse
