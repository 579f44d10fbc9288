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
// Every field a parse gives a node, for the children of root: "name@5"text"{…}"
// (@5: the position; text on inner nodes too).
std::string dumpChildrenWhole(const ParseNode* root);

}  // namespace testsupport
