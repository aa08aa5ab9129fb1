//===- GraphObjTest.cpp - Element base, small records, neuron geometry ----===//

#include "core/DoublePoint.h"
#include "core/FlagSet32.h"
#include "core/GraphObj.h"
#include "core/HostAddress.h"
#include "core/Neuron.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/RecordingDrawContext.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The file version is shared by the whole process, and loading a record changes it. It is reset
// before and after each test, so no test sees the version left by the one before it.
class GraphObjTest : public ::testing::Test {
protected:
  void SetUp() override { SetFileVersion(kNoFileVersion); }
  void TearDown() override { SetFileVersion(kNoFileVersion); }
};

//===----------------------------------------------------------------------===//
// Base record and file version
//===----------------------------------------------------------------------===//

TEST_F(GraphObjTest, BaseRecordIsLockByteAndSharedWeightID) {
  CGraphObj element;
  element.m_locked = true;
  element.m_sharedWeightID = 0x01020304;
  element.m_selected = true; // marks are not stored
  // The expected bytes are built by hand rather than taken from a store. A change of layout that
  // store and load both made would therefore still show up. The schema 23 goes out with the class
  // name, ahead of the lock byte and the four ID bytes.
  ByteBuilder expected;
  expected.NewClass("CGraphObj", 23).U8(1).I32(0x01020304);
  EXPECT_EQ(StoreObject(element), expected.Get());

  std::unique_ptr<CGraphObj> back = LoadObject<CGraphObj>(expected.Get());
  EXPECT_TRUE(back->m_locked);
  EXPECT_EQ(back->m_sharedWeightID, 0x01020304);
  EXPECT_FALSE(back->m_selected);
  // SetUp cleared the version, so 23 can only come from the schema of the record just loaded.
  EXPECT_EQ(GetFileVersion(), 23);
}

TEST_F(GraphObjTest, SharedWeightIDIsReadFromVersion19On) {
  struct SCase {
    unsigned version;
    bool carriesID;
  };
  // Versions 18 and 19 sit on either side of the change; 1 and 23 lie further out on each side.
  for (SCase c : {SCase{1, false}, SCase{18, false}, SCase{19, true}, SCase{23, true}}) {
    SCOPED_TRACE(c.version);
    ByteBuilder bytes;
    bytes.NewClass("CGraphObj", c.version).U8(2);
    // Older records end after the lock byte. A reader that asked them for an ID would run out of
    // data, so the ID has to stay 0.
    if (c.carriesID)
      bytes.I32(42);
    std::unique_ptr<CGraphObj> element = LoadObject<CGraphObj>(bytes.Get());
    EXPECT_TRUE(element->m_locked); // a lock byte of 2 reads as locked
    EXPECT_EQ(element->m_sharedWeightID, c.carriesID ? 42 : 0);
    EXPECT_EQ(GetFileVersion(), int32_t(c.version));
  }
}

TEST_F(GraphObjTest, RecordWithoutSchemaKeepsTheFileVersion) {
  SetFileVersion(18);
  // One lock byte without an ID is the layout of version 18. Serialize is called directly, with no
  // class header in front, so the version set by hand has to stay in force.
  CMemFile file(std::vector<uint8_t>{1});
  CArchive ar(&file, CArchive::load);
  CGraphObj element;
  element.Serialize(ar); // no schema handed over
  EXPECT_EQ(GetFileVersion(), 18);
  EXPECT_TRUE(element.m_locked);
}

TEST_F(GraphObjTest, ShortBaseRecordRaisesEndOfFile) {
  ByteBuilder full;
  // Schema 23 makes the ID part of the record, so a cut inside its four bytes counts as a short
  // record as well.
  full.NewClass("CGraphObj", 23).U8(0).I32(7);
  ExpectEveryTruncationThrows(full.Get(), [](const std::vector<uint8_t> &cut) {
    LoadObject<CGraphObj>(cut);
  });
}

//===----------------------------------------------------------------------===//
// Element operations of the base
//===----------------------------------------------------------------------===//

TEST_F(GraphObjTest, NewElementAndBaseOperations) {
  CGraphObj e;
  EXPECT_FALSE(e.m_selected);
  EXPECT_FALSE(e.m_extraSelected);
  EXPECT_FALSE(e.m_locked);
  EXPECT_EQ(e.GetListPredecessor(), nullptr);
  EXPECT_FALSE(e.IsBatchMarked());
  EXPECT_EQ(e.m_sharedWeightID, 0);
  EXPECT_EQ(e.GetSharedWeight(), nullptr);

  CRecordingDrawContext dc;
  EXPECT_EQ(e.GetPosition(), CPoint());
  // The base reports success although it has no position of its own to change; false is how an
  // element such as CNeuron refuses a move.
  EXPECT_TRUE(e.MoveBy(CSize(5, 5)));
  EXPECT_FALSE(e.HitTest(CPoint(), dc));
  EXPECT_FALSE(e.IsInRect(CRect(-10, -10, 10, 10)));
  EXPECT_TRUE(e.IsVisible());
  EXPECT_TRUE(e.IsCollapsed());
  EXPECT_EQ(e.GetID(), 0);
  EXPECT_EQ(e.GetOwnerGroup(), nullptr);
  EXPECT_EQ(e.FindCollapsedGroup(), nullptr);
  EXPECT_EQ(e.GetMemberCount(), 0u);
  EXPECT_TRUE(e.MoveContentsBy(CSize(1, 1)));
  EXPECT_EQ(e.GetName(), "");
  EXPECT_EQ(e.GetValue(), 0.0);
  // The base leaves the rectangle as it was passed in, so a caller must give it a value first.
  // Four different numbers make a stray write to one side visible.
  CRect untouched(1, 2, 3, 4);
  e.GetRect(untouched);
  EXPECT_EQ(untouched, CRect(1, 2, 3, 4));
  e.Draw(dc, false, false);
  EXPECT_TRUE(dc.GetRecords().empty());

  // The return value is the new state: true after the first call, false after the second.
  EXPECT_TRUE(e.ToggleSelected());
  EXPECT_TRUE(e.m_selected);
  EXPECT_FALSE(e.ToggleSelected());
}

TEST_F(GraphObjTest, CopyKeepsLockAndSharedWeightIDButNotMarksOrBinding) {
  CSharedWeight shared;
  shared.m_id = 9;
  CGraphObj source;
  source.m_selected = true;
  source.m_extraSelected = true;
  source.m_locked = true;
  // Binding also hands the ID of the shared weight to the element, which is where the 9 in the
  // copy comes from.
  shared.AddSharer(&source);
  CGraphObj copy(source);
  EXPECT_FALSE(copy.m_selected);
  EXPECT_FALSE(copy.m_extraSelected);
  EXPECT_TRUE(copy.m_locked);
  EXPECT_EQ(copy.m_sharedWeightID, 9);
  // The copy carries the ID but is not bound to the shared weight, so code that needs the binding
  // must set it up again.
  EXPECT_EQ(copy.GetSharedWeight(), nullptr);
  // Locals are destroyed in reverse order, so source goes before shared. Unsharing first takes it
  // out of the list of sharers, which would otherwise still name it.
  source.UnshareValue();
}

TEST_F(GraphObjTest, UnshareValueLeavesTheOwnThresholdInForce) {
  CSharedWeight shared;
  shared.m_id = 3;
  shared.m_sharedValue = 0.9;
  CNeuron neuron;
  // The own threshold 0.1 stays stored while the neuron is bound; GetValue merely answers with the
  // shared 0.9. Unsharing drops the binding and the ID without copying 0.9 over, so 0.1 counts
  // again.
  neuron.m_actThres = 0.1;
  shared.AddSharer(&neuron);
  EXPECT_EQ(neuron.GetValue(), 0.9);
  ASSERT_EQ(shared.GetSharers().size(), 1u);

  neuron.UnshareValue();
  EXPECT_EQ(neuron.GetSharedWeight(), nullptr);
  EXPECT_EQ(neuron.m_sharedWeightID, 0);
  EXPECT_TRUE(shared.GetSharers().empty());
  EXPECT_EQ(neuron.GetValue(), 0.1);

  // Not shared: nothing changes.
  neuron.m_sharedWeightID = 0;
  neuron.UnshareValue();
  EXPECT_EQ(neuron.m_actThres, 0.1);
}

//===----------------------------------------------------------------------===//
// CFlagSet32, CDoublePoint, CHostAddress
//===----------------------------------------------------------------------===//

TEST_F(GraphObjTest, FlagSetRecordIsOneWord) {
  CFlagSet32 flags(0xA0000005u);
  ByteBuilder expected;
  expected.NewClass("CFlagSet32", 1).U32(0xA0000005u);
  EXPECT_EQ(StoreObject(flags), expected.Get());
  EXPECT_EQ(LoadObject<CFlagSet32>(expected.Get())->m_flags, 0xA0000005u);
  EXPECT_EQ(CFlagSet32().m_flags, 0u);
  // The arguments are masks, not bit numbers, and every bit of the mask must be set. The low bits
  // are 101, so mask 5 (101) matches, while mask 7 (111) fails on its middle bit.
  EXPECT_TRUE(flags.IsSet(5));
  EXPECT_FALSE(flags.IsSet(7));
  // Traced on the low bits: 101 without mask 4 gives 001, and adding mask 2 gives 011, hence the
  // final 3. The high bits stay as they were.
  flags.Clear(4);
  flags.Set(2);
  EXPECT_EQ(flags.m_flags, 0xA0000003u);
}

TEST_F(GraphObjTest, DoublePointRecordSkipsItsVersionWord) {
  CDoublePoint point(1.5, -2.25);
  ByteBuilder expected;
  expected.NewClass("CDoublePoint", 1).I32(1).F64(1.5).F64(-2.25);
  EXPECT_EQ(StoreObject(point), expected.Get());

  ByteBuilder other;
  // The word before the coordinates is written as 1 but not checked on reading. It must still be
  // consumed, or both doubles would be read four bytes too early.
  other.NewClass("CDoublePoint", 1).I32(77).F64(3.0).F64(4.0);
  std::unique_ptr<CDoublePoint> back = LoadObject<CDoublePoint>(other.Get());
  EXPECT_EQ(back->m_x, 3.0);
  EXPECT_EQ(back->m_y, 4.0);

  std::vector<uint8_t> cut = other.Get();
  cut.pop_back();
  EXPECT_THROW(LoadObject<CDoublePoint>(cut), CArchiveException);
}

TEST_F(GraphObjTest, HostAddressRecordAndEquality) {
  CHostAddress host("10.1.2.3", 2050, "Lab");
  ByteBuilder expected;
  // The record order is name, address, port, unlike the constructor, which takes the name last.
  expected.NewClass("CHostAddress", 23).Str("Lab").Str("10.1.2.3").I32(2050);
  EXPECT_EQ(StoreObject(host), expected.Get());
  std::unique_ptr<CHostAddress> back = LoadObject<CHostAddress>(expected.Get());
  EXPECT_EQ(back->m_name, "Lab");
  EXPECT_EQ(back->m_ipAddress, "10.1.2.3");
  EXPECT_EQ(back->m_port, 2050);

  CHostAddress fresh;
  EXPECT_EQ(fresh.m_ipAddress, "");
  EXPECT_EQ(fresh.m_port, 2048);
  EXPECT_EQ(fresh.m_name, "Unnamed");
  // Equality looks at address and port; the name is a label and does not count.
  EXPECT_TRUE(host.IsEqual(CHostAddress("10.1.2.3", 2050, "Other")));
  EXPECT_FALSE(host.IsEqual(CHostAddress("10.1.2.3", 2051, "Lab")));
  EXPECT_FALSE(host.IsEqual(CHostAddress("10.1.2.4", 2050, "Lab")));
}

//===----------------------------------------------------------------------===//
// Neuron geometry and hit testing
//===----------------------------------------------------------------------===//

TEST_F(GraphObjTest, NeuronGeometryOfWidth45) {
  CNeuron n;
  n.SetPosition(CPoint(100, 100));
  // Half the width is an integer division: 45 / 2 = 22, so the body runs from 78 to 122 and is 44
  // wide, not 45.
  EXPECT_EQ(n.GetBodyRect(), CRect(78, 78, 122, 122));
  // The marks are centred on the anchors, here (100, 78). The small side is 45 / 7 = 6, giving 97
  // to 103. The large one is 45 / 4 = 11, which is odd and so grows to 12, giving 94 to 106.
  EXPECT_EQ(n.GetInputMarkRect(false), CRect(97, 75, 103, 81));
  EXPECT_EQ(n.GetInputMarkRect(true), CRect(94, 72, 106, 84));
  EXPECT_EQ(n.GetInputAnchor(), CPoint(100, 78));
  EXPECT_EQ(n.GetOutputMarkRect(false), CRect(97, 119, 103, 125));
  EXPECT_EQ(n.GetOutputAnchor(), CPoint(100, 122));
}

TEST_F(GraphObjTest, ConnectionMarksStayCentredForOddSides) {
  CNeuron n;
  n.SetPosition(CPoint(200, 200));
  n.m_width = 50; // 50/7 = 7 is odd: left and top move by one
  // With side 7 and half 3 the mark would run from 197 to 204, off centre by one. Moving the left
  // edge to 196 leaves 4 on each side of 200.
  EXPECT_EQ(n.GetInputMarkRect(false), CRect(196, 171, 204, 179));
  n.m_width = 48; // 48 = 32 + 16: no bit of value 4
  EXPECT_EQ(n.GetInputMarkRect(true), CRect(194, 170, 206, 182));
  // The bit of value 4 is set exactly when width / 4 is odd: 52 / 4 = 13 becomes 14, while 48 / 4
  // = 12 needs no change.
  n.m_width = 52; // 52 = 32 + 16 + 4: left and top move by one
  EXPECT_EQ(n.GetInputMarkRect(true), CRect(193, 167, 207, 181));
}

TEST_F(GraphObjTest, NeuronHitTestAndRectangleTest) {
  CRecordingDrawContext dc;
  CNeuron n;
  n.SetPosition(CPoint(100, 100));
  EXPECT_TRUE(n.HitTest(CPoint(78, 78), dc));   // left and top edges inside
  EXPECT_FALSE(n.HitTest(CPoint(122, 100), dc)); // right edge outside
  EXPECT_FALSE(n.HitTest(CPoint(100, 122), dc)); // bottom edge outside
  EXPECT_TRUE(n.HitTest(CPoint(121, 121), dc));

  // Both corners of the body must lie inside, and right and bottom edges count as outside. The
  // corner (122, 122) therefore needs a rectangle that reaches 123.
  EXPECT_TRUE(n.IsInRect(CRect(78, 78, 123, 123)));
  EXPECT_FALSE(n.IsInRect(CRect(78, 78, 122, 122))); // bottom-right corner on the edge
  EXPECT_FALSE(n.IsInRect(CRect(79, 78, 200, 200)));
}

TEST_F(GraphObjTest, NeuronMovesOnlyWithinTheCanvas) {
  CNeuron n;
  n.SetPosition(CPoint(29990, 5));
  // 29990 + 11 passes the limit of 30000, so the whole move is refused and the position stays.
  // Both limits, 0 and 30000, are themselves allowed.
  EXPECT_FALSE(n.MoveBy(CSize(11, 0)));
  EXPECT_EQ(n.GetPosition(), CPoint(29990, 5));
  EXPECT_TRUE(n.MoveBy(CSize(10, 0)));
  EXPECT_EQ(n.GetPosition(), CPoint(30000, 5));
  EXPECT_FALSE(n.MoveBy(CSize(0, -6)));
  EXPECT_TRUE(n.MoveBy(CSize(0, -5)));
  EXPECT_EQ(n.GetPosition(), CPoint(30000, 0));
  // The limit applies to the centre alone, so the body and its anchors may reach past the edge of
  // the canvas.
  EXPECT_EQ(n.GetInputAnchor(), CPoint(30000, -22));
  n.SetPosition(CPoint(-5, 40000)); // no range check
  EXPECT_EQ(n.GetPosition(), CPoint(-5, 40000));
}

TEST_F(GraphObjTest, ActivationColour) {
  struct SCase {
    double act;
    SColor color;
  };
  // Zero is grey, positive values go towards red and negative ones towards blue. Values beyond 1
  // are limited, so 7.0 has the colour of 1.0.
  const SCase cases[] = {
      {0.0, RGB(127, 127, 127)}, {1.0, RGB(254, 0, 0)},    {-1.0, RGB(0, 0, 254)},
      {0.5, RGB(190, 64, 64)},   {-0.5, RGB(64, 64, 190)}, {7.0, RGB(254, 0, 0)},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    n.m_act = c.act;
    EXPECT_EQ(n.GetActivationColor(), c.color) << c.act;
  }
}

TEST_F(GraphObjTest, NeuronElementOperations) {
  CSharedWeight shared;
  CNeuron n;
  n.m_id = 17;
  n.m_name = "N 17";
  n.m_visible = false;
  n.m_ownerGroupID = 4;
  EXPECT_EQ(n.GetID(), 17);
  EXPECT_EQ(n.GetName(), "N 17");
  EXPECT_FALSE(n.IsVisible());
  EXPECT_EQ(n.GetOwnerGroupID(), 4);
  CGraphObjList list;
  n.CollectElements(list);
  ASSERT_EQ(list.size(), 1u);
  // The list holds a pointer to the neuron itself, not a copy.
  EXPECT_EQ(list[0], &n);

  // SetValue writes the threshold, limited to the float range, also while
  // locked; through the shared weight when bound.
  n.m_locked = true;
  // 1e40 lies above the largest float, about 3.4e38, so the limit takes effect.
  n.SetValue(1e40);
  EXPECT_EQ(n.m_actThres, kFltMax);
  shared.AddSharer(&n);
  // Once bound, the value goes to the shared weight, and the own threshold keeps the number from
  // before.
  n.SetValue(-0.5);
  EXPECT_EQ(shared.m_sharedValue, -0.5);
  EXPECT_EQ(n.m_actThres, kFltMax);
  n.UnshareValue();
}

} // namespace
