#include "validate/element.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "doctype/content_model.h"
#include "doctype/doctype.h"
#include "grammar/sgml_rules.h"
#include "parse/limits.h"
#include "parse/tree_queries.h"
#include "validate/attributes.h"

namespace {

using String = stl::_string<char>;

ParseNode* newNode(const ParseRule* rule, const char* text = nullptr) {
  auto storage = std::make_unique<_Storage>();
  storage->rule = rule;
  if (text) storage->text = text;
  return new ParseNode(std::move(storage));
}

// "[29] generic identifier specification" holding "[30] generic identifier"
// holding "[55] name".
ParseNode* newGenericIdentifierSpecification(const SGMLrules& rules, const char* name) {
  ParseNode* spec = newNode(rules.genericIdentifierSpecification.get());
  ParseNode* gi = newNode(rules.genericIdentifier.get());
  gi->appendChild(newNode(rules.name.get(), name));
  spec->appendChild(gi);
  return spec;
}

// Whether a message at node can be placed: some node of its subtree was
// matched in the input. Synthesized tags never were.
bool positioned(ParseNode* node) {
  stl::_treewalk<_Storage> w(node, stl::StopAtParent | stl::StopAtNextSibling);
  for (ParseNode* n = w.current(); n; n = w.advance())
    if (n->data()->position >= 0) return true;
  return false;
}

// Moves node from wherever it is to the end of content's children.
void moveInto(ParseNode* node, ParseNode* content) {
  node->unlink();
  content->appendChild(node);
}

// What the element's loop does after one node of the run.
struct Step {
  enum Kind { Next, Return, Descend } kind = Next;
  ParseNode* node = nullptr;  // Next, Return: where to go on; Descend: the child's first node
  const _Element* child = nullptr;  // Descend: the element opened
  ParseNode* tag = nullptr;         // Descend: the child's start tag, real or synthesized
  bool netEnabled = false;          // Descend: whether a null end tag closes the child
};

// One walk over a document element. The recursion over open elements keeps
// its frames small: everything that needs strings or queries is done in the
// non-recursive helpers.
class Walk {
 public:
  Walk(const SGMLrules& rules, const _DocTypeCache& doctype, ParseMessenger* messenger)
      : r_(rules), doctype_(doctype), messenger_(messenger) {}

  ParseNode* element(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag,
                     bool netEnabled);

  bool tooDeep = false;

 private:
  // What has been done once for a tag, however often the tag is met again.
  enum Once : uint8_t { Announced = 1, AttributesChecked = 2 };

  bool isStartTag(const ParseNode* n) const { return n->data()->rule == r_.startTag.get(); }
  bool isEndTag(const ParseNode* n) const { return n->data()->rule == r_.endTag.get(); }
  static bool holds(ParseNode* n, const ParseRule* rule) { return parse::findFirst(n, rule) != nullptr; }

  ParseNode* genericIdentifierSpecification(ParseNode* tag) const {
    return parse::findFirst(tag, r_.genericIdentifierSpecification.get());
  }
  // The upper-cased text of the first name in a generic identifier specification.
  String genericIdentifier(ParseNode* spec) const {
    ParseNode* n = parse::findFirst(spec, r_.name.get());
    String g(n ? n->data()->text : String());
    g.toUpper();
    return g;
  }

  // Sets flag for tag; true when it was not set before.
  bool firstTime(const ParseNode* tag, Once flag) {
    uint8_t& f = once_[tag];
    if (f & flag) return false;
    f = uint8_t(f | flag);
    return true;
  }

  bool isOpen(const String& g) const {
    for (const char* name : open_)
      if (stl::StrICmp(name, g.c_str()) == 0) return true;
    return false;
  }

  void send(uint32_t severity, ParseNode* at, const String& text) {
    if (messenger_) messenger_->message(severity, at, text);
  }

  void announceStartTag(ParseNode* tag, const String& g, bool netStart);
  bool startTagCheck(const _Element& e, ParseNode*& node, ParseNode*& content, bool& netEnabled);
  ParseNode* characterData(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag,
                           bool netEnabled);
  Step startTag(const _Element& e, ParseNode* node, ParseNode* content, ModelMatcher& children, bool netEnabled);
  Step endTag(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag, bool netEnabled);
  void closeElement(const _Element& e, ParseNode* endTag, ParseNode* content, bool expectStartTag);
  void endOfRun(const _Element& e, ParseNode* content);
  Step modelGivesUp(const _Element& e, ParseNode* node);
  void giveUp(ParseNode* node, ParseNode* content);

  const SGMLrules& r_;
  const _DocTypeCache& doctype_;
  ParseMessenger* messenger_;
  int32_t depth_ = 0;
  // Names of the open elements, outermost first.
  std::vector<const char*> open_;
  std::unordered_map<const ParseNode*, uint8_t> once_;
};

// The warnings a start tag's form calls for, sent the first time the tag is
// met only: a tag handed back to the enclosing element, or taken into an
// inferred one, is met again.
void Walk::announceStartTag(ParseNode* tag, const String& g, bool netStart) {
  if (!firstTime(tag, Announced)) return;
  if (holds(tag, r_.unclosedStartTag.get()))
    send(parse::Warning, tag, "Unclosed start tag for element \"" + g + "\".");
  if (netStart) send(parse::Warning, tag, "Net enabled start tag for element \"" + g + "\".");
}

// The document element's own start tag, found or inferred. False after a
// Fatal message: the walk cannot follow the structure.
bool Walk::startTagCheck(const _Element& e, ParseNode*& node, ParseNode*& content, bool& netEnabled) {
  if (node && isStartTag(node)) {
    ParseNode* spec = genericIdentifierSpecification(node);
    if (!spec) {
      send(parse::Fatal, node, "Validator cannot continue, document structure invalid.");
      return false;
    }
    const String g = genericIdentifier(spec);
    const bool netStart = holds(node, r_.netEnablingStartTag.get());
    announceStartTag(node, g, netStart);
    if (stl::StrICmp(g.c_str(), e.name.c_str()) == 0) {
      // Only the element's own net-enabling start tag makes it net-enabled.
      if (netStart) netEnabled = true;
      node = node->nextSibling();
      return true;
    }
    if (!e.startTagOmissible) {
      send(parse::Fatal, node, "Validator cannot continue, document structure invalid.");
      return false;
    }
  } else if (!e.startTagOmissible) {
    send(parse::Fatal, node, "Start tag \"" + e.name + "\" missing.");
    return false;
  }
  send(parse::Warning, node, "Optional start tag \"" + e.name + "\" missing, assuming start tag.");
  ParseNode* tag = makeStartTag(r_, e.name.c_str());
  ParseNode* first = content->parent() ? content->parent()->firstChild() : content;
  while (first->previousSibling()) first = first->previousSibling();
  first->insertBefore(tag);
  content = tag;
  return true;
}

// CDATA and RCDATA: everything up to the element's end tag is content.
ParseNode* Walk::characterData(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag,
                               bool netEnabled) {
  while (node) {
    ParseNode* next = node->nextSibling();
    if (isEndTag(node)) {
      ParseNode* spec = genericIdentifierSpecification(node);
      const bool closes = spec ? stl::StrICmp(genericIdentifier(spec).c_str(), e.name.c_str()) == 0
                               : netEnabled && holds(node, r_.nullEndTag.get());
      if (closes) {
        closeElement(e, node, content, expectStartTag);
        return next;
      }
    }
    moveInto(node, content);
    node = next;
  }
  const char* kind = e.declaredContent == DeclaredContent::Rcdata ? "RCDATA" : "CDATA";
  send(parse::Fatal, nullptr, "No close for element \"" + e.name + "\" marked as " + kind + ".");
  return nullptr;
}

// children holds the generic identifiers of the start tags in content so
// far, each ended by NameSeparator, as the content model matcher reads them. Kept as the
// content grows instead of gathered from the tree for every tag: gathering
// made an element with many children quadratic in tree walks, and so did
// matching the model from the first child again for every tag.
Step Walk::startTag(const _Element& e, ParseNode* node, ParseNode* content, ModelMatcher& children,
                    bool netEnabled) {
  ParseNode* next = node->nextSibling();
  ParseNode* spec = genericIdentifierSpecification(node);
  if (!spec) {
    send(parse::Fatal, node, "Omitted start tag with no reference element.");
    return {Step::Next, next};
  }
  const String g = genericIdentifier(spec);
  const bool netStart = holds(node, r_.netEnablingStartTag.get());
  announceStartTag(node, g, netStart);

  const _Element* c = findElement(doctype_, g.c_str());
  if (!c) {
    send(parse::SeverityError, node, "Element \"" + g + "\" undefined.");
    return {Step::Next, next};
  }
  if (messenger_ && firstTime(node, AttributesChecked)) {
    if (ParseNode* list = parse::findFirst(node, r_.attributeSpecificationList.get()))
      (void)validateAttributes(r_, doctype_, *c, list->firstChild(), messenger_, node);
  }

  // An element of ANY content takes every declared element as it comes.
  // Otherwise the child is allowed when the model accepts the children so
  // far followed by it, whole.
  bool modelTooDeep = false;
  const int32_t before = children.length();
  children.append(g.view());
  const bool allowed =
      e.declaredContent == DeclaredContent::Any || children.match(&modelTooDeep) == children.length();
  if (!allowed) children.truncate(before);
  if (modelTooDeep) return modelGivesUp(e, node);
  if (allowed) {
    moveInto(node, content);
    // A net-enabling start tag makes the element it opens net-enabled, not
    // the element whose content holds it.
    return {Step::Descend, next, c, node, netEnabled || netStart};
  }

  String missing;
  const bool inferable = firstMissingRequired(r_, doctype_, e.contentModel.view(), node, content, missing,
                                              &modelTooDeep);
  if (modelTooDeep) return modelGivesUp(e, node);
  if (inferable) {
    if (const _Element* m = findElement(doctype_, missing.c_str())) {
      send(parse::Warning, node, "Optional start tag \"" + m->name + "\" missing, assuming start tag.");
      ParseNode* tag = makeStartTag(r_, m->name.c_str());
      content->appendChild(tag);
      children.append(m->name.view());
      // The tag that did not fit is met again as the inferred element's content.
      return {Step::Descend, node, m, tag, false};
    }
  }
  if (e.endTagOmissible) {
    send(parse::Warning, node, "Optional end tag \"" + e.name + "\" missing, assuming end tag.");
    content->appendChild(makeEndTag(r_, e.name.c_str()));
    return {Step::Return, node};
  }
  send(parse::SeverityError, node,
       "Start-tag for element \"" + g + "\" does not belong in content model for element \"" + e.name + "\".");
  return {Step::Next, next};
}

Step Walk::endTag(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag, bool netEnabled) {
  ParseNode* next = node->nextSibling();
  ParseNode* spec = genericIdentifierSpecification(node);
  if (!spec) {
    if (holds(node, r_.nullEndTag.get())) {
      // A "/" outside a net-enabled element is data to the grammar's eyes only.
      if (!netEnabled) return {Step::Next, next};
      send(parse::Warning, node, "Net enabled end tag for element \"" + e.name + "\".");
      closeElement(e, node, content, expectStartTag);
      return {Step::Return, next};
    }
    // An empty end tag stays in the run, so every enclosing element meets
    // it in turn and closes at it, up to the document element.
    send(parse::Warning, node, "Omitted end tag for element, closing element \"" + e.name + "\".");
    content->appendChild(makeEndTag(r_, e.name.c_str()));
    return {Step::Return, node};
  }
  const String g = genericIdentifier(spec);
  if (holds(node, r_.unclosedEndTag.get()) && firstTime(node, Announced))
    send(parse::Warning, node, "Unclosed end tag for element \"" + g + "\".");
  if (stl::StrICmp(g.c_str(), e.name.c_str()) == 0) {
    closeElement(e, node, content, expectStartTag);
    return {Step::Return, next};
  }
  // An end tag implies the end of the current element only when it ends an
  // enclosing one; a stray end tag would otherwise close every element whose
  // end tag may be omitted, up to the document element.
  if (e.endTagOmissible && isOpen(g)) {
    send(parse::Warning, node, "Optional end tag \"" + e.name + "\" missing, assuming end tag.");
    content->appendChild(makeEndTag(r_, e.name.c_str()));
    return {Step::Return, node};
  }
  send(parse::SeverityError, node,
       "In content for element \"" + e.name + "\", end tag for element \"" + g + "\" which is not open.");
  return {Step::Next, next};
}

// The element's own end tag: the document element's stays in the run right
// after its start tag; every other element's goes last into its content.
void Walk::closeElement(const _Element&, ParseNode* endTag, ParseNode* content, bool expectStartTag) {
  if (!expectStartTag) moveInto(endTag, content);
}

void Walk::endOfRun(const _Element& e, ParseNode* content) {
  if (e.endTagOmissible) {
    send(parse::Warning, nullptr, "Optional end tag \"" + e.name + "\" missing, assuming end tag.");
    content->appendChild(makeEndTag(r_, e.name.c_str()));
    return;
  }
  send(parse::Fatal, nullptr, "No close for element \"" + e.name + "\".");
}

// A content model whose groups nest past the matcher's limit, or whose walk
// takes too many steps, gives no answer to trust; the walk stops rather than
// guess.
Step Walk::modelGivesUp(const _Element& e, ParseNode* node) {
  tooDeep = true;
  send(parse::Fatal, node,
       "Content model of element \"" + e.name + "\" nested too deeply or too complex, unable to continue.");
  return {Step::Return, nullptr};
}

void Walk::giveUp(ParseNode* node, ParseNode* content) {
  tooDeep = true;
  // The start tag one level too deep, unless it was inferred: then the tag
  // that led to it.
  ParseNode* at = content && positioned(content) ? content : node;
  send(parse::Fatal, at, "Elements nested too deeply, unable to continue.");
}

ParseNode* Walk::element(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag,
                         bool netEnabled) {
  if (depth_ >= parse::MaxElementDepth) {
    giveUp(node, content);
    return nullptr;
  }
  struct Depth {
    Depth(int32_t& d, std::vector<const char*>& open, const char* name) : d_(d), open_(open) {
      ++d_;
      open_.push_back(name);
    }
    ~Depth() {
      --d_;
      open_.pop_back();
    }
    int32_t& d_;
    std::vector<const char*>& open_;
  } depth(depth_, open_, e.name.c_str());

  if (expectStartTag && !startTagCheck(e, node, content, netEnabled)) return nullptr;

  switch (e.declaredContent) {
    case DeclaredContent::Empty:
      content->appendChild(makeEndTag(r_, e.name.c_str()));
      return node;
    case DeclaredContent::Cdata:
    case DeclaredContent::Rcdata:
      return characterData(e, node, content, expectStartTag, netEnabled);
    default:
      break;
  }

  ModelMatcher children(e.contentModel.view());
  while (node) {
    Step step;
    if (isStartTag(node)) {
      step = startTag(e, node, content, children, netEnabled);
    } else if (isEndTag(node)) {
      step = endTag(e, node, content, expectStartTag, netEnabled);
    } else {
      // Data, references, comments, processing instructions: never checked
      // against the model.
      step.node = node->nextSibling();
      moveInto(node, content);
    }
    if (tooDeep) return nullptr;
    if (step.kind == Step::Return) return step.node;
    if (step.kind == Step::Descend) {
      step.node = element(*step.child, step.node, step.tag, false, step.netEnabled);
      if (tooDeep) return nullptr;
    }
    node = step.node;
  }
  endOfRun(e, content);
  return nullptr;
}

}  // namespace

ParseNode* makeStartTag(const SGMLrules& rules, const char* name) {
  ParseNode* tag = newNode(rules.startTag.get());
  tag->appendChild(newNode(rules.documentTypeSpecification.get()));
  tag->appendChild(newGenericIdentifierSpecification(rules, name));
  tag->appendChild(newNode(rules.attributeSpecificationList.get()));
  return tag;
}

ParseNode* makeEndTag(const SGMLrules& rules, const char* name) {
  ParseNode* tag = newNode(rules.endTag.get());
  tag->appendChild(newNode(rules.documentTypeSpecification.get()));
  tag->appendChild(newGenericIdentifierSpecification(rules, name));
  return tag;
}

ParseNode* validateElement(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                           ParseNode* node, ParseNode* content, ParseMessenger* messenger, bool expectStartTag,
                           bool netEnabled, bool* tooDeep) {
  if (tooDeep) *tooDeep = false;
  if (!content) return nullptr;
  Walk walk(rules, doctype, messenger);
  ParseNode* next = walk.element(element, node, content, expectStartTag, netEnabled);
  if (tooDeep) *tooDeep = walk.tooDeep;
  return next;
}
