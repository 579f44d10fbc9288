#include "validate/attributes.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "doctype/content_model.h"
#include "doctype/doctype.h"
#include "grammar/sgml_rules.h"
#include "parse/rule_kinds.h"
#include "stl/vector.h"

namespace {

// Whether rule matches the whole of text, parsed as an input of its own.
bool wholeMatch(const ParseRule* rule, const stl::_string<char>& text) {
  if (!rule) return false;
  ParseSession s;
  s.text = text;
  ParseNode root(std::make_unique<_Storage>());
  // The parse only reads the rule; parse() is not const because terminals
  // keep the length of their last match.
  const int32_t r = const_cast<ParseRule*>(rule)->parse(s, &root, parse::TopLevelFlags, nullptr);
  return r == parse::Match && s.position == s.text.length();
}

// Whether a terminal matches the whole of text: what wholeMatch finds, for
// the single-token declared values, without a parse to run it in.
bool wholeToken(const RegexRule& rule, std::string_view text) {
  return rule.longestMatch(text.data(), uint32_t(text.size())) == int32_t(text.size());
}

// Separator characters, ignored around the value of a tokenised attribute.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without the separator characters at its ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSeparator(text.back())) text.remove_suffix(1);
  return text;
}

// text without one pair of quotes, when the same quote character opens and
// closes it; "\"x'" keeps both characters.
std::string_view unquoted(std::string_view text) {
  const size_t n = text.size();
  if (n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0]) return text.substr(1, n - 2);
  return text;
}

// The upper-cased attribute name of a specification, for its messages.
stl::_string<char> upperName(const stl::_string<char>& name) {
  stl::_string<char> n(name);
  n.toUpper();
  return n;
}

// The production a declared value is checked with; null for CDATA and the
// two group kinds.
const ParseRule* productionFor(const SGMLrules& rules, DeclaredValue v) {
  switch (v) {
    case DeclaredValue::Entity:
    case DeclaredValue::Id:
    case DeclaredValue::Idref:
    case DeclaredValue::Name:
      return rules.name.get();
    case DeclaredValue::Idrefs:
    case DeclaredValue::Names:
    case DeclaredValue::Entities:
      return rules.nameList.get();
    case DeclaredValue::Nmtoken:
      return rules.nameToken.get();
    case DeclaredValue::Nmtokens:
      return rules.nameTokenList.get();
    case DeclaredValue::Number:
      return rules.number.get();
    case DeclaredValue::Numbers:
      return rules.numberList.get();
    case DeclaredValue::Nutoken:
      return rules.numberToken.get();
    case DeclaredValue::Nutokens:
      return rules.numberTokenList.get();
    default:
      return nullptr;
  }
}

bool tokenised(DeclaredValue v) { return v != DeclaredValue::Cdata; }

// The value a #FIXED default binds, in the form a specified value is
// compared in: separators around the literal and its quotes removed, and
// for tokenised values the separators inside the quotes too.
std::string_view fixedValue(const _AttributeDefinition& d) {
  const std::string_view v = unquoted(trimmed(d.defaultValue.view()));
  return tokenised(d.declaredValue) ? trimmed(v) : v;
}

void report(ParseMessenger* messenger, ParseNode* at, const stl::_string<char>& text) {
  if (messenger) messenger->message(parse::SeverityError, at, text);
}

// Names in a group of plain names are compared rather than walked as a
// content model: up to this many, the walk is known to stay far inside its
// step limit.
constexpr size_t MaxComparedNames = 1024;

// What matchModel(group, value) == value.size() finds when group is a group
// of plain names, "(A|B|C)": whether value is one of them, byte for byte.
// -1 when the group has any other form; then only the walk knows.
int32_t oneOfNames(std::string_view group, std::string_view value) {
  if (group.size() < 3 || group.front() != '(' || group.back() != ')') return -1;
  const std::string_view names = group.substr(1, group.size() - 2);
  int32_t found = 0;
  size_t count = 0;
  for (size_t i = 0;;) {
    const size_t bar = names.find('|', i);
    const std::string_view name = names.substr(i, bar == std::string_view::npos ? std::string_view::npos : bar - i);
    if (name.empty() || name.find_first_of("()|,&?+*# \t\r\n") != std::string_view::npos) return -1;
    if (++count > MaxComparedNames) return -1;
    if (name == value) found = 1;
    if (bar == std::string_view::npos) return found;
    i = bar + 1;
  }
}

// attributeValueValid on a view of the value: most values are checked
// without a copy.
bool valueValid(const SGMLrules& rules, const _AttributeDefinition& definition, std::string_view value) {
  if (!tokenised(definition.declaredValue)) return true;
  const std::string_view v = trimmed(value);
  if (v.empty()) return false;
  if (definition.declaredValue == DeclaredValue::Notation ||
      definition.declaredValue == DeclaredValue::NameTokenGroup) {
    const int32_t one = oneOfNames(definition.tokens.view(), v);
    if (one >= 0) return one == 1;
    return matchModel(definition.tokens.view(), v) == int32_t(v.size());
  }
  switch (definition.declaredValue) {
    case DeclaredValue::Entity:
    case DeclaredValue::Id:
    case DeclaredValue::Idref:
    case DeclaredValue::Name:
      return wholeToken(*rules.name, v);
    case DeclaredValue::Nmtoken:
      return wholeToken(*rules.nameToken, v);
    case DeclaredValue::Number:
      return wholeToken(*rules.number, v);
    case DeclaredValue::Nutoken:
      return wholeToken(*rules.numberToken, v);
    default:
      break;
  }
  return wholeMatch(productionFor(rules, definition.declaredValue), stl::_string<char>(v.data(), int32_t(v.size())));
}

// The attribute definitions a tag specifies. A tag has a few: they are
// kept in place, and only those of a tag with many in a vector.
class Specified {
 public:
  void add(const _AttributeDefinition* d) {
    if (few_ < Few)
      first_[few_++] = d;
    else
      more_.push_back(d);
  }
  bool has(const _AttributeDefinition* d) const {
    return std::find(first_, first_ + few_, d) != first_ + few_ || std::find(more_.begin(), more_.end(), d) != more_.end();
  }

 private:
  static constexpr int Few = 8;
  const _AttributeDefinition* first_[Few];
  int few_ = 0;
  std::vector<const _AttributeDefinition*> more_;
};

}  // namespace

bool attributeValueValid(const SGMLrules& rules, const _AttributeDefinition& definition,
                         const stl::_string<char>& value) {
  return valueValid(rules, definition, value.view());
}

bool validateAttributes(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                        ParseNode* first, ParseMessenger* messenger, ParseNode* tag) {
  return validateAttributes(rules, findAttributeList(doctype, element.name.c_str()), element, first, messenger, tag);
}

bool validateAttributes(const SGMLrules& rules, const _Attribute* list, const _Element& element, ParseNode* first,
                        ParseMessenger* messenger, ParseNode* tag) {
  if (!list) return false;
  const stl::_string<char>& e = element.name;
  // The definitions specified: a list holds one definition per name, so
  // each stands for its name.
  Specified seen;

  for (ParseNode* attr = first; attr; attr = attr->nextSibling()) {
    if (attr->data()->rule != rules.attributeSpecification.get()) continue;
    ParseNode* c = attr->firstChild();
    if (!c) continue;
    ParseNode* valueNode = c->nextSibling() ? c->nextSibling()->nextSibling() : nullptr;
    const bool nameForm = c->data()->rule == rules.name.get() && valueNode;

    // Names are looked up ignoring case; the upper-cased name is made only
    // for a message.
    const stl::_string<char>& name = c->data()->text;
    const _AttributeDefinition* d = findAttributeDefinition(*list, name.c_str());
    if (!d) {
      report(messenger, attr, "Unknown attribute \"" + upperName(name) + "\" for element \"" + e + "\".");
      continue;
    }
    seen.add(d);
    // A minimized specification (the value alone) names its attribute; it
    // carries no value of its own to check.
    if (!nameForm) continue;

    const std::string_view v = unquoted(valueNode->data()->text.view());
    if (!valueValid(rules, *d, v))
      report(messenger, attr, "Attribute \"" + upperName(name) + "\" for element \"" + e + "\" is not valid.");
    if (d->defaultKind == DefaultKind::Value && d->fixed) {
      const std::string_view compared = tokenised(d->declaredValue) ? trimmed(v) : v;
      // "notmatch" is the message as users and tests know it.
      if (compared != fixedValue(*d))
        report(messenger, attr,
               "Attribute \"" + upperName(name) + "\" for element \"" + e + "\" does notmatch default value.");
    }
  }

  for (const _AttributeDefinition* d : list->definitions) {
    if (d->defaultKind != DefaultKind::Required || seen.has(d)) continue;
    // With no specification to point at, the tag itself locates the finding.
    report(messenger, first ? first : tag,
           "Required attribute \"" + d->name + "\" for element \"" + e + "\" is missing.");
  }
  return true;
}
