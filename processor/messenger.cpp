#include "processor/messenger.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "stl/convert.h"
#include "stl/ordered.h"
#include "stl/tree.h"

namespace {

// The offsets at which the lines of p[0, length) start, the first being 0. A
// line feed ends a line, and so does a carriage return not followed by one:
// CR LF is one break, its CR the last character of the line it ends. Looked
// for 16 bytes at a time: a document is read through once for it.
std::vector<int32_t> lineStartsOf(const char* p, int32_t length) {
  std::vector<int32_t> starts{0};
  const auto ends = [&](int32_t i) {
    if (p[i] == '\n' || i + 1 >= length || p[i + 1] != '\n') starts.push_back(i + 1);
  };
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; length - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
         mask != 0; mask &= mask - 1)
      ends(i + int32_t(__builtin_ctz(mask)));
  }
#endif
  for (; i < length; ++i)
    if (p[i] == '\n' || p[i] == '\r') ends(i);
  return starts;
}

}  // namespace

DedOzozPM::DedOzozPM(const stl::_string<char>& text, const _Stream* stream, const char* name, MessageSink* sink,
                     bool dropDuplicates)
    : length_(0), name_(name ? name : ""), sink_(sink), stream_(stream), dropDuplicates_(dropDuplicates) {
  // Up to the first NUL byte, where the parse stops.
  length_ = int32_t(strnlen(text.c_str(), size_t(text.length())));
  lineStarts_ = std::make_shared<const std::vector<int32_t>>(lineStartsOf(text.c_str(), length_));
}

DedOzozPM::DedOzozPM(const DedOzozPM& sameText, const _Stream* stream, const char* name, MessageSink* sink,
                     bool dropDuplicates)
    : length_(sameText.length_),
      name_(name ? name : ""),
      sink_(sink),
      stream_(stream),
      dropDuplicates_(dropDuplicates),
      lineStarts_(sameText.lineStarts_) {}

DedOzozPM::Position DedOzozPM::positionOf(int32_t offset) const {
  offset = std::clamp(offset, 0, length_);
  // Messages come mostly in document order: the search begins at the line
  // of the previous one.
  const std::vector<int32_t>& starts = *lineStarts_;
  auto after =
      stl::upperBoundFrom(starts.begin(), starts.end(), starts.begin() + lastLine_, offset, std::less<int32_t>());
  const int32_t line = int32_t(after - starts.begin()) - 1;
  lastLine_ = line;
  return {line, offset - starts[size_t(line)]};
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
