//===- GroupRecordTest.cpp - Records of groups, proxy ports and relations -===//
//
// Expected bytes are built field by field from the record tables with the
// byte builder, independently of the Serialize code under test.
//
//===----------------------------------------------------------------------===//

#include "core/GraphObj.h"
#include "core/Group.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/OffCanvasPositions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how groups, proxy ports and relations are stored to and read from their binary records,
// in both directions. The Put helpers write the expected bytes from plain field structs, while
// MakeGroup builds the same group in memory from the same constants, so a change to kGroup,
// kRelations or kPorts reaches both sides. Loading depends on a global file version, which the
// fixture saves before each test and restores afterwards. Later tests feed older versions, odd
// field values, cut records and damaged lists to the reader, and check what the group holds
// afterwards.
constexpr unsigned kSchema = 23;

/// The fields of one relation as the test writes them.
struct SRelationFields {
  uint8_t type;
  int32_t sourceID, targetID;
  std::string name, comment;
  uint8_t method;
  double range, centre, patternProbability, inputProbability;
};

/// The fields of one port as the test writes them.
struct SPortFields {
  int32_t portID;
  std::string name;
  double x, y;
  uint16_t size1;
  uint8_t showName;
  uint16_t size2;
  int32_t targetID, reserved;
  uint8_t isOutput, isNested;
};

/// The base record: lock byte, and the shared-weight ID from version 19 on.
void PutBase(ByteBuilder &b, int32_t version, uint8_t locked = 0, int32_t sharedWeightID = 0) {
  // The base part is one byte before version 19 and five bytes from 19 on. Below 19 the
  // sharedWeightID argument is silently dropped, which lets a caller pass a value for every
  // version.
  b.U8(locked);
  if (version >= 19)
    b.I32(sharedWeightID);
}

// The version decides two things here: whether the base part carries the shared-weight ID (19) and
// whether the 33 bytes of teaching values follow the comment (18). A version-17 record therefore
// ends right after the comment string.
void PutRelation(ByteBuilder &b, int32_t version, const SRelationFields &r) {
  PutBase(b, version);
  b.U8(r.type).I32(r.sourceID).I32(r.targetID).Str(r.name).Str(r.comment);
  if (version >= 18)
    b.U8(r.method).F64(r.range).F64(r.centre).F64(r.patternProbability).F64(r.inputProbability);
}

// The base part is written as for version 23 whatever file is being built. That also fits versions
// 21 and 22, because the base layout is the same from 19 on; a port record for a version below 19
// would come out four bytes too long.
void PutPort(ByteBuilder &b, const SPortFields &p) {
  PutBase(b, 23);
  b.I32(p.portID).Str(p.name).I32(1).F64(p.x).F64(p.y).U16(p.size1).U8(p.showName).U16(p.size2);
  b.I32(p.targetID).I32(p.reserved).U8(p.isOutput).U8(p.isNested);
}

/// The fields of the group part (1 to 8) after the base part.
struct SGroupFields {
  int32_t id;
  std::string name;
  int32_t x, y;
  // The record holds the size twice, on either side of the caption flag. The two fields are
  // separate so that a test can make them differ and see which one the reader takes.
  uint16_t size1;
  uint8_t showName;
  uint16_t size2;
  int32_t ownerID;
  uint8_t collapsed;
};

// There is no version parameter because the tests use this same layout for versions 16 to 23; what
// differs between versions lies in the base part before it and in the lists after it.
void PutGroup(ByteBuilder &b, const SGroupFields &g) {
  b.I32(g.id).Str(g.name).I32(g.x).I32(g.y).U16(g.size1).U8(g.showName).U16(g.size2);
  b.I32(g.ownerID).U8(g.collapsed);
}

// Both source IDs equal kGroup.id. MakeGroup does not copy them, so the stored bytes match only if
// AddRelation fills in the source ID from the group. The targets 9 and 11 differ because a group
// refuses a second relation to the same target.
const SRelationFields kRelations[] = {
    {1, 4, 9, "first", "note", 0, 0.25, -0.5, 0.75, 0.5},
    {3, 4, 11, "second", "", 1, 0.1, 0.0, 1.0, 1.0},
};
// The higher ID, 5, is what GetLastPortID must return after reading. The two ports differ in
// caption, side and nesting flags, so swapped fields would show up in the byte comparison.
const SPortFields kPorts[] = {
    {3, "in", -0.25, -0.4, 20, 1, 20, 17, 0, 0, 0},
    {5, "out", 0.25, 0.4, 20, 0, 20, 12, 6, 1, 1},
};
const SGroupFields kGroup = {4, "Encoder", 1200, 800, 100, 1, 100, 2, 1};

/// Gives \p group one port of its own.
void AddPortFor(CGroup &group) { group.AddProxyPort(new CProxyPort); }

/// The complete version-23 record of the test group.
std::vector<uint8_t> FullRecord() {
  ByteBuilder b;
  PutBase(b, 23, 1, 0);
  PutGroup(b, kGroup);
  b.Count(2);
  // Classes and objects share one running number in the archive: CRelation is 1, the two relations
  // are 2 and 3, CProxyPort is 4. A class is named in full the first time and referred to by its
  // number afterwards, so adding a relation here would shift the number the second port needs.
  b.NewClass("CRelation", kSchema);
  PutRelation(b, 23, kRelations[0]);
  b.ClassRef(1);
  PutRelation(b, 23, kRelations[1]);
  b.Count(2);
  b.NewClass("CProxyPort", kSchema);
  PutPort(b, kPorts[0]);
  b.ClassRef(4); // class 1, object 2, object 3, class 4
  PutPort(b, kPorts[1]);
  return b.Get();
}

class GroupRecordTest : public ::testing::Test {
protected:
  // The file version is global state that Load changes. Without saving and restoring it, one
  // test's version would leak into whichever test runs next.
  void SetUp() override { m_savedVersion = GetFileVersion(); }
  void TearDown() override { SetFileVersion(m_savedVersion); }

  template <class T> static std::vector<uint8_t> Store(T &element) { return StoreRecord(element); }

  /// Reads \p bytes into \p element as a record of file \p version; returns
  /// the number of bytes the record took.
  template <class T>
  static uint64_t Load(const std::vector<uint8_t> &bytes, int32_t version, T &element) {
    // LoadRecord is given no version, so it must be set before the call. It stays set after Load
    // returns, until the next Load or TearDown.
    SetFileVersion(version);
    return LoadRecord(bytes, element);
  }

  /// The test group built in memory.
  static std::unique_ptr<CGroup> MakeGroup() {
    auto group = std::make_unique<CGroup>();
    // Size, caption flag and shared-weight ID are not set here: the defaults of a new group (100,
    // shown, 0) already equal the values in kGroup and FullRecord. Changing those constants means
    // setting the members here too.
    group->m_locked = true;
    group->m_id = kGroup.id;
    group->m_name = kGroup.name;
    group->m_position = CPoint(kGroup.x, kGroup.y);
    group->m_ownerGroupID = kGroup.ownerID;
    group->m_collapsed = true;
    for (const SRelationFields &r : kRelations) {
      auto relation = std::make_unique<CRelation>();
      relation->m_type = r.type;
      relation->m_targetGroupID = r.targetID;
      relation->m_name = r.name;
      relation->m_comment = r.comment;
      relation->m_teachInfo.m_noise = CRandomizeDefinition(r.method, r.range, r.centre);
      relation->m_teachInfo.m_patternProbability = r.patternProbability;
      relation->m_teachInfo.m_inputProbability = r.inputProbability;
      // The group owns the relation once AddRelation returns true. The pointer is released before
      // the result is known, so a refused relation would have no owner; the distinct target IDs
      // keep that from happening.
      EXPECT_TRUE(group->AddRelation(relation.release()));
    }
    for (const SPortFields &p : kPorts) {
      auto *port = new CProxyPort;
      // The ID is set before the port is added, because AddProxyPort gives a new number to a port
      // that has none.
      port->m_portID = p.portID;
      port->m_name = p.name;
      CDoublePoint place(p.x, p.y);
      port->SetRelativePosition(place);
      port->m_showName = p.showName == 1;
      port->m_targetID = p.targetID;
      port->m_reservedValue = p.reserved;
      port->m_isOutput = p.isOutput != 0;
      port->m_isNested = p.isNested != 0;
      group->AddProxyPort(port);
    }
    return group;
  }

  int32_t m_savedVersion = kNoFileVersion;
};

//===----------------------------------------------------------------------===//
// Storing and reading back
//===----------------------------------------------------------------------===//

TEST_F(GroupRecordTest, StoresTheNewestRecordByteForByte) {
  auto group = MakeGroup();
  EXPECT_EQ(Store(*group), FullRecord());
}

TEST_F(GroupRecordTest, ReadsTheNewestRecordBack) {
  const std::vector<uint8_t> bytes = FullRecord();
  CGroup group;
  // Comparing the number of bytes taken with the size of the record shows that the reader neither
  // stops early nor runs past the end.
  EXPECT_EQ(Load(bytes, 23, group), bytes.size());
  auto expected = MakeGroup();
  EXPECT_TRUE(group.IsEqual(*expected));
  EXPECT_TRUE(group.m_locked);
  EXPECT_EQ(group.GetOwnerGroupID(), 2);
  EXPECT_TRUE(group.IsCollapsed());
  EXPECT_FALSE(group.IsVisible()); // not stored: the net updates it
  EXPECT_EQ(group.GetLastPortID(), 5);
  ASSERT_EQ(group.GetProxyPorts().size(), 2u);
  for (const CProxyPort *port : group.GetProxyPorts())
    EXPECT_EQ(port->GetOwnerGroup(), &group);
  ASSERT_EQ(group.GetRelations().size(), 2u);
  EXPECT_EQ(group.GetRelations()[1]->m_comment, "");
  EXPECT_EQ(group.GetRelations()[0]->m_sourceGroupID, 4);
  EXPECT_EQ(Store(group), bytes); // and stores it again unchanged
}

TEST_F(GroupRecordTest, RoundTripsAsAnArchiveObject) {
  auto group = MakeGroup();
  CMemFile file;
  {
    // The inner scope ends the storing archive before the file's data is taken for reading.
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(group.get());
    ar.WriteObject(group.get()); // a second reference to it
    ar.Close();
  }
  // Clearing the version makes sure that the 23 expected below comes from reading the archive and
  // is not left over from before.
  SetFileVersion(kNoFileVersion);
  CMemFile in(file.GetData());
  CArchive ar(&in, CArchive::load);
  std::unique_ptr<CGroup> read = ar.ReadNewObjectAs<CGroup>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(GetFileVersion(), 23);
  EXPECT_TRUE(read->IsEqual(*group));
  // The second reference yields the object already read, not a new one. It is held as a plain
  // pointer, since the unique_ptr above already owns that group.
  EXPECT_EQ(ar.ReadObjectAs<CGroup>(), read.get());
}

//===----------------------------------------------------------------------===//
// Older versions
//===----------------------------------------------------------------------===//

TEST_F(GroupRecordTest, OlderVersionsCarryFewerLists) {
  struct SCase {
    int32_t version;
    bool relations, teachInfo, ports;
  };
  // The steps are relations from 17, teaching values from 18 and ports from 21. Versions 19 and 20
  // have the same lists as 18 but a longer base part, so they catch a reader that confuses the two
  // rules.
  const SCase cases[] = {
      {16, false, false, false}, {17, true, false, false}, {18, true, true, false},
      {19, true, true, false},   {20, true, true, false},  {21, true, true, true},
      {22, true, true, true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.version);
    ByteBuilder b;
    // 77 is passed for every version, but PutBase writes it from 19 on. A group read from version
    // 18 must therefore show 0.
    PutBase(b, c.version, 1, 77);
    PutGroup(b, kGroup);
    if (c.relations) {
      b.Count(1);
      b.NewClass("CRelation", unsigned(c.version));
      PutRelation(b, c.version, kRelations[0]);
    }
    if (c.ports) {
      b.Count(1);
      b.NewClass("CProxyPort", unsigned(c.version));
      PutPort(b, kPorts[1]);
    }
    CGroup group;
    EXPECT_EQ(Load(b.Get(), c.version, group), b.Size());
    EXPECT_EQ(group.m_sharedWeightID, c.version >= 19 ? 77 : 0);
    EXPECT_EQ(group.m_name, "Encoder");
    EXPECT_EQ(group.GetRelations().size(), c.relations ? 1u : 0u);
    EXPECT_EQ(group.GetProxyPorts().size(), c.ports ? 1u : 0u);
    EXPECT_EQ(group.GetLastPortID(), c.ports ? 5 : 0);
    if (!c.relations)
      continue;
    const CRelationTeachInfo &info = group.GetRelations()[0]->m_teachInfo;
    if (c.teachInfo) {
      EXPECT_EQ(info.m_noise.m_method, 0);
      EXPECT_EQ(info.m_noise.m_range, 0.25);
      EXPECT_EQ(info.m_patternProbability, 0.75);
    } else {
      // A relation of version 17 keeps the defaults.
      EXPECT_EQ(info.m_noise.m_method, RM_GAUSS);
      EXPECT_EQ(info.m_noise.m_range, 0.1);
      EXPECT_EQ(info.m_noise.m_offset, 0.0);
      EXPECT_EQ(info.m_patternProbability, 1.0);
      EXPECT_EQ(info.m_inputProbability, 1.0);
    }
  }
}

// Version 16 has no lists, so the record is just the lock byte and the group part. With sizes 80
// and 120 the reader must end up with 120, the second one. The flags count as set for exactly 1,
// so 2 and 255 both read as false.
TEST_F(GroupRecordTest, FieldRulesOfTheReader) {
  struct SCase {
    const char *name;
    SGroupFields fields;
    uint16_t size;
    bool showName, collapsed;
  };
  const SCase cases[] = {
      {"second size holds", {1, "a", 5, 6, 80, 1, 120, 0, 0}, 120, true, false},
      {"flags only when 1", {1, "a", 5, 6, 80, 2, 80, 0, 255}, 80, false, false},
      {"both flags 1", {1, "a", 5, 6, 80, 1, 80, 0, 1}, 80, true, true},
      {"flags 0", {1, "a", 5, 6, 80, 0, 80, 0, 0}, 80, false, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder b;
    PutBase(b, 16);
    PutGroup(b, c.fields);
    CGroup group;
    Load(b.Get(), 16, group);
    EXPECT_EQ(group.m_size, c.size);
    EXPECT_EQ(group.m_showName, c.showName);
    EXPECT_EQ(group.IsCollapsed(), c.collapsed);
  }
}

TEST_F(GroupRecordTest, PositionsOffTheCanvasAreLimitedToIt) {
  for (const SStoredPosition &c : kStoredPositions) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    ByteBuilder b;
    PutBase(b, 16);
    // 65535 is the largest size a 16-bit field can hold. Together with a position at the edge it
    // gives the most extreme rectangle a record can ask for.
    PutGroup(b, {1, "a", c.x, c.y, 65535, 1, 65535, 0, 0});
    CGroup group;
    Load(b.Get(), 16, group);
    EXPECT_EQ(group.m_position, c.expected);
    CRect area;
    group.GetRect(area); // the widest group still fits the integers
    EXPECT_LE(area.left, area.right);
  }
}

TEST_F(GroupRecordTest, LongNamesUseTheLongLengthForm) {
  auto group = MakeGroup();
  group->m_name = std::string(300, 'n');
  std::vector<uint8_t> bytes = Store(*group);
  // base (5 bytes), ID (4), then 0xFF and the 16-bit length 300.
  ASSERT_GT(bytes.size(), 12u);
  // The offsets assume the five-byte base of version 19 and later: bytes 0 to 4 are the base, 5 to
  // 8 the ID, 9 the marker. The length follows with its low byte first: 300 is 0x2C, 0x01, that is
  // 44 + 256.
  EXPECT_EQ(bytes[9], 0xFF);
  EXPECT_EQ(bytes[10] | (bytes[11] << 8), 300);
  CGroup read;
  Load(bytes, 23, read);
  EXPECT_EQ(read.m_name, group->m_name);
}

TEST_F(GroupRecordTest, ReadingReplacesRelationsAndPortsHeldBefore) {
  // The group starts with two relations and two ports, and the record lists none. Reading must
  // replace the old lists, not add to them, and must also reset the last port ID from 5 to 0.
  auto group = MakeGroup();
  ByteBuilder b;
  PutBase(b, 23);
  PutGroup(b, kGroup);
  b.Count(0).Count(0);
  Load(b.Get(), 23, *group);
  EXPECT_TRUE(group->GetRelations().empty());
  EXPECT_TRUE(group->GetProxyPorts().empty());
  EXPECT_EQ(group->GetLastPortID(), 0);
}

//===----------------------------------------------------------------------===//
// Proxy port and relation records
//===----------------------------------------------------------------------===//

TEST_F(GroupRecordTest, PortRecordRoundTripsAndStoresTheStandardSize) {
  CProxyPort port;
  port.m_portID = 5;
  port.m_name = "out";
  CDoublePoint place(0.25, 0.4);
  port.SetRelativePosition(place);
  port.m_showName = false;
  port.m_targetID = 12;
  port.m_reservedValue = 6;
  port.m_isOutput = true;
  port.m_isNested = true;
  ByteBuilder expected;
  PutPort(expected, kPorts[1]);
  EXPECT_EQ(Store(port), expected.Get());

  CProxyPort read;
  EXPECT_EQ(Load(expected.Get(), 23, read), expected.Size());
  EXPECT_TRUE(read.IsEqual(port));
  EXPECT_TRUE(read.m_isNested);
  // Binding to a neuron is not part of the record. A port that has been read knows its target by
  // ID until it is connected.
  EXPECT_FALSE(read.m_bound);
}

TEST_F(GroupRecordTest, PortReaderRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char *name;
    SPortFields fields;
    bool showName, isOutput, isNested;
    double x, y;
  };
  const SCase cases[] = {
      {"size always 20", {1, "p", 0.1, 0.2, 35, 1, 40, 0, 0, 0, 0}, true, false, false, 0.1, 0.2},
      {"caption only for 1",
       {1, "p", 0.1, 0.2, 20, 2, 20, 0, 0, 0, 0},
       false,
       false,
       false,
       0.1,
       0.2},
      {"side and nesting non-zero",
       {1, "p", 0.1, 0.2, 20, 1, 20, 0, 0, 7, 9},
       true,
       true,
       true,
       0.1,
       0.2},
      {"damaged place limited",
       {1, "p", 2.0, nan, 20, 1, 20, 0, 0, 0, 0},
       true,
       false,
       false,
       0.5,
       0.0},
  };
  // The coordinates are compared after limiting: 2.0 becomes 0.5, and a NaN becomes 0.0. A NaN
  // left in place would fail the comparison, since it equals nothing, not even itself.
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder b;
    PutPort(b, c.fields);
    CProxyPort port;
    Load(b.Get(), 23, port);
    EXPECT_EQ(port.m_size, 20);
    EXPECT_EQ(port.m_showName, c.showName);
    EXPECT_EQ(port.m_isOutput, c.isOutput);
    EXPECT_EQ(port.m_isNested, c.isNested);
    EXPECT_EQ(port.GetRelativePosition().m_x, c.x);
    EXPECT_EQ(port.GetRelativePosition().m_y, c.y);
  }
}

TEST_F(GroupRecordTest, RelationRecordRoundTrips) {
  CRelation relation;
  relation.m_type = 1;
  relation.m_sourceGroupID = 4;
  relation.m_targetGroupID = 9;
  relation.m_name = "first";
  relation.m_comment = "note";
  relation.m_teachInfo.m_noise = CRandomizeDefinition(0, 0.25, -0.5);
  relation.m_teachInfo.m_patternProbability = 0.75;
  relation.m_teachInfo.m_inputProbability = 0.5;
  ByteBuilder expected;
  PutRelation(expected, 23, kRelations[0]);
  EXPECT_EQ(Store(relation), expected.Get());

  CRelation read;
  EXPECT_EQ(Load(expected.Get(), 23, read), expected.Size());
  EXPECT_TRUE(read.IsEqual(relation));
  EXPECT_FALSE(read.m_registered);
  // The record holds group IDs, not pointers, so the reference to the source group stays null
  // although m_sourceGroupID is read.
  EXPECT_EQ(read.m_sourceGroup, nullptr);
}

//===----------------------------------------------------------------------===//
// Damaged records
//===----------------------------------------------------------------------===//

TEST_F(GroupRecordTest, EveryTruncationRaisesAndKeepsTheGroup) {
  // The group holds a name and one port beforehand. Both must survive a cut at any place, even
  // inside the last port, so the reader may not change the group until the whole record has been
  // read.
  ForEachTruncation(FullRecord(), [](const std::vector<uint8_t> &cut) {
    CGroup group;
    group.m_name = "Before";
    AddPortFor(group);
    EXPECT_THROW(Load(cut, 23, group), CArchiveException);
    EXPECT_EQ(group.m_name, "Before");
    EXPECT_EQ(group.GetProxyPorts().size(), 1u);
    EXPECT_TRUE(group.GetRelations().empty());
  });
}

TEST_F(GroupRecordTest, DamagedListsRaiseTheirCause) {
  struct SCase {
    const char *name;
    void (*build)(ByteBuilder &);
    CArchiveException::ECause cause;
  };
  const SCase cases[] = {
      {"relation in the port list",
       [](ByteBuilder &b) {
         b.Count(0).Count(1);
         b.NewClass("CRelation", kSchema);
         PutRelation(b, 23, kRelations[0]);
       },
       CArchiveException::badClass},
      {"port in the relation list",
       [](ByteBuilder &b) {
         b.Count(1);
         b.NewClass("CProxyPort", kSchema);
         PutPort(b, kPorts[0]);
         b.Count(0);
       },
       CArchiveException::badClass},
      {"a port listed twice",
       [](ByteBuilder &b) {
         b.Count(0).Count(2);
         b.NewClass("CProxyPort", kSchema);
         PutPort(b, kPorts[0]);
         // With an empty relation list the numbering starts at the port class: CProxyPort is 1 and
         // the first port is 2. The reference is valid for the archive, but one port cannot be in
         // the list twice.
         b.U16(2); // the object read before
       },
       CArchiveException::badIndex},
      {"unknown class",
       [](ByteBuilder &b) {
         b.Count(0).Count(1);
         b.NewClass("CNoSuchPort", kSchema);
       },
       CArchiveException::badClass},
      {"count beyond the data", [](ByteBuilder &b) { b.Count(0).U16(0xFFFF).U32(0x7FFFFFFF); },
       CArchiveException::endOfFile},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder b;
    PutBase(b, 23);
    PutGroup(b, kGroup);
    c.build(b);
    CGroup group;
    // A try block is used instead of EXPECT_THROW because the cause inside the exception is
    // checked too. ADD_FAILURE does not throw, so the checks after the block run either way.
    try {
      Load(b.Get(), 23, group);
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    EXPECT_TRUE(group.GetProxyPorts().empty());
    EXPECT_EQ(group.m_name, "G");
  }
}

TEST_F(GroupRecordTest, UnknownFileVersionsAreRefused) {
  for (int32_t version : {0, 15, 24}) {
    ByteBuilder b;
    PutBase(b, 23);
    PutGroup(b, kGroup);
    b.Count(0).Count(0);
    CGroup group;
    try {
      Load(b.Get(), version, group);
      ADD_FAILURE() << "version " << version;
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << version;
    }
  }
  // 16 is refused here although a group accepts it, because relations first appear in version 17.
  for (int32_t version : {0, 16, 24}) {
    ByteBuilder b;
    PutRelation(b, 23, kRelations[0]);
    CRelation relation;
    EXPECT_THROW(Load(b.Get(), version, relation), CArchiveException) << version;
  }
}

} // namespace
