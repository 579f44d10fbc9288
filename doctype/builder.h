// Building the document type records from the parse tree of a declaration
// subset: elements, attribute definition lists, notations and short
// reference maps and uses. Entities are recorded while the subset is parsed,
// by the entity declaration handler, not here.
#pragma once

#include "doctype/doctype.h"
#include "parse/rule.h"

class SGMLrules;

// Adds the declarations under subset, a "[112] document type declaration
// subset" node of a compacted tree parsed with rules, to doctype; a name
// already there keeps its first record. Declarations without the parts a
// record needs are skipped without a message. The subset's tree is
// flattened on the way. False only when subset is null.
bool buildDocType(const SGMLrules& rules, ParseNode* subset, _DocTypeCache& doctype);
