// Tests of CSharedWeight: construction, the record of every file version,
// sharing a value between links, and damaged records.

#include "core/GraphObj.h"
#include "core/Link.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how a shared weight keeps its value, binds links to itself, and turns into bytes and
// back. Links attached with AddSharer read and change one common value, and most records are built
// by hand with ByteBuilder, so that the expected layout is spelled out here. The file version is
// global state that Load sets before each read, so the fixture saves it in SetUp and puts it back
// in TearDown.
class SharedWeightTest : public ::testing::Test {
protected:
  void SetUp() override { m_savedVersion = GetFileVersion(); }
  void TearDown() override { SetFileVersion(m_savedVersion); }

  static std::vector<uint8_t> Store(CSharedWeight &shared) { return StoreRecord(shared); }
  /// Reads \p bytes as a record of file \p version; returns the bytes taken.
  static uint64_t Load(const std::vector<uint8_t> &bytes, int32_t version,
                       CSharedWeight &shared) {
    SetFileVersion(version);
    return LoadRecord(bytes, shared);
  }

  int32_t m_savedVersion = kNoFileVersion;
};

TEST_F(SharedWeightTest, NewAndCopied) {
  CSharedWeight fresh;
  EXPECT_EQ(fresh.GetID(), 0);
  EXPECT_EQ(fresh.GetValue(), 0.0);
  EXPECT_TRUE(fresh.GetSharers().empty());

  CSharedWeight source;
  source.m_id = 12;
  source.m_sharedValue = 0.25;
  source.m_locked = true;
  source.m_sharedWeightID = 3;
  source.m_selected = true;
  source.m_extraSelected = true;
  CLink link;
  source.AddSharer(&link);
  CSharedWeight copy(source);
  EXPECT_EQ(copy.GetID(), 12);
  EXPECT_EQ(copy.GetValue(), 0.25);
  EXPECT_TRUE(copy.m_locked);
  EXPECT_EQ(copy.m_sharedWeightID, 3);
  EXPECT_FALSE(copy.m_selected);
  EXPECT_FALSE(copy.m_extraSelected);
  EXPECT_TRUE(copy.GetSharers().empty());
  link.UnshareValue();
}

TEST_F(SharedWeightTest, SetValueStoresUnclampedWhileLinksClamp) {
  CSharedWeight shared;
  shared.SetValue(1e40);
  EXPECT_EQ(shared.GetValue(), 1e40);

  CLink link;
  shared.AddSharer(&link);
  link.SetValue(1e40);
  // The shared weight took 1e40 as it was, but a write through a bound link is first cut to the
  // largest finite float and then lands in the shared value.
  EXPECT_EQ(shared.GetValue(), 3.4028234663852886e38);
  link.UnshareValue();
}

TEST_F(SharedWeightTest, SharersFollowTheBinding) {
  CSharedWeight first, second;
  first.m_id = 1;
  second.m_id = 2;
  first.m_sharedValue = 0.5;
  CLink a, b;
  first.AddSharer(&a);
  first.AddSharer(&b);
  first.AddSharer(&a); // once only
  ASSERT_EQ(first.GetSharers().size(), 2u);
  EXPECT_EQ(a.GetSharedWeight(), &first);
  EXPECT_EQ(a.m_sharedWeightID, 1);

  // Changing one sharer's weight changes what every sharer reads.
  a.ChangeWeight(0.25);
  // first held 0.5 and a added 0.25, so b reads 0.75 without being touched.
  EXPECT_EQ(b.GetValue(), 0.75);

  // Binding to another shared weight leaves the first.
  second.AddSharer(&a);
  EXPECT_EQ(first.GetSharers(), std::vector<CGraphObj *>{&b});
  EXPECT_EQ(second.GetSharers(), std::vector<CGraphObj *>{&a});
  EXPECT_EQ(a.m_sharedWeightID, 2);

  b.UnshareValue();
  EXPECT_TRUE(first.GetSharers().empty());
  EXPECT_EQ(b.GetSharedWeight(), nullptr);
  EXPECT_EQ(b.m_sharedWeightID, 0);
  // The shared value is 0.75 by now, so 0.5 cannot have come from first.
  EXPECT_EQ(b.GetValue(), 0.5); // its own weight again
  a.UnshareValue();
}

TEST_F(SharedWeightTest, StoresTheNewestRecordWhateverVersionWasReadLast) {
  CSharedWeight shared;
  shared.m_locked = true;
  shared.m_id = 42;
  shared.m_sharedValue = -1.5;
  ByteBuilder expected;
  // Lock flag, bound ID, own ID and value take 1 + 4 + 4 + 8 = 17 bytes.
  expected.U8(1).I32(0).I32(42).F64(-1.5);
  for (int32_t version : {19, 20, 23}) {
    SetFileVersion(version);
    EXPECT_EQ(Store(shared), expected.Get());
  }
}

TEST_F(SharedWeightTest, ReadsWhatTheVersionCarries) {
  struct Case {
    int32_t version;
    bool base;
    bool values;
  };
  // The values begin with version 19 and the base part with version 21, so the rows sit on both
  // sides of each step. Where a part is absent the object must keep its defaults, 0 and unlocked.
  const Case cases[] = {
      {kNoFileVersion, false, false}, {1, false, false}, {18, false, false},
      {19, false, true},              {20, false, true}, {21, true, true},
      {22, true, true},               {23, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    ByteBuilder b;
    if (c.base)
      b.U8(1).I32(77);
    if (c.values)
      b.I32(8).F64(0.125);
    b.U8(0xEE); // the next record's first byte stays unread
    CSharedWeight shared;
    // Version 23 builds 5 + 12 + 1 = 18 bytes and takes 17, version 19 takes 12 of 13, and version
    // 18 takes none of its single byte.
    EXPECT_EQ(Load(b.Get(), c.version, shared), b.Size() - 1);
    EXPECT_EQ(shared.m_locked, c.base);
    EXPECT_EQ(shared.m_sharedWeightID, c.base ? 77 : 0);
    EXPECT_EQ(shared.GetID(), c.values ? 8 : 0);
    EXPECT_EQ(shared.GetValue(), c.values ? 0.125 : 0.0);
  }
}

TEST_F(SharedWeightTest, ObjectRecordIsReadByItsOwnSchema) {
  // A net whose element lists are empty leaves the version of an earlier file
  // in force; the shared weight's own schema decides.
  for (uint16_t schema : {19, 20, 21, 23}) {
    SCOPED_TRACE(schema);
    // The preset version lies on the other side of 21 from the schema, as in 19 against 23 or 23
    // against 20. A reader that followed it would skip the base part or read one that is not
    // there.
    SetFileVersion(schema >= 21 ? 19 : 23);
    ByteBuilder b;
    b.NewClass("CSharedWeight", schema);
    if (schema >= 21)
      b.U8(0).I32(0);
    b.I32(5).F64(2.5);
    std::unique_ptr<CSharedWeight> shared = LoadObject<CSharedWeight>(b.Get());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetID(), 5);
    EXPECT_EQ(shared->GetValue(), 2.5);
    EXPECT_EQ(GetFileVersion(), schema);
  }
}

TEST_F(SharedWeightTest, RoundTripThroughAnObjectRecord) {
  CSharedWeight shared;
  shared.m_id = 31;
  // Far beyond the range of a float, so the value survives only if the full double is stored and
  // read.
  shared.m_sharedValue = 1e300;
  shared.m_locked = true;
  std::unique_ptr<CSharedWeight> read = LoadObject<CSharedWeight>(StoreObject(shared));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetID(), 31);
  EXPECT_EQ(read->GetValue(), 1e300);
  EXPECT_TRUE(read->m_locked);
}

TEST_F(SharedWeightTest, TruncatedRecordRaisesEndOfFile) {
  ByteBuilder b;
  b.U8(0).I32(0).I32(5).F64(2.5);
  for (int32_t version : {20, 23}) {
    SCOPED_TRACE(version);
    // Before version 21 the record lacks the base part (5 bytes).
    size_t start = version >= 21 ? 0 : 5;
    std::vector<uint8_t> record(b.Get().begin() + ptrdiff_t(start), b.Get().end());
    ExpectEveryTruncationThrows(
        record,
        [version](const std::vector<uint8_t> &cut) {
          // Each cut gets a new object, so nothing read from another cut can carry over.
          CSharedWeight shared;
          Load(cut, version, shared);
        },
        CArchiveException::endOfFile);
  }
}

} // namespace
