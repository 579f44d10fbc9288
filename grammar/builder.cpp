/*
 * Turns a table's Expr tree into a rule's ParseExpr tree. A rule reference becomes a leaf that
 * points at its rule, an Expr without a rule becomes a new literal rule, and an operator becomes a
 * node with one child per operand.
 */
#include "grammar/builder.h"

#include "parse/matcher.h"
#include "parse/rule_kinds.h"

namespace grammar {

// Recursion follows the nesting of a table's right-hand side, never input.
void Builder::build(ParseExpr& node, const Expr& e) {
  if (e.code == parse::RuleReference) {
    ParseRule* target = e.rule;
    if (!target) {
      // The literal's text serves as both name and pattern; moving the rule into literals_ keeps
      // it alive as long as the grammar.
      auto literal = std::make_unique<RegexRule>(e.literal, e.literal, parse::lowerCaseTable, true, false);
      target = literal.get();
      literals_.push(std::move(literal));
    }
    node.setData(std::make_unique<ParseItem>(target));
    return;
  }
  assert((e.code == parse::Sequence || e.code == parse::Choice || e.items.size() == 1) &&
         "a unary operator takes exactly one operand");
  node.setData(std::make_unique<ParseItem>(e.code));
  for (const Expr& operand : e.items) {
    auto* child = new ParseExpr();
    node.appendChild(child);
    build(*child, operand);
  }
}

}  // namespace grammar
