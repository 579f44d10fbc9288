// Records for container tests that count their destructions, so each test
// can check that every element is deleted exactly once.
#pragma once

#include "stl/search.h"
#include "stl/string.h"

namespace stltest {

struct Counted {
  Counted() = default;
  Counted(const char* n, int* d) : name(n), deaths(d) {}
  Counted(const Counted&) = default;
  Counted& operator=(const Counted&) = default;
  ~Counted() {
    if (deaths) ++*deaths;
  }
  stl::String name;
  int* deaths = nullptr;
};

// The same record kept in ascending order.
struct Ascending : Counted {
  using Counted::Counted;
};

}  // namespace stltest

template <>
struct stl::SetOrder<stltest::Ascending> {
  static constexpr bool descending = false;
};
