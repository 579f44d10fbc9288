#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/grammar/grammar_fixture.h"

using grammartest::grammar;
using grammartest::parseWith;

namespace {

struct TreeRow {
  const char* input;
  const char* tree;
};

void checkTrees(ParseRule* rule, std::initializer_list<TreeRow> rows, uint32_t flags = parse::TopLevelFlags) {
  for (const TreeRow& row : rows) {
    SCOPED_TRACE(row.input);
    const auto o = parseWith(rule, row.input, nullptr, flags);
    EXPECT_EQ(o.result, parse::Match);
    EXPECT_EQ(o.consumed, int32_t(std::string(row.input).size()));
    EXPECT_EQ(o.tree, row.tree);
  }
}

// Shorthands for the nodes every tag repeats.
#define GI(n) "[29] generic identifier specification{[30] generic identifier{[55] name\"" n "\"}}"
#define DTS "[28] document type specification"
#define STAGO "STAGO{<\"<\"}"
#define EE "[24] content{[27] other content{Ee}}"

TEST(InstanceRulesTest, TagForms) {
  checkTrees(
      grammar().element.get(),
      {
          {"<a>",
           "[13] element{[14] start-tag{" STAGO "," DTS "," GI("a") ",[31] attribute specification list,>\">\"}," EE
           "}"},
          {"</a >", "[13] element{[19] end-tag{</\"</\"," DTS "," GI("a") ",[5] s\" \",>\">\"}," EE "}"},
          {"<>",
           "[13] element{[14] start-tag{[15] minimized start-tag{[16] empty start-tag{" STAGO ",>\">\"}}}," EE "}"},
          {"</>", "[13] element{[19] end-tag{[20] minimized end-tag{[21] empty end-tag{</\"</\",>\">\"}}}," EE "}"},
          // A start tag cut short by the next tag is unclosed.
          {"<a<b>",
           "[13] element{[14] start-tag{[15] minimized start-tag{[17] unclosed start-tag{" STAGO "," DTS "," GI("a")
           ",[31] attribute specification list}}},[14] start-tag{" STAGO "," DTS "," GI("b")
           ",[31] attribute specification list,>\">\"}," EE "}"},
          {"</a",
           "[13] element{[19] end-tag{[20] minimized end-tag{[22] unclosed end-tag{</\"</\"," DTS "," GI("a") "}}}," EE
           "}"},
          // Net-enabling start tag, then every "/" outside a tag is a null end tag.
          {"<a/x/",
           "[13] element{[14] start-tag{[15] minimized start-tag{[18] net-enabling start-tag{" STAGO "," GI("a")
           ",[31] attribute specification list,/\"/\"}}},[24] content{[^<&/]+\"x\"},"
           "[19] end-tag{[20] minimized end-tag{[23] null end-tag{/\"/\"}}}," EE "}"},
          // Separators before and between attribute specifications leave no
          // nodes; trailing ones before ">" are "[5] s".
          {"<a  x = y\tz >",
           "[13] element{[14] start-tag{" STAGO "," DTS "," GI("a")
           ",[31] attribute specification list{[32] attribute specification{[55] name\"x\",=\"=\","
           "[33] attribute value specification{[35] attribute value{[103] general entity name{[55] name\"y\"}}}},"
           "[32] attribute specification{[33] attribute value specification{[35] attribute value{"
           "[103] general entity name{[55] name\"z\"}}}}},[5] s\" \",>\">\"}," EE "}"},
          {"<a  >",
           "[13] element{[14] start-tag{" STAGO "," DTS "," GI("a")
           ",[31] attribute specification list,[5] s\"  \",>\">\"}," EE
           "}"},
          // A name group as document type specification.
          {"<(d)a>",
           "[13] element{[14] start-tag{" STAGO
           ",[28] document type specification{[69] name group{\\(\"(\",[55] name\"d\",\\)\")\"}}," GI("a")
           ",[31] attribute specification list,>\">\"}," EE "}"},
      });
}

TEST(InstanceRulesTest, ContentForms) {
  checkTrees(grammar().element.get(),
             {
                 // An empty instance is just the end of the input.
                 {"", "[13] element{" EE "}"},
                 // "<" and "&" that start no markup are data, one character each.
                 {"a < b & c",
                  "[13] element{[24] content{[^<&/]+\"a \"},[24] content{[<&/]\"<\"},[24] content{[^<&/]+\" b \"},"
                  "[24] content{[<&/]\"&\"},[24] content{[^<&/]+\" c\"}," EE "}"},
                 // "&#RE;" is a short reference, "&#32;" a character reference.
                 {"&#RE;&#32;",
                  "[13] element{[24] content{[27] other content{SHORTREF\"&#RE;\"}},[24] content{[27] other content{"
                  "[62] character reference{&#\"&#\",[64] character number{[56] number\"32\"},"
                  "[61] reference end{;\";\"}}}}," EE "}"},
                 {"&ent;x",
                  "[13] element{[24] content{[27] other content{[59] general entity reference{&\"&\",[55] name\"ent\","
                  "[61] reference end{;\";\"}}}},[24] content{[^<&/]+\"x\"}," EE "}"},
                 {"<!-- c --><?pi>",
                  "[13] element{[24] content{[27] other content{[91] comment declaration{<!--\"<!--\",[92] comment,"
                  "--\"--\",>\">\"}}},[24] content{[27] other content{[44] processing instruction\"<?pi>\"}}," EE "}"},
                 {"<![ CDATA [<a>]]>",
                  "[13] element{[24] content{[27] other content{[93] marked section declaration{<!\\[\"<![\","
                  "[97] status keyword specification{[65] ps{[5] s\" \"},[100] status keyword{CDATA\"CDATA\"},"
                  "[65] ps{[5] s\" \"}},[96] marked section\"[<a>]]\",>\">\"}}}," EE "}"},
             });
}

TEST(InstanceRulesTest, CharacterReferenceByFunctionName) {
  const auto o = parseWith(grammar().characterReference.get(), "&#x y");
  EXPECT_EQ(o.consumed, 3);
  EXPECT_EQ(o.tree, "[62] character reference{&#\"&#\",[63] function name{[55] name\"x\"},[61] reference end}");
}

// Unquoted attribute values: the first alternative that matches wins, so a
// name is recorded as a general entity name. Parsed as the start tag reaches
// them, without ReportFailure: the leading lookahead would report otherwise.
TEST(InstanceRulesTest, AttributeValueForms) {
  checkTrees(grammar().attributeValue.get(),
             {
                 {"Ab.c", "[35] attribute value{[103] general entity name{[55] name\"Ab.c\"}}"},
                 {"12", "[35] attribute value{[42] number list{[56] number\"12\"}}"},
                 {"@x", "[35] attribute value{[47] character data{[48] data character{[50] SGML character{"
                        "[51] markup character{DELMCHAR\"@\"}}}},[47] character data{[48] data character{"
                        "[50] SGML character{[51] markup character{[52] name character{[53] name start character{"
                        "LC_Letter\"x\"}}}}}}}"},
             },
             parse::StopOnEmptyIteration);
  // Values stop before a tag close, a net, a comment or a new tag; a number
  // wins over a name token even as a prefix.
  const struct {
    const char* input;
    int32_t consumed;
  } stops[] = {{"@x>", 2}, {"@x/", 2}, {"@x--", 2}, {"a b <", 1}, {"1 2 3>", 5}, {"1a", 1}};
  for (const auto& row : stops) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(parseWith(grammar().attributeValue.get(), row.input, nullptr, parse::StopOnEmptyIteration).consumed,
              row.consumed);
  }
  for (const char* refused : {">", "/", "</a", "<a"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(parseWith(grammar().attributeValue.get(), refused, nullptr, parse::StopOnEmptyIteration).result,
              parse::NoMatch);
  }
}

TEST(InstanceRulesTest, ListsTakeAnyCountOfSeparatedItems) {
  SGMLrules& g = grammar();
  const struct {
    ParseRule* rule;
    const char* input;
    int32_t consumed;
  } rows[] = {
      {g.numberList.get(), "1", 1},
      {g.numberList.get(), "1 2", 3},
      {g.numberList.get(), "1 2\n\t3 x", 6},
      // The list stops where "--" or "<" directly follows an item.
      {g.numberList.get(), "1 2-- 3", 3},
      {g.nameList.get(), "a b< c", 3},
      {g.nameTokenList.get(), "1a .b", 5},
      {g.numberTokenList.get(), "1a 2b c", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(parseWith(row.rule, row.input).consumed, row.consumed);
  }
}

TEST(InstanceRulesTest, SeparatorsExpandReferencesAndSkipComments) {
  SGMLrules& g = grammar();
  EXPECT_EQ(parseWith(g.ps.get(), "-- x -- ").tree, "[65] ps{--\"--\",[92] comment,--\"--\"}");
  EXPECT_EQ(parseWith(g.ps.get(), "%e;").tree,
            "[65] ps{[60] parameter entity reference{%\"%\",[55] name\"e\",[61] reference end{;\";\"}}}");
  EXPECT_EQ(parseWith(g.ts.get(), " ").tree, "[70] ts");
  EXPECT_EQ(parseWith(g.nameGroup.get(), "( a | b,c&d )").tree,
            "[69] name group{\\(\"(\",[70] ts,[55] name\"a\",[70] ts,[131] connector{\\|\"|\"},[70] ts,[55] name\"b\","
            "[131] connector{,\",\"},[55] name\"c\",[131] connector{AND{&\"&\"}},[55] name\"d\",[70] ts,\\)\")\"}");
  // An unterminated comment ends the parse with Error.
  EXPECT_EQ(parseWith(g.ps.get(), "-- open").result, parse::Error);
}

// A document instance of tags picked from many forms (attributes quoted and
// not, a literal with a parameter entity reference, minimized and broken
// tags, references, comments, processing instructions, marked sections,
// stray delimiters), parsed by a grammar whose tag and reference rules
// replay their outcomes and by one whose rules run every time.
TEST(InstanceRulesTest, ReplayedTagsLeaveWhatParsedTagsLeave) {
  static const char* const pieces[] = {
      "<a>",         "<a>",       "<b x=1>",      "<b x='1'>",    "<c y=\"%p;\">", "<c y=\"q\">", "</a>",
      "</b >",       "</",        "<",            "</>",          "<>",              "<a/",           "/",
      "<a",          "</a",       "&amp;",        "&#65;",        "&#RE;",           "&e",            " ",
      "\n",         "text",      "<!-- c -->",   "<?pi>",        "<![ CDATA [x]]>", "<(d)a>",        "<a x=\"1\"y=2>",
      "<a x = 1 >", "<A X=Y Z>", "<b x=\"<\">", "<b x=>",       "]]>",             "&",             "\"",
  };
  grammartest::expectReplaysChangeNothing([](SGMLrules& g) -> ParseRule* { return g.element.get(); }, pieces, 300);
}

// A rule that remembers where it failed fails there again without running,
// and so without reading: inside an entry that records its outcome, the
// failure still counts the text its first attempt read. Otherwise the
// outcome is kept for less text than it depended on, and replayed where
// only that much is alike ("</" then "<t" at the end of the text lost its
// start tag). Each text with a fresh grammar, whose cache nothing else
// has filled.
TEST(InstanceRulesTest, ARememberedFailureCountsWhatItReadForAReplayedTag) {
  for (const char* text : {"<doc</<t", "<doc><t</<t>", "<doc<t</<t", "<doc<t</x<t", "<a></<b></a>"}) {
    SCOPED_TRACE(text);
    SGMLrules replaying, running;
    grammartest::stopReplays(running);
    auto pick = [](SGMLrules& g) -> ParseRule* { return g.element.get(); };
    grammartest::expectSameParse(grammartest::parseWhole(replaying, pick, text),
                                 grammartest::parseWhole(running, pick, text));
  }
}

}  // namespace
