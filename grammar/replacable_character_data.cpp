#include "grammar/replacable_character_data.h"

// Placeholder until entity handling lands: the literal as matched.
int32_t ReplacableCharacterData::matchBody(ParseSession& s, ParseNode* node, uint32_t flags) {
  return RegexRule::matchBody(s, node, flags);
}
