/*
 * Tests the document type cache: the defaults of fresh declaration records, the sort order of each
 * record set, first-declaration-wins insertion with case-insensitive keys, entities keyed by both
 * type and name, deep copying, and merging by appended copies. The helpers build owned element and
 * entity records that the tests pass to each set's insert, which takes them only when no equal key
 * is already stored. The keys helper reads a set back in stored order, so one comparison checks
 * both membership and order. Lookups go through free functions such as findElement and findEntity
 * on a _DocTypeCache.
 */
#include "doctype/doctype.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Makes an element whose declared content is a model group; the content model text is only carried
// here, never parsed.
std::unique_ptr<_Element> element(const char* name, const char* model) {
  auto e = std::make_unique<_Element>();
  e->name = name;
  e->declaredContent = DeclaredContent::ModelGroup;
  e->contentModel = model;
  return e;
}

// The type argument is _Entity::General or _Entity::Parameter, passed as a plain uint32_t.
std::unique_ptr<_Entity> entity(uint32_t type, const char* name, const char* text) {
  auto e = std::make_unique<_Entity>();
  e->entityType = type;
  e->name = name;
  e->text = text;
  return e;
}

// Walks the set in its stored order and keeps stl::setKey of each record, so the result shows
// order as well as contents.
template <typename T>
std::vector<std::string> keys(const stl::_set<T>& set) {
  std::vector<std::string> out;
  for (T* p : set) out.push_back(stl::setKey(*p));
  return out;
}

// A default-built record has Any content, rank 0, neither tag omissible, a Public identifier kind,
// and a short reference use flagged empty.
TEST(DocTypeTest, NewRecordsStartAsDeclared) {
  _Element e;
  EXPECT_EQ(e.declaredContent, DeclaredContent::Any);
  EXPECT_EQ(e.rank, 0u);
  EXPECT_FALSE(e.startTagOmissible);
  EXPECT_FALSE(e.endTagOmissible);
  _ExternalIdentifier id;
  EXPECT_EQ(id.kind, uint32_t(_ExternalIdentifier::Public));
  _ShortReferenceUse use;
  EXPECT_EQ(use.empty, 1u);
  // Pins the enumerator's numeric value, so reordering DeclaredValue fails here.
  EXPECT_EQ(static_cast<uint32_t>(DeclaredValue::Entities), 15u);
  _DocTypeCache d("$$SGMLINTERNAL$$");
  EXPECT_STREQ(d.name.c_str(), "$$SGMLINTERNAL$$");
  EXPECT_TRUE(d.directory.empty());
}

TEST(DocTypeTest, ElementsAscendOtherSetsDescend) {
  _DocTypeCache d("t");
  // Elements sort ascending ignoring case: "body" lands between "A" and "LIST", where a byte
  // comparison would put it after "P".
  for (const char* n : {"P", "A", "LIST", "body"}) ASSERT_TRUE(d.elements.insert(element(n, "(#PCDATA)")));
  EXPECT_EQ(keys(d.elements), (std::vector<std::string>{"A", "body", "LIST", "P"}));

  for (const char* n : {"P", "A", "LIST", "body"}) {
    auto a = std::make_unique<_Attribute>();
    a->element = n;
    ASSERT_TRUE(d.attributeLists.insert(a));
    auto m = std::make_unique<_ShortReferenceMapping>();
    m->name = n;
    ASSERT_TRUE(d.shortReferenceMaps.insert(m));
    auto u = std::make_unique<_ShortReferenceUse>();
    u->map = n;
    ASSERT_TRUE(d.shortReferenceUses.insert(u));
    auto no = std::make_unique<_Notation>();
    no->name = n;
    ASSERT_TRUE(d.notations.insert(no));
  }
  // The other four sets keep the reverse of the element order, still ignoring case.
  const std::vector<std::string> descending{"P", "LIST", "body", "A"};
  EXPECT_EQ(keys(d.attributeLists), descending);
  EXPECT_EQ(keys(d.shortReferenceMaps), descending);
  EXPECT_EQ(keys(d.shortReferenceUses), descending);
  EXPECT_EQ(keys(d.notations), descending);
}

TEST(DocTypeTest, FirstDeclarationWinsIgnoringCase) {
  _DocTypeCache d("t");
  ASSERT_TRUE(d.elements.insert(element("PARA", "(A)")));
  auto second = element("para", "(B)");
  // Insert takes the unique_ptr by reference and only moves from it on success, so a refused
  // record is still owned by second.
  EXPECT_FALSE(d.elements.insert(second));
  ASSERT_TRUE(second) << "a refused record stays with the caller";
  ASSERT_EQ(d.elements.count(), 1);
  // The probe's case is ignored as well, and the whole key must match: the prefix "PAR" finds
  // nothing.
  for (const char* probe : {"PARA", "para", "Para"}) {
    SCOPED_TRACE(probe);
    _Element* e = findElement(d, probe);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->contentModel.c_str(), "(A)");
  }
  EXPECT_EQ(findElement(d, "PAR"), nullptr);

  // A use declaration is keyed by its map: a second one for the same map is dropped.
  auto u1 = std::make_unique<_ShortReferenceUse>();
  u1->empty = 0;
  u1->map = "M";
  u1->element = "A";
  auto u2 = std::make_unique<_ShortReferenceUse>();
  u2->empty = 0;
  u2->map = "m";
  u2->element = "B";
  ASSERT_TRUE(d.shortReferenceUses.insert(u1));
  // "m" equals "M" ignoring case, so u2 is refused even though its element differs; the element is
  // not part of the key.
  EXPECT_FALSE(d.shortReferenceUses.insert(u2));
  ASSERT_NE(findShortReferenceUse(d, "M"), nullptr);
  EXPECT_STREQ(findShortReferenceUse(d, "M")->element.c_str(), "A");
}

TEST(DocTypeTest, GeneralAndParameterEntitiesOfOneNameAreBothKept) {
  _DocTypeCache d("t");
  // The order of a real DTD: the ISO general entity first, the parameter one after.
  ASSERT_TRUE(d.entities.insert(entity(_Entity::General, "SECT", "&#167;")));
  // The same name under the other type is accepted, so an entity's key joins type and name.
  ASSERT_TRUE(d.entities.insert(entity(_Entity::Parameter, "SECT", "heading, header?, p*")));
  for (const char* n : {"A", "Z", "M"}) {
    ASSERT_TRUE(d.entities.insert(entity(_Entity::General, n, "g")));
    ASSERT_TRUE(d.entities.insert(entity(_Entity::Parameter, n, "p")));
  }
  // First wins within each type.
  EXPECT_FALSE(d.entities.insert(entity(_Entity::General, "sect", "late")));
  EXPECT_FALSE(d.entities.insert(entity(_Entity::Parameter, "Sect", "late")));
  // SECT gives 2 records and A, Z and M give 2 each, making 8; the two late inserts added nothing.
  EXPECT_EQ(d.entities.count(), 8);

  _Entity* g = findEntity(d, _Entity::General, "sect");
  _Entity* p = findEntity(d, _Entity::Parameter, "SECT");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(g->text.c_str(), "&#167;");
  EXPECT_STREQ(p->text.c_str(), "heading, header?, p*");
  for (const char* n : {"A", "Z", "M"}) {
    SCOPED_TRACE(n);
    ASSERT_NE(findEntity(d, _Entity::General, n), nullptr);
    ASSERT_NE(findEntity(d, _Entity::Parameter, n), nullptr);
    EXPECT_STREQ(findEntity(d, _Entity::General, n)->text.c_str(), "g");
    EXPECT_STREQ(findEntity(d, _Entity::Parameter, n)->text.c_str(), "p");
  }
  EXPECT_EQ(findEntity(d, _Entity::Parameter, "B"), nullptr);

  // Only one type present: the other type's lookup misses.
  _DocTypeCache only("t");
  ASSERT_TRUE(only.entities.insert(entity(_Entity::General, "X", "g")));
  // A general entity named X does not answer a parameter lookup for X.
  EXPECT_EQ(findEntity(only, _Entity::Parameter, "X"), nullptr);
}

TEST(DocTypeTest, ManyEntitiesInAnyOrderAreAllFound) {
  _DocTypeCache d("t");
  std::vector<std::string> names;
  // Appending to a named string keeps g++ 12 from a false -Wrestrict on "E" + temporary.
  for (int i = 0; i < 150; ++i) {
    std::string name = "E";
    name += std::to_string((i * 97) % 150);
    names.push_back(name);
  }
  for (const std::string& n : names) {
    // Parameter goes in before general here, the reverse of the earlier test, so insertion order
    // cannot decide where each type sorts.
    ASSERT_TRUE(d.entities.insert(entity(_Entity::Parameter, n.c_str(), "p")));
    ASSERT_TRUE(d.entities.insert(entity(_Entity::General, n.c_str(), "g")));
  }
  ASSERT_EQ(d.entities.count(), 300);
  // Every adjacent pair must be strictly ordered, so the 300 records are sorted with no two equal
  // keys.
  for (int32_t i = 1; i < d.entities.count(); ++i)
    ASSERT_TRUE(stl::goesAfter(*d.entities[i], *d.entities[i - 1])) << "out of order at " << i;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    ASSERT_NE(findEntity(d, _Entity::General, n.c_str()), nullptr);
    ASSERT_NE(findEntity(d, _Entity::Parameter, n.c_str()), nullptr);
    EXPECT_STREQ(findEntity(d, _Entity::General, n.c_str())->text.c_str(), "g");
    EXPECT_STREQ(findEntity(d, _Entity::Parameter, n.c_str())->text.c_str(), "p");
  }
}

TEST(DocTypeTest, CopyIsDeepAndKeepsOrder) {
  auto d = std::make_unique<_DocTypeCache>("orig");
  d->directory = "base/";
  for (const char* n : {"B", "A", "C"}) ASSERT_TRUE(d->elements.insert(element(n, "(X)")));
  ASSERT_TRUE(d->entities.insert(entity(_Entity::Parameter, "E", "p")));
  ASSERT_TRUE(d->entities.insert(entity(_Entity::General, "E", "g")));
  auto list = std::make_unique<_Attribute>();
  list->element = "A";
  auto def = std::make_unique<_AttributeDefinition>();
  def->name = "ID";
  def->declaredValue = DeclaredValue::Id;
  ASSERT_TRUE(list->definitions.insert(def));
  ASSERT_TRUE(d->attributeLists.insert(list));
  auto map = std::make_unique<_ShortReferenceMapping>();
  map->name = "m";
  auto ref = std::make_unique<_ShortReference>();
  ref->delimiter = "\"&#RS;\"";
  ref->entity = "ps";
  ASSERT_TRUE(map->references.insert(ref));
  ASSERT_TRUE(d->shortReferenceMaps.insert(map));

  // The original is changed and then destroyed after copying; the checks below only pass if the
  // copy owns separate records down to the nested definitions and references.
  _DocTypeCache copy(*d);
  // Change and then destroy the original: the copy must not share anything.
  findElement(*d, "A")->contentModel = "(CHANGED)";
  findAttributeList(*d, "A")->definitions[0]->name = "CHANGED";
  d.reset();

  EXPECT_STREQ(copy.name.c_str(), "orig");
  EXPECT_STREQ(copy.directory.c_str(), "base/");
  EXPECT_EQ(keys(copy.elements), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_STREQ(findElement(copy, "A")->contentModel.c_str(), "(X)");
  // Nested attribute definitions are copied too and are still found by lowercase names.
  ASSERT_NE(findAttributeList(copy, "a"), nullptr);
  _AttributeDefinition* id = findAttributeDefinition(*findAttributeList(copy, "a"), "id");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->declaredValue, DeclaredValue::Id);
  ASSERT_NE(findEntity(copy, _Entity::General, "E"), nullptr);
  EXPECT_STREQ(findEntity(copy, _Entity::General, "E")->text.c_str(), "g");
  EXPECT_STREQ(findEntity(copy, _Entity::Parameter, "E")->text.c_str(), "p");
  ASSERT_NE(findShortReferenceMap(copy, "M"), nullptr);
  ASSERT_EQ(findShortReferenceMap(copy, "M")->references.count(), 1);
  EXPECT_STREQ(findShortReferenceMap(copy, "M")->references[0]->entity.c_str(), "ps");

  // Assignment replaces what was there.
  _DocTypeCache other("other");
  ASSERT_TRUE(other.elements.insert(element("Z", "(Z)")));
  // Assignment drops the Z element that other held before.
  other = copy;
  EXPECT_EQ(keys(other.elements), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(DocTypeTest, AppendedCopiesResortEntitiesByTypeAndName) {
  // The cache merge appends without refusing equal keys, then sorts again;
  // the entity lookups must still find each type's record.
  _DocTypeCache cached("dtd");
  ASSERT_TRUE(cached.entities.insert(entity(_Entity::Parameter, "B", "p")));
  ASSERT_TRUE(cached.entities.insert(entity(_Entity::General, "A", "g")));
  _DocTypeCache work("w");
  ASSERT_TRUE(work.entities.insert(entity(_Entity::General, "B", "g")));
  ASSERT_TRUE(work.entities.insert(entity(_Entity::Parameter, "C", "p")));
  // All four keys differ by type or by name, so the count is 4 whether or not equal keys would be
  // refused. The Parameter A lookup misses because only a General A exists.
  work.entities.appendCopies(cached.entities);
  ASSERT_EQ(work.entities.count(), 4);
  EXPECT_NE(findEntity(work, _Entity::General, "A"), nullptr);
  EXPECT_NE(findEntity(work, _Entity::General, "B"), nullptr);
  EXPECT_NE(findEntity(work, _Entity::Parameter, "B"), nullptr);
  EXPECT_NE(findEntity(work, _Entity::Parameter, "C"), nullptr);
  EXPECT_EQ(findEntity(work, _Entity::Parameter, "A"), nullptr);
}

}  // namespace
