// Checks the attribute specifications of one start tag against the element's
// attribute definition list: unknown names, malformed values, #FIXED values
// that differ from the default, and required attributes left out.
#pragma once

#include "parse/rule.h"
#include "stl/string.h"

class SGMLrules;
struct _DocTypeCache;
struct _Element;
struct _Attribute;
struct _AttributeDefinition;

// Reports every finding as an Error through messenger (null: nothing is
// reported, the checks still run) and changes nothing in the tree.
// first is the first child of the tag's "[31] attribute specification list"
// (null when the list is empty); tag is the start tag itself, where a
// required attribute missing from an empty list is reported.
// Returns false when the element has no attribute definition list (then
// nothing is checked), true otherwise.
[[nodiscard]] bool validateAttributes(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                                      ParseNode* first, ParseMessenger* messenger, ParseNode* tag = nullptr);
// The same with the element's attribute definition list, as doctype holds
// it, already found (null: it has none).
[[nodiscard]] bool validateAttributes(const SGMLrules& rules, const _Attribute* list, const _Element& element,
                                      ParseNode* first, ParseMessenger* messenger, ParseNode* tag);

// Whether value (quotes already removed) has the form the definition's
// declared value requires. Every declared value but CDATA ignores separator
// characters at both ends and then must match as a whole; an empty value
// passes only CDATA.
[[nodiscard]] bool attributeValueValid(const SGMLrules& rules, const _AttributeDefinition& definition,
                                       const stl::_string<char>& value);
