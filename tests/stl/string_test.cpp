/*
 * Tests stl::String and the wide and unsigned-char instantiations of stl::_string. They cover
 * capacity growth, whole copies of every short length, and value semantics on copy and move. They
 * also cover searches that return -1 when nothing is found, trimming, and erase and insert with
 * out-of-range indices and counts. The remaining tests cover substrings, case-sensitive equality,
 * and the ASCII-only case folding that StrICmp orders by. Helper str builds a std::string from the
 * stored length, so embedded NULs and trailing bytes are compared as well.
 */
#include "stl/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

namespace {

using stl::String;

std::string str(const String& s) { return std::string(s.c_str(), size_t(s.length())); }

TEST(StringTest, GrowsFromTheOldCapacityByDoublingPlusOne) {
  struct Case {
    int32_t assigned;
    int32_t capacity;
  } cases[] = {{0, 16}, {15, 16}, {16, 17}, {17, 33}, {32, 33}, {33, 65}, {100, 129}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.assigned);
    String s;
    EXPECT_EQ(s.capacity(), 16);
    std::string text(size_t(k.assigned), 'x');
    s.assign(text.c_str(), k.assigned);
    EXPECT_EQ(s.capacity(), k.capacity);
    EXPECT_EQ(s.length(), k.assigned);
    // The terminator is written right after the copied characters, at index length.
    EXPECT_EQ(s.c_str()[k.assigned], '\0');
  }
  // The doubling starts from the capacity reached, so a capacity that
  // already covers the need grows by one only.
  String s;
  for (int i = 0; i < 17; ++i) s.append('a');
  // Appending one character at a time reaches 18, not the 33 that assigning 17 characters at once
  // gives.
  EXPECT_EQ(s.capacity(), 18);
  EXPECT_EQ(str(s), std::string(17, 'a'));
  // An explicit capacity of 0 starts the doubling at 1.
  String tiny(0);
  tiny.append("abc");
  // From a capacity of 0, three appended characters leave a capacity of 5.
  EXPECT_EQ(tiny.capacity(), 5);
  EXPECT_EQ(str(tiny), "abc");
}

TEST(StringTest, AssignAndAppendCopyEveryLengthWhole) {
  // Short texts are copied without the library, in pieces that overlap:
  // every length around the pieces' sizes, into empty and used strings.
  const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  // Lengths 0 to 40 cover each boundary of the overlapping pieces, with the source at offsets 0
  // and 1.
  for (int32_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string want = source.substr(0, size_t(n));
    stl::String a;
    a.assign(source.c_str(), n);
    EXPECT_EQ(std::string(a.c_str()), want);
    EXPECT_EQ(a.length(), n);
    stl::String b("xy");
    b.append(source.c_str(), n);
    EXPECT_EQ(std::string(b.c_str()), "xy" + want);
    // The source starts one character in, and is copied into a string that already holds text of
    // another length.
    b.assign(source.c_str() + 1, n);
    EXPECT_EQ(std::string(b.c_str()), source.substr(1, size_t(n)));
  }
}

TEST(StringTest, CopiesNeverShareBlocks) {
  String a("hello");
  String b(a);
  String c;
  c = a;
  // Copy construction and copy assignment each get their own buffer, so changing one leaves the
  // others as they were.
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_NE(a.c_str(), c.c_str());
  b[0] = 'j';
  c.append("!");
  EXPECT_EQ(str(a), "hello");
  EXPECT_EQ(str(b), "jello");
  EXPECT_EQ(str(c), "hello!");
  // Self-assignment must leave the text intact.
  a = a;
  EXPECT_EQ(str(a), "hello");
}

TEST(StringTest, MovedFromStringStaysUsable) {
  String a("abc");
  String b(std::move(a));
  EXPECT_EQ(str(b), "abc");
  // A moved-from string is empty but still has a terminated buffer, and it can be cleared and
  // appended to.
  EXPECT_EQ(a.length(), 0);
  EXPECT_STREQ(a.c_str(), "");
  a.clear();
  a.append("x");
  EXPECT_EQ(str(a), "x");

  String c("def");
  c = std::move(b);
  EXPECT_EQ(str(c), "abc");
  // After move assignment, the target's old "def" is gone and the source is empty but usable.
  EXPECT_STREQ(b.c_str(), "");
  b.append("y");
  EXPECT_TRUE(b == "y");
}

TEST(StringTest, FindIsCaseSensitiveAndNeverFindsEmptyText) {
  String s("abcABCabc");
  struct Case {
    const char* text;
    int32_t from;
    int32_t found;
  } cases[] = {
      {"abc", 0, 0}, {"abc", 1, 6}, {"ABC", 0, 3}, {"bca", 0, -1}, {"cA", 0, 2}, {"abc", 7, -1},
      {"", 0, -1},   {"", 3, -1},   {"abcd", 0, -1}, {"c", 9, -1},   {"c", 100, -1}, {"a", -1, -1},
  };
  // "cA" is found at 2 across the case boundary. A start of -1, or one at or past the end, gives
  // -1. Empty text is never found, even from a valid start.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.text) + " from " + std::to_string(k.from));
    EXPECT_EQ(s.find(k.text, k.from), k.found);
  }
  EXPECT_EQ(String("abc").find("ABC"), -1);
  EXPECT_EQ(String("").find("a"), -1);
}

TEST(StringTest, FindsCharactersOfASet) {
  String s("a, b; c");
  // Searching from index 2 skips the comma at 1 and finds the semicolon at 4.
  EXPECT_EQ(s.findFirstOf(",;"), 1);
  EXPECT_EQ(s.findFirstOf(",;", 2), 4);
  EXPECT_EQ(s.findFirstOf("xyz"), -1);
  // "a" and ", " are skipped, so the first other character is "b" at index 3.
  EXPECT_EQ(s.findFirstNotOf("a, "), 3);
  EXPECT_EQ(s.findLastOf(",;"), 4);
  // findLastOf searches backwards from the given index: from 3 it reaches the comma at 1. From 0
  // it sees only "a" and gives -1. A start of -1 searches from the end and finds "c" at 6.
  EXPECT_EQ(s.findLastOf(",;", 3), 1);
  EXPECT_EQ(s.findLastOf(",;", 0), -1);
  EXPECT_EQ(s.findLastOf("c", -1), 6);
  EXPECT_EQ(s.findLast(' '), 5);
  EXPECT_EQ(s.findLast('z'), -1);
}

TEST(StringTest, TrimRemovesLeadingThenTrailingSetCharacters) {
  struct Case {
    const char* input;
    const char* set;
    const char* trimmed;
  } cases[] = {
      {"  \tabc \n", " \t\n", "abc"}, {"a b", " ", "a b"},   {"   ", " ", ""},    {"", " ", ""},
      {"\"x\"", " \"", "x"},          {"xax", "x", "a"},     {"abc", "", "abc"}, {" a ", "a", " a "},
  };
  // Only characters of the set are removed, from each end. For " a " with set "a", both ends are
  // spaces, so nothing changes. An empty set leaves the text alone.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    String s(k.input);
    s.trim(k.set);
    EXPECT_EQ(str(s), k.trimmed);
    // After trimming, the terminator is rewritten at the new length.
    EXPECT_EQ(s.c_str()[s.length()], '\0');
  }
}

TEST(StringTest, EraseAndInsertKeepTheRest) {
  struct Erase {
    int32_t index;
    int32_t count;
    const char* result;
  } erases[] = {{1, 2, "adef"}, {1, -1, "a"}, {0, 6, ""}, {4, 100, "abcd"}, {4, INT_MAX, "abcd"},
                {6, 1, "abcdef"}, {-1, 1, "abcdef"}, {2, 0, "abcdef"}};
  // A count of -1 erases to the end. Too large a count, INT_MAX included, stops at the end. An
  // index at the end or below zero, or a count of 0, leaves the text unchanged.
  for (const Erase& k : erases) {
    SCOPED_TRACE(std::to_string(k.index) + "," + std::to_string(k.count));
    String s("abcdef");
    s.erase(k.index, k.count);
    EXPECT_EQ(str(s), k.result);
  }
  struct Insert {
    int32_t index;
    const char* text;
    const char* result;
  } inserts[] = {{0, "xy", "xyabc"}, {1, "xy", "axybc"}, {3, "xy", "abcxy"},
                 {99, "xy", "abcxy"}, {-5, "xy", "xyabc"}, {1, "", "abc"}};
  // An index past the end appends, a negative index prepends, and empty text inserts nothing.
  for (const Insert& k : inserts) {
    SCOPED_TRACE(std::to_string(k.index) + "," + k.text);
    String s("abc");
    s.insert(k.index, k.text);
    EXPECT_EQ(str(s), k.result);
  }
  // A string's own characters as the source, across a reallocation.
  String s("0123456789abcdef");
  // The string's own text is inserted into itself: "01" is followed by all 16 original characters
  // and then "23456789abcdef", 32 characters that no longer fit the old capacity.
  s.insert(2, s);
  EXPECT_EQ(str(s), "010123456789abcdef23456789abcdef");
  // The source lies inside the destination: characters 4 to 6 of "010123..." are "234".
  s.assign(s.c_str() + 4, 3);
  EXPECT_EQ(str(s), "234");
  // Appending a string to itself doubles it, with its own length read before the append.
  s.append(s);
  EXPECT_EQ(str(s), "234234");
}

TEST(StringTest, SubstringsAndConcatenation) {
  String s("abcdef");
  // A count of -1 takes the rest of the text. An overlarge count stops at the end. A start past
  // the end gives an empty string.
  EXPECT_EQ(str(String(s, 2, 3)), "cde");
  EXPECT_EQ(str(String(s, 2, -1)), "cdef");
  EXPECT_EQ(str(String(s, 4, 100)), "ef");
  EXPECT_EQ(str(String(s, 4, INT_MAX)), "ef");
  EXPECT_EQ(str(String(s, 9, 2)), "");
  EXPECT_EQ(str("<" + s + ">"), "<abcdef>");
  EXPECT_EQ(str(s + s), "abcdefabcdef");
  EXPECT_EQ(str(String("abc", 2)), "ab");
  // A null pointer builds an empty string.
  EXPECT_EQ(str(String(static_cast<const char*>(nullptr))), "");
}

TEST(StringTest, EqualityHasCaseUpperCasingIsAscii) {
  EXPECT_TRUE(String("abc") == "abc");
  EXPECT_FALSE(String("abc") == "ABC");
  EXPECT_FALSE(String("abc") == "abcd");
  // Equality compares the full stored length, past the embedded NUL, so the final "c" and "d"
  // differ.
  EXPECT_FALSE(String("ab\0c", 4) == String("ab\0d", 4));
  String s("name-1\xe9");
  s.toUpper();
  // Only ASCII letters change: the byte 0xe9 is left as it is.
  EXPECT_EQ(str(s), "NAME-1\xe9");
  char raw[] = "mixed Case";
  EXPECT_STREQ(stl::StrUpr(raw), "MIXED CASE");
  EXPECT_EQ(stl::StrICmp("Name", "nAME"), 0);
  EXPECT_LT(stl::StrICmp("a", "B"), 0);
  EXPECT_GT(stl::StrICmp("b", "A"), 0);
  // Every pair of bytes, and a prefix, order as ASCII letters folded to lower
  // case order them: the sets of a DTD are sorted and searched that way.
  auto folded = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  // Each pair shares a second character, "q" or "Q", that is equal once folded, so only the first
  // byte decides. Bytes start at 1 so that no string is empty. Folding to lower case matters: "["
  // (0x5b) against "a" (0x61) must be negative, which folding to upper case would reverse.
  for (unsigned x = 1; x < 256; ++x) {
    for (unsigned y = 1; y < 256; ++y) {
      const char a[] = {char(x), 'q', 0}, b[] = {char(y), 'Q', 0};
      ASSERT_EQ(sign(stl::StrICmp(a, b)), sign(int(folded(x)) - int(folded(y)))) << x << " " << y;
    }
  }
  // A prefix orders before the longer text, whatever the case of either.
  EXPECT_LT(stl::StrICmp("Ab", "aBc"), 0);
  EXPECT_GT(stl::StrICmp("aBc", "Ab"), 0);
  // Only the first six characters are compared, so the differing seventh does not count.
  EXPECT_EQ(stl::StrNICmp("PUBLIC x", "public y", 6), 0);
  EXPECT_NE(stl::StrNICmp("PUBLIC", "publik", 6), 0);
  EXPECT_EQ(stl::StrLen(L"wide"), 4);
}

TEST(StringTest, WideAndUnsignedInstantiationsBehaveAlike) {
  stl::WString w;
  std::wstring text(17, L'\x263a');
  // A length of -1 measures to the terminator; 17 wide characters give the same capacity of 33 as
  // 17 narrow ones.
  w.assign(text.c_str(), -1);
  EXPECT_EQ(w.capacity(), 33);
  EXPECT_EQ(w.length(), 17);
  w.insert(0, L"<");
  EXPECT_EQ(w.find(L"<\x263a"), 0);
  EXPECT_EQ(w.find(L"\x263a>"), -1);
  // Every character is in the set, so nothing remains.
  w.trim(L"<\x263a");
  EXPECT_EQ(w.length(), 0);

  stl::_string<unsigned char> u;
  const unsigned char bytes[] = {0xff, 0x00, 0x80, 0x41};
  // The length is given, so the 0x00 byte is stored as a character rather than ending the text.
  u.assign(bytes, 4);
  EXPECT_EQ(u.length(), 4);
  EXPECT_EQ(u[3], 0x41);
  // Erasing index 1 moves 0x80 and 0x41 down by one.
  u.erase(1, 1);
  EXPECT_EQ(u[1], 0x80);
}

}  // namespace
