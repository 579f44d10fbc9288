#include "grammar/replacable_character_data.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  // The literal is read once from left to right. What lies before the
  // place read is final (done); what lies after it is kept backwards
  // (rest), so that a replacement goes in front of the rest by being
  // appended to it reversed, and is read again from its start, together
  // with the text after it (a name may run on from one into the other).
  // Each byte is moved a bounded number of times, where erasing and
  // inserting in place moved the whole rest of the literal at every
  // replacement, up to the limits: seconds for a literal a few bytes long.
  std::string done(text.c_str(), size_t(p));
  std::string rest(text.c_str() + p, size_t(text.length() - p));
  std::reverse(rest.begin(), rest.end());
  // The k-th byte from the place read.
  const auto ahead = [&rest](size_t k) { return rest[rest.size() - 1 - k]; };
  // What the literal is at the place read.
  const auto whole = [&]() {
    std::string t = done;
    t.append(rest.rbegin(), rest.rend());
    text.assign(t.data(), int32_t(t.size()));
  };
  // Where every ")" of rest lies, lowest first: the ")" that ends a name
  // group is the nearest at or below a place of rest. rest changes only at
  // its end, so each byte is looked at once, as it enters rest, and a
  // position is forgotten when the end drops below it. Searching rest for
  // it at every "%(" instead took seconds for a literal of a few hundred
  // bytes whose replacements bring "%(" back again and again.
  std::vector<size_t> closes;
  const auto noteCloses = [&](size_t from) {
    for (size_t k = from; k < rest.size(); ++k)
      if (rest[k] == ')') closes.push_back(k);
  };
  noteCloses(0);
  const auto drop = [&](size_t n) {
    rest.resize(rest.size() - n);
    while (!closes.empty() && closes.back() >= rest.size()) closes.pop_back();
  };
  const auto closeAtOrBelow = [&](size_t q) {
    const auto after = std::upper_bound(closes.begin(), closes.end(), q);
    return after == closes.begin() ? std::ptrdiff_t(-1) : std::ptrdiff_t(*(after - 1));
  };
  int32_t replacements = 0;
  while (!rest.empty()) {
    if (rest.back() != '%') {
      // Up to the next "%", or the end.
      const size_t next = rest.find_last_of('%');
      const size_t n = next == std::string::npos ? rest.size() : rest.size() - 1 - next;
      done.append(rest.rbegin(), rest.rbegin() + std::ptrdiff_t(n));
      drop(n);
      continue;
    }
    size_t i = 1;
    // A name group before the name is skipped, as in a reference outside
    // a literal.
    if (i < rest.size() && ahead(i) == '(') {
      const std::ptrdiff_t close = closeAtOrBelow(rest.size() - 1 - i);
      i = close < 0 ? rest.size() : rest.size() - size_t(close);
    }
    if (i >= rest.size() || !isLetter(ahead(i))) {
      done += '%';
      drop(1);
      continue;
    }
    size_t j = i;
    while (j < rest.size() && isNameCharacter(ahead(j))) ++j;
    stl::String name(int32_t(j - i), 0);
    for (size_t k = i; k < j; ++k) name.append(ahead(k));
    name.toUpper();
    // Parameter entities only; an external one is not read into a literal.
    const _Entity* e = findEntity(*s.doctype, _Entity::Parameter, name.c_str());
    if (!e || e->textKind == _Entity::External) {
      done += '%';
      drop(1);
      continue;
    }
    // The replacement is read again, so an entity whose text refers to
    // itself would grow the literal for ever: stop at a bound and fail.
    if (++replacements > parse::MaxLiteralReplacements ||
        int64_t(done.size() + rest.size()) - int64_t(j) + e->text.length() > parse::MaxLiteralLength) {
      whole();
      if (s.messenger)
        s.messenger->message(parse::Fatal, node,
                             "Entity \"" + name + "\" makes a literal too long, unable to continue.");
      return parse::Error;
    }
    drop(j);
    if (!rest.empty() && rest.back() == ';') drop(1);
    const size_t from = rest.size();
    rest.append(std::string_view(e->text.c_str(), size_t(e->text.length())).rbegin(),
                std::string_view(e->text.c_str(), size_t(e->text.length())).rend());
    noteCloses(from);
  }
  whole();
  return parse::Match;
}
