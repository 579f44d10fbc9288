// The payload of a parse-tree node: matched text, position, and the rule
// that made it.
#pragma once

#include <cstdint>

#include "stl/string.h"
#include "stl/tree.h"

namespace parse {
template <typename S, typename T>
class _parserule;
}

struct _Stream;

struct _Storage {
  stl::_string<char> text;
  int32_t position = -1;  // byte offset into the session text; -1 when never stamped
  const parse::_parserule<_Stream, _Storage>* rule = nullptr;
};

using ParseNode = stl::_treenode<_Storage>;
