//===- NeuronRecordTest.cpp - Neuron record, defaults, copy, comparison ---===//
//
// The expected bytes are built here from the neuron's record table, field by
// field, independently of CNeuron::Serialize.
//
//===----------------------------------------------------------------------===//

#include "core/HostAddress.h"
#include "core/LaunchProgram.h"
#include "core/Neuron.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/OffCanvasPositions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The largest finite float with its sign turned, written as the double it converts to exactly, so
// that a loaded limit can be compared with EXPECT_EQ and needs no tolerance.
constexpr double kNegFltMax = -3.4028234663852886e38;

/// The values a fixture record carries; chosen so that no fix-up applies
/// and every value is exact as a float.
struct SFixture {
  bool locked = true;
  int32_t sharedWeightID = 77;
  int32_t id = 12;
  std::string name = "Cell 12";
  uint8_t neuronType = NT_OUTPUT;
  uint8_t actFunc = AF_SOFTPLUS;
  uint8_t outputFireLevel = OFL_1;
  double act = 0.25;
  double actThres = -0.75;
  int32_t layerIndex = 3;
  double expLogistic = 2.5;
  double parmTanHyp = 1.5;
  int32_t x = 120, y = 340;
  uint8_t displayAct = 0;
  double actSustain = 0.5;
  double fireThresLow = 0.125;
  double fireThresHi = 0.875;
  int32_t outputRecovTime = 4;
  int32_t recovCountdown = 2;
  uint8_t displayName = 0;
  // Mode 2 makes BuildRecord write the remote name, host address, remote ID and net input, so a
  // plain fixture covers the longest of the weblink branches.
  uint8_t weblinkMode = 2;
  // Written in mode 1 only. With the fixture's own mode 2 this value never reaches the record.
  double output = 0.625;
  std::string remoteName = "Remote 5";
  std::string hostIp = "10.0.0.7";
  int32_t hostPort = 4096;
  std::string hostName = "Lab";
  int32_t remoteID = 5;
  double netInput = -0.375;
  uint8_t launchOnFire = 1;
  std::string launchProgram = "/usr/bin/env";
  std::string launchArguments = "a \"b c\"";
  uint8_t isPixel = 1;
  uint16_t width = 60;
  uint8_t useNormalization = 1;
  double normRangeLow = -4.0;
  double normRangeHigh = 12.0;
  uint8_t allowTeacherOutputConnect = 0;
  uint8_t useActIgnoreVal = 1;
  double actIgnoreVal = 9.5;
  // Says how many reals follow the count byte. Tests set it to 0, 1 or 5 to move away from the
  // usual pair of gradient and update.
  uint8_t rpropCount = 2;
  double rpropGradient = 0.0625;
  double rpropUpdate = 0.03125;
  uint8_t inputFunc = IF_AVG;
  int32_t ownerGroupID = 31;
  double leakage = 0.25;
  double binDiffSlope = 8.0;
  uint8_t preferred = 1;
  double alphaElu = 0.5;
};

/// The record of file version \p version, written from the record table:
/// class header with \p version as schema, base record, neuron fields.
std::vector<uint8_t> BuildRecord(int version, const SFixture &f) {
  // The schema in the class header is how the reader learns the file version, so the same number
  // must steer each version test below. A mismatch would shift the fields that follow.
  ByteBuilder b;
  b.NewClass("CNeuron", unsigned(version));
  b.U8(f.locked ? 1 : 0);
  if (version >= 19)
    b.I32(f.sharedWeightID);
  // Most of the older reals change from single to double precision after version 13. The
  // exceptions carry their own limits: the activation changes after version 8, the normalisation
  // range after version 7, and the weblink reals are doubles from the start.
  const bool float13 = version <= 13;
  b.I32(f.id).Str(f.name).U8(f.neuronType).U8(f.actFunc).U8(f.outputFireLevel);
  // In versions 9 to 13 the activation is already a double while the threshold after it is still a
  // float, so the two calls cannot share one flag.
  b.Real(f.act, version <= 8);
  b.Real(f.actThres, float13);
  b.I32(f.layerIndex);
  b.Real(f.expLogistic, float13).Real(f.parmTanHyp, float13);
  b.I32(f.x).I32(f.y).U8(f.displayAct);
  if (version >= 3) {
    b.Real(f.actSustain, float13).Real(f.fireThresLow, float13).Real(f.fireThresHi, float13);
    b.I32(f.outputRecovTime).I32(f.recovCountdown).U8(f.displayName);
  }
  if (version >= 4) {
    b.U8(f.weblinkMode);
    if (f.weblinkMode == 1)
      b.F64(f.output);
    // Modes 1 and 2 are tested separately with no fallback, so mode 0 and an unknown mode such as
    // 3 write nothing between the mode byte and the launch flag.
    if (f.weblinkMode == 2) {
      // The host stands in a list: a count of one, then an object with its own class header. Its
      // schema is 23 whatever the neuron's version is, so an old neuron record contains a newer
      // nested schema.
      b.Str(f.remoteName).U16(1).NewClass("CHostAddress", 23);
      b.Str(f.hostName).Str(f.hostIp).I32(f.hostPort);
      b.I32(f.remoteID).F64(f.netInput);
    }
    b.U8(f.launchOnFire).Str(f.launchProgram).Str(f.launchArguments);
  }
  if (version >= 5)
    b.U8(f.isPixel);
  if (version >= 6)
    b.U16(f.width);
  if (version >= 7) {
    b.U8(f.useNormalization);
    // The range follows only when the flag byte is exactly 1. A byte of 2 is written without a
    // range, and the reader has to judge it the same way or it loses its place in the record.
    if (f.useNormalization == 1)
      b.Real(f.normRangeLow, version == 7).Real(f.normRangeHigh, version == 7);
  }
  if (version >= 11)
    b.U8(f.allowTeacherOutputConnect);
  if (version >= 12) {
    b.U8(f.useActIgnoreVal);
    if (f.useActIgnoreVal == 1)
      b.F64(f.actIgnoreVal);
  }
  if (version >= 13) {
    b.U8(f.rpropCount);
    // With a count of 5 the reals written are 0.0625, 0.03125, 1002, 1003 and 1004. The large
    // fillers are easy to tell from the fixture's values if a reader picks up the wrong ones.
    double values[2] = {f.rpropGradient, f.rpropUpdate};
    // Values beyond the first two belong to a later teacher state.
    for (unsigned i = 0; i < f.rpropCount; ++i)
      b.Real(i < 2 ? values[i] : 1000.0 + i, version == 13);
  }
  if (version >= 16)
    b.U8(f.inputFunc).I32(f.ownerGroupID);
  if (version >= 17)
    b.F64(f.leakage).F64(f.binDiffSlope);
  if (version >= 22)
    b.U8(f.preferred);
  if (version >= 23)
    b.F64(f.alphaElu);
  return b.Get();
}

// Neuron defaults, the current file version and the consent for loaded nets are state shared
// across tests, and loading or SetAsDefault changes parts of it. Resetting it on both sides of
// each test keeps the results independent of the order in which tests run.
class NeuronRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetNeuronDefaults();
    SetFileVersion(kNoFileVersion);
    SetLoadedNetLaunchConsent(false);
  }
  // GoogleTest also calls this after a failed ASSERT has left the test body early, so changed
  // defaults do not reach the next test.
  void TearDown() override {
    ResetNeuronDefaults();
    SetFileVersion(kNoFileVersion);
    SetLoadedNetLaunchConsent(false);
  }
};

//===----------------------------------------------------------------------===//
// The version-23 record
//===----------------------------------------------------------------------===//

TEST_F(NeuronRecordTest, DefaultNeuronWritesTheTableBytes) {
  CNeuron neuron;
  ByteBuilder b;
  b.NewClass("CNeuron", 23);
  b.U8(0).I32(0);                           // base: lock, shared-weight ID
  b.I32(0).Str("").U8(1).U8(0).U8(1);       // #1-#5: id, name, hidden, LOGISTIC, OFL_ACT
  b.F64(0.0).F64(0.0).I32(2147483647);      // #6-#8: act, threshold, layer not assigned
  b.F64(3.0).F64(3.0).I32(0).I32(0).U8(1);  // #9-#12
  b.F64(0.0).F64(0.0).F64(0.0);             // #13-#15
  b.I32(1).I32(0).U8(1).U8(0);              // #16-#19; mode 0: nothing at #20
  b.U8(0).Str("").Str("").U8(0).U16(45);    // #21-#25
  b.U8(0);                                  // #26, no #27
  b.U8(1).U8(0);                            // #28, #29, no #30
  // The count byte is 2 even for a neuron that was never taught; the writer stores both values as
  // zeros instead of writing a count of 0.
  b.U8(2).F64(0.0).F64(0.0);                // #31, #32
  b.U8(0).I32(0).F64(0.01).F64(100.0);      // #33-#36
  b.U8(0).F64(1.0);                         // #37, #38
  EXPECT_EQ(StoreObject(neuron), b.Get());

  // Loads the hand-built bytes, not the writer's output. A mistake made alike in writer and reader
  // would survive a round trip but not this.
  std::unique_ptr<CNeuron> back = LoadObject<CNeuron>(b.Get());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->IsEqual(neuron));
  // Loading leaves the record's schema behind as the current file version; SetUp had cleared it,
  // so the 23 can only come from this record.
  EXPECT_EQ(GetFileVersion(), 23);
}

TEST_F(NeuronRecordTest, EveryFieldSurvivesTheRoundTripInEveryWeblinkMode) {
  // Each mode stores a different set of weblink fields, so a value is set below only in the mode
  // whose record has a place for it.
  for (uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    CNeuron n;
    n.m_locked = true;
    n.m_sharedWeightID = 9;
    n.m_id = 4;
    n.m_name = "Neuron 4";
    n.m_neuronType = NT_OUTPUT;
    n.m_actFunc = AF_GELU;
    n.m_outputFireLevel = OFL_1;
    n.m_act = 0.1;
    n.m_actThres = -0.3;
    n.m_layerIndex = -1;
    n.m_expLogistic = 1.1;
    n.m_parmTanHyp = 2.2;
    n.m_position = CPoint(30000, 17);
    n.m_displayAct = false;
    n.m_actSustain = 0.9;
    n.m_fireThresLow = 0.2;
    n.m_fireThresHi = 0.7;
    n.m_outputRecovTime = 100000;
    n.m_recovCountdown = 3;
    n.m_displayName = false;
    n.SetWeblinkMode(mode);
    // IsEqual compares the output, but only a mode 1 record carries it. A value of 0.33 in mode 0
    // or 2 would be lost in storing and the comparison would fail.
    n.m_output = mode == 1 ? 0.33 : 0.0;
    if (mode == 2) {
      n.m_remoteNeuronName = "R";
      n.m_hostAddress = CHostAddress("192.168.1.2", 2050, "Peer");
      n.m_remoteNeuronID = 88;
      n.m_netInput = -1.25;
    }
    n.m_launchOnFire = true;
    // A length of 300 does not fit in a single byte, so this also exercises the longer form of the
    // stored text length.
    n.m_launchProgram = std::string(300, 'p'); // long texts are not cut
    n.m_launchArguments = "--x 'y z'";
    n.m_isPixel = true;
    n.m_width = 15;
    n.m_useNormalization = true;
    n.m_normRangeLow = -10.0;
    n.m_normRangeHigh = 10.0;
    n.m_allowTeacherOutputConnect = false;
    n.m_useActIgnoreVal = true;
    n.m_actIgnoreVal = 99.0;
    n.m_rpropGradient = 0.01;
    n.m_rpropUpdate = 0.02;
    n.m_inputFunc = IF_RAND;
    n.m_ownerGroupID = 5;
    n.m_leakage = 0.2;
    n.m_binDiffSlope = 7.0;
    n.m_PreferredContextCandidate = true;
    n.m_alphaElu = 2.5;

    std::unique_ptr<CNeuron> back = LoadObject<CNeuron>(StoreObject(n));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(n));
    // IsEqual ignores the host name, and the RPROP values and owner group ID are not among the
    // fields listed in IsEqualNoticesEveryComparedField. They need checks of their own here.
    EXPECT_EQ(back->m_hostAddress.m_name, n.m_hostAddress.m_name);
    // 0.01 has no exact float form. The exact match therefore also shows that version 23 keeps
    // this value in double precision.
    EXPECT_EQ(back->m_rpropGradient, 0.01);
    EXPECT_EQ(back->m_rpropUpdate, 0.02);
    EXPECT_EQ(back->m_ownerGroupID, 5);
    // Loading neither creates publishers nor sets the in-memory marks.
    EXPECT_FALSE(back->m_neuronPublisher);
    EXPECT_FALSE(back->m_extNeuronPublisher);
  }
}

TEST_F(NeuronRecordTest, WeblinkModeDecidesWhatStandsBetweenNameFlagAndLaunchFlag) {
  CNeuron local;
  CNeuron published;
  published.SetWeblinkMode(1);
  // Sizes are compared, not contents: both records hold the mode byte, and the published one adds
  // the output as one double, which makes the 8 bytes.
  size_t localSize = StoreObject(local).size();
  EXPECT_EQ(StoreObject(published).size(), localSize + 8);
}

TEST_F(NeuronRecordTest, SeveralExternalNeuronsShareTheHostAddressClass) {
  // An archive writes a class header in full once and refers back to it for later objects of that
  // class. BuildRecord stores one neuron with one host, so the back reference is exercised by
  // putting two such neurons into one archive.
  CNeuron a, b;
  for (CNeuron *n : {&a, &b}) {
    n->SetWeblinkMode(2);
    n->m_hostAddress = CHostAddress("1.2.3.4", 7, "H");
  }
  // Different ports show whether the second neuron got its own host object or the first one's
  // again.
  b.m_hostAddress.m_port = 8;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&a);
    ar.WriteObject(&b);
    // The storing archive is closed before the file is rewound, so that whatever it still buffers
    // is in the file when loading starts.
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  // Objects come back in the order in which they were written. The second read relies on the class
  // entries which the first one left in this same archive.
  std::unique_ptr<CNeuron> ra = ar.ReadNewObjectAs<CNeuron>();
  std::unique_ptr<CNeuron> rb = ar.ReadNewObjectAs<CNeuron>();
  EXPECT_EQ(ra->m_hostAddress.m_port, 7);
  EXPECT_EQ(rb->m_hostAddress.m_port, 8);
}

//===----------------------------------------------------------------------===//
// Older file versions
//===----------------------------------------------------------------------===//

TEST_F(NeuronRecordTest, EveryVersionReadsTheFieldsItCarriesAndKeepsDefaultsForTheRest) {
  const SFixture f;
  // Built right after SetUp has reset the defaults, so it holds the built-in values that a field
  // must keep when the record's version does not carry it.
  const CNeuron fresh;
  // Field -> first version whose record carries it (the record table).
  struct SField {
    const char *name;
    int since;
    // The fixture is passed in as an argument, so the lambdas capture nothing and the table can be
    // built once for all versions.
    std::function<bool(const CNeuron &, const SFixture &)> fromFile;
    std::function<bool(const CNeuron &, const CNeuron &)> asNew;
  };
// The member argument may be a path such as m_hostAddress.m_port, and its text doubles as the name
// in failure messages. The value argument is pasted into the first lambda, so it has to refer to
// the fixture as x.
#define KV_FIELD(member, since, value)                                                          \
  SField {                                                                                      \
    #member, since, [](const CNeuron &n, const SFixture &x) { return n.member == (value); },   \
        [](const CNeuron &n, const CNeuron &d) { return n.member == d.member; }                \
  }
  // m_output has no row, because the fixture's mode 2 leaves it out of the record in each version.
  // A newly stored field needs a row with its first version here and a matching branch in
  // BuildRecord.
  const std::vector<SField> fields = {
      KV_FIELD(m_locked, 1, x.locked),
      KV_FIELD(m_sharedWeightID, 19, x.sharedWeightID),
      KV_FIELD(m_id, 1, x.id),
      KV_FIELD(m_name, 1, x.name),
      KV_FIELD(m_neuronType, 1, x.neuronType),
      KV_FIELD(m_actFunc, 1, x.actFunc),
      KV_FIELD(m_outputFireLevel, 1, x.outputFireLevel),
      KV_FIELD(m_act, 1, x.act),
      KV_FIELD(m_actThres, 1, x.actThres),
      KV_FIELD(m_layerIndex, 1, x.layerIndex),
      KV_FIELD(m_expLogistic, 1, x.expLogistic),
      KV_FIELD(m_parmTanHyp, 1, x.parmTanHyp),
      KV_FIELD(m_position, 1, CPoint(x.x, x.y)),
      KV_FIELD(m_displayAct, 1, x.displayAct != 0),
      KV_FIELD(m_actSustain, 3, x.actSustain),
      KV_FIELD(m_fireThresLow, 3, x.fireThresLow),
      KV_FIELD(m_fireThresHi, 3, x.fireThresHi),
      KV_FIELD(m_outputRecovTime, 3, x.outputRecovTime),
      KV_FIELD(m_recovCountdown, 3, x.recovCountdown),
      KV_FIELD(m_displayName, 3, x.displayName != 0),
      KV_FIELD(m_weblinkMode, 4, x.weblinkMode),
      KV_FIELD(m_remoteNeuronName, 4, x.remoteName),
      KV_FIELD(m_hostAddress.m_ipAddress, 4, x.hostIp),
      KV_FIELD(m_hostAddress.m_port, 4, x.hostPort),
      KV_FIELD(m_hostAddress.m_name, 4, x.hostName),
      KV_FIELD(m_remoteNeuronID, 4, x.remoteID),
      KV_FIELD(m_netInput, 4, x.netInput),
      KV_FIELD(m_launchOnFire, 4, x.launchOnFire == 1),
      KV_FIELD(m_launchProgram, 4, x.launchProgram),
      KV_FIELD(m_launchArguments, 4, x.launchArguments),
      KV_FIELD(m_isPixel, 5, x.isPixel == 1),
      KV_FIELD(m_width, 6, x.width),
      KV_FIELD(m_useNormalization, 7, x.useNormalization == 1),
      KV_FIELD(m_normRangeLow, 7, x.normRangeLow),
      KV_FIELD(m_normRangeHigh, 7, x.normRangeHigh),
      KV_FIELD(m_allowTeacherOutputConnect, 11, x.allowTeacherOutputConnect == 1),
      KV_FIELD(m_useActIgnoreVal, 12, x.useActIgnoreVal == 1),
      KV_FIELD(m_actIgnoreVal, 12, x.actIgnoreVal),
      KV_FIELD(m_rpropGradient, 13, x.rpropGradient),
      KV_FIELD(m_rpropUpdate, 13, x.rpropUpdate),
      KV_FIELD(m_inputFunc, 16, x.inputFunc),
      KV_FIELD(m_ownerGroupID, 16, x.ownerGroupID),
      KV_FIELD(m_leakage, 17, x.leakage),
      KV_FIELD(m_binDiffSlope, 17, x.binDiffSlope),
      KV_FIELD(m_PreferredContextCandidate, 22, x.preferred == 1),
      KV_FIELD(m_alphaElu, 23, x.alphaElu),
  };
#undef KV_FIELD

  // Versions that add no field are run too, since the width of the reals changes between them: 9
  // differs from 8 only in the activation, and 14 from 13 only in precision.
  for (int version = 1; version <= 23; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::vector<uint8_t> bytes = BuildRecord(version, f);
    std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(bytes);
    ASSERT_TRUE(n);
    // From version 4 on, the nested host address has schema 23. At version 4 this must still say
    // 4, so the nested schema may not replace the neuron's version.
    EXPECT_EQ(GetFileVersion(), version);
    for (const SField &field : fields) {
      // At version 5, for example, m_isPixel (since 5) must equal the fixture's value, while
      // m_width (since 6) must still be the default 45 and not the fixture's 60.
      if (version >= field.since)
        EXPECT_TRUE(field.fromFile(*n, f)) << field.name << " not read";
      else
        EXPECT_TRUE(field.asNew(*n, fresh)) << field.name << " read from a record without it";
    }
  }
}

TEST_F(NeuronRecordTest, FieldsMissingFromOldVersionsTakeTheDefaultsInForceWhileLoading) {
  SNeuronDefaults d;
  d.leakage = 0.5;
  d.width = 99;
  d.name = "N";
  // The defaults have to be in force before loading, because the values for absent fields are
  // taken while the record is read. Version 5 has neither the width (since 6) nor the leakage
  // (since 17).
  SetNeuronDefaults(d);
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(5, SFixture()));
  EXPECT_EQ(n->m_leakage, 0.5);
  EXPECT_EQ(n->m_width, 99);
  // The name is in the record from version 1, so the stored text wins over the default "N".
  EXPECT_EQ(n->m_name, "Cell 12");
}

TEST_F(NeuronRecordTest, Version2FixUps) {
  // These defaults differ from the built-in ones, so a value taken from the defaults can be told
  // from one set by a fix-up.
  SNeuronDefaults d;
  d.actSustain = 0.25;
  d.fireThresLow = 0.125;
  d.fireThresHi = 0.5;
  SetNeuronDefaults(d);

  SFixture f;
  // A fire level of 5 does not survive a version 2 load and becomes OFL_ACT; the version 3 load at
  // the end of this test keeps it.
  f.outputFireLevel = 5;
  f.neuronType = NT_INPUT;
  f.actFunc = AF_LOGISTIC;
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(2, f));
  EXPECT_EQ(n->m_outputFireLevel, OFL_ACT);
  // An input neuron from version 2 gets a sustain factor of 1.0 in place of the default 0.25,
  // while with the logistic function its two fire limits stay at the defaults.
  EXPECT_EQ(n->m_actSustain, 1.0);
  EXPECT_EQ(n->m_fireThresLow, 0.125);
  EXPECT_EQ(n->m_fireThresHi, 0.5);

  // For these two functions the version 2 fix-up sets both fire limits to -1, overriding the
  // defaults of 0.125 and 0.5.
  for (uint8_t func : {AF_IDENTICAL_0_1, AF_TAN_H}) {
    f.actFunc = func;
    f.neuronType = NT_HIDDEN;
    n = LoadObject<CNeuron>(BuildRecord(2, f));
    EXPECT_EQ(n->m_fireThresLow, -1.0);
    EXPECT_EQ(n->m_fireThresHi, -1.0);
    EXPECT_EQ(n->m_actSustain, 0.25); // only input neurons get 1.0
  }
  // Version 3 carries these fields: no fix-up.
  f.outputFireLevel = 5;
  // The fixture still has AF_TAN_H from the last pass of the loop. The function that got limits of
  // -1 in version 2 now keeps the stored 0.125.
  n = LoadObject<CNeuron>(BuildRecord(3, f));
  EXPECT_EQ(n->m_outputFireLevel, 5);
  EXPECT_EQ(n->m_fireThresLow, f.fireThresLow);
}

TEST_F(NeuronRecordTest, NoVersionSeenYetReadsTheOldestRecord) {
  SFixture f;
  f.outputFireLevel = 3;
  std::vector<uint8_t> record = BuildRecord(1, f);
  // Strip the class header (2 + 2 + 2 + 7 bytes) and read the record alone.
  std::vector<uint8_t> body(record.begin() + 13, record.end());
  CNeuron n;
  // The body has no class header, so nothing sets a version during the load. The reader has to
  // fall back to the oldest layout; expecting later fields would run it past the end of the body.
  SetFileVersion(kNoFileVersion);
  LoadRecord(body, n);
  EXPECT_EQ(n.m_id, f.id);
  // The fire level fix-up applies here as well: the stored 3 becomes OFL_ACT, as 5 does in version
  // 2.
  EXPECT_EQ(n.m_outputFireLevel, OFL_ACT);
  EXPECT_EQ(GetFileVersion(), kNoFileVersion);
}

TEST_F(NeuronRecordTest, IdenticalNeuronsBeforeVersion16LoseTheirLowerFireLimits) {
  SFixture f;
  f.actFunc = AF_IDENTICAL;
  f.fireThresLow = -5.0;
  f.fireThresHi = -1.0;
  // Both limits are at or below -1 and are replaced. The high limit of exactly -1 shows that the
  // bound itself is included.
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(15, f));
  EXPECT_EQ(n->m_fireThresLow, kNegFltMax);
  EXPECT_EQ(n->m_fireThresHi, kNegFltMax);

  n = LoadObject<CNeuron>(BuildRecord(16, f));
  EXPECT_EQ(n->m_fireThresLow, -5.0);
  EXPECT_EQ(n->m_fireThresHi, -1.0);

  f.fireThresLow = -0.5; // above -1: kept
  // The limits are treated one by one: -0.5 stays while the -1 beside it is replaced.
  n = LoadObject<CNeuron>(BuildRecord(15, f));
  EXPECT_EQ(n->m_fireThresLow, -0.5);
  EXPECT_EQ(n->m_fireThresHi, kNegFltMax);

  f.actFunc = AF_SOFTSIGN; // other functions: kept
  n = LoadObject<CNeuron>(BuildRecord(15, f));
  EXPECT_EQ(n->m_fireThresHi, -1.0);
}

TEST_F(NeuronRecordTest, Version13ReadsAsManyRpropFloatsAsCounted) {
  SFixture f;
  // In version 13 the RPROP reals are the last thing in the record. A reader that took two of them
  // regardless of the count would run out of data here.
  f.rpropCount = 1;
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(13, f));
  EXPECT_EQ(n->m_rpropGradient, f.rpropGradient);
  EXPECT_EQ(n->m_rpropUpdate, 0.0);

  f.rpropCount = 0;
  n = LoadObject<CNeuron>(BuildRecord(13, f));
  EXPECT_EQ(n->m_rpropGradient, 0.0);
  EXPECT_EQ(n->m_rpropUpdate, 0.0);
}

TEST_F(NeuronRecordTest, RpropValuesBeyondTheFirstTwoAreSkipped) {
  SFixture f;
  f.rpropCount = 5;
  // Version 13 ends with the RPROP values, as floats; 16 and 23 hold doubles and have more fields
  // after them, which would be misread if the surplus were not skipped.
  for (int version : {13, 16, 23}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    const std::vector<uint8_t> bytes = BuildRecord(version, f);
    std::unique_ptr<CNeuron> n;
    // The number of bytes consumed must match the whole record. In version 13 no later field could
    // reveal a wrong skip: leaving three floats unread would show only as 12 bytes left over.
    EXPECT_EQ(LoadWith(bytes, [&n](CArchive &ar) { n = ar.ReadNewObjectAs<CNeuron>(); }),
              bytes.size());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->m_rpropGradient, f.rpropGradient);
    EXPECT_EQ(n->m_rpropUpdate, f.rpropUpdate);
    if (version >= 16) {
      EXPECT_EQ(n->m_inputFunc, f.inputFunc);
      EXPECT_EQ(n->m_ownerGroupID, f.ownerGroupID);
    }
    if (version >= 23) {
      EXPECT_EQ(n->m_alphaElu, f.alphaElu);
    }
  }
}

TEST_F(NeuronRecordTest, FlagsFromTheLaunchFlagOnReadTrueOnlyForOne) {
  SFixture f;
  f.displayAct = 2;          // #12: any non-zero byte is true
  f.displayName = 7;         // #18 likewise
  f.isPixel = 2;             // #24 and later: only 1 is true
  f.launchOnFire = 2;
  f.allowTeacherOutputConnect = 2;
  f.preferred = 2;
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(23, f));
  EXPECT_TRUE(n->m_displayAct);
  EXPECT_TRUE(n->m_displayName);
  EXPECT_FALSE(n->m_isPixel);
  EXPECT_FALSE(n->m_launchOnFire);
  EXPECT_FALSE(n->m_allowTeacherOutputConnect);
  EXPECT_FALSE(n->m_PreferredContextCandidate);

  // A normalisation byte of 2 reads false and carries no range.
  f.useNormalization = 2;
  n = LoadObject<CNeuron>(BuildRecord(23, f));
  EXPECT_FALSE(n->m_useNormalization);
  // The fixture's -4 was not written, so the default -1 stays.
  EXPECT_EQ(n->m_normRangeLow, -1.0);
  // This is the last field of the record. If the reader had looked for a range, it would have
  // taken 16 bytes from the fields in between and got a different value here.
  EXPECT_EQ(n->m_alphaElu, f.alphaElu);
}

TEST_F(NeuronRecordTest, UnknownWeblinkModeCarriesNothingAtItsPlace) {
  SFixture f;
  f.weblinkMode = 3;
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(23, f));
  // The unknown mode is kept in the neuron as stored, not reset to 0. The launch program and the
  // last field below prove that no bytes were consumed for it.
  EXPECT_EQ(n->m_weblinkMode, 3);
  EXPECT_EQ(n->m_launchProgram, f.launchProgram);
  EXPECT_EQ(n->m_alphaElu, f.alphaElu);
}

//===----------------------------------------------------------------------===//
// Damaged records
//===----------------------------------------------------------------------===//

TEST_F(NeuronRecordTest, RecordTruncatedAtAnyByteRaisesArchiveException) {
  // The versions cover different layouts: 2 ends before the weblink block, 7 has a float range, 13
  // has counted floats at its end, and 23 carries the full record.
  for (int version : {2, 7, 13, 23}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    std::vector<uint8_t> full = BuildRecord(version, SFixture());
    // The whole record has to load first, so that an exception below comes from the cut and not
    // from the record itself.
    ASSERT_TRUE(LoadObject<CNeuron>(full));
    ExpectEveryTruncationThrows(full, [](const std::vector<uint8_t> &cut) {
      LoadObject<CNeuron>(cut);
    });
  }
}

TEST_F(NeuronRecordTest, NeuronTypeOutsideTheThreeKindsIsADamagedRecord) {
  SFixture f;
  f.layerIndex = 2147483000; // what a damaged hidden neuron would be filed by
  // The three accepted kinds come first, with the same huge layer index, to show that this index
  // alone does not make a record damaged.
  for (unsigned type : {0u, 1u, 2u}) {
    f.neuronType = uint8_t(type);
    std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(23, f));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->m_neuronType, type);
  }
  // 3 is the first value past the accepted kinds and 255 the largest a byte can hold.
  for (unsigned type : {3u, 5u, 255u}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    f.neuronType = uint8_t(type);
    EXPECT_THROW(LoadObject<CNeuron>(BuildRecord(23, f)), CArchiveException);
    EXPECT_THROW(LoadObject<CNeuron>(BuildRecord(2, f)), CArchiveException);
  }
}

TEST_F(NeuronRecordTest, PositionsOffTheCanvasAreLimitedToIt) {
  SFixture f;
  // Applies to the version 23 record only; version 2 carries no width, so there the neuron keeps
  // the default 45.
  f.width = 65535; // the widest a record can make a neuron
  for (const SStoredPosition &c : kStoredPositions) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    f.x = c.x;
    f.y = c.y;
    // The limits do not depend on the version, so both the short old record and the current one
    // are checked with the same expected positions.
    for (int version : {2, 23}) {
      std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(version, f));
      ASSERT_TRUE(n);
      EXPECT_EQ(n->m_position, c.expected);
      // The geometry derived from the position stays on integers that fit.
      const CPoint in = n->GetInputAnchor();
      const CPoint out = n->GetOutputAnchor();
      // Both anchors lie on one vertical line with the input at the smaller y. An overflow in the
      // arithmetic on extreme positions would be likely to break one of these relations.
      EXPECT_EQ(in.x, out.x);
      EXPECT_LT(in.y, out.y);
    }
  }
}

TEST_F(NeuronRecordTest, UnknownFileVersionRaisesBadSchema) {
  // 0 and 24 lie just outside the readable versions 1 to 23. 300 also needs the high byte of the
  // schema.
  for (unsigned schema : {0u, 24u, 300u}) {
    std::vector<uint8_t> bytes = BuildRecord(23, SFixture());
    // The schema follows the two-byte class tag, low byte first: 300 is 0x012C and is stored as
    // 0x2C, 0x01.
    bytes[2] = uint8_t(schema & 0xFF);
    bytes[3] = uint8_t(schema >> 8);
    // EXPECT_THROW would check only the type. The catch block lets the cause be tested too, and
    // ADD_FAILURE reports a load that went through.
    try {
      LoadObject<CNeuron>(bytes);
      ADD_FAILURE() << "schema " << schema << " was read";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
  }
}

TEST_F(NeuronRecordTest, HostListWithAnotherKindOfObjectIsRefused) {
  // Built by hand because BuildRecord can only put a CHostAddress into the list.
  ByteBuilder b;
  b.NewClass("CNeuron", 23).U8(0).I32(0);
  b.I32(1).Str("").U8(1).U8(0).U8(1).F64(0).F64(0).I32(0).F64(3).F64(3).I32(0).I32(0).U8(1);
  b.F64(0).F64(0).F64(0).I32(1).I32(0).U8(1);
  // The count of one promises a host address, but a CDoublePoint follows. The record stops after
  // it, since loading has to fail at this object.
  b.U8(2).Str("R").U16(1).NewClass("CDoublePoint", 1).I32(1).F64(0).F64(0);
  try {
    LoadObject<CNeuron>(b.Get());
    ADD_FAILURE() << "a point was taken for a host address";
  } catch (const CArchiveException &e) {
    // The cause matters because the record is also too short: a reader that accepted the point
    // would fail later for lack of data, with an exception of the same type.
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
}

//===----------------------------------------------------------------------===//
// Defaults, copy, comparison
//===----------------------------------------------------------------------===//

TEST_F(NeuronRecordTest, NewNeuronTakesTheBuiltInDefaults) {
  // Relies on SetUp having reset the defaults; otherwise settings stored by an earlier
  // SetAsDefault would show up here.
  CNeuron n;
  EXPECT_EQ(n.m_name, "");
  EXPECT_FALSE(n.m_locked);
  EXPECT_EQ(n.m_neuronType, NT_HIDDEN);
  EXPECT_EQ(n.m_actFunc, AF_LOGISTIC);
  EXPECT_EQ(n.m_inputFunc, IF_SUM);
  EXPECT_EQ(n.m_outputFireLevel, OFL_ACT);
  EXPECT_EQ(n.m_outputRecovTime, 1);
  EXPECT_EQ(n.m_expLogistic, 3.0);
  EXPECT_EQ(n.m_parmTanHyp, 3.0);
  EXPECT_EQ(n.m_width, 45);
  EXPECT_EQ(n.m_normRangeLow, -1.0);
  EXPECT_EQ(n.m_normRangeHigh, 1.0);
  EXPECT_EQ(n.m_leakage, 0.01);
  EXPECT_EQ(n.m_binDiffSlope, 100.0);
  EXPECT_EQ(n.m_alphaElu, 1.0);
  EXPECT_EQ(n.m_actIgnoreVal, -2.0);
  EXPECT_EQ(n.m_layerIndex, LI_NOT_ASSIGNED);
  EXPECT_EQ(n.m_hostAddress.m_port, 2048);
  EXPECT_EQ(n.m_hostAddress.m_name, "Unnamed");
  EXPECT_TRUE(n.m_visible);
  EXPECT_TRUE(n.m_allowTeacherOutputConnect);
}

TEST_F(NeuronRecordTest, SetAsDefaultStoresTheSettingsNewNeuronsTake) {
  CSharedWeight shared;
  shared.m_sharedValue = 0.75;
  CNeuron n;
  n.m_name = "Input 12";
  n.m_locked = true;
  n.m_actFunc = AF_ELU;
  n.m_inputFunc = IF_MAX;
  n.m_outputFireLevel = OFL_1;
  // This own threshold is out of force once the neuron shares the weight, so the default stored
  // below must be the shared 0.75 and not 0.1.
  n.m_actThres = 0.1;
  shared.AddSharer(&n);
  n.m_neuronType = NT_INPUT;
  n.m_actSustain = 0.3;
  n.m_fireThresLow = -0.2;
  n.m_fireThresHi = 0.6;
  n.m_outputRecovTime = 9;
  n.m_isPixel = true;
  n.m_width = 80;
  n.m_leakage = 0.05;
  n.m_binDiffSlope = 4.0;
  n.m_allowTeacherOutputConnect = false;
  n.m_alphaElu = 3.0;           // not part of the defaults
  n.m_useActIgnoreVal = true;   // not part of the defaults
  n.m_PreferredContextCandidate = true;
  n.m_act = 0.4;
  n.SetAsDefault();
  // Ends the binding before either object is destroyed. SetAsDefault has to run earlier, while the
  // shared value is still in force.
  n.UnshareValue();

  CNeuron fresh;
  EXPECT_EQ(fresh.m_name, "Input 12");
  EXPECT_TRUE(fresh.m_locked);
  EXPECT_EQ(fresh.m_actFunc, AF_ELU);
  EXPECT_EQ(fresh.m_inputFunc, IF_MAX);
  EXPECT_EQ(fresh.m_outputFireLevel, OFL_1);
  EXPECT_EQ(fresh.m_actThres, 0.75); // the effective threshold
  EXPECT_EQ(fresh.m_neuronType, NT_INPUT);
  EXPECT_EQ(fresh.m_actSustain, 0.3);
  EXPECT_EQ(fresh.m_fireThresLow, -0.2);
  EXPECT_EQ(fresh.m_fireThresHi, 0.6);
  EXPECT_EQ(fresh.m_outputRecovTime, 9);
  EXPECT_TRUE(fresh.m_isPixel);
  EXPECT_EQ(fresh.m_width, 80);
  EXPECT_EQ(fresh.m_leakage, 0.05);
  EXPECT_EQ(fresh.m_binDiffSlope, 4.0);
  EXPECT_FALSE(fresh.m_allowTeacherOutputConnect);
  EXPECT_EQ(fresh.m_act, 0.4);
  EXPECT_EQ(fresh.m_alphaElu, 1.0);
  EXPECT_FALSE(fresh.m_useActIgnoreVal);
  EXPECT_FALSE(fresh.m_PreferredContextCandidate);
}

TEST_F(NeuronRecordTest, NormalisedDefaultActivationSurvivesTheSettingsFileRoundTrip) {
  // The settings writer stores a neuron built from the defaults; the reader
  // reads it and calls SetAsDefault. The activation must not drift.
  CNeuron n;
  n.m_actFunc = AF_LOGISTIC;
  n.m_useNormalization = true;
  n.m_normRangeLow = -1.0;
  n.m_normRangeHigh = 1.0;
  n.m_act = 0.5; // user value 0
  n.SetAsDefault();
  // The defaults hold the activation on the user's scale. The logistic range 0 to 1 is mapped to
  // -1 to 1, so 0.5 becomes -1 + 0.5 * 2 = 0.
  EXPECT_EQ(GetNeuronDefaults().act, 0.0);
  // Each pass maps the value to the internal scale and back. If new neurons took the 0 unmapped,
  // SetAsDefault would turn it into -1 + 0 * 2 = -1 in the first pass.
  for (int start = 0; start < 3; ++start) {
    CNeuron fromDefaults;
    std::unique_ptr<CNeuron> read = LoadObject<CNeuron>(StoreObject(fromDefaults));
    read->SetAsDefault();
  }
  EXPECT_EQ(GetNeuronDefaults().act, 0.0);
  // The constructor applies the reverse mapping: (0 + 1) / 2 = 0.5.
  EXPECT_EQ(CNeuron().m_act, 0.5);
}

TEST_F(NeuronRecordTest, CopyTakesSettingsButNotBindings) {
  CSharedWeight shared;
  shared.m_id = 4;
  CNeuron src;
  src.m_id = 3;
  src.m_name = "S";
  src.m_alphaElu = 0.3;
  src.m_selected = true;
  src.m_extraSelected = true;
  src.m_locked = true;
  src.m_rpropGradient = 1.0;
  src.m_teachExcluded = true;
  src.m_inputAnchorHighlighted = true;
  src.m_PreferredContextCandidate = true;
  src.m_visible = false;
  src.m_ownerGroupID = 8;
  src.m_launchNeedsConsent = true;
  // Sharing also gives the neuron the shared weight's ID, which is where the 4 expected in the
  // copy comes from.
  shared.AddSharer(&src);

  CNeuron copy(src);
  EXPECT_EQ(copy.m_id, 3);
  EXPECT_EQ(copy.m_name, "S");
  EXPECT_EQ(copy.m_alphaElu, 0.3);
  EXPECT_FALSE(copy.m_selected);
  EXPECT_FALSE(copy.m_extraSelected);
  EXPECT_TRUE(copy.m_locked);
  // The copy keeps the ID but has no pointer to the shared weight, so it is not bound to it. The
  // owner group is handled alike: ID 8 is kept, the pointer stays null.
  EXPECT_EQ(copy.m_sharedWeightID, 4);
  EXPECT_EQ(copy.GetSharedWeight(), nullptr);
  EXPECT_EQ(copy.m_rpropGradient, 0.0);
  EXPECT_FALSE(copy.m_teachExcluded);
  EXPECT_FALSE(copy.m_inputAnchorHighlighted);
  EXPECT_TRUE(copy.m_PreferredContextCandidate);
  EXPECT_FALSE(copy.m_visible);
  EXPECT_EQ(copy.m_ownerGroupID, 8);
  EXPECT_EQ(copy.m_ownerGroup, nullptr);
  EXPECT_TRUE(copy.m_launchNeedsConsent);

  // CopyFrom leaves selection, shared-weight ID and RPROP state alone.
  CNeuron target;
  target.m_selected = true;
  target.m_sharedWeightID = 55;
  target.m_rpropUpdate = 0.5;
  target.m_fullyLocked = true;
  // The target gets values that differ from the source's beforehand, so a field left alone can be
  // told from one that was copied.
  target.CopyFrom(src);
  EXPECT_TRUE(target.m_selected);
  EXPECT_EQ(target.m_sharedWeightID, 55);
  EXPECT_EQ(target.m_rpropUpdate, 0.5);
  EXPECT_FALSE(target.m_fullyLocked);
  src.UnshareValue();
}

TEST_F(NeuronRecordTest, IsEqualNoticesEveryComparedField) {
  using Change = std::function<void(CNeuron &)>;
  // Each change must set a value other than the default, or it would change nothing: the width
  // goes to 46 because 45 is the default. A field newly added to IsEqual needs an entry here.
  const std::vector<std::pair<const char *, Change>> changes = {
      {"sharedWeightID", [](CNeuron &n) { n.m_sharedWeightID = 1; }},
      {"actThres", [](CNeuron &n) { n.m_actThres = 1; }},
      {"id", [](CNeuron &n) { n.m_id = 1; }},
      {"name", [](CNeuron &n) { n.m_name = "x"; }},
      {"neuronType", [](CNeuron &n) { n.m_neuronType = 0; }},
      {"inputFunc", [](CNeuron &n) { n.m_inputFunc = 2; }},
      {"actFunc", [](CNeuron &n) { n.m_actFunc = 2; }},
      {"outputFireLevel", [](CNeuron &n) { n.m_outputFireLevel = 0; }},
      {"act", [](CNeuron &n) { n.m_act = 1; }},
      {"position", [](CNeuron &n) { n.m_position.y = 1; }},
      {"actSustain", [](CNeuron &n) { n.m_actSustain = 1; }},
      {"fireThresLow", [](CNeuron &n) { n.m_fireThresLow = 1; }},
      {"fireThresHi", [](CNeuron &n) { n.m_fireThresHi = 1; }},
      {"outputRecovTime", [](CNeuron &n) { n.m_outputRecovTime = 2; }},
      {"recovCountdown", [](CNeuron &n) { n.m_recovCountdown = 2; }},
      {"lastThresDelta", [](CNeuron &n) { n.m_lastThresDelta = 1; }},
      {"prevThresDelta", [](CNeuron &n) { n.m_prevThresDelta = 1; }},
      {"thresDeltaSum", [](CNeuron &n) { n.m_thresDeltaSum = 1; }},
      {"displayAct", [](CNeuron &n) { n.m_displayAct = false; }},
      {"displayName", [](CNeuron &n) { n.m_displayName = false; }},
      {"expLogistic", [](CNeuron &n) { n.m_expLogistic = 1; }},
      {"parmTanHyp", [](CNeuron &n) { n.m_parmTanHyp = 1; }},
      {"locked", [](CNeuron &n) { n.m_locked = true; }},
      {"allowTeacherOutputConnect", [](CNeuron &n) { n.m_allowTeacherOutputConnect = false; }},
      {"externallySet", [](CNeuron &n) { n.m_externallySet = true; }},
      {"actComputed", [](CNeuron &n) { n.m_actComputed = true; }},
      {"output", [](CNeuron &n) { n.m_output = 1; }},
      {"netInput", [](CNeuron &n) { n.m_netInput = 1; }},
      {"remoteInputReceived", [](CNeuron &n) { n.m_remoteInputReceived = true; }},
      {"weblinkMode", [](CNeuron &n) { n.m_weblinkMode = 1; }},
      {"remoteNeuronName", [](CNeuron &n) { n.m_remoteNeuronName = "r"; }},
      {"host port", [](CNeuron &n) { n.m_hostAddress.m_port = 1; }},
      {"host IP", [](CNeuron &n) { n.m_hostAddress.m_ipAddress = "::1"; }},
      {"remoteNeuronID", [](CNeuron &n) { n.m_remoteNeuronID = 1; }},
      {"heldErrorSum", [](CNeuron &n) { n.m_heldErrorSum = 1; }},
      {"launchOnFire", [](CNeuron &n) { n.m_launchOnFire = true; }},
      {"launchProgram", [](CNeuron &n) { n.m_launchProgram = "p"; }},
      {"launchArguments", [](CNeuron &n) { n.m_launchArguments = "a"; }},
      {"isPixel", [](CNeuron &n) { n.m_isPixel = true; }},
      {"width", [](CNeuron &n) { n.m_width = 46; }},
      {"useNormalization", [](CNeuron &n) { n.m_useNormalization = true; }},
      {"normRangeLow", [](CNeuron &n) { n.m_normRangeLow = 0; }},
      {"normRangeHigh", [](CNeuron &n) { n.m_normRangeHigh = 0; }},
      {"useActIgnoreVal", [](CNeuron &n) { n.m_useActIgnoreVal = true; }},
      {"actIgnoreVal", [](CNeuron &n) { n.m_actIgnoreVal = 0; }},
      {"leakage", [](CNeuron &n) { n.m_leakage = 0; }},
      {"binDiffSlope", [](CNeuron &n) { n.m_binDiffSlope = 0; }},
      {"alphaElu", [](CNeuron &n) { n.m_alphaElu = 0; }},
      {"PreferredContextCandidate", [](CNeuron &n) { n.m_PreferredContextCandidate = true; }},
  };
  CNeuron base;
  for (const auto &[name, change] : changes) {
    // A new copy for each entry keeps the changes apart. The check before the change proves that
    // the difference found afterwards comes from this one field.
    CNeuron other(base);
    EXPECT_TRUE(other.IsEqual(base)) << name;
    change(other);
    EXPECT_FALSE(other.IsEqual(base)) << name;
  }
  // Marks, host name and teacher-only state are not compared.
  CNeuron other(base);
  other.m_selected = true;
  other.m_hostAddress.m_name = "other";
  other.m_errorSignal = 5;
  EXPECT_TRUE(other.IsEqual(base));
}

TEST_F(NeuronRecordTest, IsEqualComparesTheEffectiveThreshold) {
  CSharedWeight shared;
  shared.m_id = 6;
  shared.m_sharedValue = 0.5;
  CNeuron a, b;
  shared.AddSharer(&a);
  shared.AddSharer(&b);
  // Both neurons use the shared 0.5, so this own value must not make them differ yet.
  a.m_actThres = 1.0; // not in force while shared
  EXPECT_TRUE(a.IsEqual(b));
  a.UnshareValue();
  b.UnshareValue();
  // Without the shared value, the 1.0 set above counts again and separates the two.
  EXPECT_FALSE(a.IsEqual(b));
}

//===----------------------------------------------------------------------===//
// Launch consent of loaded neurons
//===----------------------------------------------------------------------===//

TEST_F(NeuronRecordTest, LoadedLaunchSettingsWaitForConsent) {
  SFixture f;
  // A path meant to exist nowhere, so that no process starts even if the consent check were to let
  // the launch through.
  f.launchProgram = "/nonexistent/kelvanor-test-program";
  // The fixture's launch flag is 1 and SetUp has withdrawn the consent for loaded nets; together
  // these make the loaded neuron wait.
  std::unique_ptr<CNeuron> n = LoadObject<CNeuron>(BuildRecord(23, f));
  EXPECT_TRUE(n->NeedsLaunchConsent());
  EXPECT_FALSE(n->LaunchProgram());

  CNeuron copy(*n);
  // The pending mark has to travel with the copy, or duplicating a loaded neuron would be enough
  // to launch its program without asking.
  EXPECT_TRUE(copy.NeedsLaunchConsent());

  n->GrantLaunchConsent();
  EXPECT_FALSE(n->NeedsLaunchConsent());

  CNeuron edited; // settings the user enters need no consent
  edited.m_launchOnFire = true;
  edited.m_launchProgram = "x";
  EXPECT_FALSE(edited.NeedsLaunchConsent());
}

} // namespace
