//===- CmdMoveNeuronsTest.cpp - Dragging, aligning and reassigning links ---===//

#include "tests/document/StructCmdScenarios.h"

#include <gtest/gtest.h>

namespace {

// A drag is a series of steps executed on one command. The x position goes from 30 to 10, the next
// step is refused, and a shorter one then reaches 5.
TEST(CmdMoveNeurons, DragStopsAtTheBorderAndUndoReturnsExactly) {
  SStructScenario s;
  CNeuron *neuron = s.build.Neuron(NT_HIDDEN, "n", CPoint(30, 500));
  auto move = std::make_unique<CCmdMoveNeurons>(s.context);
  EXPECT_EQ(move->GetName(), "MOVE");
  move->AddNeurons({neuron});
  move->SetStepOffset(CSize(-20, 5));
  EXPECT_TRUE(move->Execute());
  move->SetStepOffset(CSize(-20, 5)); // x would become -10
  EXPECT_FALSE(move->Execute());
  // A refused step is dropped whole: y stays at 505 too, although the vertical part alone would
  // have fitted.
  EXPECT_EQ(neuron->m_position, CPoint(10, 505));
  move->SetStepOffset(CSize(-5, 5));
  EXPECT_TRUE(move->Execute());
  // The sum of the two accepted steps, -20 and -5 across, 5 and 5 down. Counting the refused step
  // would make undo overshoot the start.
  EXPECT_EQ(move->GetTotalOffset(), CSize(-25, 10));
  s.manager.AddCommand(std::move(move));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(neuron->m_position, CPoint(30, 500));
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  // Redo applies the total in one go, 30 - 25 and 500 + 10, without replaying the steps.
  EXPECT_EQ(neuron->m_position, CPoint(5, 510));
}

// While a collapsed group is dragged, its hidden members stay where they are. They receive the
// whole offset once, when the command is handed to the manager.
TEST(CmdMoveNeurons, CollapsedGroupMovesAloneAndMembersFollowAtCommit) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CGroup *group = s.groups.Group({row[0], row[1]});
  group->SetCollapsed(true, true);
  const CPoint start = group->m_position;
  auto move = std::make_unique<CCmdMoveNeurons>(s.context);
  move->AddGroups({group});
  move->SetStepOffset(CSize(100, 50));
  ASSERT_TRUE(move->Execute());
  EXPECT_EQ(group->m_position, start + CSize(100, 50));
  EXPECT_EQ(row[0]->m_position, CPoint(1000, 1000)); // not yet
  // Handing over the command commits it, and this is the point at which the members catch up with
  // their group.
  s.manager.AddCommand(std::move(move));
  EXPECT_EQ(row[0]->m_position, CPoint(1100, 1050));
  EXPECT_EQ(row[1]->m_position, CPoint(1200, 1050));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(group->m_position, start);
  EXPECT_EQ(row[1]->m_position, CPoint(1100, 1000));
}

// The members move late, so their limits have to be checked during the drag. Otherwise a group
// could stop at a place to which a member cannot follow at commit.
TEST(CmdMoveNeurons, GroupIsNotDraggedWhereItsMembersCannotFollow) {
  SStructScenario s;
  CNeuron *edge = s.build.Neuron(NT_HIDDEN, "edge", CPoint(40, 1000));
  CNeuron *inner = s.build.Neuron(NT_HIDDEN, "inner", CPoint(400, 1000));
  CGroup *group = s.groups.Group({edge, inner});
  group->SetCollapsed(true, true);
  const CPoint start = group->m_position; // well inside the canvas
  auto move = std::make_unique<CCmdMoveNeurons>(s.context);
  move->AddGroups({group});
  // The first step would bring edge from x 40 to 10, the second to -20, so the second is refused
  // although the group itself has room.
  move->SetStepOffset(CSize(-30, 0));
  ASSERT_TRUE(move->Execute());
  move->SetStepOffset(CSize(-30, 0)); // the member "edge" would leave the canvas
  EXPECT_FALSE(move->Execute());
  EXPECT_EQ(group->m_position, start - CSize(30, 0));
  s.manager.AddCommand(std::move(move));
  EXPECT_EQ(edge->m_position, CPoint(10, 1000));
  // The distance between group and member is the same as before the drag, so neither moved further
  // than the other.
  EXPECT_EQ(group->m_position - edge->m_position, start - CPoint(40, 1000));
}

// Nothing to move counts as success here, unlike the command with individual offsets, which
// refuses an empty list.
TEST(CmdMoveNeurons, MoveWithoutElementsSucceeds) {
  SStructScenario s;
  CCmdMoveNeurons move(s.context);
  move.SetStepOffset(CSize(5, 5));
  EXPECT_TRUE(move.Execute());
}

TEST(CmdMoveNeuronsIndividual, RefusedElementStaysAndUndoLeavesIt) {
  SStructScenario s;
  SStructScenarioCase scenario;
  // The scenario is looked up by name in the shared table; if no case has that name, the assertion
  // after the loop ends the test before setUp is called.
  for (const SStructScenarioCase &c : AllStructScenarioCases())
    if (std::string(c.name) == "MoveIndividuallyOneRefused")
      scenario = c;
  ASSERT_TRUE(scenario.setUp);
  scenario.setUp(s);
  // The casts are unchecked and rely on the order in which the scenario fills marked: moved
  // neuron, group member, refused neuron, group.
  CNeuron *moved = static_cast<CNeuron *>(s.marked[0]);
  CNeuron *member = static_cast<CNeuron *>(s.marked[1]);
  CNeuron *refused = static_cast<CNeuron *>(s.marked[2]);
  CGroup *group = static_cast<CGroup *>(s.marked[3]);
  EXPECT_EQ(s.command->GetName(), "ALLIGN");
  ASSERT_TRUE(s.command->Execute());
  s.manager.AddCommand(std::move(s.command));
  EXPECT_EQ(moved->m_position, CPoint(1010, 1020));
  EXPECT_EQ(refused->m_position, CPoint(29990, 1000));
  EXPECT_EQ(group->m_position, CPoint(1070, 1060));
  EXPECT_EQ(member->m_position, CPoint(1070, 1060)); // followed at commit
  // Several cycles, because an error in the bookkeeping of the refused element or of the following
  // members could add up with each undo and redo.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(refused->m_position, CPoint(29990, 1000)); // not moved back by -50
    EXPECT_EQ(member->m_position, CPoint(1100, 1000));
    EXPECT_EQ(group->m_position, CPoint(1100, 1000));
    ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(member->m_position, CPoint(1070, 1060)); // the members follow on redo too
  }
}

// Offsets are matched to elements one to one. Two neurons with one offset are refused as a whole,
// so even the first neuron, which has an offset, stays in place.
TEST(CmdMoveNeuronsIndividual, MismatchedOffsetsMoveNothing) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CCmdMoveNeuronsIndividual move(s.context);
  move.AddNeurons(row);
  move.AddOffset(CSize(10, 10));
  EXPECT_FALSE(move.Execute());
  EXPECT_EQ(row[0]->m_position, CPoint(1000, 1000));
  CCmdMoveNeuronsIndividual empty(s.context);
  EXPECT_FALSE(empty.Execute());
}

// Two input links are to move from one row to the other. One is refused because its new target
// already has a link from the same source, and it must stay listed exactly once at its old target.
TEST(CmdMoveLinks, RefusedLinkStaysAttachedWhereItWas) {
  SStructScenario s;
  std::vector<CNeuron *> from = s.Row(2, 1000);
  std::vector<CNeuron *> to = s.Row(2, 2000);
  CNeuron *feeder = s.build.Neuron(NT_HIDDEN, "f", CPoint(500, 500));
  CLink *moves = s.build.Link(feeder, from[0]);
  CLink *refused = s.build.Link(feeder, from[1]);
  s.build.Link(feeder, to[1]); // to[1] takes no second link from feeder
  auto command = std::make_unique<CCmdMoveLinks>(s.context, true);
  EXPECT_EQ(command->GetName(), "REASSIGN LINKS");
  // Given in reverse on purpose: after sorting, from[0] pairs with to[0] and from[1] with to[1].
  // Pairing in the given order would send the other link to the occupied neuron.
  command->AddFromNeurons({from[1], from[0]}); // put into reading order
  command->AddToNeurons(to);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(moves->m_targetNeuron, to[0]);
  EXPECT_EQ(refused->m_targetNeuron, from[1]);
  ASSERT_EQ(from[1]->m_inputLinks.size(), 1u);
  EXPECT_EQ(from[1]->m_inputLinks[0], refused);
  // The flags are kept per from-neuron and per link, and they tell undo that this link never
  // moved.
  EXPECT_EQ(command->GetMovedFlags()[1], std::vector<bool>{false});
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(moves->m_targetNeuron, from[0]);
  EXPECT_EQ(from[0]->m_inputLinks, std::vector<CLink *>{moves});
  EXPECT_TRUE(to[0]->m_inputLinks.empty());
  EXPECT_EQ(refused->m_targetNeuron, from[1]);
}

// Each from-neuron needs its own to-neuron, so two against one is refused, as is a command with no
// neurons at all.
TEST(CmdMoveLinks, MismatchedListsMoveNothing) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CCmdMoveLinks command(s.context, false);
  command.AddFromNeurons({row[0], row[1]});
  command.AddToNeurons({row[2]});
  EXPECT_FALSE(command.Execute());
  CCmdMoveLinks none(s.context);
  EXPECT_FALSE(none.Execute());
}

// With false the command moves output links instead of input links. Their order in the list has to
// survive both the move and the undo.
TEST(CmdMoveLinks, OutputLinksKeepTheirOrderThroughUndo) {
  SStructScenario s;
  std::vector<CNeuron *> from = s.Row(1, 1000);
  std::vector<CNeuron *> to = s.Row(1, 2000);
  std::vector<CNeuron *> fed = s.Row(3, 3000);
  for (CNeuron *target : fed)
    s.build.Link(from[0], target);
  // A copy, since Execute empties the list it is taken from.
  const std::vector<CLink *> order = from[0]->m_outputLinks;
  auto command = std::make_unique<CCmdMoveLinks>(s.context, false);
  command->AddFromNeurons(from);
  command->AddToNeurons(to);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(to[0]->m_outputLinks, order);
  EXPECT_TRUE(from[0]->m_outputLinks.empty());
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(from[0]->m_outputLinks, order);
  // The list and the links' own source pointers are separate records of the same connection, so
  // both are checked.
  for (CLink *link : order)
    EXPECT_EQ(link->m_sourceNeuron, from[0]);
}

} // namespace
