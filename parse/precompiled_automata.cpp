#include "parse/precompiled_automata.h"

#include <algorithm>

#include "parse/matcher.h"

namespace parse {

const PrecompiledAutomaton* findPrecompiled(std::string_view pattern, const unsigned char* translate) {
  if (translate && translate != lowerCaseTable) return nullptr;
  const bool folding = translate != nullptr;
  const PrecompiledAutomaton* begin = precompiledAutomata.entries;
  const PrecompiledAutomaton* end = begin + precompiledAutomata.count;
  const PrecompiledAutomaton* it =
      std::lower_bound(begin, end, pattern, [folding](const PrecompiledAutomaton& e, std::string_view p) {
        return precedes(e.folding, e.pattern, folding, p);
      });
  if (it == end || it->folding != folding || it->pattern != pattern) return nullptr;
  return it;
}

}  // namespace parse
