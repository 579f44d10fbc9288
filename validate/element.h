// Element structure validation: walks the flat run of tags and content that
// the instance grammar produces, checks each tag against the element
// declarations, infers omitted start and end tags where the declarations
// allow it, and rebuilds the run into a hierarchy in place.
#pragma once

#include <memory>

#include "grammar/compact_tree.h"
#include "parse/rule.h"

class ModelPatterns;
class SGMLrules;
struct _DocTypeCache;
struct _Element;

// A "[14] start-tag" node for name, shaped like a parsed one (document type
// specification, generic identifier specification holding the name, empty
// attribute specification list), with empty texts and no position. The
// caller owns it, as if it came from new; its nodes come from pool when one
// is given.
ParseNode* makeStartTag(const SGMLrules& rules, const char* name, parse::_nodepool<_Storage>* pool = nullptr);
// A "[19] end-tag" node for name, shaped like makeStartTag's but without an
// attribute specification list. The caller owns it.
ParseNode* makeEndTag(const SGMLrules& rules, const char* name, parse::_nodepool<_Storage>* pool = nullptr);

// Validates element from node on. content is the node that receives the
// element's content (its start tag); the driver passes the first child of
// the "[13] element" node as both node and content, with expectStartTag true
// (the run must begin with the element's start tag, whose attributes are not
// checked) and netEnabled false.
// Every element met or inferred is validated in turn, its content moved
// under its start tag and an end tag (synthesized where omitted) placed
// last. Findings go to messenger (null: nothing is reported and attributes
// are not checked, but the walk is the same).
// Returns the node at which the caller goes on (the first node after the
// element's end), or null when the run ended first or the walk gave up.
// Elements nested deeper than parse::MaxElementDepth, or a content model
// whose groups nest deeper than the matcher follows, end the walk with a
// Fatal message; *tooDeep (when given) is then set, null is returned, and
// the tree holds what was rebuilt so far, with the rest of the run left in
// place. With content null nothing is done and null is returned.
[[nodiscard]] ParseNode* validateElement(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                                         ParseNode* node, ParseNode* content, ParseMessenger* messenger,
                                         bool expectStartTag, bool netEnabled, bool* tooDeep = nullptr);

// The walk of validateElement (with expectStartTag true and netEnabled
// false) over a run that is still growing: the nodes of the run are given as
// they are parsed, and each is validated as far as it can be before the
// next arrives, with the same findings in the same order. With release, the
// walk frees what it is done with (a closed element, data, a tag passed
// over) instead of rebuilding the hierarchy, so that what a run holds at a
// time is the open elements, not the document; the start tag that begins
// the run and everything from the document element's end on are left in the
// run.
class RunValidator {
 public:
  // pool (optional): where what the walk frees goes, for the parse that
  // feeds it to make its next nodes of; it must outlive the validator.
  // patterns (optional): what is read from content models, kept beyond the
  // run (the processor's); without it, the run reads its own.
  RunValidator(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
               ParseMessenger* messenger, bool release, parse::_nodepool<_Storage>* pool = nullptr,
               ModelPatterns* patterns = nullptr);
  ~RunValidator();
  RunValidator(const RunValidator&) = delete;
  RunValidator& operator=(const RunValidator&) = delete;

  // Takes node and the nodes after it, which are the next of the run. The
  // first node given begins the run.
  void take(ParseNode* node);
  // The run has ended: every element still open ends with it.
  void finish();

  // Whether take() still reads what it is given.
  bool listening() const;
  // After finish(): what validateElement returns and sets *tooDeep to.
  ParseNode* rest() const;
  bool tooDeep() const;

  class Walk;

 private:
  std::unique_ptr<Walk> walk_;
};

// Hands each item of a session's instance run ("[13] element"), compacted
// as compactTree would, to a RunValidator as the parse adds it.
class InstanceFeed final : public ParseObserver {
 public:
  InstanceFeed(const SGMLrules& rules, RunValidator& validator)
      : rules_(rules), compact_(rules), validator_(validator) {}
  // Makes s tell this feed of its instance run.
  void watch(ParseSession& s);
  void added(ParseNode* node, ParseNode* first) override;

 private:
  const SGMLrules& rules_;
  ItemCompaction compact_;
  RunValidator& validator_;
  ParseNode* run_ = nullptr;  // the first run told of; no other is taken
  parse::_nodepool<_Storage>* pool_ = nullptr;  // the watched parse's
};
