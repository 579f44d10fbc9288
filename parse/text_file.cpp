#include "parse/text_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "parse/limits.h"

namespace parse {

bool readTextFile(const char* path, stl::_string<char>& out) {
  // A FIFO or a device would block or never end; a directory opens but
  // cannot be read: only regular files of a known, bounded size are read.
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > MaxFileSize) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= MaxFileSize && std::fseek(f, 0, SEEK_SET) == 0;
  stl::_string<char> text(int32_t(ok ? size : 0) + 1);
  if (ok && size > 0) {
    text.reserve(int32_t(size));
    ok = std::fread(text.data(), 1, size_t(size), f) == size_t(size);
  }
  std::fclose(f);
  if (!ok) return false;
  // The bytes were written past the string's length: set it through assign.
  out.assign(text.data(), int32_t(size));
  return true;
}

}  // namespace parse
