#include "processor/messenger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "stl/convert.h"
#include "stl/tree.h"

DedOzozPM::DedOzozPM(const stl::_string<char>& text, const _Stream* stream, const char* name, MessageSink* sink,
                     bool dropDuplicates)
    : length_(0), name_(name ? name : ""), sink_(sink), stream_(stream), dropDuplicates_(dropDuplicates) {
  const char* p = text.c_str();
  length_ = int32_t(strnlen(p, size_t(text.length())));
  // A line feed ends a line, and so does a carriage return not followed by
  // one: CR LF is one break, its CR the last character of the line it ends.
  // The text ends at length_ with a NUL, where strpbrk stops.
  lineStarts_.push_back(0);
  for (const char* q = std::strpbrk(p, "\r\n"); q; q = std::strpbrk(q + 1, "\r\n")) {
    const int32_t i = int32_t(q - p);
    if (*q == '\n' || i + 1 >= length_ || q[1] != '\n') lineStarts_.push_back(i + 1);
  }
}

DedOzozPM::Position DedOzozPM::positionOf(int32_t offset) const {
  offset = std::clamp(offset, 0, length_);
  auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const int32_t line = int32_t(after - lineStarts_.begin()) - 1;
  return {line, offset - lineStarts_[size_t(line)]};
}

void DedOzozPM::report(const ParseRule* rule, ParseSession& session, ParseNode* parent) {
  if (stopped_) return;
  if (parent && parent->data()) parent->data()->position = session.position;
  deliver(parse::SeverityError, parent, "Expecting " + *rule->name(), true);
}

void DedOzozPM::message(uint32_t severity, ParseNode* node, const stl::_string<char>& text) {
  deliver(severity, node, text, false);
}

bool DedOzozPM::alreadyDelivered(uint32_t severity, const stl::_string<char>& text, const Position* at) {
  if (!dropDuplicates_) return false;
  auto key = std::make_tuple(severity, at ? at->line : -1, at ? at->column : -1, std::string(text.view()));
  return !delivered_.insert(std::move(key)).second;
}

void DedOzozPM::deliver(uint32_t severity, ParseNode* node, const stl::_string<char>& text, bool blankLineFirst) {
  if (stopped_) return;
  Position at{0, 0};
  const bool positioned = length_ > 0;
  if (positioned) {
    int32_t offset = length_;
    if (node) {
      offset = -1;
      stl::_treewalk<_Storage> walk(node, stl::StopAtParent | stl::StopAtNextSibling);
      for (ParseNode* n = walk.current(); n; n = walk.advance()) {
        if (n->data() && n->data()->position != -1) {
          offset = n->data()->position;
          break;
        }
      }
    }
    // Positions count the text that entity references inserted; the host
    // knows only the document it gave.
    if (offset != -1) at = positionOf(stream_ ? stream_->originalOffset(offset) : offset);
  }
  if (alreadyDelivered(severity, text, positioned ? &at : nullptr)) return;
  if (holding_) {
    const size_t n = size_t(text.length());
    // A text goes into the last piece while it has room; a full piece is
    // never grown, so that the texts held are never copied again.
    if (heldText_.empty() || heldText_.back().capacity() - heldText_.back().size() < n) {
      heldText_.emplace_back();
      heldText_.back().reserve(std::max(n, TextPiece));
    }
    std::string& piece = heldText_.back();
    held_.push_back({severity, positioned, at, uint32_t(heldText_.size() - 1), uint32_t(piece.size()), uint32_t(n),
                     blankLineFirst});
    piece.append(text.c_str(), n);
  } else {
    emit(severity, positioned, at, text.view(), blankLineFirst);
  }
  if (severity == parse::Fatal) stopped_ = true;
}

void DedOzozPM::flush() {
  for (const Ready& m : held_)
    emit(m.severity, m.positioned, m.at, std::string_view(heldText_[m.piece]).substr(m.start, m.length),
         m.blankLineFirst);
  held_.clear();
  heldText_.clear();
  holding_ = false;
}

void DedOzozPM::emit(uint32_t severity, bool positioned, Position at, std::string_view text, bool blankLineFirst) {
  if (sink_) {
    stl::Convert(text, wide_);
    if (positioned)
      sink_->postAt(severity, wide_, 0, at.line, at.column, 0);
    else
      sink_->post(severity, wide_, 0);
  } else {
    // One write per message, so that messages of analyses running in other
    // threads never cut into it.
    std::string out;
    if (blankLineFirst) out += '\n';
    out.append(text);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
}
