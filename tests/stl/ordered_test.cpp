#include "stl/ordered.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The answer of std::upper_bound for every value around the range's, from
// every hint: sorted ranges with runs of equal values, of every length up to
// 40 (past the steps the search doubles), empty too.
TEST(OrderedTest, UpperBoundFromAnyHintIsUpperBound) {
  uint32_t state = 5;
  for (int length = 0; length <= 40; ++length) {
    std::vector<int> v;
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      v.push_back(int((state >> 16) % 30));
    }
    std::sort(v.begin(), v.end());
    for (size_t hint = 0; hint <= v.size(); ++hint)
      for (int value = -1; value <= 31; ++value) {
        const auto expected = std::upper_bound(v.begin(), v.end(), value);
        const auto found = stl::upperBoundFrom(v.begin(), v.end(), v.begin() + long(hint), value, std::less<int>());
        ASSERT_EQ(found - v.begin(), expected - v.begin()) << "length " << length << " hint " << hint << " value "
                                                           << value;
      }
  }
}

}  // namespace
