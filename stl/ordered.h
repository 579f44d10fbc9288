// Searches of sorted ranges for queries that mostly come in order.
#pragma once

#include <algorithm>

namespace stl {

// std::upper_bound(first, last, value, less), looked for first from hint (any
// position of [first, last]) onwards: queries that mostly come in ascending
// order, as the places of a document's messages do, find their answer a few
// steps after the previous one, in memory read just before, instead of
// across the whole range. The answer is the same wherever hint is.
template <typename It, typename T, typename Less>
It upperBoundFrom(It first, It last, It hint, const T& value, Less less) {
  if (hint == last || less(value, *hint)) return std::upper_bound(first, hint, value, less);
  // *lo is not after value: the answer lies after lo.
  It lo = hint;
  for (auto step = decltype(last - first)(1);; step *= 2) {
    if (last - lo <= step) return std::upper_bound(lo + 1, last, value, less);
    if (less(value, *(lo + step))) return std::upper_bound(lo + 1, lo + step, value, less);
    lo += step;
  }
}

}  // namespace stl
