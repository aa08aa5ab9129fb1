//===- ProxyPortTest.cpp - Proxy ports: place, binding, visibility, drawing -===//

#include "core/ProxyPort.h"
#include "core/Constants.h"
#include "core/Group.h"
#include "core/Neuron.h"
#include "platform/RecordingDrawContext.h"

#include "tests/support/NetBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

/// A new port of \p group with the given name and side.
CProxyPort *AddPort(CGroup &group, const std::string &name, bool output) {
  // The port is handed to the group and not deleted by the tests; the returned pointer is good
  // until the group deletes the port. A loose port has number 0 and gets its number on being
  // added: the second port of a group becomes 2.
  auto *port = new CProxyPort;
  port->m_name = name;
  port->m_isOutput = output;
  return group.AddProxyPort(port);
}

class ProxyPortTest : public ::testing::Test {
protected:
  void SetUp() override { ResetNeuronDefaults(); }
  // Drawing a port of another size replaces the process-wide caption font. Making the default one
  // again keeps later tests independent of that.
  void TearDown() override { CreateProxyPortFont(CProxyPort::kDefaultSize); }
};

//===----------------------------------------------------------------------===//
// Relative place
//===----------------------------------------------------------------------===//

TEST_F(ProxyPortTest, NewPortHasTheDocumentedValues) {
  CProxyPort port;
  EXPECT_EQ(port.m_boundElement, nullptr);
  EXPECT_EQ(port.m_targetID, 0);
  EXPECT_EQ(port.m_reservedValue, 0);
  EXPECT_FALSE(port.m_isOutput);
  EXPECT_FALSE(port.m_isNested);
  EXPECT_TRUE(port.m_showName);
  EXPECT_FALSE(port.m_bound);
  EXPECT_EQ(port.m_size, 20);
  // 0 means "none" for the port number as it does for the target ID; a group hands out numbers
  // from 1.
  EXPECT_EQ(port.GetPortID(), 0);
  EXPECT_EQ(port.GetID(), 0);
  EXPECT_EQ(port.GetRelativePosition().m_x, 0.0);
  EXPECT_EQ(port.GetRepresentingPort(), nullptr);
  // Without a group there is no centre to measure from, so the position falls back to the origin.
  EXPECT_EQ(port.GetPosition(), CPoint(0, 0));
}

TEST_F(ProxyPortTest, SetRelativePositionClampsAndWritesBack) {
  // NaN compares false with both limits, so a plain comparison against them would let it through.
  // The expected result is 0, the centre, while 1e300 is simply held at 0.5.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    double x, y, expectedX, expectedY;
  };
  const SCase cases[] = {
      {0.7, -0.9, 0.5, -0.5},
      {0.25, -0.4, 0.25, -0.4},
      {-0.5, 0.5, -0.5, 0.5},
      {nan, 1e300, 0.0, 0.5},
  };
  for (const SCase &c : cases) {
    CProxyPort port;
    CDoublePoint point(c.x, c.y);
    // The point is passed by reference and comes back with the values in force, so the caller sees
    // what became of its request. Exact comparison works here: a value either passes unchanged or
    // becomes a limit or 0.
    port.SetRelativePosition(point);
    EXPECT_EQ(point.m_x, c.expectedX) << c.x;
    EXPECT_EQ(point.m_y, c.expectedY) << c.y;
    EXPECT_EQ(port.GetRelativePosition().m_x, c.expectedX);
    EXPECT_EQ(port.GetRelativePosition().m_y, c.expectedY);
  }
}

TEST_F(ProxyPortTest, PositionFollowsTheGroupCentreAndSize) {
  // The place is a fraction of the group's size, measured from its centre: 500 + 0.25 * 100 = 525
  // and 300 - 0.4 * 100 = 260. The offset is truncated before it is added: -25.5 becomes -25 and
  // gives 475, where rounding down would give 474. For size 45, 22.5 becomes 22.
  struct SCase {
    CPoint centre;
    uint16_t size;
    double x, y;
    CPoint expected;
  };
  const SCase cases[] = {
      {CPoint(500, 300), 100, 0.25, -0.4, CPoint(525, 260)},
      {CPoint(500, 300), 100, -0.255, 0.255, CPoint(475, 325)}, // truncated towards 0
      {CPoint(100, 100), 45, 0.5, 0.5, CPoint(122, 122)},
  };
  for (const SCase &c : cases) {
    CGroup group;
    group.m_position = c.centre;
    group.m_size = c.size;
    CProxyPort *port = AddPort(group, "p", false);
    CDoublePoint place(c.x, c.y);
    port->SetRelativePosition(place);
    EXPECT_EQ(port->GetPosition(), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(ProxyPortTest, MoveByStaysWithinTheBorderBand) {
  // The group keeps its default size, for which one unit of offset is 0.01: from 0.40, an offset
  // of 5 reaches 0.45 and one of 6 reaches 0.46. The limit is 0.45, tighter than the 0.5 of
  // SetRelativePosition. A move is taken whole or not at all: when x is refused, the y offset of
  // 10 is dropped too.
  struct SCase {
    const char *name;
    double startX, startY;
    CSize offset;
    bool accepted;
    double endX, endY;
  };
  const SCase cases[] = {
      {"to 0.45 accepted", 0.40, 0.1, CSize(5, 0), true, 0.45, 0.1},
      {"to 0.46 refused, y kept", 0.40, 0.1, CSize(6, 10), false, 0.40, 0.1},
      {"y beyond -0.45 refused", 0.0, -0.4, CSize(0, -6), false, 0.0, -0.4},
      {"both within", 0.0, 0.0, CSize(-45, 45), true, -0.45, 0.45},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CGroup group;
    CProxyPort *port = AddPort(group, "p", false);
    CDoublePoint place(c.startX, c.startY);
    port->SetRelativePosition(place);
    EXPECT_EQ(port->MoveBy(c.offset), c.accepted);
    // The end place is the result of a division and a sum, which may differ from the literal in
    // the last digits, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(port->GetRelativePosition().m_x, c.endX);
    EXPECT_DOUBLE_EQ(port->GetRelativePosition().m_y, c.endY);
  }
}

TEST_F(ProxyPortTest, MoveByWithoutGroupOrSizeIsRefused) {
  CProxyPort loose;
  EXPECT_FALSE(loose.MoveBy(CSize(1, 1)));

  CGroup group;
  group.m_size = 0;
  CProxyPort *port = AddPort(group, "p", false);
  // Even a zero offset is refused: dividing by the size would give 0 / 0, which is NaN, and that
  // must not reach the stored place.
  EXPECT_FALSE(port->MoveBy(CSize(0, 0)));
  EXPECT_EQ(port->GetRelativePosition().m_x, 0.0);
}

TEST_F(ProxyPortTest, SetPositionMovesTheCentreTowardsThePoint) {
  CGroup group;
  group.m_position = CPoint(500, 500);
  CProxyPort *port = AddPort(group, "p", true);
  // Converted to a fraction of the size, 20 / 100 = 0.2 and -40 / 100 = -0.4, and back again
  // without loss.
  port->SetPosition(CPoint(520, 460));
  EXPECT_EQ(port->GetPosition(), CPoint(520, 460));
  port->SetPosition(CPoint(900, 0)); // far outside: held at the border
  // The point asks for 4.0 and -5.0. Unlike MoveBy, which refuses such a step, SetPosition goes as
  // far as it can, up to the limits of SetRelativePosition.
  EXPECT_EQ(port->GetRelativePosition().m_x, 0.5);
  EXPECT_EQ(port->GetRelativePosition().m_y, -0.5);
}

//===----------------------------------------------------------------------===//
// Sorting
//===----------------------------------------------------------------------===//

TEST_F(ProxyPortTest, SortByNameComparesBytesAndIsStable) {
  struct SCase {
    std::vector<std::string> names;
    std::vector<size_t> expectedOrder; // indices into names
  };
  const SCase cases[] = {
      {{"B", "a"}, {0, 1}}, // 'B' < 'a' byte-wise
      {{"b", "a"}, {1, 0}},
      {{"c", "a", "b"}, {1, 2, 0}},
      {{"x", "a", "x", "a"}, {1, 3, 0, 2}}, // equal names keep their order
      {{"\xc3\xa4", "z"}, {1, 0}},          // bytes above 127 sort after ASCII
      {{"only"}, {0}},
  };
  for (const SCase &c : cases) {
    // Sized once and not changed afterwards, so the pointers put into the list stay valid. The
    // list only refers to the ports, and sorting moves pointers, not ports.
    std::vector<CProxyPort> ports(c.names.size());
    CProxyPortList list;
    for (size_t i = 0; i < c.names.size(); ++i) {
      ports[i].m_name = c.names[i];
      list.push_back(&ports[i]);
    }
    list.SortByName();
    ASSERT_EQ(list.size(), c.expectedOrder.size());
    for (size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i], &ports[c.expectedOrder[i]]) << c.names[0] << " position " << i;
  }
}

//===----------------------------------------------------------------------===//
// Binding
//===----------------------------------------------------------------------===//

TEST_F(ProxyPortTest, NestedPortBindsToTheMemberGroupsPortOfThatNumber) {
  CGroup inner;
  inner.m_id = 7;
  CProxyPort *first = AddPort(inner, "first", false);
  CProxyPort *second = AddPort(inner, "second", true);
  // Numbers follow the order of adding, starting at 1. The nested binding below looks ports up by
  // this number, not by an index from 0.
  ASSERT_EQ(second->GetPortID(), 2);

  CProxyPort outer;
  outer.m_reservedValue = 5;
  outer.ConnectToNestedPort(&inner, 2);
  EXPECT_TRUE(outer.m_isNested);
  EXPECT_TRUE(outer.m_bound);
  EXPECT_EQ(outer.GetBoundPort(), second);
  EXPECT_EQ(outer.GetPortID(), 2);
  EXPECT_EQ(outer.m_targetID, 7);
  EXPECT_TRUE(outer.m_isOutput); // copied from the found port
  // The binding is stored at both ends: the outer port points to the inner one and the inner one
  // points back. Both pointers have to change together, or one of them is left referring to a port
  // that has moved on.
  EXPECT_EQ(second->m_outerPort, &outer);
  EXPECT_EQ(first->m_outerPort, nullptr);

  // Rebinding to another port lets go of the first one.
  outer.ConnectToNestedPort(&inner, 1);
  EXPECT_EQ(outer.GetBoundPort(), first);
  EXPECT_EQ(second->m_outerPort, nullptr);
  EXPECT_EQ(first->m_outerPort, &outer);
  outer.Disconnect();
  EXPECT_EQ(first->m_outerPort, nullptr);
}

TEST_F(ProxyPortTest, NestedPortWithoutMatchStaysUnboundAndGreyHatched) {
  CGroup inner;
  inner.m_id = 7;
  AddPort(inner, "only", false);
  CProxyPort outer;
  outer.ConnectToNestedPort(&inner, 9);
  // The failed search still marks the port as nested: it stays a reference to a group's port that
  // could not be found, and is drawn with the hatched brush.
  EXPECT_TRUE(outer.m_isNested);
  EXPECT_FALSE(outer.m_bound);
  EXPECT_EQ(outer.m_boundElement, nullptr);
  EXPECT_EQ(outer.GetMarkerBrush(), SBrush::Hatched(EHatchStyle::diagCross, RGB(150, 150, 150)));
}

TEST_F(ProxyPortTest, NestedBindingWithoutGroupClearsTargetAndReservedValue) {
  CGroup inner;
  CProxyPort *innerPort = AddPort(inner, "p", false);
  CProxyPort outer;
  outer.ConnectToNestedPort(&inner, innerPort->GetPortID());
  // Set between the two calls, so that the reset to 0 can be seen.
  outer.m_reservedValue = 3;
  // With no group to bind to, the earlier binding is released at both ends and the stored target
  // is dropped. Disconnect, in contrast, keeps the target ID.
  outer.ConnectToNestedPort(nullptr, 1);
  EXPECT_EQ(outer.m_targetID, 0);
  EXPECT_EQ(outer.m_reservedValue, 0);
  EXPECT_FALSE(outer.m_bound);
  EXPECT_EQ(innerPort->m_outerPort, nullptr); // the earlier binding was released
}

TEST_F(ProxyPortTest, SecondOuterPortTakesOverTheInnerPort) {
  CGroup inner;
  CProxyPort *innerPort = AddPort(inner, "p", false);
  CProxyPort a;
  CProxyPort b;
  a.ConnectToNestedPort(&inner, innerPort->GetPortID());
  // An inner port has room for one outer port only. Binding b therefore has to unbind a as well;
  // otherwise a would still point to an inner port that names b, and letting go of a later could
  // cut b's binding.
  b.ConnectToNestedPort(&inner, innerPort->GetPortID());
  EXPECT_EQ(innerPort->m_outerPort, &b);
  EXPECT_FALSE(a.m_bound); // no port keeps a binding the inner port does not know
}

TEST_F(ProxyPortTest, DisconnectClearsTheNeuronsBackReferenceAndKeepsTheTarget) {
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "output side" : "input side");
    CNeuron neuron;
    neuron.m_id = 4;
    CProxyPort port;
    port.m_isOutput = output;
    port.ConnectToNeuron(&neuron);
    // m_isOutput picks which of the neuron's two port pointers refers back to the port. The other
    // pointer stays null, so an input and an output port can share one neuron.
    EXPECT_EQ(output ? neuron.m_outputProxyPort : neuron.m_inputProxyPort, &port);
    EXPECT_EQ(output ? neuron.m_inputProxyPort : neuron.m_outputProxyPort, nullptr);
    EXPECT_EQ(port.m_targetID, 4);
    port.Disconnect();
    EXPECT_EQ(neuron.m_outputProxyPort, nullptr);
    EXPECT_EQ(neuron.m_inputProxyPort, nullptr);
    EXPECT_FALSE(port.m_bound);
    EXPECT_EQ(port.m_boundElement, nullptr);
    // The ID survives on purpose of rebinding: ConnectProxyPorts can find the neuron again by it.
    EXPECT_EQ(port.m_targetID, 4);
  }
}

TEST_F(ProxyPortTest, DisconnectOfAnUnboundPortChangesNothing) {
  CProxyPort port;
  port.m_targetID = 12;
  port.m_isNested = true;
  port.Disconnect();
  // A port that has its target ID but is not connected yet is in just this state. Clearing the ID
  // here would make the later connection impossible.
  EXPECT_EQ(port.m_targetID, 12);
  EXPECT_TRUE(port.m_isNested);
  EXPECT_FALSE(port.m_bound);
}

TEST_F(ProxyPortTest, ReleaseNeuronForgetsNeuronAndID) {
  CProxyPort port; // outlives the neurons, which may let go of it when destroyed
  CNeuron neuron;
  neuron.m_id = 3;
  CNeuron other;
  port.ConnectToNeuron(&neuron);
  // The call names the neuron that is going away, and a port bound to another one ignores it.
  port.ReleaseNeuron(&other); // not its neuron
  EXPECT_TRUE(port.m_bound);
  port.ReleaseNeuron(&neuron);
  EXPECT_FALSE(port.m_bound);
  EXPECT_EQ(port.m_boundElement, nullptr);
  // Here the ID goes too, unlike after Disconnect: a neuron that later gets the same number must
  // not be picked up by this port.
  EXPECT_EQ(port.m_targetID, 0);
}

TEST_F(ProxyPortTest, CopyIsUnboundAndCopiesTheStoredValues) {
  CNeuron neuron;
  CGroup group;
  CProxyPort *port = AddPort(group, "name", true);
  port->m_reservedValue = 9;
  port->m_showName = false;
  // Highlight and selection belong to the original on the screen and are not copied, whereas the
  // lock is.
  port->m_highlighted = true;
  port->m_locked = true;
  port->m_selected = true;
  CDoublePoint place(0.1, 0.2);
  port->SetRelativePosition(place);
  port->ConnectToNeuron(&neuron);

  CProxyPort copy(*port);
  // Equality covers stored values only: original and copy differ in binding, highlight, selection
  // and owner group at this point and still count as equal.
  EXPECT_TRUE(copy.IsEqual(*port));
  EXPECT_FALSE(copy.m_bound);
  EXPECT_EQ(copy.m_boundElement, nullptr);
  EXPECT_FALSE(copy.m_highlighted);
  EXPECT_FALSE(copy.m_selected);
  EXPECT_TRUE(copy.m_locked);
  EXPECT_EQ(copy.GetOwnerGroup(), nullptr);
  // A neuron has one output port pointer, and it must go on naming the original. That is why the
  // copy starts unbound.
  EXPECT_EQ(neuron.m_outputProxyPort, port);

  copy.m_reservedValue = 1;
  EXPECT_FALSE(copy.IsEqual(*port));
}

//===----------------------------------------------------------------------===//
// Visibility
//===----------------------------------------------------------------------===//

TEST_F(ProxyPortTest, RepresentingPortIsTheVisibleOuterPort) {
  // outer (collapsed) holds inner (collapsed); inner's port is re-exported
  // by outer's port.
  CGroup outer;
  outer.m_id = 1;
  CGroup inner;
  inner.m_id = 2;
  Join(outer, inner);
  CProxyPort *innerPort = AddPort(inner, "in", false);
  CProxyPort *outerPort = new CProxyPort;
  outerPort->m_isNested = true;
  // The nested port is described by numbers alone: m_targetID names the member group and m_portID
  // the port inside it. ConnectProxyPorts turns the two into pointers in both directions.
  outerPort->m_targetID = 2;
  outerPort->m_portID = innerPort->GetPortID();
  outer.AddProxyPort(outerPort);
  outer.ConnectProxyPorts();
  ASSERT_EQ(innerPort->m_outerPort, outerPort);

  inner.SetCollapsed(true, false);
  outer.SetCollapsed(true, false);
  EXPECT_TRUE(outer.IsVisible());
  EXPECT_FALSE(inner.IsVisible());
  // outer is collapsed and visible itself, while inner is hidden inside it. The search goes from
  // the hidden inner port along m_outerPort to the first visible port.
  EXPECT_EQ(innerPort->GetRepresentingPort(), outerPort);
  EXPECT_EQ(outerPort->GetRepresentingPort(), outerPort);

  outer.SetCollapsed(false, false);
  // With outer open, the collapsed inner shows its own port, which now represents itself. The port
  // of the open group is not shown and has nothing further out to stand for it, hence null.
  EXPECT_EQ(innerPort->GetRepresentingPort(), innerPort);
  EXPECT_EQ(outerPort->GetRepresentingPort(), nullptr);
}

TEST_F(ProxyPortTest, HiddenPortWithoutOuterPortHasNoRepresentative) {
  CGroup outer;
  CGroup inner;
  inner.m_id = 2;
  Join(outer, inner);
  CProxyPort *innerPort = AddPort(inner, "in", false);
  inner.SetCollapsed(true, false);
  outer.SetCollapsed(true, false);
  EXPECT_FALSE(innerPort->IsVisible());
  // No port of outer refers to this one, so the search ends without a visible port. Callers have
  // to expect null.
  EXPECT_EQ(innerPort->GetRepresentingPort(), nullptr);
}

TEST_F(ProxyPortTest, DeletingAnOuterPortClearsTheRepresentatives) {
  CGroup outer;
  CGroup inner;
  inner.m_id = 2;
  Join(outer, inner);
  CProxyPort *innerPort = AddPort(inner, "in", false);
  auto *outerPort = new CProxyPort;
  outerPort->m_isNested = true;
  outerPort->m_targetID = 2;
  outerPort->m_portID = innerPort->GetPortID();
  outer.AddProxyPort(outerPort);
  outer.ConnectProxyPorts();
  inner.SetCollapsed(true, false);
  outer.SetCollapsed(true, false);
  ASSERT_EQ(innerPort->GetRepresentingPort(), outerPort);

  // Deleting has to clear the back pointer first: a stale m_outerPort would send the next search
  // for a representative into freed memory.
  outer.DeleteProxyPort(outerPort);
  EXPECT_EQ(innerPort->m_outerPort, nullptr);
  EXPECT_EQ(innerPort->GetRepresentingPort(), nullptr);
}

TEST_F(ProxyPortTest, DeletingAnInnerPortUnbindsTheOuterPort) {
  CGroup outer;
  CGroup inner;
  inner.m_id = 2;
  Join(outer, inner);
  CProxyPort *innerPort = AddPort(inner, "in", false);
  auto *outerPort = new CProxyPort;
  outerPort->m_isNested = true;
  outerPort->m_targetID = 2;
  outerPort->m_portID = innerPort->GetPortID();
  outer.AddProxyPort(outerPort);
  outer.ConnectProxyPorts();
  ASSERT_TRUE(outerPort->m_bound);

  // The same link cut from its other end. The outer port loses its pointer but keeps the group's
  // ID.
  inner.DeleteProxyPorts();
  EXPECT_FALSE(outerPort->m_bound);
  EXPECT_EQ(outerPort->m_boundElement, nullptr);
  EXPECT_EQ(outerPort->m_targetID, 2); // can be bound again
}

//===----------------------------------------------------------------------===//
// Geometry and drawing
//===----------------------------------------------------------------------===//

TEST_F(ProxyPortTest, SquareAndHitTestFollowTheHighlight) {
  CRecordingDrawContext dc;
  CGroup group;
  group.m_position = CPoint(500, 300);
  CProxyPort *port = AddPort(group, "p", false);
  // Size 20 gives a half side of 10 around the centre. Left and top edges belong to the square,
  // right and bottom edges do not.
  EXPECT_EQ(port->GetSquare(), CRect(490, 290, 510, 310));
  EXPECT_TRUE(port->HitTest(CPoint(490, 290), dc));
  EXPECT_FALSE(port->HitTest(CPoint(510, 300), dc)); // right edge outside
  EXPECT_FALSE(port->HitTest(CPoint(500, 310), dc)); // bottom edge outside
  // The whole square has to lie inside the area, whose right and bottom edges do not count: the
  // corner (510, 310) needs 511 and 311, and 510 is too small.
  EXPECT_TRUE(port->IsInRect(CRect(490, 290, 511, 311)));
  EXPECT_FALSE(port->IsInRect(CRect(490, 290, 510, 311)));

  port->m_highlighted = true; // half side 7 * 20 / 8 = 17
  EXPECT_EQ(port->GetSquare(), CRect(483, 283, 517, 317));
  // x = 515 lies beyond the normal right edge of 510 but within the highlighted one of 517, so hit
  // test and drawing use the same square.
  EXPECT_TRUE(port->HitTest(CPoint(515, 300), dc));
}

TEST_F(ProxyPortTest, MarkerAndCaptionBoxesBySide) {
  CGroup group;
  group.m_position = CPoint(500, 300);
  CProxyPort *input = AddPort(group, "abcd", false);
  CProxyPort *output = AddPort(group, "abcd", true);
  // s = 20, t = 13, s/3 = 6.
  EXPECT_EQ(output->GetMarkerRect(), CRect(494, 306, 506, 319));
  // The output marker starts 6 below the centre: 300 + 6 = 306 to 306 + 13 = 319. The input marker
  // mirrors it above: 300 - 6 = 294, back to 281. Both reach 6 to each side, from 494 to 506.
  EXPECT_EQ(input->GetMarkerRect(), CRect(494, 281, 506, 294));
  EXPECT_EQ(output->GetMarkerTriangle(),
            (std::vector<CPoint>{CPoint(494, 306), CPoint(506, 306), CPoint(500, 319)}));
  // Both triangles point down. The two upper corners come first and the tip last, in the middle of
  // the bottom edge.
  EXPECT_EQ(input->GetMarkerTriangle(),
            (std::vector<CPoint>{CPoint(494, 281), CPoint(506, 281), CPoint(500, 294)}));
  // L = 4: half width (4 * 10) / 2 = 20; top 300 - 6, bottom + 10.
  EXPECT_EQ(input->GetLabelRect(), CRect(480, 294, 520, 304));
  CRect area;
  output->GetRect(area);
  // The box around everything drawn, widened by 1 on each side. The caption gives 480 and 520, the
  // square the top of 290, the marker the bottom of 319, so the result is 479, 289, 521 and 320.
  EXPECT_EQ(area, CRect(479, 289, 521, 320));
}

TEST_F(ProxyPortTest, CaptionBoxCountsCharactersNotBytes) {
  CGroup group;
  CProxyPort *port = AddPort(group, "\xc3\xa4\xc3\xb6", false); // two characters
  // Two characters give a width of 20. Counting the four UTF-8 bytes would give 40.
  EXPECT_EQ(port->GetLabelRect().Width(), 2 * ((2 * 10) / 2));
}

TEST_F(ProxyPortTest, MarkerFillFollowsTheNeuronTheChainEndsAt) {
  // An output neuron has its own colour at the output side only; at its input side it looks like a
  // hidden one. The outer port must show the same fill as the inner one, since both lead to the
  // same neuron.
  struct SCase {
    const char *name;
    uint8_t neuronType;
    bool outputSide;
    SBrush expected;
  };
  const SCase cases[] = {
      {"input neuron", NT_INPUT, false, SBrush::Solid(RGB(0, 150, 255))},
      {"hidden neuron", NT_HIDDEN, true, SBrush::Solid(RGB(150, 150, 0))},
      {"output neuron, output side", NT_OUTPUT, true, SBrush::Solid(RGB(0, 255, 150))},
      {"output neuron, input side", NT_OUTPUT, false, SBrush::Solid(RGB(150, 150, 0))},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CNeuron neuron;
    neuron.m_id = 3;
    neuron.m_neuronType = c.neuronType;
    CGroup outer;
    CGroup inner;
    inner.m_id = 2;
    Join(outer, inner);
    Join(inner, neuron);
    CProxyPort *innerPort = AddPort(inner, "p", c.outputSide);
    innerPort->m_targetID = 3;
    inner.ConnectProxyPorts();
    auto *outerPort = new CProxyPort;
    outerPort->m_isNested = true;
    outerPort->m_targetID = 2;
    outerPort->m_portID = innerPort->GetPortID();
    outer.AddProxyPort(outerPort);
    outer.ConnectProxyPorts();

    EXPECT_EQ(innerPort->GetMarkerBrush(), c.expected);
    // Follows the chain from the outer port to the inner port and on to the neuron.
    EXPECT_EQ(outerPort->FindFinalNeuron(), &neuron);
    EXPECT_EQ(outerPort->GetMarkerBrush(), c.expected);
    // The outer port itself stays bound to the inner one, but the chain no longer reaches a
    // neuron, and that alone decides the fill.
    innerPort->Disconnect();
    EXPECT_EQ(outerPort->GetMarkerBrush(),
              SBrush::Hatched(EHatchStyle::diagCross, RGB(150, 150, 150)));
  }
}

TEST_F(ProxyPortTest, DrawUsesTheToolsOfEachForm) {
  // The cases fix an order of precedence. Highlighting brings its own pen, brush and larger
  // square; selection comes with red dots and hatching, unless plain turns it off. Extra selection
  // only changes the background of the square, and its fill when the port is not selected; the
  // caption keeps its normal background.
  struct SCase {
    const char *name;
    bool selected, extraSelected, highlighted, plain;
    SPen pen;
    SBrush brush;
    SColor background;
    SColor captionBackground;
    int half;
  };
  const SColor grey = RGB(200, 200, 200);
  const SColor light = RGB(230, 230, 230);
  const SColor green = RGB(150, 255, 150);
  const SPen normalPen{EPenStyle::solid, 1, RGB(0, 128, 0)};
  const SPen redDots{EPenStyle::dot, 1, RGB(255, 0, 0)};
  const SPen blueDots{EPenStyle::dot, 1, RGB(0, 0, 255)};
  const SBrush redHatch = SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0));
  const SBrush blueHatch = SBrush::Hatched(EHatchStyle::bDiagonal, RGB(0, 0, 255));
  const SCase cases[] = {
      {"normal", false, false, false, false, normalPen, SBrush::Solid(grey), grey, grey, 10},
      {"extra selected", false, true, false, false, normalPen, SBrush::Solid(green), green, grey,
       10},
      {"selected", true, false, false, false, redDots, redHatch, light, light, 10},
      {"selected, extra", true, true, false, false, redDots, redHatch, green, light, 10},
      {"selected but plain", true, false, false, true, normalPen, SBrush::Solid(grey), grey, grey,
       10},
      {"highlighted", false, false, true, false, blueDots, blueHatch, RGB(0, 0, 255),
       RGB(0, 0, 255), 17},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CGroup group;
    group.m_position = CPoint(500, 300);
    CProxyPort *port = AddPort(group, "ab", true);
    port->m_selected = c.selected;
    port->m_extraSelected = c.extraSelected;
    port->m_highlighted = c.highlighted;
    CRecordingDrawContext dc;
    // Taken before drawing, so that the last check can show that Draw puts the caller's pen back.
    const SPen startPen = dc.GetPen();
    port->Draw(dc, c.plain, false);

    auto squares = dc.FindAll("Rectangle");
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_EQ(squares[0].args, CRecordingDrawContext::Format(
                                   CRect(500 - c.half, 300 - c.half, 500 + c.half, 300 + c.half)));
    EXPECT_EQ(squares[0].pen, c.pen);
    EXPECT_EQ(squares[0].brush, c.brush);
    EXPECT_EQ(squares[0].bkColor, c.background);
    // The background colour shows between the lines of a hatched brush only in opaque mode, so
    // without it the colour checked above would have no effect.
    EXPECT_EQ(squares[0].bkMode, EBkMode::opaque);

    auto markers = dc.FindAll("Polygon");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].pen, (SPen{EPenStyle::solid, 1, RGB(0, 150, 255)}));

    auto texts = dc.FindAll("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    // The font height is half the port's size, 20 / 2 = 10, and stays so for the highlighted port
    // although its square grows.
    EXPECT_EQ(texts[0].font, (SFont{10, false, std::string()}));
    EXPECT_EQ(texts[0].bkColor, c.captionBackground);
    EXPECT_NE(texts[0].args.find("ab"), std::string::npos);
    EXPECT_EQ(dc.GetPen(), startPen); // tools put back
  }
}

TEST_F(ProxyPortTest, CaptionIsLeftOutWhenHiddenOrOff) {
  CGroup group;
  CProxyPort *port = AddPort(group, "ab", false);
  CRecordingDrawContext dc;
  // The last argument leaves out the caption for this call although m_showName is still on; below,
  // the flag does the same on its own.
  port->Draw(dc, false, true);
  EXPECT_EQ(dc.Count("DrawText"), 0u);
  port->m_showName = false;
  port->Draw(dc, false, false);
  EXPECT_EQ(dc.Count("DrawText"), 0u);
  // The recorder keeps the calls of both draws, so two markers mean that each draw still drew its
  // own.
  EXPECT_EQ(dc.Count("Polygon"), 2u);
}

TEST_F(ProxyPortTest, FontIsMadeAgainForAnotherSize) {
  CGroup group;
  CProxyPort *port = AddPort(group, "ab", false);
  // Differs from the default of 20, so the shared font no longer fits and Draw has to make a new
  // one before it writes the caption.
  port->m_size = 40;
  CRecordingDrawContext dc;
  port->Draw(dc, false, false);
  // The first global holds the port size the font was made for, not the height of the font: 40
  // here, against a height of 20.
  EXPECT_EQ(g_portNameFontSize, 40);
  EXPECT_EQ(g_portNameFont.height, 20);
  EXPECT_EQ(dc.FindAll("DrawText").at(0).font.height, 20);
}

} // namespace
