#include "grammar/compact_tree.h"

#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"

namespace {

// The rules whose nodes compaction flattens, with those of more.
parse::RuleSet flattenedRules(const SGMLrules& r, std::initializer_list<const ParseRule*> more = {}) {
  return parse::RuleSet({r.name.get(), r.number.get(), r.nameToken.get(), r.numberToken.get(),
                         r.commentDeclaration.get(), r.attributeValue.get(), r.attributeValueLiteral.get(),
                         r.parameterLiteral.get(), r.minimumLiteral.get(), r.dataCharacter.get(),
                         r.attributeValueSpecification.get()},
                        more);
}

void compact(const SGMLrules& r, ParseNode* root, uint32_t stops,
             std::initializer_list<const ParseRule*> alsoFlattened = {}) {
  parse::flattenRulesThenJoin(root, flattenedRules(r, alsoFlattened), r.dataCharacter.get(), stops);
}

}  // namespace

ItemCompaction::ItemCompaction(const SGMLrules& rules)
    : flattened_(flattenedRules(rules)), join_(rules.dataCharacter.get()) {}

void ItemCompaction::operator()(ParseNode* node) const {
  parse::flattenRulesThenJoin(node, flattened_, join_, stl::StopAtParent | stl::StopAtNextSibling);
}

void compactTree(const SGMLrules& r, ParseNode* root) { compact(r, root, 0); }

void compactItem(const SGMLrules& r, ParseNode* node) {
  compact(r, node, stl::StopAtParent | stl::StopAtNextSibling);
}

void compactItem(const SGMLrules& r, ParseNode* node, std::initializer_list<const ParseRule*> alsoFlattened) {
  compact(r, node, stl::StopAtParent | stl::StopAtNextSibling, alsoFlattened);
}
