// The handler rules of entities: declarations are recorded as soon as they
// are parsed, parameter entity references are replaced by their text, and
// general entity references insert their text after the reference.
#pragma once

#include "parse/rule_kinds.h"

// Records the entity of a just-parsed "[101] entity declaration".
class EntityDeclaration : public ProcessRule {
 public:
  using ProcessRule::ProcessRule;
  int32_t process(ParseSession& s, ParseNode* parent) override;
};

// Replaces a parameter entity reference by the entity's text (read through the
// catalog for an external entity), to be parsed next. Its match reads
// nothing but the text.
class ParameterEntityReference : public ProcessRule {
 public:
  ParameterEntityReference(const char* name, const char* pattern, const unsigned char* translate, bool keep,
                           bool isTransparent)
      : ProcessRule(name, pattern, translate, keep, isTransparent) {
    readsTextOnly = true;
  }
  int32_t process(ParseSession& s, ParseNode* parent) override;
};

// Inserts an internal general entity's text after the reference, unparsed.
// Its match reads nothing but the text.
class GeneralEntityReference : public ProcessRule {
 public:
  GeneralEntityReference(const char* name, const char* pattern, const unsigned char* translate, bool keep,
                         bool isTransparent)
      : ProcessRule(name, pattern, translate, keep, isTransparent) {
    readsTextOnly = true;
  }
  int32_t process(ParseSession& s, ParseNode* parent) override;
};
