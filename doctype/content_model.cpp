#include "doctype/content_model.h"

#include <vector>

#include "grammar/sgml_rules.h"
#include "parse/limits.h"
#include "parse/tree_queries.h"

namespace {

bool isDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case ',':
    case '|':
    case '&':
    case '?':
    case '+':
    case '*':
      return true;
    default:
      return false;
  }
}

bool isConnector(char c) { return c == ',' || c == '|' || c == '&'; }

// One walk over one model text. The parentheses are paired once up front, so
// a group's end is found in constant time however deep it sits; a "(" with no
// partner gets -1 (and can only stand outside every paired group).
class ModelWalk {
 public:
  ModelWalk(std::string_view model, std::string_view input) : model_(model), input_(input), close_(model.size(), -1) {
    std::vector<int32_t> open;
    for (int32_t i = 0; i < length(); ++i) {
      if (model_[size_t(i)] == '(') {
        open.push_back(i);
      } else if (model_[size_t(i)] == ')' && !open.empty()) {
        close_[size_t(open.back())] = i;
        open.pop_back();
      }
    }
  }

  int32_t length() const { return int32_t(model_.size()); }
  bool tooDeep() const { return tooDeep_; }

  // Characters of input from start that the model text [begin, end) accepts.
  int32_t match(int32_t begin, int32_t end, int32_t start, int32_t depth) {
    if (tooDeep_) return 0;
    if (depth > parse::MaxModelDepth) {
      tooDeep_ = true;
      return 0;
    }
    const int32_t inputEnd = int32_t(input_.size());
    int32_t i = begin;
    int32_t pos = start;
    int32_t best = -1;
    bool ok = true;
    bool andSeen = false;
    // Where the current pass of an and-group began. A restart needs pos past
    // it, so every restart consumes input and the walk ends even where "|"
    // (which sets pos back) and "&" share one group.
    int32_t passStart = start;
    for (;;) {
      const int32_t before = pos;
      if (i < end && at(i) == '(') {
        const int32_t close = close_[size_t(i)];
        const int32_t innerEnd = close < 0 ? end : close;
        const int32_t after = close < 0 ? end : close + 1;
        const char indicator = after < end ? at(after) : '\0';
        if (indicator == '*' || indicator == '+') {
          int32_t total = 0;
          while (pos + total < inputEnd) {
            int32_t n = match(i + 1, innerEnd, pos + total, depth + 1);
            if (n == 0) break;
            total += n;
          }
          if (indicator == '+' && total == 0 && !groupCanBeEmpty(i, innerEnd, depth))
            ok = false;
          else
            pos += total;
          i = after + 1;
        } else if (indicator == '?') {
          if (pos < inputEnd) pos += match(i + 1, innerEnd, pos, depth + 1);
          i = after + 1;
        } else {
          int32_t n = pos < inputEnd ? match(i + 1, innerEnd, pos, depth + 1) : 0;
          if (n > 0)
            pos += n;
          else if (!groupCanBeEmpty(i, innerEnd, depth))
            ok = false;
          i = after;
        }
      } else {
        int32_t j = nameEnd(i, end);
        const std::string_view name = model_.substr(size_t(i), size_t(j - i));
        const char indicator = j < end ? at(j) : '\0';
        if (indicator == '*' || indicator == '+') {
          int32_t count = 0;
          while (int32_t n = occursAt(name, pos)) {
            pos += n;
            ++count;
          }
          if (indicator == '+' && count == 0) ok = false;
          i = j + 1;
        } else if (indicator == '?') {
          pos += occursAt(name, pos);
          i = j + 1;
        } else {
          if (int32_t n = occursAt(name, pos))
            pos += n;
          else
            ok = false;
          i = j;
        }
      }
      if (tooDeep_) return 0;
      const bool consumed = pos > before;

      const char connector = i < end ? at(i) : '\0';
      if (connector == ',') {
        if (!ok) return pos - start;
        ++i;
      } else if (connector == '|') {
        if (ok) {
          if (best < 0 || pos > best) best = pos;
          pos = start;
        } else {
          ok = true;
        }
        ++i;
      } else if (connector == '&') {
        andSeen = true;
        // A member that matched nothing (absent, optional) must not send the
        // walk back to the first member, or later members are never tried.
        if (ok && consumed && pos > passStart) {
          i = begin;
          passStart = pos;
        } else {
          ok = true;
          ++i;
        }
      } else {
        // The end of the model, or a character that cannot follow a token.
        if (!andSeen) return (best > pos ? best : pos) - start;
        if (ok) {
          if (pos <= passStart) return (best > pos ? best : pos) - start;
          i = begin;
          passStart = pos;
        }
      }
      if (pos >= inputEnd) ok = false;
      if (!ok) return (best >= 0 ? best : pos) - start;
    }
  }

  // Appends the names the model text [begin, end) requires.
  bool required(int32_t begin, int32_t end, stl::_vector<stl::String>& out, int32_t depth) {
    if (depth > parse::MaxModelDepth) {
      tooDeep_ = true;
      return false;
    }
    stl::_vector<stl::String> level;
    int32_t i = begin;
    while (i < end) {
      const int32_t from = i;
      if (at(i) == '(') {
        const int32_t close = close_[size_t(i)];
        if (close < 0 || close >= end) return false;
        const int32_t j = close + 1;
        if (j >= end) {
          required(i + 1, close, out, depth + 1);
          i = j;
        } else if (at(j) == '?' || at(j) == '*') {
          i = j + 1;
        } else {
          required(i + 1, close, out, depth + 1);
          i = at(j) == '+' ? j + 1 : j;
        }
        if (tooDeep_) return false;
      } else {
        const int32_t j = nameEnd(i, end);
        const std::string_view name = model_.substr(size_t(i), size_t(j - i));
        i = j;
        bool optional = false;
        if (i < end && (at(i) == '?' || at(i) == '*')) {
          optional = true;
          ++i;
        } else if (i < end && at(i) == '+') {
          ++i;
        }
        if (!optional && !name.empty()) level.push(std::make_unique<stl::String>(name.data(), int32_t(name.size())));
      }
      if (i < end && at(i) == '|') return false;
      if (i < end && (at(i) == ',' || at(i) == '&')) ++i;
      // A character that fits nowhere (a stray ")" or indicator) is passed
      // over, so the walk always moves on.
      if (i == from) ++i;
    }
    for (stl::String* name : level) out.push(std::make_unique<stl::String>(*name));
    return true;
  }

 private:
  char at(int32_t i) const { return model_[size_t(i)]; }

  int32_t nameEnd(int32_t i, int32_t end) const {
    while (i < end && !isDelimiter(at(i))) ++i;
    return i;
  }

  // The characters a name token consumes at pos: the name and the separator
  // after it; 0 when it does not occur there. A name occurs only as a whole
  // name: "IT" does not occur at the start of "ITEMIZE", or children TT then
  // ITEMIZE would be read as TT, IT, EM and a stray "IZE". An empty name never
  // occurs: counting its occurrences would never end.
  int32_t occursAt(std::string_view name, int32_t pos) const {
    if (name.empty() || pos >= int32_t(input_.size())) return 0;
    std::string_view rest = input_.substr(size_t(pos));
    if (!rest.starts_with(name)) return 0;
    if (rest.size() == name.size()) return int32_t(name.size());
    return rest[name.size()] == NameSeparator ? int32_t(name.size()) + 1 : 0;
  }

  // Whether the group opened at open, with inner text up to innerEnd, can
  // match nothing: an or-group when one of its tokens can, any other group
  // when all of them can. Without this, "(A,(B?,C?),D)" would refuse A then D.
  bool groupCanBeEmpty(int32_t open, int32_t innerEnd, int32_t depth) {
    if (canBeEmpty_.empty()) canBeEmpty_.assign(model_.size(), -1);
    int8_t& known = canBeEmpty_[size_t(open)];
    if (known < 0) known = regionCanBeEmpty(open + 1, innerEnd, depth + 1) ? 1 : 0;
    return known == 1;
  }

  bool regionCanBeEmpty(int32_t begin, int32_t end, int32_t depth) {
    if (depth > parse::MaxModelDepth) {
      tooDeep_ = true;
      return false;
    }
    bool any = false, all = true, orGroup = false;
    int32_t i = begin;
    while (i < end) {
      bool token;
      if (at(i) == '(') {
        const int32_t close = close_[size_t(i)];
        const int32_t innerEnd = close < 0 ? end : close;
        const int32_t after = close < 0 ? end : close + 1;
        const char indicator = after < end ? at(after) : '\0';
        if (indicator == '?' || indicator == '*') {
          token = true;
          i = after + 1;
        } else {
          token = groupCanBeEmpty(i, innerEnd, depth);
          i = indicator == '+' ? after + 1 : after;
        }
      } else {
        const int32_t j = nameEnd(i, end);
        const std::string_view name = model_.substr(size_t(i), size_t(j - i));
        const char indicator = j < end ? at(j) : '\0';
        token = indicator == '?' || indicator == '*' ||
                (name.size() == 7 && stl::StrNICmp(name.data(), "#PCDATA", 7) == 0);
        i = (indicator == '?' || indicator == '*' || indicator == '+') ? j + 1 : j;
      }
      if (tooDeep_) return false;
      any = any || token;
      all = all && token;
      if (i >= end || !isConnector(at(i))) break;
      orGroup = orGroup || at(i) == '|';
      ++i;
    }
    return orGroup ? any : all;
  }

  std::string_view model_;
  std::string_view input_;
  std::vector<int32_t> close_;
  std::vector<int8_t> canBeEmpty_;  // per "(": -1 unknown, 0 no, 1 yes
  bool tooDeep_ = false;
};

void raise(bool* tooDeep) {
  if (tooDeep) *tooDeep = true;
}

// Appends the generic identifier of a start tag: the deepest first
// descendant of its generic identifier specification. False when it has none.
bool appendGenericIdentifier(const SGMLrules& rules, ParseNode* tag, stl::String& out) {
  ParseNode* n = parse::findFirst(tag, rules.genericIdentifierSpecification.get());
  if (!n) return false;
  while (n->firstChild()) n = n->firstChild();
  if (n->data()) out.append(n->data()->text);
  return true;
}

bool isStartTag(const SGMLrules& rules, const ParseNode* n) {
  return n->data() && n->data()->rule == rules.startTag.get();
}

}  // namespace

int32_t matchModel(std::string_view model, std::string_view input, bool* tooDeep) {
  ModelWalk walk(model, input);
  int32_t n = walk.match(0, walk.length(), 0, 0);
  if (walk.tooDeep()) {
    raise(tooDeep);
    return 0;
  }
  return n;
}

bool requiredNames(std::string_view model, stl::_vector<stl::String>& out, bool* tooDeep) {
  ModelWalk walk(model, {});
  bool ok = walk.required(0, walk.length(), out, 0);
  if (walk.tooDeep()) raise(tooDeep);
  return ok;
}

bool childAllowed(const SGMLrules& rules, const _DocTypeCache& /*doctype*/, std::string_view model,
                  ParseNode* startTag, ParseNode* content, bool* tooDeep) {
  // The generic identifiers, each ended by the separator ("P P LIST " for P,
  // P, LIST): that is the input the matcher reads.
  stl::String seen;
  for (ParseNode* child = content ? content->firstChild() : nullptr; child; child = child->nextSibling())
    if (isStartTag(rules, child) && appendGenericIdentifier(rules, child, seen)) seen.append(NameSeparator);
  // The new tag's own specification only: one of a later sibling is not its name.
  if (!startTag || !appendGenericIdentifier(rules, startTag, seen)) return false;
  seen.append(NameSeparator);
  seen.toUpper();
  bool deep = false;
  int32_t n = matchModel(model, seen.view(), &deep);
  if (deep) {
    raise(tooDeep);
    return false;
  }
  return n == seen.length();
}

bool firstMissingRequired(const SGMLrules& rules, const _DocTypeCache& doctype, std::string_view model,
                          ParseNode* /*startTag*/, ParseNode* content, stl::String& outName, bool* tooDeep) {
  stl::_vector<stl::String> names;
  bool deep = false;
  (void)requiredNames(model, names, &deep);
  if (deep) {
    raise(tooDeep);
    return false;
  }
  // The generic identifiers present so far, each upper-cased.
  stl::_vector<stl::String> present;
  for (ParseNode* child = content ? content->firstChild() : nullptr; child; child = child->nextSibling()) {
    if (!isStartTag(rules, child)) continue;
    auto gi = std::make_unique<stl::String>();
    if (appendGenericIdentifier(rules, child, *gi)) present.push(std::move(gi));
  }
  for (stl::String* name : names) {
    bool found = false;
    for (stl::String* p : present)
      if (stl::StrICmp(p->c_str(), name->c_str()) == 0) {
        found = true;
        break;
      }
    if (found || stl::StrICmp(name->c_str(), "#PCDATA") == 0) continue;
    outName = *name;
    const _Element* e = findElement(doctype, name->c_str());
    return e && e->startTagOmissible;
  }
  return false;
}
