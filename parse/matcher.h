// Anchored, longest-match pattern matching for terminals and guards, behind
// one small interface so that a faster matcher with identical results can
// stand in for GNU regex.
#pragma once

#include <cstdint>
#include <memory>

#include "stl/string.h"

namespace parse {

// The case-folding table: 'A'..'Z' map to 'a'..'z', every other byte to itself.
extern const unsigned char lowerCaseTable[256];

class Matcher {
 public:
  // Compiles pattern with the syntax 0x3f005 and the translate table (may be
  // null). On failure fills error and the matcher never matches.
  Matcher(const stl::_string<char>& pattern, const unsigned char* translate, stl::_string<char>& error);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Length of the longest match at the start of text[0, length); -1 when none,
  // -2 when the matcher failed.
  int32_t match(const char* text, uint32_t length) const;

  bool ok() const { return compiled_ != nullptr; }

 private:
  struct Compiled;
  Compiled* compiled_ = nullptr;
};

}  // namespace parse
