// The engine passes over a rule that the next byte rules out; these tests
// check that such a rule would indeed have failed there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parse/start_sets.h"
#include "tests/grammar/grammar_fixture.h"

namespace {

using grammartest::grammar;
using grammartest::parseWith;

std::vector<ParseRule*> reachableRules() {
  return parse::reachableRules<_Stream, _Storage>({grammar().sgmlDocument.get(), grammar().sgmlSubdocumentEntity.get(),
                                                   grammar().prolog.get(),
                                                   grammar().documentTypeDeclarationSubset.get()});
}

bool ruledOut(const ParseRule* r, unsigned char b) {
  return !r->mayBeEmpty && !((r->enterBytes[b >> 6] >> (b & 63)) & 1);
}

TEST(StartSetsTest, FamiliarRulesStartWhereTheyMust) {
  const ParseRule* tag = grammar().startTag.get();
  EXPECT_FALSE(ruledOut(tag, '<'));
  EXPECT_TRUE(ruledOut(tag, 'a'));
  EXPECT_TRUE(ruledOut(tag, ' '));
  // Keywords match in either case.
  const ParseRule* doctype = grammar().documentTypeDeclaration.get();
  EXPECT_FALSE(ruledOut(doctype, '<'));
  EXPECT_TRUE(ruledOut(doctype, 'D'));
  // A parameter separator is a blank, a reference, a comment, or nothing at
  // the end of the input only: ruled out before a letter.
  EXPECT_FALSE(ruledOut(grammar().ps.get(), ' '));
  EXPECT_FALSE(ruledOut(grammar().ps.get(), '%'));
  EXPECT_TRUE(ruledOut(grammar().ps.get(), 'a'));
  // An attribute value may be empty, but not before the end of its tag: the
  // attribute specification a start tag tries last is passed over there.
  const ParseRule* attribute = grammar().attributeSpecification.get();
  EXPECT_TRUE(ruledOut(attribute, '>'));
  EXPECT_TRUE(ruledOut(attribute, '/'));
  EXPECT_FALSE(ruledOut(attribute, 'a'));
  EXPECT_FALSE(ruledOut(attribute, '"'));
}

// Every rule that is ruled out at the start of a text fails there when it is
// tried anyway, over the texts of the examples at many offsets.
TEST(StartSetsTest, ARuledOutRuleWouldHaveFailed) {
  std::vector<std::string> texts;
  for (const char* f : {"/examples/memo.sgml", "/examples/memo-mistakes.sgml", "/examples/report.sgml",
                        "/examples/sgml/memo.dtd", "/examples/sgml/report.dtd", "/examples/sgml/symbols.ent"}) {
    std::ifstream in(std::string(SGML_SOURCE_DIR) + f, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    ASSERT_FALSE(all.str().empty()) << f;
    const std::string text = all.str();
    for (size_t at = 0; at < text.size(); at += 11) texts.push_back(text.substr(at, 120));
    // Where markup ends or a tag may close: where a lookahead decides.
    for (size_t at = 0; at < text.size(); ++at)
      if (text[at] == '>' || text[at] == '/' || text[at] == '-' || text[at] == ']') texts.push_back(text.substr(at, 120));
  }
  const std::vector<ParseRule*> rules = reachableRules();
  ASSERT_GT(rules.size(), 100u);
  int tried = 0;
  for (ParseRule* r : rules) {
    for (const std::string& t : texts) {
      if (!ruledOut(r, static_cast<unsigned char>(t[0]))) continue;
      // Tried for real: this rule's own set is set aside for the run.
      r->mayBeEmpty = true;
      const grammartest::Outcome o = parseWith(r, t, nullptr, 0);
      r->mayBeEmpty = false;
      ++tried;
      ASSERT_EQ(o.result, parse::NoMatch) << r->name()->c_str() << " on \"" << t.substr(0, 30) << "\"";
    }
  }
  EXPECT_GT(tried, 1000);
}

}  // namespace
