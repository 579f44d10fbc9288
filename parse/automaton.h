// A deterministic automaton compiled from a pattern in the grammar's regular
// expression syntax (GNU syntax bits 0x3f005) with a translate table: the
// anchored, longest-match search of GNU regex's re_match, without its
// per-call setup. It compiles only the patterns whose meaning it knows to be
// GNU regex's (literals, lists, ranges, groups, "|", "*", "+", "?", "." and
// the anchors) and declines the rest, which then stay with GNU regex.
#pragma once

#include <cstdint>
#include <memory>

namespace parse {

class Automaton {
 public:
  // Per looping state: the bytes that leave it, when they are at most
  // MaxLeaving (count 0: more), so that the walk looks for them 16 bytes
  // at a time. Data runs end at a few delimiters only.
  static constexpr int32_t MaxLeaving = 4;
  struct Leaving {
    int32_t count = 0;
    uint8_t bytes[MaxLeaving] = {};
  };

  // All an automaton is, as compile makes it and as the build writes the
  // grammar's out as constant data (precompiled_automata.h): plain tables,
  // so that an automaton costs nothing to set up.
  struct Tables {
    int32_t states = 0;   // state 0 is dead, state 1 the start
    int32_t run = 0;      // for a run of byte sets, its length: state 1 + k has read k bytes
    int32_t classes = 0;  // byte classes: the columns of next
    int32_t loops = 0;    // tables of stays and leaving
    uint8_t classOf[256] = {};
    const uint16_t* next = nullptr;  // states * classes
    // A match may end here, before the end of the text; 2: and nothing can
    // follow (every byte leads to the dead state, and the end changes
    // nothing), so the walk stops without reading the next byte.
    const uint8_t* accepts = nullptr;
    const uint8_t* acceptsAtEnd = nullptr;  // a match may end here at the end of the text ($)
    // For a state with a transition to itself, the index of its table in
    // stays (256 bytes: 1 where the byte keeps the state) and leaving; -1
    // otherwise. Null for a run, which has no loops.
    const int32_t* loopOf = nullptr;
    const uint8_t* stays = nullptr;
    const Leaving* leaving = nullptr;
    // What startBytes and certainBytes answer.
    uint64_t start[4] = {0, 0, 0, 0};
    uint64_t certain[4] = {0, 0, 0, 0};
  };

  // An automaton over tables that outlive it.
  constexpr explicit Automaton(const Tables& tables) : t_(tables) {}

  // The automaton of pattern[0, length) under translate (may be null); null
  // when the pattern uses something this class does not compile, when the
  // translate table maps other bytes than letters, or when the automaton
  // would grow past its state limit. Every pattern GNU regex refuses (an
  // unclosed group or list, a range that runs backwards, a trailing
  // backslash, a class it does not know) is among those declined: a pattern
  // compiled here is one GNU regex compiles, and errors are its to report.
  // The automaton owns its tables.
  static std::shared_ptr<const Automaton> compile(const char* pattern, int32_t length,
                                                  const unsigned char* translate);

  // The length of the longest match at the start of text[0, length); -1 when
  // there is none. read, when given, tells how far the answer depends on
  // the text: one past the last byte read, or length + 1 where it depends
  // on the text ending there.
  int32_t match(const char* text, uint32_t length, uint32_t* read = nullptr) const;

  // The bytes a match can begin with (bit b of set[b / 64]), and whether a
  // match can be empty before the end of the text.
  void startBytes(uint64_t set[4], bool& empty) const;
  // The bytes after which a match of at least that byte is certain, whatever
  // follows (the state reached accepts both before more text and at its end).
  void certainBytes(uint64_t set[4]) const;

  const Tables& tables() const { return t_; }
  // States with the dead one; for the tests.
  int32_t stateCount() const { return t_.states; }

 private:
  static uint32_t skipStaying(const unsigned char* p, uint32_t i, uint32_t length, const uint8_t* stays,
                              const Leaving& leaving);

  Tables t_;
};

}  // namespace parse
