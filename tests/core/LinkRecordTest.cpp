// Tests of the link's archive record: the bytes of version 23, reading every
// older version with its fix-ups, and damaged records.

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
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// Restores the process-wide file version and link defaults after a test.
class LinkRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedVersion = GetFileVersion();
    m_savedDefaults = CLink::GetDefaults();
  }
  void TearDown() override {
    SetFileVersion(m_savedVersion);
    CLink restore;
    restore.SetOwnWeight(m_savedDefaults.weight);
    restore.SetLength(m_savedDefaults.length);
    restore.m_locked = m_savedDefaults.locked;
    restore.m_displayWeight = m_savedDefaults.displayWeight;
    restore.SetAsDefault();
  }

  static std::vector<uint8_t> Store(CLink &link) { return StoreRecord(link); }

  /// Reads \p bytes into \p link as a record of file \p version; returns the
  /// number of bytes the record took.
  static uint64_t Load(const std::vector<uint8_t> &bytes, int32_t version, CLink &link) {
    SetFileVersion(version);
    return LoadRecord(bytes, link);
  }

  int32_t m_savedVersion = kNoFileVersion;
  SLinkDefaults m_savedDefaults;
};

// A file that cannot tell how many bytes it still holds, as a transforming
// (decrypting) file cannot; the archive then cannot check counts up front.
class CUnsizedMemFile : public CMemFile {
public:
  using CMemFile::CMemFile;
  std::optional<uint64_t> GetReadLimit() const override { return std::nullopt; }
};

//===----------------------------------------------------------------------===//
// Version 23
//===----------------------------------------------------------------------===//

TEST_F(LinkRecordTest, DefaultLinkIsWrittenAsTheRecordTableSays) {
  CLink link;
  ByteBuilder expected;
  expected.U8(0)   // base: lock byte
      .I32(0)      // base: shared-weight ID
      .I32(0)      // 1 target ID
      .I32(0)      // 2 source ID
      .F64(0.5)    // 3 weight
      .U8(0)       // 4 displayWeight
      .U16(1)      // 5 delay line count ...
      .F64(0.0)    //   ... and its one slot
      .I32(0)      // 6 ring index
      .F64(0.0)    // 7 current value
      .F64(0.0)    // 8 previous value
      .I32(1)      // 9 activity countdown
      .U8(2)       // 10 count of teacher values
      .F64(0.0)    // 11 RPROP gradient
      .F64(0.0);   //    RPROP update
  EXPECT_EQ(Store(link), expected.Get());

  CLink read;
  read.SetOwnWeight(-3.0);
  read.SetLength(5);
  EXPECT_EQ(Load(expected.Get(), kCurrentFileVersion, read), expected.Size());
  EXPECT_TRUE(read.IsEqual(link));
}

TEST_F(LinkRecordTest, LinkInTransitIsWrittenFieldByFieldAndReadBackEqual) {
  CLink link;
  link.m_locked = true;
  link.m_sharedWeightID = 9;
  link.m_targetID = 4;
  link.m_sourceID = 3;
  link.SetOwnWeight(-1.25);
  link.m_displayWeight = true;
  link.SetLength(3);
  link.Transport(1.5);
  link.Transport(2.5);
  link.SetRpropGradient(0.125);
  link.SetRpropUpdate(0.0625);

  ByteBuilder expected;
  expected.U8(1).I32(9).I32(4).I32(3).F64(-1.25).U8(1).U16(3).F64(1.5).F64(2.5).F64(0.0)
      .I32(2).F64(0.0).F64(0.0).I32(4).U8(2).F64(0.125).F64(0.0625);
  EXPECT_EQ(Store(link), expected.Get());

  CLink read;
  Load(expected.Get(), kCurrentFileVersion, read);
  EXPECT_TRUE(read.IsEqual(link));
  EXPECT_EQ(read.GetRpropGradient(), 0.125);
  EXPECT_EQ(read.GetRpropUpdate(), 0.0625);
  // The restored link resumes thinking with the values in transit.
  read.Transport(0.0);
  EXPECT_EQ(read.GetCurrentValue(), 1.5);
}

TEST_F(LinkRecordTest, StoredWeightIsTheOwnWeightWhileShared) {
  CSharedWeight shared;
  shared.m_id = 5;
  shared.m_sharedValue = 7.0;
  CLink link;
  link.SetOwnWeight(0.25);
  shared.AddSharer(&link);
  std::vector<uint8_t> bytes = Store(link);
  double stored = 0.0;
  std::memcpy(&stored, bytes.data() + 13, sizeof stored);
  EXPECT_EQ(stored, 0.25);
  int32_t id = 0;
  std::memcpy(&id, bytes.data() + 1, sizeof id);
  EXPECT_EQ(id, 5);
  link.UnshareValue();
}

TEST_F(LinkRecordTest, ObjectRecordCarriesTheClassNameAndSchema23) {
  CLink link;
  ByteBuilder expected;
  expected.NewClass("CLink", 23).Append(Store(link));
  EXPECT_EQ(StoreObject(link), expected.Get());
}

//===----------------------------------------------------------------------===//
// Older versions
//===----------------------------------------------------------------------===//

/// The values of the fixtures; all exact in float.
struct SFixture {
  uint8_t locked = 1;
  int32_t sharedWeightID = 7;
  int32_t targetID = 12;
  int32_t sourceID = 11;
  double weight = 0.75;
  uint8_t displayWeight = 1;
  std::vector<double> slots{1.5, -2.5, 3.25};
  int32_t ringIndex = 2;
  double currentValue = 3.25;
  double previousValue = -2.5;
  int32_t activityCountdown = 4;
  std::vector<double> rprop{0.125, 0.375};
};

/// Builds the record of file \p version from the record tables: the base part
/// (lock byte; shared-weight ID from version 19), then what the version
/// carries, floats before version 14.
std::vector<uint8_t> BuildRecord(int32_t version, const SFixture &f) {
  ByteBuilder b;
  bool asFloat = version < 14;
  auto real = [&](double v) { b.Real(v, asFloat); };
  b.U8(f.locked);
  if (version >= 19)
    b.I32(f.sharedWeightID);
  if (version == 0 || version > 23)
    return b.Get();
  b.I32(f.targetID).I32(f.sourceID);
  real(f.weight);
  b.U8(f.displayWeight);
  if (version < 3)
    return b.Get();
  b.U16(uint16_t(f.slots.size()));
  for (double v : f.slots)
    real(v);
  b.I32(f.ringIndex);
  real(f.currentValue);
  real(f.previousValue);
  b.I32(f.activityCountdown);
  if (version < 13)
    return b.Get();
  b.U8(uint8_t(f.rprop.size()));
  for (double v : f.rprop)
    real(v);
  return b.Get();
}

class LinkVersionTest : public LinkRecordTest,
                        public ::testing::WithParamInterface<int32_t> {};

TEST_P(LinkVersionTest, ReadsWhatTheVersionCarries) {
  int32_t version = GetParam();
  // Fields a version does not carry keep the defaults in force while loading.
  CLink defaults;
  defaults.SetLength(2);
  defaults.SetAsDefault();

  SFixture f;
  std::vector<uint8_t> bytes = BuildRecord(version, f);
  CLink link;
  EXPECT_EQ(Load(bytes, version, link), bytes.size());

  EXPECT_TRUE(link.m_locked);
  EXPECT_EQ(link.m_sharedWeightID, version >= 19 ? 7 : 0);
  bool unknown = version == 0 || version > 23;
  EXPECT_EQ(link.m_targetID, unknown ? 0 : 12);
  EXPECT_EQ(link.m_sourceID, unknown ? 0 : 11);
  EXPECT_EQ(link.GetOwnWeight(), unknown ? 0.5 : 0.75);
  EXPECT_EQ(link.m_displayWeight, !unknown);

  bool transport = !unknown && version >= 3;
  if (transport) {
    ASSERT_EQ(link.GetLength(), 3);
    EXPECT_EQ(std::vector<double>(link.GetDelayLine().begin(), link.GetDelayLine().end()),
              f.slots);
    EXPECT_EQ(link.GetRingIndex(), 2);
    EXPECT_EQ(link.GetCurrentValue(), 3.25);
    EXPECT_EQ(link.GetPreviousValue(), -2.5);
    EXPECT_EQ(link.GetActivityCountdown(), 4);
  } else {
    // The default length and an empty transport state.
    ASSERT_EQ(link.GetLength(), 2);
    EXPECT_EQ(link.GetDelayLine()[0], 0.0);
    EXPECT_EQ(link.GetDelayLine()[1], 0.0);
    EXPECT_EQ(link.GetRingIndex(), 0);
    EXPECT_EQ(link.GetCurrentValue(), 0.0);
    EXPECT_EQ(link.GetActivityCountdown(), 1);
  }

  bool rprop = !unknown && version >= 13;
  EXPECT_EQ(link.GetRpropGradient(), rprop ? 0.125 : 0.0);
  EXPECT_EQ(link.GetRpropUpdate(), rprop ? 0.375 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, LinkVersionTest,
                         ::testing::Values(kNoFileVersion, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24));

TEST_F(LinkRecordTest, SchemaOfTheObjectRecordBecomesTheFileVersion) {
  struct Case {
    uint16_t schema;
    int32_t length;
    double rpropGradient;
  };
  for (Case c : {Case{2, 1, 0.0}, Case{12, 3, 0.0}, Case{13, 3, 0.125}, Case{23, 3, 0.125}}) {
    SCOPED_TRACE(c.schema);
    SetFileVersion(kCurrentFileVersion);
    ByteBuilder b;
    b.NewClass("CLink", c.schema).Append(BuildRecord(c.schema, SFixture()));
    std::unique_ptr<CLink> link = LoadObject<CLink>(b.Get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(GetFileVersion(), c.schema);
    EXPECT_EQ(link->GetLength(), c.length);
    EXPECT_EQ(link->GetRpropGradient(), c.rpropGradient);
    EXPECT_EQ(link->GetOwnWeight(), 0.75);
  }
}

TEST_F(LinkRecordTest, TeacherValueCountDecidesHowManyAreRead) {
  // Count 0 and 1 read that many; counts above 2 fill both and skip the rest,
  // so the record after them still lines up.
  struct Case {
    int32_t version;
    std::vector<double> values;
    double gradient;
    double update;
  };
  const Case cases[] = {
      {13, {}, 0.0, 0.0},         {13, {0.5}, 0.5, 0.0},
      {13, {0.5, 1.5, 9.0}, 0.5, 1.5}, {23, {}, 0.0, 0.0},
      {23, {0.5}, 0.5, 0.0},      {23, {0.5, 1.5, 9.0, 10.0}, 0.5, 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " with " << c.values.size());
    SFixture f;
    f.rprop = c.values;
    std::vector<uint8_t> bytes = BuildRecord(c.version, f);
    CLink link;
    EXPECT_EQ(Load(bytes, c.version, link), bytes.size());
    EXPECT_EQ(link.GetRpropGradient(), c.gradient);
    EXPECT_EQ(link.GetRpropUpdate(), c.update);
  }
}

//===----------------------------------------------------------------------===//
// Damaged records
//===----------------------------------------------------------------------===//

TEST_F(LinkRecordTest, DelayLineWithoutSlotsReadsAsLengthOne) {
  for (int32_t version : {12, 23}) {
    SCOPED_TRACE(version);
    SFixture f;
    f.slots.clear();
    f.ringIndex = 0;
    CLink link;
    link.SetLength(4);
    std::vector<uint8_t> bytes = BuildRecord(version, f);
    EXPECT_EQ(Load(bytes, version, link), bytes.size());
    ASSERT_EQ(link.GetLength(), 1);
    ASSERT_EQ(link.GetDelayLine().size(), 1u);
    EXPECT_EQ(link.GetDelayLine()[0], 0.0);
    link.Transport(2.0);
    EXPECT_EQ(link.GetCurrentValue(), 2.0);
  }
}

TEST_F(LinkRecordTest, RingIndexOutsideTheLineAndNegativeCountdownAreRepaired) {
  for (int32_t ring : {3, 100, -1, INT32_MIN}) {
    SCOPED_TRACE(ring);
    SFixture f;
    f.ringIndex = ring;
    f.activityCountdown = -7;
    CLink link;
    Load(BuildRecord(23, f), 23, link);
    EXPECT_EQ(link.GetRingIndex(), 0);
    EXPECT_EQ(link.GetActivityCountdown(), 0);
    // Transport works inside the line.
    link.Transport(4.0);
    link.Transport(5.0);
    link.Transport(6.0);
    EXPECT_EQ(link.GetCurrentValue(), 4.0);
  }
}

TEST_F(LinkRecordTest, RecordTruncatedAtEveryByteRaisesEndOfFile) {
  for (int32_t version : {2, 12, 13, 18, 23}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    ForEachTruncation(BuildRecord(version, SFixture()), [&](const std::vector<uint8_t> &cut) {
      CLink link;
      link.SetLength(2);
      link.Transport(1.0);
      ExpectArchiveException([&] { Load(cut, version, link); }, CArchiveException::endOfFile);
      // The delay line is either the old one or the new one, never torn.
      ASSERT_EQ(link.GetDelayLine().size(), size_t(link.GetLength()));
      EXPECT_LT(link.GetRingIndex(), link.GetLength());
    });
  }
}

TEST_F(LinkRecordTest, AbsurdDelayLineCountIsRefusedWithoutAllocating) {
  struct Case {
    uint32_t count;
    bool sizedFile;
    CArchiveException::ECause cause;
  };
  const Case cases[] = {
      {0x7FFFFFFFu, true, CArchiveException::endOfFile},   // more than the file holds
      {0xFFFFFFFEu, false, CArchiveException::genericException}, // beyond any link length
      {uint32_t(CLink::kMaxLength) + 1, false, CArchiveException::genericException},
      {1000000u, false, CArchiveException::endOfFile},     // the data ends early
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    ByteBuilder b;
    b.U8(0).I32(0).I32(1).I32(2).F64(0.5).U8(0).U16(0xFFFF).U32(c.count).F64(1.0).F64(2.0);
    CLink link;
    SetFileVersion(23);
    std::unique_ptr<CMemFile> file = c.sizedFile ? std::make_unique<CMemFile>(b.Get())
                                                 : std::make_unique<CUnsizedMemFile>(b.Get());
    CArchive ar(file.get(), CArchive::load);
    try {
      link.Serialize(ar);
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    EXPECT_EQ(link.GetLength(), 1);
  }
}

} // namespace
