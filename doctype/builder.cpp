#include "doctype/builder.h"

#include <memory>

#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/tree_queries.h"

namespace {

// Calls f with the rules whose nodes the build reads as one text.
template <typename F>
auto withFlattenedRules(const SGMLrules& r, F&& f) {
  return f({r.genericIdentifier.get(), r.rankStem.get(), r.rankSuffix.get(), r.startTagMinimization.get(),
     r.endTagMinimization.get(), r.declaredContent.get(), r.contentToken.get(), r.connector.get(), r.name.get(),
     r.attributeName.get(), r.declaredValue.get(), r.defaultValue.get(), r.notationName.get(),
     r.parameterLiteral.get(), r.publicIdentifier.get(), r.systemIdentifier.get(), r.mapName.get(),
     r.mapSpecification.get()});
}

// Compaction of a declaration that also flattens what the build reads as
// one text.
ItemCompaction declarationCompaction(const SGMLrules& r) {
  return withFlattenedRules(r, [&](std::initializer_list<const ParseRule*> rules) { return ItemCompaction(r, rules); });
}

// Separator characters: what the grammar's "[5] s" matches.
constexpr const char* Separators = " \t\r\n";

stl::String upper(const stl::String& s) {
  stl::String u(s);
  u.toUpper();
  return u;
}

stl::String textOf(ParseNode* node) { return node ? node->data()->text : stl::String(); }

// Replaces every "||" by "|" until none is left: what remains of an or-group
// whose tokens were dropped. A dropped first or last token leaves "(|" or
// "|)", which go the same way.
void closeGaps(stl::String& model) {
  for (int32_t i; (i = model.find("||")) >= 0;) model.erase(i, 1);
  for (int32_t i; (i = model.find("(|")) >= 0;) model.erase(i + 1, 1);
  for (int32_t i; (i = model.find("|)")) >= 0;) model.erase(i, 1);
}

bool isConnector(char c) { return c == '|' || c == ',' || c == '&'; }

// Whether name is one of the tokens of group, a name group text such as
// "(X|Y)". A whole token is needed: X is not in "(XY)" nor in "(AX)".
bool groupHolds(const stl::String& group, const stl::String& name) {
  if (name.empty()) return false;
  for (int32_t at = group.find(name); at >= 0; at = group.find(name, at + 1)) {
    const int32_t end = at + name.length();
    const bool startsToken = at > 0 && (group[at - 1] == '(' || isConnector(group[at - 1]));
    const bool endsToken = end < group.length() && (group[end] == ')' || isConnector(group[end]));
    if (startsToken && endsToken) return true;
  }
  return false;
}

// The nodes of rule among node and its following siblings, one after the
// other.
ParseNode* nextOf(ParseNode* node, const ParseRule* rule) {
  while (node && node->data()->rule != rule) node = node->nextSibling();
  return node;
}

class Builder {
 public:
  Builder(const SGMLrules& rules, _DocTypeCache& doctype) : r_(rules), d_(doctype) {}

  void build(ParseNode* subset) {
    withFlattenedRules(r_, [&](std::initializer_list<const ParseRule*> rules) { parse::flattenRules(subset, rules); });
    for (ParseNode* c = subset->firstChild(); c; c = c->nextSibling()) add(c);
  }

  // One child of the subset as its parse made it, compacted by compact (as
  // compactTree compacts it and flattened as build flattens the subset, in
  // one walk that stays inside it), then added.
  void uncompactedDeclaration(ParseNode* decl, const ItemCompaction& compact, parse::_nodepool<_Storage>* pool) {
    // Nothing else reads the item, which is freed next: one that add()
    // does not build from (an entity declaration, which its handler took as
    // it was parsed, a comment, a separator) is not compacted either.
    const Build definitions = builderFor(decl);
    if (!definitions) return;
    compact(decl, pool);
    (this->*definitions)(decl);
  }

 private:
  using Build = void (Builder::*)(ParseNode*);

  // What builds the definitions of a declaration of c's kind; null for the
  // kinds nothing is built from.
  Build builderFor(ParseNode* c) const {
    const ParseRule* rule = c->data()->rule;
    if (rule == r_.elementDeclaration.get()) return &Builder::element;
    if (rule == r_.attributeDefinitionListDeclaration.get()) return &Builder::attributeList;
    if (rule == r_.notationDeclaration.get()) return &Builder::notation;
    if (rule == r_.shortReferenceMappingDeclaration.get()) return &Builder::shortReferenceMap;
    if (rule == r_.shortReferenceUseDeclaration.get()) return &Builder::shortReferenceUse;
    return nullptr;
  }

  void add(ParseNode* c) {
    if (const Build definitions = builderFor(c)) (this->*definitions)(c);
  }

  template <typename K>
  ParseNode* first(ParseNode* node, const std::unique_ptr<K>& rule) const {
    return parse::findFirst(node, rule.get());
  }

  // The names of a name group node, upper-cased, in order.
  template <typename F>
  void eachGroupName(ParseNode* group, F f) const {
    for (ParseNode* n = nextOf(group->firstChild(), r_.name.get()); n; n = nextOf(n->nextSibling(), r_.name.get()))
      f(upper(textOf(n)));
  }

  // Whether a content token stands next to a "|" connector among its
  // siblings: it is an alternative of an or-group. Token separators may
  // stand between a token and its connector.
  bool inOrGroup(ParseNode* token) const {
    for (ParseNode* n = token->previousSibling(); n; n = n->previousSibling()) {
      if (n->data()->rule == r_.ts.get()) continue;
      if (n->data()->rule == r_.connector.get()) return textOf(n) == "|";
      break;
    }
    for (ParseNode* n = token->nextSibling(); n; n = n->nextSibling()) {
      if (n->data()->rule == r_.ts.get()) continue;
      if (n->data()->rule == r_.connector.get()) return textOf(n) == "|";
      break;
    }
    return false;
  }

  void element(ParseNode* decl) {
    bool startOmissible = false, endOmissible = false;
    // "O" in either case: keywords of the declaration syntax ignore case.
    if (first(decl, r_.omittedTagMinimization)) {
      const stl::String st = textOf(first(decl, r_.startTagMinimization));
      const stl::String et = textOf(first(decl, r_.endTagMinimization));
      startOmissible = !st.empty() && (st[0] == 'O' || st[0] == 'o');
      endOmissible = !et.empty() && (et[0] == 'O' || et[0] == 'o');
    }

    stl::String model;
    if (ParseNode* dc = first(decl, r_.declaredContent)) {
      model = textOf(dc);
    } else if (ParseNode* cm = first(decl, r_.contentModel)) {
      model = contentModel(decl, cm);
    }
    model.toUpper();
    model.trim(Separators);

    DeclaredContent kind = DeclaredContent::ModelGroup;
    if (stl::StrNICmp(model.c_str(), "CDATA", 5) == 0)
      kind = DeclaredContent::Cdata;
    else if (stl::StrNICmp(model.c_str(), "RCDATA", 6) == 0)
      kind = DeclaredContent::Rcdata;
    else if (stl::StrNICmp(model.c_str(), "EMPTY", 5) == 0)
      kind = DeclaredContent::Empty;
    else if (stl::StrNICmp(model.c_str(), "ANY", 3) == 0)
      kind = DeclaredContent::Any;

    auto add = [&](const stl::String& name) {
      if (name.empty()) return;
      auto e = std::make_unique<_Element>();
      e->name = name;
      e->startTagOmissible = startOmissible;
      e->endTagOmissible = endOmissible;
      e->declaredContent = kind;
      e->contentModel = model;
      d_.elements.insert(e);
    };
    ParseNode* type = first(decl, r_.elementType);
    ParseNode* form = type ? type->firstChild() : nullptr;
    if (!form) return;
    if (form->data()->rule == r_.genericIdentifier.get())
      add(upper(textOf(form)));
    else if (form->data()->rule == r_.nameGroup.get())
      eachGroupName(form, add);
  }

  // The model text of a "[126] content model" node, with exclusions and
  // inclusions applied to its top-level tokens.
  stl::String contentModel(ParseNode* decl, ParseNode* cm) {
    stl::String exclusions, inclusions;
    if (ParseNode* ex = first(decl, r_.exclusions)) {
      parse::flattenNode(ex);
      exclusions = upper(stl::String(textOf(ex), 1, -1));
    }
    if (ParseNode* in = first(decl, r_.inclusions)) {
      // The group is rebuilt from its names: a name that is also excluded is
      // not included, and what is left must still read as a group.
      stl::String names;
      if (ParseNode* group = first(in, r_.nameGroup)) {
        eachGroupName(group, [&](const stl::String& n) {
          if (n.empty() || groupHolds(exclusions, n)) return;
          if (!names.empty()) names.append('|');
          names.append(n);
        });
      }
      if (!names.empty()) inclusions = "(" + names + ")";
    }

    if (!exclusions.empty() || !inclusions.empty()) {
      for (ParseNode* t = parse::findNext(cm, r_.contentToken.get()); t;
           t = parse::findNext(t->nextSibling(), r_.contentToken.get())) {
        stl::String token = upper(textOf(t));
        stl::String occurrence;
        const int32_t n = token.length();
        if (n > 0 && (token[n - 1] == '?' || token[n - 1] == '+' || token[n - 1] == '*')) {
          occurrence.append(token[n - 1]);
          token.erase(n - 1, 1);
        }
        if (groupHolds(exclusions, token) && inOrGroup(t)) t->data()->text.clear();
        if (!inclusions.empty() && !t->data()->text.empty())
          t->data()->text = "(" + inclusions + "*,(" + token + "," + inclusions + "*)" + occurrence + ")";
      }
    }
    ParseNode* group = cm->firstChild();
    if (!group) return stl::String();
    parse::flattenNode(group);
    stl::String model = textOf(group);
    closeGaps(model);
    return model;
  }

  void attributeList(ParseNode* decl) {
    stl::_set<_AttributeDefinition> definitions;
    ParseNode* list = first(decl, r_.attributeDefinitionList);
    for (ParseNode* def = list ? nextOf(list->firstChild(), r_.attributeDefinition.get()) : nullptr; def;
         def = nextOf(def->nextSibling(), r_.attributeDefinition.get())) {
      auto a = std::make_unique<_AttributeDefinition>();
      a->name = upper(textOf(first(def, r_.attributeName)));
      if (a->name.empty()) continue;
      declaredValue(*a, textOf(first(def, r_.declaredValue)));
      defaultValue(*a, textOf(first(def, r_.defaultValue)));
      definitions.insert(a);
    }

    ParseNode* type = first(decl, r_.associatedElementType);
    ParseNode* form = type ? type->firstChild() : nullptr;
    if (!form) return;
    stl::_vector<stl::String> names;
    auto named = [&](const stl::String& name) {
      if (!name.empty()) names.push(std::make_unique<stl::String>(name));
    };
    if (form->data()->rule == r_.genericIdentifier.get())
      named(upper(textOf(form)));
    else if (form->data()->rule == r_.nameGroup.get())
      eachGroupName(form, named);
    // Each element gets the definitions: a copy for all but the last, which
    // takes them over (most lists are for one element).
    for (int32_t i = 0; i < names.count(); ++i) {
      auto a = std::make_unique<_Attribute>();
      a->element = *names[i];
      if (i + 1 < names.count())
        a->definitions = definitions;
      else
        a->definitions = std::move(definitions);
      d_.attributeLists.insert(a);
    }
  }

  static void declaredValue(_AttributeDefinition& a, const stl::String& v) {
    static const struct {
      const char* keyword;
      DeclaredValue value;
    } keywords[] = {
        {"CDATA", DeclaredValue::Cdata},       {"ENTITY", DeclaredValue::Entity},
        {"ENTITIES", DeclaredValue::Entities}, {"ID", DeclaredValue::Id},
        {"IDREF", DeclaredValue::Idref},       {"IDREFS", DeclaredValue::Idrefs},
        {"NAME", DeclaredValue::Name},         {"NAMES", DeclaredValue::Names},
        {"NMTOKEN", DeclaredValue::Nmtoken},   {"NMTOKENS", DeclaredValue::Nmtokens},
        {"NUMBER", DeclaredValue::Number},     {"NUMBERS", DeclaredValue::Numbers},
        {"NUTOKEN", DeclaredValue::Nutoken},   {"NUTOKENS", DeclaredValue::Nutokens},
    };
    for (const auto& k : keywords) {
      if (stl::StrICmp(v.c_str(), k.keyword) == 0) {
        a.declaredValue = k.value;
        return;
      }
    }
    if (stl::StrNICmp(v.c_str(), "NOTATION", 8) == 0) {
      a.declaredValue = DeclaredValue::Notation;
      a.tokens = stl::String(v, 8, -1);
      a.tokens.trim(Separators);
      return;
    }
    a.declaredValue = DeclaredValue::NameTokenGroup;
    a.tokens = v;
  }

  static void defaultValue(_AttributeDefinition& a, const stl::String& f) {
    if (stl::StrNICmp(f.c_str(), "#FIXED", 6) == 0) {
      a.defaultKind = DefaultKind::Value;
      a.fixed = 1;
      // The separator after the keyword may be a line break as well as a blank.
      a.defaultValue = stl::String(f, 6, -1);
      a.defaultValue.trim(Separators);
    } else if (stl::StrICmp(f.c_str(), "#REQUIRED") == 0) {
      a.defaultKind = DefaultKind::Required;
    } else if (stl::StrICmp(f.c_str(), "#CURRENT") == 0) {
      a.defaultKind = DefaultKind::Current;
    } else if (stl::StrICmp(f.c_str(), "#CONREF") == 0) {
      a.defaultKind = DefaultKind::Conref;
    } else if (stl::StrICmp(f.c_str(), "#IMPLIED") == 0) {
      a.defaultKind = DefaultKind::Implied;
    } else {
      a.defaultKind = DefaultKind::Value;
      a.defaultValue = f;
    }
  }

  void notation(ParseNode* decl) {
    auto n = std::make_unique<_Notation>();
    n->name = textOf(first(decl, r_.notationName));
    if (n->name.empty()) return;
    if (ParseNode* id = first(decl, r_.externalIdentifier)) {
      const stl::String k = textOf(id->firstChild());
      if (stl::StrICmp(k.c_str(), "SYSTEM") == 0)
        n->identifier.kind = _ExternalIdentifier::System;
      else if (stl::StrICmp(k.c_str(), "PUBLIC") == 0)
        n->identifier.kind = _ExternalIdentifier::Public;
    }
    n->identifier.systemId = textOf(first(decl, r_.systemIdentifier));
    n->identifier.publicId = textOf(first(decl, r_.publicIdentifier));
    d_.notations.insert(n);
  }

  void shortReferenceMap(ParseNode* decl) {
    auto m = std::make_unique<_ShortReferenceMapping>();
    m->name = textOf(first(decl, r_.mapName));
    if (m->name.empty()) return;
    ParseNode* lit = first(decl, r_.parameterLiteral);
    for (lit = nextOf(lit, r_.parameterLiteral.get()); lit; lit = nextOf(lit->nextSibling(), r_.parameterLiteral.get())) {
      auto ref = std::make_unique<_ShortReference>();
      ref->delimiter = textOf(lit);
      // The entity is the name after the literal, whatever separators
      // stand between them.
      ref->entity = textOf(nextOf(lit->nextSibling(), r_.name.get()));
      m->references.insert(ref);
    }
    d_.shortReferenceMaps.insert(m);
  }

  void shortReferenceUse(ParseNode* decl) {
    auto u = std::make_unique<_ShortReferenceUse>();
    const stl::String spec = textOf(first(decl, r_.mapSpecification));
    if (stl::StrICmp(spec.c_str(), "#EMPTY") == 0) {
      u->empty = 1;
    } else {
      u->empty = 0;
      u->map = spec;
    }
    // The associated element type is kept as written: its generic
    // identifier or its name group.
    if (ParseNode* type = first(decl, r_.associatedElementType)) {
      parse::flattenNode(type);
      u->element = textOf(type);
    }
    d_.shortReferenceUses.insert(u);
  }

  const SGMLrules& r_;
  _DocTypeCache& d_;
};

}  // namespace

bool buildDocType(const SGMLrules& rules, ParseNode* subset, _DocTypeCache& doctype) {
  if (!subset) return false;
  Builder(rules, doctype).build(subset);
  return true;
}


DeclarationFeed::DeclarationFeed(const SGMLrules& rules, _DocTypeCache& doctype)
    : rules_(rules), doctype_(doctype), compact_(declarationCompaction(rules)) {}

void DeclarationFeed::watch(ParseSession& s) {
  s.observer = this;
  s.observed = rules_.documentTypeDeclarationSubset.get();
  pool_ = &s.pool;
}

void DeclarationFeed::added(ParseNode* node, ParseNode* first) {
  if (!subset_) subset_ = node;
  if (node != subset_) return;
  for (ParseNode* n = first; n;) {
    ParseNode* next = n->nextSibling();
    // Compaction joins a node with following siblings of its rule (runs of
    // data characters), which a subset never has at its top: the item is
    // compacted as in the whole tree.
    Builder(rules_, doctype_).uncompactedDeclaration(n, compact_, pool_);
    n->unlink();
    pool_->give(n);
    n = next;
  }
}
