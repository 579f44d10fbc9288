// The bytes each rule of a grammar can begin a match with, so that the
// engine can pass over a rule that the next byte rules out instead of trying
// it (most rules tried at a place fail there, and fail at their first byte).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "parse/rule.h"

namespace parse {

namespace startsets {

using Bytes = uint64_t[4];

// What a match of an expression can begin with: bytes holds the bytes a
// match that consumes something can begin with, empty those before which
// it can match nothing.
struct Start {
  uint64_t bytes[4] = {0, 0, 0, 0};
  uint64_t empty[4] = {0, 0, 0, 0};

  static void set(uint64_t to[4], const uint64_t from[4]) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
  }
  static void all(uint64_t to[4]) {
    for (int i = 0; i < 4; ++i) to[i] = ~uint64_t(0);
  }
  static bool none(const uint64_t x[4]) { return !(x[0] | x[1] | x[2] | x[3]); }
  // What no match can begin with: neither consumed nor matched empty before.
  void viable(uint64_t out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = bytes[i] | empty[i];
  }
};

template <typename S, typename T>
Start ofExpr(const stl::_treenode<_parsenode<S, T>>* e);

// The bytes before which an expression certainly matches, consuming at
// least that byte: a pattern's certain bytes, and for a choice those of an
// operand that every operand before it either certainly fails at (no match
// can begin with the byte) or certainly matches at too. Nothing for any
// other expression. A Not over it matches nothing before these bytes.
template <typename S, typename T>
void certainOf(const stl::_treenode<_parsenode<S, T>>* e, uint64_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  const _parsenode<S, T>* item = e->data();
  if (item->code == RuleReference) {
    const _parserule<S, T>* rule = item->rule;
    if (rule && rule->startFrom == _parserule<S, T>::StartFrom::Pattern) Start::set(out, rule->certainBytes);
    return;
  }
  if (item->code != Choice) return;
  uint64_t open[4];
  Start::all(open);
  for (const auto* o = e->firstChild(); o; o = o->nextSibling()) {
    uint64_t certain[4], viable[4];
    certainOf<S, T>(o, certain);
    ofExpr<S, T>(o).viable(viable);
    for (int i = 0; i < 4; ++i) {
      out[i] |= open[i] & certain[i];
      open[i] &= ~viable[i] | certain[i];
    }
  }
}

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
      Start::set(r.bytes, rule->startBytes);
      Start::set(r.empty, rule->emptyBytes);
      return r;
    }
    case Sequence: {
      // A match consumes from its first operand that does not match
      // nothing, at a byte before which all those before it matched nothing.
      Start::all(r.empty);
      for (const auto* o = first; o && !Start::none(r.empty); o = o->nextSibling()) {
        const Start s = ofExpr<S, T>(o);
        for (int i = 0; i < 4; ++i) {
          r.bytes[i] |= r.empty[i] & s.bytes[i];
          r.empty[i] &= s.empty[i];
        }
      }
      return r;
    }
    case Choice:
    case AllOf:
    case SomeOf: {
      // A choice matches nothing where one operand can; all-of needs every
      // operand; some-of matches with none at all.
      if (item->code != Choice) Start::all(r.empty);
      for (const auto* o = first; o; o = o->nextSibling()) {
        const Start s = ofExpr<S, T>(o);
        for (int i = 0; i < 4; ++i) {
          r.bytes[i] |= s.bytes[i];
          if (item->code == Choice) r.empty[i] |= s.empty[i];
          if (item->code == AllOf) r.empty[i] &= s.empty[i];
        }
      }
      return r;
    }
    case ZeroOrMore:
    case Optional:
    case OneOrMore: {
      if (!first) {
        Start::all(r.bytes);
        Start::all(r.empty);
        return r;
      }
      const Start s = ofExpr<S, T>(first);
      Start::set(r.bytes, s.bytes);
      if (item->code == OneOrMore)
        Start::set(r.empty, s.empty);
      else
        Start::all(r.empty);
      return r;
    }
    case Exactly:
    case Between: {
      const auto* o = first ? first->nextSibling() : nullptr;
      if (item->code == Between && o) o = o->nextSibling();
      if (!o) {  // malformed: it never matches, but claim nothing
        Start::all(r.bytes);
        Start::all(r.empty);
        return r;
      }
      const Start s = ofExpr<S, T>(o);
      Start::set(r.bytes, s.bytes);
      if (first->data()->code == 0)
        Start::all(r.empty);
      else
        Start::set(r.empty, s.empty);
      return r;
    }
    case Not: {
      // It consumes nothing, and matches where its operand fails: not
      // before a byte with which the operand certainly matches.
      if (!first) {
        Start::all(r.bytes);
        Start::all(r.empty);
        return r;
      }
      uint64_t certain[4];
      certainOf<S, T>(first, certain);
      for (int i = 0; i < 4; ++i) r.empty[i] = ~certain[i];
      return r;
    }
    default:
      Start::all(r.bytes);
      Start::all(r.empty);
      return r;
  }
}

}  // namespace startsets

// The roots and every rule they refer to, directly or through other rules,
// each once, each after the rules it refers to but for those that refer
// back to it: passes that work out a rule's facts from those of the rules
// it refers to, in this order, find most final in one round.
template <typename S, typename T>
std::vector<_parserule<S, T>*> reachableRules(std::initializer_list<_parserule<S, T>*> roots) {
  using Rule = _parserule<S, T>;
  using Expr = stl::_treenode<_parsenode<S, T>>;
  // Every rule found is numbered, and its references listed once by number:
  // refs[refsBegin[i], refsBegin[i + 1]) for rule i.
  std::vector<Rule*> found;
  std::vector<int32_t> refsBegin;
  std::vector<int32_t> refs;
  // A rule's number is found by its address in a table of numbers (-1:
  // empty slot) kept at most half full, with room for a grammar's few
  // hundred rules from the start: a node allocated for each rule cost a
  // sixth of a grammar's construction.
  std::vector<int32_t> slots(1024, -1);
  auto home = [](const Rule* r, size_t mask) {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(r)) * 0x9e3779b97f4a7c15ull) >> 40) & mask;
  };
  auto numberOf = [&](Rule* r) {
    size_t mask = slots.size() - 1;
    size_t i = home(r, mask);
    for (; slots[i] != -1; i = (i + 1) & mask)
      if (found[size_t(slots[i])] == r) return slots[i];
    const int32_t n = int32_t(found.size());
    found.push_back(r);
    slots[i] = n;
    if (2 * found.size() > slots.size()) {
      slots.assign(2 * slots.size(), -1);
      mask = slots.size() - 1;
      for (size_t k = 0; k < found.size(); ++k) {
        size_t j = home(found[k], mask);
        while (slots[j] != -1) j = (j + 1) & mask;
        slots[j] = int32_t(k);
      }
    }
    return n;
  };
  std::vector<int32_t> rootNumbers;
  for (Rule* r : roots)
    if (r) rootNumbers.push_back(numberOf(r));
  std::vector<const Expr*> exprs;
  for (size_t i = 0; i < found.size(); ++i) {
    refsBegin.push_back(int32_t(refs.size()));
    if (!found[i]->expression.data()) continue;
    exprs.push_back(&found[i]->expression);
    while (!exprs.empty()) {
      const Expr* e = exprs.back();
      exprs.pop_back();
      // Null: the count items of Exactly and Between carry RuleReference's code.
      if (e->data()->code == RuleReference && e->data()->rule) refs.push_back(numberOf(e->data()->rule));
      for (const Expr* c = e->firstChild(); c; c = c->nextSibling()) exprs.push_back(c);
    }
  }
  refsBegin.push_back(int32_t(refs.size()));

  // Depth first from the roots, a rule listed when all it refers to is done.
  std::vector<Rule*> rules;
  rules.reserve(found.size());
  std::vector<uint8_t> entered(found.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> stack;  // rule, its next reference
  for (int32_t root : rootNumbers) {
    if (entered[size_t(root)]) continue;
    entered[size_t(root)] = 1;
    stack.emplace_back(root, refsBegin[size_t(root)]);
    while (!stack.empty()) {
      const int32_t r = stack.back().first;
      const int32_t k = stack.back().second;
      if (k == refsBegin[size_t(r) + 1]) {
        rules.push_back(found[size_t(r)]);
        stack.pop_back();
        continue;
      }
      ++stack.back().second;
      const int32_t t = refs[size_t(k)];
      if (entered[size_t(t)]) continue;
      entered[size_t(t)] = 1;
      stack.emplace_back(t, refsBegin[size_t(t)]);
    }
  }
  return rules;
}

// Fills startFrom, startBytes, emptyBytes, certainBytes, mayBeEmpty and enterBytes of
// rules, every rule reachable from some roots as reachableRules found them. Sets only grow from nothing
// until none changes, so rules that refer to each other get the least sets that hold for all of them.
// Rules never reached keep "anything", which the engine never passes over.
template <typename S, typename T>
void computeStartSets(const std::vector<_parserule<S, T>*>& rules) {
  using Rule = _parserule<S, T>;

  for (Rule* r : rules) {
    uint64_t set[4] = {0, 0, 0, 0};
    bool empty = false;
    r->startFrom = r->startSet(set, empty);
    for (uint64_t& b : r->certainBytes) b = 0;
    switch (r->startFrom) {
      case Rule::StartFrom::Pattern:
        startsets::Start::set(r->startBytes, set);
        for (uint64_t& b : r->emptyBytes) b = empty ? ~uint64_t(0) : 0;
        if (!r->certainStart(r->certainBytes))
          for (uint64_t& b : r->certainBytes) b = 0;
        break;
      case Rule::StartFrom::Expression:
        for (uint64_t& b : r->startBytes) b = 0;
        // A rule without an expression never matches; it claims nothing.
        for (uint64_t& b : r->emptyBytes) b = r->expression.data() ? 0 : ~uint64_t(0);
        break;
      case Rule::StartFrom::Anything:
        startsets::Start::all(r->startBytes);
        startsets::Start::all(r->emptyBytes);
        break;
    }
  }
  // Sets only grow: a certain match that a Not rules out is one of a
  // pattern, fixed from the start, or of a choice whose earlier operands
  // certainly fail, which holds less as their sets grow, so what a Not
  // matches nothing before only grows too.
  // A rule comes after those it refers to (see reachableRules): taken in
  // order, most sets are final after one round.
  for (bool changed = true; changed;) {
    changed = false;
    for (Rule* r : rules) {
      if (r->startFrom != Rule::StartFrom::Expression || !r->expression.data()) continue;
      const startsets::Start s = startsets::ofExpr<S, T>(&r->expression);
      for (int i = 0; i < 4; ++i) {
        if ((r->startBytes[i] | s.bytes[i]) != r->startBytes[i] || (r->emptyBytes[i] | s.empty[i]) != r->emptyBytes[i]) {
          r->startBytes[i] |= s.bytes[i];
          r->emptyBytes[i] |= s.empty[i];
          changed = true;
        }
      }
    }
  }
  for (Rule* r : rules) {
    bool all = true;
    for (uint64_t b : r->emptyBytes) all = all && b == ~uint64_t(0);
    r->mayBeEmpty = all;
    for (int i = 0; i < 4; ++i) r->enterBytes[i] = r->startBytes[i] | r->emptyBytes[i];
  }
}

// The same for every rule reachable from roots.
template <typename S, typename T>
void computeStartSets(std::initializer_list<_parserule<S, T>*> roots) {
  computeStartSets<S, T>(reachableRules<S, T>(roots));
}

}  // namespace parse
