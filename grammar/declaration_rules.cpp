// The productions of markup declarations: separators, identifiers, comment
// and marked section declarations, and the declarations of document type
// and link type definitions.
#include "grammar/builder.h"
#include "grammar/sgml_rules.h"

void SGMLrules::linkDeclarationRules() {
  using namespace grammar;
  Builder def(literals);
  // clang-format off
  // clang-format on
}
