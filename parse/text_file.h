// Reading a whole file for parsing: DTDs and external entity files.
#pragma once

#include "stl/string.h"

namespace parse {

// Reads the whole file at path into out (every byte, NUL bytes included).
// False, out untouched, when the path is not a regular file, its size cannot
// be learned, it is larger than MaxFileSize, or it cannot be read.
bool readTextFile(const char* path, stl::_string<char>& out);

}  // namespace parse
