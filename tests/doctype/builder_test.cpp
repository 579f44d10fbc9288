/*
 * Checks that SGML declaration subsets, parsed by the subset rule, compacted and given to
 * buildDocType, fill a _DocTypeCache with the expected elements, attribute lists, notations,
 * short-reference maps and uses, and entities. Every test goes through build, which parses its
 * text twice: once to build from the compacted tree into doctype_, and once with a DeclarationFeed
 * watching the session and filling a second cache. The two caches are then compared through
 * describe. One SGMLrules object is shared by the whole suite, while doctype_ belongs to each test
 * and keeps everything that earlier build calls in the same test added.
 */
#include "doctype/builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"

namespace {

// rules_ is static so that the grammar is built once for all tests. doctype_ is a member, so each
// test starts from an empty cache named "test".
class BuilderTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; TearDownTestSuite deletes the rules and nulls
  // the pointer after the last test.
  static void SetUpTestSuite() { rules_ = new SGMLrules(); }
  static void TearDownTestSuite() {
    delete rules_;
    rules_ = nullptr;
  }

  // Parses and builds text as the driver does with an internal subset:
  // compacted and built once parsed. Fails the test when the text is not
  // parsed to its end, or when building the declarations as the parse adds
  // them (as the driver does with an external DTD) builds anything else.
  void build(const char* text) {
    // The first pass points the session at doctype_, the cache that the tests inspect afterwards;
    // root only holds whatever the parse produces.
    ParseSession s;
    ParseNode root(std::make_unique<_Storage>());
    s.text = text;
    s.rules = rules_;
    s.doctype = &doctype_;
    // An ASSERT inside this void helper returns from build alone. The calling test goes on
    // running, and its own checks then fail on the unbuilt cache.
    ASSERT_EQ(rules_->documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
    // The parse may match while stopping early; a position equal to the text length means every
    // byte was consumed, and on failure the rest of the text is printed.
    EXPECT_EQ(s.position, s.text.length()) << "unparsed: " << s.current();
    // buildDocType is given the tree after compaction, so the subset node is searched for only
    // once compaction has finished.
    compactTree(*rules_, &root);
    ParseNode* subset = parse::findFirst(&root, rules_->documentTypeDeclarationSubset.get());
    ASSERT_NE(subset, nullptr);
    // Each input in this suite is expected to build without failure.
    EXPECT_TRUE(buildDocType(*rules_, subset, doctype_));

    // A separate cache, so that the building done during the parse can be compared with the
    // building done afterwards. Its name differs from doctype_'s, but describe never prints the
    // name.
    _DocTypeCache fed("fed");
    ParseSession f;
    ParseNode fedRoot(std::make_unique<_Storage>());
    f.text = text;
    f.rules = rules_;
    f.doctype = &fed;
    // The feed must watch the session before parse is called, or it would see no declarations
    // being added.
    DeclarationFeed feed(*rules_, fed);
    feed.watch(f);
    ASSERT_EQ(rules_->documentTypeDeclarationSubset->parse(f, &fedRoot, parse::TopLevelFlags, nullptr), parse::Match);
    // describe prints every record of every set in set order, so any missing, extra or differently
    // filled record on either side shows up as a difference in the text.
    EXPECT_EQ(describe(fed), describe(doctype_));
    // What the feed took is gone from the tree.
    subset = parse::findFirst(&fedRoot, rules_->documentTypeDeclarationSubset.get());
    ASSERT_NE(subset, nullptr);
    // No first child means the feed took every declaration and left nothing behind in the subset.
    EXPECT_EQ(subset->firstChild(), nullptr);
  }

  // Every record of d, in the sets' order.
  static std::string describe(const _DocTypeCache& d) {
    // Fields are joined by spaces, flags and enums are printed as numbers, and entity and default
    // texts are bracketed, so that an empty text still shows.
    std::string out;
    for (const _Entity* x : d.entities)
      out += "entity " + std::to_string(x->entityType) + " " + x->name.c_str() + " " +
             std::to_string(x->textKind) + " [" + x->text.c_str() + "] " + describe(x->identifier) + "\n";
    for (const _Element* x : d.elements)
      out += "element " + std::string(x->name.c_str()) + " " + std::to_string(x->rank) + " " +
             std::to_string(x->startTagOmissible) + std::to_string(x->endTagOmissible) + " " +
             std::to_string(uint32_t(x->declaredContent)) + " " + x->contentModel.c_str() + "\n";
    // Each list prints its element name, followed by its definitions indented beneath it.
    for (const _Attribute* x : d.attributeLists) {
      out += "attlist " + std::string(x->element.c_str()) + "\n";
      for (const _AttributeDefinition* a : x->definitions)
        out += "  " + std::string(a->name.c_str()) + " " + std::to_string(uint32_t(a->declaredValue)) + " " +
               a->tokens.c_str() + " " + std::to_string(uint32_t(a->defaultKind)) + " [" + a->defaultValue.c_str() +
               "] " + std::to_string(a->fixed) + "\n";
    }
    for (const _Notation* x : d.notations)
      out += "notation " + std::string(x->name.c_str()) + " " + describe(x->identifier) + "\n";
    for (const _ShortReferenceMapping* x : d.shortReferenceMaps) {
      out += "map " + std::string(x->name.c_str()) + "\n";
      for (const _ShortReference* r : x->references)
        out += "  " + std::string(r->delimiter.c_str()) + " " + r->entity.c_str() + "\n";
    }
    for (const _ShortReferenceUse* x : d.shortReferenceUses)
      out += "usemap " + std::to_string(x->empty) + " " + x->map.c_str() + " " + x->element.c_str() + "\n";
    return out;
  }
  // Prints the kind as a number, then the system text, then the public text.
  static std::string describe(const _ExternalIdentifier& id) {
    return std::to_string(id.kind) + " " + id.systemId.c_str() + " " + id.publicId.c_str();
  }

  // Looks only in doctype_, never in the fed cache.
  const _Element* element(const char* name) const { return findElement(doctype_, name); }
  // Returns a marker text instead of failing on null, so that an EXPECT_EQ on a missing element
  // prints which name was missing.
  std::string model(const char* name) const {
    const _Element* e = element(name);
    return e ? e->contentModel.c_str() : "(no element " + std::string(name) + ")";
  }
  // Null when the element has no attribute list or the list has no definition of that name.
  const _AttributeDefinition* attribute(const char* element, const char* name) const {
    const _Attribute* list = findAttributeList(doctype_, element);
    return list ? findAttributeDefinition(*list, name) : nullptr;
  }

  static SGMLrules* rules_;
  _DocTypeCache doctype_{"test"};
};

// The pointer is filled by SetUpTestSuite.
SGMLrules* BuilderTest::rules_ = nullptr;

// A name group declares one element per name, and the names are stored upper-cased ("b" becomes
// "B"). Both elements get the same minimization and model.
TEST_F(BuilderTest, ElementForEachNameOfAGroup) {
  build("<!ELEMENT (A|b) - O (#PCDATA)>");
  ASSERT_EQ(doctype_.elements.count(), 2);
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    const _Element* e = element(name);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.c_str(), name);
    EXPECT_FALSE(e->startTagOmissible);
    EXPECT_TRUE(e->endTagOmissible);
    EXPECT_EQ(e->declaredContent, DeclaredContent::ModelGroup);
    EXPECT_STREQ(e->contentModel.c_str(), "(#PCDATA)");
  }
}

// "O" or "o" marks a tag as omissible and "-" marks it as required. Declarations without
// minimization, such as RCDATA, leave both flags false. Keywords and model names come out
// upper-cased with their spaces removed, as "( a , (b|c)* , d? )" becomes "(A,(B|C)*,D?)".
TEST_F(BuilderTest, DeclaredContentAndMinimization) {
  struct Case {
    const char* declaration;
    bool start, end;
    DeclaredContent content;
    const char* model;
  };
  const Case cases[] = {
      {"<!element x o o EMPTY>", true, true, DeclaredContent::Empty, "EMPTY"},
      {"<!ELEMENT x O - cdata>", true, false, DeclaredContent::Cdata, "CDATA"},
      {"<!ELEMENT x RCDATA>", false, false, DeclaredContent::Rcdata, "RCDATA"},
      {"<!ELEMENT x - o ANY>", false, true, DeclaredContent::Any, "ANY"},
      {"<!ELEMENT x - - ( a , (b|c)* , d? ) >", false, false, DeclaredContent::ModelGroup, "(A,(B|C)*,D?)"},
      {"<!ELEMENT x - - (#pcdata|a)*>", false, false, DeclaredContent::ModelGroup, "(#PCDATA|A)*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    // Every case declares X and the first declaration wins, so the elements left by the previous
    // case must go first. These cases declare only elements.
    doctype_.elements.clear();
    build(c.declaration);
    const _Element* e = element("X");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(bool(e->startTagOmissible), c.start);
    EXPECT_EQ(bool(e->endTagOmissible), c.end);
    EXPECT_EQ(e->declaredContent, c.content);
    EXPECT_STREQ(e->contentModel.c_str(), c.model);
  }
}

// An inclusion wraps each top-level token t as ((I)*,(t,(I)*)) and keeps t's occurrence indicator
// outside the wrap: B? with +(x|y) becomes ((X|Y)*,(B,(X|Y)*))?. An exclusion only drops
// whole-name alternatives of an or-group.
TEST_F(BuilderTest, ExceptionsRewriteTopLevelTokens) {
  struct Case {
    const char* declaration;
    const char* model;
  };
  const Case cases[] = {
      {"<!ELEMENT A - - (B,C) +(X)>", "(((X)*,(B,(X)*)),((X)*,(C,(X)*)))"},
      {"<!ELEMENT A - - (B?|C*) +(x|y)>", "(((X|Y)*,(B,(X|Y)*)?)|((X|Y)*,(C,(X|Y)*)*))"},
      // An excluded alternative goes, wherever it stands in the or-group.
      {"<!ELEMENT A - - (B|X|C) -(X)>", "(B|C)"},
      {"<!ELEMENT A - - (X | B) -(X)>", "(B)"},
      {"<!ELEMENT A - - (B|X) -(X)>", "(B)"},
      // Not a member of a sequence, and only a whole name is excluded.
      {"<!ELEMENT A - - (X,B) -(X)>", "(X,B)"},
      {"<!ELEMENT A - - (XY|B) -(X|Y)>", "(XY|B)"},
      // A name both excluded and included is not included.
      {"<!ELEMENT A - - (B|C) -(X) +(X|Y)>", "(((Y)*,(B,(Y)*))|((Y)*,(C,(Y)*)))"},
      {"<!ELEMENT A - - (B|X) -(X) +(X)>", "(B)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    doctype_.elements.clear();
    build(c.declaration);
    EXPECT_EQ(model("A"), c.model);
  }
}

// "a" and "A" are the same name ignoring case, so the EMPTY declaration and the a of (c|a) are
// both dropped. Only C is added, which leaves two elements.
TEST_F(BuilderTest, FirstElementDeclarationWins) {
  build("<!ELEMENT a - - (b)><!ELEMENT A - - EMPTY><!ELEMENT (c|a) - - (d)>");
  EXPECT_EQ(model("A"), "(B)");
  EXPECT_EQ(model("C"), "(D)");
  EXPECT_EQ(doctype_.elements.count(), 2);
}

// The group declares the same list for P and Q. List r uses every declared-value keyword, puts a
// newline between #FIXED and its value, and repeats cd with NUMBER 5. A second list for r follows.
TEST_F(BuilderTest, AttributeDefinitionLists) {
  build("<!ATTLIST (P|q) a CDATA #IMPLIED>"
        "<!ATTLIST r"
        " cd CDATA #REQUIRED en ENTITY #CURRENT es ENTITIES #CONREF id ID #IMPLIED"
        " ir IDREF #IMPLIED irs IDREFS #IMPLIED na NAME #IMPLIED nas NAMES #IMPLIED"
        " nt NMTOKEN #IMPLIED nts NMTOKENS #IMPLIED nu NUMBER #IMPLIED nus NUMBERS #IMPLIED"
        " nut nutoken #IMPLIED nuts NUTOKENS #IMPLIED"
        " no NOTATION (tex|eqn) tex  g (x|y) x  f CDATA #FIXED\n\"1\"  cd NUMBER 5>"
        "<!ATTLIST r other CDATA #IMPLIED>");
  for (const char* element : {"P", "Q"}) {
    SCOPED_TRACE(element);
    const _AttributeDefinition* a = attribute(element, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->declaredValue, DeclaredValue::Cdata);
    EXPECT_EQ(a->defaultKind, DefaultKind::Implied);
  }
  struct Case {
    const char* name;
    DeclaredValue value;
    const char* tokens;
    DefaultKind kind;
    const char* defaultValue;
  };
  const Case cases[] = {
      {"CD", DeclaredValue::Cdata, "", DefaultKind::Required, ""},
      {"EN", DeclaredValue::Entity, "", DefaultKind::Current, ""},
      {"ES", DeclaredValue::Entities, "", DefaultKind::Conref, ""},
      {"ID", DeclaredValue::Id, "", DefaultKind::Implied, ""},
      {"IR", DeclaredValue::Idref, "", DefaultKind::Implied, ""},
      {"IRS", DeclaredValue::Idrefs, "", DefaultKind::Implied, ""},
      {"NA", DeclaredValue::Name, "", DefaultKind::Implied, ""},
      {"NAS", DeclaredValue::Names, "", DefaultKind::Implied, ""},
      {"NT", DeclaredValue::Nmtoken, "", DefaultKind::Implied, ""},
      {"NTS", DeclaredValue::Nmtokens, "", DefaultKind::Implied, ""},
      {"NU", DeclaredValue::Number, "", DefaultKind::Implied, ""},
      {"NUS", DeclaredValue::Numbers, "", DefaultKind::Implied, ""},
      {"NUT", DeclaredValue::Nutoken, "", DefaultKind::Implied, ""},
      {"NUTS", DeclaredValue::Nutokens, "", DefaultKind::Implied, ""},
      {"NO", DeclaredValue::Notation, "(tex|eqn)", DefaultKind::Value, "tex"},
      {"G", DeclaredValue::NameTokenGroup, "(x|y)", DefaultKind::Value, "x"},
      {"F", DeclaredValue::Cdata, "", DefaultKind::Value, "\"1\""},
  };
  const _Attribute* list = findAttributeList(doctype_, "R");
  ASSERT_NE(list, nullptr);
  // The repeated CD keeps its first definition; the second list for R is dropped.
  EXPECT_EQ(list->definitions.count(), int32_t(std::size(cases)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const _AttributeDefinition* a = attribute("R", c.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->declaredValue, c.value);
    // The numeric values are checked too, because describe prints enums as numbers.
    EXPECT_EQ(uint32_t(a->declaredValue), uint32_t(c.value));
    EXPECT_STREQ(a->tokens.c_str(), c.tokens);
    EXPECT_EQ(a->defaultKind, c.kind);
    EXPECT_STREQ(a->defaultValue.c_str(), c.defaultValue);
    EXPECT_EQ(a->fixed, std::string(c.name) == "F");
  }
  // Fixes the numbers of two enumerators, so that any reordering of DeclaredValue shows up here.
  EXPECT_EQ(uint32_t(attribute("R", "NUT")->declaredValue), 11u);
  EXPECT_EQ(uint32_t(attribute("R", "ES")->declaredValue), 15u);
  // OTHER came only in the second list for R, which was dropped.
  EXPECT_EQ(attribute("R", "OTHER"), nullptr);
}

// Identifier texts keep their quotes, and a notation declared as "eqn" is found as "EQN". The map
// keeps its name as written but is found as "MAP1". Its references come back in the set's order,
// which is not the order of declaration.
TEST_F(BuilderTest, NotationsAndShortReferences) {
  build("<!NOTATION tex SYSTEM \"tex.exe\">"
        "<!NOTATION eqn PUBLIC \"-//X//NOTATION Eqn//EN\">"
        "<!SHORTREF map1 \"&#TAB;\" tabent\n  '&#RE;' reent>"
        "<!USEMAP map1 (p|q)><!USEMAP #empty><!USEMAP map1 r>");
  const _Notation* tex = findNotation(doctype_, "tex");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->identifier.kind, _ExternalIdentifier::System);
  EXPECT_STREQ(tex->identifier.systemId.c_str(), "\"tex.exe\"");
  const _Notation* eqn = findNotation(doctype_, "EQN");
  ASSERT_NE(eqn, nullptr);
  EXPECT_EQ(eqn->identifier.kind, _ExternalIdentifier::Public);
  EXPECT_STREQ(eqn->identifier.publicId.c_str(), "\"-//X//NOTATION Eqn//EN\"");

  const _ShortReferenceMapping* map = findShortReferenceMap(doctype_, "MAP1");
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->name.c_str(), "map1");
  ASSERT_EQ(map->references.count(), 2);
  std::vector<std::string> entries;
  for (const _ShortReference* r : map->references) entries.push_back(std::string(r->delimiter.c_str()) + "=" + r->entity.c_str());
  EXPECT_EQ(entries, (std::vector<std::string>{"'&#RE;'=reent", "\"&#TAB;\"=tabent"}));

  // The set is keyed by map: the second use of map1 is not recorded.
  EXPECT_EQ(doctype_.shortReferenceUses.count(), 2);
  const _ShortReferenceUse* use = findShortReferenceUse(doctype_, "map1");
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->empty, 0u);
  EXPECT_STREQ(use->element.c_str(), "(p|q)");
  // The #empty use has no map name, so it is found by the empty name and carries 1 in empty.
  const _ShortReferenceUse* none = findShortReferenceUse(doctype_, "");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->empty, 1u);
}

// Parameter entity references are replaced by their texts inside name groups, models and attribute
// lists. So %heading; declares H1 and H2, and no element named HEADING is created.
TEST_F(BuilderTest, ParameterEntitiesInGroupsBuildTheirReplacement) {
  build("<!ENTITY % heading \"H1|H2\"><!ENTITY % inline \"#PCDATA|EM\">"
        "<!ENTITY % attrs 'id ID #IMPLIED'>"
        "<!ELEMENT (%heading;) - - (%inline;)*>"
        "<!ATTLIST (%heading;) %attrs; align (%heading;) H1>");
  for (const char* name : {"H1", "H2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(model(name), "(#PCDATA|EM)*");
    const _AttributeDefinition* id = attribute(name, "ID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->declaredValue, DeclaredValue::Id);
    const _AttributeDefinition* align = attribute(name, "ALIGN");
    ASSERT_NE(align, nullptr);
    EXPECT_STREQ(align->tokens.c_str(), "(H1|H2)");
  }
  EXPECT_EQ(element("HEADING"), nullptr);
  EXPECT_EQ(doctype_.elements.count(), 2);
}

// After the parse backtracks over a reference, the replacement of %m; must appear in the model
// only once, and the declarations that follow (AFTER, and P with %mini; as its minimization) must
// still be built.
TEST_F(BuilderTest, ReplacementReparsedAfterBacktrackingIsNotDoubled) {
  build("<!ENTITY % m \"(#PCDATA)\"> <!ELEMENT doc %m;> <!ELEMENT after - - EMPTY>"
        "<!ENTITY % mini \"- O\"><!ELEMENT p %mini; %m;>");
  EXPECT_EQ(model("DOC"), "(#PCDATA)");
  EXPECT_EQ(element("DOC")->declaredContent, DeclaredContent::ModelGroup);
  EXPECT_NE(element("AFTER"), nullptr);
  ASSERT_NE(element("P"), nullptr);
  EXPECT_TRUE(element("P")->endTagOmissible);
  EXPECT_EQ(model("P"), "(#PCDATA)");
}

// The bundled DTDs, built both ways (see build).
TEST_F(BuilderTest, BundledDefinitions) {
  for (const char* f : {"/examples/sgml/memo.dtd", "/examples/sgml/report.dtd"}) {
    SCOPED_TRACE(f);
    // Binary mode keeps the file's bytes unchanged, line ends included.
    std::ifstream in(std::string(SGML_SOURCE_DIR) + f, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    ASSERT_FALSE(all.str().empty());
    // Each file needs a fresh cache, because elements kept from the previous file would win over
    // this file's declarations of the same name.
    doctype_ = _DocTypeCache("test");
    build(all.str().c_str());
    // A loose check; the detailed checks are the comparison of the two ways inside build.
    EXPECT_GT(doctype_.elements.count(), 3);
  }
}

// Mixes comments, parameter entities that carry comments, an SDATA entity and an IGNORE marked
// section, whose element must not be built: only the twelve elements listed below exist.
TEST_F(BuilderTest, RealisticSubset) {
  build(R"(
<!-- A small memo type: parameter entities, comments, a marked section. -->
<!ENTITY % text "#PCDATA|em|code" -- phrase level -->
<!ENTITY % block "p|list">
<!ENTITY copy SDATA "[copy  ]">
<!ENTITY % version "1.0">
<!ELEMENT memo - - (head, body) +(note)>
<!ELEMENT head O O (to+ & from & date?)>
<!ELEMENT (to|from|date) - O (%text;)*>
<!ELEMENT body - O (%block;)+ -(memo)>
<!ELEMENT p - O (%text;|list)* -(p)>
<!ELEMENT list - - (item+)>
<!ELEMENT item - O (%text;)*>
<!ELEMENT (em|code) - - (#PCDATA)>
<!ELEMENT note - - CDATA>
<![ IGNORE [ <!ELEMENT ignored - - EMPTY> ]]>
<!ATTLIST memo
          id       ID                #IMPLIED
          status   (draft|final)     draft
          version  CDATA             #FIXED "%version;">
<!ATTLIST list type (bullet|number) bullet>
<!NOTATION png SYSTEM "png">
<!SHORTREF memomap "&#RE;" nl>
<!USEMAP memomap memo>
)");
  struct Expected {
    const char* name;
    bool start, end;
    DeclaredContent content;
    const char* model;
  };
  // MEMO's +(note) is rewritten around HEAD and BODY. BODY's -(memo) and P's -(p) name no member
  // of their or-groups, so those models stay as their entities expanded them.
  const Expected expected[] = {
      {"BODY", false, true, DeclaredContent::ModelGroup, "(P|LIST)+"},
      {"CODE", false, false, DeclaredContent::ModelGroup, "(#PCDATA)"},
      {"DATE", false, true, DeclaredContent::ModelGroup, "(#PCDATA|EM|CODE)*"},
      {"EM", false, false, DeclaredContent::ModelGroup, "(#PCDATA)"},
      {"FROM", false, true, DeclaredContent::ModelGroup, "(#PCDATA|EM|CODE)*"},
      {"HEAD", true, true, DeclaredContent::ModelGroup, "(TO+&FROM&DATE?)"},
      {"ITEM", false, true, DeclaredContent::ModelGroup, "(#PCDATA|EM|CODE)*"},
      {"LIST", false, false, DeclaredContent::ModelGroup, "(ITEM+)"},
      {"MEMO", false, false, DeclaredContent::ModelGroup, "(((NOTE)*,(HEAD,(NOTE)*)),((NOTE)*,(BODY,(NOTE)*)))"},
      {"NOTE", false, false, DeclaredContent::Cdata, "CDATA"},
      {"P", false, true, DeclaredContent::ModelGroup, "(#PCDATA|EM|CODE|LIST)*"},
      {"TO", false, true, DeclaredContent::ModelGroup, "(#PCDATA|EM|CODE)*"},
  };
  ASSERT_EQ(doctype_.elements.count(), int32_t(std::size(expected)));
  int32_t i = 0;
  for (const Expected& x : expected) {
    SCOPED_TRACE(x.name);
    const _Element* e = doctype_.elements[i++];  // elements are in ascending name order
    EXPECT_STREQ(e->name.c_str(), x.name);
    EXPECT_EQ(bool(e->startTagOmissible), x.start);
    EXPECT_EQ(bool(e->endTagOmissible), x.end);
    EXPECT_EQ(e->declaredContent, x.content);
    EXPECT_STREQ(e->contentModel.c_str(), x.model);
  }
  ASSERT_NE(attribute("MEMO", "STATUS"), nullptr);
  EXPECT_STREQ(attribute("MEMO", "STATUS")->tokens.c_str(), "(draft|final)");
  EXPECT_STREQ(attribute("MEMO", "STATUS")->defaultValue.c_str(), "draft");
  ASSERT_NE(attribute("MEMO", "VERSION"), nullptr);
  // %version; is replaced inside the literal, and the default keeps its quotes.
  EXPECT_STREQ(attribute("MEMO", "VERSION")->defaultValue.c_str(), "\"1.0\"");
  EXPECT_EQ(attribute("MEMO", "ID")->declaredValue, DeclaredValue::Id);
  EXPECT_EQ(attribute("LIST", "TYPE")->declaredValue, DeclaredValue::NameTokenGroup);
  EXPECT_NE(findNotation(doctype_, "png"), nullptr);
  EXPECT_NE(findShortReferenceMap(doctype_, "memomap"), nullptr);
  EXPECT_STREQ(findShortReferenceUse(doctype_, "memomap")->element.c_str(), "memo");
  ASSERT_NE(findEntity(doctype_, _Entity::General, "COPY"), nullptr);
  EXPECT_EQ(findEntity(doctype_, _Entity::General, "COPY")->textKind, _Entity::Sdata);
  // An entity's text is stored without its quotes and with its case as written, while the entity
  // itself is found by "TEXT" ignoring case.
  EXPECT_EQ(findEntity(doctype_, _Entity::Parameter, "TEXT")->text, stl::String("#PCDATA|em|code"));
}

}  // namespace
