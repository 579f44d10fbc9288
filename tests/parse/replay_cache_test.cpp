#include "parse/replay_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "parse/rule_kinds.h"
#include "parse/start_sets.h"
#include "tests/parse/engine_support.h"

namespace {

using enginetest::Alt;
using enginetest::define;
using enginetest::Grammar;
using enginetest::Neg;
using enginetest::Opt;
using enginetest::Ref;
using enginetest::Seq;
using enginetest::Star;

// A plain rule that counts the times its body runs; its kind reads nothing
// but the text, as a test may say of it, so it may replay.
class CountingRule : public ParseRule {
 public:
  CountingRule(const char* name) : ParseRule(name, true, false) {}
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override {
    ++bodies;
    return ParseRule::matchBody(s, node, flags);
  }
  int bodies = 0;
};

// A handler that counts its runs: what it does is more than the text.
class Handler : public ProcessRule {
 public:
  Handler(const char* name, const char* pattern) : ProcessRule(name, pattern, nullptr, true, false) {}
  int32_t process(ParseSession&, ParseNode*) override {
    ++runs;
    return parse::Match;
  }
  int runs = 0;
};

// One parse with the session's counts set beforehand, as if it ran deep in
// a larger one.
struct Outcome {
  int32_t result = 0;
  int32_t position = 0;
  int64_t nodes = 0;
  std::string tree;
  std::string messages;
};

Outcome parseFrom(ParseRule& start, const std::string& text, int32_t depth = 0, int64_t nodes = 0) {
  enginetest::Run r;
  r.session.text.assign(text.data(), int32_t(text.size()));
  r.session.messenger = &r.messages;
  r.session.depth = depth;
  r.session.nodes = nodes;
  Outcome o;
  o.result = start.parse(r.session, &r.root, parse::TopLevelFlags, nullptr);
  o.position = r.session.position;
  o.nodes = r.session.nodes;
  o.tree = testsupport::dumpChildrenWhole(&r.root);
  o.messages = r.messages.joined();
  return o;
}

void expectSame(const Outcome& replayed, const Outcome& ran) {
  EXPECT_EQ(replayed.result, ran.result);
  EXPECT_EQ(replayed.position, ran.position);
  EXPECT_EQ(replayed.nodes, ran.nodes);
  EXPECT_EQ(replayed.tree, ran.tree);
  EXPECT_EQ(replayed.messages, ran.messages);
}

// Tags of a small markup: "<" name, attributes, ">" not followed by "!", or
// a failure the next alternative takes as data. With a handler: "?" before
// the ">".
struct TagGrammar {
  Grammar g;
  RegexRule& question = g.term("question", "\\?");
  Handler& mark = g.add<Handler>("mark", "\\?");
  RegexRule& lt = g.term("lt", "<");
  RegexRule& name = g.term("name", "[a-z]+");
  RegexRule& gt = g.term("gt", ">");
  RegexRule& bang = g.term("bang", "!");
  RegexRule& eq = g.term("eq", "=");
  RegexRule& blank = g.term("blank", " +", false);
  RegexRule& data = g.term("data", "[^<]+");
  RegexRule& stray = g.term("stray", "<");
  EndOfStream& end = g.add<EndOfStream>("end", "", nullptr, true, false);
  ParseRule& attribute = g.rule("attribute", Seq({Ref(blank), Ref(name), Opt(Seq({Ref(eq), Ref(name)}))}));
  CountingRule& tag = g.add<CountingRule>("tag");
  ParseRule& top;

  explicit TagGrammar(bool withHandler = false)
      : top(g.rule("top", Star(Alt({Ref(tag), Ref(data), Ref(stray)})))) {
    define(mark, Ref(question));
    define(tag, Seq({Ref(lt), Ref(name), Star(Ref(attribute)), Opt(Ref(withHandler ? static_cast<ParseRule&>(mark) : static_cast<ParseRule&>(end))),
                     Ref(gt), Neg(Ref(bang))}));
    parse::computeStartSets<_Stream, _Storage>({&top});
    markTextOnlyRules({&top});
    tag.readsTextOnly = true;
  }
};

TEST(ReplayCacheTest, AReplayedEntryLeavesWhatARunLeaves) {
  // Tags again and again, at other places, with what they read differing
  // after the match ("!" rules a tag out), with attributes, cut short by
  // the end of the text, and failing where the next alternative is data.
  const std::vector<std::string> inputs = {
      "<a>x<a>y<a>",
      "<ab>x<ab>!<ab>y<abc>z<ab>",
      "<a b=c>x<a b=c>y<a b=d>z<a b=c d>",
      "<a>x<a",
      "<a>x<a>",
      "<1<1<1<a>",
      "<a><a><a><a><a><a><a><a>",
      "< a>< a><a >",
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    TagGrammar g;
    const Outcome ran = parseFrom(g.top, in);
    const int ranBodies = g.tag.bodies;
    TagGrammar h;
    h.tag.replayOutcomes();
    const Outcome replayed = parseFrom(h.top, in);
    expectSame(replayed, ran);
    EXPECT_LE(h.tag.bodies, ranBodies);
  }
  // Once for each of the texts it read, and never again: "<a>x" (the byte
  // after ">" read for "!"), "<a>y"; but each time where it asks whether
  // the text ends: "<a>" at the end, and the end itself, where the tag is
  // tried as everything that may come last.
  TagGrammar h;
  h.tag.replayOutcomes();
  EXPECT_EQ(parseFrom(h.top, "<a>x<a>x<a>x<a>y<a>y<a>").result, parse::Match);
  EXPECT_EQ(h.tag.bodies, 4);
  // Outcomes stay with the rule from parse to parse.
  EXPECT_EQ(parseFrom(h.top, "<a>y<a>x").result, parse::Match);
  EXPECT_EQ(h.tag.bodies, 5);
}

TEST(ReplayCacheTest, AnEntryWithASideEffectRunsEveryTime) {
  // The handler inside the tag runs at each tag; a tag without it, once
  // (and once more at the end of the text).
  TagGrammar g(true);
  g.tag.replayOutcomes();
  const Outcome o = parseFrom(g.top, "<a?>x<a?>x<a?>x<a>x<a>x");
  EXPECT_EQ(o.result, parse::Match);
  EXPECT_EQ(g.mark.runs, 3);
  EXPECT_EQ(g.tag.bodies, 5);
  // A handler whose match reads nothing but the text replays its match,
  // and still runs after each one.
  TagGrammar h(true), plain(true);
  h.mark.readsTextOnly = true;
  h.mark.replayOutcomes();
  h.tag.replayOutcomes();
  expectSame(parseFrom(h.top, "<a?>x<a?>x<a?>x<a>x<a>x"), parseFrom(plain.top, "<a?>x<a?>x<a?>x<a>x<a>x"));
  EXPECT_EQ(h.mark.runs, 3);
  EXPECT_EQ(h.tag.bodies, 5);
}

TEST(ReplayCacheTest, NearALimitTheEntryRunsAndMeetsItAsBefore) {
  // With the node or depth count set so that the limit falls inside the
  // document, somewhere among its tags, replaying or not gives the same
  // messages, tree and counts.
  const std::string in = "<a b=c>x<a b=c>x<a b=c>x<a b=c>x<a b=c>x<a b=c>x<a b=c>x";
  // The nodes a parse of this text may count.
  const int64_t budget = parse::MaxParseNodes + parse::MaxParseNodesPerByte * int64_t(in.size());
  int stopped = 0;
  for (int64_t k = 1; k < 60; k += 3) {
    SCOPED_TRACE(k);
    TagGrammar g;
    TagGrammar h;
    h.tag.replayOutcomes();
    // Filled first, far from the limits, so that the runs below replay.
    parseFrom(h.top, in);
    const Outcome ran = parseFrom(g.top, in, 0, budget - k);
    expectSame(parseFrom(h.top, in, 0, budget - k), ran);
    if (ran.messages.find("Document too large") != std::string::npos) ++stopped;
    expectSame(parseFrom(h.top, in, parse::MaxParseDepth - int32_t(k % 8) - 1),
               parseFrom(g.top, in, parse::MaxParseDepth - int32_t(k % 8) - 1));
  }
  // The limit falls inside the text, not before or after it, for most.
  EXPECT_GT(stopped, 10);
}

TEST(ReplayCacheTest, KeepsAtMostItsBoundsAndStartsAgainWhenFull) {
  using Cache = parse::_replaycache<_Storage>;
  Cache cache;
  Cache::Outcome o;
  o.result = parse::NoMatch;
  // Texts read of every length up to past the bound, none the beginning of
  // another: those of the first lengths are remembered, the others not.
  auto read = [](int32_t n) { return std::string(size_t(n) - 1, 'x') + "y"; };
  for (int32_t n = 1; n <= Cache::MaxWindow + 1; ++n) {
    o.window = n;
    cache.record(o, read(n).data(), nullptr, 0);
  }
  for (int32_t n = 1; n <= Cache::MaxWindow + 1; ++n) {
    SCOPED_TRACE(n);
    const std::string t = read(n) + "z";
    const Cache::Outcome* found = cache.find(t.data(), uint32_t(t.size()), 0);
    if (size_t(n) <= Cache::MaxLengths) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->window, n);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
  // Other flags, other outcomes.
  EXPECT_EQ(cache.find("xyz", 3, parse::Discard), nullptr);
  // Full: everything goes, then the new outcome is kept.
  for (size_t k = 0; k < Cache::MaxOutcomes + 1; ++k) {
    const std::string t = "a" + std::to_string(k) + ";";
    o.window = int32_t(t.size());
    cache.record(o, t.data(), nullptr, 0);
  }
  EXPECT_EQ(cache.find("xyz", 3, 0), nullptr);
  const std::string last = "a" + std::to_string(Cache::MaxOutcomes) + ";";
  EXPECT_NE(cache.find(last.data(), uint32_t(last.size()), 0), nullptr);
}

// The table grows as outcomes are kept: each one, kept before or after
// every growth, is still found, as itself, up to the most that is kept.
TEST(ReplayCacheTest, EveryOutcomeKeptIsFoundAsTheTableGrows) {
  using Cache = parse::_replaycache<_Storage>;
  Cache cache;
  auto text = [](size_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "t%05zu;", k);
    return std::string(t);
  };
  for (size_t k = 0; k < Cache::MaxOutcomes; ++k) {
    Cache::Outcome o;
    o.result = int32_t(k);
    o.window = int32_t(text(k).size());
    cache.record(o, text(k).data(), nullptr, 0);
  }
  for (size_t k = 0; k < Cache::MaxOutcomes; ++k) {
    const std::string t = text(k) + "rest";
    const Cache::Outcome* found = cache.find(t.data(), uint32_t(t.size()), 0);
    ASSERT_NE(found, nullptr) << k;
    EXPECT_EQ(found->result, int32_t(k));
  }
  const std::string other = text(Cache::MaxOutcomes);
  EXPECT_EQ(cache.find(other.data(), uint32_t(other.size()), 0), nullptr);
}

// An outcome stands only for a text that begins with every byte it read:
// windows of every length up to the bound, each met again whole and with
// each one of its bytes changed.
TEST(ReplayCacheTest, AnOutcomeStandsOnlyForTheBytesItRead) {
  using Cache = parse::_replaycache<_Storage>;
  for (int32_t n = 1; n <= Cache::MaxWindow; ++n) {
    SCOPED_TRACE(n);
    Cache cache;
    Cache::Outcome o;
    o.result = parse::NoMatch;
    o.window = n;
    std::string window;
    for (int32_t k = 0; k < n; ++k) window += char('a' + k % 26);
    cache.record(o, window.data(), nullptr, 0);
    const std::string whole = window + "!";
    ASSERT_NE(cache.find(whole.data(), uint32_t(whole.size()), 0), nullptr);
    for (int32_t k = 0; k < n; ++k) {
      std::string changed = whole;
      changed[size_t(k)] = '#';
      ASSERT_EQ(cache.find(changed.data(), uint32_t(changed.size()), 0), nullptr) << "changed at " << k;
    }
  }
}

}  // namespace
