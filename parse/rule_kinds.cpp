#include "parse/rule_kinds.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "parse/start_sets.h"

namespace {

// A pattern that does not compile is announced on standard output; the rule
// stays in the grammar and never matches.
std::unique_ptr<parse::Matcher> compile(const stl::_string<char>& name, const stl::_string<char>& pattern,
                                        const unsigned char* translate) {
  if (pattern.empty()) return nullptr;
  stl::_string<char> error;
  auto m = std::make_unique<parse::Matcher>(pattern, translate, error);
  if (!m->ok()) std::printf("%s: %s\n", name.c_str(), error.c_str());
  return m;
}

// The longest match of m at the session's position (see Matcher::match),
// with how far the answer depended on the text told to the session.
int32_t matchHere(const parse::Matcher& m, ParseSession& s) {
  uint32_t read = 0;
  const int32_t n = m.match(s.current(), s.remaining(), &read);
  s.readUpTo(s.position + int32_t(read));
  return n;
}

}  // namespace

RegexRule::RegexRule(const char* name, const char* pattern, const unsigned char* translate, bool keep,
                     bool isTransparent)
    : ParseRule(name, keep, isTransparent), pattern_(pattern) {
  compiled_ = compile(*this->name(), pattern_, translate);
}

int32_t RegexRule::applicable(ParseSession& s) {
  if (pattern_.empty() || !compiled_) return parse::NotApplicable;
  matchLength = matchHere(*compiled_, s);
  return matchLength == -1 ? parse::NotApplicable : parse::Committed;
}

int32_t RegexRule::matchBody(ParseSession& s, ParseNode* node, uint32_t) {
  if (matchLength < -1) return parse::Error;
  node->data()->text.assign(s.current(), matchLength);
  node->data()->position = s.position;
  s.advance(matchLength);
  return parse::Match;
}

ParseRule::StartFrom RegexRule::startSet(uint64_t set[4], bool& empty) const {
  if (pattern_.empty() || !compiled_) {  // never applicable: fails before every byte
    for (int i = 0; i < 4; ++i) set[i] = 0;
    empty = false;
    return StartFrom::Pattern;
  }
  return compiled_->startBytes(set, empty) ? StartFrom::Pattern : StartFrom::Anything;
}

bool RegexRule::certainStart(uint64_t set[4]) const {
  return !pattern_.empty() && compiled_ && compiled_->certainBytes(set);
}

OverrideRule::OverrideRule(const char* name, const char* pattern, const unsigned char* translate, bool keep,
                           bool isTransparent)
    : ParseRule(name, keep, isTransparent), pattern_(pattern) {
  compiled_ = compile(*this->name(), pattern_, translate);
}

int32_t OverrideRule::applicable(ParseSession& s) {
  if (pattern_.empty()) return parse::Applicable;
  if (!compiled_) return parse::NotApplicable;
  return matchHere(*compiled_, s) == -1 ? parse::NotApplicable : parse::Applicable;
}

int32_t ProcessRule::parse(ParseSession& s, ParseNode* parent, uint32_t flags, const ParseExpr* expr) {
  if (busy) return OverrideRule::parse(s, parent, flags, expr);
  busy = true;
  int32_t r = OverrideRule::parse(s, parent, flags, expr);
  if (r == parse::Match) {
    ++s.sideEffects;
    r = process(s, parent);
  }
  busy = false;
  return r;
}

void markTextOnlyRules(std::initializer_list<ParseRule*> roots) {
  markTextOnlyRules(parse::reachableRules<_Stream, _Storage>(roots));
}

void markTextOnlyRules(const std::vector<ParseRule*>& rules) {
  for (ParseRule* r : rules) {
    const std::type_info& kind = typeid(*r);
    r->plainKind = kind == typeid(ParseRule);
    r->textOnly = kind == typeid(ParseRule) || kind == typeid(RegexRule) || kind == typeid(OverrideRule) ||
                  kind == typeid(EndOfStream);
    if (r->textOnly) r->readsTextOnly = true;
  }
  // Until none changes, a rule that refers to one that is not loses it.
  for (bool changed = true; changed;) {
    changed = false;
    for (ParseRule* r : rules) {
      if (!r->textOnly || !r->expression.data()) continue;
      stl::_treewalk<ParseItem> w(&r->expression, 0);
      for (const ParseExpr* e = w.current(); e; e = w.advance()) {
        const ParseItem* item = e->data();
        if (item->code == parse::RuleReference && item->rule && !item->rule->textOnly) {
          r->textOnly = false;
          changed = true;
          break;
        }
      }
    }
  }
}

Comment::Comment(const char* name, const char*, const unsigned char*, bool keep, bool isTransparent)
    : ParseRule(name, keep, isTransparent) {
  readsTextOnly = true;
}

int32_t Comment::applicable(ParseSession&) { return parse::Committed; }

int32_t Comment::matchBody(ParseSession& s, ParseNode*, uint32_t) {
  const char* t = s.current();
  const int32_t n = int32_t(s.remaining());
  // The first "--": each "-" found by the library's search (comments in a
  // DTD run to hundreds of bytes) is checked for a second one after it.
  int32_t p = 0;
  for (;;) {
    const void* dash = p + 1 < n ? std::memchr(t + p, '-', size_t(n - 1 - p)) : nullptr;
    if (!dash) {
      p = n;
      break;
    }
    p = int32_t(static_cast<const char*>(dash) - t);
    if (t[p + 1] == '-') break;
    ++p;
  }
  if (p + 1 >= n) {
    s.readUpTo(s.position + n + 1);
    s.advance(n);
    return parse::Error;
  }
  s.readUpTo(s.position + p + 2);
  s.advance(p);
  return parse::Match;
}

EndOfStream::EndOfStream(const char* name, const char*, const unsigned char*, bool keep, bool isTransparent)
    : ParseRule(name, keep, isTransparent) {}

int32_t EndOfStream::applicable(ParseSession& s) {
  s.readUpTo(s.position + 1);
  return s.remaining() > 0 ? parse::NotApplicable : parse::Committed;
}

int32_t EndOfStream::matchBody(ParseSession&, ParseNode*, uint32_t) { return parse::Match; }
