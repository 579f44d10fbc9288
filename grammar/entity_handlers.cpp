#include "grammar/entity_handlers.h"

// Placeholder bodies until entity handling lands: they match and change nothing.
int32_t EntityDeclaration::process(ParseSession&, ParseNode*) { return parse::Match; }
int32_t ParameterEntityReference::process(ParseSession&, ParseNode*) { return parse::Match; }
int32_t GeneralEntityReference::process(ParseSession&, ParseNode*) { return parse::Match; }
