#include "validate/element.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "doctype/content_model.h"
#include "doctype/doctype.h"
#include "grammar/compact_tree.h"
#include "grammar/sgml_rules.h"
#include "parse/limits.h"
#include "parse/tree_queries.h"
#include "validate/attributes.h"

namespace {

using String = stl::_string<char>;

// A node of rule, from pool when there is one: a walk that frees what it is
// done with into a parse's pool takes what it makes from there too.
ParseNode* newNode(parse::_nodepool<_Storage>* pool, const ParseRule* rule, const char* text = nullptr) {
  ParseNode* node = pool ? pool->take() : new ParseNode(std::make_unique<_Storage>());
  node->data()->rule = rule;
  if (text) node->data()->text = text;
  return node;
}

// "[29] generic identifier specification" holding "[30] generic identifier"
// holding "[55] name".
ParseNode* newGenericIdentifierSpecification(const SGMLrules& rules, const char* name,
                                             parse::_nodepool<_Storage>* pool) {
  ParseNode* giSpec = newNode(pool, rules.genericIdentifierSpecification.get());
  ParseNode* gi = newNode(pool, rules.genericIdentifier.get());
  gi->appendChild(newNode(pool, rules.name.get(), name));
  giSpec->appendChild(gi);
  return giSpec;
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

}  // namespace

// One walk over a document element, fed the nodes of the run one at a time.
// It is the walk of an element that descends into each child it opens and
// returns at the child's end, turned inside out: the open elements are
// frames on a stack, and a node of the run that has not arrived yet is
// waited for instead of read, so that a run can be validated while it is
// being parsed.
class RunValidator::Walk {
 public:
  Walk(const SGMLrules& rules, const _DocTypeCache& doctype, ParseMessenger* messenger, bool release,
       parse::_nodepool<_Storage>* pool, ModelPatterns* patterns)
      : r_(rules), doctype_(doctype), messenger_(messenger), release_(release), pool_(pool),
        patterns_(patterns ? patterns : &ownPatterns_) {}

  // The document element, opened at the first node that arrives; content
  // null: that node is its content too.
  void begin(const _Element& e, ParseNode* content, bool expectStartTag, bool netEnabled) {
    pending_ = {true, &e, content, expectStartTag, netEnabled};
  }
  void take(ParseNode* node);
  void finish();

  // Whether a node that arrives is still read: the walk goes on, or waits
  // for the node after the document element's end.
  bool listening() const { return state_ == Running || restAwaited_; }
  ParseNode* rest() const { return rest_; }
  bool tooDeep = false;

 private:
  enum State : uint8_t { Running, Ended };
  // What has been done once for a tag, however often the tag is met again.
  enum Once : uint8_t { Announced = 1, AttributesChecked = 2 };

  // An open element.
  struct Frame {
    Frame(const _Element& element, ParseNode* tag, bool expect, bool net)
        : e(&element), content(tag), expectStartTag(expect), netEnabled(net) {}
    const _Element* e;
    ParseNode* content;  // its start tag, which receives its content
    bool expectStartTag;
    bool netEnabled;
    bool characterData = false;              // CDATA or RCDATA: everything up to its end tag is content
    std::unique_ptr<ModelMatcher> children;  // otherwise: the start tags in its content so far
  };

  // An element opened but not yet entered: entering it needs its first node.
  struct Pending {
    bool active = false;
    const _Element* e = nullptr;
    ParseNode* content = nullptr;
    bool expectStartTag = false;
    bool netEnabled = false;
  };

  // How the walk goes on after a step on a node: with the next node, with
  // the same node in the element now innermost, or not at all.
  enum Flow : uint8_t { Consumed, Again, Stopped };

  void run(ParseNode* node);
  Flow enter(ParseNode* node);
  Flow modelStep(Frame& f, ParseNode* node);
  Flow characterDataStep(Frame& f, ParseNode* node);
  Flow leave(Flow flow, ParseNode* node);
  Flow stop(bool deep) {
    tooDeep = deep;
    state_ = Ended;
    rest_ = nullptr;
    restAwaited_ = false;
    return Stopped;
  }

  bool isStartTag(const ParseNode* n) const { return n->data()->rule == r_.startTag.get(); }
  bool isEndTag(const ParseNode* n) const { return n->data()->rule == r_.endTag.get(); }
  static bool holds(ParseNode* n, const ParseRule* rule) { return parse::findFirst(n, rule) != nullptr; }

  // What the walk reads of a start tag, found in one pass over it: the
  // first node of each rule, as findFirst finds it, and whether the tag's
  // form is net-enabling or unclosed.
  struct StartTagParts {
    ParseNode* giSpec = nullptr;
    ParseNode* attributes = nullptr;
    bool netEnabling = false;
    bool unclosed = false;
  };
  StartTagParts partsOf(ParseNode* tag) const {
    StartTagParts p;
    stl::_treewalk<_Storage> w(tag, stl::StopAtParent | stl::StopAtNextSibling);
    for (ParseNode* n = w.current(); n; n = w.advance()) {
      const ParseRule* rule = n->data()->rule;
      if (rule == r_.genericIdentifierSpecification.get()) {
        if (!p.giSpec) p.giSpec = n;
      } else if (rule == r_.attributeSpecificationList.get()) {
        if (!p.attributes) p.attributes = n;
      } else if (rule == r_.netEnablingStartTag.get()) {
        p.netEnabling = true;
      } else if (rule == r_.unclosedStartTag.get()) {
        p.unclosed = true;
      }
    }
    return p;
  }

  ParseNode* genericIdentifierSpecification(ParseNode* tag) const {
    return parse::findFirst(tag, r_.genericIdentifierSpecification.get());
  }
  // A generic identifier as tags spell it, upper-cased, and the element type
  // it names (null: none declared), found once per spelling: a document's
  // tags spell a few names again and again, and finding the type is a
  // search of the declared names.
  struct Named {
    bool filled = false;
    String spelling;
    String upper;
    const _Element* element = nullptr;
  };
  // The first name in a generic identifier specification. The entry is
  // valid until the next call: no step that reads a name runs inside another.
  const Named& nameIn(ParseNode* giSpec) {
    ParseNode* n = parse::findFirst(giSpec, r_.name.get());
    const String& spelling = n ? n->data()->text : noName_;
    uint32_t h = uint32_t(spelling.length());
    for (const char c : spelling.view()) h = h * 31 + uint8_t(c);
    Named& named = named_[h % NamedSlots];
    if (!named.filled || named.spelling != spelling) {
      named.filled = true;
      named.spelling.assign(spelling);
      named.upper.assign(spelling);
      named.upper.toUpper();
      named.element = findElement(doctype_, named.upper.c_str());
    }
    return named;
  }
  static constexpr size_t NamedSlots = 64;
  std::array<Named, NamedSlots> named_;
  const String noName_;

  // Sets flag for tag; true when it was not set before. Kept on the node, so
  // that it goes with the node when a walk that frees what it has done with
  // lets a later node take the same address.
  static bool firstTime(const ParseNode* tag, Once flag) {
    uint8_t& f = tag->data()->marks;
    if (f & flag) return false;
    f = uint8_t(f | flag);
    return true;
  }

  bool isOpen(const String& g) const {
    for (const Frame& f : frames_)
      if (stl::StrICmp(f.e->name.c_str(), g.c_str()) == 0) return true;
    return false;
  }

  // Frees a detached node with its subtree: a node of the parse goes back
  // to the parse's pool when there is one, to be made again for less.
  void free(ParseNode* node) {
    if (pool_)
      pool_->give(node);
    else
      delete node;
  }

  void send(uint32_t severity, ParseNode* at, const String& text) {
    if (messenger_) messenger_->message(severity, at, text);
  }

  // Closes the element whose start tag is content with an end tag of its
  // own. A walk that frees what it is done with frees the element as it
  // closes, end tag and all, and nothing reads that end tag first (it has
  // no position for a message to take): it is made only for the document
  // element, which stays.
  void endWith(ParseNode* content, const _Element& e) {
    if (release_ && content != top_) return;
    content->appendChild(makeEndTag(r_, e.name.c_str(), pool_));
  }

  // A node of the run the walk is done with goes into content; when the
  // walk frees what it is done with, it stays in the run, where run() frees it.
  void consume(ParseNode* node, ParseNode* content) {
    if (!release_) moveInto(node, content);
  }

  void announceStartTag(ParseNode* tag, const String& g, const StartTagParts& parts);
  bool startTagCheck(const _Element& e, ParseNode*& node, ParseNode*& content, bool& netEnabled);
  Step startTag(Frame& f, ParseNode* node);
  Step endTag(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag, bool netEnabled);
  void closeElement(const _Element& e, ParseNode* endTag, ParseNode* content, bool expectStartTag);
  void endOfRun(const _Element& e, ParseNode* content);
  Step modelGivesUp(const _Element& e, ParseNode* node);
  void giveUp(ParseNode* node, ParseNode* content);

  const SGMLrules& r_;
  const _DocTypeCache& doctype_;
  ParseMessenger* messenger_;
  const bool release_;
  parse::_nodepool<_Storage>* const pool_;
  State state_ = Running;
  // The open elements, outermost first.
  std::deque<Frame> frames_;  // a deque: a frame stays where it is while others are added
  Pending pending_;
  // The parent of the run, once its first node arrived.
  ParseNode* run_ = nullptr;
  // The document element's start tag, real or inferred.
  ParseNode* top_ = nullptr;
  ParseNode* rest_ = nullptr;
  // The document element ended after a node: the next node to arrive is
  // where its caller goes on.
  bool restAwaited_ = false;
  // Elements closed while stepping on a node, to be freed when the walk
  // is done with it.
  std::vector<ParseNode*> closed_;
  // What is read from content models: the processor's, kept for its
  // documents, or the walk's own.
  ModelPatterns ownPatterns_;
  ModelPatterns* patterns_;

  // Per element type: the matcher read from its model, and those of closed
  // elements, cleared, for the next elements of the type (a matcher with its
  // memo is a handful of allocations, and most elements are small).
  struct Models {
    std::shared_ptr<const ModelMatcher> pattern;
    std::vector<std::unique_ptr<ModelMatcher>> spare;
  };
  std::unordered_map<const _Element*, Models> models_;

  // The names each element type's model requires, looked up once per type:
  // an omitted start tag is looked for whenever a child does not fit.
  using Required = ModelPatterns::Required;
  std::unordered_map<const _Element*, std::shared_ptr<const Required>> required_;

  // Each element type's attribute definition list (or none), looked up
  // once: a document's tags name a few types again and again.
  std::unordered_map<const _Element*, const _Attribute*> attributeLists_;
  const _Attribute* attributesOf(const _Element& e) {
    auto [at, added] = attributeLists_.try_emplace(&e, nullptr);
    if (added) at->second = findAttributeList(doctype_, e.name.c_str());
    return at->second;
  }

  const Required& requiredFor(const _Element& e) {
    std::shared_ptr<const Required>& r = required_[&e];
    if (!r) r = patterns_->required(e.contentModel.view());
    return *r;
  }

  // What a model matcher answered for an element type and its children so
  // far, for the inputs every matcher of the type answers alike: the
  // elements of a type mostly have the same first children, and a lookup
  // costs less than even a walk that resumes the last one. A slot is
  // overwritten by the next answer that falls on it.
  struct Answer {
    const _Element* e = nullptr;
    std::string input;
    int32_t matched = 0;
  };
  static constexpr size_t AnswerSlots = 256;
  std::vector<Answer> answers_;  // made at the first answer kept

  int32_t matchChildren(const _Element& e, ModelMatcher& children, bool* gaveUp) {
    const std::string_view input = children.input().view();
    if (int32_t(input.size()) > children.answeredAlikeUpTo()) return children.match(gaveUp);
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(&e));
    for (const char c : input) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    if (answers_.empty()) answers_.resize(AnswerSlots);
    Answer& a = answers_[(h ^ (h >> 29)) % AnswerSlots];
    if (a.e == &e && a.input == input) return a.matched;
    bool deep = false;
    const int32_t matched = children.match(&deep);
    // Never so by answeredAlikeUpTo; were it so, the walk's answer would
    // stand for nothing.
    if (deep) {
      *gaveUp = true;
      return matched;
    }
    a.e = &e;
    a.input.assign(input);
    a.matched = matched;
    return matched;
  }

  std::unique_ptr<ModelMatcher> matcherFor(const _Element& e) {
    Models& m = models_[&e];
    if (!m.spare.empty()) {
      std::unique_ptr<ModelMatcher> reused = std::move(m.spare.back());
      m.spare.pop_back();
      return reused;
    }
    if (!m.pattern) m.pattern = patterns_->matcher(e.contentModel.view());
    return m.pattern->fresh();
  }
  void giveBack(Frame& f) {
    if (!f.children) return;
    f.children->clear();
    models_[f.e].spare.push_back(std::move(f.children));
  }
};

// The warnings a start tag's form calls for, sent the first time the tag is
// met only: a tag handed back to the enclosing element, or taken into an
// inferred one, is met again.
void RunValidator::Walk::announceStartTag(ParseNode* tag, const String& g, const StartTagParts& parts) {
  if (!firstTime(tag, Announced)) return;
  const bool netStart = parts.netEnabling;
  if (parts.unclosed)
    send(parse::Warning, tag, "Unclosed start tag for element \"" + g + "\".");
  if (netStart) send(parse::Warning, tag, "Net enabled start tag for element \"" + g + "\".");
}

// The document element's own start tag, found or inferred. False after a
// Fatal message: the walk cannot follow the structure.
bool RunValidator::Walk::startTagCheck(const _Element& e, ParseNode*& node, ParseNode*& content, bool& netEnabled) {
  if (node && isStartTag(node)) {
    const StartTagParts parts = partsOf(node);
    if (!parts.giSpec) {
      send(parse::Fatal, node, "Validator cannot continue, document structure invalid.");
      return false;
    }
    const String& g = nameIn(parts.giSpec).upper;
    const bool netStart = parts.netEnabling;
    announceStartTag(node, g, parts);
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
  ParseNode* tag = makeStartTag(r_, e.name.c_str(), pool_);
  ParseNode* first = content->parent() ? content->parent()->firstChild() : content;
  while (first->previousSibling()) first = first->previousSibling();
  first->insertBefore(tag);
  content = tag;
  return true;
}

// children holds the generic identifiers of the start tags in content so
// far, each ended by NameSeparator, as the content model matcher reads them. Kept as the
// content grows instead of gathered from the tree for every tag: gathering
// made an element with many children quadratic in tree walks, and so did
// matching the model from the first child again for every tag.
Step RunValidator::Walk::startTag(Frame& f, ParseNode* node) {
  const _Element& e = *f.e;
  ParseNode* const content = f.content;
  ModelMatcher& children = *f.children;
  const bool netEnabled = f.netEnabled;
  ParseNode* next = node->nextSibling();
  const StartTagParts parts = partsOf(node);
  if (!parts.giSpec) {
    send(parse::Fatal, node, "Omitted start tag with no reference element.");
    return {Step::Next, next};
  }
  const Named& named = nameIn(parts.giSpec);
  const String& g = named.upper;
  const bool netStart = parts.netEnabling;
  announceStartTag(node, g, parts);

  const _Element* c = named.element;
  if (!c) {
    send(parse::SeverityError, node, "Element \"" + g + "\" undefined.");
    return {Step::Next, next};
  }
  if (messenger_ && firstTime(node, AttributesChecked)) {
    if (ParseNode* list = parts.attributes)
      (void)validateAttributes(r_, attributesOf(*c), *c, list->firstChild(), messenger_, node);
  }

  // An element of ANY content takes every declared element as it comes.
  // Otherwise the child is allowed when the model accepts the children so
  // far followed by it, whole.
  bool modelTooDeep = false;
  const int32_t before = children.length();
  children.append(g.view());
  const bool allowed =
      e.declaredContent == DeclaredContent::Any || matchChildren(e, children, &modelTooDeep) == children.length();
  if (!allowed) children.truncate(before);
  if (modelTooDeep) return modelGivesUp(e, node);
  if (allowed) {
    moveInto(node, content);
    // A net-enabling start tag makes the element it opens net-enabled, not
    // the element whose content holds it.
    return {Step::Descend, next, c, node, netEnabled || netStart};
  }

  String missing;
  const Required& required = requiredFor(e);
  modelTooDeep = required.tooDeep;
  const bool inferable =
      !required.tooDeep && firstMissingRequired(doctype_, required.names, children.input().view(), missing);
  if (modelTooDeep) return modelGivesUp(e, node);
  if (inferable) {
    if (const _Element* m = findElement(doctype_, missing.c_str())) {
      send(parse::Warning, node, "Optional start tag \"" + m->name + "\" missing, assuming start tag.");
      ParseNode* tag = makeStartTag(r_, m->name.c_str(), pool_);
      content->appendChild(tag);
      children.append(m->name.view());
      // The tag that did not fit is met again as the inferred element's content.
      return {Step::Descend, node, m, tag, false};
    }
  }
  if (e.endTagOmissible) {
    send(parse::Warning, node, "Optional end tag \"" + e.name + "\" missing, assuming end tag.");
    endWith(content, e);
    return {Step::Return, node};
  }
  send(parse::SeverityError, node,
       "Start-tag for element \"" + g + "\" does not belong in content model for element \"" + e.name + "\".");
  return {Step::Next, next};
}

Step RunValidator::Walk::endTag(const _Element& e, ParseNode* node, ParseNode* content, bool expectStartTag,
                                bool netEnabled) {
  ParseNode* next = node->nextSibling();
  ParseNode* giSpec = genericIdentifierSpecification(node);
  if (!giSpec) {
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
    endWith(content, e);
    return {Step::Return, node};
  }
  const String& g = nameIn(giSpec).upper;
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
    endWith(content, e);
    return {Step::Return, node};
  }
  send(parse::SeverityError, node,
       "In content for element \"" + e.name + "\", end tag for element \"" + g + "\" which is not open.");
  return {Step::Next, next};
}

// The element's own end tag: the document element's stays in the run right
// after its start tag; every other element's goes last into its content.
void RunValidator::Walk::closeElement(const _Element&, ParseNode* endTag, ParseNode* content, bool expectStartTag) {
  if (!expectStartTag) moveInto(endTag, content);
}

void RunValidator::Walk::endOfRun(const _Element& e, ParseNode* content) {
  if (e.endTagOmissible) {
    send(parse::Warning, nullptr, "Optional end tag \"" + e.name + "\" missing, assuming end tag.");
    endWith(content, e);
    return;
  }
  send(parse::Fatal, nullptr, "No close for element \"" + e.name + "\".");
}

// A content model whose groups nest past the matcher's limit, or whose walk
// takes too many steps, gives no answer to trust; the walk stops rather than
// guess.
Step RunValidator::Walk::modelGivesUp(const _Element& e, ParseNode* node) {
  tooDeep = true;
  send(parse::Fatal, node,
       "Content model of element \"" + e.name + "\" nested too deeply or too complex, unable to continue.");
  return {Step::Return, nullptr};
}

void RunValidator::Walk::giveUp(ParseNode* node, ParseNode* content) {
  tooDeep = true;
  // The start tag one level too deep, unless it was inferred: then the tag
  // that led to it.
  ParseNode* at = content && positioned(content) ? content : node;
  send(parse::Fatal, at, "Elements nested too deeply, unable to continue.");
}

void RunValidator::Walk::take(ParseNode* node) {
  if (!node) return;
  if (restAwaited_) {
    restAwaited_ = false;
    rest_ = node;
  }
  if (state_ != Running) return;
  if (!run_) run_ = node->parent();
  run(node);
}

void RunValidator::Walk::finish() {
  if (state_ == Running) run(nullptr);
  restAwaited_ = false;
  state_ = Ended;
}

// Steps on node (null: the run ended) until the walk needs the next node.
void RunValidator::Walk::run(ParseNode* node) {
  Flow flow = Again;
  while (flow == Again && state_ == Running) {
    if (pending_.active) {
      flow = enter(node);
      continue;
    }
    Frame& f = frames_.back();
    if (!node) {
      if (f.characterData) {
        const char* kind = f.e->declaredContent == DeclaredContent::Rcdata ? "RCDATA" : "CDATA";
        send(parse::Fatal, nullptr, "No close for element \"" + f.e->name + "\" marked as " + kind + ".");
      } else {
        endOfRun(*f.e, f.content);
      }
      flow = leave(Again, nullptr);
      continue;
    }
    flow = f.characterData ? characterDataStep(f, node) : modelStep(f, node);
  }
  // A node done with that is still in the run (data, a stray end tag, an
  // undefined element) is read by nothing any more.
  if (flow == Consumed && release_ && node && node->parent() == run_ && node != top_) {
    node->unlink();
    free(node);
  }
  // Freed last: node may be in one of them.
  for (ParseNode* tag : closed_) free(tag);
  closed_.clear();
}

// Enters the pending element at node, its first node.
RunValidator::Walk::Flow RunValidator::Walk::enter(ParseNode* node) {
  const Pending p = pending_;
  pending_.active = false;
  ParseNode* content = p.content ? p.content : node;
  if (!content) return stop(false);
  if (int32_t(frames_.size()) >= parse::MaxElementDepth) {
    giveUp(node, content);
    return stop(true);
  }
  Frame& f = frames_.emplace_back(*p.e, content, p.expectStartTag, p.netEnabled);
  Flow flow = Again;
  if (p.expectStartTag) {
    ParseNode* at = node;
    if (!startTagCheck(*f.e, at, f.content, f.netEnabled)) return stop(false);
    if (at != node) flow = Consumed;
  }
  if (frames_.size() == 1) top_ = f.content;
  switch (f.e->declaredContent) {
    case DeclaredContent::Empty:
      endWith(f.content, *f.e);
      return leave(flow, node);
    case DeclaredContent::Cdata:
    case DeclaredContent::Rcdata:
      f.characterData = true;
      return flow;
    default:
      f.children = matcherFor(*f.e);
      return flow;
  }
}

RunValidator::Walk::Flow RunValidator::Walk::modelStep(Frame& f, ParseNode* node) {
  Step step;
  if (isStartTag(node)) {
    step = startTag(f, node);
  } else if (isEndTag(node)) {
    step = endTag(*f.e, node, f.content, f.expectStartTag, f.netEnabled);
  } else {
    // Data, references, comments, processing instructions: never checked
    // against the model.
    consume(node, f.content);
    return Consumed;
  }
  if (tooDeep) return stop(true);
  // A step goes on with node itself or with the node after it, which may
  // not have arrived yet.
  const Flow flow = step.node == node ? Again : Consumed;
  switch (step.kind) {
    case Step::Return:
      return leave(flow, node);
    case Step::Descend:
      pending_ = {true, step.child, step.tag, false, step.netEnabled};
      return flow;
    default:
      return Consumed;
  }
}

// CDATA and RCDATA: everything up to the element's end tag is content.
RunValidator::Walk::Flow RunValidator::Walk::characterDataStep(Frame& f, ParseNode* node) {
  if (isEndTag(node)) {
    ParseNode* giSpec = genericIdentifierSpecification(node);
    const bool closes = giSpec ? stl::StrICmp(nameIn(giSpec).upper.c_str(), f.e->name.c_str()) == 0
                             : f.netEnabled && holds(node, r_.nullEndTag.get());
    if (closes) {
      closeElement(*f.e, node, f.content, f.expectStartTag);
      return leave(Consumed, node);
    }
  }
  consume(node, f.content);
  return Consumed;
}

// Closes the innermost element; its parent goes on as flow says. When the
// document element closes, the walk ends, and node (Again) or the next node
// to arrive (Consumed) is where its caller goes on.
RunValidator::Walk::Flow RunValidator::Walk::leave(Flow flow, ParseNode* node) {
  ParseNode* tag = frames_.back().content;
  giveBack(frames_.back());
  frames_.pop_back();
  if (frames_.empty()) {
    state_ = Ended;
    if (flow == Again)
      rest_ = node;
    else
      restAwaited_ = true;
    return flow;
  }
  // Nothing reads a closed element again: its parent's model matcher holds
  // its name, and every message about it has been sent.
  if (release_) {
    tag->unlink();
    closed_.push_back(tag);
  }
  return flow;
}

ParseNode* makeStartTag(const SGMLrules& rules, const char* name, parse::_nodepool<_Storage>* pool) {
  ParseNode* tag = newNode(pool, rules.startTag.get());
  tag->appendChild(newNode(pool, rules.documentTypeSpecification.get()));
  tag->appendChild(newGenericIdentifierSpecification(rules, name, pool));
  tag->appendChild(newNode(pool, rules.attributeSpecificationList.get()));
  return tag;
}

ParseNode* makeEndTag(const SGMLrules& rules, const char* name, parse::_nodepool<_Storage>* pool) {
  ParseNode* tag = newNode(pool, rules.endTag.get());
  tag->appendChild(newNode(pool, rules.documentTypeSpecification.get()));
  tag->appendChild(newGenericIdentifierSpecification(rules, name, pool));
  return tag;
}

ParseNode* validateElement(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                           ParseNode* node, ParseNode* content, ParseMessenger* messenger, bool expectStartTag,
                           bool netEnabled, bool* tooDeep) {
  if (tooDeep) *tooDeep = false;
  if (!content) return nullptr;
  RunValidator::Walk walk(rules, doctype, messenger, false, nullptr, nullptr);
  walk.begin(element, content, expectStartTag, netEnabled);
  for (ParseNode* n = node; n && walk.listening();) {
    // Read before the walk moves n into an element.
    ParseNode* next = n->nextSibling();
    walk.take(n);
    n = next;
  }
  walk.finish();
  if (tooDeep) *tooDeep = walk.tooDeep;
  return walk.rest();
}

RunValidator::RunValidator(const SGMLrules& rules, const _DocTypeCache& doctype, const _Element& element,
                           ParseMessenger* messenger, bool release, parse::_nodepool<_Storage>* pool,
                           ModelPatterns* patterns)
    : walk_(std::make_unique<Walk>(rules, doctype, messenger, release, pool, patterns)) {
  walk_->begin(element, nullptr, true, false);
}

RunValidator::~RunValidator() = default;

void RunValidator::take(ParseNode* node) {
  // Read before the walk moves or frees node.
  for (ParseNode* n = node; n && walk_->listening();) {
    ParseNode* next = n->nextSibling();
    walk_->take(n);
    n = next;
  }
}

void RunValidator::finish() { walk_->finish(); }
bool RunValidator::listening() const { return walk_->listening(); }
ParseNode* RunValidator::rest() const { return walk_->rest(); }
bool RunValidator::tooDeep() const { return walk_->tooDeep; }

void InstanceFeed::watch(ParseSession& s) {
  s.observer = this;
  s.observed = rules_.element.get();
  pool_ = &s.pool;
}

void InstanceFeed::added(ParseNode* node, ParseNode* first) {
  if (!run_) run_ = node;
  if (node != run_ || !validator_.listening()) return;
  for (ParseNode* n = first; n; n = n->nextSibling()) compact_(n, pool_);
  validator_.take(first);
}
