#include "parse/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

_Stream::InsertResult insert(_Stream& s, int32_t at, const char* text, int32_t referenceStart) {
  return s.insertText(at, text, int32_t(std::string(text).size()), referenceStart);
}

// Offsets of the current text and the offsets of the text as given they map to.
using Mapping = std::vector<std::pair<int32_t, int32_t>>;

void expectMapping(const _Stream& s, const Mapping& m) {
  for (const auto& [now, given] : m) {
    SCOPED_TRACE(now);
    EXPECT_EQ(s.originalOffset(now), given);
  }
}

TEST(StreamTest, OriginalOffsetUndoesInsertionsBeforeAndInside) {
  _Stream s;
  s.text = "0123456789";
  // A reference "23" at 2 whose text "ABC" goes after it, at 4.
  ASSERT_EQ(insert(s, 4, "ABC", 2), _Stream::InsertResult::Inserted);
  EXPECT_STREQ(s.text.c_str(), "0123ABC456789");
  expectMapping(s, {{0, 0}, {3, 3}, {4, 2}, {6, 2}, {7, 4}, {12, 9}, {13, 10}});

  // A second, later reference "78" (now at 10) with text "XY" at 12.
  ASSERT_EQ(insert(s, 12, "XY", 10), _Stream::InsertResult::Inserted);
  EXPECT_STREQ(s.text.c_str(), "0123ABC45678XY9");
  expectMapping(s, {{3, 3}, {5, 2}, {9, 6}, {11, 8}, {12, 7}, {13, 7}, {14, 9}, {15, 10}});
}

TEST(StreamTest, OriginalOffsetOfNestedInsertionGoesToTheOuterReference) {
  _Stream s;
  s.text = "ab&x;cd";
  ASSERT_EQ(insert(s, 5, "[&y;]", 2), _Stream::InsertResult::Inserted);
  EXPECT_STREQ(s.text.c_str(), "ab&x;[&y;]cd");
  // "&y;" sits at 6 inside the first insertion; its text goes after it.
  ASSERT_EQ(insert(s, 9, "yy", 6), _Stream::InsertResult::Inserted);
  EXPECT_STREQ(s.text.c_str(), "ab&x;[&y;yy]cd");
  expectMapping(s, {{1, 1}, {2, 2}, {4, 4}, {5, 2}, {6, 2}, {9, 2}, {10, 2}, {11, 2}, {12, 5}, {13, 6}, {14, 7}});
}

TEST(StreamTest, RestoreErasesLaterInsertionsLastFirst) {
  _Stream s;
  s.text = "ab&x;cd";
  s.position = 5;
  const _Stream::Mark before = s.save();
  ASSERT_EQ(insert(s, 5, "[&y;]", 2), _Stream::InsertResult::Inserted);
  s.position = 9;
  const _Stream::Mark middle = s.save();
  ASSERT_EQ(insert(s, 9, "yy", 6), _Stream::InsertResult::Inserted);
  s.position = 11;

  s.restore(middle);
  EXPECT_STREQ(s.text.c_str(), "ab&x;[&y;]cd");
  EXPECT_EQ(s.position, 9);
  EXPECT_EQ(s.insertions().size(), 1u);
  EXPECT_EQ(s.growth(), 5);

  s.restore(before);
  EXPECT_STREQ(s.text.c_str(), "ab&x;cd");
  EXPECT_EQ(s.position, 5);
  EXPECT_TRUE(s.insertions().empty());
  EXPECT_EQ(s.growth(), 0);
  EXPECT_EQ(s.originalOffset(6), 6);

  // After an undo the same reference can be expanded again.
  ASSERT_EQ(insert(s, 5, "!", 2), _Stream::InsertResult::Inserted);
  EXPECT_STREQ(s.text.c_str(), "ab&x;!cd");
}

TEST(StreamTest, InsertionsNestedTooDeeplyAreRefused) {
  _Stream s;
  s.text = "&;";
  // Each text is inserted at the start of the previous one, which is still
  // being read: every one is nested in all before it.
  int32_t at = 2;
  for (int32_t i = 0; i < parse::MaxEntityDepth; ++i) {
    ASSERT_EQ(insert(s, at, "&;", at - 2), _Stream::InsertResult::Inserted) << i;
    at += 2;
  }
  const std::string full = s.text.c_str();
  EXPECT_EQ(insert(s, at, "&;", at - 2), _Stream::InsertResult::TooDeep);
  EXPECT_EQ(s.text.c_str(), full);

  // References side by side are not nested: once the parse has passed an
  // inserted text, the next reference starts at depth 1 again.
  _Stream flat;
  for (int32_t i = 0; i < parse::MaxEntityDepth * 2; ++i) flat.text.append("&;");
  for (int32_t i = 0; i < parse::MaxEntityDepth * 2; ++i)
    ASSERT_EQ(insert(flat, 3 * i + 2, "x", 3 * i), _Stream::InsertResult::Inserted) << i;
}

TEST(StreamTest, GrowthBeyondTheLimitIsRefused) {
  _Stream s;
  s.text = "x";
  const char one[] = "y";
  // The length alone is refused: nothing is read or inserted.
  EXPECT_EQ(s.insertText(1, one, int32_t(parse::MaxEntityGrowth) + 1, 0), _Stream::InsertResult::TooLarge);
  EXPECT_STREQ(s.text.c_str(), "x");
  EXPECT_TRUE(s.insertions().empty());
}

// The mapping as written: every insertion undone in turn, last first.
int32_t undoEveryInsertion(const _Stream& s, int32_t offset) {
  const std::vector<_Stream::Insertion>& log = s.insertions();
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (offset >= it->at + it->length)
      offset -= it->length;
    else if (offset >= it->at)
      offset = it->referenceStart;
  }
  return offset;
}

std::string rest(const _Stream& s) { return std::string(s.current(), s.remaining()); }

// A parse that inserts keeps the text in a buffer with a gap where the last
// insertion went. Whatever the engine does to the stream (insert at the
// position, read on or not, save, restore), a stream inside a parse must show
// the same text from the position on, the same length and the same mapping
// as one outside a parse, and the same whole text once the parse ends, with
// the buffer made from the text or from a copy of it. The
// mapping must equal undoing the insertions one by one, also where texts are
// nested in each other; the next byte is the same read with or without
// moving the gap.
TEST(StreamTest, InsertionsDuringAParseMatchInsertionsOutsideOne) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    uint32_t state = seed;
    auto next = [&state](uint32_t n) {
      state = state * 1103515245u + 12345u;
      return (state >> 16) % n;
    };
    _Stream plain, parsing;
    plain.text = "<!DOCTYPE x [<!ENTITY a 'text'>]> &a; and %b; then &c; or more &d; to the end";
    // With the room the analysis gives a document (the text becomes the
    // buffer), or with none to spare (the first insertion that does not
    // fit copies it into one).
    const int32_t size = plain.text.length();
    parsing.text = stl::_string<char>(size + (seed % 2 ? _Stream::spareRoom(size) : 0));
    parsing.text.assign(plain.text.c_str(), size);
    parsing.beginParse();
    std::vector<_Stream::Mark> marks;
    for (int step = 0; step < 300; ++step) {
      const uint32_t op = next(10);
      if (op < 4) {
        const char* texts[] = {"", "X", "ab&c;", "[%p;]", "0123456789"};
        const char* t = texts[next(5)];
        const int32_t n = int32_t(std::string(t).size());
        const int32_t ref = std::max(0, plain.position - int32_t(next(4)));
        const auto a = plain.insertText(plain.position, t, n, ref);
        ASSERT_EQ(parsing.insertText(parsing.position, t, n, ref), a);
        // A general entity's text is passed over, a parameter entity's read.
        if (a == _Stream::InsertResult::Inserted && next(2) == 0) {
          plain.advance(n);
          parsing.advance(n);
        }
      } else if (op < 7) {
        const int32_t n = std::min(int32_t(next(6)), int32_t(plain.remaining()));
        plain.advance(n);
        parsing.advance(n);
      } else if (op < 9) {
        marks.push_back(plain.save());
        ASSERT_EQ(parsing.save().logSize, marks.back().logSize);
      } else if (!marks.empty()) {
        plain.restore(marks.back());
        parsing.restore(marks.back());
        marks.pop_back();
      }
      ASSERT_EQ(parsing.length(), plain.length());
      // The next byte as read before anything moves the gap to the position.
      const std::string expected = rest(plain);
      ASSERT_EQ(parsing.nextByte(), expected.empty() ? -1 : int32_t(static_cast<unsigned char>(expected[0])));
      ASSERT_EQ(plain.nextByte(), parsing.nextByte());
      ASSERT_EQ(rest(parsing), expected);
      if (step % 20 != 0) continue;
      for (int32_t offset = 0; offset <= plain.length(); ++offset) {
        ASSERT_EQ(plain.originalOffset(offset), undoEveryInsertion(plain, offset)) << offset;
        ASSERT_EQ(parsing.originalOffset(offset), undoEveryInsertion(plain, offset)) << offset;
      }
    }
    parsing.endParse();
    EXPECT_STREQ(parsing.text.c_str(), plain.text.c_str());
  }
}

}  // namespace
