#include <gtest/gtest.h>

#include <string>

#include "tests/grammar/grammar_fixture.h"

using grammartest::grammar;
using grammartest::parseWith;

namespace {

struct Row {
  ParseRule* rule;
  const char* input;
  int32_t result;
  int32_t consumed;
};

void check(const Row& row) {
  SCOPED_TRACE(std::string(row.rule->name()->c_str()) + " on \"" + row.input + "\"");
  const auto o = parseWith(row.rule, row.input, nullptr, parse::StopOnEmptyIteration);
  EXPECT_EQ(o.result, row.result);
  EXPECT_EQ(o.consumed, row.consumed);
}

TEST(LexicalRulesTest, TerminalsMatchTheirPatternsIgnoringCase) {
  SGMLrules& g = grammar();
  const Row rows[] = {
      // Name vs name token vs number token: a leading digit is no name.
      {g.name.get(), "a1.b c", parse::Match, 4},
      {g.name.get(), "-Abc", parse::Match, 4},
      {g.name.get(), "1ab", parse::NoMatch, 0},
      {g.nameToken.get(), "1ab", parse::Match, 3},
      {g.numberToken.get(), "1ab", parse::Match, 3},
      {g.numberToken.get(), "a1", parse::NoMatch, 0},
      {g.number.get(), "12ab", parse::Match, 2},
      // Separators: TAB, LF, CR and SPACE, as a run.
      {g.s.get(), " \t\r\nx", parse::Match, 4},
      {g.s.get(), "x", parse::NoMatch, 0},
      // RE is the line feed, RS the carriage return.
      {g.re.get(), "\n", parse::Match, 1},
      {g.re.get(), "\r", parse::NoMatch, 0},
      {g.rs.get(), "\r", parse::Match, 1},
      {g.sepchar.get(), "\t", parse::Match, 1},
      {g.space.get(), " ", parse::Match, 1},
      // The case-folding table makes both letter classes take any letter.
      {g.lcLetter.get(), "Q", parse::Match, 1},
      {g.ucLetter.get(), "q", parse::Match, 1},
      {g.digit.get(), "7", parse::Match, 1},
      {g.special.get(), "(", parse::Match, 1},
      {g.special.get(), "a", parse::NoMatch, 0},
      // DATACHAR is what DELMCHAR is not; "[" to "`" is one of the ranges.
      {g.datachar.get(), "a", parse::Match, 1},
      {g.datachar.get(), "\xe9", parse::Match, 1},
      {g.datachar.get(), "`", parse::NoMatch, 0},
      {g.datachar.get(), "[", parse::NoMatch, 0},
      {g.delmchar.get(), "`", parse::Match, 1},
      {g.delmchar.get(), "~", parse::Match, 1},
      {g.delmchar.get(), "a", parse::NoMatch, 0},
      {g.lcnmchar.get(), ".", parse::Match, 1},
      {g.ucnmchar.get(), "-", parse::Match, 1},
      // Empty patterns never match, not even at the end of the input.
      {g.nonsgml.get(), "x", parse::NoMatch, 0},
      {g.funchar.get(), "", parse::NoMatch, 0},
      {g.lcnmstrt.get(), "a", parse::NoMatch, 0},
      {g.msichar.get(), "a", parse::NoMatch, 0},
      // Literals keep their quotes; the other quote may stand inside.
      {g.attributeValueLiteral.get(), "\"a'b\"x", parse::Match, 5},
      {g.parameterLiteral.get(), "'a\"b'", parse::Match, 5},
      {g.systemIdentifier.get(), "\"open", parse::NoMatch, 0},
      {g.minimumLiteral.get(), "'-//A//EN'", parse::Match, 10},
      {g.processingInstruction.get(), "<?pi a>b>", parse::Match, 7},
      // A marked section ends at its first "]]".
      {g.markedSection.get(), "[ a ] b ]]>", parse::Match, 10},
      {g.markedSection.get(), "[ a ]] b ]]>", parse::Match, 6},
      {g.markedSection.get(), "[ a ] b", parse::NoMatch, 0},
      {g.shortref.get(), "&#RE;", parse::Match, 5},
      {g.shortref.get(), "&#space;", parse::Match, 8},
      {g.shortref.get(), "&#32;", parse::NoMatch, 0},
  };
  for (const Row& row : rows) check(row);
}

TEST(LexicalRulesTest, DelimitersLookAhead) {
  SGMLrules& g = grammar();
  const Row rows[] = {
      // STAGO only before what can start a start tag.
      {g.stago.get(), "<a", parse::Match, 1},
      {g.stago.get(), "<>", parse::Match, 1},
      {g.stago.get(), "</a", parse::NoMatch, 0},
      {g.stago.get(), "<!x", parse::NoMatch, 0},
      {g.stago.get(), "<?x", parse::NoMatch, 0},
      // "]]" is neither DSC nor DTGC.
      {g.dsc.get(), "]>", parse::Match, 1},
      {g.dsc.get(), "]", parse::Match, 1},
      {g.dsc.get(), "]]>", parse::NoMatch, 0},
      {g.dtgc.get(), "]+", parse::Match, 1},
      {g.dtgc.get(), "]]", parse::NoMatch, 0},
      // "&#" opens a character reference, not an and connector.
      {g.andConnector.get(), "&b", parse::Match, 1},
      {g.andConnector.get(), "&#", parse::NoMatch, 0},
      // Ee only where nothing is left.
      {g.ee.get(), "", parse::Match, 0},
      {g.ee.get(), " ", parse::NoMatch, 0},
  };
  for (const Row& row : rows) check(row);
  EXPECT_EQ(parseWith(g.dsc.get(), "]>").tree, "DSC{]\"]\"}");
  EXPECT_EQ(parseWith(g.ee.get(), "").tree, "Ee");
}

// "[5] s" and "[5.1] si" differ only in keeping their node.
TEST(LexicalRulesTest, SiConsumesSeparatorsWithoutANode) {
  SGMLrules& g = grammar();
  const auto kept = parseWith(g.s.get(), "  x");
  EXPECT_EQ(kept.tree, "[5] s\"  \"");
  const auto dropped = parseWith(g.si.get(), "  x");
  EXPECT_EQ(dropped.result, parse::Match);
  EXPECT_EQ(dropped.consumed, 2);
  EXPECT_EQ(dropped.tree, "");
}

// A keyword also matches as a prefix of a longer word.
TEST(LexicalRulesTest, KeywordLiteralMatchesAsPrefixInAnyCase) {
  SGMLrules& g = grammar();
  ParseRule* id = nullptr;
  for (ParseRule* r : g.literals)
    if (std::string(r->name()->c_str()) == "ID") id = r;
  ASSERT_NE(id, nullptr);
  const auto o = parseWith(id, "idref");
  EXPECT_EQ(o.result, parse::Match);
  EXPECT_EQ(o.consumed, 2);
  EXPECT_EQ(o.tree, "ID\"id\"");
}

}  // namespace
