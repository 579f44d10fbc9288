// The clean-up every parse tree gets before it is read: terminals and
// literals become single nodes holding their whole text, and runs of data
// characters one node each.
#pragma once

#include "parse/rule.h"
#include "parse/tree_queries.h"

class SGMLrules;

// Compacts the tree under root in place.
void compactTree(const SGMLrules& rules, ParseNode* root);
// Compacts one item's subtree alone, as compactTree compacts it as part of
// the tree: an item of the instance run, which holds every node a join
// takes, or a declaration of a subset. Made once, with the rules it
// flattens, for the items of a parse, which are compacted one by one as the
// parse adds them.
class ItemCompaction {
 public:
  explicit ItemCompaction(const SGMLrules& rules);
  // Flattening the nodes of alsoFlattened in the same walk. Flattening a
  // node gives it the texts of every node below it, in order, whether or
  // not they were flattened first, so the result is that of compacting and
  // then flattening those nodes.
  ItemCompaction(const SGMLrules& rules, std::initializer_list<const ParseRule*> alsoFlattened);
  // The nodes it drops go into pool when one is given (the parse's, which
  // makes its next nodes of them), else are deleted.
  void operator()(ParseNode* node, parse::_nodepool<_Storage>* pool = nullptr) const;

 private:
  parse::RuleSet flattened_;
  const ParseRule* join_;
};
