// Narrow/wide conversion of texts at the host boundary: narrow text is UTF-8
// where it is valid UTF-8 and Latin-1 byte by byte where it is not; wide to
// narrow writes UTF-8.
#pragma once

#include <string_view>

#include "stl/string.h"

namespace stl {

// Narrow to wide.
void EntityConvert(std::string_view in, _string<wchar_t>& out);
inline void EntityConvert(const _string<char>& in, _string<wchar_t>& out) { EntityConvert(in.view(), out); }
// Wide to narrow (UTF-8).
void EntityConvert(const _string<wchar_t>& in, _string<char>& out);
// Narrow message text to wide, the same way as EntityConvert.
inline void Convert(std::string_view in, _string<wchar_t>& out) { EntityConvert(in, out); }
inline void Convert(const _string<char>& in, _string<wchar_t>& out) { EntityConvert(in.view(), out); }

}  // namespace stl
