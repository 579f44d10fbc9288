#include "grammar/entity_handlers.h"

#include <cstring>

#include <memory>

#include "doctype/doctype.h"
#include "grammar/sgml_rules.h"
#include "parse/limits.h"
#include "parse/text_file.h"
#include "parse/tree_queries.h"

namespace {

// Separator characters: what the grammar's "[5] s" matches.
constexpr const char* Separators = " \t\r\n";

// The node the rule just recorded under parent, or null (a discarded match
// records none).
ParseNode* ruleNode(ParseNode* parent, const ParseRule* rule) {
  ParseNode* n = parent ? parent->lastChild() : nullptr;
  return (n && n->data()->rule == rule) ? n : nullptr;
}

// Where node's match began in the current text: the first stamped position
// in its subtree, or fallback when nothing in it is stamped.
int32_t startOf(ParseNode* node, int32_t fallback) {
  stl::_treewalk<_Storage> w(node, stl::StopAtParent | stl::StopAtNextSibling);
  for (ParseNode* n = w.current(); n; n = w.advance())
    if (n->data()->position >= 0) return n->data()->position;
  return fallback;
}

void send(ParseSession& s, uint32_t severity, ParseNode* node, const stl::String& text) {
  if (s.messenger) s.messenger->message(severity, node, text);
}

stl::String upperCased(const char* name) {
  stl::String upper(name);
  upper.toUpper();
  return upper;
}

// Inserts n bytes of text for the reference `name` that began at
// referenceStart. A refusal stops the parse: an entity that keeps expanding
// (most often one that refers to itself) would otherwise grow the input
// without end. Fatal, because nothing after it can be trusted to parse as
// the author meant, and the messenger then falls silent on the retries.
// Messages give name upper-cased.
int32_t insert(ParseSession& s, ParseNode* at, const char* name, const char* text, int32_t n,
               int32_t referenceStart) {
  const _Stream::InsertResult result = s.insertText(s.position, text, n, referenceStart);
  if (result == _Stream::InsertResult::Inserted) return parse::Match;
  const stl::String upper = upperCased(name);
  switch (result) {
    case _Stream::InsertResult::TooDeep:
      send(s, parse::Fatal, at, "Entity \"" + upper + "\" nested too deeply, unable to continue.");
      break;
    case _Stream::InsertResult::TooMany:
      send(s, parse::Fatal, at, "Too many entity references at \"" + upper + "\", unable to continue.");
      break;
    case _Stream::InsertResult::TooLarge:
      send(s, parse::Fatal, at, "Entity \"" + upper + "\" makes the text too large, unable to continue.");
      break;
    default:
      break;
  }
  return parse::Error;
}

// The name of a reference, its first "[55] name", as the parse left it
// (empty when it has none). Entities are looked up ignoring case, so the
// name is upper-cased only for a message: a document may hold a reference
// in every line.
const char* referenceName(const SGMLrules& rules, ParseNode* node) {
  const ParseNode* name = parse::findFirst(node, rules.name.get());
  return name ? name->data()->text.c_str() : "";
}

bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The file name that the catalog in directory gives for id, or empty. The
// catalog is read as a whole file so that a catalog path naming a FIFO or a
// device cannot block the parse.
stl::String catalogFileFor(const stl::String& directory, const stl::String& id) {
  stl::String found;
  // An empty identifier would match the first line of every catalog.
  if (id.empty()) return found;
  stl::String catalog;
  if (!parse::readTextFile((directory + "catalog").c_str(), catalog)) return found;
  const char* t = catalog.c_str();
  const int32_t n = catalog.length();
  for (int32_t begin = 0; begin < n;) {
    int32_t end = begin;
    while (end < n && t[end] != '\n' && t[end] != '\0') ++end;
    const int32_t next = end + 1;
    // Only the first characters of a long line take part; its rest is not
    // read as a line of its own.
    if (end - begin > parse::MaxCatalogLine) end = begin + parse::MaxCatalogLine;
    // The CR of a CR LF line end belongs to the line break, not to the name.
    if (end > begin && t[end - 1] == '\r') --end;
    stl::String line(t + begin, end - begin);
    begin = next;
    if (line.length() < 6) continue;
    if (stl::StrNICmp(line.c_str(), "PUBLIC", 6) != 0 && stl::StrNICmp(line.c_str(), "SYSTEM", 6) != 0) continue;
    int32_t i = 6;
    while (i < line.length() && isLineSpace(line[i])) ++i;
    if (line.length() - i < id.length() || stl::StrNICmp(line.c_str() + i, id.c_str(), size_t(id.length())) != 0)
      continue;
    i += id.length();
    while (i < line.length() && isLineSpace(line[i])) ++i;
    found.assign(line.c_str() + i, line.length() - i);
    found.trim(" ");
    return found;
  }
  return found;
}

// Text up to its first NUL byte: what a parse session would take of it.
int32_t untilNul(const stl::String& text) {
  return int32_t(strnlen(text.c_str(), size_t(text.length())));
}

// A literal's text without its delimiters. Only the first and the last
// character go: a replacement text may begin or end with the same quote
// character, and that quote is part of the text.
stl::String literalText(const stl::String& literal) {
  const int32_t n = literal.length();
  if (n >= 2 && (literal[0] == '"' || literal[0] == '\'') && literal[n - 1] == literal[0])
    return stl::String(literal, 1, n - 2);
  return literal;
}

// The text of the first node of rule within node (flattened), or empty.
stl::String textOf(ParseNode* node, const ParseRule* rule) {
  stl::String text;
  if (ParseNode* n = parse::findFirst(node, rule)) {
    parse::flattenNode(n);
    text = n->data()->text;
  }
  return text;
}

// The text of the first child of the first node of rule within node: the
// keyword that opens it.
stl::String keywordOf(ParseNode* node, const ParseRule* rule) {
  stl::String text;
  if (ParseNode* n = parse::findFirst(node, rule))
    if (n->firstChild()) text = n->firstChild()->data()->text;
  return text;
}

// The entity an "[101] entity declaration" node declares; null when the
// node holds no entity name.
std::unique_ptr<_Entity> entityFromDeclaration(const SGMLrules& r, ParseNode* node) {
  ParseNode* nameNode = parse::findFirst(node, r.entityName.get());
  if (!nameNode) return nullptr;
  auto e = std::make_unique<_Entity>();
  // A parameter entity is named by the name after "%" and its separators;
  // taking that name node leaves behind whatever the separators held.
  if (ParseNode* pe = parse::findFirst(nameNode, r.parameterEntityName.get())) {
    e->entityType = _Entity::Parameter;
    for (ParseNode* c = pe->firstChild(); c; c = c->nextSibling())
      if (c->data()->rule == r.name.get()) e->name = c->data()->text;
  } else {
    e->entityType = _Entity::General;
    parse::flattenNode(nameNode);
    e->name = nameNode->data()->text;
    e->name.trim(Separators);
  }
  e->name.toUpper();
  if (e->name.empty()) return nullptr;

  if (parse::findFirst(node, r.dataText.get())) {
    const stl::String k = keywordOf(node, r.dataText.get());
    if (stl::StrICmp(k.c_str(), "CDATA") == 0) e->textKind = _Entity::Cdata;
    else if (stl::StrICmp(k.c_str(), "SDATA") == 0) e->textKind = _Entity::Sdata;
    else if (stl::StrICmp(k.c_str(), "PI") == 0) e->textKind = _Entity::Pi;
    e->text = literalText(textOf(node, r.parameterLiteral.get()));
  } else if (parse::findFirst(node, r.bracketedText.get())) {
    const stl::String k = keywordOf(node, r.bracketedText.get());
    if (stl::StrICmp(k.c_str(), "STARTTAG") == 0) e->textKind = _Entity::StartTag;
    else if (stl::StrICmp(k.c_str(), "ENDTAG") == 0) e->textKind = _Entity::EndTag;
    else if (stl::StrICmp(k.c_str(), "MS") == 0) e->textKind = _Entity::Ms;
    else if (stl::StrICmp(k.c_str(), "MD") == 0) e->textKind = _Entity::Md;
    e->text = literalText(textOf(node, r.parameterLiteral.get()));
  } else if (parse::findFirst(node, r.externalEntitySpecification.get())) {
    e->textKind = _Entity::External;
    const stl::String k = keywordOf(node, r.externalIdentifier.get());
    if (stl::StrICmp(k.c_str(), "SYSTEM") == 0) e->identifier.kind = _ExternalIdentifier::System;
    else if (stl::StrICmp(k.c_str(), "PUBLIC") == 0) e->identifier.kind = _ExternalIdentifier::Public;
    e->identifier.systemId = textOf(node, r.systemIdentifier.get());
    e->identifier.publicId = textOf(node, r.publicIdentifier.get());
    e->text = textOf(node, r.entityText109.get());
  } else if (parse::findFirst(node, r.parameterLiteral.get())) {
    e->textKind = _Entity::ParameterLiteral;
    e->text = literalText(textOf(node, r.parameterLiteral.get()));
  }
  return e;
}

}  // namespace

int32_t EntityDeclaration::process(ParseSession& s, ParseNode* parent) {
  if (!s.rules || !s.doctype) return parse::Match;
  ParseNode* node = ruleNode(parent, this);
  if (!node) return parse::Match;
  std::unique_ptr<_Entity> e = entityFromDeclaration(*s.rules, node);
  if (e) s.doctype->entities.insert(e);
  return parse::Match;
}

int32_t ParameterEntityReference::process(ParseSession& s, ParseNode* parent) {
  if (!s.rules) return parse::Match;
  ParseNode* node = ruleNode(parent, this);
  if (!node) return parse::Match;
  const char* name = referenceName(*s.rules, node);
  // Only parameter entities: a general entity of the same name is another
  // entity and never stands in for this one.
  const _Entity* e = s.doctype ? findEntity(*s.doctype, _Entity::Parameter, name) : nullptr;
  if (!e) {
    send(s, parse::SeverityError, parent, "Unknown parameter entity reference \"" + upperCased(name) + "\".");
    return parse::Match;
  }
  const int32_t start = startOf(node, s.position);
  if (e->textKind == _Entity::External) {
    const stl::String& id = e->identifier.kind == _ExternalIdentifier::System ? e->identifier.systemId
                                                                               : e->identifier.publicId;
    const stl::String file = catalogFileFor(s.doctype->directory, id);
    stl::String content;
    if (file.empty() || !parse::readTextFile((s.doctype->directory + file).c_str(), content)) {
      // A file that the catalog names but that cannot be read is reported
      // like a missing catalog entry: parsing on without its declarations
      // in silence would leave the author guessing why they are missing.
      send(s, parse::SeverityError, parent,
           "Unable to load external entity reference \"" + id + "\" corresponding to " + file + ".");
      return parse::Match;
    }
    const int32_t r = insert(s, parent, name, content.c_str(), untilNul(content), start);
    if (r != parse::Match) return r;
  } else {
    const int32_t r = insert(s, parent, name, e->text.c_str(), e->text.length(), start);
    if (r != parse::Match) return r;
  }
  // The replacement text is parsed in the reference's place; a node left
  // behind would put "%", the name and ";" into the models and groups that
  // are built from the tree.
  node->unlink();
  s.pool.give(node);
  return parse::Match;
}

int32_t GeneralEntityReference::process(ParseSession& s, ParseNode* parent) {
  if (!s.rules) return parse::Match;
  ParseNode* node = ruleNode(parent, this);
  if (!node) return parse::Match;
  const char* name = referenceName(*s.rules, node);
  const _Entity* e = s.doctype ? findEntity(*s.doctype, _Entity::General, name) : nullptr;
  if (!e) {
    send(s, parse::SeverityError, parent, "Unknown general entity reference \"" + upperCased(name) + "\".");
    return parse::Match;
  }
  const int32_t r = insert(s, parent, name, e->text.c_str(), e->text.length(), startOf(node, s.position));
  if (r != parse::Match) return r;
  // The text stands in the input but is not parsed.
  s.advance(e->text.length());
  return parse::Match;
}
