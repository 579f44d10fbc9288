// The automata of the grammar's patterns, compiled when the plug-in is built
// (grammar/tools/precompile_automata.cpp writes them out as constant data):
// every processor would otherwise compile the same hundred patterns at its
// start, which is most of the time a small document takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parse/automaton.h"

namespace parse {

struct PrecompiledAutomaton {
  bool folding;  // compiled with lowerCaseTable; otherwise with no table
  std::string_view pattern;
  const Automaton* automaton;  // null: the automaton declines the pattern
};

// The entries, and a hash table of them: a grammar looks up hundreds of
// patterns of a few bytes each.
struct PrecompiledAutomata {
  const PrecompiledAutomaton* entries;
  size_t count;
  // An entry's index + 1 at hashOf its pattern masked by slotMask, or at the
  // next slot free from there (0: free); slotMask + 1 slots, a power of two
  // at least twice count.
  const uint16_t* slots;
  uint32_t slotMask;
};

inline uint32_t hashOf(bool folding, std::string_view pattern) {
  uint32_t h = folding ? 0x050c5d1fu : 0x811c9dc5u;
  for (char c : pattern) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Defined by the generated source that the build links into the core, and
// empty in the program that generates it.
extern const PrecompiledAutomata precompiledAutomata;

// The entry for pattern under translate; null when the build did not
// compile it (a table other than none or lowerCaseTable is never there).
const PrecompiledAutomaton* findPrecompiled(std::string_view pattern, const unsigned char* translate);

}  // namespace parse
