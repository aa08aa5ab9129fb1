//===- ByteFifoTest.cpp - Tests of the byte ring buffer -------------------===//

#include "platform/ByteFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Values rise by one and wrap from 255 to 0, so a lost, repeated or swapped byte shows in a
// comparison.
std::vector<uint8_t> Sequence(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(ByteFifoTest, NewBufferIsEmpty) {
  CByteFifo fifo(8);
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetFree(), 8u);
  uint8_t byte = 0;
  EXPECT_EQ(fifo.Get(&byte, 1), 0u);
}

TEST(ByteFifoTest, PutOverFreeSpaceStoresWhatFitsAndWrapsInOrder) {
  CByteFifo fifo(8);
  // Move both positions near the end of the storage: 5 bytes held, 3 free.
  const auto first = Sequence(7, 1);
  ASSERT_EQ(fifo.Put(first.data(), first.size()), 7u);
  uint8_t dropped[2];
  ASSERT_EQ(fifo.Get(dropped, 2), 2u);
  ASSERT_EQ(fifo.GetCount(), 5u);

  // Continues the values where the first put ended: of 8..17 only 8, 9 and 10 fit into the 3 free
  // bytes, so held and new bytes form one sequence.
  const auto more = Sequence(10, 8);
  EXPECT_EQ(fifo.Put(more.data(), more.size()), 3u);
  EXPECT_EQ(fifo.GetCount(), 8u);
  EXPECT_EQ(fifo.GetFree(), 0u);
  EXPECT_EQ(fifo.Put(more.data(), 1), 0u);

  std::vector<uint8_t> out(16, 0);
  // Asks for 16 with 8 held; the return value, not the requested size, says how much of out is
  // valid.
  ASSERT_EQ(fifo.Get(out.data(), out.size()), 8u);
  out.resize(8);
  EXPECT_EQ(out, Sequence(8, 3)); // 3..7 from the first put, 8..10 after
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetFree(), 8u);
}

TEST(ByteFifoTest, ClearEmptiesTheBuffer) {
  CByteFifo fifo(4);
  const auto bytes = Sequence(3, 0);
  fifo.Put(bytes.data(), bytes.size());
  fifo.Clear();
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetFree(), 4u);
  // Four of six bytes stored shows that the whole capacity is usable again. The temporary vector
  // lives until the full expression ends, so its data stays valid during the call.
  EXPECT_EQ(fifo.Put(Sequence(6, 0).data(), 6), 4u);
}

TEST(ByteFifoTest, NullPointersMoveNothing) {
  CByteFifo fifo(4);
  EXPECT_EQ(fifo.Put(nullptr, 3), 0u);
  // One byte is held so that the null Get has something it could take; the count staying 1 shows
  // that it consumed nothing.
  const uint8_t byte = 1;
  fifo.Put(&byte, 1);
  EXPECT_EQ(fifo.Get(nullptr, 1), 0u);
  EXPECT_EQ(fifo.GetCount(), 1u);
}

// Long mixed traffic against a plain queue: every wrap position is crossed
// with pieces of many sizes.
TEST(ByteFifoTest, MixedTrafficMatchesAQueue) {
  CByteFifo fifo(13);
  std::deque<uint8_t> model;
  uint8_t next = 0;
  // Both lists hold 0, the exact capacity 13 and 20, which is above it. With 8 and 9 entries, a
  // pairing of sizes repeats only after 72 rounds.
  const size_t putSizes[] = {1, 5, 13, 0, 7, 20, 2, 11};
  const size_t getSizes[] = {3, 0, 13, 1, 8, 6, 20, 4, 2};
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> in(putSizes[round % 8]);
    for (auto &b : in)
      b = next++;
    const size_t stored = fifo.Put(in.data(), in.size());
    // Must be taken before the insert below, while the model still has the fill level that Put
    // saw.
    const size_t room = 13 - model.size();
    ASSERT_EQ(stored, std::min(in.size(), room));
    model.insert(model.end(), in.begin(), in.begin() + stored);
    // Takes back the values that were not stored, so the stream has no gap. In round 2 the buffer
    // holds 5, so 8 of 13 bytes fit: next goes from 6 to 19 and back to 14.
    next = static_cast<uint8_t>(next - (in.size() - stored));

    std::vector<uint8_t> out(getSizes[round % 9]);
    const size_t taken = fifo.Get(out.data(), out.size());
    ASSERT_EQ(taken, std::min(out.size(), model.size()));
    for (size_t i = 0; i < taken; ++i) {
      ASSERT_EQ(out[i], model.front());
      model.pop_front();
    }
    ASSERT_EQ(fifo.GetCount(), model.size());
    ASSERT_EQ(fifo.GetFree(), 13 - model.size());
  }
}

// One producer thread and one consumer thread at once, without a lock: every
// byte arrives once, in order (the ThreadSanitizer build checks the hand-over
// of the positions and the bytes).
TEST(ByteFifoTest, OneProducerAndOneConsumerThreadPassEveryByteInOrder) {
  // 61 is less than two chunks of 37, so a put can store just part of its chunk.
  CByteFifo fifo(61);
  constexpr size_t kTotal = 200000;
  std::thread producer([&fifo] {
    uint8_t chunk[37];
    size_t sent = 0;
    while (sent < kTotal) {
      const size_t want = std::min(sizeof(chunk), kTotal - sent);
      // A byte's value follows from its stream position alone, so the consumer can check it
      // without sharing anything but the fifo.
      for (size_t i = 0; i < want; ++i)
        chunk[i] = static_cast<uint8_t>((sent + i) % 251);
      const size_t stored = fifo.Put(chunk, want);
      // Advances by what was stored; the refused tail is built again from the same positions on
      // the next turn.
      sent += stored;
      if (stored == 0)
        std::this_thread::yield();
    }
  });
  size_t received = 0;
  // Collected here and checked after the join: an ASSERT that returned from inside the loop would
  // destroy a joinable thread, which terminates the program.
  bool inOrder = true;
  uint8_t buffer[29];
  while (received < kTotal) {
    const size_t taken = fifo.Get(buffer, sizeof(buffer));
    for (size_t i = 0; i < taken; ++i)
      inOrder = inOrder && buffer[i] == static_cast<uint8_t>((received + i) % 251);
    received += taken;
    if (taken == 0)
      std::this_thread::yield();
  }
  // The thread holds a reference to fifo, so it must end before fifo goes out of scope.
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(fifo.GetCount(), 0u);
}

} // namespace
