#include "parse/rule_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/parse/engine_support.h"

namespace {

using namespace enginetest;

constexpr uint32_t Quiet = parse::StopOnEmptyIteration;

TEST(RegexRuleTest, MatchesAnchoredLongestAtThePosition) {
  struct Case {
    const char* pattern;
    const unsigned char* translate;
    const char* input;
    int32_t result;  // under Quiet, so a miss is NoMatch
    int32_t length;  // consumed
    const char* tree;
  } cases[] = {
      {"[-\\.a-zA-Z][-\\.a-zA-Z0-9]*", parse::lowerCaseTable, "a1.b c", parse::Match, 4, "t\"a1.b\""},
      {"[-\\.a-zA-Z][-\\.a-zA-Z0-9]*", parse::lowerCaseTable, "1ab", parse::NoMatch, 0, ""},
      // Folding compares without case; the node keeps the input's letters.
      {"doctype", parse::lowerCaseTable, "DocType x", parse::Match, 7, "t\"DocType\""},
      {"DOCTYPE", parse::lowerCaseTable, "doctype", parse::Match, 7, "t\"doctype\""},
      {"doctype", nullptr, "DOCTYPE", parse::NoMatch, 0, ""},
      // Anchored: a match further on does not count.
      {"b", parse::lowerCaseTable, "ab", parse::NoMatch, 0, ""},
      // Longest match among the alternatives, not the first.
      {"a|ab|abc", parse::lowerCaseTable, "abcd", parse::Match, 3, "t\"abc\""},
      // Zero-length match: the node is recorded with empty text.
      {"x*", parse::lowerCaseTable, "abc", parse::Match, 0, "t"},
      {"x*", parse::lowerCaseTable, "", parse::Match, 0, "t"},
      // Braces are ordinary characters, "." stops at a line feed, and a
      // bracket list excluding "x" still takes a line feed.
      {"a{2}", parse::lowerCaseTable, "a{2}", parse::Match, 4, "t\"a{2}\""},
      {"a{2}", parse::lowerCaseTable, "aa", parse::NoMatch, 0, ""},
      {".+", parse::lowerCaseTable, "ab\ncd", parse::Match, 2, "t\"ab\""},
      {"[^x]+", parse::lowerCaseTable, "ab\ncdx", parse::Match, 5, "t\"ab\ncd\""},
      {"(ab)+", parse::lowerCaseTable, "ababa", parse::Match, 4, "t\"abab\""},
      {"[[:digit:]]+", parse::lowerCaseTable, "42x", parse::Match, 2, "t\"42\""},
      // $ is the end of the input only, never a line end.
      {"a$", parse::lowerCaseTable, "a", parse::Match, 1, "t\"a\""},
      {"a$", parse::lowerCaseTable, "a\nb", parse::NoMatch, 0, ""},
      {"a$", parse::lowerCaseTable, "ab", parse::NoMatch, 0, ""},
      // An empty pattern never applies.
      {"", parse::lowerCaseTable, "abc", parse::NoMatch, 0, ""},
      {"", parse::lowerCaseTable, "", parse::NoMatch, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("/") + k.pattern + "/ on \"" + k.input + "\"");
    RegexRule t("t", k.pattern, k.translate, true, false);
    auto r = run(t, k.input, Quiet);
    EXPECT_EQ(r->result, k.result);
    EXPECT_EQ(r->tree(), k.tree);
    EXPECT_EQ(r->session.position, k.length);
  }
}

TEST(RegexRuleTest, NodeCarriesPositionAndMissReportsUnderRequiredFlag) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  RegexRule& caret = g.term("caret", "^b");
  ParseRule& s = g.rule("S", Seq({Ref(a), Ref(caret)}));
  // ^ matches at the current position, whatever precedes it.
  auto r = run(s, "ab");
  EXPECT_EQ(r->result, parse::Match);
  ASSERT_NE(r->root.firstChild(), nullptr);
  ParseNode* second = r->root.firstChild()->lastChild();
  EXPECT_EQ(second->data()->position, 1);
  EXPECT_EQ(second->data()->rule, &caret);

  RegexRule empty("[empty]", "", parse::lowerCaseTable, true, false);
  auto e = run(empty, "abc");
  EXPECT_EQ(e->result, parse::Error);
  EXPECT_EQ(e->messages.joined(), "8 Expecting [empty] @0");
}

TEST(RegexRuleTest, PatternThatDoesNotCompileIsAnnouncedAndNeverMatches) {
  testing::internal::CaptureStdout();
  RegexRule bad("[bad]", "(ab", parse::lowerCaseTable, true, false);
  OverrideRule guard("[guard]", "[a", parse::lowerCaseTable, true, false);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[bad]: ", 0), 0u) << out;
  EXPECT_NE(out.find("\n[guard]: "), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(run(bad, "(ab", Quiet)->result, parse::NoMatch);
  EXPECT_EQ(run(guard, "[a", Quiet)->result, parse::NoMatch);
}

TEST(OverrideRuleTest, GuardDecidesWithoutConsuming) {
  Grammar g;
  RegexRule& lt = g.term("lt", "<");
  RegexRule& bang = g.term("bang", "!");
  RegexRule& name = g.term("name", "[a-z]+");
  auto& decl = g.add<OverrideRule>("decl", "<!", parse::lowerCaseTable, true, false);
  define(decl, Seq({Ref(lt), Ref(bang), Ref(name)}));
  auto& always = g.add<OverrideRule>("always", "", parse::lowerCaseTable, true, false);
  define(always, Opt(Ref(name)));

  auto r = run(decl, "<!doctype");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(r->tree(), "decl{lt\"<\",bang\"!\",name\"doctype\"}");
  // Guard fails: not applicable, so quiet where not required...
  EXPECT_EQ(run(decl, "<doc", Quiet)->result, parse::NoMatch);
  // ...and reported by name where required.
  EXPECT_EQ(run(decl, "<doc")->messages.joined(), "8 Expecting decl @0");
  // An empty guard always applies; the body alone decides.
  EXPECT_EQ(run(always, "123")->result, parse::Match);
  EXPECT_EQ(run(always, "abc")->tree(), "always{name\"abc\"}");
}

// Counts its handler runs and records the text of the node it is given.
class Recorder : public ProcessRule {
 public:
  using ProcessRule::ProcessRule;
  int32_t process(ParseSession& s, ParseNode* parent) override {
    EXPECT_TRUE(busy);
    ParseNode* node = parent->lastChild();
    seen += std::to_string(s.position) + ":" + (node ? node->data()->rule->name()->c_str() : "none") + ";";
    return result;
  }
  std::string seen;
  int32_t result = parse::Match;
};

TEST(ProcessRuleTest, HandlerRunsOnceForTheOuterMatchOnly) {
  Grammar g;
  RegexRule& lp = g.term("lp", "\\(");
  RegexRule& rp = g.term("rp", "\\)");
  auto& p = g.add<Recorder>("P", "\\(", parse::lowerCaseTable, true, false);
  define(p, Seq({Ref(lp), Opt(Ref(p)), Ref(rp)}));
  ParseRule& s = g.rule("S", Seq({Ref(p), Ref(p)}));

  auto r = run(s, "((()))()");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(p.seen, "6:P;8:P;");
  EXPECT_FALSE(p.busy);
  EXPECT_EQ(r->tree(),
            "S{P{lp\"(\",P{lp\"(\",P{lp\"(\",rp\")\"},rp\")\"},rp\")\"},P{lp\"(\",rp\")\"}}");

  // No handler run for a failed match.
  p.seen.clear();
  EXPECT_EQ(run(p, "((", Quiet)->result, parse::NoMatch);
  EXPECT_EQ(p.seen, "");
  EXPECT_FALSE(p.busy);
}

TEST(ProcessRuleTest, HandlerResultReplacesTheMatch) {
  Grammar g;
  RegexRule& x = g.term("x", "x");
  auto& p = g.add<Recorder>("P", "", parse::lowerCaseTable, true, false);
  define(p, Ref(x));
  RegexRule& any = g.term("any", ".");
  ParseRule& s = g.rule("S", Alt({Ref(p), Ref(any)}));

  // A handler that refuses turns the match into NoMatch: the choice goes on
  // at the restored position.
  p.result = parse::NoMatch;
  auto r = run(s, "x");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(r->tree(), "S{any\"x\"}");

  // A handler's Error stops the parse; the handler reported it itself.
  p.result = parse::Error;
  auto e = run(s, "x");
  EXPECT_EQ(e->result, parse::Error);
  EXPECT_EQ(e->messages.joined(), "");
  EXPECT_FALSE(p.busy);
}

TEST(CommentTest, SkipsUpToTheNextDoubleHyphen) {
  struct Case {
    const char* input;
    int32_t result;
    int32_t position;
  } cases[] = {
      {"abc--", parse::Match, 3},
      {"--", parse::Match, 0},
      {"a-b-c--d--", parse::Match, 5},
      {"---", parse::Match, 0},
      {"x-x---", parse::Match, 3},
      {"a\n-\n--", parse::Match, 4},
      {"abc", parse::Error, 3},
      {"abc-", parse::Error, 4},
      {"", parse::Error, 0},
      {"-", parse::Error, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    Comment c("[92] comment", "([^-]|-[^-])*", parse::lowerCaseTable, true, false);
    // Committed: even in a quiet context the unterminated comment is an
    // Error, and the rule itself reports nothing.
    auto r = run(c, k.input, Quiet);
    EXPECT_EQ(r->result, k.result);
    EXPECT_EQ(r->session.position, k.position);
    EXPECT_EQ(r->messages.joined(), "");
    // The body records neither text nor position.
    EXPECT_EQ(r->tree(), "[92] comment");
    EXPECT_EQ(r->root.firstChild()->data()->position, -1);
  }
}

TEST(CommentTest, SitsBetweenItsDelimiters) {
  Grammar g;
  RegexRule& dashes = g.term("--", "--");
  auto& comment = g.add<Comment>("comment", "", nullptr, false, false);
  ParseRule& s = g.rule("S", Seq({Ref(dashes), Ref(comment), Ref(dashes)}));
  auto r = run(s, "-- x - y --z");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(r->session.position, 11);
  EXPECT_EQ(r->tree(), "S{--\"--\",--\"--\"}");
  EXPECT_EQ(run(s, "-- x - y -")->result, parse::Error);
}

TEST(EndOfStreamTest, MatchesOnlyAtTheEnd) {
  Grammar g;
  RegexRule& a = g.term("a", "a+");
  auto& eos = g.add<EndOfStream>("[eos]", "", nullptr, true, false);
  ParseRule& s = g.rule("S", Seq({Ref(a), Ref(eos)}));

  auto r = run(s, "aaa");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(r->session.position, 3);
  EXPECT_EQ(r->tree(), "S{a\"aaa\",[eos]}");

  auto t = run(s, "aab");
  EXPECT_EQ(t->result, parse::Error);
  EXPECT_EQ(t->messages.joined(), "8 Expecting [eos] @2");
  EXPECT_EQ(run(s, "aab", Quiet)->result, parse::NoMatch);
  EXPECT_EQ(run(eos, "")->result, parse::Match);
}

}  // namespace
