#include "parse/tree_queries.h"

#include <cstdint>

namespace parse {

namespace {

using Walk = stl::_treewalk<_Storage>;

ParseNode* find(ParseNode* node, const ParseRule* rule, uint32_t stops) {
  if (!node) return nullptr;
  Walk w(node, stops);
  for (ParseNode* n = w.current(); n; n = w.advance())
    if (n->data()->rule == rule) return n;
  return nullptr;
}

// Lets go of a detached node and the siblings after it, with their
// subtrees: into pool when one is given, else deleted.
void drop(ParseNode* chain, _nodepool<_Storage>* pool) {
  if (pool)
    pool->giveChain(chain);
  else
    delete chain;
}

// Flattens the siblings after n made by n's rule into n's text, and drops them.
void joinFollowing(ParseNode* n, _nodepool<_Storage>* pool) {
  while (ParseNode* s = n->nextSibling()) {
    if (s->data()->rule != n->data()->rule) break;
    flattenNode(s, pool);
    n->data()->text.append(s->data()->text);
    n->data()->position = s->data()->position;
    s->unlink();
    drop(s, pool);
  }
}

ParseNode* take(ParseNode* node, const ParseRule* rule, stl::_string<char>& out, uint32_t stops) {
  if (!node) return nullptr;
  Walk w(node, stops);
  for (ParseNode* n = w.current(); n; n = w.advance()) {
    if (n->data()->rule == rule) {
      out = n->data()->text;
      return w.advance();
    }
  }
  return nullptr;
}

}  // namespace

ParseNode* findFirst(ParseNode* node, const ParseRule* rule) {
  return find(node, rule, stl::StopAtParent | stl::StopAtNextSibling);
}

ParseNode* findNext(ParseNode* node, const ParseRule* rule) { return find(node, rule, stl::StopAtParent); }

ParseNode* takeText(ParseNode* node, const ParseRule* rule, stl::_string<char>& out) {
  return take(node, rule, out, stl::StopAtParent);
}

ParseNode* takeTextWithin(ParseNode* node, const ParseRule* rule, stl::_string<char>& out) {
  return take(node, rule, out, stl::StopAtParent | stl::StopAtNextSibling);
}

void flattenNode(ParseNode* node, _nodepool<_Storage>* pool) {
  _Storage* d = node->data();
  ParseNode* n = node->firstChild();
  while (n) {
    d->text.append(n->data()->text);
    d->position = n->data()->position;
    if (n->firstChild()) {
      n = n->firstChild();
      continue;
    }
    while (n != node && !n->nextSibling()) n = n->parent();
    if (n == node) break;
    n = n->nextSibling();
  }
  drop(node->takeChildren(), pool);
}

void flattenRules(ParseNode* root, std::initializer_list<const ParseRule*> rules) {
  if (!root) return;
  const RuleSet flattened(rules);
  Walk w(root, 0);
  for (ParseNode* n = w.current(); n; n = w.advance())
    if (n->data()->rule && flattened.has(n->data()->rule)) flattenNode(n);
}

void flattenAndJoin(ParseNode* root, std::initializer_list<const ParseRule*> rules) {
  if (!root) return;
  const RuleSet flattened(rules);
  Walk w(root, 0);
  for (ParseNode* n = w.current(); n; n = w.advance()) {
    if (!n->data()->rule || !flattened.has(n->data()->rule)) continue;
    flattenNode(n);
    joinFollowing(n, nullptr);
  }
}

void flattenRulesThenJoin(ParseNode* root, const RuleSet& flattened, const ParseRule* join, uint32_t stops,
                          _nodepool<_Storage>* pool) {
  if (!root) return;
  // Pre-order: a node is flattened before anything below or after it is
  // visited, and the siblings a join takes in have not been visited yet, so
  // each is flattened here as the first walk would have done before the join.
  Walk w(root, stops);
  for (ParseNode* n = w.current(); n; n = w.advance()) {
    const ParseRule* rule = n->data()->rule;
    if (!rule) continue;
    // A node without children (most names) is flat already.
    if (n->firstChild() && (rule == join || flattened.has(rule))) flattenNode(n, pool);
    if (rule == join) joinFollowing(n, pool);
  }
}

RuleSet::RuleSet(std::initializer_list<const ParseRule*> rules, std::initializer_list<const ParseRule*> more) {
  for (const ParseRule* r : rules) add(r);
  for (const ParseRule* r : more) add(r);
}

RuleSet::RuleSet(std::span<const ParseRule* const> rules) {
  for (const ParseRule* r : rules) add(r);
}

void RuleSet::add(const ParseRule* r) {
  if (few_ < Few)
    first_[few_++] = r;
  else
    more_.push_back(r);
  const uint32_t b = slot(r);
  if (!owner_[b])
    owner_[b] = r;
  else if (owner_[b] != r)
    shared_[b >> 6] |= uint64_t(1) << (b & 63);
}

}  // namespace parse
