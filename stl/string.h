// Counted, growable, NUL-terminated strings over char, wchar_t and unsigned
// char, with the capacity growth every stored text relies on.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "stl/block_pool.h"

namespace stl {

// Length of a NUL-terminated text.
template <typename C>
inline int32_t StrLen(const C* s) {
  // The library's length, which the compiler knows: it reads a literal's
  // length off the literal.
  return int32_t(std::char_traits<C>::length(s));
}

// 0 when equal (case matters).
inline int StrCmp(const char* a, const char* b) { return std::strcmp(a, b); }

// 0 when the first count characters are equal (case matters).
inline int StrNCmp(const char* a, const char* b, size_t count) { return std::strncmp(a, b, count); }

// ASCII upper-casing in place; returns s.
inline char* StrUpr(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  return s;
}

// Whether a[0, n) and b[0, n) hold the same bytes. Names and tag texts are a
// few bytes to a few dozen, compared by the million: here, eight at a time,
// rather than by a call to the library's comparison, which costs more than
// the comparison.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; n > 0; --n, ++a, ++b)
    if (*a != *b) return false;
  return true;
}

// A byte with ASCII upper case folded to lower case, without a branch.
inline unsigned FoldAscii(unsigned char c) { return c + (unsigned(unsigned(c) - 'A' < 26u) << 5); }

// ASCII case-insensitive comparison: negative, 0 or positive.
inline int StrICmp(const char* a, const char* b) {
  // Names are looked up by the thousand in sorted sets: equal bytes, the
  // common case, are passed without folding.
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x == y) {
      if (x == 0) return 0;
      continue;
    }
    const unsigned fx = FoldAscii(x), fy = FoldAscii(y);
    if (fx != fy) return int(fx) - int(fy);
  }
}

// As StrICmp over at most n characters.
inline int StrNICmp(const char* a, const char* b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    const unsigned x = FoldAscii(static_cast<unsigned char>(*a)), y = FoldAscii(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return int(x) - int(y);
  }
  return 0;
}

template <typename C>
class _string {
 public:
  static constexpr int32_t DefaultCapacity = 16;

  _string() : _string(DefaultCapacity, 0) {}
  // A string with room for at least `capacity` characters.
  explicit _string(int32_t capacity, int /*tag*/ = 0) { allocate(capacity < 1 ? 1 : capacity); }
  // Copies are made with the room they need at once, rather than grown from
  // the default room: message texts are built of several of them.
  _string(const C* s, int32_t n = -1) {
    if (n < 0) n = s ? StrLen(s) : 0;
    allocate(std::max(n, DefaultCapacity));
    copyIn(s, n);
  }
  _string(const _string& other) {
    allocate(std::max(other.length_, DefaultCapacity));
    copyIn(other.data_, other.length_);
  }
  // The source keeps a fresh empty block: a moved-from string stays usable
  // (clear, c_str, append) like any other empty string.
  _string(_string&& other) noexcept : data_(other.data_), capacity_(other.capacity_), length_(other.length_) {
    other.allocate(DefaultCapacity);
  }
  // Substring of `count` characters from `index` (count -1: to the end).
  _string(const _string& other, int32_t index, int32_t count) : _string() {
    if (index < 0) index = 0;
    if (index > other.length_) index = other.length_;
    if (count < 0 || count > other.length_ - index) count = other.length_ - index;
    assign(other.data_ + index, count);
  }
  ~_string() { release(data_, capacity_); }

  _string& operator=(const _string& other) {
    if (this != &other) assign(other);
    return *this;
  }
  // Swaps blocks and empties the source, which stays usable.
  _string& operator=(_string&& other) noexcept {
    if (this != &other) {
      std::swap(data_, other.data_);
      std::swap(capacity_, other.capacity_);
      std::swap(length_, other.length_);
      other.clear();
    }
    return *this;
  }
  _string& operator=(const C* s) { return assign(s, -1); }

  // Copies n characters (n -1: up to the terminating NUL).
  _string& assign(const C* s, int32_t n = -1) {
    if (n < 0) n = s ? StrLen(s) : 0;
    if (s >= data_ && s < data_ + capacity_) {  // self-overlapping source
      _string copy(s, n);
      return assign(copy);
    }
    reserve(n);
    copy(data_, s, n);
    length_ = n;
    data_[length_] = C(0);
    return *this;
  }
  _string& assign(const _string& other) { return assign(other.data_, other.length_); }

  // Appending is inserting at the end, without moving anything: the
  // compaction of a parse joins texts by the hundred thousand.
  _string& append(const C* s, int32_t n = -1) {
    if (n < 0) n = s ? StrLen(s) : 0;
    if (n == 0) return *this;
    if (s >= data_ && s < data_ + capacity_) return insert(length_, s, n);  // from itself
    reserve(length_ + n);
    copy(data_ + length_, s, n);
    length_ += n;
    data_[length_] = C(0);
    return *this;
  }
  _string& append(const _string& other) { return append(other.data_, other.length_); }
  _string& append(C c) {
    reserve(length_ + 1);
    data_[length_++] = c;
    data_[length_] = C(0);
    return *this;
  }
  _string& operator+=(const _string& other) { return append(other); }
  _string& operator+=(const C* s) { return append(s, -1); }

  // Inserts n characters at index (clamped to the string).
  _string& insert(int32_t index, const C* s, int32_t n = -1) {
    if (n < 0) n = s ? StrLen(s) : 0;
    if (n == 0) return *this;
    if (s >= data_ && s < data_ + capacity_) {
      _string copy(s, n);
      return insert(index, copy.data_, n);
    }
    if (index < 0) index = 0;
    if (index > length_) index = length_;
    reserve(length_ + n);
    std::memmove(data_ + index + n, data_ + index, size_t(length_ - index) * sizeof(C));
    std::memcpy(data_ + index, s, size_t(n) * sizeof(C));
    length_ += n;
    data_[length_] = C(0);
    return *this;
  }
  _string& insert(int32_t index, const _string& other) { return insert(index, other.data_, other.length_); }

  // Removes count characters from index (count -1: to the end).
  _string& erase(int32_t index, int32_t count = -1) {
    if (index < 0 || index >= length_) return *this;
    if (count < 0 || count > length_ - index) count = length_ - index;
    std::memmove(data_ + index, data_ + index + count, size_t(length_ - index - count) * sizeof(C));
    length_ -= count;
    data_[length_] = C(0);
    return *this;
  }

  // Ends the string after its first n characters, written in place through
  // data() within the room reserve() made.
  void setLength(int32_t n) {
    assert(n >= 0 && n <= capacity_);
    length_ = n;
    data_[n] = C(0);
  }

  void clear() {
    length_ = 0;
    data_[0] = C(0);
  }

  // Gives up the buffer, which came from malloc with room for capacity() + 1
  // characters, to the caller, and starts again empty; null (the string
  // unchanged) when the buffer is a small block.
  C* detach() {
    if (small(capacity_)) return nullptr;
    C* data = data_;
    allocate(1);
    return data;
  }

  // Takes data, from malloc with room for capacity + 1 characters and a NUL
  // at length, as its buffer, in place of copying a text made elsewhere (a
  // capacity small enough for a block is copied, and data freed).
  void adopt(C* data, int32_t length, int32_t capacity) {
    if (small(capacity)) {
      assign(data, length);
      std::free(data);
      return;
    }
    release(data_, capacity_);
    data_ = data;
    capacity_ = capacity;
    length_ = length;
  }

  // Ensures room for n characters and the NUL, growing as the stored texts
  // expect: double from the old capacity until it covers n, then one more.
  void reserve(int32_t n) {
    if (n < capacity_) return;
    int64_t c = capacity_ ? capacity_ : 1;
    while (c < n) c *= 2;
    grow(int32_t(c + 1));
  }

  friend _string operator+(const _string& a, const _string& b) { return joined(a.data_, a.length_, b.data_, b.length_); }
  friend _string operator+(const _string& a, const C* b) {
    return joined(a.data_, a.length_, b, b ? StrLen(b) : 0);
  }
  friend _string operator+(const C* a, const _string& b) {
    return joined(a, a ? StrLen(a) : 0, b.data_, b.length_);
  }

  C& operator[](int32_t i) { return data_[i]; }
  const C& operator[](int32_t i) const { return data_[i]; }
  C* data() { return data_; }
  const C* c_str() const { return data_; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  bool empty() const { return length_ == 0; }
  std::basic_string_view<C> view() const { return {data_, size_t(length_)}; }

  // First index at or after from where text occurs, or -1; an empty text is never found.
  int32_t find(const C* text, int32_t from = 0) const {
    const int32_t n = StrLen(text);
    if (n == 0 || from < 0 || from > length_) return -1;
    const size_t at = view().find(std::basic_string_view<C>(text, size_t(n)), size_t(from));
    return at == std::basic_string_view<C>::npos ? -1 : int32_t(at);
  }
  int32_t find(const _string& text, int32_t from = 0) const { return find(text.c_str(), from); }

  // First index at or after from holding a character of set, or -1.
  int32_t findFirstOf(const C* set, int32_t from = 0) const {
    for (int32_t i = from < 0 ? 0 : from; i < length_; ++i)
      if (inSet(set, data_[i])) return i;
    return -1;
  }
  // First index at or after from holding a character not in set, or -1.
  int32_t findFirstNotOf(const C* set, int32_t from = 0) const {
    for (int32_t i = from < 0 ? 0 : from; i < length_; ++i)
      if (!inSet(set, data_[i])) return i;
    return -1;
  }
  // Last index at or before from (from -1: the end) holding a character of set, or -1.
  int32_t findLastOf(const C* set, int32_t from = -1) const {
    int32_t i = (from < 0 || from >= length_) ? length_ - 1 : from;
    for (; i >= 0; --i)
      if (inSet(set, data_[i])) return i;
    return -1;
  }
  // Last index holding c, or -1.
  int32_t findLast(C c) const {
    for (int32_t i = length_ - 1; i >= 0; --i)
      if (data_[i] == c) return i;
    return -1;
  }

  // Removes leading, then trailing characters that belong to set.
  _string& trim(const C* set) {
    int32_t b = 0, e = length_;
    while (b < e && inSet(set, data_[b])) ++b;
    while (e > b && inSet(set, data_[e - 1])) --e;
    if (b > 0 || e < length_) {
      std::memmove(data_, data_ + b, size_t(e - b) * sizeof(C));
      length_ = e - b;
      data_[length_] = C(0);
    }
    return *this;
  }

  // ASCII upper-casing in place.
  _string& toUpper() {
    for (int32_t i = 0; i < length_; ++i)
      if (data_[i] >= C('a') && data_[i] <= C('z')) data_[i] = C(data_[i] - C('a') + C('A'));
    return *this;
  }

  bool operator==(const _string& other) const {
    return length_ == other.length_ && std::memcmp(data_, other.data_, size_t(length_) * sizeof(C)) == 0;
  }
  bool operator==(const C* s) const { return *this == _string(s); }

 private:
  static bool inSet(const C* set, C c) {
    for (; *set != C(0); ++set)
      if (*set == c) return true;
    return false;
  }
  // Short buffers, which most strings keep for life (a parse makes one for
  // every node it tries), come from a block pool; a buffer is a block
  // exactly when its capacity fits one.
  static constexpr size_t SmallBlock = 32;
  // The largest block the C library keeps in its per-thread cache of freed
  // blocks (1,032 bytes with glibc's defaults), rounded down.
  static constexpr size_t CachedBlock = 1024;
  // Copies n characters between places that do not overlap. A parse gives
  // its nodes texts of a few bytes by the million: up to 16 bytes are
  // copied without a call, as two moves that may overlap each other.
  static void copy(C* to, const C* from, int32_t n) {
    if (sizeof(C) == 1 && n <= 16) {
      if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
      } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
      } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
      }
      return;
    }
    std::memcpy(to, from, size_t(n) * sizeof(C));
  }
  static bool small(int32_t capacity) { return (size_t(capacity) + 1) * sizeof(C) <= SmallBlock; }
  using SmallPool = _blockpool<SmallBlock, alignof(std::max_align_t)>;
  static void release(C* p, int32_t capacity) {
    if (small(capacity))
      SmallPool::release(p);
    else
      std::free(p);
  }

  // Fills a fresh string, whose room holds n characters and the NUL.
  void copyIn(const C* s, int32_t n) {
    if (n) std::memcpy(data_, s, size_t(n) * sizeof(C));
    length_ = n;
    data_[n] = C(0);
  }
  static _string joined(const C* a, int32_t an, const C* b, int32_t bn) {
    _string r(std::max(an + bn, DefaultCapacity), 0);
    r.copyIn(a, an);
    if (bn) std::memcpy(r.data_ + an, b, size_t(bn) * sizeof(C));
    r.length_ = an + bn;
    r.data_[r.length_] = C(0);
    return r;
  }

  void allocate(int32_t capacity) {
    if (small(capacity)) {
      data_ = static_cast<C*>(SmallPool::allocate());
      std::memset(data_, 0, (size_t(capacity) + 1) * sizeof(C));
    } else if (const size_t bytes = (size_t(capacity) + 1) * sizeof(C); bytes <= CachedBlock) {
      // Not calloc: the C library serves calloc without its per-thread cache
      // of freed blocks, under the arena's lock once the process has a second
      // thread, and the compiler would merge malloc and a memset that follows
      // it into calloc again, were the pointer not hidden from it between them.
      void* p = std::malloc(bytes);
      if (!p) std::abort();
      asm volatile("" : "+r"(p));
      data_ = static_cast<C*>(p);
      std::memset(data_, 0, bytes);
    } else {
      // Past what that cache holds, calloc costs no more than malloc, and
      // memory fresh from the system (a document's text) is not zeroed twice.
      data_ = static_cast<C*>(std::calloc(bytes, 1));
      if (!data_) std::abort();
    }
    capacity_ = capacity;
    length_ = 0;
  }
  void grow(int32_t capacity) {
    C* p;
    if (small(capacity)) {
      p = data_;  // still within its block
    } else if (small(capacity_)) {
      p = static_cast<C*>(std::malloc((size_t(capacity) + 1) * sizeof(C)));
      if (!p) std::abort();
      std::memcpy(p, data_, (size_t(length_) + 1) * sizeof(C));
      SmallPool::release(data_);
    } else {
      p = static_cast<C*>(std::realloc(data_, (size_t(capacity) + 1) * sizeof(C)));
      if (!p) std::abort();
    }
    data_ = p;
    std::memset(data_ + length_, 0, (size_t(capacity) + 1 - size_t(length_)) * sizeof(C));
    capacity_ = capacity;
  }

  C* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
};

using String = _string<char>;
using WString = _string<wchar_t>;

}  // namespace stl
