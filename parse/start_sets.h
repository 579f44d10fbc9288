// The bytes each rule of a grammar can begin a match with, so that the
// engine can pass over a rule that the next byte rules out instead of trying
// it (most rules tried at a place fail there, and fail at their first byte).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "parse/rule.h"

namespace parse {

namespace startsets {

struct Start {
  uint64_t bytes[4] = {0, 0, 0, 0};
  bool empty = false;

  void add(const uint64_t other[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] |= other[i];
  }
  void addAll() {
    for (uint64_t& b : bytes) b = ~uint64_t(0);
  }
};

// The start of an expression item from the rules' current values. An
// operator's operands are its children; Exactly and Between have their
// counts as the first children.
template <typename S, typename T>
Start ofExpr(const stl::_treenode<_parsenode<S, T>>* e) {
  Start r;
  const _parsenode<S, T>* item = e->data();
  const auto* first = e->firstChild();
  switch (item->code) {
    case RuleReference: {
      const _parserule<S, T>* rule = item->rule;
      r.add(rule->startBytes);
      r.empty = rule->mayBeEmpty;
      return r;
    }
    case Sequence: {
      r.empty = true;
      for (const auto* o = first; o && r.empty; o = o->nextSibling()) {
        const Start s = ofExpr<S, T>(o);
        r.add(s.bytes);
        r.empty = s.empty;
      }
      return r;
    }
    case Choice:
    case AllOf:
    case SomeOf: {
      bool allEmpty = true, anyEmpty = false;
      for (const auto* o = first; o; o = o->nextSibling()) {
        const Start s = ofExpr<S, T>(o);
        r.add(s.bytes);
        allEmpty = allEmpty && s.empty;
        anyEmpty = anyEmpty || s.empty;
      }
      // A choice matches nothing when one operand can; all-of needs every
      // operand; some-of matches with none at all.
      r.empty = item->code == Choice ? anyEmpty : item->code == AllOf ? allEmpty : true;
      return r;
    }
    case ZeroOrMore:
    case Optional:
    case OneOrMore: {
      if (!first) {
        r.addAll();
        r.empty = true;
        return r;
      }
      const Start s = ofExpr<S, T>(first);
      r.add(s.bytes);
      r.empty = item->code == OneOrMore ? s.empty : true;
      return r;
    }
    case Exactly:
    case Between: {
      const auto* o = first ? first->nextSibling() : nullptr;
      if (item->code == Between && o) o = o->nextSibling();
      if (!o) {  // malformed: it never matches, but claim nothing
        r.addAll();
        r.empty = true;
        return r;
      }
      const Start s = ofExpr<S, T>(o);
      r.add(s.bytes);
      r.empty = first->data()->code == 0 || s.empty;
      return r;
    }
    default:  // Not consumes nothing and matches where its operand fails
      r.addAll();
      r.empty = true;
      return r;
  }
}

}  // namespace startsets

// The roots and every rule they refer to, directly or through other rules,
// each once.
template <typename S, typename T>
std::vector<_parserule<S, T>*> reachableRules(std::initializer_list<_parserule<S, T>*> roots) {
  using Rule = _parserule<S, T>;
  using Expr = stl::_treenode<_parsenode<S, T>>;
  std::vector<Rule*> rules;
  std::unordered_set<Rule*> seen;
  std::vector<Rule*> work(roots.begin(), roots.end());
  std::vector<const Expr*> exprs;
  while (!work.empty()) {
    Rule* r = work.back();
    work.pop_back();
    // Null: the count items of Exactly and Between carry RuleReference's code.
    if (!r || !seen.insert(r).second) continue;
    rules.push_back(r);
    if (!r->expression.data()) continue;
    exprs.push_back(&r->expression);
    while (!exprs.empty()) {
      const Expr* e = exprs.back();
      exprs.pop_back();
      if (e->data()->code == RuleReference) work.push_back(e->data()->rule);
      for (const Expr* c = e->firstChild(); c; c = c->nextSibling()) exprs.push_back(c);
    }
  }
  return rules;
}

// Fills startFrom, startBytes and mayBeEmpty of every rule reachable from
// roots. Sets only grow from nothing until none changes, so rules that refer
// to each other get the least sets that hold for all of them. Rules never
// reached keep "anything", which the engine never passes over.
template <typename S, typename T>
void computeStartSets(std::initializer_list<_parserule<S, T>*> roots) {
  using Rule = _parserule<S, T>;
  const std::vector<Rule*> rules = reachableRules<S, T>(roots);

  for (Rule* r : rules) {
    uint64_t set[4] = {0, 0, 0, 0};
    bool empty = false;
    r->startFrom = r->startSet(set, empty);
    switch (r->startFrom) {
      case Rule::StartFrom::Pattern:
        for (int i = 0; i < 4; ++i) r->startBytes[i] = set[i];
        r->mayBeEmpty = empty;
        break;
      case Rule::StartFrom::Expression:
        for (uint64_t& b : r->startBytes) b = 0;
        r->mayBeEmpty = false;
        if (!r->expression.data()) r->mayBeEmpty = true;  // never matches; claim nothing
        break;
      case Rule::StartFrom::Anything:
        for (uint64_t& b : r->startBytes) b = ~uint64_t(0);
        r->mayBeEmpty = true;
        break;
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (Rule* r : rules) {
      if (r->startFrom != Rule::StartFrom::Expression || !r->expression.data()) continue;
      const startsets::Start s = startsets::ofExpr<S, T>(&r->expression);
      for (int i = 0; i < 4; ++i) {
        if ((r->startBytes[i] | s.bytes[i]) != r->startBytes[i]) {
          r->startBytes[i] |= s.bytes[i];
          changed = true;
        }
      }
      if (s.empty && !r->mayBeEmpty) {
        r->mayBeEmpty = true;
        changed = true;
      }
    }
  }
}

}  // namespace parse
