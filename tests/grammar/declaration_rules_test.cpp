#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/tree_queries.h"
#include "tests/grammar/grammar_fixture.h"

using grammartest::grammar;
using grammartest::parseWith;
using grammartest::RecordingMessenger;

namespace {

#define PS "[65] ps{[5] s\" \"}"

// Opened in any letter case; "o" is an end-tag minimization and #pcdata a
// primitive content token.
TEST(DeclarationRulesTest, LowerCaseElementDeclaration) {
  const auto o = parseWith(grammar().elementDeclaration.get(), "<!element p - o (#pcdata)>");
  EXPECT_EQ(o.result, parse::Match);
  EXPECT_EQ(o.tree, "[116] element declaration{<!ELEMENT\"<!element\"," PS
                    ",[117] element type{[30] generic identifier{[55] name\"p\"}}," PS
                    ",[122] omitted tag minimization{[123] start-tag minimization{-\"-\"}," PS
                    ",[124] end-tag minimization{O\"o\"}}," PS
                    ",[126] content model{[127] model group{\\(\"(\",[128] content token{[129] primitive content token{"
                    "#PCDATA\"#pcdata\"}},\\)\")\"}},>\">\"}");
}

// Whether each declaration parses whole, as the subset meets it.
TEST(DeclarationRulesTest, DeclarationFormsParseWhole) {
  const char* accepted[] = {
      "<!Entity a \"b\">",
      "<!ENTITY #DEFAULT SYSTEM>",
      "<!ENTITY e CDATA 'x'>",
      "<!ENTITY e STARTTAG 'x'>",
      "<!ENTITY e PUBLIC \"-//A//EN\" \"e.gif\" NDATA gif>",
      "<!ENTITY e SYSTEM SUBDOC>",
      "<!ENTITY -- why -- e 'x' -- note -->",
      "<!ELEMENT (a|b) - - ((c, d?)+ | e*) -(f) +(g|h)>",
      "<!ELEMENT a O O ANY +(x)>",
      "<!ELEMENT a - - RCDATA>",
      "<!ELEMENT a - - (b & c)>",
      "<!ELEMENT a (b)>",
      "<!ELEMENT a - - ([b, \"x\", \" \"])>",
      "<!ELEMENT a - - ([b, (\"x\" | \"y\")]+)>",
      "<!ATTLIST a id ID #REQUIRED t (x|y) x n NUMBER #FIXED 3 k NOTATION (g|p) #IMPLIED>",
      "<!ATTLIST #NOTATION g v CDATA #IMPLIED>",
      "<!ATTLIST (a|b) s CDATA \"q\">",
      "<!NOTATION g PUBLIC \"-//G//EN\">",
      "<!SHORTREF m \"&#RE;\" e1 '[' e2>",
      "<!USEMAP m a>",
      "<!USEMAP #EMPTY>",
      "<!-- one -- -- two -->",
      "<![ IGNORE TEMP -- x -- [ anything <!ELEMENT x - - ANY> ]]>",
      "<?pi here>",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    RecordingMessenger m;
    const auto o = parseWith(grammar().documentTypeDeclarationSubset.get(), text, &m);
    EXPECT_EQ(o.result, parse::Match);
    EXPECT_EQ(o.consumed, int32_t(std::string(text).size()));
    EXPECT_TRUE(m.messages.empty());
  }
}

// A declaration that does not parse, or text that starts none, ends the
// subset quietly at its start: the subset still matches.
TEST(DeclarationRulesTest, SubsetStopsQuietlyBeforeWhatItCannotParse) {
  const struct {
    const char* text;
    int32_t consumed;
  } rows[] = {
      {"<!ENTITY a 'b'> junk <!ENTITY c 'd'>", 16},
      // A ranked element: generic identifier matches first, the rank suffix then fails.
      {"<!ELEMENT p 1 - O EMPTY>", 0},
      {"<!ELEMENT x - - (a,>", 0},
      {"<!ELEMENT a - - ANY>\n]>", 21},
      {"<!ELEMENT a - - ANY>\n]]>", 21},
      {"<![ IGNORE [ a ]] >", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    RecordingMessenger m;
    const auto o = parseWith(grammar().documentTypeDeclarationSubset.get(), row.text, &m);
    EXPECT_EQ(o.result, parse::Match);
    EXPECT_EQ(o.consumed, row.consumed);
    EXPECT_TRUE(m.messages.empty()) << m.messages.front();
  }
}

TEST(DeclarationRulesTest, DeclaredValueTriesLongerKeywordsFirst) {
  const struct {
    const char* text;
    const char* keyword;
  } rows[] = {{"IDREF", "IDREF"},       {"idrefs", "IDREFS"}, {"ID", "ID"},
              {"ENTITIES", "ENTITIES"}, {"NAMES", "NAMES"},   {"NUTOKEN", "NUTOKEN"},
              {"NMTOKENS", "NMTOKENS"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto o = parseWith(grammar().declaredValue.get(), row.text);
    EXPECT_EQ(o.consumed, int32_t(std::string(row.text).size()));
    EXPECT_EQ(o.tree, std::string("[145] declared value{") + row.keyword + "\"" + row.text + "\"}");
  }
}

TEST(DeclarationRulesTest, MarkedSectionIsOneToken) {
  const auto o = parseWith(grammar().documentTypeDeclarationSubset.get(), "<![ INCLUDE [<!ELEMENT x - - ANY>]]>");
  EXPECT_EQ(o.tree,
            "[112] document type declaration subset{[71] ds{[93] marked section declaration{<!\\[\"<![\","
            "[97] status keyword specification{" PS ",[100] status keyword{INCLUDE\"INCLUDE\"}," PS
            "},[96] marked section\"[<!ELEMENT x - - ANY>]]\",>\">\"}},[71] ds{Ee}}");
}

// "%" is no general entity name, so the parameter entity name takes "%",
// the separator and the name.
TEST(DeclarationRulesTest, ParameterEntityDeclarationGoesThroughParameterEntityName) {
  const auto o = parseWith(grammar().entityDeclaration.get(), "<!ENTITY % e \"x\">");
  EXPECT_EQ(o.tree, "[101] entity declaration{<!ENTITY\"<!ENTITY\"," PS
                    ",[102] entity name{[104] parameter entity name{%\"%\"," PS ",[55] name\"e\"}}," PS
                    ",[105] entity text{[66] parameter literal\"\"x\"\"},>\">\"}");
}

TEST(DeclarationRulesTest, CommentDeclarationWithTwoComments) {
  const auto o = parseWith(grammar().commentDeclaration.get(), "<!-- a <b> -- -- c -->");
  EXPECT_EQ(o.tree,
            "[91] comment declaration{<!--\"<!--\",[92] comment,--\"--\",[5] s\" \",--\"--\",[92] comment,"
            "--\"--\",>\">\"}");
  EXPECT_EQ(parseWith(grammar().commentDeclaration.get(), "<!---->").consumed, 7);
  // No closing "--": the parse ends with Error.
  EXPECT_EQ(parseWith(grammar().commentDeclaration.get(), "<!-- open >").result, parse::Error);
}

TEST(DeclarationRulesTest, DocumentTypeDeclarationParts) {
  SGMLrules& g = grammar();
  const auto both = parseWith(g.documentTypeDeclaration.get(),
                              "<!DOCTYPE doc PUBLIC \"-//A//DTD d//EN\" 'd.dtd' [ <!ENTITY a \"b\"> ]>");
  ASSERT_EQ(both.result, parse::Match);
  ParseNode* d = both.root->firstChild();
  stl::_string<char> text;
  parse::takeTextWithin(d, g.name.get(), text);
  EXPECT_STREQ(text.c_str(), "doc");
  parse::takeTextWithin(d, g.minimumLiteral.get(), text);
  EXPECT_STREQ(text.c_str(), "\"-//A//DTD d//EN\"");
  EXPECT_EQ(parse::findFirst(d, g.minimumLiteral.get())->parent()->data()->rule, g.publicIdentifier.get());
  parse::takeTextWithin(d, g.systemIdentifier.get(), text);
  EXPECT_STREQ(text.c_str(), "'d.dtd'");
  ParseNode* subset = parse::findFirst(d, g.documentTypeDeclarationSubset.get());
  ASSERT_NE(subset, nullptr);
  EXPECT_NE(parse::findFirst(subset, g.entityDeclaration.get()), nullptr);
  EXPECT_EQ(subset->nextSibling()->data()->rule, g.dsc.get());

  const auto bare = parseWith(g.documentTypeDeclaration.get(), "<!doctype doc>");
  EXPECT_EQ(bare.tree, "[110] document type declaration{<!DOCTYPE\"<!doctype\"," PS
                       ",[111] document type name{[30] generic identifier{[55] name\"doc\"}},>\">\"}");
}

// In the prolog a missing part of the DOCTYPE is reported by the innermost
// required rule that does not apply.
TEST(DeclarationRulesTest, PrologReportsWhatTheDoctypeLacks) {
  const struct {
    const char* text;
    const char* message;
  } rows[] = {
      {"<!DOCTYPE >", "Expecting [55] name"},
      {"<!DOCTYPE doc SYSTEM \"d.dtd\"", "Expecting >"},
      {"<!DOCTYPE doc [ <!ENTITY a 'b'> junk ]>", "Expecting >"},
      {"<!-- c --> <doc>", "Expecting [110] document type declaration"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    RecordingMessenger m;
    EXPECT_EQ(parseWith(grammar().prolog.get(), row.text, &m).result, parse::Error);
    EXPECT_EQ(m.messages, std::vector<std::string>{row.message});
  }
}

// Model groups nest through the grammar's own recursion; input nested
// deeper than the engine allows ends the parse with one message.
TEST(DeclarationRulesTest, DeeplyNestedModelGroupStopsTheParse) {
  const std::string depth(3000, '(');
  const std::string text = "<!ELEMENT a - - " + depth + "b" + std::string(3000, ')') + ">";
  RecordingMessenger m;
  EXPECT_EQ(parseWith(grammar().documentTypeDeclarationSubset.get(), text, &m).result, parse::Error);
  EXPECT_EQ(m.messages, std::vector<std::string>{"Markup nested too deeply, unable to continue."});
}

// Subsets of attribute list declarations whose definitions come back again
// and again, as a parameter entity repeats them (with comments, references,
// every declared and default value form, and broken ones), parsed by a
// grammar whose rules replay their outcomes and by one whose rules run every
// time.
TEST(DeclarationRulesTest, ReplayedDefinitionsLeaveWhatParsedDefinitionsLeave) {
  static const char* const pieces[] = {
      "<!ATTLIST a id ID #IMPLIED -- c -- x CDATA #REQUIRED>",
      "<!ATTLIST (a|b) id ID #IMPLIED t (l|r) l>",
      "<!ATTLIST b n NUMBER #FIXED 1 v CDATA \"x y\">",
      "<!ATTLIST c id ID #IMPLIED\n id ID #IMPLIED>",
      "<!ATTLIST d e ENTITY #CONREF k NAMES #CURRENT v CDATA 'z'>",
      "<!ATTLIST e %attrs; x CDATA #IMPLIED>",
      "<!ATTLIST f id ID #IMPLIED --c-- t (l|r) l n NUMBER 1>",
      "<!attlist g ID id #implied>",
      "<!ATTLIST j id -- c -- ID #IMPLIED x --cc-- CDATA #IMPLIED>",
      "\n",
      "  ",
      "<!-- c -->",
      "<!ELEMENT a - - ANY>",
      "<!ATTLIST h id ID>",
      "<!ATTLIST i x CDATA #IMPLIED -- open>",
  };
  grammartest::expectReplaysChangeNothing(
      [](SGMLrules& g) -> ParseRule* { return g.documentTypeDeclarationSubset.get(); }, pieces, 300);
}

}  // namespace
