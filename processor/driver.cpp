// The per-document analysis: prolog, document type resolution and loading,
// the instance parse, validation, and the check of what was left unparsed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "doctype/builder.h"
#include "doctype/doctype.h"
#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/text_file.h"
#include "parse/tree_queries.h"
#include "processor/catalog.h"
#include "processor/messenger.h"
#include "processor/sgml_parser.h"
#include "stl/convert.h"
#include "validate/element.h"

namespace {

void post(MessageSink* sink, uint32_t severity, const char* text) {
  if (!sink) return;
  stl::_string<wchar_t> wide;
  stl::EntityConvert(stl::_string<char>(text), wide);
  sink->post(severity, wide, 0);
}

void post(MessageSink* sink, uint32_t severity, const stl::_string<char>& text) { post(sink, severity, text.c_str()); }

void postAt(MessageSink* sink, uint32_t severity, const stl::_string<char>& text, int32_t line, int32_t column) {
  if (!sink) return;
  stl::_string<wchar_t> wide;
  stl::EntityConvert(text, wide);
  sink->postAt(severity, wide, 0, line, column, 0);
}

stl::_string<char> lineText(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", int(n));
  return stl::_string<char>(buf);
}

// 1-based line of an offset of text: CR LF is one break, a lone CR is one.
int32_t lineOf(const stl::_string<char>& text, int32_t offset) {
  int32_t line = 1;
  for (int32_t i = 0; i < offset && i < text.length(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.length() || text[i + 1] != '\n'))) ++line;
  return line;
}

// The messenger of the parses that report nothing (the prolog, a DTD): it
// keeps the first Fatal message, which only a limit sends (an entity that
// refers to itself, markup nested too deeply), so that the author learns
// what stopped the parse rather than that a declaration seems to be missing
// or a file unreadable.
class LimitMessenger final : public ParseMessenger {
 public:
  explicit LimitMessenger(const _Stream& stream) : stream_(stream) {}
  void report(const ParseRule*, ParseSession&, ParseNode*) override {}
  void message(uint32_t severity, ParseNode*, const stl::_string<char>& what) override {
    if (severity != parse::Fatal || hit) return;
    hit = true;
    text = what;
    offset = stream_.originalOffset(stream_.position);
  }

  bool hit = false;
  stl::_string<char> text;
  int32_t offset = 0;  // in the text as given

 private:
  const _Stream& stream_;
};

bool isWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The external identifier of the document type declaration itself, never one
// of an entity declaration deeper in the tree.
ParseNode* doctypeExternalIdentifier(const SGMLrules& r, ParseNode* root) {
  ParseNode* decl = parse::findFirst(root, r.documentTypeDeclaration.get());
  if (!decl) return nullptr;
  for (ParseNode* c = decl->firstChild(); c; c = c->nextSibling())
    if (c->data()->rule == r.externalIdentifier.get()) return c;
  return nullptr;
}

// A comment declaration or processing instruction, alone or wrapped in
// "[24] content" through "[27] other content".
bool isCommentOrPi(const SGMLrules& r, ParseNode* n) {
  for (;;) {
    const ParseRule* rule = n->data()->rule;
    if (rule == r.processingInstruction.get() || rule == r.commentDeclaration.get()) return true;
    if (rule != r.content.get() && rule != r.otherContent.get()) return false;
    ParseNode* c = n->firstChild();
    if (!c || c->nextSibling()) return false;
    n = c;
  }
}

// The upper-cased name of the document type declaration under root when a
// later parse of text is sure to read the same name (empty otherwise): no
// parameter entity reference, which may stand for different texts as the
// declarations known grow, can come before it.
stl::_string<char> settledDocumentTypeName(const SGMLrules& r, const ParseSession& s, const stl::_string<char>& text,
                                            ParseNode* root) {
  ParseNode* dtn = parse::findFirst(root, r.documentTypeName.get());
  ParseNode* name = dtn && dtn->firstChild() ? dtn->firstChild()->firstChild() : nullptr;
  if (!name || name->data()->position < 0) return {};
  const int32_t end =
      std::min(text.length(), s.originalOffset(name->data()->position) + name->data()->text.length());
  if (end < 0 || std::memchr(text.c_str(), '%', size_t(end))) return {};
  stl::_string<char> g(name->data()->text);
  g.toUpper();
  return g;
}

// A session over text with the processor's context. With owned (text
// itself, which holds no NUL byte), the session takes the text over.
void prepare(ParseSession& s, const stl::_string<char>& text, SGMLparser* parser, _DocTypeCache* doctype,
             stl::_string<char>* owned = nullptr) {
  if (owned) {
    s.text = std::move(*owned);
  } else {
    // Up to the first NUL byte, in a string made to measure: a document is
    // copied whole, and growing would double it. The room the parse's entity
    // insertions need comes with it, so that it is not copied again for them.
    const int32_t n = int32_t(strnlen(text.c_str(), size_t(text.length())));
    s.text = stl::_string<char>(n + _Stream::spareRoom(n));
    s.text.assign(text.c_str(), n);
  }
  s.rules = parser->rules.get();
  s.parser = parser;
  s.doctype = doctype;
}

// Appends copies of every record of from's set to to's set; a name already
// there keeps its first declaration.
template <typename T>
void mergeSet(const stl::_set<T>& from, stl::_set<T>& to) {
  for (T* record : from) {
    auto copy = std::make_unique<T>(*record);
    (void)to.insert(copy);
  }
}

// As mergeSet, moving the records of from (left empty) instead of copying.
template <typename T>
void moveSet(stl::_set<T>& from, stl::_set<T>& to) {
  if (to.count() == 0) {
    to = std::move(from);
    return;
  }
  while (from.count() > 0) {
    std::unique_ptr<T> record = from.takeAt(from.count() - 1);
    (void)to.insert(record);
  }
}

void mergeDocType(const _DocTypeCache& from, _DocTypeCache& to) {
  mergeSet(from.entities, to.entities);
  mergeSet(from.elements, to.elements);
  mergeSet(from.attributeLists, to.attributeLists);
  mergeSet(from.notations, to.notations);
  mergeSet(from.shortReferenceMaps, to.shortReferenceMaps);
  mergeSet(from.shortReferenceUses, to.shortReferenceUses);
}

}  // namespace

bool SGMLparser::ensureGrammar() {
  if (!rules) rules = std::make_unique<SGMLrules>();
  return rules != nullptr;
}

void SGMLparser::compactTree(ParseNode* root) const { ::compactTree(*rules, root); }

bool SGMLparser::loadText(const stl::_string<char>& source, bool isFile, stl::_string<char>& out) const {
  if (!isFile) {
    out = source;
    return true;
  }
  return parse::readTextFile(source.c_str(), out);
}

bool SGMLparser::loadDocType(const stl::_string<char>& path, _DocTypeCache& doctype, int32_t* unparsedLine,
                             stl::_string<char>* limit) {
  if (unparsedLine) *unparsedLine = 0;
  if (limit) limit->clear();
  if (path.empty()) return false;
  if (!ensureGrammar()) return false;
  stl::_string<char> text;
  if (!loadText(path, true, text)) return false;
  doctype.directory = directory;
  ParseSession s;
  prepare(s, text, this, &doctype);
  ParseNode root(std::make_unique<_Storage>());
  LimitMessenger limits(s);
  s.messenger = &limits;
  // The declarations are built as the parse adds them. A parse that fails
  // adds none of them (the entities it declared stay, as they are recorded
  // by the parse itself), so what the feed adds waits aside until then.
  _DocTypeCache built;
  DeclarationFeed feed(*rules, built);
  feed.watch(s);
  if (rules->documentTypeDeclarationSubset->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match) {
    if (limit && limits.hit) *limit = "line " + lineText(lineOf(text, limits.offset)) + ": " + limits.text;
    return false;
  }
  s.messenger = nullptr;
  // The subset ends quietly at the first declaration it does not understand;
  // whoever loads the file must learn that the rest of it is ignored.
  if (unparsedLine && s.remaining() > 0) {
    *unparsedLine = lineOf(text, s.originalOffset(s.position));
  }
  // The feed took every declaration; the entities are in doctype already.
  moveSet(built.elements, doctype.elements);
  moveSet(built.attributeLists, doctype.attributeLists);
  moveSet(built.notations, doctype.notations);
  moveSet(built.shortReferenceMaps, doctype.shortReferenceMaps);
  moveSet(built.shortReferenceUses, doctype.shortReferenceUses);
  return true;
}

bool SGMLparser::resolveDocType(const stl::_string<char>& text, stl::_string<char>& path) {
  if (!ensureGrammar()) return false;
  _DocTypeCache scratch;
  scratch.directory = directory;
  ParseSession s;
  prepare(s, text, this, &scratch);
  ParseNode root(std::make_unique<_Storage>());
  if (rules->prolog->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match) return false;
  return resolveDocType(&root, path);
}

bool SGMLparser::resolveDocType(ParseNode* prolog, stl::_string<char>& path) {
  ParseNode* id = doctypeExternalIdentifier(*rules, prolog);
  if (!id || !id->firstChild()) return false;
  const stl::_string<char>& keyword = id->firstChild()->data()->text;
  if (stl::StrICmp(keyword.c_str(), "PUBLIC") == 0) {
    ParseNode* pub = parse::findFirst(id, rules->publicIdentifier.get());
    if (pub && pub->firstChild() &&
        catalog::findDocType(directory, keyword, pub->firstChild()->data()->text, path))
      return true;
  } else if (stl::StrICmp(keyword.c_str(), "SYSTEM") != 0) {
    return false;
  }
  path.clear();
  if (ParseNode* sys = parse::findFirst(id, rules->systemIdentifier.get())) path = sys->data()->text;
  if (path.length() < 2) return false;
  path = stl::_string<char>(path, 1, path.length() - 2);
  return true;
}

bool SGMLparser::isCached(const stl::_string<char>& path) const {
  if (path.empty()) return false;
  return cache.findName(catalog::cacheKey(path).c_str()) != nullptr;
}

bool SGMLparser::mergeCached(const stl::_string<char>& path, _DocTypeCache& doctype) const {
  const _DocTypeCache* entry = cache.findName(catalog::cacheKey(path).c_str());
  if (!entry) return false;
  mergeDocType(*entry, doctype);
  return true;
}

void SGMLparser::insertCached(const stl::_string<char>& path, _DocTypeCache&& doctype) {
  doctype.name = catalog::cacheKey(path);
  auto entry = std::make_unique<_DocTypeCache>(std::move(doctype));
  (void)cache.insert(entry);
}

bool SGMLparser::analyzeDocument(const stl::_string<char>& text, MessageSink* sink) {
  return analyze(text, nullptr, sink);
}

bool SGMLparser::analyzeDocument(stl::_string<char>&& text, MessageSink* sink) { return analyze(text, &text, sink); }

bool SGMLparser::analyze(const stl::_string<char>& given, stl::_string<char>* owned, MessageSink* sink) {
  if (!ensureGrammar()) {
    post(sink, parse::Fatal, "Internal memory error, unable to continue.");
    return false;
  }
  // The document up to its first NUL byte, where every parse stops; copied
  // only when there is one (and then the copy is ours).
  const bool hasNul = int32_t(strnlen(given.c_str(), size_t(given.length()))) < given.length();
  stl::_string<char> truncated;
  if (hasNul) {
    truncated.assign(given.c_str(), -1);
    owned = &truncated;
  }
  const stl::_string<char>& text = hasNul ? truncated : given;
  _DocTypeCache working;
  working.name = "$$SGMLINTERNAL$$";
  // External parameter entities of the internal subset find the catalog the
  // same way whether the definition is loaded, cached or absent.
  working.directory = directory;
  // A definition loaded for this document goes to the cache when the
  // analysis ends and nothing reads the working records any more: they are
  // taken over rather than copied. Nothing the analysis does after the load
  // changes them.
  stl::_string<char> loadedPath;
  struct CacheWhenDone {
    SGMLparser& parser;
    const stl::_string<char>& path;
    _DocTypeCache& doctype;
    ~CacheWhenDone() {
      if (!path.empty()) parser.insertCached(path, std::move(doctype));
    }
  } cacheWhenDone{*this, loadedPath, working};
  bool hasInternalSubset = false;
  bool hasExternalIdentifier = false;
  stl::_string<char> settledName;
  // Where the document's external definition is, as its prolog names it.
  stl::_string<char> path;
  bool resolved = false;

  {
    ParseSession s;
    prepare(s, text, this, &working);
    ParseNode root(std::make_unique<_Storage>());
    LimitMessenger limits(s);
    s.messenger = &limits;
    if (rules->prolog->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match) {
      if (limits.hit) {
        DedOzozPM at(text, nullptr, "Document1", nullptr, false);
        const DedOzozPM::Position p = at.positionOf(limits.offset);
        postAt(sink, parse::Fatal, limits.text, p.line, p.column);
      } else {
        post(sink, parse::Fatal, "Missing !DOCTYPE line, unable to continue.");
      }
      return false;
    }
    s.messenger = nullptr;
    // The file is placed from the tree as parsed, before the clean-up.
    resolved = resolveDocType(&root, path);
    compactTree(&root);
    if (ParseNode* subset = parse::findFirst(&root, rules->documentTypeDeclarationSubset.get())) {
      hasInternalSubset = true;
      buildDocType(*rules, subset, working);
    }
    hasExternalIdentifier = doctypeExternalIdentifier(*rules, &root) != nullptr;
    settledName = settledDocumentTypeName(*rules, s, text, &root);
  }

  // A document type given by its internal subset alone is analysed against it.
  if (hasExternalIdentifier || !hasInternalSubset) {
    if (!resolved) {
      post(sink, parse::Fatal, "Document has unsupported document type definition in !DOCTYPE line, unable to continue.");
      return false;
    }
    // An internal subset can change how the definition parses, so such a
    // document always loads it afresh and never adds it to the cache.
    if (!hasInternalSubset && isCached(path)) {
      if (!mergeCached(path, working))
        post(sink, parse::Fatal, "internal caching error for " + catalog::cacheKey(path) + ".");
    } else {
      post(sink, parse::Information,
           "Loading DTD " + path + " for the first time, please be patient this may take a few minutes.");
      int32_t unparsedLine = 0;
      stl::_string<char> limit;
      if (!loadDocType(path, working, &unparsedLine, &limit)) {
        if (!limit.empty()) post(sink, parse::Fatal, "DTD " + path + " " + limit);
        post(sink, parse::Fatal, "Unable to load external file: " + path);
      } else {
        if (unparsedLine > 0)
          post(sink, parse::SeverityError,
               "DTD " + path + " not completely parsed: the declarations from line " + lineText(unparsedLine) +
                   " on are ignored.");
        if (!hasInternalSubset) {
          working.name = catalog::cacheKey(path);
          loadedPath = path;
        }
      }
    }
  }

  ParseSession s;
  // Positions in the tree count the inserted entity texts; the messengers
  // map them back through the session's log to the document as given, whose
  // lines they read first: the session may then take the text over.
  DedOzozPM second(text, &s, "Document1", sink, false);
  DedOzozPM first(second, &s, "Document1", sink, true);
  prepare(s, text, this, &working, owned);
  ParseNode root(std::make_unique<_Storage>());
  // With the document element known before the parse, the instance is
  // validated as it is parsed; the findings are held until the parse has
  // reported its own, and dropped with the parse when it fails.
  std::unique_ptr<_Element> streamed;
  std::unique_ptr<RunValidator> validator;
  std::unique_ptr<InstanceFeed> feed;
  if (const _Element* e = settledName.empty() ? nullptr : working.elements.findName(settledName.c_str())) {
    streamed = std::make_unique<_Element>(*e);
    validator = std::make_unique<RunValidator>(*rules, working, *streamed, &second, true, &s.pool, &modelPatterns);
    feed = std::make_unique<InstanceFeed>(*rules, *validator);
    second.hold();
    feed->watch(s);
  }
  {
    s.messenger = &first;
    if (rules->sgmlSubdocumentEntity->parse(s, &root, parse::TopLevelFlags, nullptr) != parse::Match) {
      post(sink, parse::Fatal, "Invalid SGML syntax, unable to validate document.");
      return false;
    }
    s.messenger = nullptr;
    s.observer = nullptr;
  }
  compactTree(&root);

  ParseNode* rest = nullptr;
  bool tooDeep = false;
  if (validator) {
    validator->finish();
    rest = validator->rest();
    tooDeep = validator->tooDeep();
    second.flush();
  } else {
    ParseNode* nameNode = nullptr;
    if (ParseNode* dtn = parse::findFirst(&root, rules->documentTypeName.get()))
      if (dtn->firstChild()) nameNode = dtn->firstChild()->firstChild();
    stl::_string<char> baseName;
    if (nameNode) baseName = nameNode->data()->text;
    baseName.toUpper();
    const _Element* base = working.elements.findName(baseName.c_str());
    if (!base) {
      second.message(parse::Fatal, nameNode, "No base element \"" + baseName + "\" defined.");
      return false;
    }
    _Element element(*base);
    ParseNode* instance = parse::findFirst(&root, rules->element.get());
    ParseNode* start = instance ? instance->firstChild() : nullptr;
    rest = validateElement(*rules, working, element, start, start, &second, true, false, &tooDeep);
  }
  if (tooDeep) return false;

  if (rest && sink) {
    stl::_string<char> collected;
    for (ParseNode* n = rest; n; n = n->nextSibling()) {
      if (isCommentOrPi(*rules, n)) continue;
      parse::flattenNode(n);
      collected.append(n->data()->text);
    }
    for (int32_t i = 0; i < collected.length(); ++i) {
      if (!isWhite(static_cast<unsigned char>(collected[i]))) {
        second.message(parse::SeverityError, rest, "A syntax error occured, the document was not completely parsed.");
        break;
      }
    }
  }
  return true;
}
