// Tests of CSharedWeight: construction, the record of every file version,
// sharing a value between links, and damaged records.

#include "core/GraphObj.h"
#include "core/Link.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Builds expected record bytes field by field, little-endian.
class CRecordBytes {
public:
  template <class T> CRecordBytes &Put(T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
    return *this;
  }
  CRecordBytes &PutText(const std::string &text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

class SharedWeightTest : public ::testing::Test {
protected:
  void SetUp() override { m_savedVersion = GetFileVersion(); }
  void TearDown() override { SetFileVersion(m_savedVersion); }

  static std::vector<uint8_t> Store(CSharedWeight &shared) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    shared.Serialize(ar);
    ar.Close();
    return file.GetData();
  }
  /// Reads \p bytes as a record of file \p version; returns the bytes taken.
  static uint64_t Load(const std::vector<uint8_t> &bytes, int32_t version,
                       CSharedWeight &shared) {
    SetFileVersion(version);
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    shared.Serialize(ar);
    ar.Flush();
    return file.GetPosition();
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
  EXPECT_EQ(a.m_sharedWeight, &first);
  EXPECT_EQ(a.m_sharedWeightID, 1);

  // Changing one sharer's weight changes what every sharer reads.
  a.ChangeWeight(0.25);
  EXPECT_EQ(b.GetValue(), 0.75);

  // Binding to another shared weight leaves the first.
  second.AddSharer(&a);
  EXPECT_EQ(first.GetSharers(), std::vector<CGraphObj *>{&b});
  EXPECT_EQ(second.GetSharers(), std::vector<CGraphObj *>{&a});
  EXPECT_EQ(a.m_sharedWeightID, 2);

  b.UnshareValue();
  EXPECT_TRUE(first.GetSharers().empty());
  EXPECT_EQ(b.m_sharedWeight, nullptr);
  EXPECT_EQ(b.m_sharedWeightID, 0);
  EXPECT_EQ(b.GetValue(), 0.5); // its own weight again
  a.UnshareValue();
}

TEST_F(SharedWeightTest, StoresTheNewestRecordWhateverVersionWasReadLast) {
  CSharedWeight shared;
  shared.m_locked = true;
  shared.m_id = 42;
  shared.m_sharedValue = -1.5;
  CRecordBytes expected;
  expected.Put<uint8_t>(1).Put<int32_t>(0).Put<int32_t>(42).Put<double>(-1.5);
  for (int32_t version : {19, 20, 23}) {
    SetFileVersion(version);
    EXPECT_EQ(Store(shared), expected.Bytes());
  }
}

TEST_F(SharedWeightTest, ReadsWhatTheVersionCarries) {
  struct Case {
    int32_t version;
    bool base;
    bool values;
  };
  const Case cases[] = {
      {kNoFileVersion, false, false}, {1, false, false}, {18, false, false},
      {19, false, true},              {20, false, true}, {21, true, true},
      {22, true, true},               {23, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    CRecordBytes b;
    if (c.base)
      b.Put<uint8_t>(1).Put<int32_t>(77);
    if (c.values)
      b.Put<int32_t>(8).Put<double>(0.125);
    b.Put<uint8_t>(0xEE); // the next record's first byte stays unread
    CSharedWeight shared;
    EXPECT_EQ(Load(b.Bytes(), c.version, shared), b.Bytes().size() - 1);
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
    SetFileVersion(schema >= 21 ? 19 : 23);
    CRecordBytes b;
    b.Put<uint16_t>(0xFFFF).Put<uint16_t>(schema).Put<uint16_t>(13).PutText("CSharedWeight");
    if (schema >= 21)
      b.Put<uint8_t>(0).Put<int32_t>(0);
    b.Put<int32_t>(5).Put<double>(2.5);
    CMemFile file(b.Bytes());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CSharedWeight> shared(ar.ReadObjectAs<CSharedWeight>());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetID(), 5);
    EXPECT_EQ(shared->GetValue(), 2.5);
    EXPECT_EQ(GetFileVersion(), schema);
  }
}

TEST_F(SharedWeightTest, RoundTripThroughAnObjectRecord) {
  CSharedWeight shared;
  shared.m_id = 31;
  shared.m_sharedValue = 1e300;
  shared.m_locked = true;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&shared);
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<CSharedWeight> read(ar.ReadObjectAs<CSharedWeight>());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetID(), 31);
  EXPECT_EQ(read->GetValue(), 1e300);
  EXPECT_TRUE(read->m_locked);
}

TEST_F(SharedWeightTest, TruncatedRecordRaisesEndOfFile) {
  CRecordBytes b;
  b.Put<uint8_t>(0).Put<int32_t>(0).Put<int32_t>(5).Put<double>(2.5);
  for (int32_t version : {20, 23}) {
    const std::vector<uint8_t> &all = b.Bytes();
    size_t start = version >= 21 ? 0 : 5;
    for (size_t size = start; size < all.size(); ++size) {
      SCOPED_TRACE(testing::Message() << version << ": " << size);
      std::vector<uint8_t> cut(all.begin() + ptrdiff_t(start), all.begin() + ptrdiff_t(size));
      CSharedWeight shared;
      try {
        Load(cut, version, shared);
        ADD_FAILURE() << "no exception";
      } catch (const CArchiveException &e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
      }
    }
  }
}

} // namespace
