//===- CmdGroupTest.cpp - Grouping, adding to a group and collapsing -------===//

#include "tests/document/StructCmdScenarios.h"
#include "document/StructureCommands.h"

#include <gtest/gtest.h>

namespace {

// Two of the three members of one group are grouped anew. The old group has to survive with its
// remaining member and that member's port, the port of a leaving neuron has to come loose, and
// undo has to reverse all of it.
TEST(CmdGroup, TwoOfAGroupLeaveItsPortsAndLandOnTheGrid) {
  SStructScenario s;
  // Set to 60 so that the remainder checks on the new group's position have a known grid to test
  // against.
  s.context.m_gridSpacing = 60;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CGroup *old = s.groups.Group({row[0], row[1], row[2]}, "old");
  CProxyPort *stays = s.groups.Port(old, row[0], true);
  CProxyPort *leaves = s.groups.Port(old, row[2], true);
  // Read before Execute, because the new group is expected to take this very ID, which its default
  // name then repeats.
  const int32_t id = s.net.GetNextID();
  auto command = std::make_unique<CCmdGroup>(s.context);
  EXPECT_EQ(command->GetName(), "Group Element(s)");
  command->AddNeurons({row[1], row[2]});
  ASSERT_TRUE(command->Execute());
  CGroup *made = command->GetNewGroup();
  EXPECT_EQ(made->m_id, id);
  EXPECT_EQ(made->m_name, "G " + std::to_string(id));
  EXPECT_TRUE(made->IsCollapsed());
  EXPECT_EQ(made->m_position.x % 60, 0);
  EXPECT_EQ(made->m_position.y % 60, 0);
  EXPECT_EQ(made->m_members, (CGraphObjList{row[1], row[2]}));
  EXPECT_EQ(old->m_members, CGraphObjList{row[0]});
  EXPECT_TRUE(stays->m_bound);
  // The port is read after its neuron has left, so leaving a group unbinds the port and does not
  // delete it; undo later binds the same object again.
  EXPECT_FALSE(leaves->m_bound);
  EXPECT_EQ(row[2]->m_outputProxyPort, nullptr);
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(old->m_members, (CGraphObjList{row[0], row[1], row[2]}));
  EXPECT_TRUE(leaves->m_bound);
  EXPECT_EQ(row[2]->m_outputProxyPort, leaves);
  // Undo takes the new group out of the net, so old alone is listed.
  EXPECT_EQ(s.net.GetGroups().size(), 1u);
}

// Emptying a group can cascade: inner loses both neurons and goes, which takes the sole member
// from outer, so outer goes as well although the command never named it.
TEST(CmdGroup, EmptiedOwnerIsRemovedAndComesBack) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CGroup *inner = s.groups.Group({row[0], row[1]}, "inner");
  CGroup *outer = s.groups.Group({inner}, "outer");
  auto command = std::make_unique<CCmdGroup>(s.context);
  command->AddNeurons(row);
  ASSERT_TRUE(command->Execute());
  // inner lost its members, and outer its only member, inner.
  EXPECT_EQ(command->GetRemovedGroups(), (std::vector<CGroup *>{inner, outer}));
  EXPECT_EQ(s.net.GetGroups(), std::vector<CGroup *>{command->GetNewGroup()});
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The order counts here: inner was created before outer and has to return to its earlier place
  // in the net's list.
  EXPECT_EQ(s.net.GetGroups(), (std::vector<CGroup *>{inner, outer}));
  EXPECT_EQ(inner->GetOwnerGroup(), outer);
  EXPECT_EQ(row[1]->GetOwnerGroup(), inner);
}

// An empty list and a list with the same neuron twice are both refused at Execute, and neither
// attempt leaves a group behind in the net.
TEST(CmdGroup, RefusesNothingOrRepeats) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CCmdGroup empty(s.context);
  EXPECT_FALSE(empty.Execute());
  CCmdGroup twice(s.context);
  twice.AddNeurons({row[0], row[0]});
  EXPECT_FALSE(twice.Execute());
  EXPECT_TRUE(s.net.GetGroups().empty());
}

// row[0] is already in the target, so there is nothing to add. The command still succeeds, because
// collapsing the target is part of its work.
TEST(CmdAddToGroup, MembersAlreadyThereOnlyCollapse) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CGroup *target = s.groups.Group({row[0], row[1]});
  auto command = CreateAddToGroupCmd(s.context, target, {row[0]}, {});
  EXPECT_EQ(command->GetName(), "Add element(s) to existing group");
  ASSERT_TRUE(command->Execute());
  // The neuron that was already a member has been dropped from the command's list, so undo has no
  // membership to reverse.
  EXPECT_TRUE(command->GetNeurons().empty());
  EXPECT_TRUE(target->IsCollapsed());
  EXPECT_EQ(target->m_members, (CGraphObjList{row[0], row[1]}));
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(target->IsCollapsed()); // as it was, so that undo restores the net
}

// Putting outer into target would close a ring, since outer already holds target. A group put into
// itself is the shortest such ring, and a null target is refused in the same way.
TEST(CmdAddToGroup, RefusesAGroupThatHoldsTheTarget) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CGroup *target = s.groups.Group({row[0]}, "target");
  CGroup *outer = s.groups.Group({target, row[1]}, "outer");
  // One snapshot serves all three attempts: a refused command must not leave even a partial change
  // in the net's record.
  const std::vector<uint8_t> before = NetBytes(s.net);
  CCmdAddToGroup intoChild(s.context, target);
  intoChild.AddGroups({outer});
  EXPECT_FALSE(intoChild.Execute());
  CCmdAddToGroup intoItself(s.context, target);
  intoItself.AddGroups({target});
  EXPECT_FALSE(intoItself.Execute());
  CCmdAddToGroup noTarget(s.context, nullptr);
  noTarget.AddNeurons({row[1]});
  EXPECT_FALSE(noTarget.Execute());
  EXPECT_EQ(NetBytes(s.net), before);
}

// The added neurons come from different places: row[1] from a group that is emptied by this and
// removed, row[2] from no group. Undo has to return each to its own former state.
TEST(CmdAddToGroup, FormerOwnerRemovedWhenEmpty) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CGroup *target = s.groups.Group({row[0]}, "target");
  CGroup *former = s.groups.Group({row[1]}, "former");
  auto command = CreateAddToGroupCmd(s.context, target, {row[1], row[2]}, {});
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetRemovedGroups(), std::vector<CGroup *>{former});
  EXPECT_EQ(target->m_members, (CGraphObjList{row[0], row[1], row[2]}));
  // Hidden because the command collapses the target, and a neuron inside a collapsed group is not
  // drawn.
  EXPECT_FALSE(row[2]->IsVisible());
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(row[1]->GetOwnerGroup(), former);
  EXPECT_EQ(row[2]->GetOwnerGroup(), nullptr);
  EXPECT_TRUE(row[2]->IsVisible());
}

TEST(CmdCollapseGroups, CollapsesTheOwnersInPlaceAndUndoExpandsThem) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  s.build.Link(row[0], row[2]);
  CGroup *first = s.groups.Group({row[0], row[1]}, "first");
  CGroup *collapsed = s.groups.Group({row[2]}, "collapsed");
  // Far from the members, which lie at y 1000, so a collapse that moved the group towards its
  // members would show up in the position check.
  first->m_position = CPoint(5000, 5000);
  collapsed->SetCollapsed(true, false);
  auto command = std::make_unique<CCmdCollapseGroups>(s.context);
  EXPECT_EQ(command->GetName(), "Collapse Group(s)");
  command->AddNeurons({row[0], row[1], row[2]});
  ASSERT_TRUE(command->Execute());
  // Three neurons give two groups: an owner is listed once however many of its members are named,
  // and a group that was already collapsed is listed too.
  EXPECT_EQ(command->GetAffectedGroups(), (std::vector<CGroup *>{first, collapsed}));
  EXPECT_TRUE(first->IsCollapsed());
  EXPECT_EQ(first->m_position, CPoint(5000, 5000));
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(first->IsCollapsed());
  EXPECT_TRUE(collapsed->IsCollapsed()); // was collapsed before
}

TEST(AddToExtraSelectedGroup, EnableRule) {
  // The one state here that allows the action: no activity running, no extra-selected neuron,
  // exactly one extra-selected group, something selected, and that group not part of the
  // selection.
  const SAddToGroupState ok{false, 0, 1, true, false};
  EXPECT_TRUE(CanAddToExtraSelectedGroup(ok));
  SAddToGroupState s = ok;
  s.activityRuns = true;
  EXPECT_FALSE(CanAddToExtraSelectedGroup(s));
  // Back to the allowed state before each change, so that every refusal below is caused by a
  // single field.
  s = ok;
  s.extraSelectedNeurons = 1;
  EXPECT_FALSE(CanAddToExtraSelectedGroup(s));
  s = ok;
  s.extraSelectedGroups = 2;
  EXPECT_FALSE(CanAddToExtraSelectedGroup(s));
  s = ok;
  s.anythingSelected = false;
  EXPECT_FALSE(CanAddToExtraSelectedGroup(s));
  s = ok;
  s.extraGroupSelected = true;
  EXPECT_FALSE(CanAddToExtraSelectedGroup(s));
}

} // namespace
