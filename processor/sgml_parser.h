// The processor: what the host keeps for the life of the plug-in. It owns
// the grammar, built by the first analysis that needs it, and the cache of
// document type definitions loaded so far.
#pragma once

#include <memory>

#include "doctype/content_model.h"
#include "doctype/doctype.h"
#include "host/message_sink.h"
#include "host/processor.h"
#include "parse/storage.h"
#include "stl/set.h"
#include "stl/string.h"

class SGMLrules;

class SGMLparser final : public DedOzoz::Processor {
 public:
  // baseDirectory ends with its separator: "sgml/" is appended as it is.
  explicit SGMLparser(const stl::_string<wchar_t>& baseDirectory);
  // The grammar goes first, then the cache, then the directory.
  ~SGMLparser() override;
  SGMLparser(const SGMLparser&) = delete;
  SGMLparser& operator=(const SGMLparser&) = delete;

  // True for "text/sgml", "text/x-sgml" and "x-analyzer/sgml", compared
  // whole and with case: those are the types this processor is registered for.
  bool acceptsType(const stl::_string<wchar_t>& type) noexcept override;
  // A new SGMLanalyzer holding its own reference on resource; null when out
  // of memory.
  DedOzoz::Analyzer* createAnalyzer(const DedOzoz::RawResource& resource) noexcept override;

  // Analyses one document, reporting to sink (may be null). True when the
  // analysis ran to its end, whatever it found; false when it stopped early
  // after a Fatal message.
  [[nodiscard]] bool analyzeDocument(const stl::_string<char>& text, MessageSink* sink);
  // The same with a text the analysis may take over (and leave empty): the
  // parse of the instance works on it rather than on a copy. Room beyond its
  // length (_Stream::spareRoom) spares the copy its entity insertions make.
  [[nodiscard]] bool analyzeDocument(stl::_string<char>&& text, MessageSink* sink);

  // Builds the grammar unless it exists; false when that failed.
  [[nodiscard]] bool ensureGrammar();
  // The clean-up every parse tree gets before it is read.
  void compactTree(ParseNode* root) const;
  // Finds the file of the document's external definition: through the
  // catalog for a public identifier, else the system identifier as written.
  // False when the document names none that can be placed.
  [[nodiscard]] bool resolveDocType(const stl::_string<char>& text, stl::_string<char>& path);
  // The same from the tree of a parse of the prolog, as parsed.
  [[nodiscard]] bool resolveDocType(ParseNode* prolog, stl::_string<char>& path);
  // Copies source (isFile false) or reads the file it names; false when the
  // file cannot be read.
  [[nodiscard]] bool loadText(const stl::_string<char>& source, bool isFile, stl::_string<char>& out) const;
  // Reads, parses and builds the definition at path into doctype; false when
  // the file cannot be read or does not parse. When the parse stopped before
  // the end of the file, *unparsedLine (if given) is set to the 1-based line
  // where the declarations that were not understood begin, else to 0. When
  // a limit stopped the parse (entities nested too deeply, say), *limit (if
  // given) is set to its message and the 1-based line where it was hit,
  // else cleared.
  [[nodiscard]] bool loadDocType(const stl::_string<char>& path, _DocTypeCache& doctype,
                                 int32_t* unparsedLine = nullptr, stl::_string<char>* limit = nullptr);
  // Whether the definition at path is in the cache.
  [[nodiscard]] bool isCached(const stl::_string<char>& path) const;
  // Merges the cached definition at path into doctype; false when absent.
  [[nodiscard]] bool mergeCached(const stl::_string<char>& path, _DocTypeCache& doctype) const;
  // Names doctype by path's cache key and adds it to the cache, taking its
  // records over.
  void insertCached(const stl::_string<char>& path, _DocTypeCache&& doctype);

  std::unique_ptr<SGMLrules> rules;  // null until the first analysis needs it
  stl::_string<char> directory;      // the base directory followed by "sgml/"
  stl::_set<_DocTypeCache> cache;
  // What validation reads from content models, kept for the next documents.
  ModelPatterns modelPatterns;

 private:
  // analyzeDocument, taking owned (given itself, or null) over if it may.
  [[nodiscard]] bool analyze(const stl::_string<char>& given, stl::_string<char>* owned, MessageSink* sink);
};
