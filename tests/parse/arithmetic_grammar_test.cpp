// A small arithmetic grammar built on the engine: the operators, rule kinds,
// discarded and transparent rules working together, and the tree they build
// evaluated to check its shape.
#include <gtest/gtest.h>

#include <string>

#include "parse/rule_kinds.h"
#include "tests/parse/engine_support.h"

namespace {

using namespace enginetest;

// Commits once its guard matches: a group that opened with "(" must close,
// and says so instead of letting the alternatives around it backtrack.
class GuardedGroup : public OverrideRule {
 public:
  using OverrideRule::OverrideRule;
  int32_t applicable(ParseSession& s) override {
    int32_t a = OverrideRule::applicable(s);
    return a == parse::Applicable ? parse::Committed : a;
  }
};

class Arithmetic {
 public:
  Arithmetic() {
    // clang-format off
    define(number, Seq({Ref(digits), Neg(Ref(letter))}));
    define(group, Seq({Ref(lp), Ref(ws), Ref(expr), Ref(ws), Ref(rp)}));
    define(factor, Alt({Ref(number), Ref(group), Seq({Ref(neg), Ref(ws), Ref(factor)})}));
    define(term, Seq({Ref(factor), Star(Seq({Ref(ws), Ref(mulop), Ref(ws), Ref(factor)}))}));
    define(expr, Seq({Ref(term), Star(Seq({Ref(ws), Ref(addop), Ref(ws), Ref(term)}))}));
    define(doc, Seq({Ref(ws), Ref(expr), Ref(ws), Ref(eos)}));
    // clang-format on
  }

  // The value of a tree made by expr, term or factor.
  long value(const ParseNode* n) const {
    const ParseRule* r = n->data()->rule;
    if (r == &factor) {
      const ParseNode* c = n->firstChild();
      if (c->data()->rule == &number) return std::stol(c->firstChild()->data()->text.c_str());
      if (c->data()->rule == &neg) return -value(c->nextSibling());
      return value(c);
    }
    long v = value(n->firstChild());
    for (const ParseNode* op = n->firstChild()->nextSibling(); op; op = op->nextSibling()->nextSibling()) {
      long w = value(op->nextSibling());
      switch (op->data()->text[0]) {
        case '+': v += w; break;
        case '-': v -= w; break;
        case '*': v *= w; break;
        default: v /= w; break;
      }
    }
    return v;
  }

  Grammar g;
  RegexRule& ws = g.term("ws", "[ \t\n]*", false);
  RegexRule& digits = g.term("digits", "[0-9]+");
  RegexRule& letter = g.term("letter", "[a-z]");
  RegexRule& addop = g.term("addop", "[-+]");
  RegexRule& mulop = g.term("mulop", "[*/]");
  RegexRule& neg = g.term("neg", "-");
  RegexRule& lp = g.term("lp", "\\(", false);
  RegexRule& rp = g.term("rp", "\\)", false);
  EndOfStream& eos = g.add<EndOfStream>("eos", "", nullptr, false, false);
  ParseRule& number = g.rule("number");
  GuardedGroup& group = g.add<GuardedGroup>("group", "\\(", parse::lowerCaseTable, true, true);
  ParseRule& factor = g.rule("factor");
  ParseRule& term = g.rule("term");
  ParseRule& expr = g.rule("expr");
  ParseRule& doc = g.rule("doc");
};

TEST(ArithmeticGrammarTest, ParsesAndEvaluates) {
  Arithmetic a;
  struct Case {
    const char* input;
    long value;
  } cases[] = {
      {"7", 7},
      {"  7 ", 7},
      {"1 + 2*(3 - 4)", -1},
      {"2*3+4*5", 26},
      {"100/7/2", 7},
      {"-(2+3)*--4", -20},
      {"((((9))))", 9},
      {"1-2-3", -4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto r = run(a.doc, k.input);
    ASSERT_EQ(r->result, parse::Match) << r->messages.joined();
    const ParseNode* docNode = r->root.firstChild();
    ASSERT_NE(docNode, nullptr);
    // Discarded white space, parentheses and end: only expr under doc.
    ASSERT_EQ(docNode->firstChild(), docNode->lastChild());
    EXPECT_EQ(a.value(docNode->firstChild()), k.value);
  }
}

TEST(ArithmeticGrammarTest, TreeShowsNestingWithoutDiscardedTokens) {
  Arithmetic a;
  auto r = run(a.expr, "1*(2)");
  EXPECT_EQ(r->tree(),
            "expr{term{factor{number{digits\"1\"}},mulop\"*\","
            "factor{expr{term{factor{number{digits\"2\"}}}}}}}");
}

TEST(ArithmeticGrammarTest, ReportsWhereTheInputGoesWrong) {
  Arithmetic a;
  struct Case {
    const char* input;
    const char* messages;
  } cases[] = {
      // The group committed at "(" and cannot close.
      {"1+(2*3", "8 Expecting group @6"},
      {"(", "8 Expecting group @1"},
      // A number followed by a letter is no number; nothing else fits.
      {"12a", "8 Expecting factor @0"},
      // The trailing "+" ends the repetition quietly; the end is missing.
      {"1 +", "8 Expecting eos @2"},
      {"", "8 Expecting factor @0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto r = run(a.doc, k.input);
    EXPECT_EQ(r->result, parse::Error);
    EXPECT_EQ(r->messages.joined(), k.messages);
  }
}

}  // namespace
