#include "parse/automaton.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace parse {

namespace {

using ByteSet = std::bitset<256>;

// Past these the pattern stays with GNU regex; the grammar's patterns are far
// smaller.
constexpr int32_t MaxNesting = 64;
constexpr int32_t MaxStates = 1024;

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tokenizer reads the translated pattern, as GNU regex does; a table
// that changed anything but letters could turn a byte into an operator.
bool lettersOnly(const unsigned char* translate) {
  if (!translate) return true;
  for (int b = 0; b < 256; ++b)
    if (translate[b] != b && !(isLetter(static_cast<unsigned char>(b)) && isLetter(translate[b]))) return false;
  return true;
}

// The syntax tree: leaves are byte sets and anchors.
struct Node {
  enum Kind { Set, Cat, Alt, Star, Plus, Opt, Bol, Eol } kind;
  int32_t a = -1;  // operand (-1: the empty expression)
  int32_t b = -1;  // second operand of Cat and Alt
  int32_t set = -1;
};

// Reads a pattern the way GNU regex reads it under the syntax bits 0x3f005:
// "|" "(" ")" "*" "+" "?" "[" "." are operators; braces and backslash
// escapes are plain characters; "^" anchors at the start of the pattern and
// after "(" or "|", "$" at its end and before "|" or ")"; "*", "+" and "?"
// with nothing to repeat, and a ")" that closes nothing, are plain
// characters. Anything else it cannot vouch for makes it decline.
class Parser {
 public:
  Parser(const unsigned char* raw, const unsigned char* translated, int32_t length)
      : raw_(raw), tr_(translated), n_(length) {}

  // The root of the tree (-1: empty); false when declined.
  bool parse(int32_t& root) {
    fetch(true);
    root = regExp(0);
    return !failed_ && tok_.type == End;
  }

  std::vector<Node> nodes;
  std::vector<ByteSet> sets;

 private:
  enum Type { Char, AltOp, Open, Close, StarOp, PlusOp, Question, Bracket, Period, AnchorBol, AnchorEol, End };
  struct Token {
    Type type = End;
    unsigned char c = 0;
  };

  // The token at i_; caretHere: right after "(" or "|", where "^" anchors.
  void fetch(bool caretHere) {
    if (i_ >= n_) {
      tok_ = {End, 0};
      return;
    }
    const unsigned char c = tr_[i_];
    if (c == '\\') {
      if (i_ + 1 >= n_) return decline();
      // The escaped byte is taken untranslated, and the letters after a
      // backslash are GNU operators (word, space and buffer anchors): only
      // escapes that mean their own byte whatever the table are compiled.
      const unsigned char e = raw_[i_ + 1];
      if (isLetter(e) || e == '<' || e == '>' || e == '`' || e == '\'') return decline();
      tok_ = {Char, e};
      i_ += 2;
      return;
    }
    ++i_;
    switch (c) {
      case '|': tok_ = {AltOp, c}; return;
      case '*': tok_ = {StarOp, c}; return;
      case '+': tok_ = {PlusOp, c}; return;
      case '?': tok_ = {Question, c}; return;
      case '(': tok_ = {Open, c}; return;
      case ')': tok_ = {Close, c}; return;
      case '[': tok_ = {Bracket, c}; return;
      case '.': tok_ = {Period, c}; return;
      case '^': tok_ = {(caretHere || i_ == 1) ? AnchorBol : Char, c}; return;
      case '$': {
        const bool anchor = i_ == n_ || tr_[i_] == '|' || tr_[i_] == ')';
        tok_ = {anchor ? AnchorEol : Char, c};
        return;
      }
      default: tok_ = {Char, c}; return;
    }
  }

  void decline() {
    failed_ = true;
    tok_ = {End, 0};
    i_ = n_;
  }

  int32_t add(Node node) {
    nodes.push_back(node);
    return int32_t(nodes.size()) - 1;
  }
  int32_t addSet(const ByteSet& s) {
    sets.push_back(s);
    return add({Node::Set, -1, -1, int32_t(sets.size()) - 1});
  }
  int32_t pair(Node::Kind kind, int32_t a, int32_t b) { return add({kind, a, b, -1}); }

  int32_t regExp(int32_t nest) {
    int32_t tree = branch(nest);
    while (!failed_ && tok_.type == AltOp) {
      fetch(true);
      int32_t other = -1;
      if (tok_.type != AltOp && tok_.type != End && !(nest > 0 && tok_.type == Close)) other = branch(nest);
      tree = pair(Node::Alt, tree, other);
    }
    return tree;
  }

  int32_t branch(int32_t nest) {
    int32_t tree = expression(nest);
    while (!failed_ && tok_.type != AltOp && tok_.type != End && !(nest > 0 && tok_.type == Close)) {
      const int32_t next = expression(nest);
      if (tree < 0)
        tree = next;
      else if (next >= 0)
        tree = pair(Node::Cat, tree, next);
    }
    return tree;
  }

  int32_t expression(int32_t nest) {
    if (nest > MaxNesting) {
      decline();
      return -1;
    }
    int32_t tree = -1;
    switch (tok_.type) {
      case Char:
      case StarOp:  // nothing to repeat: a plain character
      case PlusOp:
      case Question:
      case Close:  // at the outer level, a ")" that closes nothing
        tree = addSet(ByteSet().set(tok_.c));
        break;
      case Open:
        fetch(true);
        if (tok_.type != Close) {
          tree = regExp(nest + 1);
          if (tok_.type != Close) decline();
        }
        break;
      case Bracket:
        tree = bracket();
        break;
      case Period:
        tree = addSet(ByteSet().set().reset('\n'));
        break;
      case AnchorBol:
      case AnchorEol:
        // An anchor is never repeated: a "*" after it is a plain character.
        tree = add({tok_.type == AnchorBol ? Node::Bol : Node::Eol});
        fetch(false);
        return tree;
      case AltOp:
      case End:
        return -1;
    }
    if (failed_) return -1;
    fetch(false);
    while (!failed_ && (tok_.type == StarOp || tok_.type == PlusOp || tok_.type == Question)) {
      if (tree >= 0)
        tree = pair(tok_.type == StarOp ? Node::Star : tok_.type == PlusOp ? Node::Plus : Node::Opt, tree, -1);
      fetch(false);
    }
    return tree;
  }

  // A list, read from just after "[" to just after its "]".
  enum BracketType { BChar, BRange, BClose, BHat, BOpenClass, BEnd };
  struct BracketToken {
    BracketType type;
    unsigned char c;
    int32_t length;
  };

  BracketToken peekBracket() const {
    if (i_ >= n_) return {BEnd, 0, 0};
    const unsigned char c = tr_[i_];
    // Inside a list a backslash escapes the next byte, translated.
    if (c == '\\' && i_ + 1 < n_) return {BChar, tr_[i_ + 1], 2};
    if (c == '[') {
      const unsigned char c2 = i_ + 1 < n_ ? tr_[i_ + 1] : 0;
      if (c2 == '.' || c2 == '=' || c2 == ':') return {BOpenClass, c, 2};
      return {BChar, c, 1};
    }
    if (c == '-') return {BRange, c, 1};
    if (c == ']') return {BClose, c, 1};
    if (c == '^') return {BHat, c, 1};
    return {BChar, c, 1};
  }

  int32_t bracket() {
    ByteSet set;
    bool nonMatching = false;
    BracketToken t = peekBracket();
    if (t.type == BHat) {
      nonMatching = true;
      i_ += t.length;
      t = peekBracket();
    }
    // A "]" first in the list is a member.
    if (t.type == BClose) t.type = BChar;
    for (bool first = true;; first = false) {
      if (t.type == BEnd || t.type == BOpenClass) {
        decline();
        return -1;
      }
      // A "-" that starts no range is a member only first or last.
      if (t.type == BRange && !first) {
        i_ += t.length;
        if (peekBracket().type != BClose) {
          decline();
          return -1;
        }
        i_ -= t.length;
      }
      i_ += t.length;
      const unsigned char start = t.c;
      t = peekBracket();
      bool range = false;
      BracketToken end{BChar, 0, 0};
      if (t.type == BEnd) {
        decline();
        return -1;
      }
      if (t.type == BRange) {
        i_ += t.length;
        end = peekBracket();
        if (end.type == BEnd) {
          decline();
          return -1;
        }
        if (end.type == BClose) {
          // "-" before "]": a member; it is read again as the next element.
          i_ -= t.length;
          t.type = BChar;
        } else {
          range = true;
        }
      }
      if (range) {
        if (end.type == BOpenClass || start > end.c) {
          decline();
          return -1;
        }
        i_ += end.length;
        for (int c = start; c <= end.c; ++c) set.set(size_t(c));
        t = peekBracket();
      } else {
        set.set(start);
      }
      if (t.type == BEnd) {
        decline();
        return -1;
      }
      if (t.type == BClose) break;
    }
    i_ += 1;  // the "]"
    if (nonMatching) set.flip();
    return addSet(set);
  }

  const unsigned char* raw_;
  const unsigned char* tr_;
  int32_t n_;
  int32_t i_ = 0;
  Token tok_;
  bool failed_ = false;
};

// A Thompson automaton over the tree: byte-set steps, empty steps, and the
// two anchors as empty steps allowed only at the start and at the end.
struct Nfa {
  enum Kind { Step, Empty, Bol, Eol, Accept };
  struct State {
    Kind kind;
    int32_t set = -1;
    int32_t out = -1;
    int32_t out1 = -1;
  };
  std::vector<State> states;

  int32_t add(Kind kind, int32_t set = -1) {
    states.push_back({kind, set, -1, -1});
    return int32_t(states.size()) - 1;
  }

  // Builds tree node t; returns its entry and its exit (an Empty state
  // whose out is still open). Depth is bounded by the parser's nesting
  // limit and the pattern's length.
  std::pair<int32_t, int32_t> build(const std::vector<Node>& nodes, int32_t t) {
    if (t < 0) {
      const int32_t s = add(Empty);
      return {s, s};
    }
    const Node& n = nodes[size_t(t)];
    switch (n.kind) {
      case Node::Set:
      case Node::Bol:
      case Node::Eol: {
        const int32_t s = add(n.kind == Node::Set ? Step : n.kind == Node::Bol ? Bol : Eol, n.set);
        const int32_t e = add(Empty);
        states[size_t(s)].out = e;
        return {s, e};
      }
      case Node::Cat: {
        auto [as, ae] = build(nodes, n.a);
        auto [bs, be] = build(nodes, n.b);
        states[size_t(ae)].out = bs;
        return {as, be};
      }
      case Node::Alt: {
        auto [as, ae] = build(nodes, n.a);
        auto [bs, be] = build(nodes, n.b);
        const int32_t s = add(Empty);
        const int32_t e = add(Empty);
        states[size_t(s)].out = as;
        states[size_t(s)].out1 = bs;
        states[size_t(ae)].out = e;
        states[size_t(be)].out = e;
        return {s, e};
      }
      case Node::Star:
      case Node::Opt: {
        auto [as, ae] = build(nodes, n.a);
        const int32_t s = add(Empty);
        const int32_t e = add(Empty);
        states[size_t(s)].out = as;
        states[size_t(s)].out1 = e;
        states[size_t(ae)].out = n.kind == Node::Star ? s : e;
        return {s, e};
      }
      case Node::Plus: {
        auto [as, ae] = build(nodes, n.a);
        const int32_t e = add(Empty);
        states[size_t(ae)].out = as;
        states[size_t(ae)].out1 = e;
        return {as, e};
      }
    }
    return {-1, -1};
  }

  // Extends the sorted state list `in` by everything reachable from it by
  // empty steps, and by anchor steps where the position allows them; mark is
  // scratch space of one entry per state, all false on entry and on return.
  void close(std::vector<int32_t>& in, bool atStart, bool atEnd, std::vector<uint8_t>& mark) const {
    std::vector<int32_t> work(in);
    for (int32_t s : in) mark[size_t(s)] = 1;
    auto reach = [&](int32_t s) {
      if (s >= 0 && !mark[size_t(s)]) {
        mark[size_t(s)] = 1;
        in.push_back(s);
        work.push_back(s);
      }
    };
    while (!work.empty()) {
      const State& s = states[size_t(work.back())];
      work.pop_back();
      if (s.kind == Empty) {
        reach(s.out);
        reach(s.out1);
      } else if ((s.kind == Bol && atStart) || (s.kind == Eol && atEnd)) {
        reach(s.out);
      }
    }
    for (int32_t s : in) mark[size_t(s)] = 0;
    std::sort(in.begin(), in.end());
  }

  bool accepts(const std::vector<int32_t>& in) const {
    for (int32_t s : in)
      if (states[size_t(s)].kind == Accept) return true;
    return false;
  }
};

// The byte sets of a tree that is nothing but sets in a row, in order;
// false for any other tree and for runs long enough to matter for the state
// limit.
bool setRun(const std::vector<Node>& nodes, int32_t root, std::vector<int32_t>& run) {
  constexpr size_t MaxRun = 64;
  if (root < 0 || nodes.size() > 2 * MaxRun) return false;
  std::vector<int32_t> work{root};
  while (!work.empty()) {
    const Node& n = nodes[size_t(work.back())];
    work.pop_back();
    if (n.kind == Node::Set) {
      run.push_back(n.set);
    } else if (n.kind == Node::Cat && n.a >= 0 && n.b >= 0) {
      work.push_back(n.b);  // the left operand first
      work.push_back(n.a);
    } else {
      return false;
    }
  }
  return run.size() <= MaxRun;
}

// What compile needs of a translate table, the same for every pattern
// compiled with it: whether it maps letters only, and the raw bytes of each
// translated byte, preimage[begin[t], begin[t + 1]).
struct TableFacts {
  bool lettersOnly = true;
  int32_t begin[257] = {};
  uint8_t preimage[256] = {};

  explicit TableFacts(const unsigned char* translate) : lettersOnly(parse::lettersOnly(translate)) {
    for (int b = 0; b < 256; ++b) ++begin[(translate ? translate[b] : b) + 1];
    for (int t = 0; t < 256; ++t) begin[t + 1] += begin[t];
    int32_t fill[256];
    std::copy(begin, begin + 256, fill);
    for (int b = 0; b < 256; ++b) preimage[fill[translate ? translate[b] : b]++] = static_cast<uint8_t>(b);
  }
};

// A grammar compiles hundreds of patterns with one table: its facts are
// kept, per thread, for the table's bytes (compared, not its address, which
// a later table could share).
const TableFacts& factsOf(const unsigned char* translate) {
  struct Kept {
    bool known = false;
    bool null = false;
    unsigned char bytes[256] = {};
    std::unique_ptr<TableFacts> facts;
  };
  thread_local Kept kept;
  const bool same = kept.known && (translate ? !kept.null && std::memcmp(kept.bytes, translate, 256) == 0 : kept.null);
  if (!same) {
    kept.facts = std::make_unique<TableFacts>(translate);
    kept.null = translate == nullptr;
    if (translate) std::memcpy(kept.bytes, translate, 256);
    kept.known = true;
  }
  return *kept.facts;
}

// An automaton being compiled, and then the owner of its tables.
struct Owned {
  Automaton::Tables t;
  std::vector<uint16_t> next;
  std::vector<uint8_t> accepts, acceptsAtEnd, stays;
  std::vector<int32_t> loopOf;
  std::vector<Automaton::Leaving> leaving;
  Automaton automaton{Automaton::Tables{}};

  // The finished automaton, over the tables made here.
  std::shared_ptr<const Automaton> seal(std::shared_ptr<Owned> self) {
    t.next = next.data();
    t.accepts = accepts.data();
    t.acceptsAtEnd = acceptsAtEnd.data();
    t.loopOf = loopOf.empty() ? nullptr : loopOf.data();
    t.stays = stays.empty() ? nullptr : stays.data();
    t.leaving = leaving.empty() ? nullptr : leaving.data();
    t.loops = int32_t(leaving.size());
    automaton = Automaton(t);
    return std::shared_ptr<const Automaton>(std::move(self), &automaton);
  }
};

// The start sets, asked of every terminal as a grammar is built, found
// once for an automaton that many terminals share.
void summarize(Owned& a) {
  const size_t width = size_t(a.t.classes);
  for (int32_t s = 1; s < a.t.states; ++s) {
    if (!a.accepts[size_t(s)] || !a.acceptsAtEnd[size_t(s)]) continue;
    bool exits = false;
    for (size_t c = 0; c < width && !exits; ++c) exits = a.next[size_t(s) * width + c] != 0;
    if (!exits) a.accepts[size_t(s)] = 2;
  }
  for (int i = 0; i < 4; ++i) a.t.start[i] = a.t.certain[i] = 0;
  for (int b = 0; b < 256; ++b) {
    const uint16_t s = a.next[width + a.t.classOf[b]];
    if (s == 0) continue;
    a.t.start[b >> 6] |= uint64_t(1) << (b & 63);
    if (a.accepts[s] && a.acceptsAtEnd[s]) a.t.certain[b >> 6] |= uint64_t(1) << (b & 63);
  }
}

// A text run such as data between tags stays in one state for most of its
// bytes; following the table there makes each byte wait for the previous
// one's transition. A state that goes back to itself gets the table of the
// bytes that keep it there, read without that wait.
void findLoops(Owned& a) {
  const size_t width = size_t(a.t.classes);
  a.loopOf.assign(size_t(a.t.states), -1);
  for (int32_t s = 1; s < a.t.states; ++s) {
    bool loops = false;
    for (size_t c = 0; c < width && !loops; ++c) loops = a.next[size_t(s) * width + c] == s;
    if (!loops) continue;
    a.loopOf[size_t(s)] = int32_t(a.stays.size() / 256);
    Automaton::Leaving leaving;
    for (int b = 0; b < 256; ++b) {
      const bool stays = a.next[size_t(s) * width + a.t.classOf[b]] == s;
      a.stays.push_back(stays ? 1 : 0);
      if (stays) continue;
      if (leaving.count >= 0 && leaving.count < Automaton::MaxLeaving)
        leaving.bytes[leaving.count++] = uint8_t(b);
      else
        leaving.count = -1;
    }
    if (leaving.count < 0) leaving.count = 0;
    // Unused places repeat a leaving byte: a comparison with it finds
    // nothing new.
    for (int32_t k = leaving.count; k > 0 && k < Automaton::MaxLeaving; ++k) leaving.bytes[k] = leaving.bytes[0];
    a.leaving.push_back(leaving);
  }
}

}  // namespace

std::shared_ptr<const Automaton> Automaton::compile(const char* pattern, int32_t length,
                                                    const unsigned char* translate) {
  if (length <= 0) return nullptr;
  const TableFacts& facts = factsOf(translate);
  if (!facts.lettersOnly) return nullptr;
  const auto* raw = reinterpret_cast<const unsigned char*>(pattern);
  std::basic_string<unsigned char> translated(raw, size_t(length));
  if (translate)
    for (unsigned char& c : translated) c = translate[c];

  Parser parser(raw, translated.data(), length);
  int32_t root = -1;
  if (!parser.parse(root)) return nullptr;

  Nfa nfa;
  auto [start, exit] = nfa.build(parser.nodes, root);
  nfa.states[size_t(exit)].out = nfa.add(Nfa::Accept);

  // Byte classes: raw bytes whose translations belong to the same sets
  // behave alike in every state. Each set splits off, from every class, the
  // bytes it holds; only its own bytes are visited, which for the literals
  // that make up most of a grammar is one or two.
  auto owned = std::make_shared<Owned>();
  Owned& a = *owned;
  const int32_t* begin = facts.begin;
  const uint8_t* preimage = facts.preimage;
  int32_t classOf[256] = {};
  int32_t classIds = 1;
  std::vector<int32_t> moved;
  for (const ByteSet& set : parser.sets) {
    moved.assign(size_t(classIds), -1);
    for (size_t t = set._Find_first(); t < set.size(); t = set._Find_next(t))
      for (int32_t i = begin[t]; i < begin[t + 1]; ++i) {
        const uint8_t b = preimage[i];
        int32_t& to = moved[size_t(classOf[b])];
        if (to < 0) to = classIds++;
        classOf[b] = to;
      }
  }
  // Number the classes from 0 in the order of their first byte.
  std::vector<int32_t> number(size_t(classIds), -1);
  int32_t classes = 0;
  std::vector<unsigned char> representative;
  for (int b = 0; b < 256; ++b) {
    int32_t& c = number[size_t(classOf[b])];
    if (c < 0) {
      c = classes++;
      representative.push_back(translate ? translate[b] : static_cast<unsigned char>(b));
    }
    a.t.classOf[b] = static_cast<uint8_t>(c);
  }
  a.t.classes = classes;
  // member[set * classes + class]: the class's bytes belong to the set.
  std::vector<uint8_t> member(parser.sets.size() * size_t(classes));
  for (size_t k = 0; k < parser.sets.size(); ++k)
    for (int32_t c = 0; c < classes; ++c)
      member[k * size_t(classes) + size_t(c)] = parser.sets[k].test(representative[size_t(c)]) ? 1 : 0;

  // A pattern that is a run of byte sets, as most keywords and delimiters
  // are, needs no subset construction: the automaton is the run itself,
  // state 1 + k having read k bytes, as the construction would number it.
  std::vector<int32_t> run;
  if (setRun(parser.nodes, root, run)) {
    const size_t n = run.size();
    a.t.states = int32_t(n) + 2;
    a.t.run = int32_t(n);
    a.next.assign(size_t(a.t.states) * size_t(classes), 0);
    a.accepts.assign(size_t(a.t.states), 0);
    a.acceptsAtEnd.assign(size_t(a.t.states), 0);
    a.accepts[n + 1] = a.acceptsAtEnd[n + 1] = 1;
    for (size_t k = 0; k < n; ++k)
      for (int32_t c = 0; c < classes; ++c)
        if (member[size_t(run[k]) * size_t(classes) + size_t(c)])
          a.next[(k + 1) * size_t(classes) + size_t(c)] = static_cast<uint16_t>(k + 2);
    summarize(a);
    return a.seal(std::move(owned));
  }

  // Subset construction. State 1, the start, is the only one whose anchors
  // at the start hold, so it is never shared with a state reached later.
  std::vector<uint8_t> mark(nfa.states.size(), 0);
  std::vector<std::vector<int32_t>> sets;
  std::map<std::vector<int32_t>, int32_t> ids;
  auto addState = [&](std::vector<int32_t> in, bool atStart) {
    std::vector<int32_t> atEnd = in;
    nfa.close(atEnd, atStart, true, mark);
    a.accepts.push_back(nfa.accepts(in) ? 1 : 0);
    a.acceptsAtEnd.push_back(nfa.accepts(atEnd) ? 1 : 0);
    sets.push_back(std::move(in));
    return int32_t(sets.size()) - 1;
  };
  addState({}, false);  // dead
  {
    std::vector<int32_t> in = {start};
    nfa.close(in, true, false, mark);
    addState(std::move(in), true);
  }
  std::vector<int32_t> next;
  for (size_t d = 1; d < sets.size(); ++d) {
    if (int32_t(sets.size()) > MaxStates) return nullptr;
    a.next.resize(sets.size() * size_t(classes), 0);
    for (int32_t c = 0; c < classes; ++c) {
      next.clear();
      for (int32_t s : sets[d]) {
        const Nfa::State& st = nfa.states[size_t(s)];
        if (st.kind == Nfa::Step && member[size_t(st.set) * size_t(classes) + size_t(c)] && !mark[size_t(st.out)]) {
          mark[size_t(st.out)] = 1;
          next.push_back(st.out);
        }
      }
      for (int32_t s : next) mark[size_t(s)] = 0;
      int32_t target = 0;
      if (!next.empty()) {
        nfa.close(next, false, false, mark);
        auto it = ids.find(next);
        if (it != ids.end()) {
          target = it->second;
        } else {
          target = addState(next, false);
          ids.emplace(next, target);
        }
      }
      a.next.resize(sets.size() * size_t(classes), 0);
      a.next[d * size_t(classes) + size_t(c)] = static_cast<uint16_t>(target);
    }
  }
  a.t.states = int32_t(sets.size());
  a.next.resize(size_t(a.t.states) * size_t(classes), 0);
  findLoops(a);
  summarize(a);
  return a.seal(std::move(owned));
}

// The first byte from i on that leaves a looping state (length when none):
// what `while (i < length && stays[p[i]]) ++i` finds, 16 bytes at a time
// where the leaving bytes are few. Loads stay inside [0, length).
uint32_t Automaton::skipStaying(const unsigned char* p, uint32_t i, uint32_t length, const uint8_t* stays,
                                const Leaving& leaving) {
#if defined(__SSE2__)
  if (leaving.count > 0) {
    const __m128i b0 = _mm_set1_epi8(char(leaving.bytes[0])), b1 = _mm_set1_epi8(char(leaving.bytes[1])),
                  b2 = _mm_set1_epi8(char(leaving.bytes[2])), b3 = _mm_set1_epi8(char(leaving.bytes[3]));
    for (; length - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, b0), _mm_cmpeq_epi8(v, b1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, b2), _mm_cmpeq_epi8(v, b3)));
      if (const int mask = _mm_movemask_epi8(hit)) return i + uint32_t(__builtin_ctz(unsigned(mask)));
    }
  }
#else
  (void)leaving;
#endif
  while (i < length && stays[p[i]]) ++i;
  return i;
}

void Automaton::startBytes(uint64_t set[4], bool& empty) const {
  for (int i = 0; i < 4; ++i) set[i] = t_.start[i];
  empty = t_.accepts[1] != 0;
}

void Automaton::certainBytes(uint64_t set[4]) const {
  for (int i = 0; i < 4; ++i) set[i] = t_.certain[i];
}

int32_t Automaton::match(const char* text, uint32_t length, uint32_t* read) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const uint16_t* next = t_.next;
  const size_t width = size_t(t_.classes);
  // A run matches its length or nothing: only its last state accepts.
  if (t_.run > 0) {
    if (length < uint32_t(t_.run)) {
      if (read) *read = length + 1;
      return -1;
    }
    for (int32_t k = 0; k < t_.run; ++k)
      if (next[size_t(k + 1) * width + t_.classOf[p[k]]] == 0) {
        if (read) *read = uint32_t(k) + 1;
        return -1;
      }
    if (read) *read = uint32_t(t_.run);
    return t_.run;
  }
  int32_t last = -1;
  uint32_t state = 1;
  for (uint32_t i = 0;;) {
    if (t_.accepts[state] == 2) {
      if (read) *read = i;
      return int32_t(i);
    }
    if (i == length) {
      if (t_.acceptsAtEnd[state]) last = int32_t(i);
      if (read) *read = length + 1;
      return last;
    }
    if (t_.accepts[state]) last = int32_t(i);
    const uint32_t to = next[state * width + t_.classOf[p[i]]];
    if (to == 0) {
      if (read) *read = i + 1;
      return last;
    }
    ++i;
    // Staying in a state, the walk would find the same acceptance at every
    // byte: the last one is the one that counts, and the loop above sets it.
    if (to == state) {
      const size_t loop = size_t(t_.loopOf[state]);
      i = skipStaying(p, i, length, t_.stays + loop * 256, t_.leaving[loop]);
    }
    state = to;
  }
}

}  // namespace parse
