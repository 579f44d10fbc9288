// Small grammars for engine tests: expression builders written as braced
// lists, a grammar that owns its rules, a messenger that records what it is
// told, and a one-call parse that keeps the session and the tree.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parse/rule_kinds.h"
#include "tests/support/tree_dump.h"

namespace enginetest {

// An expression before it is built into a rule: an operator code with its
// operands, a rule reference, or the count of Times/Range.
struct X {
  int32_t code = 0;
  ParseRule* rule = nullptr;
  std::vector<X> operands;
};

inline X Ref(ParseRule& r) { return {parse::RuleReference, &r, {}}; }
inline X Seq(std::initializer_list<X> xs) { return {parse::Sequence, nullptr, xs}; }
inline X Alt(std::initializer_list<X> xs) { return {parse::Choice, nullptr, xs}; }
inline X All(std::initializer_list<X> xs) { return {parse::AllOf, nullptr, xs}; }
inline X Some(std::initializer_list<X> xs) { return {parse::SomeOf, nullptr, xs}; }
inline X Star(X x) { return {parse::ZeroOrMore, nullptr, {std::move(x)}}; }
inline X Plus(X x) { return {parse::OneOrMore, nullptr, {std::move(x)}}; }
inline X Opt(X x) { return {parse::Optional, nullptr, {std::move(x)}}; }
inline X Neg(X x) { return {parse::Not, nullptr, {std::move(x)}}; }
inline X Times(int32_t n, X x) { return {parse::Exactly, nullptr, {X{n, nullptr, {}}, std::move(x)}}; }
inline X Range(int32_t min, int32_t max, X x) {
  return {parse::Between, nullptr, {X{min, nullptr, {}}, X{max, nullptr, {}}, std::move(x)}};
}

inline std::unique_ptr<ParseItem> item(const X& x) {
  return x.rule ? std::make_unique<ParseItem>(x.rule) : std::make_unique<ParseItem>(x.code);
}

inline void buildOperands(ParseExpr& into, const X& x) {
  for (const X& o : x.operands) {
    auto* e = new ParseExpr(item(o));
    into.appendChild(e);
    buildOperands(*e, o);
  }
}

// Gives rule r the expression x (replacing any it had).
inline void define(ParseRule& r, const X& x) {
  delete r.expression.takeChildren();
  r.expression.setData(item(x));
  buildOperands(r.expression, x);
}

// A rule that commits once entered: a failure of its body is reported even
// where the context would backtrack quietly.
class CommittedRule : public ParseRule {
 public:
  using ParseRule::ParseRule;
  int32_t applicable(ParseSession&) override { return parse::Committed; }
};

// Owns the rules of one test grammar.
class Grammar {
 public:
  RegexRule& term(const char* name, const char* pattern, bool keep = true, bool isTransparent = false,
                  const unsigned char* translate = parse::lowerCaseTable) {
    return add<RegexRule>(name, pattern, translate, keep, isTransparent);
  }
  ParseRule& rule(const char* name, bool keep = true, bool isTransparent = false) {
    return add<ParseRule>(name, keep, isTransparent);
  }
  ParseRule& rule(const char* name, const X& x, bool keep = true, bool isTransparent = false) {
    ParseRule& r = rule(name, keep, isTransparent);
    define(r, x);
    return r;
  }
  template <typename R, typename... A>
  R& add(A&&... args) {
    auto r = std::make_unique<R>(std::forward<A>(args)...);
    R& ref = *r;
    rules_.push_back(std::move(r));
    return ref;
  }

 private:
  std::vector<std::unique_ptr<ParseRule>> rules_;
};

// Keeps every report and message as one line: "8 Expecting b @1" (the
// severity, the text, and the position of the node it came with).
class RecordingMessenger : public ParseMessenger {
 public:
  void report(const ParseRule* rule, ParseSession& s, ParseNode* parent) override {
    parent->data()->position = s.position;
    message(parse::SeverityError, parent, stl::String("Expecting ") + *rule->name());
  }
  void message(uint32_t severity, ParseNode* node, const stl::String& text) override {
    std::string line = std::to_string(severity) + " " + text.c_str();
    if (node) line += " @" + std::to_string(node->data()->position);
    lines.push_back(line);
  }
  std::string joined() const {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "; ") + l;
    return out;
  }

  std::vector<std::string> lines;
};

// One parse, kept whole so a test can look at the tree, the session and the
// messages after it.
struct Run {
  ParseSession session;
  ParseNode root{std::make_unique<_Storage>()};
  RecordingMessenger messages;
  int32_t result = 0;

  std::string tree() const { return testsupport::dumpChildren(&root); }
};

inline std::unique_ptr<Run> run(ParseRule& start, const char* text, uint32_t flags = parse::TopLevelFlags) {
  auto r = std::make_unique<Run>();
  r->session.text = text;
  r->session.messenger = &r->messages;
  r->result = start.parse(r->session, &r->root, flags, nullptr);
  return r;
}

}  // namespace enginetest
