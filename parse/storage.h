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
  // What validation has done once for the tag this node is (see
  // validate/element.cpp); it fits beside position.
  uint8_t marks = 0;
  const parse::_parserule<_Stream, _Storage>* rule = nullptr;

  // A parse makes one payload per node it tries: see stl/block_pool.h.
  static void* operator new(size_t) { return stl::_blockpool<sizeof(_Storage), alignof(_Storage)>::allocate(); }
  static void operator delete(void* p) noexcept { stl::_blockpool<sizeof(_Storage), alignof(_Storage)>::release(p); }
};

template <>
struct stl::_pooled<_Storage> {
  static constexpr bool value = true;
};
template <>
struct stl::_inlined<_Storage> {
  static constexpr bool value = true;
};

using ParseNode = stl::_treenode<_Storage>;
