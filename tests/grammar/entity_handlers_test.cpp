#include "grammar/entity_handlers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "doctype/doctype.h"
#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"
#include "tests/support/tree_dump.h"

namespace {

// Keeps every message as "severity: text".
class RecordingMessenger : public ParseMessenger {
 public:
  void report(const ParseRule* rule, ParseSession&, ParseNode*) override {
    messages.push_back("8: Expecting " + std::string(rule->name()->c_str()));
  }
  void message(uint32_t severity, ParseNode*, const stl::String& text) override {
    messages.push_back(std::to_string(severity) + ": " + text.c_str());
  }
  std::vector<std::string> messages;
};

// One parse as the driver runs it: session text, grammar, document type and
// messenger, the start rule with the top-level flags, then the compaction.
struct Parse {
  Parse(SGMLrules& rules, ParseRule& start, const char* text, _DocTypeCache* doctype, bool withMessenger = true) {
    session.text = text;
    session.rules = &rules;
    session.doctype = doctype;
    session.messenger = withMessenger ? &messenger : nullptr;
    result = start.parse(session, &root, parse::TopLevelFlags, nullptr);
    compactTree(rules, &root);
  }
  std::string text() const { return session.text.c_str(); }
  std::string tree() const { return testsupport::dumpChildren(&root); }

  ParseSession session;
  ParseNode root{std::make_unique<_Storage>()};
  RecordingMessenger messenger;
  int32_t result = 0;
};

class EntityHandlersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rules_ = new SGMLrules(); }
  static void TearDownTestSuite() {
    delete rules_;
    rules_ = nullptr;
  }

  // Parses text as a declaration subset into doctype.
  std::unique_ptr<Parse> subset(const char* text, _DocTypeCache* doctype, bool withMessenger = true) {
    return std::make_unique<Parse>(*rules_, *rules_->documentTypeDeclarationSubset, text, doctype, withMessenger);
  }
  std::unique_ptr<Parse> subset(const char* text) { return subset(text, &doctype_); }

  const _Entity* parameter(const char* name) const { return findEntity(doctype_, _Entity::Parameter, name); }
  const _Entity* general(const char* name) const { return findEntity(doctype_, _Entity::General, name); }

  static SGMLrules* rules_;
  _DocTypeCache doctype_{"test"};
};

SGMLrules* EntityHandlersTest::rules_ = nullptr;

TEST_F(EntityHandlersTest, FirstDeclarationWinsWithinEachEntityType) {
  auto p = subset("<!ENTITY x \"one\"><!ENTITY X \"two\">"
                  "<!ENTITY % x \"three\"><!ENTITY % X \"four\"><!ENTITY % x 'five'>");
  ASSERT_EQ(p->result, parse::Match);
  EXPECT_EQ(doctype_.entities.count(), 2);
  ASSERT_NE(general("x"), nullptr);
  EXPECT_STREQ(general("x")->text.c_str(), "one");
  ASSERT_NE(parameter("X"), nullptr);
  EXPECT_STREQ(parameter("X")->text.c_str(), "three");
}

TEST_F(EntityHandlersTest, RecordsEachFormOfDeclaration) {
  struct Case {
    const char* declaration;
    uint32_t type;
    const char* name;
    uint32_t kind;
    const char* text;
  };
  const Case cases[] = {
      {"<!ENTITY % p \"a 'b' c\">", _Entity::Parameter, "P", _Entity::ParameterLiteral, "a 'b' c"},
      {"<!ENTITY % p 'say \"hi\"'>", _Entity::Parameter, "P", _Entity::ParameterLiteral, "say \"hi\""},
      {"<!ENTITY e \"\">", _Entity::General, "E", _Entity::ParameterLiteral, ""},
      {"<!entity %\tTab\n'x'>", _Entity::Parameter, "TAB", _Entity::ParameterLiteral, "x"},
      {"<!ENTITY #DEFAULT \"d\">", _Entity::General, "#DEFAULT", _Entity::ParameterLiteral, "d"},
      {"<!ENTITY lt CDATA \"<\">", _Entity::General, "LT", _Entity::Cdata, "<"},
      {"<!ENTITY amp sdata '[amp ]'>", _Entity::General, "AMP", _Entity::Sdata, "[amp ]"},
      {"<!ENTITY e PI \"\">", _Entity::General, "E", _Entity::Pi, ""},
      {"<!ENTITY e STARTTAG \"b\">", _Entity::General, "E", _Entity::StartTag, "b"},
      {"<!ENTITY e ENDTAG \"b\">", _Entity::General, "E", _Entity::EndTag, "b"},
      {"<!ENTITY e MS \"x\">", _Entity::General, "E", _Entity::Ms, "x"},
      {"<!ENTITY e MD \"x\">", _Entity::General, "E", _Entity::Md, "x"},
      {"<!ENTITY pic SYSTEM \"pic.gif\" NDATA gif>", _Entity::General, "PIC", _Entity::External, "NDATA gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    _DocTypeCache doctype("t");
    auto p = subset(c.declaration, &doctype);
    ASSERT_EQ(p->result, parse::Match);
    EXPECT_EQ(p->session.position, p->session.text.length());
    const _Entity* e = findEntity(doctype, c.type, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->textKind, c.kind);
    EXPECT_STREQ(e->text.c_str(), c.text);
  }
}

TEST_F(EntityHandlersTest, RecordsExternalIdentifiers) {
  auto p = subset("<!ENTITY % s SYSTEM \"s.ent\">"
                  "<!ENTITY % p PUBLIC \"-//X//ENTITIES P//EN\" 'p.ent'>");
  ASSERT_EQ(p->result, parse::Match);
  ASSERT_NE(parameter("S"), nullptr);
  EXPECT_EQ(parameter("S")->textKind, _Entity::External);
  EXPECT_EQ(parameter("S")->identifier.kind, _ExternalIdentifier::System);
  EXPECT_STREQ(parameter("S")->identifier.systemId.c_str(), "\"s.ent\"");
  EXPECT_STREQ(parameter("S")->text.c_str(), "");
  ASSERT_NE(parameter("P"), nullptr);
  EXPECT_EQ(parameter("P")->identifier.kind, _ExternalIdentifier::Public);
  EXPECT_STREQ(parameter("P")->identifier.publicId.c_str(), "\"-//X//ENTITIES P//EN\"");
  EXPECT_STREQ(parameter("P")->identifier.systemId.c_str(), "'p.ent'");
}

TEST_F(EntityHandlersTest, ReplacedReferenceIsParsedInItsPlaceAndLeavesNoNode) {
  auto p = subset("<!ENTITY % decl '<!ENTITY inner \"i\">'><!ENTITY % empty \"\">%decl; %empty;"
                  "<!ENTITY after \"a\">");
  ASSERT_EQ(p->result, parse::Match);
  EXPECT_NE(general("INNER"), nullptr);
  EXPECT_NE(general("AFTER"), nullptr);
  EXPECT_EQ(p->tree().find("[60]"), std::string::npos) << p->tree();
  EXPECT_TRUE(p->messenger.messages.empty());
}

TEST_F(EntityHandlersTest, UnknownReferencesAreReportedWithTheUpperCasedName) {
  // A general entity does not stand in for a parameter entity of its name.
  auto p = subset("<!ENTITY gen \"g\"> %nope; %gen;");
  ASSERT_EQ(p->result, parse::Match);
  EXPECT_EQ(p->messenger.messages, (std::vector<std::string>{"8: Unknown parameter entity reference \"NOPE\".",
                                                             "8: Unknown parameter entity reference \"GEN\"."}));
  // A reference that was not replaced stays in the tree.
  EXPECT_NE(p->tree().find("[60]"), std::string::npos);
}

TEST_F(EntityHandlersTest, WithoutDocumentTypeEveryReferenceIsUnknown) {
  auto p = subset("<!ENTITY % a \"x\"> %a;", nullptr);
  EXPECT_EQ(p->result, parse::Match);
  EXPECT_EQ(p->messenger.messages, (std::vector<std::string>{"8: Unknown parameter entity reference \"A\"."}));
}

TEST_F(EntityHandlersTest, GeneralEntityTextIsInsertedAndSkipped) {
  Parse p(*rules_, *rules_->sgmlSubdocumentEntity,
          "<!DOCTYPE d [<!ENTITY e \"<x>\"><!ENTITY % p \"P\">]><d>a&e;b&nope;c&p;d</d>", &doctype_);
  ASSERT_EQ(p.result, parse::Match) << testing::PrintToString(p.messenger.messages);
  // The text stands in the input right after the reference, but no node of
  // the instance holds it: it was not parsed.
  EXPECT_NE(p.text().find("a&e;<x>b"), std::string::npos) << p.text();
  ParseNode* instance = parse::findFirst(&p.root, rules_->documentInstanceSet.get());
  ASSERT_NE(instance, nullptr);
  const std::string dump = testsupport::dump(instance->firstChild());
  EXPECT_EQ(dump.find("<x>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"b\""), std::string::npos) << dump;
  // A parameter entity does not stand in for a general entity of its name.
  EXPECT_EQ(p.messenger.messages, (std::vector<std::string>{"8: Unknown general entity reference \"NOPE\".",
                                                            "8: Unknown general entity reference \"P\"."}));
}

TEST_F(EntityHandlersTest, ParameterReferencesInsideLiteralsAreReplaced) {
  struct Case {
    const char* literal;
    const char* text;
  };
  const Case cases[] = {
      {"x%a;y", "xAAy"},               // with ";"
      {"x%a y", "xAA y"},              // without ";": the character after the name stays
      {"%a%a;", "AAAA"},               // back to back
      {"%nest;", "NAAN"},              // a replacement's own references are replaced too
      {"%(g)a;", "AA"},                // a name group before the name
      {"&a; &g;", "&a; &g;"},          // general entity references stay
      {"%g;", "%g;"},                  // a general entity of the name is not a parameter entity
      {"%ext;", "%ext;"},              // an external entity is not read into a literal
      {"5% off %1 %", "5% off %1 %"},  // "%" before no name
      {"%zz;", "%zz;"},                // unknown: stays, without a message
      // A group that does not close, then one that a replacement brings
      // where the first was looked for in vain.
      {"%(x %grp;", "%(x AA"},
  };
  // NEST and GRP are declared before A: their literals keep "%a;" until
  // R's literal replaces them and scans the replacement again.
  const std::string declarations =
      "<!ENTITY % nest \"N%a;N\"><!ENTITY % grp \"%(b)a;\"><!ENTITY % a \"AA\"><!ENTITY g \"G\">"
      "<!ENTITY % ext SYSTEM \"e.ent\">";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    _DocTypeCache doctype("t");
    auto p = subset((declarations + "<!ENTITY % r \"" + c.literal + "\">").c_str(), &doctype);
    ASSERT_EQ(p->result, parse::Match);
    const _Entity* e = findEntity(doctype, _Entity::Parameter, "R");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text.c_str(), c.text);
    EXPECT_TRUE(p->messenger.messages.empty());
  }
}

// Replacing references inside a literal by erasing and inserting in place,
// reading on from the start of each replacement: what the handler must
// give, however it gets there. False where more than `most` replacements
// were made (the case is left out: the real bound is far larger).
bool replacedInPlace(std::string& text, const std::map<std::string, std::string>& entities, int most) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto nameCharacter = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
  int replacements = 0;
  for (size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p)) {
    size_t i = p + 1;
    if (i < text.size() && text[i] == '(') {
      const size_t close = text.find(')', i);
      i = close == std::string::npos ? text.size() : close + 1;
    }
    if (i >= text.size() || !letter(text[i])) {
      ++p;
      continue;
    }
    size_t j = i;
    while (j < text.size() && nameCharacter(text[j])) ++j;
    std::string name = text.substr(i, j - i);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto e = entities.find(name);
    if (e == entities.end()) {
      ++p;
      continue;
    }
    if (++replacements > most) return false;
    text.erase(p, j - p);
    if (p < text.size() && text[p] == ';') text.erase(p, 1);
    text.insert(p, e->second);
  }
  return true;
}

// Literals and entity texts made at random of names, "%", ";", name groups
// and other bytes, declared in random order: every parameter entity's text
// is what replacing in place gives, names running on from a replacement
// into the text after it included.
TEST_F(EntityHandlersTest, LiteralsAreReplacedAsInPlace) {
  const char* pieces[] = {"a", "b", "ab", "c", "%", "%", ";", "(", ")", " ", "x", "-", "1", "%a", "%b;", "%(c)", "%(", "%(b"};
  const char* names[] = {"a", "b", "ab", "c", "bc"};
  uint32_t state = 3;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  auto literal = [&]() {
    std::string t;
    for (uint32_t n = next(12); n > 0; --n) t += pieces[next(sizeof pieces / sizeof pieces[0])];
    return t;
  };
  int compared = 0;
  for (int k = 0; k < 400; ++k) {
    std::string declarations;
    std::map<std::string, std::string> declared;  // upper-cased name: text
    bool kept = true;
    for (uint32_t n = 1 + next(5); n > 0 && kept; --n) {
      const std::string name = names[next(sizeof names / sizeof names[0])];
      std::string text = literal();
      declarations += "<!ENTITY % " + name + " \"" + text + "\">";
      std::string upper = name;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      kept = replacedInPlace(text, declared, 200);
      declared.emplace(upper, text);  // the first declaration of a name holds
    }
    std::string r = literal();
    declarations += "<!ENTITY % r \"" + r + "\">";
    if (!kept || !replacedInPlace(r, declared, 200)) continue;
    SCOPED_TRACE(declarations);
    _DocTypeCache doctype("t");
    auto p = subset(declarations.c_str(), &doctype);
    ASSERT_EQ(p->result, parse::Match);
    const _Entity* e = findEntity(doctype, _Entity::Parameter, "R");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text.c_str(), size_t(e->text.length())), r);
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

TEST_F(EntityHandlersTest, SelfReferenceInSubsetStopsAtTheDepthLimit) {
  struct Case {
    const char* subset;
    const char* message;
  };
  const Case cases[] = {
      {"<!ENTITY % a \"%a;\"> %a; <!ENTITY lost \"l\">", "16: Entity \"A\" nested too deeply, unable to continue."},
      // B's literal takes in A's text, "%b; ": B refers to itself.
      {"<!ENTITY % a \"%b; \"><!ENTITY % b \" %a;\"> %a; <!ENTITY lost \"l\">",
       "16: Entity \"B\" nested too deeply, unable to continue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subset);
    _DocTypeCache doctype("t");
    auto p = subset(c.subset, &doctype);
    EXPECT_EQ(p->result, parse::Error);
    ASSERT_FALSE(p->messenger.messages.empty());
    EXPECT_EQ(p->messenger.messages.front(), c.message);
    EXPECT_EQ(findEntity(doctype, _Entity::General, "LOST"), nullptr);
    // Without a messenger the parse stops all the same.
    _DocTypeCache quiet("t");
    EXPECT_EQ(subset(c.subset, &quiet, false)->result, parse::Error);
  }
}

TEST_F(EntityHandlersTest, SelfReferenceInLiteralStopsAtTheLimit) {
  // Each entity's own literal keeps the reference (it is not declared yet
  // when it is read); the literal of R then replaces it again and again.
  const char* subsets[] = {
      "<!ENTITY % a \"%a;\"><!ENTITY % r \"%a;\">",
      "<!ENTITY % a \"x%a;\"><!ENTITY % r \"%a;\">",
      "<!ENTITY % a \"%b;\"><!ENTITY % b \"%a;%a;\"><!ENTITY % r \"%a;\">",
      // Each replacement brings a name group's ")" and then a "%(" with no
      // ")" after it.
      "<!ENTITY % a \"%((x)%((y%a;tail\"><!ENTITY % r \"%a;\">",
  };
  for (const char* text : subsets) {
    SCOPED_TRACE(text);
    _DocTypeCache doctype("t");
    auto p = subset(text, &doctype);
    EXPECT_EQ(p->result, parse::Error);
    ASSERT_EQ(p->messenger.messages.size(), 1u);
    const std::string& m = p->messenger.messages[0];
    EXPECT_EQ(m.rfind("16: Entity \"", 0), 0u) << m;
    EXPECT_NE(m.find("\" makes a literal too long, unable to continue."), std::string::npos) << m;
    EXPECT_EQ(findEntity(doctype, _Entity::Parameter, "R"), nullptr);
  }
}

// A base directory with a catalog and entity files.
class ExternalEntityTest : public EntityHandlersTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/entity_handlers_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    doctype_.directory = (dir_ + "/").c_str();
    write("catalog",
          "-- a comment line --\n"
          "PUBLIC \"-//T//ENTITIES One//EN\"   one.ent   \n"
          "SYSTEM \"-//T//ENTITIES Two//EN\" two.ent\r\n"
          "public \"three.ent\" three.ent\n");
    write("one.ent", "<!ELEMENT one - - EMPTY><!ENTITY % fromone \"1\">");
    static const char two[] = "<!ENTITY % fromtwo \"2\">\0<!ENTITY % hidden \"h\">";
    write("two.ent", std::string(two, sizeof two - 1));
    write("three.ent", "<!ENTITY % fromthree \"3\">");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const char* name, const std::string& content) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }

  std::string dir_;
};

TEST_F(ExternalEntityTest, ReadsTheFileTheCatalogNames) {
  auto p = subset("<!ENTITY % one PUBLIC \"-//T//ENTITIES One//EN\">"
                  "<!ENTITY % two PUBLIC \"-//T//ENTITIES Two//EN\" \"ignored.ent\">"
                  "<!ENTITY % three SYSTEM \"three.ent\">"
                  "%one; %two; %three;<!ENTITY % last \"z\">");
  ASSERT_EQ(p->result, parse::Match);
  EXPECT_TRUE(p->messenger.messages.empty()) << testing::PrintToString(p->messenger.messages);
  // A catalog line with trailing blanks, one that starts with SYSTEM for a
  // public identifier and ends in CR LF, and a system identifier.
  EXPECT_NE(parameter("FROMONE"), nullptr);
  EXPECT_NE(parameter("FROMTWO"), nullptr);
  EXPECT_NE(parameter("FROMTHREE"), nullptr);
  EXPECT_NE(parameter("LAST"), nullptr);
  // A file is taken up to its first NUL byte.
  EXPECT_EQ(parameter("HIDDEN"), nullptr);
  EXPECT_EQ(p->tree().find("[60]"), std::string::npos) << p->tree();
}

TEST_F(ExternalEntityTest, ReportsWhatCannotBeLoaded) {
  std::filesystem::create_directory(dir_ + "/dir.ent");
  write("catalog", "SYSTEM \"dir\" dir.ent\nPUBLIC \"-//T//ENTITIES Gone//EN\" gone.ent\n");
  auto p = subset("<!ENTITY % none PUBLIC \"-//T//ENTITIES None//EN\">"
                  "<!ENTITY % gone PUBLIC \"-//T//ENTITIES Gone//EN\">"
                  "<!ENTITY % dir SYSTEM \"dir\">"
                  "<!ENTITY % bare SYSTEM>"
                  "%none; %gone; %dir; %bare; <!ENTITY % last \"z\">");
  ASSERT_EQ(p->result, parse::Match);
  EXPECT_EQ(p->messenger.messages,
            (std::vector<std::string>{
                "8: Unable to load external entity reference \"\"-//T//ENTITIES None//EN\"\" corresponding to .",
                "8: Unable to load external entity reference \"\"-//T//ENTITIES Gone//EN\"\" corresponding to "
                "gone.ent.",
                "8: Unable to load external entity reference \"\"dir\"\" corresponding to dir.ent.",
                "8: Unable to load external entity reference \"\" corresponding to ."}));
  EXPECT_NE(parameter("LAST"), nullptr);
}

TEST_F(ExternalEntityTest, ExternalEntitiesThatIncludeThemselvesStop) {
  write("catalog", "SYSTEM \"self.ent\" self.ent\nSYSTEM \"a.ent\" a.ent\n");
  write("self.ent", "<!ENTITY % again \"x\"> %self;");
  // An external entity is not read into a literal, so B keeps "%a;" and
  // the references alternate: A, B, A, ...
  write("a.ent", " %b; ");
  struct Case {
    const char* subset;
    const char* message;
  };
  const Case cases[] = {
      {"<!ENTITY % self SYSTEM \"self.ent\"> %self;", "16: Entity \"SELF\" nested too deeply, unable to continue."},
      {"<!ENTITY % a SYSTEM \"a.ent\"><!ENTITY % b \"%a;\"> %a;",
       "16: Entity \"A\" nested too deeply, unable to continue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subset);
    _DocTypeCache doctype("t");
    doctype.directory = doctype_.directory;
    auto p = subset(c.subset, &doctype);
    EXPECT_EQ(p->result, parse::Error);
    ASSERT_FALSE(p->messenger.messages.empty());
    EXPECT_EQ(p->messenger.messages.front(), c.message);
  }
}

}  // namespace
