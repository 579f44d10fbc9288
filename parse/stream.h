// The parse input: text, position, context for handlers, and the log of the
// text that entity references inserted, which both undoes insertions on
// backtracking and maps positions back to the text as it was given.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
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

  _Stream() = default;
  _Stream(const _Stream&) = delete;
  _Stream& operator=(const _Stream&) = delete;

  // The text, whole, whenever no parse is running. A parse that inserts
  // moves it into a buffer of its own until the parse ends (see
  // beginParse), so that an insertion costs what the parse has moved on
  // since the last one rather than the length of the text after it; during
  // such a parse read it through current(), remaining() and length().
  stl::_string<char> text;
  int32_t position = 0;
  SGMLrules* rules = nullptr;
  SGMLparser* parser = nullptr;
  _DocTypeCache* doctype = nullptr;

  // The room beyond a text of length that a parse's first insertion gives
  // it. A text made with that much room to spare (a document as the
  // analysis prepares it) takes its insertions without being copied.
  static int32_t spareRoom(int32_t length);

  // The text from position to its end, in one piece.
  const char* current() const {
    if (!gapped_) return text.c_str() + position;
    if (position < gapStart_ && gapStart_ < length_) moveGap(position);
    return buffer_.get() + position + (position >= gapStart_ ? gapLength_ : 0);
  }
  uint32_t remaining() const { return uint32_t(length() - position); }
  // The byte at position, -1 at the end: what *current() reads, without
  // moving the gap there (most questions about the next byte are asked and
  // answered without reading further).
  int32_t nextByte() const {
    if (!gapped_) return position < text.length() ? static_cast<unsigned char>(text.c_str()[position]) : -1;
    if (position >= length_) return -1;
    return static_cast<unsigned char>(buffer_.get()[position + (position >= gapStart_ ? gapLength_ : 0)]);
  }
  int32_t length() const { return gapped_ ? length_ : text.length(); }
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

  // Called by the engine around the outermost rule entry of a parse. Within
  // it, insertions go to the buffer; at its end the text is whole again.
  void beginParse() {
    ++parses_;
    newEpoch();
  }
  void endParse();

  // Changes whenever the text may change: at every outermost rule entry,
  // insertion and insertion undone. Never the same for two streams, so
  // what was found of the text at one epoch holds while the epoch lasts.
  uint64_t epoch() const { return epoch_; }

 private:
  // An inserted text still being parsed, with its end in current offsets.
  struct Open {
    int32_t start;
    int32_t end;
    int32_t logIndex;
  };

  void undoLast();
  void newEpoch();
  // The buffer: the text before gapStart_, gapLength_ unused bytes, the
  // rest of the text, and a NUL.
  void enterBuffer(int32_t room);
  void ensureGap(int32_t n);
  void moveGap(int32_t to) const;

  std::vector<Insertion> log_;
  // For each insertion, the first insertion of the run it ends: a run is a
  // stretch of the log in which each insertion lies after the text of the
  // one before, as general entity references in an instance do. Offsets are
  // mapped through a run by binary search.
  std::vector<int32_t> runStart_;
  // Bytes inserted by the insertions before each one, summed over the log.
  std::vector<int64_t> lengthBefore_;
  // Where originalOffset's last search of the log ended: the next begins
  // there.
  mutable int32_t searchedTo_ = 0;
  std::vector<Open> open_;
  int64_t growth_ = 0;

  int32_t parses_ = 0;
  uint64_t epoch_ = 0;
  bool gapped_ = false;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
  mutable int32_t gapStart_ = 0;
  int32_t gapLength_ = 0;
  // From malloc, so that the text can take it over when the parse ends.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> buffer_;
};
