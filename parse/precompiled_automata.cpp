/*
 * Finds a pattern's build-time automaton by hashing it with its folding flag and probing the slot
 * table linearly from there, until a matching entry or a free slot ends the search.
 */
#include "parse/precompiled_automata.h"

#include "parse/matcher.h"

namespace parse {

const PrecompiledAutomaton* findPrecompiled(std::string_view pattern, const unsigned char* translate) {
  if (translate && translate != lowerCaseTable) return nullptr;
  const bool folding = translate != nullptr;
  const PrecompiledAutomata& all = precompiledAutomata;
  // No slot table: nothing was precompiled, as in the program that generates the table.
  if (!all.slots) return nullptr;
  for (uint32_t i = hashOf(folding, pattern) & all.slotMask;; i = (i + 1) & all.slotMask) {
    const uint16_t slot = all.slots[i];
    if (slot == 0) return nullptr;
    const PrecompiledAutomaton& e = all.entries[slot - 1];
    if (e.folding == folding && e.pattern == pattern) return &e;
  }
}

}  // namespace parse
