#include "parse/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "parse/limits.h"

namespace parse {

bool readTextFile(const char* path, stl::_string<char>& out) {
  // A FIFO or a device would block or never end, and a directory opens but
  // cannot be read: only regular files of a known, bounded size are read.
  // Opening without blocking and checking the opened file leaves no window
  // for the path to change in between.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > MaxFileSize) {
    ::close(fd);
    return false;
  }
  const int32_t size = int32_t(st.st_size);
  stl::_string<char> text(size + 1);
  int32_t got = 0;
  while (got < size) {
    ssize_t r = ::read(fd, text.data() + got, size_t(size - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += int32_t(r);
  }
  ::close(fd);
  if (got != size) return false;
  // The bytes went past the string's length: give them to out through assign.
  out.assign(text.data(), size);
  return true;
}

}  // namespace parse
