// Search strategies over arrays of named elements: linear (first equal wins)
// and binary (over an array sorted in its set's order).
#pragma once

#include <cstdint>

#include "stl/string.h"

namespace stl {

// The key a set sorts by: the element's name.
template <typename T>
inline const char* setKey(const T& x) {
  return x.name.c_str();
}
template <>
inline const char* setKey(const _string<char>& x) {
  return x.c_str();
}

// Sort direction of a set of T; element types that sort ascending specialise it.
template <typename T>
struct SetOrder {
  static constexpr bool descending = true;
};

// Whether a goes after b in T's set order (false when equal).
template <typename T>
inline bool goesAfter(const T& a, const T& b) {
  int c = StrICmp(setKey(a), setKey(b));
  return SetOrder<T>::descending ? c < 0 : c > 0;
}

template <typename T>
inline bool setEqual(const T& a, const T& b) {
  return StrICmp(setKey(a), setKey(b)) == 0;
}

// Narrows [lo, hi) the way both insertion and lookup do; returns the index
// the narrowing ends on.
template <typename T>
inline int32_t narrow(const T& key, T* const* items, int32_t n) {
  int32_t lo = 0, hi = n, mid = n / 2;
  while (mid != lo && mid != hi) {
    if (goesAfter(key, *items[mid]) || setEqual(key, *items[mid]))
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  return mid;
}

// narrow for a key that is not an element: compare(x) orders the key
// against element x as StrICmp would (negative: the key sorts first by
// name), once per step. A lookup needs no element made to hold its key.
template <typename T, typename Compare>
inline int32_t narrowWith(T* const* items, int32_t n, Compare compare) {
  int32_t lo = 0, hi = n, mid = n / 2;
  while (mid != lo && mid != hi) {
    const int c = compare(*items[mid]);
    if (SetOrder<T>::descending ? c <= 0 : c >= 0)
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  return mid;
}

template <typename T>
class _search {
 public:
  virtual ~_search() = default;
  // Index of the first element equal to key, or -1.
  virtual int32_t find(const T& key, T* const* items, int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
      if (equal(key, *items[i])) return i;
    return -1;
  }

 private:
  static bool equal(const T& a, const T& b) { return setEqual(a, b); }
};

// Strings in a plain vector compare with case.
template <>
inline int32_t _search<_string<char>>::find(const _string<char>& key, _string<char>* const* items,
                                           int32_t count) const {
  for (int32_t i = 0; i < count; ++i)
    if (*items[i] == key) return i;
  return -1;
}

template <typename T>
class _binary_search {
 public:
  virtual ~_binary_search() = default;
  // Index of an element equal to key, or -1.
  virtual int32_t find(const T& key, T* const* items, int32_t count) const {
    if (count == 0) return -1;
    int32_t mid = narrow(key, items, count);
    return setEqual(key, *items[mid]) ? mid : -1;
  }
};

}  // namespace stl
