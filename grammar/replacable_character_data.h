// A literal terminal whose parameter entity references are replaced, in the
// node's text, by the entities' texts.
#pragma once

#include "parse/rule_kinds.h"

class ReplacableCharacterData : public RegexRule {
 public:
  using RegexRule::RegexRule;
  int32_t matchBody(ParseSession& s, ParseNode* node, uint32_t flags) override;
  // Its body can fail after the pattern matched (a replacement refused).
  bool certainStart(uint64_t*) const override { return false; }
};
