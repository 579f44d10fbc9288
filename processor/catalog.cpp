#include "processor/catalog.h"

#include <cstdio>

#include "parse/limits.h"

namespace catalog {

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the next line: at most MaxCatalogLine characters take part, the rest
// of a longer line is skipped; the line feed and a carriage return before it
// are not part of the line. False at the end of the file.
bool readLine(std::FILE* f, stl::_string<char>& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.length() < parse::MaxCatalogLine) line.append(char(c));
  }
  if (line.length() > 0 && line[line.length() - 1] == '\r') line.erase(line.length() - 1, 1);
  return any;
}

}  // namespace

bool findDocType(const stl::_string<char>& directory, const stl::_string<char>& keyword,
                 const stl::_string<char>& literal, stl::_string<char>& path) {
  stl::_string<char> name = directory + "catalog";
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (!f) return false;
  bool found = false;
  stl::_string<char> line;
  while (!found && readLine(f, line)) {
    const char* t = line.c_str();
    int32_t n = line.length();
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
    stl::_string<char> file(line, i, -1);
    file.trim(" \"");
    path = directory + file;
    found = true;
  }
  std::fclose(f);
  return found;
}

stl::_string<char> cacheKey(const stl::_string<char>& path) {
  stl::_string<char> key(path);
  for (int32_t i = 0; i < key.length(); ++i)
    if (key[i] == '\\') key[i] = '/';
  return key;
}

}  // namespace catalog
