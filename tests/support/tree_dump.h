// One-line dumps of parse trees for comparing them in tests.
#pragma once

#include <string>

#include "parse/rule.h"

namespace testsupport {

// "name{child,child}" for node and its following siblings, with terminal
// text in quotes: `[13] element{[14] start-tag{"<",[55] name"doc"}}`.
std::string dump(const ParseNode* node);
// The children of root.
std::string dumpChildren(const ParseNode* root);

}  // namespace testsupport
