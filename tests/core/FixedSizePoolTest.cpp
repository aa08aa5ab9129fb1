//===- FixedSizePoolTest.cpp - Blocks of one size from large chunks -------===//

#include "core/FixedSizePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(FixedSizePoolTest, BlocksAreDistinctAlignedAndReused) {
  CFixedSizePool pool(20);
  EXPECT_EQ(pool.GetBlockSize() % alignof(void *), 0u);
  EXPECT_GE(pool.GetBlockSize(), 20u);
  // More blocks than one chunk holds.
  std::vector<char *> blocks;
  for (int i = 0; i < 100000; ++i) {
    char *block = static_cast<char *>(pool.Allocate());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(void *), 0u);
    std::memset(block, i & 0xFF, pool.GetBlockSize());
    blocks.push_back(block);
  }
  std::sort(blocks.begin(), blocks.end());
  for (size_t i = 1; i < blocks.size(); ++i)
    ASSERT_GE(blocks[i] - blocks[i - 1], std::ptrdiff_t(pool.GetBlockSize())) << "overlap";
  // Every block but the lowest: its chunk stays with the pool.
  for (size_t i = 1; i < blocks.size(); ++i)
    pool.Free(blocks[i]);
  pool.Free(nullptr);
  if constexpr (!CFixedSizePool::UsesGlobalNew()) {
    // Freed blocks are handed out again before a chunk grows.
    std::set<char *> freed(blocks.begin() + 1, blocks.end());
    for (int i = 0; i < 1000; ++i)
      EXPECT_TRUE(freed.count(static_cast<char *>(pool.Allocate())));
  }
}

TEST(FixedSizePoolTest, ChunksWhoseBlocksAreAllFreedGoBack) {
  // 112-byte blocks over 20 MB fill chunks of several sizes.
  CFixedSizePool pool(112);
  std::vector<void *> blocks((20u << 20) / 112);
  for (void *&block : blocks)
    block = pool.Allocate();
  const size_t held = pool.GetHeldBytes();
  ASSERT_GE(held, blocks.size() * pool.GetBlockSize());

  // Every other block freed: no chunk is empty, and the holes are filled
  // again before the pool takes more.
  for (size_t i = 0; i < blocks.size(); i += 2)
    pool.Free(blocks[i]);
  if constexpr (!CFixedSizePool::UsesGlobalNew()) {
    EXPECT_EQ(pool.GetHeldBytes(), held);
  }
  for (size_t i = 0; i < blocks.size(); i += 2)
    blocks[i] = pool.Allocate();
  EXPECT_EQ(pool.GetHeldBytes(), held);

  // Everything freed, in an order that empties every chunk only at the end.
  std::mt19937 random(3);
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (void *block : blocks)
    pool.Free(block);
  EXPECT_EQ(pool.GetHeldBytes(), 0u);

  // The pool starts again with a small chunk, and blocks stay apart.
  void *first = pool.Allocate();
  void *second = pool.Allocate();
  EXPECT_NE(first, second);
  EXPECT_GT(pool.GetHeldBytes(), 0u);
  EXPECT_LE(pool.GetHeldBytes(), size_t(1) << 20);
  pool.Free(first);
  pool.Free(second);
  EXPECT_EQ(pool.GetHeldBytes(), 0u);
}

TEST(FixedSizePoolTest, GrowingChunksAndBlocksLargerThanAChunkHoldTheirBytes) {
  // 112-byte blocks over 20 MB fill chunks of several sizes, the larger ones
  // on huge pages; 3 MB blocks are larger than the first chunks.
  struct SCase {
    size_t blockSize;
    size_t count;
  };
  for (const SCase c : {SCase{112, (20u << 20) / 112}, SCase{3u << 20, 5}}) {
    SCOPED_TRACE(c.blockSize);
    CFixedSizePool pool(c.blockSize);
    std::vector<char *> blocks;
    for (size_t i = 0; i < c.count; ++i) {
      char *block = static_cast<char *>(pool.Allocate());
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
      block[0] = char(i);
      block[c.blockSize - 1] = char(i >> 8);
      blocks.push_back(block);
    }
    for (size_t i = 0; i < c.count; ++i)
      ASSERT_TRUE(blocks[i][0] == char(i) && blocks[i][c.blockSize - 1] == char(i >> 8)) << i;
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i)
      ASSERT_GE(blocks[i] - blocks[i - 1], std::ptrdiff_t(c.blockSize)) << "overlap";
  }
}

TEST(FixedSizePoolTest, ManyThreadsAllocateAndFreeAtOnce) {
  CFixedSizePool pool(sizeof(double) * 3);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  constexpr int kBlocks = 2000;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &failures, t] {
      std::vector<double *> mine;
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kBlocks; ++i) {
          auto *block = static_cast<double *>(pool.Allocate());
          block[0] = t;
          block[1] = i;
          block[2] = round;
          mine.push_back(block);
        }
        // Another thread writing into one of these blocks would show here.
        for (int i = 0; i < kBlocks; ++i) {
          const double *block = mine[size_t(i)];
          if (block[0] != t || block[1] != i || block[2] != round)
            ++failures[size_t(t)];
        }
        for (double *block : mine)
          pool.Free(block);
        mine.clear();
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

} // namespace
