//===- GroupTest.cpp - Groups: naming, nesting, collapse, ports, relations -===//

#include "core/Group.h"
#include "core/Constants.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "platform/RecordingDrawContext.h"

#include "tests/support/NetBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A new port of \p group.
CProxyPort *AddPort(CGroup &group, const std::string &name, bool output, int32_t targetID = 0) {
  // The port is left without a number, so AddProxyPort gives it the next free one. The group owns
  // it from then on; the returned pointer is for looking at and is valid until the group deletes
  // the port.
  auto *port = new CProxyPort;
  port->m_name = name;
  port->m_isOutput = output;
  port->m_targetID = targetID;
  return group.AddProxyPort(port);
}

/// A new relation to \p target (none for null) with the given name.
std::unique_ptr<CRelation> MakeRelation(CGroup *target, const std::string &name = "R") {
  // The source is left empty, since AddRelation fills it in. Tests that expect success pass
  // release(); those that expect a refusal pass get(), because a refused relation still belongs to
  // the caller.
  auto relation = std::make_unique<CRelation>();
  relation->m_targetGroup = target;
  relation->m_targetGroupID = target ? target->m_id : 0;
  relation->m_name = name;
  return relation;
}

class GroupTest : public ::testing::Test {
protected:
  void SetUp() override { ResetNeuronDefaults(); }
  // Drawing recreates the global name fonts for the size of the group drawn. They are set back to
  // the default sizes here, so a test that draws a group of size 60 does not affect a later one.
  void TearDown() override {
    CreateGroupNameFont(CGroup::kDefaultSize);
    CreateProxyPortFont(CProxyPort::kDefaultSize);
  }
};

//===----------------------------------------------------------------------===//
// Construction and naming
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, NewGroupHasTheDocumentedValues) {
  CGroup group;
  EXPECT_EQ(group.m_id, 0);
  EXPECT_EQ(group.m_name, "G");
  EXPECT_EQ(group.GetOwnerGroup(), nullptr);
  EXPECT_EQ(group.GetOwnerGroupID(), 0);
  EXPECT_EQ(group.GetCollapsedGroup(), nullptr);
  EXPECT_EQ(group.GetPosition(), CPoint(0, 0));
  EXPECT_TRUE(group.m_showName);
  EXPECT_EQ(group.m_size, 100);
  EXPECT_FALSE(group.IsVisible());
  EXPECT_FALSE(group.IsCollapsed());
  EXPECT_EQ(group.GetLastPortID(), 0);
  EXPECT_TRUE(group.m_releasesMembers);
  EXPECT_EQ(group.GetMemberCount(), 0u);
  EXPECT_TRUE(group.GetRelations().empty());
  EXPECT_TRUE(group.GetIncomingRelations().empty());
  EXPECT_TRUE(group.GetProxyPorts().empty());
  EXPECT_EQ(group.GetValue(), 0.0);
}

TEST_F(GroupTest, SetIDRenumbersTheName) {
  struct SCase {
    std::string name;
    bool keepName;
    std::string expected;
  };
  // The name is cut at its first space, then a space and the ID are added: "Hidden layer 3"
  // becomes "Hidden 12", not "Hidden layer 12". A leading space leaves nothing before the cut, so
  // " lead" gives " 12", the same as an empty name. With keepName the ID changes and the name
  // stays.
  const SCase cases[] = {
      {"G", false, "G 12"},
      {"G 5", false, "G 12"},
      {"Encoder", false, "Encoder 12"},
      {"Hidden layer 3", false, "Hidden 12"},
      {" lead", false, " 12"},
      {"", false, " 12"},
      {"Encoder", true, "Encoder"},
  };
  for (const SCase &c : cases) {
    CGroup group;
    group.m_name = c.name;
    group.SetID(12, c.keepName);
    EXPECT_EQ(group.GetID(), 12);
    EXPECT_EQ(group.m_name, c.expected) << "'" << c.name << "'";
  }
}

TEST_F(GroupTest, DescriptionIsTheOwnerPath) {
  CGroup a;
  a.m_name = "A";
  CGroup b;
  b.m_name = "B";
  CGroup c;
  c.m_name = "C";
  // Join takes the owner first and the member second. The path lists the owners from the outermost
  // inwards, each followed by "::", and leaves out the group's own name, so a group without an
  // owner has an empty path.
  Join(a, b);
  Join(b, c);
  EXPECT_EQ(a.GetDescription(), "");
  EXPECT_EQ(b.GetDescription(), "A::");
  EXPECT_EQ(c.GetDescription(), "A::B::");
}

TEST_F(GroupTest, SetOwnerGroupLeavesTheFormerOwner) {
  CGroup a;
  a.m_id = 1;
  CGroup b;
  b.m_id = 2;
  CGroup child;
  Join(a, child);
  EXPECT_EQ(child.GetOwnerGroupID(), 1);
  // Joining a second owner must also take the child out of the first one's member list; otherwise
  // both groups would claim it.
  Join(b, child);
  EXPECT_EQ(a.GetMemberCount(), 0u);
  EXPECT_EQ(b.GetMemberCount(), 1u);
  EXPECT_EQ(child.GetOwnerGroupID(), 2);

  // Setting m_collapsed directly changes nothing else, so UpdateVisibility is needed to pass the
  // state on to the child. Leaving the owner must then clear the child's reference to the
  // collapsed group as well.
  b.m_collapsed = true;
  b.UpdateVisibility();
  ASSERT_EQ(child.GetCollapsedGroup(), &b);
  child.SetOwnerGroup(nullptr);
  EXPECT_EQ(b.GetMemberCount(), 0u);
  EXPECT_EQ(child.GetOwnerGroupID(), 0);
  EXPECT_EQ(child.GetCollapsedGroup(), nullptr);
}

//===----------------------------------------------------------------------===//
// Collapse and visibility
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, VisibilityFlowsFromTheOutermostCollapsedGroup) {
  // a holds b and neuron m; b holds c; c holds neuron n.
  struct SCase {
    const char *name;
    bool aCollapsed, bCollapsed, cCollapsed;
    bool aVisible, bVisible, cVisible, nVisible, mVisible;
    char bHiddenBy, cHiddenBy, nHiddenBy, mHiddenBy; // '-' for none
  };
  // A group is visible when it is collapsed itself and no owner above it is; a neuron is visible
  // when no owner is collapsed. The group recorded as hiding an object is the outermost collapsed
  // one: with both b and c collapsed, neuron n is hidden by b, not by its direct owner c.
  const SCase cases[] = {
      {"all expanded", false, false, false, false, false, false, true, true, '-', '-', '-', '-'},
      {"a collapsed", true, false, false, true, false, false, false, false, 'a', 'a', 'a', 'a'},
      {"b collapsed", false, true, false, false, true, false, false, true, '-', 'b', 'b', '-'},
      {"b and c collapsed", false, true, true, false, true, false, false, true, '-', 'b', 'b', '-'},
      {"c collapsed", false, false, true, false, false, true, false, true, '-', '-', 'c', '-'},
      {"all collapsed", true, true, true, true, false, false, false, false, 'a', 'a', 'a', 'a'},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The neurons are declared before the groups so that they are destroyed after them. A group's
    // destructor still reaches its members to release them.
    CNeuron n;
    CNeuron m;
    CGroup a;
    CGroup b;
    CGroup cg;
    Join(a, b);
    Join(a, m);
    Join(b, cg);
    Join(cg, n);
    a.m_collapsed = c.aCollapsed;
    b.m_collapsed = c.bCollapsed;
    cg.m_collapsed = c.cCollapsed;
    // Updating the outermost group is enough: the result travels down through b and c to the
    // neurons. The return value is the visibility of a itself.
    EXPECT_EQ(a.UpdateVisibility(), c.aVisible);

    // The groups are new locals in every round, so the table names them by letter and this turns a
    // letter into the address for the current round. '-' falls through to null.
    auto group = [&](char which) -> CGroup * {
      switch (which) {
      case 'a':
        return &a;
      case 'b':
        return &b;
      case 'c':
        return &cg;
      default:
        return nullptr;
      }
    };
    EXPECT_EQ(b.IsVisible(), c.bVisible);
    EXPECT_EQ(cg.IsVisible(), c.cVisible);
    EXPECT_EQ(n.IsVisible(), c.nVisible);
    EXPECT_EQ(m.IsVisible(), c.mVisible);
    EXPECT_EQ(b.GetCollapsedGroup(), group(c.bHiddenBy));
    EXPECT_EQ(cg.GetCollapsedGroup(), group(c.cHiddenBy));
    EXPECT_EQ(n.GetCollapsedGroup(), group(c.nHiddenBy));
    EXPECT_EQ(m.GetCollapsedGroup(), group(c.mHiddenBy));
    EXPECT_TRUE(a.IsCollapsed() == c.aCollapsed);
  }
}

TEST_F(GroupTest, CollapsingWithCentreMovesTheBoxToItsMembersArea) {
  CGroup group;
  group.m_position = CPoint(5000, 5000);
  group.m_extraSelected = true;
  CGroup left;
  left.m_position = CPoint(100, 100);
  CGroup right;
  right.m_position = CPoint(300, 500);
  Join(group, left);
  Join(group, right);

  // Both member boxes have the same size, so the centre of their area is the midpoint of their
  // positions: (100 + 300) / 2 = 200 and (100 + 500) / 2 = 300. The old place at 5000, 5000 plays
  // no part.
  group.SetCollapsed(true, true);
  EXPECT_TRUE(group.IsCollapsed());
  EXPECT_TRUE(group.IsVisible());
  // A real change of state clears the extra selection. The last call of this test asks for the
  // state the group already has and must leave the mark alone.
  EXPECT_FALSE(group.m_extraSelected);
  EXPECT_EQ(group.GetPosition(), CPoint(200, 300));
  EXPECT_EQ(left.GetPosition(), CPoint(100, 100)); // members keep their places

  group.SetPosition(CPoint(700, 800));
  group.SetCollapsed(false, true); // expanding never moves
  EXPECT_FALSE(group.IsVisible());
  EXPECT_EQ(group.GetPosition(), CPoint(700, 800));

  group.m_extraSelected = true;
  group.SetCollapsed(false, true); // no change: nothing happens
  EXPECT_TRUE(group.m_extraSelected);
}

TEST_F(GroupTest, CollapsingWithoutCentreOrMembersKeepsThePlace) {
  CGroup empty;
  empty.m_position = CPoint(40, 50);
  // Centring is asked for, but without members there is no area to centre on, so the box must stay
  // instead of jumping to the origin.
  empty.SetCollapsed(true, true);
  EXPECT_EQ(empty.GetPosition(), CPoint(40, 50));

  CGroup group;
  group.m_position = CPoint(40, 50);
  CGroup member;
  member.m_position = CPoint(900, 900);
  Join(group, member);
  group.SetCollapsed(true, false);
  EXPECT_EQ(group.GetPosition(), CPoint(40, 50));
}

TEST_F(GroupTest, CollectVisibleMembersDescendsIntoHiddenGroups) {
  CNeuron n1;
  CNeuron n2;
  CNeuron n3;
  CGroup outer;
  CGroup expanded; // not visible (not a box), has members
  CGroup closed;   // collapsed: visible as a box
  Join(outer, n1);
  Join(outer, expanded);
  Join(expanded, n2);
  Join(outer, closed);
  Join(closed, n3);
  // The flag is set directly, so the update of the outer group below is what makes the box of this
  // group visible and hides n3.
  closed.m_collapsed = true;
  outer.UpdateVisibility();

  CGraphObjList list;
  outer.CollectVisibleMembers(list);
  // The hidden group is replaced in place by its visible contents, which puts n2 between n1 and
  // the closed box. The closed group is listed itself, and n3 inside it is not.
  EXPECT_EQ(list, (CGraphObjList{&n1, &n2, &closed}));

  list.clear();
  closed.CollectVisibleMembers(list);
  // Nothing is collected from inside a collapsed group, since its members are hidden by it.
  EXPECT_TRUE(list.empty());
  CGroup empty;
  empty.CollectVisibleMembers(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(GroupTest, CollectingElementsSubGroupsAndMembers) {
  CNeuron n1;
  CNeuron n2;
  CGroup a;
  CGroup b;
  CGroup c;
  CGroup d;
  Join(a, n1);
  Join(a, b);
  Join(b, c);
  Join(c, n2);
  Join(a, d);

  // The three collectors differ in depth and kind. Elements come from every level without the
  // groups, sub-groups come from every level with an owner before its contents (b, then c, then
  // d), and members are the direct ones of both kinds.
  CGraphObjList elements;
  a.CollectElements(elements);
  EXPECT_EQ(elements, (CGraphObjList{&n1, &n2}));
  CGraphObjList groups;
  a.CollectSubGroups(groups);
  EXPECT_EQ(groups, (CGraphObjList{&b, &c, &d}));
  CGraphObjList members;
  a.CollectMembers(members);
  EXPECT_EQ(members, (CGraphObjList{&n1, &b, &d}));
}

//===----------------------------------------------------------------------===//
// Moving
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, MoveByKeepsTheBoxOnTheCanvas) {
  struct SCase {
    CPoint start;
    CSize offset;
    bool accepted;
  };
  // Both ends of the range 0 to 30000 are allowed for a position: 29990 + 10 = 30000 and 10 - 10 =
  // 0 are accepted, while 29999 + 2 = 30001 and 0 - 1 are refused. A refused move changes neither
  // coordinate.
  const SCase cases[] = {
      {CPoint(0, 0), CSize(-1, 0), false},    {CPoint(30000, 5), CSize(1, 0), false},
      {CPoint(5, 0), CSize(0, -1), false},    {CPoint(5, 29999), CSize(0, 2), false},
      {CPoint(29990, 0), CSize(10, 0), true}, {CPoint(10, 10), CSize(-10, -10), true},
  };
  for (const SCase &c : cases) {
    CGroup group;
    group.m_position = c.start;
    EXPECT_EQ(group.MoveBy(c.offset), c.accepted);
    EXPECT_EQ(group.GetPosition(), c.accepted ? c.start + c.offset : c.start);
  }
}

TEST_F(GroupTest, MoveByMovesThePortsButNotTheMembers) {
  CNeuron n;
  n.SetPosition(CPoint(100, 100));
  CGroup group;
  group.m_position = CPoint(500, 500);
  Join(group, n);
  CProxyPort *port = AddPort(group, "p", false);
  EXPECT_TRUE(group.MoveBy(CSize(10, 20)));
  // The port is placed relative to its group and has to follow the box. Members have positions of
  // their own; moving those is the job of MoveContentsBy.
  EXPECT_EQ(port->GetPosition(), CPoint(510, 520));
  EXPECT_EQ(n.GetPosition(), CPoint(100, 100));
}

TEST_F(GroupTest, MoveContentsByRollsBackWhenAMemberRefuses) {
  struct SCase {
    const char *name;
    std::vector<int> xs; // members' x positions in list order (y 100)
    int dx;
    bool accepted;
  };
  // In "middle refuses" the first neuron can move from 100 to 110, but 29995 + 10 = 30005 is off
  // the canvas. The first must then return to 100, so a refused move leaves every member where it
  // was.
  const SCase cases[] = {
      {"all move", {100, 200, 300}, 10, true},
      {"middle refuses", {100, 29995, 300}, 10, false},
      {"last refuses", {100, 200, 29995}, 10, false},
      {"first refuses", {5, 200}, -10, false},
      {"no members", {}, 10, true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<CNeuron>> neurons;
    CGroup group;
    for (int x : c.xs) {
      neurons.push_back(std::make_unique<CNeuron>());
      neurons.back()->SetPosition(CPoint(x, 100));
      // The neurons are put into the list without being joined, so they do not know the group as
      // their owner. That is why the list is emptied again before the group is destroyed.
      group.m_members.push_back(neurons.back().get());
    }
    EXPECT_EQ(group.MoveContentsBy(CSize(c.dx, 0)), c.accepted);
    for (size_t i = 0; i < c.xs.size(); ++i)
      EXPECT_EQ(neurons[i]->GetPosition().x, c.accepted ? c.xs[i] + c.dx : c.xs[i]) << i;
    group.m_members.clear();
  }
}

TEST_F(GroupTest, MoveContentsByRollsBackNestedContents) {
  // outer holds [first, inner, last]; inner holds [deep].
  struct SCase {
    const char *name;
    int deepX, lastX;
  };
  // In the first case the refusal comes from inside the nested group and must reach the outer
  // call. In the second the nested contents can move, 500 to 510, before the last neuron refuses,
  // so undoing the move has to go down into the inner group too.
  const SCase cases[] = {
      {"nested member refuses", 29995, 300},
      {"member after the nested group refuses", 500, 29995},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CNeuron first;
    first.SetPosition(CPoint(100, 100));
    CNeuron deep;
    deep.SetPosition(CPoint(c.deepX, 100));
    CNeuron last;
    last.SetPosition(CPoint(c.lastX, 100));
    CGroup outer;
    CGroup inner;
    inner.m_position = CPoint(1000, 1000);
    Join(outer, first);
    Join(outer, inner);
    Join(inner, deep);
    Join(outer, last);

    EXPECT_FALSE(outer.MoveContentsBy(CSize(10, 0)));
    EXPECT_EQ(first.GetPosition(), CPoint(100, 100));
    EXPECT_EQ(inner.GetPosition(), CPoint(1000, 1000));
    EXPECT_EQ(deep.GetPosition(), CPoint(c.deepX, 100));
    EXPECT_EQ(last.GetPosition(), CPoint(c.lastX, 100));
  }
}

//===----------------------------------------------------------------------===//
// Proxy ports
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, ArrangeProxyPortsLinesThemUpByName) {
  CGroup group;
  CProxyPort *c = AddPort(group, "c", false);
  CProxyPort *a = AddPort(group, "a", false);
  CProxyPort *b = AddPort(group, "b", false);
  CProxyPort *out = AddPort(group, "z", true);
  CDoublePoint somewhere(0.3, 0.3);
  out->SetRelativePosition(somewhere);

  // The call handles one side and returns the number of ports on it. The ports are spread evenly
  // in order of name: with three, port i gets i / 4 - 0.5, which gives -0.25, 0 and 0.25. A single
  // port gets 1 / 2 - 0.5 = 0, the middle.
  EXPECT_EQ(group.ArrangeProxyPorts(false), 3);
  struct SExpected {
    CProxyPort *port;
    double x;
  };
  for (const SExpected &e : {SExpected{a, -0.25}, SExpected{b, 0.0}, SExpected{c, 0.25}}) {
    EXPECT_DOUBLE_EQ(e.port->GetRelativePosition().m_x, e.x) << e.port->m_name;
    // Inputs are lined up at -0.4 and outputs at 0.4, so the two sides lie on opposite parts of
    // the box.
    EXPECT_EQ(e.port->GetRelativePosition().m_y, -0.4);
  }
  EXPECT_EQ(out->GetRelativePosition().m_x, 0.3); // other side untouched
  // The group's own list keeps its order.
  EXPECT_EQ(group.GetProxyPorts()[0], c);

  EXPECT_EQ(group.ArrangeProxyPorts(true), 1);
  EXPECT_EQ(out->GetRelativePosition().m_x, 0.0);
  EXPECT_EQ(out->GetRelativePosition().m_y, 0.4);

  CGroup empty;
  EXPECT_EQ(empty.ArrangeProxyPorts(true), 0);
}

TEST_F(GroupTest, AddProxyPortNumbersThePorts) {
  CGroup group;
  CProxyPort *first = AddPort(group, "a", false);
  EXPECT_EQ(first->GetPortID(), 1);
  auto *numbered = new CProxyPort;
  // A port that brings its own number keeps it and raises the last ID if it is higher. Adding 3
  // after 7 leaves the last ID at 7, so the next unnumbered port gets 8 and cannot collide with an
  // existing one.
  numbered->m_portID = 7;
  group.AddProxyPort(numbered);
  EXPECT_EQ(group.GetLastPortID(), 7);
  auto *lower = new CProxyPort;
  lower->m_portID = 3;
  group.AddProxyPort(lower);
  EXPECT_EQ(group.GetLastPortID(), 7);
  CProxyPort *next = AddPort(group, "b", true);
  EXPECT_EQ(next->GetPortID(), 8);
  EXPECT_EQ(next->GetOwnerGroup(), &group);
  EXPECT_EQ(group.GetProxyPorts().size(), 4u);
}

TEST_F(GroupTest, ConnectProxyPortBindsTheNamedMember) {
  CNeuron n5;
  n5.m_id = 5;
  CNeuron n6;
  n6.m_id = 6;
  CGroup group;
  Join(group, n5);
  Join(group, n6);
  CProxyPort *toSix = AddPort(group, "six", true, 6);
  CProxyPort *missing = AddPort(group, "none", false, 99);
  CProxyPort *wrongKind = AddPort(group, "nested", false, 5);
  // The flag can still be set after adding the port, because binding happens later, in
  // ConnectProxyPorts. Target 5 exists but is a neuron, so the kind does not match.
  wrongKind->m_isNested = true;
  group.ConnectProxyPorts();

  EXPECT_TRUE(toSix->m_bound);
  EXPECT_EQ(toSix->GetBoundNeuron(), &n6);
  EXPECT_EQ(n6.m_outputProxyPort, toSix);
  EXPECT_EQ(n6.m_inputProxyPort, nullptr);
  EXPECT_FALSE(missing->m_bound);
  // A port that finds no member stays unbound but keeps its target ID, so the information is not
  // lost when connecting fails.
  EXPECT_EQ(missing->m_targetID, 99);
  EXPECT_FALSE(wrongKind->m_bound); // a nested port binds only to a group
  EXPECT_EQ(wrongKind->m_targetID, 5);
  EXPECT_EQ(n5.m_inputProxyPort, nullptr);

  // A second port for the same side takes over; the first lets go.
  CProxyPort *again = AddPort(group, "again", true, 6);
  group.ConnectProxyPort(again);
  EXPECT_EQ(n6.m_outputProxyPort, again);
  // A neuron has one reference for each side. When another port takes it, the former port must be
  // marked unbound too, or two ports would claim the same neuron.
  EXPECT_FALSE(toSix->m_bound);

  group.DisconnectProxyPorts();
  EXPECT_EQ(n6.m_outputProxyPort, nullptr);
  EXPECT_FALSE(again->m_bound);
}

TEST_F(GroupTest, DeleteProxyPortsClearsBackReferences) {
  CNeuron n;
  n.m_id = 5;
  CGroup group;
  Join(group, n);
  AddPort(group, "in", false, 5);
  AddPort(group, "out", true, 5);
  group.ConnectProxyPorts();
  ASSERT_NE(n.m_inputProxyPort, nullptr);
  ASSERT_NE(n.m_outputProxyPort, nullptr);

  // The pointer is copied first because deleting the port clears the neuron's own reference. It
  // must not be used after the deletion below.
  CProxyPort *in = n.m_inputProxyPort;
  CProxyPort stranger;
  // The stranger lives on the stack, so deleting a port that is not in the group's list would be
  // fatal here.
  group.DeleteProxyPort(&stranger); // not the group's: nothing happens
  EXPECT_EQ(group.GetProxyPorts().size(), 2u);
  group.DeleteProxyPort(in);
  EXPECT_EQ(n.m_inputProxyPort, nullptr);
  EXPECT_EQ(group.GetProxyPorts().size(), 1u);

  group.DeleteProxyPorts();
  EXPECT_EQ(n.m_outputProxyPort, nullptr);
  EXPECT_TRUE(group.GetProxyPorts().empty());
  // With no ports left the numbering starts again, so the next port would get 1.
  EXPECT_EQ(group.GetLastPortID(), 0);
}

//===----------------------------------------------------------------------===//
// Relations
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, AddRelationRefusesASecondRelationToTheSameTarget) {
  CGroup target;
  target.m_id = 8;
  CGroup other;
  other.m_id = 9;
  CGroup source;
  source.m_id = 3;
  auto first = MakeRelation(&target);
  // get() is passed and ownership given up after success, so the relation has an owner at each
  // moment, whatever AddRelation returns.
  ASSERT_TRUE(source.AddRelation(first.get()));
  CRelation *owned = first.release();
  EXPECT_EQ(owned->m_sourceGroup, &source);
  EXPECT_EQ(owned->m_sourceGroupID, 3);

  auto duplicate = MakeRelation(&target, "again");
  EXPECT_FALSE(source.AddRelation(duplicate.get()));
  // A refused relation is left unchanged: its source is still empty and the caller still owns it.
  EXPECT_EQ(duplicate->m_sourceGroup, nullptr);
  EXPECT_FALSE(source.AddRelation(owned)); // the same relation twice
  EXPECT_FALSE(source.AddRelation(nullptr));
  EXPECT_EQ(source.GetRelations().size(), 1u);

  auto second = MakeRelation(&other);
  EXPECT_TRUE(source.AddRelation(second.release()));
  EXPECT_EQ(source.GetRelations().size(), 2u);
}

TEST_F(GroupTest, AddIncomingRelationRefusesASecondSource) {
  CGroup target;
  target.m_id = 8;
  CGroup a;
  a.m_id = 1;
  CGroup b;
  b.m_id = 2;
  ASSERT_TRUE(a.AddRelation(MakeRelation(&target).release()));
  ASSERT_TRUE(b.AddRelation(MakeRelation(&target).release()));
  CRelation *fromA = a.GetRelations()[0];
  CRelation *fromB = b.GetRelations()[0];

  // Incoming relations are not owned by the target, which just lists them; each is deleted by its
  // source group. The list accepts one relation for each source.
  EXPECT_TRUE(target.AddIncomingRelation(fromA));
  EXPECT_TRUE(fromA->m_registered);
  EXPECT_EQ(fromA->m_targetGroup, &target);
  // Registering again only updates the relation.
  fromA->m_registered = false;
  // The mark and the target ID are spoiled by hand to show that registering a relation already in
  // the list repairs both without adding a second entry.
  fromA->m_targetGroupID = 0;
  EXPECT_TRUE(target.AddIncomingRelation(fromA));
  EXPECT_TRUE(fromA->m_registered);
  EXPECT_EQ(fromA->m_targetGroupID, 8);
  EXPECT_EQ(target.GetIncomingRelations().size(), 1u);

  // A second relation from a: refused.
  CRelation secondFromA;
  // This relation belongs to no group's list and merely names a as its source. That is enough for
  // the refusal, because fromA is already listed for the same source.
  secondFromA.m_sourceGroup = &a;
  secondFromA.m_sourceGroupID = 1;
  EXPECT_FALSE(target.AddIncomingRelation(&secondFromA));
  EXPECT_FALSE(secondFromA.m_registered);

  EXPECT_TRUE(target.AddIncomingRelation(fromB));
  EXPECT_EQ(target.GetIncomingRelations().size(), 2u);

  // Clearing takes the marks off the relations but leaves the list as it is. TakeIncomingRelations
  // then sets the marks again for the relations still listed.
  target.ClearIncomingMarks();
  EXPECT_FALSE(fromA->m_registered);
  target.TakeIncomingRelations();
  EXPECT_TRUE(fromB->m_registered);

  target.RemoveIncomingRelation(fromB);
  EXPECT_FALSE(fromB->m_registered);
  EXPECT_EQ(target.GetIncomingRelations().size(), 1u);
}

TEST_F(GroupTest, RegisteringAndUnregisteringAtTargets) {
  CGroup target;
  target.m_id = 8;
  CGroup source;
  ASSERT_TRUE(source.AddRelation(MakeRelation(&target).release()));
  ASSERT_TRUE(source.AddRelation(MakeRelation(nullptr, "no target").release()));
  // A target outside the net is not registered at.
  source.RegisterRelationsAtTargets({&source});
  EXPECT_TRUE(target.GetIncomingRelations().empty());
  EXPECT_FALSE(source.GetRelations()[0]->m_registered);
  // The list passed in says which groups belong to the net. Registration needs a target that is
  // set and is in this list, so the relation without a target stays unregistered even now.
  source.RegisterRelationsAtTargets({&source, &target});
  EXPECT_EQ(target.GetIncomingRelations().size(), 1u);
  EXPECT_TRUE(source.GetRelations()[0]->m_registered);
  EXPECT_FALSE(source.GetRelations()[1]->m_registered);

  source.UnregisterRelationsAtTargets();
  EXPECT_TRUE(target.GetIncomingRelations().empty());
  EXPECT_FALSE(source.GetRelations()[0]->m_registered);
}

TEST_F(GroupTest, DeletingGroupsLetsGoOfTheirRelations) {
  auto target = std::make_unique<CGroup>();
  target->m_id = 8;
  auto source = std::make_unique<CGroup>();
  source->m_id = 3;
  ASSERT_TRUE(source->AddRelation(MakeRelation(target.get()).release()));
  source->RegisterRelationsAtTargets({target.get()});
  // The plain pointer stays valid while the source lives, since the source owns the relation. It
  // must not be used after source.reset() further down.
  CRelation *relation = source->GetRelations()[0];

  // The target goes first: the relation stays with its source, unregistered
  // and without a target reference.
  target.reset();
  EXPECT_FALSE(relation->m_registered);
  EXPECT_EQ(relation->m_targetGroup, nullptr);
  // The target ID outlives the reference, so the relation still says which group it pointed to.
  EXPECT_EQ(relation->m_targetGroupID, 8);

  // A source deletes its relations and unregisters them at their targets.
  auto secondTarget = std::make_unique<CGroup>();
  ASSERT_TRUE(source->AddRelation(MakeRelation(secondTarget.get()).release()));
  source->RegisterRelationsAtTargets({secondTarget.get()});
  ASSERT_EQ(secondTarget->GetIncomingRelations().size(), 1u);
  source.reset();
  EXPECT_TRUE(secondTarget->GetIncomingRelations().empty());
}

TEST_F(GroupTest, NoRelationOrCopyKeepsAGroupThatIsGone) {
  // Whoever holds a relation (a copy of its source kept for undo, a loose
  // copy), a group that goes clears every reference to it, registered or
  // not; a relation that goes leaves its target's incoming list.
  auto target = std::make_unique<CGroup>();
  auto source = std::make_unique<CGroup>();
  ASSERT_TRUE(source->AddRelation(MakeRelation(target.get()).release()));
  source->RegisterRelationsAtTargets({target.get()});
  auto sourceCopy = std::make_unique<CGroup>(*source);
  // A copied relation takes both group references with it, yet no group's list holds it. It shows
  // that a group which goes must clear references it cannot find through its own relations or its
  // incoming list.
  CRelation loose(*source->GetRelations()[0]);
  ASSERT_EQ(sourceCopy->GetRelations()[0]->m_targetGroup.Get(), target.get());
  // The copy points to the same target but is not registered there, so the target's incoming list
  // does not grow when a group is copied.
  EXPECT_FALSE(sourceCopy->GetRelations()[0]->m_registered);
  EXPECT_EQ(loose.m_sourceGroup.Get(), source.get());

  target.reset();
  EXPECT_EQ(sourceCopy->GetRelations()[0]->m_targetGroup.Get(), nullptr);
  EXPECT_EQ(source->GetRelations()[0]->m_targetGroup.Get(), nullptr);
  EXPECT_EQ(loose.m_targetGroup.Get(), nullptr);
  source.reset();
  EXPECT_EQ(loose.m_sourceGroup.Get(), nullptr);
  sourceCopy.reset(); // frees its relation copies without touching the target

  // Moving a relation's target elsewhere takes it out of the former
  // target's incoming relations.
  CGroup first;
  CGroup second;
  CGroup holder;
  ASSERT_TRUE(holder.AddRelation(MakeRelation(&first).release()));
  holder.RegisterRelationsAtTargets({&first});
  CRelation *moved = holder.GetRelations()[0];
  // The assignment itself has this effect: giving the relation another target takes it off the
  // first target's list and clears its mark. It is not registered at the new target by this.
  moved->m_targetGroup = &second;
  EXPECT_TRUE(first.GetIncomingRelations().empty());
  EXPECT_FALSE(moved->m_registered);
}

//===----------------------------------------------------------------------===//
// Copying, comparing, deleting
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, CopyTakesValuesRelationsAndPortsButNotTheOwners) {
  CNeuron n;
  n.m_id = 5;
  CGroup owner;
  owner.m_id = 1;
  CGroup target;
  target.m_id = 9;
  CGroup group;
  group.m_id = 4;
  group.m_name = "Encoder";
  group.m_position = CPoint(10, 20);
  group.m_size = 80;
  group.m_showName = false;
  group.m_collapsed = true;
  group.m_locked = true;
  group.m_selected = true;
  Join(owner, group);
  Join(group, n);
  ASSERT_TRUE(group.AddRelation(MakeRelation(&target).release()));
  AddPort(group, "in", false, 5);
  group.ConnectProxyPorts();

  auto copy = std::make_unique<CGroup>(group);
  EXPECT_TRUE(copy->IsEqual(group));
  EXPECT_EQ(copy->GetOwnerGroup(), nullptr);
  // The copy keeps the owner's ID but not the pointer, and it is not added to the owner's members.
  // That is why the owner still counts one member below.
  EXPECT_EQ(copy->GetOwnerGroupID(), 1);
  EXPECT_FALSE(copy->m_selected);
  EXPECT_TRUE(copy->m_locked);
  // The copy's member list names the same objects as the original's. With this flag off,
  // destroying the copy does not release them; otherwise the neuron would lose its real owner.
  EXPECT_FALSE(copy->m_releasesMembers);
  EXPECT_EQ(copy->m_members, group.m_members);
  ASSERT_EQ(copy->GetRelations().size(), 1u);
  EXPECT_NE(copy->GetRelations()[0], group.GetRelations()[0]);
  // Relations are copied as new objects whose source is the copy, not the group they were copied
  // from.
  EXPECT_EQ(copy->GetRelations()[0]->m_sourceGroup, copy.get());
  ASSERT_EQ(copy->GetProxyPorts().size(), 1u);
  EXPECT_FALSE(copy->GetProxyPorts()[0]->m_bound); // copies are unbound
  // A neuron refers to one input port, so an unbound copy is what keeps the original's binding
  // intact.
  EXPECT_EQ(n.m_inputProxyPort, group.GetProxyPorts()[0]);

  // Deleting the copy leaves the members and the real group alone.
  copy.reset();
  EXPECT_EQ(n.GetOwnerGroup(), &group);
  EXPECT_EQ(owner.GetMemberCount(), 1u);
  EXPECT_EQ(n.m_inputProxyPort, group.GetProxyPorts()[0]);
}

TEST_F(GroupTest, CopiedPortsWithoutNumberAreNumberedAfterTheLastOne) {
  CGroup group;
  CProxyPort *a = AddPort(group, "a", false);
  CProxyPort *b = AddPort(group, "b", false);
  // The numbers are cleared after adding, because AddProxyPort would have assigned them. The
  // group's last ID is still 2 at this point, yet the copies must get 1 and 2, so the copy counts
  // from its own ports and does not go on from the source's value.
  a->m_portID = 0; // as a file may hold them
  b->m_portID = 0;
  CGroup copy(group);
  ASSERT_EQ(copy.GetProxyPorts().size(), 2u);
  EXPECT_EQ(copy.GetProxyPorts()[0]->GetPortID(), 1);
  EXPECT_EQ(copy.GetProxyPorts()[1]->GetPortID(), 2);
  EXPECT_EQ(copy.GetLastPortID(), 2);
}

TEST_F(GroupTest, CopyProxyPortsCanBindTheCopiesAtOnce) {
  CNeuron n;
  n.m_id = 5;
  CGroup source;
  Join(source, n);
  AddPort(source, "out", true, 5);
  CGroup copy(source);
  // The copy constructor has already made ports. They are removed first, so the next call starts
  // from an empty list.
  copy.DeleteProxyPorts();
  copy.CopyProxyPorts(source, false);
  EXPECT_FALSE(copy.GetProxyPorts()[0]->m_bound);
  copy.CopyProxyPorts(source, true);
  // After the second call the first port in the list is a bound one, so the unbound copies of the
  // call before are gone. The source's own port was never connected, which leaves the neuron free
  // for this one.
  EXPECT_TRUE(copy.GetProxyPorts()[0]->m_bound);
  EXPECT_EQ(n.m_outputProxyPort, copy.GetProxyPorts()[0]);
  copy.DeleteProxyPorts();
  EXPECT_EQ(n.m_outputProxyPort, nullptr);
}

TEST_F(GroupTest, IsEqualComparesValuesRelationsAndPorts) {
  CGroup target;
  target.m_id = 9;
  CGroup group;
  group.m_id = 4;
  ASSERT_TRUE(group.AddRelation(MakeRelation(&target).release()));
  AddPort(group, "p", false);

  struct SCase {
    const char *name;
    void (*change)(CGroup &);
    bool equal;
  };
  // Each change is made to a copy, which is then compared with the untouched group. Member list
  // and selection may differ without making the groups unequal; the values, the relations with
  // their noise settings and the ports may not.
  const SCase cases[] = {
      {"unchanged", [](CGroup &) {}, true},
      {"member list", [](CGroup &g) { g.m_members.push_back(&g); }, true},
      {"selection", [](CGroup &g) { g.m_selected = true; }, true},
      {"name", [](CGroup &g) { g.m_name = "x"; }, false},
      {"size", [](CGroup &g) { g.m_size = 99; }, false},
      {"collapsed", [](CGroup &g) { g.m_collapsed = true; }, false},
      {"caption", [](CGroup &g) { g.m_showName = false; }, false},
      {"position", [](CGroup &g) { g.m_position.x = 1; }, false},
      {"relation name", [](CGroup &g) { g.GetRelations()[0]->m_name = "y"; }, false},
      {"relation noise", [](CGroup &g) { g.GetRelations()[0]->m_teachInfo.m_noise.m_range = 2; },
       false},
      {"port name", [](CGroup &g) { g.GetProxyPorts()[0]->m_name = "q"; }, false},
      {"port count", [](CGroup &g) { AddPort(g, "extra", true); }, false},
  };
  for (const SCase &c : cases) {
    CGroup copy(group);
    c.change(copy);
    EXPECT_EQ(copy.IsEqual(group), c.equal) << c.name;
    // One case puts the copy into its own member list. Emptying the list keeps the copy from being
    // destroyed while it still names itself as a member.
    copy.m_members.clear();
  }
}

TEST_F(GroupTest, DeletingAGroupReleasesItsMembers) {
  CNeuron n;
  CGroup inner;
  CGroup owner;
  auto group = std::make_unique<CGroup>();
  group->m_id = 3;
  Join(owner, *group);
  Join(*group, n);
  Join(*group, inner);
  // Collapsing hides both members first, so the checks below show that deleting the group also
  // undoes its effect on their visibility, not just the ownership.
  group->SetCollapsed(true, false);
  ASSERT_FALSE(n.IsVisible());

  group.reset();
  // The group also leaves its own owner. Its members are released and not deleted, nor are they
  // handed up to that owner: both end without one.
  EXPECT_EQ(owner.GetMemberCount(), 0u);
  EXPECT_EQ(n.GetOwnerGroup(), nullptr);
  EXPECT_EQ(n.GetOwnerGroupID(), 0);
  EXPECT_TRUE(n.IsVisible());
  EXPECT_EQ(n.GetCollapsedGroup(), nullptr);
  EXPECT_EQ(inner.GetOwnerGroup(), nullptr);
  EXPECT_EQ(inner.GetCollapsedGroup(), nullptr);
}

//===----------------------------------------------------------------------===//
// Geometry and drawing
//===----------------------------------------------------------------------===//

TEST_F(GroupTest, BoxCaptionAndArea) {
  CRecordingDrawContext dc;
  struct SCase {
    std::string name;
    bool withPort;
    CRect label;
    CRect area;
  };
  // The label is centred on x = 500 and is 20 wide per character, so eight characters give 160,
  // from 420 to 580. The area encloses box and label with one unit added on each side: the short
  // name leaves the box in charge (449 to 551), the long one the label (419 to 581).
  const SCase cases[] = {
      // L = 4: w = 4 * 20 = 80; top 500 - 25, bottom + 33.
      {"G 12", false, CRect(460, 475, 540, 508), CRect(449, 449, 551, 551)},
      {"ABCDEFGH", false, CRect(420, 475, 580, 508), CRect(419, 449, 581, 551)},
      // An output port on the bottom edge widens the area downwards.
      {"G 12", true, CRect(460, 475, 540, 508), CRect(449, 449, 551, 571)},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CGroup group;
    group.m_name = c.name;
    group.m_position = CPoint(500, 500);
    if (c.withPort) {
      CProxyPort *port = AddPort(group, "", true);
      // Relative places are fractions of the group's size measured from its centre, so 0.5 of 100
      // puts the port at y = 550, the lower edge.
      CDoublePoint bottom(0.0, 0.5);
      port->SetRelativePosition(bottom);
    }
    EXPECT_EQ(group.GetBoxRect(), CRect(450, 450, 550, 550));
    EXPECT_EQ(group.GetLabelRect(), c.label);
    CRect area;
    group.GetRect(area);
    EXPECT_EQ(area, c.area);
    CRect device;
    group.GetDeviceRect(device, dc);
    EXPECT_EQ(device, c.area); // one-to-one mapping
  }
}

TEST_F(GroupTest, HitTestAndIsInRectUseTheBox) {
  CRecordingDrawContext dc;
  CGroup group;
  group.m_position = CPoint(500, 500);
  // The left and top edges belong to the box, the right and bottom ones do not: 450 and 549 hit,
  // 550 misses.
  EXPECT_TRUE(group.HitTest(CPoint(450, 450), dc));
  EXPECT_TRUE(group.HitTest(CPoint(549, 549), dc));
  EXPECT_FALSE(group.HitTest(CPoint(550, 500), dc));
  EXPECT_FALSE(group.HitTest(CPoint(500, 550), dc));
  // Both corners of the box must lie inside the rectangle, whose own right and bottom edges do not
  // count. The corner at 550 therefore needs a rectangle that reaches 551.
  EXPECT_TRUE(group.IsInRect(CRect(450, 450, 551, 551)));
  EXPECT_FALSE(group.IsInRect(CRect(451, 450, 551, 551)));
  EXPECT_FALSE(group.IsInRect(CRect(450, 450, 550, 551)));
}

TEST_F(GroupTest, DrawUsesTheToolsOfTheState) {
  struct SCase {
    const char *name;
    bool selected, extraSelected, plain;
    SPen pen;
    SBrush brush;
    SColor background, captionBackground;
  };
  const SColor grey = RGB(200, 200, 200);
  const SColor green = RGB(150, 255, 150);
  const SColor light = RGB(230, 230, 230);
  const SPen normalPen{EPenStyle::solid, 1, RGB(0, 128, 0)};
  const SPen redDots{EPenStyle::dot, 1, RGB(255, 0, 0)};
  const SBrush redHatch = SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0));
  // Being selected changes the pen and the hatch, and the extra selection then shows in the
  // background between the hatch lines. Without selection, the extra mark changes the brush
  // itself. A plain drawing ignores the selection and must look the same as the normal case.
  const SCase cases[] = {
      {"normal", false, false, false, normalPen, SBrush::Solid(grey), grey, light},
      {"extra selected", false, true, false, normalPen, SBrush::Solid(green), grey, light},
      {"selected", true, false, false, redDots, redHatch, light, RGB(255, 0, 0)},
      {"selected, extra", true, true, false, redDots, redHatch, green, RGB(255, 0, 0)},
      {"selected but plain", true, false, true, normalPen, SBrush::Solid(grey), grey, light},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CGroup owner;
    owner.m_name = "A";
    CGroup group;
    group.m_name = "B";
    group.m_position = CPoint(500, 500);
    group.m_selected = c.selected;
    group.m_extraSelected = c.extraSelected;
    Join(owner, group);
    AddPort(group, "p", false);
    AddPort(group, "q", true);
    CRecordingDrawContext dc;
    // The brush is remembered so that the last check can show that Draw puts the context's brush
    // back after using its own.
    const SBrush startBrush = dc.GetBrush();
    group.Draw(dc, c.plain, false);

    auto boxes = dc.FindAll("RoundRect");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args, "450,450,550,550 50x50");
    EXPECT_EQ(boxes[0].pen, c.pen);
    EXPECT_EQ(boxes[0].brush, c.brush);
    EXPECT_EQ(boxes[0].bkColor, c.background);
    auto texts = dc.FindAll("DrawText");
    ASSERT_GE(texts.size(), 1u);
    // The caption is the owner path followed by the group's name. The comparison covers six
    // characters, the text with its two quotes, and leaves out the rest of the arguments.
    EXPECT_EQ(texts[0].args.substr(0, 6), "\"A::B\"");
    EXPECT_EQ(texts[0].font, (SFont{33, false, std::string()}));
    EXPECT_EQ(texts[0].bkColor, c.captionBackground);
    EXPECT_EQ(texts[0].bkMode, EBkMode::opaque);
    EXPECT_EQ(dc.Count("Rectangle"), 2u); // the ports draw themselves
    EXPECT_EQ(dc.GetBrush(), startBrush);
  }
}

TEST_F(GroupTest, DrawLeavesOutHiddenCaptionsAndMakesTheFontForTheSize) {
  CGroup group;
  group.m_size = 60;
  AddPort(group, "p", false);
  CRecordingDrawContext dc;
  // The last argument hides the captions. The font is still made for size 60, with a height of 20,
  // a third of the size; the default size 100 gives the 33 seen in the test above, rounded down.
  group.Draw(dc, false, true);
  EXPECT_EQ(dc.Count("DrawText"), 0u); // neither the group's nor the port's
  EXPECT_EQ(g_groupNameFontSize, 60);
  EXPECT_EQ(g_groupNameFont.height, 20);

  group.m_showName = false;
  group.Draw(dc, false, false);
  // The count covers both drawings on this context. The first added none, so the one text comes
  // from the second, where the group's own flag hides its caption but not the port's.
  EXPECT_EQ(dc.Count("DrawText"), 1u); // only the port's caption
}

} // namespace
