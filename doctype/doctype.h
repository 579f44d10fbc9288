// The in-memory document type: one _DocTypeCache holding a sorted, first-wins
// set per kind of markup declaration, and the plain records those sets own.
#pragma once

#include <cstdint>

#include "stl/search.h"
#include "stl/set.h"
#include "stl/string.h"

// What an element may contain; the keywords are stored as the content model
// text for every kind but ModelGroup.
enum class DeclaredContent : uint32_t {
  Cdata = 0,
  Rcdata = 1,
  Empty = 2,
  Any = 3,
  ModelGroup = 4,
};

// The declared value of an attribute. Entities comes after the rest so that
// the numbers of the older values stay as they were.
enum class DeclaredValue : uint32_t {
  Cdata = 0,
  Entity = 1,
  Id = 2,
  Idref = 3,
  Idrefs = 4,
  Name = 5,
  Names = 6,
  Nmtoken = 7,
  Nmtokens = 8,
  Number = 9,
  Numbers = 10,
  Nutoken = 11,
  Nutokens = 12,
  Notation = 13,
  NameTokenGroup = 14,
  Entities = 15,
};

// Value covers a plain default and a #FIXED one alike.
enum class DefaultKind : uint32_t {
  Value = 0,
  Required = 1,
  Current = 2,
  Conref = 3,
  Implied = 4,
};

// One element type.
struct _Element {
  stl::String name;  // upper-cased generic identifier
  uint32_t rank = 0;
  uint8_t startTagOmissible = 0;
  uint8_t endTagOmissible = 0;
  DeclaredContent declaredContent = DeclaredContent::Any;
  stl::String contentModel;  // upper-cased, without blanks
};

// One attribute of an element's definition list.
struct _AttributeDefinition {
  stl::String name;  // upper-cased
  DeclaredValue declaredValue = DeclaredValue::Cdata;
  // The group after NOTATION, or the name token group as written; in the form
  // of a content model, such as "(A|B|C)". Empty for every other value.
  stl::String tokens;
  DefaultKind defaultKind = DefaultKind::Value;
  stl::String defaultValue;  // only for DefaultKind::Value
  // 1 when the default was declared with #FIXED: a specified value must then
  // equal it, which a plain default does not demand.
  uint8_t fixed = 0;
};

// The attribute definition list of one element type; keyed by element.
struct _Attribute {
  stl::String element;  // upper-cased
  stl::_set<_AttributeDefinition> definitions;
};

struct _ExternalIdentifier {
  enum Kind : uint32_t { System = 0, Public = 1 };
  uint32_t kind = Public;
  stl::String systemId;  // literal as written, quotes included
  stl::String publicId;  // literal as written, quotes included
};

struct _Notation {
  stl::String name;  // as written
  _ExternalIdentifier identifier;
};

// One entry of a short reference map; keyed by delimiter.
struct _ShortReference {
  stl::String delimiter;  // the parameter literal as written, quotes included
  stl::String entity;
};

struct _ShortReferenceMapping {
  stl::String name;  // as written
  stl::_set<_ShortReference> references;
};

// One short reference use declaration; keyed by map.
struct _ShortReferenceUse {
  uint32_t empty = 1;  // 1 for "#EMPTY", 0 when map names a map
  stl::String map;
  stl::String element;  // the associated element type's text
};

// One entity. General and parameter entities live in separate name spaces:
// the entity set is keyed by the type together with the name, so an entity
// of each type may carry the same name.
struct _Entity {
  enum Type : uint32_t { General = 0, Parameter = 1 };
  enum TextKind : uint32_t {
    ParameterLiteral = 0,
    Cdata = 1,
    Sdata = 2,
    Pi = 3,
    StartTag = 4,
    EndTag = 5,
    Ms = 6,
    Md = 7,
    External = 8,
  };
  uint32_t entityType = General;
  stl::String name;  // upper-cased
  uint32_t textKind = ParameterLiteral;
  stl::String text;  // the replacement text
  _ExternalIdentifier identifier;
};

namespace stl {

template <>
inline const char* setKey(const _Attribute& x) {
  return x.element.c_str();
}
template <>
inline const char* setKey(const _ShortReference& x) {
  return x.delimiter.c_str();
}
template <>
inline const char* setKey(const _ShortReferenceUse& x) {
  return x.map.c_str();
}

// Elements are the one set kept in ascending name order.
template <>
struct SetOrder<_Element> {
  static constexpr bool descending = false;
};

// Entities order by type first, then by name ignoring case; names of the two
// types never meet, so a general entity cannot shadow a parameter entity.
inline int compareEntities(const _Entity& a, const _Entity& b) {
  if (a.entityType != b.entityType) return a.entityType < b.entityType ? -1 : 1;
  return StrICmp(a.name.c_str(), b.name.c_str());
}
template <>
inline bool goesAfter(const _Entity& a, const _Entity& b) {
  return SetOrder<_Entity>::descending ? compareEntities(a, b) < 0 : compareEntities(a, b) > 0;
}
template <>
inline bool setEqual(const _Entity& a, const _Entity& b) {
  return compareEntities(a, b) == 0;
}

}  // namespace stl

// A whole document type definition. Copying copies every record.
struct _DocTypeCache {
  _DocTypeCache() = default;
  explicit _DocTypeCache(const char* cacheName) : name(cacheName) {}

  stl::String name;       // the key in the processor's cache
  stl::String directory;  // where external parameter entities are looked up
  stl::_set<_Entity> entities;
  stl::_set<_Element> elements;
  stl::_set<_Attribute> attributeLists;
  stl::_set<_Notation> notations;
  stl::_set<_ShortReferenceMapping> shortReferenceMaps;
  stl::_set<_ShortReferenceUse> shortReferenceUses;
};

// Lookups ignoring case; each returns null when absent. The records stay
// owned by their sets.

inline _Element* findElement(const _DocTypeCache& d, const char* name) { return d.elements.findName(name); }

// The entity of the given type (_Entity::General or _Entity::Parameter).
inline _Entity* findEntity(const _DocTypeCache& d, uint32_t entityType, const char* name) {
  const int32_t n = d.entities.count();
  if (n == 0) return nullptr;
  // As compareEntities with a probe of this type and name.
  auto compare = [entityType, name](const _Entity& x) {
    if (entityType != x.entityType) return entityType < x.entityType ? -1 : 1;
    return stl::StrICmp(name, x.name.c_str());
  };
  _Entity* at = d.entities[stl::narrowWith(d.entities.items(), n, compare)];
  return compare(*at) == 0 ? at : nullptr;
}

// Lists are keyed by their element's name (see setKey).
inline _Attribute* findAttributeList(const _DocTypeCache& d, const char* element) {
  return d.attributeLists.findName(element);
}

inline _AttributeDefinition* findAttributeDefinition(const _Attribute& list, const char* name) {
  return list.definitions.findName(name);
}

inline _Notation* findNotation(const _DocTypeCache& d, const char* name) { return d.notations.findName(name); }

inline _ShortReferenceMapping* findShortReferenceMap(const _DocTypeCache& d, const char* name) {
  return d.shortReferenceMaps.findName(name);
}

// Uses are keyed by their map's name (see setKey).
inline _ShortReferenceUse* findShortReferenceUse(const _DocTypeCache& d, const char* map) {
  return d.shortReferenceUses.findName(map);
}
