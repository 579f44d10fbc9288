#include "grammar/replacable_character_data.h"

#include "doctype/doctype.h"
#include "parse/limits.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameCharacter(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

int32_t ReplacableCharacterData::matchBody(ParseSession& s, ParseNode* node, uint32_t flags) {
  const int32_t r = RegexRule::matchBody(s, node, flags);
  if (r != parse::Match) return r;
  stl::String& text = node->data()->text;
  int32_t p = text.find("%", 0);
  if (p < 0) return r;
  // What a reference stands for depends on the document type (and whether
  // there is one), not on the text alone.
  ++s.sideEffects;
  if (!s.doctype) return r;
  int32_t replacements = 0;
  for (;;) {
    p = text.find("%", p);
    if (p < 0) return parse::Match;
    int32_t i = p + 1;
    // A name group before the name is skipped, as in a reference outside
    // a literal.
    if (i < text.length() && text[i] == '(') {
      const int32_t close = text.find(")", i);
      i = close < 0 ? text.length() : close + 1;
    }
    if (i >= text.length() || !isLetter(text[i])) {
      ++p;
      continue;
    }
    int32_t j = i;
    while (j < text.length() && isNameCharacter(text[j])) ++j;
    stl::String name(text, i, j - i);
    name.toUpper();
    // Parameter entities only; an external one is not read into a literal.
    const _Entity* e = findEntity(*s.doctype, _Entity::Parameter, name.c_str());
    if (!e || e->textKind == _Entity::External) {
      ++p;
      continue;
    }
    // The replacement is scanned again, so an entity whose text refers to
    // itself would grow the literal for ever: stop at a bound and fail.
    if (++replacements > parse::MaxLiteralReplacements ||
        int64_t(text.length()) - (j - p) + e->text.length() > parse::MaxLiteralLength) {
      if (s.messenger)
        s.messenger->message(parse::Fatal, node,
                             "Entity \"" + name + "\" makes a literal too long, unable to continue.");
      return parse::Error;
    }
    text.erase(p, j - p);
    if (p < text.length() && text[p] == ';') text.erase(p, 1);
    text.insert(p, e->text);
  }
}
