#include "validate/attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doctype/content_model.h"
#include "doctype/doctype.h"
#include "tests/validate/validate_fixture.h"

namespace {

using validatetest::Recorder;

constexpr const char* Dtd =
    "<!ELEMENT (P|Q|R) - - (#PCDATA)>\n"
    "<!ATTLIST P ID ID #REQUIRED LEVEL NUMBER #IMPLIED ALIGN (left|right) #IMPLIED\n"
    "  COMPACT (compact) #IMPLIED TITLE CDATA #IMPLIED REFS IDREFS #IMPLIED\n"
    "  NUMS NUMBERS #IMPLIED NUT NUTOKEN #IMPLIED NUTS NUTOKENS #IMPLIED\n"
    "  TOK NMTOKEN #IMPLIED TOKS NMTOKENS #IMPLIED ENTS ENTITIES #IMPLIED\n"
    "  FORMAT NOTATION (tex|eqn) #IMPLIED\n"
    "  VERSION CDATA #FIXED \"1.0\" KIND NMTOKEN #FIXED\n\" a \" SIZE NUMBER \"1\">\n"
    "<!ATTLIST R ALPHA CDATA #REQUIRED BETA CDATA #REQUIRED>\n";

class AttributesTest : public validatetest::ValidateFixture {
 protected:
  void SetUp() override { buildDtd(Dtd); }

  // Parses tag as a start tag, compacts it as the driver does, and
  // validates its attributes; returns the messages sent.
  std::vector<std::string> check(const char* tag, bool* hasList = nullptr) {
    ParseSession s;
    ParseNode root(std::make_unique<_Storage>());
    s.text = tag;
    s.rules = rules_;
    s.doctype = &doctype_;
    EXPECT_EQ(rules_->startTag->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
    EXPECT_EQ(s.position, s.text.length()) << "unparsed: " << s.current();
    compactTree(*rules_, &root);
    ParseNode* startTag = root.firstChild();
    ParseNode* list = parse::findFirst(startTag, rules_->attributeSpecificationList.get());
    ParseNode* name = parse::findFirst(startTag, rules_->name.get());
    if (!list || !name) {
      ADD_FAILURE() << "no attribute specification list or name in " << tag;
      return {};
    }
    stl::String gi(name->data()->text);
    gi.toUpper();
    _Element element;
    element.name = gi;
    Recorder recorder;
    const bool r = validateAttributes(*rules_, doctype_, element, list->firstChild(), &recorder, startTag);
    if (hasList) *hasList = r;
    return recorder.messages;
  }
};

TEST_F(AttributesTest, ChecksNamesFormsAndRequiredAttributes) {
  using M = std::vector<std::string>;
  const std::string notValid = " for element \"P\" is not valid.";
  const std::string noMatch = " for element \"P\" does notmatch default value.";
  struct Case {
    const char* tag;
    M messages;
  };
  const Case cases[] = {
      {"<P LEVEL=2>", {"E@3 Required attribute \"ID\" for element \"P\" is missing."}},
      {"<P id=x1 level=\"two\">", {"E@9 Attribute \"LEVEL\"" + notValid}},
      {"<P ID=x1 COLOR=red>", {"E@9 Unknown attribute \"COLOR\" for element \"P\"."}},
      // The whole value must have the form, not only its start.
      {"<P ID=x1 LEVEL=\"12ab\">", {"E@9 Attribute \"LEVEL\"" + notValid}},
      {"<P ID=x1 LEVEL=\" 12\n\">", {}},
      {"<P ID=x1 LEVEL=\"\">", {"E@9 Attribute \"LEVEL\"" + notValid}},
      {"<P ID=\"1x\">", {"E@3 Attribute \"ID\"" + notValid}},
      {"<P ID=x1 TITLE=\"\">", {}},
      {"<P ID=x1 TITLE=\" 12ab & <b> \">", {}},
      // Group tokens compare as written, and the whole value must be one.
      {"<P ID=x1 ALIGN=left>", {}},
      {"<P ID=x1 ALIGN=\"LEFT\">", {"E@9 Attribute \"ALIGN\"" + notValid}},
      {"<P ID=x1 ALIGN=\"left right\">", {"E@9 Attribute \"ALIGN\"" + notValid}},
      {"<P ID=x1 ALIGN=\"lef\">", {"E@9 Attribute \"ALIGN\"" + notValid}},
      {"<P ID=x1 FORMAT=\"tex\">", {}},
      {"<P ID=x1 FORMAT=\"eqnx\">", {"E@9 Attribute \"FORMAT\"" + notValid}},
      // A minimized specification names the attribute.
      {"<P ID=x1 COMPACT>", {}},
      {"<P ID=x1 left>", {"E@9 Unknown attribute \"LEFT\" for element \"P\"."}},
      {"<P ID=x1 REFS=\"a  b\tc\">", {}},
      {"<P ID=x1 REFS=\"a 1b\">", {"E@9 Attribute \"REFS\"" + notValid}},
      {"<P ID=x1 NUMS=\"1 22 333\">", {}},
      {"<P ID=x1 NUMS=\"1 x\">", {"E@9 Attribute \"NUMS\"" + notValid}},
      {"<P ID=x1 NUT=\"1abc\">", {}},
      {"<P ID=x1 NUT=\"abc\">", {"E@9 Attribute \"NUT\"" + notValid}},
      {"<P ID=x1 NUTS=\"1a 2b\">", {}},
      {"<P ID=x1 TOK=\"-x.1\">", {}},
      {"<P ID=x1 TOK=\"a b\">", {"E@9 Attribute \"TOK\"" + notValid}},
      {"<P ID=x1 TOKS=\"a b\">", {}},
      {"<P ID=x1 ENTS=\"e1 e2\">", {}},
      {"<P ID=x1 ENTS=\"e1 2\">", {"E@9 Attribute \"ENTS\"" + notValid}},
      // #FIXED: the value as checked must be the declared one.
      {"<P ID=x1 VERSION=\"1.0\">", {}},
      {"<P ID=x1 VERSION='1.0'>", {}},
      {"<P ID=x1 VERSION=\"2.0\">", {"E@9 Attribute \"VERSION\"" + noMatch}},
      {"<P ID=x1 VERSION=\" 1.0\">", {"E@9 Attribute \"VERSION\"" + noMatch}},
      {"<P ID=x1 KIND=\" a\">", {}},
      {"<P ID=x1 KIND=b>", {"E@9 Attribute \"KIND\"" + noMatch}},
      {"<P ID=x1 KIND=\"a b\">", {"E@9 Attribute \"KIND\"" + notValid, "E@9 Attribute \"KIND\"" + noMatch}},
      // A plain default binds nothing.
      {"<P ID=x1 SIZE=2>", {}},
      // With no specification at all, the tag locates the missing attribute.
      {"<P>", {"E@0 Required attribute \"ID\" for element \"P\" is missing."}},
      // Required attributes are reported in the definition set's order.
      {"<R>",
       {"E@0 Required attribute \"BETA\" for element \"R\" is missing.",
        "E@0 Required attribute \"ALPHA\" for element \"R\" is missing."}},
      {"<R beta=x>", {"E@3 Required attribute \"ALPHA\" for element \"R\" is missing."}},
      // A tag with more specifications than are kept in place.
      {"<P LEVEL=2 ALIGN=left TITLE=t REFS=a NUMS=1 NUT='1a' NUTS='1a' TOK=a TOKS=a ID=x1>", {}},
      {"<P LEVEL=2 ALIGN=left TITLE=t REFS=a NUMS=1 NUT='1a' NUTS='1a' TOK=a TOKS=a ENTS=e>",
       {"E@3 Required attribute \"ID\" for element \"P\" is missing."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    bool hasList = false;
    EXPECT_EQ(check(c.tag, &hasList), c.messages);
    EXPECT_TRUE(hasList);
  }
}

TEST_F(AttributesTest, ElementWithoutListIsNotChecked) {
  bool hasList = true;
  EXPECT_EQ(check("<Q FOO=1 BAR>", &hasList), std::vector<std::string>{});
  EXPECT_FALSE(hasList);
}

TEST_F(AttributesTest, WithoutMessengerReportsNothingAndStillAnswers) {
  ParseSession s;
  ParseNode root(std::make_unique<_Storage>());
  s.text = "<P COLOR=red>";
  s.rules = rules_;
  ASSERT_EQ(rules_->startTag->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
  compactTree(*rules_, &root);
  ParseNode* list = parse::findFirst(&root, rules_->attributeSpecificationList.get());
  ASSERT_NE(list, nullptr);
  _Element p;
  p.name = "P";
  EXPECT_TRUE(validateAttributes(*rules_, doctype_, p, list->firstChild(), nullptr, root.firstChild()));
}

// A value of a name token or notation group is one of its names exactly
// when the content model walk of the group takes it whole: the check of a
// group of plain names compares names instead of walking, and must agree
// with the walk for every group and value, whatever their form.
TEST_F(AttributesTest, GroupValuesAgreeWithTheModelWalk) {
  const char* groups[] = {"(left|right)", "(compact)", "(a|ab|abc)", "(A|a)", "(x|y|x)", "(a|b)*", "((a|b)|c)",
                          "(a,b)", "(a|)", "(|a)", "()", "(a b|c)", "(a&b)", "(#PCDATA|a)", "a|b", "(a|b",
                          "(tex|eqn)", "(1|2|10)", "(a-b|a.b)"};
  const char* values[] = {"left", "right", "Left", "lef", "leftright", "left right", " right ", "compact", "a",
                          "ab", "abc", "A", "x", "y", "b", "c", "a b", "a|b", "(a|b)", "1", "10", "2", "a-b",
                          "a.b", "tex", "eqn", "#PCDATA", "a,b", "", " "};
  for (DeclaredValue kind : {DeclaredValue::NameTokenGroup, DeclaredValue::Notation}) {
    for (const char* group : groups) {
      _AttributeDefinition d;
      d.declaredValue = kind;
      d.tokens = group;
      for (const char* value : values) {
        SCOPED_TRACE(std::string(group) + " " + value);
        std::string_view v(value);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        const bool walked = !v.empty() && matchModel(group, v) == int32_t(v.size());
        EXPECT_EQ(attributeValueValid(*rules_, d, value), walked);
      }
    }
  }
}

}  // namespace
