// The grammar-driven parse engine: expression items, the rule base class with
// its evaluation driver and operators, sessions and the messenger interface.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

#include "parse/limits.h"
#include "parse/node_pool.h"
#include "parse/replay_cache.h"
#include "parse/storage.h"
#include "parse/stream.h"
#include "stl/string.h"
#include "stl/tree.h"

namespace parse {

// Result codes of every evaluation step.
enum Result : int32_t {
  NoMatch = 3,  // did not match; the position is back where the element started
  Match = 4,    // matched; the position is after what was consumed
  Error = 5,    // a failure was reported; callers stop and pass it up
};

// Parse flags.
enum Flags : uint32_t {
  ReportFailure = 1,
  StopOnEmptyIteration = 8,
  Discard = 16,
  // Within the engine, from an operand to the rule entry it makes: the
  // next byte was found not to rule the rule out. The entry takes it off.
  StartChecked = 32,
  // From a rule entry that replays its outcomes to itself: run the entry
  // for once, to record what it finds. The entry takes it off.
  Recording = 64,
};
inline constexpr uint32_t TopLevelFlags = ReportFailure | StopOnEmptyIteration;

// What a rule says when it is entered.
enum Applicability : int32_t {
  Committed = 0,      // applies; a failure of the body is reported in any context
  NotApplicable = 1,  // cannot match here
  Applicable = 2,     // applies; a failure backtracks quietly unless required
};

// Expression item codes.
enum Code : int32_t {
  RuleReference = 1,
  Not = 2,
  Sequence = 3,
  AllOf = 4,
  Choice = 5,
  SomeOf = 6,
  ZeroOrMore = 7,
  OneOrMore = 8,
  Optional = 9,
  Exactly = 10,
  Between = 11,
};

// Message severities shared with the host.
enum Severity : uint32_t {
  Information = 1,
  Warning = 2,
  SeverityError = 8,
  Fatal = 16,
};

template <typename S, typename T>
class _parserule;

// One expression item: an operator, a count, or a reference to a rule.
template <typename S, typename T>
struct _parsenode {
  explicit _parsenode(int32_t c) : code(c) {}
  explicit _parsenode(_parserule<S, T>* r) : code(RuleReference), rule(r) {}
  int32_t code = 0;
  _parserule<S, T>* rule = nullptr;  // not owned

  // A parse reads the grammar's expressions for every rule it enters: their
  // items, and their nodes (see _pooled below), come from block pools, one
  // after the other as the grammar is built, rather than from wherever the
  // general allocator finds room among the grammar's other allocations.
  static void* operator new(size_t) {
    return stl::_blockpool<sizeof(_parsenode), alignof(_parsenode)>::allocate();
  }
  static void operator delete(void* p) noexcept {
    stl::_blockpool<sizeof(_parsenode), alignof(_parsenode)>::release(p);
  }
};

}  // namespace parse

template <typename S, typename T>
struct stl::_pooled<parse::_parsenode<S, T>> {
  static constexpr bool value = true;
};

namespace parse {

template <typename S, typename T>
class _parsesession;

// Receives the failures of a parse and the messages of its handlers.
template <typename S, typename T>
class _parsemessanger {
 public:
  virtual ~_parsemessanger() = default;
  // A required `rule` did not match; `parent` is where its node would have gone.
  virtual void report(const _parserule<S, T>* rule, _parsesession<S, T>& session, stl::_treenode<T>* parent) = 0;
  // A message located by `node` (null: no node).
  virtual void message(uint32_t severity, stl::_treenode<T>* node, const stl::_string<char>& text) = 0;
};

// Told of what the repetitions of one rule's expression add to the rule's
// node, an iteration at a time, while the parse goes on: a long flat run
// (a document instance) can be consumed as it grows instead of after the
// whole parse. What it is told of is the parse's own tree; it may move or
// free the nodes it has been told of, never the rule's node itself.
template <typename S, typename T>
class _parseobserver {
 public:
  virtual ~_parseobserver() = default;
  // first: the first of the nodes one iteration appended to node.
  virtual void added(stl::_treenode<T>* node, stl::_treenode<T>* first) = 0;
};

// One parse: the input and its context, plus the messenger (not owned).
template <typename S, typename T>
class _parsesession : public S {
 public:
  _parsemessanger<S, T>* messenger = nullptr;
  // Told of the iterations of observed's repetitions (neither owned).
  _parseobserver<S, T>* observer = nullptr;
  const _parserule<S, T>* observed = nullptr;
  // Rule entries currently open; bounded by MaxParseDepth. peakDepth: the
  // most open at once since the last rule entry that keeps track.
  int32_t depth = 0;
  int32_t peakDepth = 0;
  // Set once the depth or the node limit was reported: nothing is reported
  // after it.
  bool depthExceeded = false;
  // Nodes put into the tree so far, those of abandoned branches included;
  // bounded by the length of the input (see countedTooMany). The nodes the
  // parse holds at once are its pool's to count.
  int64_t nodes = 0;
  // Nodes the engine let go of during this parse, for reuse.
  _nodepool<T> pool;

  // Whether an attempt that would count more nodes and hold up to held
  // more at once than now might meet a node limit (parse/limits.h).
  bool nearNodeLimit(int64_t more, int64_t held) const {
    return pool.held() + held >= MaxParseNodes || countedTooMany(nodes + more);
  }
  // Whether a rule entry now meets one.
  bool atNodeLimit() const { return nearNodeLimit(0, 0); }

  // What a rule entry that replays its outcomes (see _replaycache) needs to
  // know of the entries inside it. readTo: how far the rules have read the
  // text, as one past the last offset read, or length() + 1 once one asked
  // whether the text ends. sideEffects: counts what an outcome remembered
  // by the text read cannot stand for (the entry of a rule of a kind that
  // reads more than the text, a message, an observer told of an
  // iteration). deepest: the depth a remembered failure stood for.
  int32_t readTo = 0;
  uint64_t sideEffects = 0;
  int32_t deepest = 0;
  void readUpTo(int32_t end) {
    if (end > readTo) readTo = end;
  }

 private:
  // The input's length counts as it is now, entity texts inserted into it
  // included; a parse that reads only text (whose outcomes are replayed and
  // whose failures remembered) never changes it.
  bool countedTooMany(int64_t n) const {
    return n >= MaxParseNodes && n >= MaxParseNodes + MaxParseNodesPerByte * int64_t(this->length());
  }
};

template <typename S, typename T>
class _parserule {
 public:
  using Node = stl::_treenode<T>;
  using Item = _parsenode<S, T>;
  using Expr = stl::_treenode<Item>;
  using Session = _parsesession<S, T>;

  // Where the bytes a match of the rule can begin with come from: its
  // expression, its own pattern (filled into set and empty), or nowhere
  // known (any byte, possibly empty). A kind that matches by other means
  // than its expression must answer Pattern or Anything.
  enum class StartFrom : uint8_t { Expression, Pattern, Anything };

  // What every rule entry reads first, together in the object's first cache
  // line (after the virtual table pointer): a parse enters rules by the
  // million, most of them only to pass them over.
  bool discard;
  bool transparent;
  // mayBeEmpty: a match can be empty before any byte (the rule is never
  // passed over). See startBytes for the rest.
  bool mayBeEmpty = true;
  // Whether the rule's outcome at a place depends on the text from there
  // alone (and the limits), so that a failure there can be remembered; set
  // by markTextOnlyRules (parse/rule_kinds.h).
  bool textOnly = false;
  // Whether the rule is of this class itself, no kind derived from it, so
  // that its applicability and body are this class's own and need no
  // virtual call; set by markTextOnlyRules too.
  bool plainKind = false;
  // Set by rule kinds that act on the node their match is placed under
  // (handlers), which therefore always get an operand node of their own.
  // They are the only kinds with a parse() of their own: any other rule is
  // entered through this class's parse without a virtual call (enter).
  bool handlesMatches = false;
  // Whether entering the rule is by itself no side effect to a rule that
  // replays its outcomes: its kind reads nothing but the text and the
  // limits (a plain rule, a pattern, a guarded rule, the end of input, as
  // markTextOnlyRules finds them), or counts in the session's sideEffects
  // whatever else it reads (its constructor says so).
  bool readsTextOnly = false;
  // Whether the rule replays its outcomes (see replayOutcomes).
  bool replays = false;
  StartFrom startFrom = StartFrom::Anything;
  // startBytes | emptyBytes: the bytes before which the rule may be entered.
  uint64_t enterBytes[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};

  _parserule(const char* name, bool keep, bool isTransparent)
      : discard(!keep), transparent(isTransparent), name_(name) {}
  _parserule(const _parserule&) = delete;
  _parserule& operator=(const _parserule&) = delete;
  virtual ~_parserule() = default;

  virtual const stl::_string<char>* name() const { return &name_; }

  virtual StartFrom startSet(uint64_t set[4], bool& empty) const {
    (void)set, (void)empty;
    return StartFrom::Expression;
  }
  // For a rule whose start comes from its pattern: the bytes with which it
  // certainly matches, consuming at least that byte (a match its body then
  // takes as it is). False: none known.
  virtual bool certainStart(uint64_t set[4]) const {
    (void)set;
    return false;
  }
  virtual int32_t applicable(Session&) { return Applicable; }
  virtual int32_t matchBody(Session& s, Node* node, uint32_t flags) { return plainBody(s, node, flags); }

  // Enters the rule (expr null) or evaluates expr, one of its expression
  // nodes, under parent.
  virtual int32_t parse(Session& s, Node* parent, uint32_t flags, const Expr* expr) {
    const bool startChecked = flags & StartChecked;
    const bool recording = flags & Recording;
    flags &= ~uint32_t(StartChecked | Recording);
    int32_t a = Applicable;
    if (!expr) {
      // Where a failure goes unreported, a rule that cannot start with the
      // next byte fails as it would have, without being tried. A pattern
      // would have been refused by applicable(); any other rule only after
      // the limits below, which it still meets first.
      const bool ruledOut = !startChecked && !(flags & ReportFailure) && cannotStartAt(s);
      if (ruledOut && startFrom == StartFrom::Pattern) return NoMatch;
      if (!readsTextOnly) ++s.sideEffects;
      a = plainKind ? Applicable : applicable(s);
      if (a == NotApplicable) {
        if (flags & ReportFailure) {
          reportFailure(s, parent);
          return Error;
        }
        return NoMatch;
      }
      if (s.depth >= MaxParseDepth) return stopAtLimit(s, parent, "Markup nested too deeply, unable to continue.");
      if (s.atNodeLimit()) return stopAtLimit(s, parent, "Document too large to analyse, unable to continue.");
      if (ruledOut) return NoMatch;
      if (failedHereBefore(s, flags, a)) return NoMatch;
      if (replays && !recording && readsTextOnly && s.depth > 0) return replayOrRecord(s, parent, flags);
    }
    const typename S::Mark saved = s.save();
    Node* node = newNode(s);
    uint32_t f = flags | (discard ? uint32_t(Discard) : 0u);
    int32_t r;
    if (!expr && remembers(s, flags, a)) {
      const Failure before{s.epoch(), s.position, s.depth, s.nodes, flags, s.readTo, s.pool.held() - 1};
      const int32_t peak = s.peakDepth;
      const int64_t heldPeak = s.pool.peak();
      s.pool.resetPeak();
      s.peakDepth = ++s.depth;
      // How far this attempt reads, for the failure to stand for it.
      s.readTo = s.position;
      r = plainKind ? plainBody(s, node, f) : matchBody(s, node, f);
      --s.depth;
      if (r == NoMatch)
        lastFailure = {before.epoch, before.position, s.peakDepth - before.depth, s.nodes - before.nodes,
                       flags, s.readTo, s.pool.peak() - before.held};
      s.readTo = std::max(before.readTo, s.readTo);
      s.peakDepth = std::max(peak, s.peakDepth);
      s.pool.raisePeak(heldPeak);
    } else if (!expr) {
      // The outermost rule entry brackets the parse for the stream.
      if (s.depth++ == 0) s.beginParse();
      if (s.depth > s.peakDepth) s.peakDepth = s.depth;
      r = plainKind ? plainBody(s, node, f) : matchBody(s, node, f);
      if (--s.depth == 0) s.endParse();
    } else {
      r = evaluate(s, node, expr, f);
    }
    if (r == NoMatch) {
      s.pool.give(node);
      if ((flags & ReportFailure) || a == Committed) {
        reportFailure(s, parent);
        return Error;
      }
      s.restore(saved);
      return NoMatch;
    }
    if (discard || (flags & Discard)) {
      s.pool.give(node);
    } else if (!expr && !transparent) {
      ++s.nodes;
      parent->appendChild(node);
    } else {
      parent->splice(node->takeChildren());
      s.pool.give(node);
    }
    return r;
  }

  Expr expression;

  // Makes the rule replay its outcomes: an entry of the rule whose outcome
  // depended on nothing but the text it read is remembered with that text,
  // and stands for every later entry over the same text, far from the
  // limits, as long as the rule lives. For a rule of a kind that reads only
  // the text and runs no handler, entered at almost every place of a
  // document where it matches the same few texts again and again (tags).
  void replayOutcomes() {
    replay_ = std::make_unique<_replaycache<T>>();
    replays = true;
  }

  // The bytes a match can begin with, and those before which a match can be
  // empty, as computeStartSets (parse/start_sets.h) found them, with
  // startFrom, mayBeEmpty and enterBytes; until then, anything.
  // certainBytes: for a pattern, the bytes with which it certainly matches.
  uint64_t startBytes[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
  uint64_t emptyBytes[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
  uint64_t certainBytes[4] = {0, 0, 0, 0};

 protected:
  // A node of this rule; the session's pool keeps the ones the engine let go.
  Node* newNode(Session& s) {
    Node* node = s.pool.take();
    node->data()->rule = this;
    return node;
  }

  // A rule whose outcome at a place depends on the text from there alone
  // fails there again, as long as the text is the same (the stream's epoch)
  // and it is tried the same way; it then counts the nodes it counted, and
  // is not tried again unless the limits it met on the way would now stop
  // it. The rules that fail where others then try them again are those
  // that begin with the same lookahead, such as every form of a start tag
  // at an end tag. (textOnly: see the public members.)
  struct Failure {
    uint64_t epoch = 0;
    int32_t position = -1;
    int32_t depth = 0;  // at entry; in lastFailure, how much deeper it went
    int64_t nodes = 0;  // at entry; in lastFailure, how many it counted
    uint32_t flags = 0;
    // at entry, the session's; in lastFailure, how far the attempt read (as
    // the session's readTo), which the failure's outcome depended on
    int32_t readTo = 0;
    // at entry, the nodes the session held before the entry took its own;
    // in lastFailure, the most it held at once beyond them
    int64_t held = 0;
  };
  Failure lastFailure;

  // Quiet failures only: a reported one is an Error, and a committed rule
  // reports.
  bool remembers(Session& s, uint32_t flags, int32_t a) const {
    return textOnly && s.depth > 0 && !(flags & ReportFailure) && a != Committed;
  }
  bool failedHereBefore(Session& s, uint32_t flags, int32_t a) {
    const Failure& f = lastFailure;
    if (f.position != s.position || f.epoch != s.epoch() || f.flags != flags || !remembers(s, flags, a)) return false;
    if (int64_t(s.depth) + f.depth >= MaxParseDepth || s.nearNodeLimit(f.nodes, f.held)) return false;
    // The failure stands for the attempt, and so for what it read and held:
    // an entry that replays its outcomes keeps this one for the text it
    // read, and an enclosing entry whose outcome or failure is kept counts
    // the nodes it held at once.
    s.readUpTo(f.readTo);
    s.nodes += f.nodes;
    s.pool.raisePeak(s.pool.held() + f.held);
    if (s.depth + f.depth > s.deepest) s.deepest = s.depth + f.depth;
    return true;
  }

  bool cannotStartAt(Session& s) const {
    if (mayBeEmpty) return false;
    s.readUpTo(s.position + 1);
    const int32_t b = s.nextByte();
    return b >= 0 && !((enterBytes[b >> 6] >> (b & 63)) & 1);
  }

  // matchBody of this class.
  int32_t plainBody(Session& s, Node* node, uint32_t flags) {
    if (!expression.data()) return NoMatch;
    return evaluate(s, node, &expression, flags);
  }

  // Enters the rule under parent, as parse(s, parent, flags, nullptr).
  int32_t enter(Session& s, Node* parent, uint32_t flags) {
    return handlesMatches ? parse(s, parent, flags, nullptr) : _parserule::parse(s, parent, flags, nullptr);
  }

  // Evaluates one expression item under node.
  int32_t evaluate(Session& s, Node* node, const Expr* e, uint32_t flags) {
    const Item* item = e->data();
    if (item->code == RuleReference) return item->rule->enter(s, node, flags);
    return apply(item->code, s, node, e->firstChild(), flags);
  }

 private:
  // Stops the parse at a limit. Stamps parent as a report does, so the
  // message points where the limit was hit rather than at the start of the text.
  int32_t stopAtLimit(Session& s, Node* parent, const char* text) {
    ++s.sideEffects;
    if (s.messenger && !s.depthExceeded) {
      parent->data()->position = s.position;
      s.messenger->message(Fatal, parent, stl::_string<char>(text));
    }
    s.depthExceeded = true;
    return Error;
  }

  // Evaluates operand o under node. An operand is evaluated as its own
  // sub-expression, in a node whose children then move up to node. For a
  // reference to a rule that runs no handler, that node is skipped: the rule
  // puts its node (or, transparent, its children) at the end of node just
  // as the move would, and fails or matches alike. Only a failure report
  // differs: it stamps the node it is given, here node instead of one about
  // to be dropped, so the stamp is taken back; the message it sent is the
  // same, since both nodes carry the stamp first.
  int32_t operand(Session& s, Node* node, const Expr* o, uint32_t flags) {
    const Item* item = o->data();
    if (item->code != RuleReference) return inPlace(s, node, o, flags);
    // A rule ruled out by the next byte fails quietly unless a limit stops
    // it first (see parse), whatever its kind says of applicability: it is
    // not entered at all. A third of the rules a document's parse meets go
    // no further, so this much is done where the operand is met, before
    // any call.
    const bool ruledOut = !(flags & ReportFailure) && item->rule->cannotStartAt(s);
    if (ruledOut &&
        (item->rule->startFrom == StartFrom::Pattern || (s.depth < MaxParseDepth && !s.atNodeLimit())))
      return NoMatch;
    return enterReference(s, node, o, ruledOut ? flags : flags | StartChecked);
  }

  // operand for a reference to a rule, past the byte that may rule it out.
  __attribute__((noinline)) int32_t enterReference(Session& s, Node* node, const Expr* o, uint32_t flags) {
    const Item* item = o->data();
    // A handler's match needs an operand node of its own.
    if (item->rule->handlesMatches) return parse(s, node, flags, o);
    const int32_t stamp = node->data()->position;
    // A rule entry that fails leaves the stream as it found it.
    const int32_t r = item->rule->enter(s, node, flags | (discard ? uint32_t(Discard) : 0u));
    if (r == NoMatch) {
      if (flags & ReportFailure) {
        reportFailure(s, node);
        return Error;
      }
    } else if (r == Error) {
      node->data()->position = stamp;
    }
    return r;
  }

  // Evaluates the operator operand o right under node, as parse(s, node,
  // flags, o) does through a node of its own whose children then move up:
  // what it adds goes to the end of node at once, and is taken back where
  // that node would have been dropped (a failure, a discarding rule).
  // Nothing inside o can tell the two apart: a handler still gets a node
  // of its own (see operand), and what a failure report inside o stamps on
  // the node it is given is put back, as it would have gone with the
  // dropped node. Most operands are operators, so this spares a node and a
  // move per operand.
  __attribute__((noinline)) int32_t inPlace(Session& s, Node* node, const Expr* o, uint32_t flags) {
    const typename S::Mark saved = s.save();
    Node* const before = node->lastChild();
    const int32_t stamp = node->data()->position;
    const int32_t r = evaluate(s, node, o, flags | (discard ? uint32_t(Discard) : 0u));
    node->data()->position = stamp;
    if (r == NoMatch) {
      dropAfter(s, node, before);
      if (flags & ReportFailure) {
        reportFailure(s, node);
        return Error;
      }
      s.restore(saved);
      return NoMatch;
    }
    if (discard || (flags & Discard)) dropAfter(s, node, before);
    return r;
  }

  // Gives back the children of node after before (null: all of them).
  static void dropAfter(Session& s, Node* node, Node* before) {
    for (Node* c = before ? before->nextSibling() : node->firstChild(); c;) {
      Node* next = c->nextSibling();
      c->unlink();
      s.pool.give(c);
      c = next;
    }
  }

  int32_t apply(int32_t code, Session& s, Node* node, const Expr* first, uint32_t flags) {
    const uint32_t quiet = flags & ~uint32_t(ReportFailure);
    switch (code) {
      case Not: {
        int32_t r = operand(s, node, first, flags);
        if (r == Match) return NoMatch;
        if (r == NoMatch) return Match;
        return r;
      }
      case Sequence: {
        int32_t r = Match;
        for (const Expr* o = first; o; o = o->nextSibling()) {
          r = operand(s, node, o, flags);
          if (r != Match) break;
        }
        return r;
      }
      case Choice: {
        for (const Expr* o = first; o; o = o->nextSibling()) {
          int32_t r = operand(s, node, o, quiet);
          if (r != NoMatch) return r;
        }
        return NoMatch;
      }
      case AllOf:
      case SomeOf:
        return allOf(code == SomeOf, s, node, first, flags);
      case ZeroOrMore:
        return repeat(s, node, first, quiet, quiet, 0);
      case OneOrMore:
        return repeat(s, node, first, flags, quiet, 1);
      case Optional: {
        int32_t r = operand(s, node, first, quiet);
        return r == Error ? Error : Match;
      }
      case Exactly:
      case Between: {
        if (!first) return NoMatch;
        int32_t min = first->data()->code, max = min;
        const Expr* o = first->nextSibling();
        if (code == Between) {
          if (!o) return NoMatch;
          max = o->data()->code;
          o = o->nextSibling();
        }
        if (!o) return NoMatch;
        int32_t count = 0, r = Match;
        while (count < max) {
          r = operand(s, node, o, flags);
          if (r != Match) break;
          ++count;
        }
        if (r == Error) return Error;
        return (count >= min && count <= max) ? Match : NoMatch;
      }
      default:
        assert(false && "unknown expression code");
        return Error;
    }
  }

  // Repetition. An iteration that changed neither the position nor the
  // length of the text consumed nothing; one that replaced a reference by a
  // text of the same length did consume it and does not stop the loop.
  int32_t repeat(Session& s, Node* node, const Expr* o, uint32_t firstFlags, uint32_t laterFlags, int32_t min) {
    int32_t count = 0, r = Match;
    uint32_t f = firstFlags;
    const bool observed = s.observer && s.observed == this;
    for (;;) {
      const int32_t pos = s.position, len = s.length();
      Node* last = observed ? node->lastChild() : nullptr;
      r = operand(s, node, o, f);
      if (r != Match) break;
      if (observed)
        if (Node* first = last ? last->nextSibling() : node->firstChild()) {
          ++s.sideEffects;
          s.observer->added(node, first);
        }
      ++count;
      f = laterFlags;
      if ((f & StopOnEmptyIteration) && s.position == pos && s.length() == len) break;
    }
    if (r == Error) return Error;
    return count >= min ? Match : NoMatch;
  }

  int32_t allOf(bool some, Session& s, Node* node, const Expr* first, uint32_t flags) {
    int32_t n = 0;
    for (const Expr* o = first; o; o = o->nextSibling()) ++n;
    std::unique_ptr<bool[]> marked(new bool[size_t(n > 0 ? n : 1)]());
    int32_t markedCount = 0, last = Match;
    for (;;) {
      bool progress = false;
      int32_t i = 0;
      for (const Expr* o = first; o; o = o->nextSibling(), ++i) {
        if (marked[size_t(i)]) continue;
        last = operand(s, node, o, flags);
        if (last == Match) {
          marked[size_t(i)] = true;
          ++markedCount;
          progress = true;
          break;
        }
        if (last == Error && !some) return Error;
      }
      if (!progress) break;
    }
    if (last == Error) return Error;
    if (some) return Match;
    return markedCount == n ? Match : NoMatch;
  }

  // Sends the failure of the rule, stamped at node, unless a limit ended
  // the parse.
  void reportFailure(Session& s, Node* node) {
    ++s.sideEffects;
    if (s.messenger && !s.depthExceeded) s.messenger->report(this, s, node);
  }

  // The entry of a rule that replays its outcomes, past the tests every
  // entry makes first: an outcome found for the text here stands for the
  // entry where the entry would meet no limit (it meets them nowhere else),
  // and an entry that finds none runs, and is recorded if its outcome
  // depended on the text alone.
  __attribute__((noinline)) int32_t replayOrRecord(Session& s, Node* parent, uint32_t flags) {
    using Outcome = typename _replaycache<T>::Outcome;
    const int32_t at = s.position;
    const char* text = s.current();
    if (const Outcome* o = replay_->find(text, s.remaining(), flags)) {
      if (s.depth + o->deepest < MaxParseDepth && !s.nearNodeLimit(o->nodes, o->held)) {
        s.readUpTo(at + o->window);
        s.nodes += o->nodes;
        s.pool.raisePeak(s.pool.held() + o->held);
        s.peakDepth = std::max(s.peakDepth, s.depth + o->peak);
        s.deepest = std::max(s.deepest, s.depth + o->deepest);
        if (o->result == Match) {
          replay_->rebuild(*o, parent, s.pool, at);
          s.advance(o->consumed);
        }
        return o->result;
      }
    }
    // Entered again with the tests above already made, which come out as
    // they did.
    const uint32_t again = flags | Recording | StartChecked;
    if (!replay_->recording()) return _parserule::parse(s, parent, again, nullptr);
    const int32_t readBefore = s.readTo, peakBefore = s.peakDepth, deepestBefore = s.deepest;
    const uint64_t effects = s.sideEffects;
    const int64_t nodes = s.nodes, held = s.pool.held(), heldPeak = s.pool.peak();
    s.pool.resetPeak();
    Node* const last = parent->lastChild();
    // The next byte let the rule be entered.
    s.readTo = at;
    if (!mayBeEmpty) s.readUpTo(at + 1);
    s.peakDepth = s.deepest = s.depth;
    const int32_t r = _parserule::parse(s, parent, again, nullptr);
    // The text is as it was (nothing but text was read, so nothing was
    // inserted): text still points at it.
    if (r != Error && s.sideEffects == effects && s.readTo <= s.length() && !s.depthExceeded) {
      Outcome o;
      o.flags = flags;
      o.result = r;
      o.window = s.readTo - at;
      o.consumed = s.position - at;
      o.nodes = s.nodes - nodes;
      o.peak = s.peakDepth - s.depth;
      o.deepest = std::max(s.peakDepth, s.deepest) - s.depth;
      o.held = s.pool.peak() - held;
      replay_->record(o, text, r == Match ? (last ? last->nextSibling() : parent->firstChild()) : nullptr, at);
    }
    s.readTo = std::max(readBefore, s.readTo);
    s.peakDepth = std::max(peakBefore, s.peakDepth);
    s.deepest = std::max(deepestBefore, s.deepest);
    s.pool.raisePeak(heldPeak);
    return r;
  }

  stl::_string<char> name_;
  std::unique_ptr<_replaycache<T>> replay_;
};

}  // namespace parse

using ParseRule = parse::_parserule<_Stream, _Storage>;
using ParseSession = parse::_parsesession<_Stream, _Storage>;
using ParseMessenger = parse::_parsemessanger<_Stream, _Storage>;
using ParseObserver = parse::_parseobserver<_Stream, _Storage>;
using ParseItem = parse::_parsenode<_Stream, _Storage>;
using ParseExpr = stl::_treenode<ParseItem>;
