// The vocabulary the grammar tables are written in: right-hand sides as
// braced lists of combinators, rule references and literals, and `def`,
// which turns one into a rule's expression tree.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "parse/matcher.h"
#include "parse/rule.h"
#include "stl/vector.h"

namespace grammar {

// Creates a named rule of kind K (transparent false), giving every kind that
// carries a pattern the case-folding table.
template <typename K>
void make(std::unique_ptr<K>& member, const char* name, const char* pattern = "", bool keep = true) {
  if constexpr (std::is_same_v<K, ParseRule>)
    member = std::make_unique<ParseRule>(name, keep, false);
  else
    member = std::make_unique<K>(name, pattern, parse::lowerCaseTable, keep, false);
}

// One item of a right-hand side as a table writes it; nothing is created
// until `def` materialises it.
struct Expr {
  int32_t code = parse::RuleReference;
  ParseRule* rule = nullptr;      // a reference to a named rule
  const char* literal = nullptr;  // a literal, created by `def`
  std::vector<Expr> items;        // operands of an operator

  Expr(ParseRule* r, const char* text) : rule(r), literal(text) {}

 protected:
  // The operands are taken over, not copied: right-hand sides nest, and a
  // braced list of operands copied into its parent copied the whole subtree
  // again at every level.
  template <typename... Operands>
  explicit Expr(int32_t c, Operands&&... operands) : code(c) {
    items.reserve(sizeof...(operands));
    (items.emplace_back(std::forward<Operands>(operands)), ...);
  }
};

// Operators. Each takes its operands as a braced list, which C++ evaluates
// left to right; the unary ones take exactly one.
struct Seq : Expr {
  template <typename... Operands>
  Seq(Operands&&... operands) : Expr(parse::Sequence, std::forward<Operands>(operands)...) {}
};
struct Choice : Expr {
  template <typename... Operands>
  Choice(Operands&&... operands) : Expr(parse::Choice, std::forward<Operands>(operands)...) {}
};
struct Star : Expr {
  Star(Expr operand) : Expr(parse::ZeroOrMore, std::move(operand)) {}
};
struct Plus : Expr {
  Plus(Expr operand) : Expr(parse::OneOrMore, std::move(operand)) {}
};
struct Opt : Expr {
  Opt(Expr operand) : Expr(parse::Optional, std::move(operand)) {}
};
struct Not : Expr {
  Not(Expr operand) : Expr(parse::Not, std::move(operand)) {}
};

// A reference to a named rule.
template <typename K>
Expr Ref(const std::unique_ptr<K>& rule) {
  assert(rule && "named rules are created before any tree refers to them");
  return Expr(rule.get(), nullptr);
}

// An anonymous literal rule whose name and pattern are `text`. Every
// occurrence becomes a rule of its own.
inline Expr Lit(const char* text) { return Expr(nullptr, text); }

// Defines rules: `def(rule, rhs)` builds rhs into rule's expression tree,
// depth first, left to right, creating the literal rules in that order and
// appending them to the grammar's literal list.
class Builder {
 public:
  explicit Builder(stl::_vector<ParseRule>& literals) : literals_(literals) {}

  template <typename K>
  void operator()(const std::unique_ptr<K>& rule, const Expr& rhs) {
    assert(rule && !rule->expression.data() && "a rule is defined once, after it is created");
    build(rule->expression, rhs);
  }

 private:
  void build(ParseExpr& node, const Expr& e);

  stl::_vector<ParseRule>& literals_;
};

}  // namespace grammar
