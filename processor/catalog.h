// The catalog: a text file "catalog" in the processor's directory whose lines
// map identifiers to files ("PUBLIC" or "SYSTEM", the identifier literal as
// documents write it, quotes included, then the file name).
#pragma once

#include "stl/string.h"

namespace catalog {

// Looks for the first line that begins with `keyword` (compared ignoring case
// over its length) followed by `literal` (ignoring case over the literal's
// length); fills path with directory + the line's file part, trimmed of spaces
// and double quotes. False when the catalog cannot be read or nothing matches.
bool findDocType(const stl::_string<char>& directory, const stl::_string<char>& keyword,
                 const stl::_string<char>& literal, stl::_string<char>& path);

// The cache key of a definition path: the whole path with backslashes made
// slashes, so two files of one name in two directories stay apart.
stl::_string<char> cacheKey(const stl::_string<char>& path);

}  // namespace catalog
