// A literal terminal whose parameter entity references are replaced, in the
// node's text, by the entities' texts.
#pragma once

#include "parse/rule_kinds.h"

class ReplacableCharacterData : public RegexRule {
 public:
  // What it reads besides the text, the entities of the document type, it
  // reads only for a reference in its text, and counts as it does.
  ReplacableCharacterData(const char* name, const char* pattern, const unsigned char* translate, bool keep,
                          bool isTransparent)
      : RegexRule(name, pattern, translate, keep, isTransparent) {
    readsTextOnly = true;
  }
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override;
  // Its body can fail after the pattern matched (a replacement refused).
  bool certainStart(uint64_t*) const override { return false; }
};
