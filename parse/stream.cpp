#include "parse/stream.h"

_Stream::InsertResult _Stream::insertText(int32_t at, const char* s, int32_t n, int32_t referenceStart) {
  // Replacements whose end the parse has passed are no longer open: what is
  // inserted now is not nested in them.
  while (!open_.empty() && open_.back().end <= referenceStart) open_.pop_back();
  if (int32_t(open_.size()) >= parse::MaxEntityDepth) return InsertResult::TooDeep;
  if (int32_t(log_.size()) >= parse::MaxEntityInsertions) return InsertResult::TooMany;
  if (growth_ + n > parse::MaxEntityGrowth || int64_t(text.length()) + n > INT32_MAX / 2)
    return InsertResult::TooLarge;
  if (at < 0) at = 0;
  if (at > text.length()) at = text.length();
  text.insert(at, s, n);
  log_.push_back({at, n, referenceStart});
  growth_ += n;
  for (Open& o : open_)
    if (o.end >= at) o.end += n;
  open_.push_back({at, at + n, int32_t(log_.size()) - 1});
  return InsertResult::Inserted;
}

void _Stream::undoLast() {
  const Insertion ins = log_.back();
  log_.pop_back();
  text.erase(ins.at, ins.length);
  growth_ -= ins.length;
  while (!open_.empty() && open_.back().logIndex >= int32_t(log_.size())) open_.pop_back();
  for (Open& o : open_)
    if (o.end > ins.at) o.end -= ins.length;
}

int32_t _Stream::originalOffset(int32_t offset) const {
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (offset >= it->at + it->length)
      offset -= it->length;
    else if (offset >= it->at)
      offset = it->referenceStart;
  }
  return offset;
}
