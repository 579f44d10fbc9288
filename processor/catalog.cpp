#include "processor/catalog.h"

#include <string_view>

#include "parse/limits.h"
#include "parse/text_file.h"

namespace catalog {

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The line of text that starts at *begin, which then moves to the next line:
// at most MaxCatalogLine characters take part, the rest of a longer line is
// skipped; the line feed and a carriage return before it are not part of
// the line. A view into text: a lookup reads every line of the catalog.
std::string_view nextLine(const stl::_string<char>& text, int32_t* begin) {
  const char* t = text.c_str();
  const int32_t n = text.length();
  int32_t end = *begin;
  while (end < n && t[end] != '\n') ++end;
  int32_t take = end - *begin;
  if (take > parse::MaxCatalogLine) take = parse::MaxCatalogLine;
  std::string_view line(t + *begin, size_t(take));
  *begin = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool findDocType(const stl::_string<char>& directory, const stl::_string<char>& keyword,
                 const stl::_string<char>& literal, stl::_string<char>& path) {
  // Read whole and only as a regular file of bounded size: a catalog path
  // naming a FIFO or a device must not block the analysis.
  stl::_string<char> text;
  if (!parse::readTextFile((directory + "catalog").c_str(), text)) return false;
  for (int32_t begin = 0; begin < text.length();) {
    const std::string_view line = nextLine(text, &begin);
    const char* t = line.data();
    const int32_t n = int32_t(line.size());
    if (keyword.length() == 0 || n < keyword.length() ||
        stl::StrNICmp(t, keyword.c_str(), size_t(keyword.length())) != 0)
      continue;
    int32_t i = keyword.length();
    while (i < n && isWhite(t[i])) ++i;
    if (literal.length() == 0 || n - i < literal.length() ||
        stl::StrNICmp(t + i, literal.c_str(), size_t(literal.length())) != 0)
      continue;
    i += literal.length();
    while (i < n && isWhite(t[i])) ++i;
    stl::_string<char> file(t + i, n - i);
    file.trim(" \"");
    path = directory + file;
    return true;
  }
  return false;
}

stl::_string<char> cacheKey(const stl::_string<char>& path) {
  stl::_string<char> key(path);
  for (int32_t i = 0; i < key.length(); ++i)
    if (key[i] == '\\') key[i] = '/';
  return key;
}

}  // namespace catalog
