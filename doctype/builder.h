// Building the document type records from the parse tree of a declaration
// subset: elements, attribute definition lists, notations and short
// reference maps and uses. Entities are recorded while the subset is parsed,
// by the entity declaration handler, not here.
#pragma once

#include "doctype/doctype.h"
#include "grammar/compact_tree.h"
#include "parse/node_pool.h"
#include "parse/rule.h"

class SGMLrules;

// Adds the declarations under subset, a "[112] document type declaration
// subset" node of a compacted tree parsed with rules, to doctype; a name
// already there keeps its first record. Declarations without the parts a
// record needs are skipped without a message. The subset's tree is
// flattened on the way. False only when subset is null.
bool buildDocType(const SGMLrules& rules, ParseNode* subset, _DocTypeCache& doctype);

// Builds the declarations of a subset's parse as the parse adds them, each
// compacted as compactTree would compact it and then given back to the
// parse's pool: a DTD's tree, mostly the structure of its declarations, is
// never held whole. After a parse that matched, doctype holds what
// buildDocType over the compacted subset would have added: the declarations
// are added in order, and what is built of one reads that one alone.
class DeclarationFeed : public ParseObserver {
 public:
  DeclarationFeed(const SGMLrules& rules, _DocTypeCache& doctype);
  // Feeds on the "[112] document type declaration subset" parsed in s.
  void watch(ParseSession& s);
  void added(ParseNode* node, ParseNode* first) override;

 private:
  const SGMLrules& rules_;
  _DocTypeCache& doctype_;
  ItemCompaction compact_;  // with the rules the build reads as one text flattened too
  parse::_nodepool<_Storage>* pool_ = nullptr;
  ParseNode* subset_ = nullptr;  // the subset's node: the first one told of
};
