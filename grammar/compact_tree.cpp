/*
 * Builds, from a grammar's rules, the set of rules whose nodes are flattened. It then runs
 * flattenRulesThenJoin, with dataCharacter as the rule whose runs are joined, either over a whole
 * tree or over one item's subtree.
 */
#include "grammar/compact_tree.h"

#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"

namespace {

// The rules whose nodes compaction flattens, with those of more.
parse::RuleSet flattenedRules(const SGMLrules& r, std::initializer_list<const ParseRule*> more = {}) {
  // Names, numbers, tokens, comment declarations, literals, attribute values and specifications,
  // and data characters are flattened; the second argument adds more rules.
  return parse::RuleSet({r.name.get(), r.number.get(), r.nameToken.get(), r.numberToken.get(),
                         r.commentDeclaration.get(), r.attributeValue.get(), r.attributeValueLiteral.get(),
                         r.parameterLiteral.get(), r.minimumLiteral.get(), r.dataCharacter.get(),
                         r.attributeValueSpecification.get()},
                        more);
}

}  // namespace

ItemCompaction::ItemCompaction(const SGMLrules& rules)
    : flattened_(flattenedRules(rules)), join_(rules.dataCharacter.get()) {}

ItemCompaction::ItemCompaction(const SGMLrules& rules, std::initializer_list<const ParseRule*> alsoFlattened)
    : flattened_(flattenedRules(rules, alsoFlattened)), join_(rules.dataCharacter.get()) {}

void ItemCompaction::operator()(ParseNode* node, parse::_nodepool<_Storage>* pool) const {
  // The stop flags keep the walk inside the item's subtree, away from its parent and its following
  // siblings; dropped nodes go to pool when one is given.
  parse::flattenRulesThenJoin(node, flattened_, join_, stl::StopAtParent | stl::StopAtNextSibling, pool);
}

void compactTree(const SGMLrules& r, ParseNode* root) {
  // With flags 0 the walk covers the whole tree under root, and no pool is passed.
  parse::flattenRulesThenJoin(root, flattenedRules(r), r.dataCharacter.get(), 0);
}
