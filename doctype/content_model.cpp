#include "doctype/content_model.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <tuple>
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

}  // namespace

// What the repetitions of one model did with an input, kept between walks
// so that a walk over the same input with names added at its end (as element
// validation asks, once per child) resumes each repetition where it can
// instead of walking it again from its start.
//
// A walk records, for every repetition it runs, where each iteration ended
// and how far into the input it had looked by then ("reach": one past the
// last byte it read, or one past the end when it ran into the end). An
// iteration whose reach lies within the bytes that did not change since the
// previous walk would find exactly what it found then, so it is taken as it
// was. A record that the latest walk did not use is dropped.
struct ModelMemo {
  struct Loop {
    std::vector<int32_t> ends;   // position after each iteration
    std::vector<int32_t> reach;  // the largest reach up to each iteration
    int32_t walk = 0;            // the walk that last used it
  };
  struct Key {
    int32_t token, end, start;  // the token, the end of its level, where the repetition started
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = (uint64_t(uint32_t(k.token)) * 0x9E3779B97F4A7C15u) ^ (uint64_t(uint32_t(k.end)) << 21) ^
                   (uint64_t(uint32_t(k.start)) * 0xC2B2AE3D27D4EB4Fu);
      return size_t(h ^ (h >> 29));
    }
  };
  // Looked up for every repetition of every walk; a hash map, whose
  // elements stay where they are as others are added.
  std::unordered_map<Key, Loop, KeyHash> loops;
  int32_t walk = 0;
  int32_t unchanged = 0;  // bytes of the input unchanged since the last walk
};

namespace {

// What a walk knows of a model text before it starts, the same for every
// walk of the text: the parentheses paired, so that a group's end is found in
// constant time however deep it sits (a "(" with no partner gets -1 and can
// only stand outside every paired group), and for each position the first
// delimiter from it on (the length when none), since a walk reads the same
// names again and again.
struct ModelTables {
  explicit ModelTables(std::string_view model)
      : close(model.size(), -1), delimiter(model.size()), orMember(model.size(), 0) {
    const int32_t length = int32_t(model.size());
    std::vector<int32_t> open;
    for (int32_t i = 0; i < length; ++i) {
      if (model[size_t(i)] == '(') {
        open.push_back(i);
      } else if (model[size_t(i)] == ')' && !open.empty()) {
        close[size_t(open.back())] = i;
        open.pop_back();
      }
    }
    for (int32_t i = length - 1, next = length; i >= 0; --i) {
      if (isDelimiter(model[size_t(i)])) next = i;
      delimiter[size_t(i)] = next;
    }
    for (int32_t i = 0; i < length; ++i) {
      const int32_t c = close[size_t(i)];
      orMember[size_t(i)] = c >= 0 && c + 1 < length && model[size_t(c) + 1] == '|';
    }
  }
  std::vector<int32_t> close;
  std::vector<int32_t> delimiter;
  // Per "(": its group is followed by "|", as a member of an or-group is.
  std::vector<uint8_t> orMember;

  // What a walk of a group knows before it starts: the names anywhere in
  // it, and the steps a walk of it takes from a name that is none of them.
  // Such a walk consumes nothing, and the way it goes depends on the
  // group's text alone: every name fails, so nothing it tests changes (a
  // record of a repetition that consumed there would contradict the name,
  // and the position is inside the input). Learnt by the walks of the
  // text, which all find the same; kept for paired groups of a few hundred
  // bytes whose names hold no separator.
  struct Group {
    std::vector<std::pair<int32_t, int32_t>> names;  // start and length in the text, each name once
    uint64_t firstBytes[4] = {0, 0, 0, 0};           // the bytes the names begin with
    int32_t depth = 0;                               // its deepest nesting inside
    int64_t missSteps = -1;                          // unknown until a walk has missed
    // Whether it is names and "|" only, as a group of inclusions or of
    // alternatives is: a walk of it takes a step per token (an empty one
    // included) and accepts the one name that occurs, if any.
    bool namesOnly = false;
    int32_t tokens = 0;
  };
  static constexpr int32_t MaxGroupText = 512;

  // A run of an or-group's members, from one of them on, that a walk passes
  // over at a name none of them holds (see ModelWalk::runAt): each a group
  // followed by "|" whose walk from such a name is known.
  struct Run {
    int32_t next = -1;        // the token after the last member's "|"
    int64_t steps = 0;        // the steps walking the members takes
    int32_t depth = 0;        // the deepest nesting inside any of them
    bool canBeEmpty = false;  // one of them can match nothing
    bool cut = false;         // ended at a member whose walk is not known yet
  };
  struct RunKey {
    int32_t token, end, name;
    bool operator==(const RunKey&) const = default;
  };
  struct RunKeyHash {
    size_t operator()(const RunKey& k) const {
      const uint64_t h = (uint64_t(uint32_t(k.token)) * 0x9E3779B97F4A7C15u) ^ (uint64_t(uint32_t(k.end)) << 17) ^
                         (uint64_t(uint32_t(k.name)) * 0xC2B2AE3D27D4EB4Fu);
      return size_t(h ^ (h >> 29));
    }
  };
  mutable std::unordered_map<RunKey, Run, RunKeyHash> runs;

  // The number of a name of the model text, or -1 for any other name: the
  // runs a walk may pass over at a name are kept by its number.
  int32_t nameNumber(std::string_view model, std::string_view name) const {
    if (!numbered) {
      numbered = true;
      for (size_t i = 0; i < model.size();) {
        if (isDelimiter(model[i])) {
          ++i;
          continue;
        }
        const size_t j = size_t(delimiter[i]);
        numbers.emplace(model.substr(i, j - i), int32_t(numbers.size()));
        i = j;
      }
    }
    const auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
  }

  // The group opened at open, or null when it is not one a walk may skip.
  Group* groupAt(std::string_view model, int32_t open) const {
    if (groupIndex.empty()) groupIndex.assign(model.size(), -1);
    int32_t& index = groupIndex[size_t(open)];
    if (index == -1) index = buildGroup(model, open);
    return index < 0 ? nullptr : &groups[size_t(index)];
  }

 private:
  int32_t buildGroup(std::string_view model, int32_t open) const {
    const int32_t innerEnd = close[size_t(open)];
    if (innerEnd < 0 || innerEnd - open > MaxGroupText) return -2;
    Group g;
    g.namesOnly = true;
    g.tokens = 1;
    for (int32_t i = open + 1; i < innerEnd; ++i) {
      if (model[size_t(i)] == '|')
        ++g.tokens;
      else if (isDelimiter(model[size_t(i)]))
        g.namesOnly = false;
    }
    // Such a group is never walked (see ModelWalk::group), and a walk of it
    // from a name it does not hold would take a step per token.
    if (g.namesOnly) g.missSteps = g.tokens;
    int32_t nesting = 0;
    for (int32_t i = open + 1; i < innerEnd;) {
      const char c = model[size_t(i)];
      if (c == '(') g.depth = std::max(g.depth, ++nesting);
      if (c == ')') --nesting;
      if (isDelimiter(c)) {
        ++i;
        continue;
      }
      const int32_t j = std::min(delimiter[size_t(i)], innerEnd);
      if (model.substr(size_t(i), size_t(j - i)).find(NameSeparator) != std::string_view::npos) return -2;
      // Each name once: a group of sequences with inclusions repeats the
      // included names in every member.
      const std::string_view name = model.substr(size_t(i), size_t(j - i));
      bool known = false;
      for (const auto& [start, length] : g.names)
        known = known || model.substr(size_t(start), size_t(length)) == name;
      if (!known) {
        g.names.emplace_back(i, j - i);
        const auto b = static_cast<unsigned char>(name[0]);
        g.firstBytes[b >> 6] |= uint64_t(1) << (b & 63);
      }
      i = j;
    }
    groups.push_back(std::move(g));
    return int32_t(groups.size() - 1);
  }

  // Filled as walks meet groups. The walks of one text run one at a time.
  mutable std::vector<int32_t> groupIndex;  // per "(": -1 unknown, -2 none, else in groups
  mutable std::deque<Group> groups;         // a deque: a group stays where it is as others are added
  mutable bool numbered = false;
  mutable std::unordered_map<std::string_view, int32_t> numbers;  // views into the text
};

// One walk over one model text. tables, when given, are those of the text.
class ModelWalk {
 public:
  ModelWalk(std::string_view model, std::string_view input, std::shared_ptr<const ModelTables> tables = nullptr)
      : model_(model),
        input_(input),
        tables_(tables ? std::move(tables) : std::make_shared<const ModelTables>(model)),
        close_(tables_->close),
        delimiter_(tables_->delimiter),
        orMember_(tables_->orMember) {}

  const std::shared_ptr<const ModelTables>& tables() const { return tables_; }
  // Whether a group that cannot take the next name is passed over (see group).
  bool skipGroups = true;

  int32_t length() const { return int32_t(model_.size()); }
  bool tooDeep() const { return tooDeep_; }

  // Walks over input from now on, resuming what memo recorded (null: none).
  void reset(std::string_view input, ModelMemo* memo) {
    input_ = input;
    namePos_ = -1;
    memo_ = memo;
    reach_ = 0;
    steps_ = 0;
  }

  // Characters of input from start that the model text [begin, end) accepts.
  int32_t match(int32_t begin, int32_t end, int32_t start, int32_t depth) {
    if (tooDeep_) return 0;
    if (depth > parse::MaxModelDepth) {
      tooDeep_ = true;
      return 0;
    }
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
      // Members of an or-group that cannot take the name at pos are passed
      // over together, as walking them one by one would: they consume
      // nothing, and only pos == start keeps each of them at that name.
      if (skipGroups && pos == start && i < end && orMember_[size_t(i)] && pos < int32_t(input_.size()) &&
          passOverRun(i, end, pos, depth, best)) {
        if (tooDeep_) return 0;
        continue;
      }
      if (!step()) return 0;
      const int32_t before = pos;
      if (i < end && at(i) == '(') {
        const int32_t close = close_[size_t(i)];
        const int32_t innerEnd = close < 0 ? end : close;
        const int32_t after = close < 0 ? end : close + 1;
        const char indicator = after < end ? at(after) : '\0';
        if (indicator == '*' || indicator == '+') {
          ModelMemo::Loop* loop = resume(i, end, pos);
          int32_t total = loop && !loop->ends.empty() ? loop->ends.back() - pos : 0;
          for (;;) {
            const int32_t outer = reach_;
            reach_ = 0;
            const bool more = notEnd(pos + total);
            const int32_t n = more ? group(i, innerEnd, pos + total, depth) : 0;
            const int32_t seen = reach_;
            reach_ = std::max(outer, seen);
            if (n == 0) break;
            total += n;
            record(loop, pos + total, seen);
          }
          if (indicator == '+' && total == 0 && !groupCanBeEmpty(i, innerEnd, depth))
            ok = false;
          else
            pos += total;
          i = after + 1;
        } else if (indicator == '?') {
          if (notEnd(pos)) pos += group(i, innerEnd, pos, depth);
          i = after + 1;
        } else {
          int32_t n = notEnd(pos) ? group(i, innerEnd, pos, depth) : 0;
          if (n > 0)
            pos += n;
          else if (!groupCanBeEmpty(i, innerEnd, depth))
            ok = false;
          i = after;
        }
      } else {
        int32_t j = nameEnd(i, end);
        const std::string_view name(model_.data() + i, size_t(j - i));
        const char indicator = j < end ? at(j) : '\0';
        if (indicator == '*' || indicator == '+') {
          ModelMemo::Loop* loop = resume(i, end, pos);
          int32_t count = 0;
          if (loop && !loop->ends.empty()) {
            pos = loop->ends.back();
            count = int32_t(loop->ends.size());
          }
          for (;;) {
            if (!step()) return 0;
            const int32_t outer = reach_;
            reach_ = 0;
            const int32_t n = occursAt(name, pos);
            const int32_t seen = reach_;
            reach_ = std::max(outer, seen);
            if (n == 0) break;
            pos += n;
            ++count;
            record(loop, pos, seen);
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
      if (!notEnd(pos)) ok = false;
      if (!ok) return (best >= 0 ? best : pos) - start;
    }
  }

  // match(open + 1, innerEnd, pos, depth + 1): the group opened at open,
  // walked from pos, which is inside the input. A walk of a group whose
  // names do not include the name at pos consumes nothing there, whatever
  // the group's shape; it is then not walked again but answered from what
  // its first such walk took (see Group). An or-group of many sequences, as
  // a model with inclusions becomes, is otherwise walked member by member
  // for every child.
  int32_t group(int32_t open, int32_t innerEnd, int32_t pos, int32_t depth) {
    ModelTables::Group* g =
        skipGroups && innerEnd == close_[size_t(open)] ? tables_->groupAt(model_, open) : nullptr;
    // A walk that could stop for depth inside the group is walked.
    if (!g || depth + 1 + g->depth > parse::MaxModelDepth) return match(open + 1, innerEnd, pos, depth + 1);
    const std::string_view name = nameAt(pos);
    const int32_t sep = nameEnd_;
    if (g->namesOnly) {
      // As the walk would: a step per token, the whole name (at most)
      // read, and the name with its separator taken when it is listed.
      steps_ += g->tokens;
      if (steps_ > parse::MaxModelSteps) {
        tooDeep_ = true;
        return 0;
      }
      see(sep);
      if (!holds(*g, name)) return 0;
      return int32_t(name.size()) + (sep < int32_t(input_.size()) ? 1 : 0);
    }
    if (holds(*g, name)) return match(open + 1, innerEnd, pos, depth + 1);
    if (g->missSteps < 0) {
      const int64_t before = steps_;
      const int32_t n = match(open + 1, innerEnd, pos, depth + 1);
      if (!tooDeep_ && n == 0) g->missSteps = steps_ - before;
      return n;
    }
    // What the walk would have read: the name at pos up to its separator
    // at most, for no name of the group (none holds a separator) can be
    // compared past it. Taken whole, which can only make a repetition's
    // record be trusted less, never more.
    see(sep);
    steps_ += g->missSteps;
    if (steps_ > parse::MaxModelSteps) tooDeep_ = true;
    return 0;
  }

  // Passes over the run of members from the token at i that runAt finds,
  // if any, as walking them would: i goes past it, best takes pos when one
  // of them can match nothing, and the steps and what was read are counted.
  // Out of line, so that match keeps what it inlines.
  __attribute__((noinline)) bool passOverRun(int32_t& i, int32_t end, int32_t pos, int32_t depth, int32_t& best) {
    const ModelTables::Run* run = runAt(i, end, pos, depth);
    if (!run) return false;
    steps_ += run->steps;
    if (steps_ > parse::MaxModelSteps) {
      tooDeep_ = true;
      return true;
    }
    see(nameEnd_);
    if (run->canBeEmpty && (best < 0 || pos > best)) best = pos;
    i = run->next;
    return true;
  }

  // The name at pos (inside the input), up to its separator, which ends at
  // nameEnd_; found once for all the groups tried there.
  std::string_view nameAt(int32_t pos) {
    if (pos != namePos_) {
      const size_t size = input_.size();
      namePos_ = pos;
      nameEnd_ = int32_t(std::min(input_.find(NameSeparator, size_t(pos)), size));
      nameNumber_ = -2;
    }
    return std::string_view(input_.data() + pos, size_t(nameEnd_ - pos));
  }

  bool holds(const ModelTables::Group& g, std::string_view name) const {
    const auto b = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
    if (!name.empty() && ((g.firstBytes[b >> 6] >> (b & 63)) & 1))
      for (const auto& [start, length] : g.names)
        if (size_t(length) == name.size() && stl::SameBytes(model_.data() + start, name.data(), name.size()))
          return true;
    return false;
  }

  // The run of members from the token at i (on a level ending at end) that
  // group() would pass over at the name at pos, with what passing over them
  // adds up to; null when there is none, or when one of them could stop the
  // walk for depth (group() walks such a member). Kept in the tables by the
  // name's number: the same for every walk of the text. A member whose walk
  // from such a name is not known yet ends the run, which is made again
  // once it is.
  const ModelTables::Run* runAt(int32_t i, int32_t end, int32_t pos, int32_t depth) {
    // Most groups are no member of an or-group, or take the name: answered
    // before any lookup.
    const int32_t first = close_[size_t(i)];
    if (first < 0 || first + 1 >= end || at(first + 1) != '|') return nullptr;
    const ModelTables::Group* head = tables_->groupAt(model_, i);
    const std::string_view name = nameAt(pos);
    if (!head || head->missSteps < 0 || depth + 1 + head->depth > parse::MaxModelDepth || holds(*head, name))
      return nullptr;
    if (nameNumber_ == -2) nameNumber_ = tables_->nameNumber(model_, name);
    ModelTables::Run& r = tables_->runs[{i, end, nameNumber_}];
    if (r.next < 0 || r.cut) {
      r = ModelTables::Run();
      int32_t k = i;
      while (k < end && at(k) == '(') {
        const int32_t close = close_[size_t(k)];
        if (close < 0 || close + 1 >= end || at(close + 1) != '|') break;
        ModelTables::Group* g = tables_->groupAt(model_, k);
        if (!g || depth + 1 + g->depth > parse::MaxModelDepth || holds(*g, name)) break;
        if (g->missSteps < 0) {
          r.cut = true;
          break;
        }
        r.steps += 1 + g->missSteps;
        r.depth = std::max(r.depth, g->depth);
        r.canBeEmpty = r.canBeEmpty || groupCanBeEmpty(k, close, depth);
        k = close + 2;
      }
      r.next = k;
    }
    if (r.next <= i || depth + 1 + r.depth > parse::MaxModelDepth) return nullptr;
    return &r;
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

  // Counts one step of the walk. Groups nested in and-groups start again
  // for every restart of the group around them, so a hostile model (a few
  // hundred unpaired "(" between "&" connectors, say) can take time
  // exponential in its nesting: past MaxModelSteps the walk gives up as it
  // does past MaxModelDepth.
  bool step() {
    if (++steps_ <= parse::MaxModelSteps) return true;
    tooDeep_ = true;
    return false;
  }

  int32_t nameEnd(int32_t i, int32_t end) const { return i < end ? std::min(delimiter_[size_t(i)], end) : i; }

  // The characters a name token consumes at pos: the name and the separator
  // after it; 0 when it does not occur there. A name occurs only as a whole
  // name: "IT" does not occur at the start of "ITEMIZE", or children TT then
  // ITEMIZE would be read as TT, IT, EM and a stray "IZE". An empty name never
  // occurs: counting its occurrences would never end.
  __attribute__((always_inline)) int32_t occursAt(std::string_view name, int32_t pos) {
    if (name.empty()) return 0;
    if (!notEnd(pos)) return 0;
    const std::string_view rest(input_.data() + pos, input_.size() - size_t(pos));
    // Up to the first byte that differs, or the end when the rest is a
    // beginning of the name: what the answer depended on.
    const size_t common = std::min(rest.size(), name.size());
    for (size_t k = 0; k < common; ++k) {
      if (rest[k] != name[k]) {
        see(pos + int32_t(k));
        return 0;
      }
    }
    if (rest.size() <= name.size()) {
      seeEnd();
      return rest.size() == name.size() ? int32_t(name.size()) : 0;
    }
    see(pos + int32_t(name.size()));
    return rest[name.size()] == NameSeparator ? int32_t(name.size()) + 1 : 0;
  }

  // Whether pos is inside the input, noting what that asked of it.
  bool notEnd(int32_t pos) {
    if (pos < int32_t(input_.size())) {
      see(pos);
      return true;
    }
    seeEnd();
    return false;
  }
  void see(int32_t pos) { reach_ = std::max(reach_, pos + 1); }
  void seeEnd() { reach_ = std::max(reach_, int32_t(input_.size()) + 1); }

  // The record of the repetition of token i (on a level ending at end) from
  // start, cut back to the iterations that still hold, and null when walks
  // are not remembered. Its iterations are taken as done: their reach joins
  // this walk's.
  ModelMemo::Loop* resume(int32_t i, int32_t end, int32_t start) {
    if (!memo_) return nullptr;
    ModelMemo::Loop& loop = memo_->loops[{i, end, start}];
    if (loop.walk != memo_->walk - 1) {
      loop.ends.clear();
      loop.reach.clear();
    }
    loop.walk = memo_->walk;
    const auto valid = std::upper_bound(loop.reach.begin(), loop.reach.end(), memo_->unchanged);
    const size_t kept = size_t(valid - loop.reach.begin());
    loop.ends.resize(kept);
    loop.reach.resize(kept);
    if (kept > 0) reach_ = std::max(reach_, loop.reach.back());
    return &loop;
  }
  static void record(ModelMemo::Loop* loop, int32_t end, int32_t seen) {
    if (!loop) return;
    loop->ends.push_back(end);
    loop->reach.push_back(loop->reach.empty() ? seen : std::max(loop->reach.back(), seen));
  }

  // Whether the group opened at open, with inner text up to innerEnd, can
  // match nothing: an or-group when one of its tokens can, any other group
  // when all of them can. Without this, "(A,(B?,C?),D)" would refuse A then D.
  // Asked of every group that matched nothing, as an or-group's members
  // mostly do: the answer, once known, is read without a call.
  bool groupCanBeEmpty(int32_t open, int32_t innerEnd, int32_t depth) {
    if (!canBeEmpty_.empty() && canBeEmpty_[size_t(open)] >= 0) return canBeEmpty_[size_t(open)] == 1;
    return findGroupCanBeEmpty(open, innerEnd, depth);
  }
  __attribute__((noinline)) bool findGroupCanBeEmpty(int32_t open, int32_t innerEnd, int32_t depth) {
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
  std::shared_ptr<const ModelTables> tables_;
  const std::vector<int32_t>& close_;
  const std::vector<int32_t>& delimiter_;
  const std::vector<uint8_t>& orMember_;
  std::vector<int8_t> canBeEmpty_;  // per "(": -1 unknown, 0 no, 1 yes
  bool tooDeep_ = false;
  int64_t steps_ = 0;
  ModelMemo* memo_ = nullptr;
  int32_t reach_ = 0;
  // The name group() last read: where it begins (-1: none) and ends.
  int32_t namePos_ = -1;
  int32_t nameEnd_ = 0;
  int32_t nameNumber_ = -2;  // its number (see ModelTables::nameNumber); -2: not looked up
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

namespace {

int32_t walkModel(std::string_view model, std::string_view input, bool skipGroups, bool* tooDeep) {
  ModelWalk walk(model, input);
  walk.skipGroups = skipGroups;
  int32_t n = walk.match(0, walk.length(), 0, 0);
  if (walk.tooDeep()) {
    raise(tooDeep);
    return 0;
  }
  return n;
}

}  // namespace

int32_t matchModel(std::string_view model, std::string_view input, bool* tooDeep) {
  return walkModel(model, input, true, tooDeep);
}

int32_t matchModelWalkingEveryGroup(std::string_view model, std::string_view input, bool* tooDeep) {
  return walkModel(model, input, false, tooDeep);
}

namespace {

// The names of a model that is one repeated or-group of names and nothing
// else, "(A|B|C)*" or "(A|B|C)+", as most content models are (a model of
// mixed content always is). Such a model accepts the longest run of input
// names each of which it lists, exactly as the walk finds: each repetition
// takes the one alternative that occurs as a whole name, and "+" differs
// from "*" only in whether the model is satisfied, not in what it accepts.
// False for any other model; empty names, which never occur, are left out.
struct NameSpan {
  int32_t start;
  int32_t length;
};

bool flatNames(std::string_view model, std::vector<NameSpan>& names) {
  const size_t n = model.size();
  if (n < 3 || model[0] != '(' || model[n - 2] != ')' || (model[n - 1] != '*' && model[n - 1] != '+')) return false;
  size_t start = 1;
  for (size_t i = 1; i <= n - 2; ++i) {
    const char c = model[i];
    if (c == '|' || i == n - 2) {
      if (i > start) names.push_back({int32_t(start), int32_t(i - start)});
      start = i + 1;
    } else if (isDelimiter(c) || c == NameSeparator) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The text and tables are shared by the matchers made from one matcher;
// the walk's memo is each matcher's own.
struct ModelMatcher::State {
  explicit State(std::string_view model)
      : State(std::make_shared<const stl::String>(model.data(), int32_t(model.size())), nullptr) {}
  State(std::shared_ptr<const stl::String> model, std::shared_ptr<const ModelTables> tables)
      : text(std::move(model)), walk(text->view(), {}, std::move(tables)) {}
  std::shared_ptr<const stl::String> text;
  ModelWalk walk;
  ModelMemo memo;
};

// A flat model (see flatNames) is matched by looking each new name up in its
// list, without a walk.
// A flat model's names, shared by the matchers made from one matcher.
struct FlatModel {
  FlatModel(std::string_view model, std::vector<NameSpan> spans)
      : text(model.data(), int32_t(model.size())), names(std::move(spans)) {}
  // A model of mixed content lists dozens of names, many of one length:
  // the first byte tells most of them apart without a call.
  bool accepts(std::string_view name) const {
    if (name.empty()) return false;  // no listed name is empty
    for (const NameSpan& n : names)
      if (size_t(n.length) == name.size() && text[n.start] == name[0] &&
          stl::SameBytes(text.c_str() + n.start, name.data(), name.size()))
        return true;
    return false;
  }
  stl::String text;
  std::vector<NameSpan> names;  // in text
};

struct ModelMatcher::Flat {
  explicit Flat(std::shared_ptr<const FlatModel> m) : model(std::move(m)) {}
  bool accepts(std::string_view name) const { return model->accepts(name); }
  std::shared_ptr<const FlatModel> model;
  int32_t matched = 0;  // input accepted so far
};

namespace {

// More than the steps a walk of the model text [begin, end) takes over an
// input of at most names names (once past limit, something past it): no
// "&" sends the walk back, so each token of a level is stepped on once per
// walk of the level, a repetition runs at most names + 1 times (each time
// but the last takes a name), and a group costs what walking its inside
// costs. Every "(" is paired, and nesting is shallow (see alikeUpTo).
double walkStepsAtMost(std::string_view model, const ModelTables& t, int32_t begin, int32_t end, double names,
                       double limit) {
  double steps = 0;
  for (int32_t i = begin; i < end && steps <= limit;) {
    const char c = model[size_t(i)];
    if (isDelimiter(c) && c != '(') {
      ++i;
      continue;
    }
    const bool group = c == '(';
    const int32_t after = group ? t.close[size_t(i)] + 1 : std::min(t.delimiter[size_t(i)], end);
    const char indicator = after < end ? model[size_t(after)] : '\0';
    const double times = indicator == '*' || indicator == '+' ? names + 1 : 1;
    steps += 1 + times * (1 + (group ? walkStepsAtMost(model, t, i + 1, after - 1, names, limit) : 0));
    i = after;
  }
  return steps;
}

// See ModelMatcher::answeredAlikeUpTo: the longest input, up to
// MaxAlikeInput, over which a walk of model stays far below the step limit
// and cannot reach the depth limit. An input of n bytes holds at most n
// names. None for a model with "&", whose walks go back to a group's start,
// with an unpaired "(", or nested deeper than a few dozen groups.
int32_t alikeUpTo(std::string_view model, const ModelTables& t) {
  constexpr int32_t MaxNesting = 64;
  int32_t nesting = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    if (model[i] == '&') return 0;
    if (model[i] == '(') {
      if (t.close[i] < 0 || ++nesting > MaxNesting) return 0;
    } else if (model[i] == ')' && nesting > 0) {
      --nesting;
    }
  }
  const double limit = double(parse::MaxModelSteps) / 4;
  const int32_t length = int32_t(model.size());
  int32_t lo = 0, hi = ModelMatcher::MaxAlikeInput;
  if (walkStepsAtMost(model, t, 0, length, hi, limit) <= limit) return hi;
  // Fits at lo, not at hi.
  while (lo + 1 < hi) {
    const int32_t mid = (lo + hi) / 2;
    (walkStepsAtMost(model, t, 0, length, mid, limit) <= limit ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace

ModelMatcher::ModelMatcher(std::string_view model) {
  std::vector<NameSpan> names;
  if (flatNames(model, names)) {
    flat_ = std::make_unique<Flat>(std::make_shared<const FlatModel>(model, std::move(names)));
  } else {
    state_ = std::make_unique<State>(model);
    alikeUpTo_ = alikeUpTo(state_->text->view(), *state_->walk.tables());
  }
}

std::unique_ptr<ModelMatcher> ModelMatcher::fresh() const {
  auto m = std::unique_ptr<ModelMatcher>(new ModelMatcher());
  if (flat_)
    m->flat_ = std::make_unique<Flat>(flat_->model);
  else
    m->state_ = std::make_unique<State>(state_->text, state_->walk.tables());
  m->alikeUpTo_ = alikeUpTo_;
  return m;
}

ModelMatcher::~ModelMatcher() = default;

void ModelMatcher::append(std::string_view name) {
  // A string that a text fills exactly grows by one character, and then at
  // every separator: an element of a hundred thousand children would move
  // its input that many times. Room is made by doubling instead.
  const int64_t n = int64_t(input_.length()) + int64_t(name.size()) + 1;
  if (n >= input_.capacity())
    input_.reserve(int32_t(std::min<int64_t>(std::max<int64_t>(n, 2 * int64_t(input_.capacity())), INT32_MAX - 1)));
  input_.append(name.data(), int32_t(name.size()));
  input_.append(NameSeparator);
}

void ModelMatcher::clear() {
  input_.clear();
  if (flat_) {
    flat_->matched = 0;
  } else {
    state_->memo.loops.clear();
    state_->memo.walk = 0;
    state_->memo.unchanged = 0;
  }
}

void ModelMatcher::truncate(int32_t length) {
  if (length < 0 || length >= input_.length()) return;
  input_.erase(length);
  if (flat_)
    flat_->matched = std::min(flat_->matched, length);
  else
    state_->memo.unchanged = std::min(state_->memo.unchanged, length);
}

int32_t ModelMatcher::match(bool* tooDeep) {
  if (flat_) {
    // From the last name accepted, which ends at a separator or the end.
    const std::string_view input = input_.view();
    size_t pos = size_t(std::min(flat_->matched, input_.length()));
    while (pos > 0 && input[pos - 1] != NameSeparator) --pos;
    while (pos < input.size()) {
      size_t end = input.find(NameSeparator, pos);
      if (end == std::string_view::npos) end = input.size();
      if (!flat_->accepts(input.substr(pos, end - pos))) break;
      pos = end < input.size() ? end + 1 : end;
    }
    flat_->matched = int32_t(pos);
    return flat_->matched;
  }
  State& st = *state_;
  ++st.memo.walk;
  st.walk.reset(input_.view(), &st.memo);
  const int32_t n = st.walk.match(0, st.walk.length(), 0, 0);
  // Records the latest walk did not use cannot be trusted by the next.
  for (auto it = st.memo.loops.begin(); it != st.memo.loops.end();)
    it = it->second.walk == st.memo.walk ? std::next(it) : st.memo.loops.erase(it);
  st.memo.unchanged = input_.length();
  if (st.walk.tooDeep()) {
    // The next match starts afresh, as matchModel would.
    std::shared_ptr<const stl::String> text = st.text;
    std::shared_ptr<const ModelTables> tables = st.walk.tables();
    state_ = std::make_unique<State>(std::move(text), std::move(tables));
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

template <typename T, typename Read>
std::shared_ptr<const T> ModelPatterns::keptOrRead(Kept<T>& map, size_t& text, std::string_view model, Read read) {
  if (model.size() > MaxKeptModel) return read();
  auto found = map.find(model);
  if (found != map.end()) return found->second;
  if (map.size() >= MaxModels || text + model.size() > MaxModelText) {
    map.clear();
    text = 0;
  }
  std::shared_ptr<const T> made = read();
  text += model.size();
  map.emplace(std::string(model), made);
  return made;
}

std::shared_ptr<const ModelMatcher> ModelPatterns::matcher(std::string_view model) {
  return keptOrRead(matchers_, matcherText_, model, [model] { return std::make_shared<const ModelMatcher>(model); });
}

std::shared_ptr<const ModelPatterns::Required> ModelPatterns::required(std::string_view model) {
  return keptOrRead(required_, requiredText_, model, [model] {
    auto made = std::make_shared<Required>();
    (void)requiredNames(model, made->names, &made->tooDeep);
    return made;
  });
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
  stl::String present;
  for (ParseNode* child = content ? content->firstChild() : nullptr; child; child = child->nextSibling())
    if (isStartTag(rules, child) && appendGenericIdentifier(rules, child, present)) present.append(NameSeparator);
  return firstMissingRequired(doctype, model, present.view(), outName, tooDeep);
}

bool firstMissingRequired(const _DocTypeCache& doctype, std::string_view model, std::string_view present,
                          stl::String& outName, bool* tooDeep) {
  stl::_vector<stl::String> names;
  bool deep = false;
  (void)requiredNames(model, names, &deep);
  if (deep) {
    raise(tooDeep);
    return false;
  }
  return firstMissingRequired(doctype, names, present, outName);
}

bool firstMissingRequired(const _DocTypeCache& doctype, const stl::_vector<stl::String>& names,
                          std::string_view present, stl::String& outName) {
  for (stl::String* name : names) {
    bool found = false;
    for (size_t at = 0; at < present.size() && !found;) {
      size_t end = present.find(NameSeparator, at);
      if (end == std::string_view::npos) end = present.size();
      found = stl::StrICmp(stl::String(present.data() + at, int32_t(end - at)).c_str(), name->c_str()) == 0;
      at = end + 1;
    }
    if (found || stl::StrICmp(name->c_str(), "#PCDATA") == 0) continue;
    outName = *name;
    const _Element* e = findElement(doctype, name->c_str());
    return e && e->startTagOmissible;
  }
  return false;
}
