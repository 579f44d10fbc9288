#include "parse/stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "stl/ordered.h"

void _Stream::newEpoch() {
  // Each thread takes epochs from a block of its own, and a new block from
  // the shared count only when one runs out: a parse begins an epoch at
  // every entity reference, and the threads of a run would otherwise share
  // one counter for each of them.
  constexpr uint64_t Block = uint64_t(1) << 32;
  static std::atomic<uint64_t> blocks{0};
  // Initial-exec, as the block pools' lists: read without a call into the
  // dynamic loader.
  thread_local uint64_t next __attribute__((tls_model("initial-exec"))) = 0;
  thread_local uint64_t end __attribute__((tls_model("initial-exec"))) = 0;
  if (next == end) {
    next = blocks.fetch_add(1, std::memory_order_relaxed) * Block;
    end = next + Block;
  }
  epoch_ = ++next;
}

_Stream::InsertResult _Stream::insertText(int32_t at, const char* s, int32_t n, int32_t referenceStart) {
  // Replacements whose end the parse has passed are no longer open: what is
  // inserted now is not nested in them.
  while (!open_.empty() && open_.back().end <= referenceStart) open_.pop_back();
  if (int32_t(open_.size()) >= parse::MaxEntityDepth) return InsertResult::TooDeep;
  if (int32_t(log_.size()) >= parse::MaxEntityInsertions) return InsertResult::TooMany;
  if (growth_ + n > parse::MaxEntityGrowth || int64_t(length()) + n > INT32_MAX / 2) return InsertResult::TooLarge;
  if (at < 0) at = 0;
  if (at > length()) at = length();
  if (n > 0) {
    if (parses_ > 0 && !gapped_) enterBuffer(n);
    if (gapped_) {
      ensureGap(n);
      moveGap(at);
      // The new bytes go at the end of the gap, so that the text from `at`
      // on stays in one piece for the parse that reads it next.
      gapLength_ -= n;
      std::memcpy(buffer_.get() + at + gapLength_, s, size_t(n));
      length_ += n;
    } else {
      text.insert(at, s, n);
    }
  }
  const int32_t index = int32_t(log_.size());
  const bool continuesRun = index > 0 && at >= log_.back().at + log_.back().length;
  runStart_.push_back(continuesRun ? runStart_.back() : index);
  lengthBefore_.push_back(index > 0 ? lengthBefore_.back() + log_.back().length : 0);
  log_.push_back({at, n, referenceStart});
  growth_ += n;
  for (Open& o : open_)
    if (o.end >= at) o.end += n;
  open_.push_back({at, at + n, index});
  newEpoch();
  return InsertResult::Inserted;
}

void _Stream::undoLast() {
  newEpoch();
  const Insertion ins = log_.back();
  log_.pop_back();
  runStart_.pop_back();
  lengthBefore_.pop_back();
  if (ins.length > 0) {
    if (gapped_) {
      // The inserted bytes join the gap.
      moveGap(ins.at);
      gapLength_ += ins.length;
      length_ -= ins.length;
    } else {
      text.erase(ins.at, ins.length);
    }
  }
  growth_ -= ins.length;
  while (!open_.empty() && open_.back().logIndex >= int32_t(log_.size())) open_.pop_back();
  for (Open& o : open_)
    if (o.end > ins.at) o.end -= ins.length;
}

// Undoing insertions last to first. Within a run the inserted texts lie one
// after the other in the order they were made, so an offset either falls
// inside one of them (it goes to the start of that one's reference, which
// may lie inside an earlier one of the run) or between them (it moves back
// by the lengths of all the run's insertions before it, and the later ones
// leave it alone); both are found by binary search.
int32_t _Stream::originalOffset(int32_t offset) const {
  int32_t end = int32_t(log_.size());
  while (end > 0) {
    const int32_t start = runStart_[size_t(end - 1)];
    auto first = log_.begin() + start, last = log_.begin() + end;
    // Messages ask in document order: the search begins where the previous
    // one ended, when that lies in the run.
    auto hint = searchedTo_ >= start && searchedTo_ < end ? log_.begin() + searchedTo_ : last;
    auto after =
        stl::upperBoundFrom(first, last, hint, offset, [](int32_t x, const Insertion& i) { return x < i.at; });
    searchedTo_ = after == first ? start : int32_t(after - log_.begin()) - 1;
    if (after == first) {
      end = start;
      continue;
    }
    const int32_t k = int32_t(after - log_.begin()) - 1;
    const Insertion& ins = log_[size_t(k)];
    if (offset < ins.at + ins.length) {
      offset = ins.referenceStart;
      end = k;
      continue;
    }
    offset -= int32_t(lengthBefore_[size_t(k)] + ins.length - lengthBefore_[size_t(start)]);
    end = start;
  }
  return offset;
}

void _Stream::endParse() {
  if (--parses_ > 0 || !gapped_) return;
  // The gap closes in place and the text takes the buffer over: a large
  // document is not copied once more at the end of its parse.
  moveGap(length_);
  buffer_.get()[length_] = '\0';
  text.adopt(buffer_.release(), length_, capacity_);
  gapped_ = false;
}

void _Stream::enterBuffer(int32_t room) {
  length_ = text.length();
  capacity_ = 0;
  gapStart_ = length_;
  gapLength_ = 0;
  gapped_ = true;
  // A text made with room to spare (see reserveRoom) becomes the buffer as
  // it is, its spare room the gap: a large document is not copied.
  const int32_t capacity = text.capacity();
  if (capacity - length_ >= room) {
    if (char* own = text.detach()) {
      buffer_.reset(own);
      buffer_.get()[capacity] = '\0';
      capacity_ = capacity;
      gapLength_ = capacity - length_;
      return;
    }
  }
  ensureGap(room);
  // The text lives in the buffer until the parse ends.
  text = stl::_string<char>();
}

int32_t _Stream::spareRoom(int32_t length) { return std::max<int32_t>(length / 4, 4096); }

void _Stream::ensureGap(int32_t n) {
  if (gapLength_ >= n && buffer_) return;
  // Grows by a quarter of the text at least, so that growing stays rare
  // (and the whole text is copied a bounded number of times per doubling)
  // without holding room for half a large document that few documents use.
  const int64_t wanted = int64_t(length_) + n + spareRoom(length_);
  const int32_t capacity = int32_t(std::min<int64_t>(wanted, INT32_MAX - 1));
  std::unique_ptr<char, Free> grown(static_cast<char*>(std::malloc(size_t(capacity) + 1)));
  if (!grown) std::abort();
  const int32_t after = length_ - gapStart_;
  const char* from = buffer_ ? buffer_.get() : text.c_str();
  const int32_t fromGap = buffer_ ? gapLength_ : 0;
  std::memcpy(grown.get(), from, size_t(gapStart_));
  std::memcpy(grown.get() + capacity - after, from + gapStart_ + fromGap, size_t(after));
  grown.get()[capacity] = '\0';
  buffer_ = std::move(grown);
  capacity_ = capacity;
  gapLength_ = capacity - length_;
}

void _Stream::moveGap(int32_t to) const {
  char* b = buffer_.get();
  if (to < gapStart_)
    std::memmove(b + to + gapLength_, b + to, size_t(gapStart_ - to));
  else if (to > gapStart_)
    std::memmove(b + gapStart_, b + gapStart_ + gapLength_, size_t(to - gapStart_));
  gapStart_ = to;
}
