#include "stl/convert.h"

#include <cstring>

namespace stl {

namespace {

// Length of the valid UTF-8 sequence at s (at most n bytes), or 0 when the
// bytes there are not one; fills the code point.
int decodeUtf8(const unsigned char* s, int32_t n, uint32_t& cp) {
  unsigned char c = s[0];
  int len;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

void EntityConvert(std::string_view in, _string<wchar_t>& out) {
  const int32_t n = int32_t(in.size());
  // Every byte makes one wide character at most: the text is written in
  // place, with no call per character or piece, on every message an
  // analysis sends.
  out.clear();
  out.reserve(n);
  wchar_t* w = out.data();
  auto* s = reinterpret_cast<const unsigned char*>(in.data());
  int32_t used = 0;
  for (int32_t i = 0; i < n;) {
    // ASCII, most of every message, eight bytes at a time.
    uint64_t eight;
    while (i + 8 <= n && (std::memcpy(&eight, s + i, 8), (eight & 0x8080808080808080ull) == 0)) {
      for (int k = 0; k < 8; ++k) w[used + k] = static_cast<wchar_t>(s[i + k]);
      used += 8;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      w[used++] = static_cast<wchar_t>(s[i++]);
      continue;
    }
    uint32_t cp = 0;
    int len = decodeUtf8(s + i, n - i, cp);
    if (len == 0) {
      cp = s[i];  // Latin-1 for a byte that starts no valid sequence
      len = 1;
    }
    w[used++] = static_cast<wchar_t>(cp);
    i += len;
  }
  out.setLength(used);
}

void EntityConvert(const _string<wchar_t>& in, _string<char>& out) {
  out.clear();
  for (int32_t i = 0; i < in.length(); ++i) {
    uint32_t cp = static_cast<uint32_t>(in[i]);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    char buf[4];
    int len;
    if (cp < 0x80) {
      buf[0] = char(cp), len = 1;
    } else if (cp < 0x800) {
      buf[0] = char(0xC0 | (cp >> 6)), buf[1] = char(0x80 | (cp & 0x3F)), len = 2;
    } else if (cp < 0x10000) {
      buf[0] = char(0xE0 | (cp >> 12)), buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = char(0x80 | (cp & 0x3F)), len = 3;
    } else {
      buf[0] = char(0xF0 | (cp >> 18)), buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = char(0x80 | ((cp >> 6) & 0x3F)), buf[3] = char(0x80 | (cp & 0x3F)), len = 4;
    }
    out.append(buf, len);
  }
}

}  // namespace stl
