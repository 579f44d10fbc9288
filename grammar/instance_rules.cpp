// The productions of the document, its prolog and its instance: tags,
// content, attribute specifications, references and separators.
#include "grammar/builder.h"
#include "grammar/sgml_rules.h"

void SGMLrules::linkInstanceRules() {
  using namespace grammar;
  Builder def(literals);
  // clang-format off
  // clang-format on
}
