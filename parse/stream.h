// The parse input: text, position, context for handlers, and the log of the
// text that entity references inserted, which both undoes insertions on
// backtracking and maps positions back to the text as it was given.
#pragma once

#include <cstdint>
#include <vector>

#include "parse/limits.h"
#include "stl/string.h"

class SGMLrules;
class SGMLparser;
struct _DocTypeCache;

struct _Stream {
  // One insertion: `length` bytes put at `at` by a reference that started at
  // `referenceStart` (all offsets in the text as it was at that moment).
  struct Insertion {
    int32_t at;
    int32_t length;
    int32_t referenceStart;
  };

  // A saved place: position and how much of the insertion log existed.
  struct Mark {
    int32_t position;
    int32_t logSize;
  };

  // Why an insertion was refused.
  enum class InsertResult { Inserted, TooDeep, TooMany, TooLarge };

  stl::_string<char> text;
  int32_t position = 0;
  SGMLrules* rules = nullptr;
  SGMLparser* parser = nullptr;
  _DocTypeCache* doctype = nullptr;

  const char* current() const { return text.c_str() + position; }
  uint32_t remaining() const { return uint32_t(text.length() - position); }
  void advance(int32_t n) { position += n; }

  Mark save() const { return {position, int32_t(log_.size())}; }
  // Back to a saved place: the insertions made since are erased, last first.
  void restore(const Mark& m) {
    while (int32_t(log_.size()) > m.logSize) undoLast();
    position = m.position;
  }

  // Puts n bytes of s at `at` for a reference that began at referenceStart,
  // unless that would nest replacements too deeply or grow the text too much.
  InsertResult insertText(int32_t at, const char* s, int32_t n, int32_t referenceStart);

  // The offset in the text as given that an offset of the current text
  // corresponds to: insertions are undone from the last to the first.
  int32_t originalOffset(int32_t offset) const;

  const std::vector<Insertion>& insertions() const { return log_; }
  int64_t growth() const { return growth_; }

 private:
  // An inserted text still being parsed, with its end in current offsets.
  struct Open {
    int32_t start;
    int32_t end;
    int32_t logIndex;
  };

  void undoLast();

  std::vector<Insertion> log_;
  std::vector<Open> open_;
  int64_t growth_ = 0;
};
