// The rule kinds grammars are built from: pattern terminals, guarded rules,
// guarded rules with a handler, the comment skipper and the end of input.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "parse/matcher.h"
#include "parse/rule.h"

// A terminal: matches its pattern at the current position, longest match.
class RegexRule : public ParseRule {
 public:
  RegexRule(const char* name, const char* pattern, const unsigned char* translate, bool keep, bool isTransparent);

  int32_t applicable(ParseSession& s) override;
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override;
  StartFrom startSet(uint64_t set[4], bool& empty) const override;
  bool certainStart(uint64_t set[4]) const override;

  const stl::_string<char>& pattern() const { return pattern_; }
  // The length of the longest match of the pattern at the start of
  // text[0, length), as an entry of the rule there would find it: -1 none,
  // -2 matcher failure.
  int32_t longestMatch(const char* text, uint32_t length) const {
    if (pattern_.empty() || !compiled_) return -1;
    return compiled_->match(text, length);
  }
  // The length found by the last applicability test (-1 none, -2 matcher failure).
  int32_t matchLength = 0;

 protected:
  stl::_string<char> pattern_;
  std::unique_ptr<parse::Matcher> compiled_;
};

// A rule tried only where its guard pattern matches; the guard consumes nothing.
class OverrideRule : public ParseRule {
 public:
  OverrideRule(const char* name, const char* pattern, const unsigned char* translate, bool keep, bool isTransparent);

  int32_t applicable(ParseSession& s) override;

  const stl::_string<char>& pattern() const { return pattern_; }

 protected:
  stl::_string<char> pattern_;
  std::unique_ptr<parse::Matcher> compiled_;
};

// A guarded rule whose handler runs once after each outermost match. Each
// run is a side effect to a rule that replays its outcomes; what comes
// before it, the match, a kind may say reads nothing but the text.
class ProcessRule : public OverrideRule {
 public:
  ProcessRule(const char* name, const char* pattern, const unsigned char* translate, bool keep, bool isTransparent)
      : OverrideRule(name, pattern, translate, keep, isTransparent) {
    handlesMatches = true;
  }

  int32_t parse(ParseSession& s, ParseNode* parent, uint32_t flags, const ParseExpr* expr) override;
  // Runs after a match; parent holds the rule's node. Returns a result code.
  virtual int32_t process(ParseSession& s, ParseNode* parent) = 0;

  bool busy = false;
};

// Skips everything up to the next "--" (not consumed); Error at the end of input.
class Comment : public ParseRule {
 public:
  Comment(const char* name, const char* pattern, const unsigned char* translate, bool keep, bool isTransparent);

  int32_t applicable(ParseSession& s) override;
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override;
  StartFrom startSet(uint64_t*, bool&) const override { return StartFrom::Anything; }
};

// Sets plainKind on every rule reachable from roots that is a ParseRule
// itself, and textOnly on every one whose outcome depends on the text alone: a plain rule, a pattern, a guarded rule or the end of
// input, referring only to such rules. Handlers, and kinds this file does
// not know, read or change more than the text.
void markTextOnlyRules(std::initializer_list<ParseRule*> roots);
// The same for rules, every rule reachable from some roots (parse::reachableRules).
void markTextOnlyRules(const std::vector<ParseRule*>& rules);

// Matches only at the end of the input, consuming nothing.
class EndOfStream : public ParseRule {
 public:
  EndOfStream(const char* name, const char* pattern, const unsigned char* translate, bool keep, bool isTransparent);

  int32_t applicable(ParseSession& s) override;
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override;
  // Before any byte it fails, as its applicability test would: only where
  // no byte is left, which no byte rules out, does it match.
  StartFrom startSet(uint64_t* set, bool& empty) const override {
    for (int i = 0; i < 4; ++i) set[i] = 0;
    empty = false;
    return StartFrom::Pattern;
  }
};
