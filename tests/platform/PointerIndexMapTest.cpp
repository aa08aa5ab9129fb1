//===- PointerIndexMapTest.cpp - Pointers to indices, in one flat table ---===//

#include "platform/PointerIndexMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(PointerIndexMap, FindsEveryKeyAcrossGrowthAndNoOther) {
  // Keys at the strides of pooled objects (8 to 112 bytes) and of chunks
  // far apart, each map grown on the way or reserved at once.
  struct SCase {
    uintptr_t stride;
    size_t count;
    bool reserve;
  } cases[] = {{8, 1000, false}, {112, 50000, false}, {112, 50000, true},
               {uintptr_t(1) << 21, 3000, false}, {64, 1, true}};
  for (const SCase &c : cases) {
    CPointerIndexMap map;
    if (c.reserve)
      map.Reserve(c.count);
    const uintptr_t base = uintptr_t(1) << 40;
    auto key = [&](size_t i) { return reinterpret_cast<const void *>(base + i * c.stride); };
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(map.Find(key(i)), nullptr) << "stride " << c.stride << ", key " << i;
      map.Insert(key(i), uint32_t(i * 3 + 1));
    }
    EXPECT_EQ(map.Size(), c.count);
    for (size_t i = 0; i < c.count; ++i) {
      const uint32_t *found = map.Find(key(i));
      ASSERT_NE(found, nullptr) << "stride " << c.stride << ", key " << i;
      EXPECT_EQ(*found, uint32_t(i * 3 + 1));
    }
    // Keys between and after the stored ones are not there.
    EXPECT_EQ(map.Find(reinterpret_cast<const void *>(base + 1)), nullptr);
    EXPECT_EQ(map.Find(key(c.count)), nullptr);
  }
  EXPECT_EQ(CPointerIndexMap().Find(&cases), nullptr) << "an empty map holds nothing";
}

} // namespace
