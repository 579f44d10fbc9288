#include "parse/rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/tree_queries.h"
#include "tests/parse/engine_support.h"

namespace {

using namespace enginetest;

constexpr uint32_t Quiet = parse::StopOnEmptyIteration;
constexpr uint32_t Top = parse::TopLevelFlags;

struct Row {
  const char* what;
  X expr;
  const char* input;
  uint32_t flags;
  int32_t result;
  int32_t position;
  const char* tree;
  const char* messages;
};

void check(ParseRule& start, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) + " on \"" + row.input + "\"");
    define(start, row.expr);
    auto r = run(start, row.input, row.flags);
    EXPECT_EQ(r->result, row.result);
    EXPECT_EQ(r->session.position, row.position);
    EXPECT_EQ(r->tree(), row.tree);
    EXPECT_EQ(r->messages.joined(), row.messages);
  }
}

class OperatorTest : public ::testing::Test {
 protected:
  Grammar g;
  RegexRule& a = g.term("a", "a");
  RegexRule& b = g.term("b", "b");
  RegexRule& c = g.term("c", "c");
  RegexRule& any = g.term("any", ".");
  ParseRule& s = g.rule("S");
};

TEST_F(OperatorTest, SequenceAndChoice) {
  check(s, {
    {"sequence", Seq({Ref(a), Ref(b)}), "abc", Top, parse::Match, 2, "S{a\"a\",b\"b\"}", ""},
    // A reported failure keeps the partial tree and leaves the position where it was found.
    {"sequence, required", Seq({Ref(a), Ref(b)}), "ac", Top, parse::Error, 1, "S{a\"a\"}", "8 Expecting b @1"},
    {"sequence, quiet", Seq({Ref(a), Ref(b)}), "ac", Quiet, parse::NoMatch, 0, "", ""},
    {"choice takes the first that matches", Alt({Ref(a), Ref(b), Ref(any)}), "b", Top, parse::Match, 1,
     "S{b\"b\"}", ""},
    // The alternatives fail quietly; the rule holding the choice is named.
    {"choice, none", Alt({Ref(a), Ref(b)}), "c", Top, parse::Error, 0, "", "8 Expecting S @0"},
    // Ordered choice: the first alternative matched a prefix, so the second,
    // which would have let the sequence go on, is never tried.
    {"choice never retries", Seq({Alt({Ref(a), Seq({Ref(a), Ref(b)})}), Ref(c)}), "abc", Top, parse::Error, 1,
     "S{a\"a\"}", "8 Expecting c @1"},
    {"choice never retries, quiet", Seq({Alt({Ref(a), Seq({Ref(a), Ref(b)})}), Ref(c)}), "abc", Quiet,
     parse::NoMatch, 0, "", ""},
    {"an alternative that failed part-way leaves no nodes", Alt({Seq({Ref(a), Ref(c)}), Seq({Ref(a), Ref(b)})}),
     "ab", Top, parse::Match, 2, "S{a\"a\",b\"b\"}", ""},
  });
}

TEST_F(OperatorTest, Repetitions) {
  check(s, {
    {"star", Star(Ref(a)), "aaab", Top, parse::Match, 3, "S{a\"a\",a\"a\",a\"a\"}", ""},
    {"star, none, required", Star(Ref(a)), "b", Top, parse::Match, 0, "S", ""},
    {"star over a sequence restores the last partial try", Star(Seq({Ref(a), Ref(b)})), "ababa", Top,
     parse::Match, 4, "S{a\"a\",b\"b\",a\"a\",b\"b\"}", ""},
    // The operand matches the empty string: one empty iteration, then stop.
    {"star over an empty match stops", Star(Opt(Ref(a))), "b", Top, parse::Match, 0, "S", ""},
    {"star over empty matches after real ones", Star(Opt(Ref(a))), "aab", Top, parse::Match, 2,
     "S{a\"a\",a\"a\"}", ""},
    {"plus", Plus(Ref(a)), "aab", Top, parse::Match, 2, "S{a\"a\",a\"a\"}", ""},
    {"plus, none, required: names the operand", Plus(Ref(a)), "b", Top, parse::Error, 0, "S",
     "8 Expecting a @0"},
    {"plus, none, inside optional", Seq({Opt(Plus(Ref(a))), Ref(b)}), "b", Top, parse::Match, 1, "S{b\"b\"}", ""},
    {"plus, none, inside choice", Alt({Plus(Ref(a)), Ref(b)}), "b", Top, parse::Match, 1, "S{b\"b\"}", ""},
    {"plus, later iterations are quiet", Seq({Plus(Ref(a)), Ref(b)}), "aab", Top, parse::Match, 3,
     "S{a\"a\",a\"a\",b\"b\"}", ""},
    {"optional, absent", Seq({Opt(Ref(a)), Ref(b)}), "b", Top, parse::Match, 1, "S{b\"b\"}", ""},
    {"optional, present", Seq({Opt(Ref(a)), Ref(b)}), "ab", Top, parse::Match, 2, "S{a\"a\",b\"b\"}", ""},
  });
}

TEST_F(OperatorTest, NotIsALookaheadOnlyWhereFailureIsNotRequired) {
  check(s, {
    // Quiet context: a lookahead that consumes nothing and leaves no nodes.
    {"scan up to c", Star(Seq({Neg(Ref(c)), Ref(any)})), "abcd", Top, parse::Match, 2,
     "S{any\"a\",any\"b\"}", ""},
    {"matched operand leaves no node", Star(Seq({Neg(Ref(a)), Ref(any)})), "bac", Top, parse::Match, 1,
     "S{any\"b\"}", ""},
    {"not, quiet, operand absent", Seq({Neg(Ref(a)), Ref(b)}), "b", Quiet, parse::Match, 1, "S{b\"b\"}", ""},
    {"not, quiet, operand present", Seq({Neg(Ref(a)), Ref(any)}), "a", Quiet, parse::NoMatch, 0, "", ""},
    // Not passes ReportFailure on: a missing operand reports itself...
    {"not, required, operand absent", Seq({Neg(Ref(a)), Ref(b)}), "b", Top, parse::Error, 0, "S",
     "8 Expecting a @0"},
    // ...and a present one makes Not fail, which is reported too.
    {"not, required, operand present", Seq({Neg(Ref(a)), Ref(any)}), "a", Top, parse::Error, 1, "S",
     "8 Expecting S @1"},
  });
}

TEST_F(OperatorTest, AllOfAndSomeOf) {
  CommittedRule& bad = g.add<CommittedRule>("bad", true, false);
  define(bad, Ref(c));
  check(s, {
    // Each pass starts again from the first unmarked operand; nodes come in
    // the order the operands matched.
    {"all, any order", All({Ref(a), Ref(b), Ref(c)}), "cab", Quiet, parse::Match, 3,
     "S{c\"c\",a\"a\",b\"b\"}", ""},
    {"all, each once", All({Ref(a), Ref(b)}), "aab", Quiet, parse::NoMatch, 0, "", ""},
    {"all, one missing", All({Ref(a), Ref(b)}), "a", Quiet, parse::NoMatch, 0, "", ""},
    // The flags go to the operands unchanged: required, the first operand
    // tried must be there.
    {"all, required", All({Ref(a), Ref(b)}), "ba", Top, parse::Error, 0, "S", "8 Expecting a @0"},
    {"all, an error ends it", All({Ref(a), Ref(bad)}), "ab", Quiet, parse::Error, 1, "S{a\"a\"}",
     "8 Expecting bad @1"},
    {"some, one of them", Some({Ref(a), Ref(b), Ref(c)}), "b", Quiet, parse::Match, 1, "S{b\"b\"}", ""},
    {"some, in any order", Some({Ref(a), Ref(b), Ref(c)}), "cbx", Quiet, parse::Match, 2, "S{c\"c\",b\"b\"}",
     ""},
    {"some, none", Some({Ref(a), Ref(b)}), "x", Quiet, parse::Match, 0, "S", ""},
    // An error does not end a pass; only the last operand of the final pass decides.
    {"some, error then a quiet miss", Some({Ref(bad), Ref(a)}), "x", Quiet, parse::Match, 0, "S",
     "8 Expecting bad @0"},
    {"some, error last", Some({Ref(a), Ref(bad)}), "ax", Quiet, parse::Error, 1, "S{a\"a\"}",
     "8 Expecting bad @1"},
  });
}

TEST_F(OperatorTest, ExactlyAndBetween) {
  check(s, {
    {"exactly 2 of 3", Times(2, Ref(a)), "aaa", Quiet, parse::Match, 2, "S{a\"a\",a\"a\"}", ""},
    {"exactly 2 of 1", Times(2, Ref(a)), "a", Quiet, parse::NoMatch, 0, "", ""},
    {"exactly 0", Times(0, Ref(a)), "a", Quiet, parse::Match, 0, "S", ""},
    {"exactly 2, required", Times(2, Ref(a)), "aa", Top, parse::Match, 2, "S{a\"a\",a\"a\"}", ""},
    {"exactly 2 of 1, required", Times(2, Ref(a)), "ab", Top, parse::Error, 1, "S{a\"a\"}", "8 Expecting a @1"},
    {"between 1 and 3, stops at max", Range(1, 3, Ref(a)), "aaaa", Quiet, parse::Match, 3,
     "S{a\"a\",a\"a\",a\"a\"}", ""},
    {"between 1 and 3 of 2", Range(1, 3, Ref(a)), "aab", Quiet, parse::Match, 2, "S{a\"a\",a\"a\"}", ""},
    {"between 1 and 3 of 0", Range(1, 3, Ref(a)), "b", Quiet, parse::NoMatch, 0, "", ""},
    {"between 2 and 3 of 1", Range(2, 3, Ref(a)), "ab", Quiet, parse::NoMatch, 0, "", ""},
    // Flags unchanged: the attempt past the last present one is required.
    {"between 1 and 3 of 2, required", Range(1, 3, Ref(a)), "aab", Top, parse::Error, 2,
     "S{a\"a\",a\"a\"}", "8 Expecting a @2"},
  });
}

TEST_F(OperatorTest, TransparentAndDiscardedRulesPlaceNodes) {
  ParseRule& inner = g.rule("inner", Seq({Ref(b), Ref(b)}), true, true);
  ParseRule& outer = g.rule("outer", Seq({Ref(a), Ref(inner)}), true, true);
  ParseRule& kept = g.rule("kept", Seq({Ref(c)}));
  ParseRule& hidden = g.rule("hidden", Seq({Ref(a), Ref(kept)}), false, false);
  RegexRule& dropped = g.term("dropped", "-", false);
  ParseRule& hiddenWrapper = g.rule("hiddenWrapper", Seq({Ref(inner)}), false, true);
  check(s, {
    // A transparent rule's children go under the parent, after what it holds.
    {"transparent", Seq({Ref(c), Ref(inner), Ref(c)}), "cbbc", Top, parse::Match, 4,
     "S{c\"c\",b\"b\",b\"b\",c\"c\"}", ""},
    {"transparent inside transparent", Seq({Ref(c), Ref(outer)}), "cabb", Top, parse::Match, 4,
     "S{c\"c\",a\"a\",b\"b\",b\"b\"}", ""},
    // A discarded rule leaves nothing, also of the kept rules inside it.
    {"discard", Seq({Ref(hidden), Ref(b)}), "acb", Top, parse::Match, 3, "S{b\"b\"}", ""},
    {"discarded terminal", Seq({Ref(a), Ref(dropped), Ref(b)}), "a-b", Top, parse::Match, 3,
     "S{a\"a\",b\"b\"}", ""},
    {"transparent inside discard", Seq({Ref(hiddenWrapper), Ref(c)}), "bbc", Top, parse::Match, 3,
     "S{c\"c\"}", ""},
    {"kept rule nests", Seq({Ref(kept), Ref(kept)}), "cc", Top, parse::Match, 2, "S{kept{c\"c\"},kept{c\"c\"}}",
     ""},
  });
}

TEST_F(OperatorTest, CommittedBodyIsReportedEvenInsideChoice) {
  CommittedRule& k = g.add<CommittedRule>("K", true, false);
  define(k, Seq({Ref(a), Ref(b)}));
  check(s, {
    {"committed body fails after a prefix", Alt({Ref(k), Ref(any)}), "ac", Top, parse::Error, 1, "S",
     "8 Expecting K @1"},
    // Committed means any failure of the body is reported, so the next
    // alternative is never reached.
    {"committed body fails at once", Alt({Ref(k), Ref(any)}), "c", Top, parse::Error, 0, "S",
     "8 Expecting K @0"},
    {"committed body inside optional", Seq({Opt(Ref(k)), Ref(any)}), "c", Quiet, parse::Error, 0, "S",
     "8 Expecting K @0"},
    {"committed body matches", Alt({Ref(k), Ref(any)}), "ab", Top, parse::Match, 2, "S{K{a\"a\",b\"b\"}}", ""},
  });
}

TEST(ReportTest, NamesTheInnermostRequiredRuleOnce) {
  Grammar g;
  RegexRule& open = g.term("[open]", "<");
  RegexRule& close = g.term("[close]", ">");
  RegexRule& name = g.term("[name]", "[a-z]+");
  RegexRule& eq = g.term("[eq]", "=");
  RegexRule& value = g.term("[value]", "\"[^\"]*\"");
  RegexRule& space = g.term("[space]", " +", false);
  ParseRule& attr = g.rule("[attribute]", Seq({Ref(space), Ref(name), Ref(eq), Ref(value)}));
  ParseRule& tag = g.rule("[tag]", Seq({Ref(open), Ref(name), Star(Ref(attr)), Opt(Ref(space)), Ref(close)}));
  ParseRule& attrRequired = g.rule("[attribute list]", Plus(Ref(attr)));
  ParseRule& tagWithAttributes = g.rule("[tag with attributes]", Seq({Ref(open), Ref(name), Ref(attrRequired), Ref(close)}));

  struct Case {
    ParseRule* start;
    const char* input;
    const char* messages;
  } cases[] = {
      {&tag, "<doc a=\"1\" >", ""},
      // The attribute's own sequence noticed the missing value.
      {&tag, "<doc a=>", "8 Expecting [close] @5"},
      {&tagWithAttributes, "<doc a=>", "8 Expecting [value] @7"},
      {&tagWithAttributes, "<doc>", "8 Expecting [space] @4"},
      {&tag, "doc", "8 Expecting [open] @0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto r = run(*k.start, k.input);
    EXPECT_EQ(r->result, k.messages[0] ? parse::Error : parse::Match);
    EXPECT_EQ(r->messages.joined(), k.messages);
  }
}

TEST(ReportTest, NoMessengerGivesTheSameResults) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  ParseRule& s = g.rule("S", Seq({Ref(a), Ref(a)}));
  ParseSession session;
  session.text = "ab";
  ParseNode root(std::make_unique<_Storage>());
  EXPECT_EQ(s.parse(session, &root, Top, nullptr), parse::Error);
  EXPECT_EQ(testsupport::dumpChildren(&root), "S{a\"a\"}");
}

// A failure report stamps the node it is given with the failure's position,
// and the message is placed there. Every way a required rule can fail, by
// not applying, by its body failing or by the depth limit, places the
// message at the failure and leaves the nodes that stay in the tree with the
// positions the engine gave them: a rule node that no terminal stamped
// keeps -1.
TEST(ReportTest, FailuresInOperandsLeaveKeptNodesUnstamped) {
  Grammar g;
  RegexRule& x = g.term("x", "x");
  RegexRule& y = g.term("y", "y");
  ParseRule& inner = g.rule("Inner", Seq({Ref(x), Ref(y)}));
  ParseRule& outer = g.rule("Outer", Seq({Ref(x), Ref(inner)}));
  for (const char* text : {"xz", "xxz"}) {
    SCOPED_TRACE(text);
    auto r = run(outer, text);
    EXPECT_EQ(r->result, parse::Error);
    ASSERT_EQ(r->messages.lines.size(), 1u);
    const int32_t at = int32_t(std::string(text).size()) - 1;
    EXPECT_EQ(r->messages.lines[0], std::string("8 Expecting ") + (at == 1 ? "x" : "y") + " @" + std::to_string(at));
    // Outer{x"x",Inner{...}}: neither rule node was stamped by a terminal.
    ParseNode* kept = r->root.firstChild();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->lastChild(), nullptr);
    EXPECT_EQ(kept->data()->position, -1);
    EXPECT_EQ(kept->lastChild()->data()->position, -1);
  }
}

// The inserting handler: "&name;" is replaced by inserting the name's text
// right after the reference, which the parse then reads next.
class Reference : public ProcessRule {
 public:
  Reference(Grammar& g, std::vector<std::pair<std::string, std::string>> texts)
      : ProcessRule("ref", "&", parse::lowerCaseTable, true, false), texts_(std::move(texts)) {
    name_ = &g.term("refname", "[a-z]+");
    define(*this, Seq({Ref(g.term("amp", "&")), Ref(*name_), Ref(g.term("semi", ";"))}));
  }

  int32_t process(ParseSession& s, ParseNode* parent) override {
    ++calls;
    ParseNode* node = parent->lastChild();
    stl::String name;
    parse::takeTextWithin(node, name_, name);
    for (const auto& [n, text] : texts_) {
      if (n == name.c_str()) {
        s.insertText(s.position, text.data(), int32_t(text.size()), node->firstChild()->data()->position);
        return parse::Match;
      }
    }
    return parse::Match;
  }

  int calls = 0;

 private:
  RegexRule* name_;
  std::vector<std::pair<std::string, std::string>> texts_;
};

TEST(RepetitionTest, ReplacementAsLongAsTheReferenceDoesNotEndTheLoop) {
  Grammar g;
  auto& ref = g.add<Reference>(g, std::vector<std::pair<std::string, std::string>>{{"ab", "wxyz"}, {"e", "xyz"}});
  RegexRule& letter = g.term("l", "[a-z]");
  EndOfStream& eos = g.add<EndOfStream>("eos", "", nullptr, true, false);
  ParseRule& s = g.rule("S", Seq({Star(Alt({Ref(ref), Ref(letter)})), Ref(eos)}));
  // "&ab;" and "wxyz" are both four characters: the iteration that read the
  // reference left remaining() as it was, yet consumed the reference.
  for (const char* input : {"&ab;x", "&e;x", "q&ab;&ab;"}) {
    SCOPED_TRACE(input);
    auto r = run(s, input);
    EXPECT_EQ(r->result, parse::Match);
    EXPECT_EQ(r->messages.joined(), "");
    EXPECT_EQ(r->session.position, r->session.text.length());
  }
  auto r = run(s, "&ab;x");
  EXPECT_EQ(r->tree(),
            "S{ref{amp\"&\",refname\"ab\",semi\";\"},l\"w\",l\"x\",l\"y\",l\"z\",l\"x\",eos}");
}

TEST(RepetitionTest, RestoreAfterAFailedBranchRemovesItsInsertions) {
  Grammar g;
  auto& ref = g.add<Reference>(g, std::vector<std::pair<std::string, std::string>>{{"ab", "&cd;"}, {"cd", "xy"}});
  RegexRule& digit = g.term("digit", "[0-9]");
  RegexRule& raw = g.term("raw", "[^0-9]+");
  EndOfStream& eos = g.add<EndOfStream>("eos", "", nullptr, true, false);
  // The first branch expands both references (the second one nested in the
  // first one's text) and then fails; the second reads the text as given.
  ParseRule& s = g.rule("S", Seq({Alt({Seq({Ref(ref), Ref(ref), Ref(digit)}), Ref(raw)}), Ref(eos)}));
  auto r = run(s, "&ab;!");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(ref.calls, 2);
  EXPECT_EQ(r->tree(), "S{raw\"&ab;!\",eos}");
  EXPECT_STREQ(r->session.text.c_str(), "&ab;!");
  EXPECT_TRUE(r->session.insertions().empty());
  EXPECT_EQ(r->session.growth(), 0);
}

TEST(RepetitionTest, InsertionsOfAMatchedBranchStay) {
  Grammar g;
  auto& ref = g.add<Reference>(g, std::vector<std::pair<std::string, std::string>>{{"ab", "12"}});
  RegexRule& digit = g.term("digit", "[0-9]");
  ParseRule& s = g.rule("S", Seq({Ref(ref), Plus(Ref(digit))}));
  auto r = run(s, "&ab;3");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_STREQ(r->session.text.c_str(), "&ab;123");
  ASSERT_EQ(r->session.insertions().size(), 1u);
  EXPECT_EQ(r->session.originalOffset(5), 0);
  EXPECT_EQ(r->session.originalOffset(6), 4);
}

TEST(DepthTest, SelfNestingBeyondTheLimitEndsWithOneFatalMessage) {
  Grammar g;
  RegexRule& lp = g.term("lp", "\\(");
  RegexRule& rp = g.term("rp", "\\)");
  ParseRule& n = g.rule("N");
  define(n, Seq({Ref(lp), Opt(Ref(n)), Ref(rp)}));

  auto nested = [](int levels) { return std::string(size_t(levels), '(') + std::string(size_t(levels), ')'); };
  // Within the limit the nesting parses whole.
  auto ok = run(n, nested(parse::MaxParseDepth - 10).c_str());
  EXPECT_EQ(ok->result, parse::Match);
  EXPECT_EQ(ok->messages.joined(), "");

  // The limit is met entering the terminal of the deepest level allowed,
  // whose "(" is at MaxParseDepth - 1.
  for (int levels : {parse::MaxParseDepth + 1, 50000}) {
    SCOPED_TRACE(levels);
    auto r = run(n, nested(levels).c_str());
    EXPECT_EQ(r->result, parse::Error);
    EXPECT_EQ(r->messages.joined(), "16 Markup nested too deeply, unable to continue. @" +
                                        std::to_string(parse::MaxParseDepth - 1));
    EXPECT_EQ(r->session.depth, 0);
  }
}

TEST(DepthTest, LimitIsReportedOnceEvenWhereSomeOfGoesOn) {
  Grammar g;
  RegexRule& lp = g.term("lp", "\\(");
  RegexRule& rp = g.term("rp", "\\)");
  RegexRule& x = g.term("x", "x");
  ParseRule& n = g.rule("N");
  // SomeOf does not stop at an Error: after the depth limit it tries the
  // next operand, whose failure must not be reported over the fatal message.
  define(n, Some({Seq({Ref(lp), Ref(n), Ref(rp)}), Seq({Ref(x), Ref(x)})}));
  std::string text = std::string(size_t(parse::MaxParseDepth) * 2, '(') + "xy";
  auto r = run(n, text.c_str());
  EXPECT_EQ(r->messages.lines.size(), 1u) << r->messages.joined();
}

}  // namespace

namespace {

// Gives each node it is told of back to the parse's pool, as the validator
// of a document instance does once it is done with it.
class Releaser : public ParseObserver {
 public:
  explicit Releaser(parse::_nodepool<_Storage>& pool) : pool_(pool) {}
  void added(ParseNode*, ParseNode* first) override {
    for (ParseNode* n = first; n;) {
      ParseNode* next = n->nextSibling();
      n->unlink();
      pool_.give(n);
      n = next;
    }
  }

 private:
  parse::_nodepool<_Storage>& pool_;
};

// What a parse holds bounds its memory, whatever the length of its input:
// a tree kept whole stops the parse at the limit, and the same parse whose
// nodes are let go of as it goes on does not stop.
TEST(NodeLimitTest, AParseStopsWhereItHoldsTooManyNodes) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  ParseRule& s = g.rule("S", Star(Ref(a)));
  const std::string text(size_t(parse::MaxParseNodes) + 100, 'a');

  // Held at the entry of the "a" at offset k: S's node and the k "a"
  // before it (a reference to a rule gets no operand node of its own).
  const int64_t stop = parse::MaxParseNodes - 1;
  auto kept = run(s, text.c_str());
  EXPECT_EQ(kept->result, parse::Error);
  EXPECT_EQ(kept->messages.joined(), "16 Document too large to analyse, unable to continue. @" + std::to_string(stop));

  auto streamed = std::make_unique<enginetest::Run>();
  Releaser releaser(streamed->session.pool);
  streamed->session.text = text.c_str();
  streamed->session.messenger = &streamed->messages;
  streamed->session.observer = &releaser;
  streamed->session.observed = &s;
  streamed->result = s.parse(streamed->session, &streamed->root, parse::TopLevelFlags, nullptr);
  EXPECT_EQ(streamed->result, parse::Match);
  EXPECT_EQ(streamed->messages.joined(), "");
  EXPECT_EQ(streamed->session.position, int32_t(text.size()));
}

// What a parse counts, abandoned branches included, bounds its time: it may
// count MaxParseNodes and MaxParseNodesPerByte for each byte of its input.
TEST(NodeLimitTest, NodesOfAbandonedBranchesCountTowardsTheLimit) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  RegexRule& b = g.term("b", "b");
  ParseRule& s = g.rule("S");
  // At each "a", 200 of them go into a branch that fails at "b" and is
  // dropped, and one stays: 201 nodes counted for each byte, while the
  // tree holds one.
  define(s, Star(Alt({Seq({Times(200, Ref(a)), Ref(b)}), Ref(a)})));
  const int64_t length = 100000, budget = parse::MaxParseNodes + parse::MaxParseNodesPerByte * length;
  // Stopped entering the "a" that would be counted beyond the budget: of
  // the branch begun at budget / 201, the (budget % 201 + 1)-th.
  const int64_t stop = budget / 201 + budget % 201;
  auto r = run(s, std::string(size_t(length), 'a').c_str());
  EXPECT_EQ(r->result, parse::Error);
  EXPECT_EQ(r->messages.joined(), "16 Document too large to analyse, unable to continue. @" + std::to_string(stop));

  // 20,000 bytes count about four million nodes: within the budget.
  auto within = run(s, std::string(20000, 'a').c_str());
  EXPECT_EQ(within->result, parse::Match);
  EXPECT_EQ(within->messages.joined(), "");
}

}  // namespace

// Keeps a dump of each node it is told of and, like a validator done with
// them, frees them.
class Consumer : public ParseObserver {
 public:
  void added(ParseNode* node, ParseNode* first) override {
    for (ParseNode* n = first; n;) {
      ParseNode* next = n->nextSibling();
      EXPECT_EQ(n->parent(), node);
      seen.push_back(testsupport::dump(n));
      n->unlink();
      delete n;
      n = next;
    }
  }
  std::vector<std::string> seen;
};

TEST(ObserverTest, ToldOfWhatEachIterationOfTheObservedRuleAdds) {
  Grammar g;
  RegexRule& word = g.term("w", "[a-z]+");
  RegexRule& number = g.term("n", "[0-9]+");
  RegexRule& digit = g.term("d", "[0-9]");
  RegexRule& blank = g.term("b", " ", false);
  // An iteration that adds nothing (a discarded blank) or fails (a number
  // with no blank after it) is not told of, nor is the repetition of
  // another rule.
  ParseRule& run = g.rule("R", Plus(Alt({Ref(word), Seq({Ref(number), Ref(blank)}), Ref(blank)})));
  ParseRule& tail = g.rule("T", Star(Ref(digit)));
  ParseRule& s = g.rule("S", Seq({Ref(run), Ref(tail)}));
  Consumer consumer;
  auto r = std::make_unique<enginetest::Run>();
  r->session.text = "ab 12 cd 34";
  r->session.observer = &consumer;
  r->session.observed = &run;
  EXPECT_EQ(s.parse(r->session, &r->root, parse::TopLevelFlags, nullptr), parse::Match);
  EXPECT_EQ(consumer.seen, (std::vector<std::string>{"w\"ab\"", "n\"12\"", "w\"cd\""}));
  EXPECT_EQ(r->tree(), "S{R,T{d\"3\",d\"4\"}}");
}

namespace {

// A plain rule that counts the times its body runs.
class CountingRule : public ParseRule {
 public:
  using ParseRule::ParseRule;
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override {
    ++bodies;
    return ParseRule::matchBody(s, node, flags);
  }
  int bodies = 0;
};

// The same parse with and without failures remembered: the same result,
// tree, place, messages, nodes counted and held, and the most held at once.
void expectSameRun(ParseRule& start, const char* input, ParseRule& remembering) {
  SCOPED_TRACE(input);
  remembering.textOnly = false;
  auto plain = run(start, input);
  remembering.textOnly = true;
  auto remembered = run(start, input);
  EXPECT_EQ(remembered->result, plain->result);
  EXPECT_EQ(remembered->tree(), plain->tree());
  EXPECT_EQ(remembered->session.position, plain->session.position);
  EXPECT_EQ(remembered->session.nodes, plain->session.nodes);
  EXPECT_EQ(remembered->session.pool.held(), plain->session.pool.held());
  EXPECT_EQ(remembered->session.pool.peak(), plain->session.pool.peak());
  EXPECT_EQ(remembered->messages.joined(), plain->messages.joined());
}

TEST(RememberedFailureTest, ARuleOfTheTextFailsAgainWithoutRunning) {
  Grammar g;
  RegexRule& lt = g.term("lt", "<");
  RegexRule& slash = g.term("slash", "/");
  RegexRule& x = g.term("x", "x");
  RegexRule& y = g.term("y", "y");
  // "<" not followed by "/", tried by two alternatives before the third
  // reads what is there: the second meets the first one's failure. The "<"
  // it matched on the way counts as a node each time.
  auto& tag = g.add<CountingRule>("tag", true, false);
  define(tag, Seq({Ref(lt), Neg(Ref(slash))}));
  ParseRule& s = g.rule("S", Star(Alt({Seq({Ref(tag), Ref(x)}), Seq({Ref(tag), Ref(y)}), Seq({Ref(lt), Ref(slash)})})));
  for (const char* input : {"</", "<x</<y", "</</</", "<y<x"}) expectSameRun(s, input, tag);

  // Tried by two alternatives at the start and two at the end of "</": its
  // body runs once at each place.
  tag.textOnly = true;
  tag.bodies = 0;
  auto r = run(s, "</");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(tag.bodies, 2);
  tag.textOnly = false;
  tag.bodies = 0;
  r = run(s, "</");
  EXPECT_EQ(tag.bodies, 4);
}

// A failure met again stands for an attempt that held nodes: the most held
// at once counts them, on top of what is held where it is met again (one
// more node there, the empty match of e), so that the limit on what a
// parse holds is met where the attempt would have met it.
TEST(RememberedFailureTest, AFailureMetAgainHoldsWhatItsAttemptHeld) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  RegexRule& b = g.term("b", "b");
  RegexRule& x = g.term("x", "x");
  RegexRule& y = g.term("y", "y");
  ParseRule& e = g.rule("e", Opt(Ref(x)));
  auto& deep = g.add<CountingRule>("deep", true, false);
  define(deep, Seq({Ref(a), Ref(a), Ref(a), Ref(a), Ref(b)}));
  ParseRule& s = g.rule("S", Alt({Seq({Ref(deep), Ref(x)}), Seq({Ref(e), Ref(deep), Ref(y)}), Plus(Ref(a))}));
  expectSameRun(s, "aaaa", deep);
  deep.textOnly = true;
  deep.bodies = 0;
  auto r = run(s, "aaaa");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(deep.bodies, 1);
}

TEST(RememberedFailureTest, AnInsertionAtThePlaceMakesItTryAgain) {
  Grammar g;
  auto& ref = g.add<Reference>(g, std::vector<std::pair<std::string, std::string>>{{"ab", "12"}});
  RegexRule& word = g.term("word", "&[a-z]+;");
  RegexRule& digit = g.term("digit", "[0-9]");
  RegexRule& bang = g.term("bang", "!");
  auto& pair = g.add<CountingRule>("pair", true, false);
  define(pair, Seq({Ref(digit), Ref(digit)}));
  // The first alternative reads the reference as a word, and "pair" fails
  // at "!" after it; the second expands the reference there, so the same
  // place now holds "12!".
  ParseRule& s = g.rule("S", Alt({Seq({Ref(word), Ref(pair)}), Seq({Ref(ref), Ref(pair), Ref(bang)})}));
  pair.textOnly = true;
  auto r = run(s, "&ab;!");
  EXPECT_EQ(r->result, parse::Match);
  EXPECT_EQ(pair.bodies, 2);
  EXPECT_EQ(r->tree(), "S{ref{amp\"&\",refname\"ab\",semi\";\"},pair{digit\"1\",digit\"2\"},bang\"!\"}");
  expectSameRun(s, "&ab;!", pair);
}

TEST(RememberedFailureTest, OnlyRulesThatReadTheTextAloneAreMarked) {
  Grammar g;
  RegexRule& a = g.term("a", "a");
  auto& ref = g.add<Reference>(g, std::vector<std::pair<std::string, std::string>>{});
  auto& counting = g.add<CountingRule>("counting", true, false);
  define(counting, Ref(a));
  ParseRule& plain = g.rule("plain", Seq({Ref(a), Ref(a)}));
  ParseRule& withHandler = g.rule("withHandler", Seq({Ref(a), Ref(ref)}));
  ParseRule& withOther = g.rule("withOther", Alt({Ref(plain), Ref(counting)}));
  ParseRule& top = g.rule("top", Alt({Ref(plain), Ref(withHandler), Ref(withOther)}));
  markTextOnlyRules({&top});
  EXPECT_TRUE(a.textOnly);
  EXPECT_TRUE(plain.textOnly);
  EXPECT_FALSE(ref.textOnly);          // a handler
  EXPECT_FALSE(counting.textOnly);     // a kind of its own
  EXPECT_FALSE(withHandler.textOnly);  // refers to a handler
  EXPECT_FALSE(withOther.textOnly);    // refers to a kind of its own
  EXPECT_FALSE(top.textOnly);
}

}  // namespace
