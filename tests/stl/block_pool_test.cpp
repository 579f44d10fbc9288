#include "stl/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

using Pool = stl::_blockpool<40, 8>;

// Blocks handed out at once never overlap and keep their alignment, across
// more than one chunk, and the blocks given back are handed out again.
TEST(BlockPoolTest, BlocksAreDistinctAlignedAndReused) {
  std::vector<unsigned char*> blocks;
  std::set<uintptr_t> seen;
  for (int i = 0; i < 5000; ++i) {
    auto* b = static_cast<unsigned char*>(Pool::allocate());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    for (int k = 0; k < 40; ++k) b[k] = static_cast<unsigned char>(i);
    blocks.push_back(b);
    seen.insert(reinterpret_cast<uintptr_t>(b));
  }
  ASSERT_EQ(seen.size(), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i)
    for (int k = 0; k < 40; ++k) ASSERT_EQ(blocks[i][k], static_cast<unsigned char>(i)) << i;
  for (unsigned char* b : blocks) Pool::release(b);
#if STL_BLOCK_POOL
  std::set<uintptr_t> again;
  for (int i = 0; i < 5000; ++i) again.insert(reinterpret_cast<uintptr_t>(Pool::allocate()));
  EXPECT_EQ(again, seen);
  for (uintptr_t b : again) Pool::release(reinterpret_cast<void*>(b));
#endif
}

// Threads allocate and free at once, and a block made on one thread may be
// freed on another.
TEST(BlockPoolTest, ThreadsShareNothingButMayHandBlocksOver) {
  std::vector<void*> handed(1000);
  std::thread maker([&] {
    for (void*& b : handed) b = Pool::allocate();
  });
  std::thread churner([] {
    for (int round = 0; round < 50; ++round) {
      std::vector<void*> mine(500);
      for (void*& b : mine) b = Pool::allocate();
      for (void* b : mine) Pool::release(b);
    }
  });
  maker.join();
  churner.join();
  std::set<void*> distinct(handed.begin(), handed.end());
  EXPECT_EQ(distinct.size(), handed.size());
  for (void* b : handed) Pool::release(b);
}

}  // namespace
