// The vocabulary the grammar tables are written in: right-hand sides as
// braced lists of combinators, rule references and literals, and `def`,
// which turns one into a rule's expression tree.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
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

  Expr(int32_t c, std::initializer_list<Expr> operands) : code(c), items(operands) {}
  Expr(ParseRule* r, const char* text) : rule(r), literal(text) {}
};

// Operators. Each takes its operands as a braced list, which C++ evaluates
// left to right; the unary ones take exactly one.
struct Seq : Expr {
  Seq(std::initializer_list<Expr> operands) : Expr(parse::Sequence, operands) {}
};
struct Choice : Expr {
  Choice(std::initializer_list<Expr> operands) : Expr(parse::Choice, operands) {}
};
struct Star : Expr {
  Star(std::initializer_list<Expr> operand) : Expr(parse::ZeroOrMore, operand) {}
};
struct Plus : Expr {
  Plus(std::initializer_list<Expr> operand) : Expr(parse::OneOrMore, operand) {}
};
struct Opt : Expr {
  Opt(std::initializer_list<Expr> operand) : Expr(parse::Optional, operand) {}
};
struct Not : Expr {
  Not(std::initializer_list<Expr> operand) : Expr(parse::Not, operand) {}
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
