#include "parse/matcher.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/sgml_rules.h"
#include "parse/automaton.h"
#include "tests/grammar/grammar_fixture.h"

namespace {

using parse::Matcher;

// A fixed generator, so that a failure names an input that comes again.
struct Random {
  uint32_t state;
  uint32_t next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Inputs for one pattern: every single byte; short strings over the
// pattern's own bytes in both cases, the separators, markup delimiters and
// a few bytes outside ASCII; and every suffix of the real texts, whole and
// cut short (so that "$" meets ends in new places).
std::vector<std::string> inputsFor(const std::string& pattern, const std::vector<std::string>& texts) {
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) inputs.emplace_back(1, char(b));
  inputs.emplace_back();
  std::string alphabet = " \t\r\n<>&%;#-/!?[]()|\"'=,.+*0a9Zz\x80\xe9\xff";
  alphabet.push_back('\0');
  for (char c : pattern) {
    alphabet += c;
    if (c >= 'a' && c <= 'z') alphabet += char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') alphabet += char(c - 'A' + 'a');
  }
  Random random{uint32_t(pattern.size() * 7919 + 1)};
  for (int i = 0; i < 600; ++i) {
    std::string s;
    const uint32_t length = random.next(12);
    // Mostly the pattern itself with a few bytes changed, so that long
    // matches and near misses both occur.
    if (i % 2 == 0) {
      s = pattern.substr(0, random.next(uint32_t(pattern.size()) + 1));
      for (uint32_t k = random.next(3); k > 0 && !s.empty(); --k)
        s[random.next(uint32_t(s.size()))] = alphabet[random.next(uint32_t(alphabet.size()))];
    }
    for (uint32_t k = 0; k < length; ++k) s += alphabet[random.next(uint32_t(alphabet.size()))];
    inputs.push_back(s);
  }
  for (const std::string& text : texts)
    for (size_t at = 0; at < text.size(); ++at) {
      inputs.push_back(text.substr(at));
      inputs.push_back(text.substr(at, 1 + (at * 31) % 40));
    }
  return inputs;
}

// Whether the automaton's answer on in depends on no more of the text than
// it says it read: the same answer wherever those bytes begin a text,
// whatever follows them, and nothing past the end of in read.
bool readsWhatItSays(const Matcher& m, const std::string& in) {
  uint32_t read = 0;
  const int32_t a = m.match(in.data(), uint32_t(in.size()), &read);
  if (read > in.size() + 1) return false;
  if (read == in.size() + 1) return true;  // it asked for the end of in
  for (const char* tail : {"", "\xff", "a", "A", "<>", "--", " \n", "0"}) {
    const std::string other = in.substr(0, read) + tail;
    if (m.match(other.data(), uint32_t(other.size())) != a) return false;
  }
  return true;
}

// Compares the two engines on every input; returns the number of inputs
// where they differ (each is reported). Checks too how far the automaton
// says it read.
int compare(const std::string& pattern, const unsigned char* translate, const std::vector<std::string>& inputs,
            bool expectAutomaton) {
  stl::String errorA, errorB;
  Matcher fast(stl::String(pattern.c_str()), translate, errorA, Matcher::Engine::Automatic);
  Matcher gnu(stl::String(pattern.c_str()), translate, errorB, Matcher::Engine::GnuRegex);
  EXPECT_EQ(std::string(errorA.c_str()), std::string(errorB.c_str())) << pattern;
  if (expectAutomaton) {
    EXPECT_TRUE(fast.usesAutomaton()) << "pattern stays with GNU regex: " << pattern;
  }
  int differences = 0;
  for (const std::string& in : inputs) {
    const int32_t a = fast.match(in.data(), uint32_t(in.size()));
    const int32_t b = gnu.match(in.data(), uint32_t(in.size()));
    if (a != b && ++differences <= 3)
      ADD_FAILURE() << "pattern \"" << pattern << "\" on \"" << in << "\": automaton " << a << ", GNU regex " << b;
    if (!readsWhatItSays(fast, in) && ++differences <= 3)
      ADD_FAILURE() << "pattern \"" << pattern << "\" on \"" << in << "\": the answer depends on more than was read";
  }
  return differences;
}

// Every pattern-carrying rule of the grammar: the rules reachable from the
// document rule and from the productions no other production names, and
// every literal.
std::vector<std::string> grammarPatterns(const SGMLrules& g) {
  std::vector<const ParseRule*> work = {g.sgmlDocument.get(),      g.formalPublicIdentifier.get(),
                                        g.mixedContent.get(),      g.elementContent.get(),
                                        g.generalEntityNameList.get(), g.numberTokenList.get(),
                                        g.systemData.get(),        g.replacableCharcterData.get()};
  for (const ParseRule* literal : g.literals) work.push_back(literal);
  std::vector<const ParseRule*> seen;
  std::vector<std::string> patterns;
  while (!work.empty()) {
    const ParseRule* r = work.back();
    work.pop_back();
    bool known = false;
    for (const ParseRule* s : seen) known = known || s == r;
    if (known) continue;
    seen.push_back(r);
    if (auto* regex = dynamic_cast<const RegexRule*>(r); regex && !regex->pattern().empty())
      patterns.emplace_back(regex->pattern().c_str());
    if (auto* guarded = dynamic_cast<const OverrideRule*>(r); guarded && !guarded->pattern().empty())
      patterns.emplace_back(guarded->pattern().c_str());
    std::vector<const ParseExpr*> exprs = {&r->expression};
    while (!exprs.empty()) {
      const ParseExpr* e = exprs.back();
      exprs.pop_back();
      if (e->data() && e->data()->code == parse::RuleReference && e->data()->rule) work.push_back(e->data()->rule);
      for (const ParseExpr* c = e->firstChild(); c; c = c->nextSibling()) exprs.push_back(c);
    }
  }
  return patterns;
}

std::vector<std::string> realTexts() {
  const std::string root = SGML_SOURCE_DIR;
  return {readFile(root + "/examples/sgml/report.dtd"), readFile(root + "/examples/report.sgml"),
          readFile(root + "/examples/memo-mistakes.sgml")};
}

// The differential test that lets the automaton stand in for GNU regex:
// every pattern of the grammar compiles into an automaton, and both give
// the same length on generated and real inputs.
TEST(MatcherTest, AutomatonMatchesGnuRegexOnEveryGrammarPattern) {
  const std::vector<std::string> texts = realTexts();
  for (const std::string& t : texts) ASSERT_FALSE(t.empty());
  const std::vector<std::string> patterns = grammarPatterns(grammartest::grammar());
  ASSERT_GT(patterns.size(), 150u);
  for (const std::string& p : patterns) {
    SCOPED_TRACE(p);
    EXPECT_EQ(compare(p, parse::lowerCaseTable, inputsFor(p, texts), true), 0);
  }
}

// The corners of the syntax, with and without the case-folding table.
// Patterns the automaton declines must still match, through GNU regex.
TEST(MatcherTest, AutomatonMatchesGnuRegexOnSyntaxCorners) {
  const char* patterns[] = {
      "abc", "a|ab|abc", "(a|b)*c", "(ab)+", "a?b?c?", "x*", "a**", "(a*)*", "()", "()*", "(|a)b", "a||b", "a|",
      "*a", "+a", "?a", "(*a)", "a|*b", "^a", "a^b", "(^a)", "x|^a", "^*a", "^^", "a$", "a$b", "(a$)", "a$|b",
      "$$", "$", "^$", "a)", ")", "a{2}", "\\{", "\\.", "\\(a\\)", "\\|", "\\*", "\\1", "[]a]", "[^]a]", "[a-]",
      "[-a]", "[a\\-z]", "[\\]]", "[^-a]", "[!-/:-@[-`{-~]", "[^!-/:-@[-`{-~]", "[A-Z]", "[a-z]+", "[@-Z]",
      "[^x]+", ".", ".+", "[\\^]", "[x^]", "\"([^\"])*\"|'([^'])*'", "([^-]|-[^-])*", "\\[([^\\]]|\\][^\\]])*\\]\\]",
      "&#TAB;|&#RE;|&#RS;|&#SPACE;", "<!ENTITY", "[[:digit:]]+", "\\w+", "a\\b", "\\Ab", "[\\A]", "[[.a.]]",
  };
  const std::vector<std::string> texts = realTexts();
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    const std::vector<std::string> inputs = inputsFor(p, texts);
    EXPECT_EQ(compare(p, parse::lowerCaseTable, inputs, false), 0);
    EXPECT_EQ(compare(p, nullptr, inputs, false), 0);
  }
}

// A pattern the automaton compiles is one GNU regex compiles, so that
// GNU regex need not be asked: random patterns over the syntax's operators,
// and where both compile, the same lengths.
TEST(MatcherTest, WhatTheAutomatonCompilesGnuRegexCompiles) {
  const std::string alphabet = "ab()|*+?[]^$.\\-{}:=x";
  Random random{2024};
  const std::vector<std::string> texts = {"ab(x)|*+?[]^$.-{}:=", "aab]b-x$", "ba^.b{"};
  int compiled = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string pattern;
    const uint32_t length = 1 + random.next(8);
    for (uint32_t k = 0; k < length; ++k) pattern += alphabet[random.next(uint32_t(alphabet.size()))];
    for (const unsigned char* table : {static_cast<const unsigned char*>(nullptr), parse::lowerCaseTable}) {
      stl::String error;
      Matcher gnu(stl::String(pattern.c_str()), table, error, Matcher::Engine::GnuRegex);
      const bool automaton =
          parse::Automaton::compile(pattern.c_str(), int32_t(pattern.size()), table) != nullptr;
      if (!gnu.ok()) ++refused;
      if (!automaton) continue;
      ++compiled;
      ASSERT_TRUE(gnu.ok()) << "the automaton compiles \"" << pattern << "\", GNU regex says " << error.c_str();
    }
    if (i % 40 == 0) {
      SCOPED_TRACE(pattern);
      EXPECT_EQ(compare(pattern, parse::lowerCaseTable, inputsFor(pattern, texts), false), 0);
    }
  }
  // Both kinds occur, or the test shows nothing.
  EXPECT_GT(compiled, 5000);
  EXPECT_GT(refused, 1000);
}

// What the automaton takes on and what it leaves to GNU regex.
TEST(MatcherTest, AutomatonDeclinesWhatItCannotVouchFor) {
  struct Case {
    const char* pattern;
    bool compiled;
  } cases[] = {
      {"[-\\.a-zA-Z][-\\.a-zA-Z0-9]*", true},
      {"<!\\[", true},
      {"[[:digit:]]+", false},  // character classes
      {"[[.a.]]", false},       // collating elements
      {"\\w+", false},          // GNU operators
      {"a\\b", false},
      {"\\Ab", false},  // an escaped letter is not translated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(parse::Automaton::compile(c.pattern, int32_t(std::string(c.pattern).size()), parse::lowerCaseTable) !=
                  nullptr,
              c.compiled);
  }
}

// In a locale with multibyte characters or its own collation, GNU regex
// reads differently from bytes; there the matcher stays with it.
// A run that stays in one state ends at its first leaving byte wherever that
// falls: before, inside and after each 16 bytes the walk looks at at once,
// at the end of the text or nowhere, with one to five leaving bytes (five:
// too many to look for that way), some outside ASCII.
TEST(MatcherTest, RunsEndAtTheirFirstLeavingByteAtAnyOffset) {
  const char* patterns[] = {"[^<]+", "[^<&/]+", "[^<&/\xe9]*", "[^<&/>]+x", "[^<&/>%]+", "a[^\n]*"};
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    std::vector<std::string> inputs;
    for (size_t length = 0; length <= 70; ++length) {
      const std::string run(length, 'a');
      inputs.push_back(run);
      inputs.push_back(run + "x");
      for (const char stop : {'<', '&', '/', '>', '%', '\n', '\xe9'})
        for (size_t at = 0; at <= length; ++at) inputs.push_back(run.substr(0, at) + stop + run.substr(at));
    }
    EXPECT_EQ(compare(p, parse::lowerCaseTable, inputs, true), 0);
  }
}

TEST(MatcherTest, StaysWithGnuRegexOutsideTheByteLocale) {
  locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  locale_t previous = uselocale(utf8);
  stl::String error;
  Matcher inUtf8(stl::String("[a-z]+"), parse::lowerCaseTable, error);
  uselocale(previous);
  freelocale(utf8);
  Matcher inC(stl::String("[a-z]+"), parse::lowerCaseTable, error);
  EXPECT_FALSE(inUtf8.usesAutomaton());
  EXPECT_TRUE(inC.usesAutomaton());
  EXPECT_EQ(inUtf8.match("Abc1", 4), 3);
}

}  // namespace
