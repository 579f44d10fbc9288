#include "grammar/sgml_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "parse/tree_queries.h"
#include "tests/grammar/grammar_fixture.h"

using grammartest::grammar;
using grammartest::parseWith;

namespace {

// A pattern that does not compile is announced on standard output by the
// rule's constructor; a whole grammar must announce nothing.
TEST(SgmlRulesTest, EveryPatternCompilesSilently) {
  testing::internal::CaptureStdout();
  { SGMLrules rules; }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Literal rules are created one per occurrence, in reading order: the first
// table lines with literals are "[14] start-tag" (">"), "[16] empty
// start-tag" (">"), "[18] net-enabling start-tag" ("/") and "[19] end-tag"
// ("</", ">"); the delimiter rules' literals come last.
TEST(SgmlRulesTest, LiteralsAreCreatedPerOccurrenceInReadingOrder) {
  const SGMLrules& g = grammar();
  ASSERT_GT(g.literals.count(), 4);
  EXPECT_STREQ(g.literals[0]->name()->c_str(), ">");
  EXPECT_STREQ(g.literals[1]->name()->c_str(), ">");
  EXPECT_NE(g.literals[0], g.literals[1]);
  EXPECT_STREQ(g.literals[2]->name()->c_str(), "/");
  EXPECT_STREQ(g.literals[3]->name()->c_str(), "</");
  const int32_t n = g.literals.count();
  EXPECT_STREQ(g.literals[n - 2]->name()->c_str(), "]");
  EXPECT_STREQ(g.literals[n - 1]->name()->c_str(), "]");
  EXPECT_NE(g.literals[n - 2], g.literals[n - 1]);
}

// One entry per piece of the instance run: tags by name (a minimized tag
// without one by its form), content by text or by what "[27] other content"
// found.
std::string describeRun(const SGMLrules& g, ParseNode* element) {
  std::string out;
  for (ParseNode* c = element->firstChild(); c; c = c->nextSibling()) {
    const ParseRule* r = c->data()->rule;
    stl::_string<char> text;
    if (r == g.startTag.get() || r == g.endTag.get()) {
      parse::takeTextWithin(c, g.name.get(), text);
      if (!text.empty())
        out += (r == g.startTag.get() ? "<" : "</") + std::string(text.c_str());
      else
        out += c->firstChild()->firstChild()->data()->rule->name()->c_str();
    } else if (ParseNode* other = c->firstChild()) {
      if (other->data()->rule == g.otherContent.get()) other = other->firstChild();
      out += other->firstChild() || other->data()->text.empty() ? other->data()->rule->name()->c_str()
                                                                : other->data()->text.c_str();
    }
    out += "|";
  }
  return out;
}

TEST(SgmlRulesTest, WholeDocumentParsesIntoPrologAndFlatRun) {
  SGMLrules& g = grammar();
  const std::string doc =
      "<!-- lead -->\n"
      "<!DOCTYPE doc SYSTEM \"doc.dtd\" [\n"
      "<!ENTITY % p.content \"(#PCDATA)\">\n"
      "<!ELEMENT doc - - (p+)>\n"
      "<!ATTLIST doc id ID #IMPLIED class CDATA \"x\">\n"
      "]>\n"
      "<?setup x>\n"
      "<doc id=d1 class='a b'>\n"
      "<p>Tom &amp; Jerry &#169;<!-- note -- -- more --></p>\n"
      "<p/short/</doc>\n";
  const auto o = parseWith(g.sgmlSubdocumentEntity.get(), doc);
  ASSERT_EQ(o.result, parse::Match);
  EXPECT_EQ(o.consumed, int32_t(doc.size()));

  ParseNode* top = o.root->firstChild();
  ASSERT_EQ(top->data()->rule, g.sgmlSubdocumentEntity.get());
  ParseNode* prolog = top->firstChild();
  ASSERT_EQ(prolog->data()->rule, g.prolog.get());
  EXPECT_EQ(prolog->nextSibling()->data()->rule, g.documentInstanceSet.get());
  EXPECT_EQ(prolog->nextSibling()->nextSibling()->data()->rule, g.ee.get());

  // The prolog holds the leading comment, the DOCTYPE with both its parts and
  // the processing instruction after it.
  ASSERT_EQ(prolog->firstChild()->data()->rule, g.otherProlog.get());
  EXPECT_EQ(prolog->firstChild()->firstChild()->data()->rule, g.commentDeclaration.get());
  ParseNode* doctype = parse::findFirst(prolog, g.documentTypeDeclaration.get());
  ASSERT_NE(doctype, nullptr);
  EXPECT_NE(parse::findFirst(doctype, g.systemIdentifier.get()), nullptr);
  ParseNode* subset = parse::findFirst(doctype, g.documentTypeDeclarationSubset.get());
  ASSERT_NE(subset, nullptr);
  EXPECT_NE(parse::findFirst(subset, g.entityDeclaration.get()), nullptr);
  EXPECT_NE(parse::findFirst(subset, g.elementDeclaration.get()), nullptr);
  EXPECT_NE(parse::findFirst(subset, g.attributeDefinitionListDeclaration.get()), nullptr);
  EXPECT_NE(parse::findFirst(prolog, g.processingInstruction.get()), nullptr);

  ParseNode* element = parse::findFirst(top, g.element.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->parent()->data()->rule, g.documentElement.get());
  EXPECT_EQ(describeRun(g, element),
            "<doc|\n|<p|Tom |[59] general entity reference| Jerry |[62] character reference|"
            "[91] comment declaration|</p|\n|<p|short|[23] null end-tag|</doc|\n|Ee|");
  // Attribute values keep their forms: a name under "[103] general entity
  // name", a literal with its quotes.
  ParseNode* docTag = parse::findFirst(element, g.startTag.get());
  EXPECT_NE(parse::findFirst(docTag, g.generalEntityName.get()), nullptr);
  stl::_string<char> literal;
  parse::takeTextWithin(docTag, g.attributeValueLiteral.get(), literal);
  EXPECT_STREQ(literal.c_str(), "'a b'");
}

}  // namespace
