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

// Sorted by precedes, so that a pattern is found by binary search.
struct PrecompiledAutomata {
  const PrecompiledAutomaton* entries;
  size_t count;
};

// Defined by the generated source that the build links into the core, and
// empty in the program that generates it.
extern const PrecompiledAutomata precompiledAutomata;

// The order of the entries: the patterns with no table first, then by the
// pattern's bytes (unsigned), a prefix first.
inline bool precedes(bool folding, std::string_view pattern, bool otherFolding, std::string_view other) {
  if (folding != otherFolding) return !folding;
  return pattern.compare(other) < 0;
}

// The entry for pattern under translate; null when the build did not
// compile it (a table other than none or lowerCaseTable is never there).
const PrecompiledAutomaton* findPrecompiled(std::string_view pattern, const unsigned char* translate);

}  // namespace parse
