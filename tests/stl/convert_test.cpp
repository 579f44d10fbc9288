#include "stl/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> wide(const char* bytes, int32_t n = -1) {
  stl::String in(bytes, n);
  stl::WString out;
  stl::EntityConvert(in, out);
  std::vector<uint32_t> cps;
  for (int32_t i = 0; i < out.length(); ++i) cps.push_back(uint32_t(out[i]));
  return cps;
}

std::string narrow(const std::vector<uint32_t>& cps) {
  stl::WString in;
  for (uint32_t c : cps) in.append(wchar_t(c));
  stl::String out;
  stl::EntityConvert(in, out);
  return std::string(out.c_str(), size_t(out.length()));
}

TEST(ConvertTest, ValidUtf8DecodesAndRoundTrips) {
  struct Case {
    const char* bytes;
    std::vector<uint32_t> cps;
  } cases[] = {
      {"plain", {'p', 'l', 'a', 'i', 'n'}},
      {"", {}},
      {"h\xc3\xa9", {'h', 0xe9}},
      {"\xe2\x82\xac", {0x20ac}},
      {"\xf0\x9f\x98\x80!", {0x1f600, '!'}},
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf", {0x80, 0x7ff, 0x800, 0xffff, 0x10ffff}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    EXPECT_EQ(wide(k.bytes), k.cps);
    EXPECT_EQ(narrow(k.cps), k.bytes);
  }
  // Runs of ASCII, which are widened eight bytes at a time, of every length
  // modulo eight, broken by other characters.
  for (int before = 120; before <= 260; before += 7) {
    std::string bytes(size_t(before), 'x');
    std::vector<uint32_t> cps(size_t(before), 'x');
    bytes += "\xc3\xa9";
    cps.push_back(0xe9);
    for (int k = 0; k < 130; ++k) {
      bytes += char('a' + k % 26);
      cps.push_back(uint32_t('a' + k % 26));
    }
    EXPECT_EQ(wide(bytes.c_str(), int32_t(bytes.size())), cps) << before;
  }
  // An embedded NUL is a character like any other.
  EXPECT_EQ(wide("a\0b", 3), (std::vector<uint32_t>{'a', 0, 'b'}));
  EXPECT_EQ(narrow({'a', 0, 'b'}), std::string("a\0b", 3));
}

TEST(ConvertTest, InvalidUtf8FallsBackToLatin1ByteByByte) {
  struct Case {
    const char* bytes;
    std::vector<uint32_t> cps;
  } cases[] = {
      {"caf\xe9", {'c', 'a', 'f', 0xe9}},
      // Truncated sequence at the end, and one broken by an ASCII byte.
      {"\xe2\x82", {0xe2, 0x82}},
      {"\xe2\x82x", {0xe2, 0x82, 'x'}},
      // Overlong forms, an encoded surrogate, beyond U+10FFFF, stray continuation.
      {"\xc0\xaf", {0xc0, 0xaf}},
      {"\xe0\x80\xaf", {0xe0, 0x80, 0xaf}},
      {"\xed\xa0\x80", {0xed, 0xa0, 0x80}},
      {"\xf4\x90\x80\x80", {0xf4, 0x90, 0x80, 0x80}},
      {"\x80z", {0x80, 'z'}},
      {"\xff\xfe", {0xff, 0xfe}},
      // Valid sequences around an invalid byte still decode.
      {"\xe9\xc3\xa9\xe9", {0xe9, 0xe9, 0xe9}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(k.bytes)));
    EXPECT_EQ(wide(k.bytes), k.cps);
  }
}

TEST(ConvertTest, WideToNarrowWritesUtf8AndReplacesNonCharacters) {
  EXPECT_EQ(narrow({0xe9}), "\xc3\xa9");
  EXPECT_EQ(narrow({0xd800, 'a'}), "\xef\xbf\xbd" "a");
  EXPECT_EQ(narrow({0x110000}), "\xef\xbf\xbd");
  // Convert, used for message texts, is the same conversion.
  stl::String in("\xe2\x82\xac \xe9");
  stl::WString a, b;
  stl::EntityConvert(in, a);
  stl::Convert(in, b);
  EXPECT_TRUE(a == b);
  // The output is replaced, not appended to.
  stl::String out("stale");
  stl::EntityConvert(stl::WString(L"x"), out);
  EXPECT_STREQ(out.c_str(), "x");
}

}  // namespace
