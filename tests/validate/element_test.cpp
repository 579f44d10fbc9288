/*
 * Tests validateElement on parsed SGML instances. Each case builds a DTD, parses a fixed prolog
 * plus an instance, compacts the tree, and checks the recorded messages, the rebuilt hierarchy
 * rendered by shape(), and the node the walk returns. Every case runs a second time through a
 * RunValidator that an InstanceFeed feeds during the parse, and that run must give the same
 * messages, next node and depth flag. The helpers one() and shape() reduce the tree to tags and
 * data, with inferred tags starred. Further tests cover a null messenger, the nesting depth limit,
 * many element names in mixed case, and tags built by makeStartTag and makeEndTag.
 */
#include "validate/element.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/limits.h"
#include "tests/support/tree_dump.h"
#include "tests/validate/validate_fixture.h"

namespace {

using validatetest::Recorder;

// Every instance is parsed after this prolog; message offsets count from
// the end of it.
constexpr const char* Prolog = "<!DOCTYPE doc SYSTEM \"doc.dtd\">";

// What one validation yields, compared field by field against a case's expectations.
struct Outcome {
  std::vector<std::string> messages;
  std::string tree;  // the "[13] element" node's children, by shape()
  std::string next;  // the node validateElement returned, by shape(); "null" for none
  // Stays false when setup fails and validate returns early.
  bool tooDeep = false;
};

class ElementTest : public validatetest::ValidateFixture {
 protected:
  // Builds dtd, parses Prolog + instance with "[3] SGML subdocument entity",
  // compacts the tree and validates the document element DOC, as the
  // driver does.
  Outcome validate(const char* dtd, const std::string& instance, bool withTree = true) {
    // Returned as it stands when setup fails, after ADD_FAILURE has already marked the test.
    Outcome out;
    // A local doctype for each call, so one case's declarations never reach the next.
    _DocTypeCache doctype("test");
    buildDtd(dtd, doctype);
    ParseSession s;
    ParseNode root(std::make_unique<_Storage>());
    s.text = (std::string(Prolog) + instance).c_str();
    s.rules = rules_;
    s.doctype = &doctype;
    Recorder parseMessages;
    s.messenger = &parseMessages;
    EXPECT_EQ(rules_->sgmlSubdocumentEntity->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
    // Any parse complaint fails the case, so the messages compared afterwards come only from the
    // validator.
    EXPECT_EQ(parseMessages.messages, std::vector<std::string>{});
    compactTree(*rules_, &root);
    ParseNode* element = parse::findFirst(&root, rules_->element.get());
    const _Element* doc = findElement(doctype, "DOC");
    // Covers a missing element node, an element node with no children, and a DTD that declares no
    // DOC.
    if (!element || !element->firstChild() || !doc) {
      ADD_FAILURE() << "no element node or no DOC declared";
      return out;
    }
    // Offsets count from the end of the prolog, so in "<DOC><TITLE>" the inferred HEAD is reported
    // at 5, where "<TITLE" begins.
    Recorder recorder(int32_t(std::string(Prolog).size()));
    const _Element copy(*doc);
    ParseNode* first = element->firstChild();
    // The node returned is what follows the document element's run, rendered into next, or "null"
    // when there is none.
    ParseNode* next = validateElement(*rules_, doctype, copy, first, first, &recorder, true, false, &out.tooDeep);
    out.messages = recorder.messages;
    out.next = next ? one(next) : "null";
    // The tree is read after the walk because validation rebuilds the hierarchy, for example
    // nesting an inferred HEAD under DOC.
    if (withTree) out.tree = shape(element->firstChild());
    return out;
  }

  // As validate, the way the driver validates a document while parsing it:
  // each item of the run goes to a RunValidator as it is parsed, and what
  // the walk is done with is freed. Only the tree differs (it is not kept).
  Outcome validateWhileParsing(const char* dtd, const std::string& instance) {
    Outcome out;
    _DocTypeCache doctype("test");
    buildDtd(dtd, doctype);
    const _Element* doc = findElement(doctype, "DOC");
    if (!doc) {
      ADD_FAILURE() << "no DOC declared";
      return out;
    }
    const _Element copy(*doc);
    Recorder recorder(int32_t(std::string(Prolog).size()));
    // Built before the parse, reporting to the same offset-shifted recorder as validate.
    RunValidator validator(*rules_, doctype, copy, &recorder, true);
    // The feed hands each parsed item to the validator.
    InstanceFeed feed(*rules_, validator);
    ParseSession s;
    ParseNode root(std::make_unique<_Storage>());
    s.text = (std::string(Prolog) + instance).c_str();
    s.rules = rules_;
    s.doctype = &doctype;
    // The feed must watch the session before parsing starts, or no items reach the validator.
    feed.watch(s);
    EXPECT_EQ(rules_->sgmlSubdocumentEntity->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
    // Called once the parse has finished, since only then is the end of the run known; the
    // unclosed-element messages of the cases come out of this.
    validator.finish();
    out.messages = recorder.messages;
    // rest() takes the place of validateElement's return value.
    out.next = validator.rest() ? one(validator.rest()) : "null";
    out.tooDeep = validator.tooDeep();
    return out;
  }

  // Decides which children one() shows inside a start tag: nested start tags, end tags and data,
  // but not the name or the attribute list.
  bool isContent(const ParseNode* n) const {
    const ParseRule* r = n->data()->rule;
    return r == rules_->startTag.get() || r == rules_->endTag.get() || r == rules_->content.get();
  }

  // The generic identifier as written, "" when the tag has none.
  std::string gi(ParseNode* tag) const {
    // Looks inside the tag for the generic identifier specification and then its name; an empty
    // tag such as "</>" or "<>" has none and gives "".
    ParseNode* spec = parse::findFirst(tag, rules_->genericIdentifierSpecification.get());
    ParseNode* name = spec ? parse::findFirst(spec, rules_->name.get()) : nullptr;
    return name ? name->data()->text.c_str() : "";
  }

  static std::string leafText(ParseNode* n) {
    std::string t;
    // Walks only n's subtree and joins the text of its leaves, so data split over several leaves
    // reads as one string.
    stl::_treewalk<_Storage> w(n, stl::StopAtParent | stl::StopAtNextSibling);
    for (ParseNode* c = w.current(); c; c = w.advance())
      if (!c->firstChild()) t += c->data()->text.c_str();
    return t;
  }

  // One node: a start tag as "<G" with its content in braces, an end tag
  // as "</G>", a null end tag as "/", an empty one as "</>", data in
  // quotes. A synthesized tag carries "*" after its name.
  std::string one(ParseNode* n) const {
    const ParseRule* r = n->data()->rule;
    // A tag counts as synthesized when its first child is a document type specification, the
    // layout makeStartTag and makeEndTag produce, as the last test shows.
    const bool made = n->firstChild() && n->firstChild()->data()->rule == rules_->documentTypeSpecification.get();
    const std::string star = made ? "*" : "";
    if (r == rules_->startTag.get()) {
      std::string s = "<" + gi(n) + star, inner;
      for (ParseNode* c = n->firstChild(); c; c = c->nextSibling())
        if (isContent(c)) inner += (inner.empty() ? "" : ",") + one(c);
      return inner.empty() ? s : s + "{" + inner + "}";
    }
    if (r == rules_->endTag.get()) {
      if (!gi(n).empty()) return "</" + gi(n) + star + ">";
      // A nameless end tag shows as "/" for a null end tag and as "</>" otherwise.
      return parse::findFirst(n, rules_->nullEndTag.get()) ? "/" : "</>";
    }
    if (r == rules_->content.get()) return "\"" + leafText(n) + "\"";
    // Any other node shows its rule name, or "root" when it has no rule.
    return r ? r->name()->c_str() : "root";
  }
  std::string shape(ParseNode* n) const {
    std::string s;
    // Joins n and every following sibling with commas.
    for (; n; n = n->nextSibling()) s += (s.empty() ? "" : ",") + one(n);
    return s;
  }
};

// HEAD omits both tags and holds only TITLE, so a TITLE met directly in DOC makes the validator
// infer HEAD around it.
constexpr const char* HeadDtd =
    "<!ELEMENT DOC - - (HEAD,BODY)> <!ELEMENT HEAD O O (TITLE)>"
    "<!ELEMENT BODY O O (#PCDATA)> <!ELEMENT TITLE - - (#PCDATA)>"
    "<!ATTLIST TITLE ID ID #IMPLIED>";

TEST_F(ElementTest, ChecksTagsAndRebuildsTheHierarchy) {
  using M = std::vector<std::string>;
  // Messages read as severity letter, "@", then an offset from the prolog's end or "-" for none,
  // then the text; tree and next use one()'s notation.
  struct Case {
    const char* what;
    const char* dtd;
    const char* instance;
    M messages;
    const char* tree;
    const char* next;
  };
  // The document element holds only data.
  const char* pcdata = "<!ELEMENT DOC - - (#PCDATA)>";
  // P may omit its end tag, so a new P or DOC's end closes it with a warning.
  const char* doubled = "<!ELEMENT DOC - - (P)*> <!ELEMENT P - O (#PCDATA)>";
  // In most trees a trailing "\"\"" is the empty data after DOC's end tag, and next equal to
  // "\"\"" means the walk returned that node; cases with unclosed elements return null.
  const Case cases[] = {
      {"a start tag that fits only an omissible element infers it",
       HeadDtd,
       "<DOC><TITLE>x</TITLE>text</DOC>",
       {"W@5 Optional start tag \"HEAD\" missing, assuming start tag.",
        "W@25 Optional end tag \"HEAD\" missing, assuming end tag."},
       "<DOC{<HEAD*{<TITLE{\"x\",</TITLE>},\"text\",</HEAD*>}},</DOC>,\"\"",
       "\"\""},
      {"a tag met again keeps its attribute messages to one",
       HeadDtd,
       "<DOC><TITLE BAD=1>x</TITLE></DOC>",
       {"E@12 Unknown attribute \"BAD\" for element \"TITLE\".",
        "W@5 Optional start tag \"HEAD\" missing, assuming start tag.",
        "W@27 Optional end tag \"HEAD\" missing, assuming end tag."},
       "<DOC{<HEAD*{<TITLE{\"x\",</TITLE>},</HEAD*>}},</DOC>,\"\"",
       "\"\""},
      {"attribute values are checked whole, in literals and as tokens",
       "<!ELEMENT DOC - - (P)*> <!ELEMENT P - O (#PCDATA)> <!ATTLIST P ID ID #IMPLIED N NUMBER #IMPLIED>",
       "<doc><p id=\"a1\" n='12'>x<p id='b 2' n=3>y</doc>",
       {"E@27 Attribute \"ID\" for element \"P\" is not valid.",
        "W@24 Optional end tag \"P\" missing, assuming end tag.",
        "W@41 Optional end tag \"P\" missing, assuming end tag."},
       "<doc{<p{\"x\",</P*>},<p{\"y\",</P*>}},</doc>,\"\"",
       "\"\""},
      {"a tag met again keeps its form warnings to one",
       HeadDtd,
       "<DOC><TITLE</TITLE></DOC>",
       {"W@5 Unclosed start tag for element \"TITLE\".",
        "W@5 Optional start tag \"HEAD\" missing, assuming start tag.",
        "W@19 Optional end tag \"HEAD\" missing, assuming end tag."},
       "<DOC{<HEAD*{<TITLE{</TITLE>},</HEAD*>}},</DOC>,\"\"",
       "\"\""},
      {"an empty element closes at once; its end tag is met by the parent",
       "<!ELEMENT DOC - - (#PCDATA|BR)*> <!ELEMENT BR - O EMPTY>",
       "<doc>a<br>b</br></doc>",
       {"E@11 In content for element \"DOC\", end tag for element \"BR\" which is not open."},
       "<doc{\"a\",<br{</BR*>},\"b\"},</br>,</doc>,\"\"",
       "\"\""},
      {"CDATA takes markup as content up to its own end tag, in any case",
       "<!ELEMENT DOC - - (S)*> <!ELEMENT S - - CDATA>",
       "<doc><s>a<b>&#38;</b></S></doc>",
       {},
       "<doc{<s{\"a\",<b,\"&#38;\",</b>,</S>}},</doc>,\"\"",
       "\"\""},
      {"CDATA without a close takes the rest of the document",
       "<!ELEMENT DOC - - (S)*> <!ELEMENT S - - CDATA>",
       "<doc><s>a</doc>",
       {"F@- No close for element \"S\" marked as CDATA.", "F@- No close for element \"DOC\"."},
       "<doc{<s{\"a\",</doc>,\"\"}}",
       "null"},
      {"RCDATA takes references as content and goes on after them (an entity's text is not parsed)",
       "<!ELEMENT DOC - - (R)*> <!ELEMENT R - - RCDATA> <!ENTITY ent \"<x>\">",
       "<doc><r>a &#38; b &ent; c</r></doc>",
       {},
       "<doc{<r{\"a \",\"&#38;\",\" b \",\"&ent;\",\" c\",</r>}},</doc>,\"\"",
       "\"\""},
      {"RCDATA without a close",
       "<!ELEMENT DOC - - (R)*> <!ELEMENT R - - RCDATA>",
       "<doc><r>a",
       {"F@- No close for element \"R\" marked as RCDATA.", "F@- No close for element \"DOC\"."},
       "<doc{<r{\"a\",\"\"}}",
       "null"},
      {"an undefined element is left outside; its content is the parent's",
       pcdata,
       "<doc><p>x</p></doc>",
       {"E@5 Element \"P\" undefined.",
        "E@9 In content for element \"DOC\", end tag for element \"P\" which is not open."},
       "<doc{\"x\"},<p,</p>,</doc>,\"\"",
       "\"\""},
      {"a start tag that fits nowhere is left outside",
       "<!ELEMENT DOC - - (A)*> <!ELEMENT (A|B) - - (#PCDATA)>",
       "<doc><b>x</b><a>y</a></doc>",
       {"E@5 Start-tag for element \"B\" does not belong in content model for element \"DOC\".",
        "E@9 In content for element \"DOC\", end tag for element \"B\" which is not open."},
       "<doc{\"x\",<a{\"y\",</a>}},<b,</b>,</doc>,\"\"",
       "\"\""},
      {"an empty end tag closes every open element up to the document element",
       "<!ELEMENT DOC - - (A)*> <!ELEMENT A - - (B)*> <!ELEMENT B - - (#PCDATA)>",
       "<doc><a><b>x</></doc>",
       {"W@12 Omitted end tag for element, closing element \"B\".",
        "W@12 Omitted end tag for element, closing element \"A\".",
        "W@12 Omitted end tag for element, closing element \"DOC\"."},
       "<doc{<a{<b{\"x\",</B*>},</A*>},</DOC*>},</>,</doc>,\"\"",
       "</>"},
      {"a net-enabling start tag makes only its own element net-enabled",
       "<!ELEMENT DOC - - (#PCDATA|P)*> <!ELEMENT P - - (#PCDATA)>",
       "<doc><p/x/ and/or</doc>",
       {"W@5 Net enabled start tag for element \"P\".", "W@9 Net enabled end tag for element \"P\"."},
       "<doc{<p{\"x\",/},\" and\",\"or\"},/,</doc>,\"\"",
       "\"\""},
      {"a net-enabled document element closes at a null end tag",
       pcdata,
       "<doc/x/y",
       {"W@0 Net enabled start tag for element \"DOC\".", "W@6 Net enabled end tag for element \"DOC\"."},
       "<doc{\"x\"},/,\"y\",\"\"",
       "\"y\""},
      {"an unclosed end tag handed up is announced once",
       doubled,
       "<doc><p>x</doc",
       {"W@9 Unclosed end tag for element \"DOC\".", "W@9 Optional end tag \"P\" missing, assuming end tag."},
       "<doc{<p{\"x\",</P*>}},</doc>,\"\"",
       "\"\""},
      {"unclosed start and end tags",
       "<!ELEMENT DOC - - (P)*> <!ELEMENT P - - (#PCDATA|B)*> <!ELEMENT B - - (#PCDATA)>",
       "<doc><p<b>x</b</p></doc>",
       {"W@5 Unclosed start tag for element \"P\".", "W@11 Unclosed end tag for element \"B\"."},
       "<doc{<p{<b{\"x\",</b>},</p>}},</doc>,\"\"",
       "\"\""},
      {"a missing document start tag that may not be omitted",
       pcdata,
       "text</doc>",
       {"F@0 Start tag \"DOC\" missing."},
       "\"text\",</doc>,\"\"",
       "null"},
      {"another element's start tag where the document's may not be omitted",
       doubled,
       "<p>x",
       {"F@0 Validator cannot continue, document structure invalid."},
       "<p,\"x\",\"\"",
       "null"},
      {"an omissible document start tag and end tags inferred to the end",
       "<!ELEMENT DOC O O (P)*> <!ELEMENT P - O (#PCDATA)>",
       "<p>x<p>y",
       {"W@0 Optional start tag \"DOC\" missing, assuming start tag.",
        "W@4 Optional end tag \"P\" missing, assuming end tag.",
        "W@- Optional end tag \"P\" missing, assuming end tag.",
        "W@- Optional end tag \"DOC\" missing, assuming end tag."},
       "<DOC*{<p{\"x\",</P*>},<p{\"y\",\"\",</P*>},</DOC*>}",
       "null"},
      {"names compare in any case",
       HeadDtd,
       "<doc><head><Title>x</TITLE></Head><body>y</BODY></Doc>",
       {},
       "<doc{<head{<Title{\"x\",</TITLE>},</Head>},<body{\"y\",</BODY>}},</Doc>,\"\"",
       "\"\""},
      {"the document element's attributes are not validated, others' are",
       "<!ELEMENT DOC - - (P)*> <!ELEMENT P - - (#PCDATA)> <!ATTLIST (DOC|P) ID ID #REQUIRED>",
       "<doc bad=1><p>x</p></doc>",
       {"E@11 Required attribute \"ID\" for element \"P\" is missing."},
       "<doc{<p{\"x\",</p>}},</doc>,\"\"",
       "\"\""},
      {"ANY content takes every declared element",
       "<!ELEMENT DOC - - ANY> <!ELEMENT P - O (#PCDATA)>",
       "<doc>a<p>x<p>y<q>z</q></doc>",
       {"W@10 Optional end tag \"P\" missing, assuming end tag.", "E@14 Element \"Q\" undefined.",
        "E@18 In content for element \"P\", end tag for element \"Q\" which is not open.",
        "W@22 Optional end tag \"P\" missing, assuming end tag."},
       "<doc{\"a\",<p{\"x\",</P*>},<p{\"y\",\"z\",</P*>}},<q,</q>,</doc>,\"\"",
       "\"\""},
      {"a stray end tag closes no element whose end tag may be omitted",
       "<!ELEMENT DOC - - (P*)> <!ELEMENT P - O (#PCDATA|EM)*> <!ELEMENT EM - - (#PCDATA)>",
       "<doc><p>a</em>b<p>c</doc>",
       {"E@9 In content for element \"P\", end tag for element \"EM\" which is not open.",
        "W@15 Optional end tag \"P\" missing, assuming end tag.",
        "W@19 Optional end tag \"P\" missing, assuming end tag."},
       "<doc{<p{\"a\",\"b\",</P*>},<p{\"c\",</P*>}},</em>,</doc>,\"\"",
       "\"\""},
      {"elements of one type with the same children are answered alike, after a refused child too; "
       "another type's model answers its own",
       "<!ELEMENT DOC - - (S|R)*> <!ELEMENT S - - (T,P*)> <!ELEMENT R - - (P*)> <!ELEMENT (T|P) - - (#PCDATA)>",
       "<doc><s><t>a</t><p>b</p></s><s><t>a</t><t>c</t><p>b</p></s><r><t>a</t><p>b</p></r>"
       "<s><t>a</t><p>b</p><p>d</p></s></doc>",
       {"E@39 Start-tag for element \"T\" does not belong in content model for element \"S\".",
        "E@43 In content for element \"S\", end tag for element \"T\" which is not open.",
        "E@62 Start-tag for element \"T\" does not belong in content model for element \"R\".",
        "E@66 In content for element \"R\", end tag for element \"T\" which is not open."},
       "<doc{<s{<t{\"a\",</t>},<p{\"b\",</p>},</s>},<s{<t{\"a\",</t>},\"c\",<p{\"b\",</p>},</s>},"
       "<r{\"a\",<p{\"b\",</p>},</r>},<s{<t{\"a\",</t>},<p{\"b\",</p>},<p{\"d\",</p>},</s>}},<t,</t>,<t,</t>,"
       "</doc>,\"\"",
       "\"\""},
      {"an element that may not be left open at the end of the run",
       pcdata,
       "<doc>x",
       {"F@- No close for element \"DOC\"."},
       "<doc{\"x\",\"\"}",
       "null"},
      {"an empty start tag",
       pcdata,
       "<doc><>x</doc>",
       {"F@5 Omitted start tag with no reference element."},
       "<doc{\"x\"},<,</doc>,\"\"",
       "\"\""},
  };
  // Each case runs both ways; only the tree is not compared in streaming, since that mode does not
  // keep it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.instance);
    const Outcome o = validate(c.dtd, c.instance);
    EXPECT_EQ(o.messages, c.messages);
    EXPECT_EQ(o.tree, c.tree);
    EXPECT_EQ(o.next, c.next);
    // No case here nests deeply enough to set tooDeep.
    EXPECT_FALSE(o.tooDeep);
    const Outcome streamed = validateWhileParsing(c.dtd, c.instance);
    EXPECT_EQ(streamed.messages, c.messages) << "validated while parsing";
    EXPECT_EQ(streamed.next, c.next) << "validated while parsing";
    EXPECT_FALSE(streamed.tooDeep);
  }
}

// With a null messenger the walk must still rebuild the same hierarchy; the expected shape equals
// the first case's tree.
TEST_F(ElementTest, WithoutMessengerTheWalkIsTheSame) {
  _DocTypeCache doctype("test");
  buildDtd(HeadDtd, doctype);
  ParseSession s;
  ParseNode root(std::make_unique<_Storage>());
  s.text = (std::string(Prolog) + "<DOC><TITLE BAD=1>x</TITLE>text</DOC>").c_str();
  s.rules = rules_;
  s.doctype = &doctype;
  ASSERT_EQ(rules_->sgmlSubdocumentEntity->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
  compactTree(*rules_, &root);
  ParseNode* first = parse::findFirst(&root, rules_->element.get())->firstChild();
  // Unlike validate, this passes DOC's declaration directly and gives no tooDeep pointer.
  ParseNode* next = validateElement(*rules_, doctype, *findElement(doctype, "DOC"), first, first, nullptr, true, false);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(shape(first), "<DOC{<HEAD*{<TITLE{\"x\",</TITLE>},\"text\",</HEAD*>}},</DOC>,\"\"");
}

TEST_F(ElementTest, NestingStopsAtTheLimitWithOneFatalMessage) {
  // DOC may contain itself and omit its end tag, so each "<doc>" opens one more nested element and
  // none is ever closed.
  const char* dtd = "<!ELEMENT DOC - O (DOC)*>";
  const int32_t limit = parse::MaxElementDepth;
  struct Case {
    int32_t depth;
    bool tooDeep;
  };
  // Depth exactly at the limit is accepted, one past it is refused, and 100000 checks that a depth
  // far past it still gives a single message.
  for (const Case c : {Case{limit, false}, Case{limit + 1, true}, Case{100000, true}}) {
    SCOPED_TRACE(c.depth);
    std::string instance;
    // Each "<doc>" is 5 characters, so tag i starts at offset 5 times i; the first tag past the
    // limit has index limit and starts at limit*5.
    for (int32_t i = 0; i < c.depth; ++i) instance += "<doc>";
    const Outcome o = validate(dtd, instance, false);
    const Outcome streamed = validateWhileParsing(dtd, instance);
    EXPECT_EQ(streamed.messages, o.messages);
    EXPECT_EQ(streamed.tooDeep, o.tooDeep);
    EXPECT_EQ(streamed.next, o.next);
    EXPECT_EQ(o.tooDeep, c.tooDeep);
    // Either way the run ends with elements still open, so nothing follows and next is null.
    EXPECT_EQ(o.next, "null");
    if (c.tooDeep) {
      // Positioned at the first start tag past the limit; nothing follows.
      EXPECT_EQ(o.messages,
                std::vector<std::string>{"F@" + std::to_string(limit * 5) +
                                         " Elements nested too deeply, unable to continue."});
    } else {
      // At the limit each open DOC gets one end-tag warning with no position, one message per
      // nesting level.
      ASSERT_EQ(o.messages.size(), size_t(limit));
      EXPECT_EQ(o.messages.front(), "W@- Optional end tag \"DOC\" missing, assuming end tag.");
    }
  }
}

// More names than a walk remembers spellings of, some undeclared, in
// every case: each tag is found as its own name, however many others were
// met since.
TEST_F(ElementTest, EveryTagNamesItsOwnElementAmongMany) {
  // DOC may contain E0 through E149, each declared with data content; the instance also uses E150
  // through E199, which stay undeclared.
  std::string dtd = "<!ELEMENT DOC - - (#PCDATA|E0";
  for (int i = 1; i < 150; ++i) dtd += "|E" + std::to_string(i);
  dtd += ")*>";
  for (int i = 0; i < 150; ++i) dtd += "<!ELEMENT E" + std::to_string(i) + " - - (#PCDATA)>";
  std::string instance = "<doc>";
  std::vector<std::string> expected;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) {
      // 7 shares no factor with 200, so each round names every number from 0 to 199 exactly once
      // in a shuffled order; for example, round 0 with i=1 gives E7, and round 1 with i=0 gives
      // e13.
      const int k = (i * 7 + round * 13) % 200;
      // Round 1 writes names in lower case, so matching must ignore case while the messages still
      // show upper case.
      const std::string name = (round == 1 ? "e" : "E") + std::to_string(k);
      instance += "<" + name + ">x</" + name + ">";
      // Each undeclared name produces two errors in order: the element is undefined, and then its
      // end tag closes nothing.
      if (k >= 150) {
        const std::string upper = "E" + std::to_string(k);
        expected.push_back("Element \"" + upper + "\" undefined.");
        expected.push_back("In content for element \"DOC\", end tag for element \"" + upper +
                           "\" which is not open.");
      }
    }
  }
  instance += "</doc>";
  // Both modes must give the same message texts.
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "validated while parsing" : "validated after parsing");
    const Outcome o = streamed ? validateWhileParsing(dtd.c_str(), instance) : validate(dtd.c_str(), instance, false);
    std::vector<std::string> texts;
    // Drops the severity and position before the first space, so only the texts are compared.
    for (const std::string& m : o.messages) texts.push_back(m.substr(m.find(' ') + 1));
    EXPECT_EQ(texts, expected);
  }
}

// makeStartTag and makeEndTag build tags with the parsed layout: a document type specification
// first, then the generic identifier, plus an empty attribute list on the start tag.
TEST_F(ElementTest, SynthesizedTagsHaveTheParsedShape) {
  ParseNode* start = makeStartTag(*rules_, "HEAD");
  ParseNode* end = makeEndTag(*rules_, "HEAD");
  ParseNode root(std::make_unique<_Storage>());
  root.appendChild(start);
  root.appendChild(end);
  EXPECT_EQ(testsupport::dumpChildren(&root),
            "[14] start-tag{[28] document type specification,[29] generic identifier specification{"
            "[30] generic identifier{[55] name\"HEAD\"}},[31] attribute specification list},"
            "[19] end-tag{[28] document type specification,[29] generic identifier specification{"
            "[30] generic identifier{[55] name\"HEAD\"}}}");
  // A built tag has no place in the text, so its message position is -1.
  EXPECT_EQ(validatetest::messagePosition(start), -1);
}

}  // namespace
