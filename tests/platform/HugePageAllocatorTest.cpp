//===- HugePageAllocatorTest.cpp - Large buffers on huge pages ------------===//

#include "platform/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

TEST(HugePageAllocator, LargeBuffersLieOnHugePagesAndKeepTheirValuesThroughGrowth) {
  // Grown across the huge page size by doubling, then reserved at once: the
  // values survive every move, and each large buffer starts on a huge page
  // (the kernel can back only whole aligned huge pages).
  const size_t count = 3 * kHugePageBytes / sizeof(uint64_t) + 7;
  CHugePageVector<uint64_t> grown;
  for (size_t i = 0; i < count; ++i) {
    grown.push_back(i * 3);
    if (grown.capacity() * sizeof(uint64_t) >= kHugePageBytes) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(grown.data()) % kHugePageBytes, 0u) << "at " << i;
    }
  }
  CHugePageVector<uint64_t> reserved;
  reserved.reserve(count);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(reserved.data()) % kHugePageBytes, 0u);
  reserved.assign(grown.begin(), grown.end());
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(reserved[i], i * 3) << "at " << i;
  // A small buffer comes from the ordinary heap and works the same way.
  CHugePageVector<uint64_t> small(100);
  std::iota(small.begin(), small.end(), 0);
  EXPECT_EQ(std::accumulate(small.begin(), small.end(), uint64_t(0)), 4950u);
}

} // namespace
