//===- CmdAddTest.cpp - Adding prepared elements to the net ----------------===//

#include "tests/document/CmdScenarios.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CmdAdd, AddsEverythingAndRaisesTheHighestID) {
  SScenario s;
  // Relies on the paste being the first scenario in the list. The check of the command's name on
  // the next line stops the test if that order changes.
  AllScenarioCases()[0].setUp(s); // the paste
  ASSERT_EQ(s.command->GetName(), "Add Elements");
  // The scenario marks its elements by position, and static_cast does not verify the type.
  // Reordering the marks in the set-up therefore breaks these lines without a message.
  auto *p = static_cast<CNeuron *>(s.marked[0]);
  auto *inner = static_cast<CLink *>(s.marked[2]);
  auto *fromNet = static_cast<CLink *>(s.marked[3]);
  auto *group = static_cast<CGroup *>(s.marked[4]);
  auto *shared = static_cast<CSharedWeight *>(s.marked[5]);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_TRUE(Lists(s.net.GetNeurons(), p));
  EXPECT_TRUE(Lists(s.net.GetLinks(), inner));
  EXPECT_TRUE(Lists(s.net.GetGroups(), group));
  EXPECT_TRUE(Lists(s.net.GetSharedWeights(), shared));
  // The group carries the highest ID of the pasted elements, so the net's counter has to rise to
  // it.
  EXPECT_EQ(s.net.GetHighestID(), group->m_id);
  // The link from the net was attached to both of its neurons.
  EXPECT_TRUE(Lists(fromNet->m_sourceNeuron->m_outputLinks, fromNet));
  EXPECT_TRUE(Lists(p->m_inputLinks, fromNet));
  EXPECT_EQ(inner->GetEffectiveWeight(), 0.75);
  EXPECT_GT(s.context.m_selectionUpdates, 0);
  EXPECT_TRUE(s.context.WasRedrawn(p));
}

TEST(CmdAdd, UndoTakesOutAndRedoClearsTheSelectionMarks) {
  SScenario s;
  AllScenarioCases()[0].setUp(s);
  auto *p = static_cast<CNeuron *>(s.marked[0]);
  auto *fromNet = static_cast<CLink *>(s.marked[3]);
  // This neuron was in the net before the paste and stays after the undo, so it shows whether the
  // link is properly detached and attached again.
  CNeuron *a = fromNet->m_sourceNeuron;
  ASSERT_TRUE(s.command->Execute());
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The pointer is only compared here, but it stays valid: the undone command keeps its elements.
  EXPECT_FALSE(Lists(s.net.GetNeurons(), p));
  EXPECT_TRUE(a->m_outputLinks.empty()); // detached from the neuron that stays
  EXPECT_EQ(s.net.GetLinks().size(), 0u);
  // Marked while the neuron is outside the net, so that the redo has a stale mark to clear.
  p->m_selected = true;
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(p->m_selected);
  EXPECT_TRUE(Lists(a->m_outputLinks, fromNet));
}

/// New elements that the add command must refuse, changing nothing.
struct SBadAdd {
  const char *name;
  // Fills the command with one flawed set of elements. New elements also go into the last
  // argument, which owns them as long as the command has not taken them.
  std::function<void(SScenario &, CCmdAdd &, std::vector<std::unique_ptr<CGraphObj>> &)> spoil;
};

class CmdAddRefusal : public ::testing::TestWithParam<SBadAdd> {};

TEST_P(CmdAddRefusal, ChangesNothing) {
  SScenario s;
  // Two neurons are enough for the spoilers, which take them from the net by index 0 and 1.
  std::vector<CNeuron *> row = s.Row(2, 1000);
  // The creator keeps what it hands over until the command takes it.
  std::vector<std::unique_ptr<CGraphObj>> created;
  auto add = std::make_unique<CCmdAdd>(s.context);
  GetParam().spoil(s, *add, created);
  // Taken after the spoiler ran, since a spoiler may itself put something into the net, as the
  // shared weight case does.
  const std::vector<uint8_t> before = NetBytes(s.net);
  // Compared besides the bytes, to notice a link that was attached on the way to the refusal and
  // not detached again.
  const std::string wiring = NetWiring(s.net);
  EXPECT_FALSE(add->Execute());
  EXPECT_FALSE(add->IsApplied());
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(NetWiring(s.net), wiring);
}

/// A new link between \p source and \p target, unattached, kept by \p created.
CLink *NewLink(CNeuron *source, CNeuron *target, std::vector<std::unique_ptr<CGraphObj>> &created) {
  auto *link = new CLink;
  // Sets only the link's own ends. Neither neuron lists the link until the command attaches it.
  link->m_sourceNeuron = source;
  link->m_targetNeuron = target;
  created.emplace_back(link);
  return link;
}

CNeuron *NewNeuron(SScenario &s, int skip, std::vector<std::unique_ptr<CGraphObj>> &created) {
  CNeuron *neuron = s.NewNeuron(skip);
  // The refused command does not take the neuron, so this owner has to delete it.
  created.emplace_back(neuron);
  return neuron;
}

// The name of each case becomes part of the test name, so googletest needs it to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CmdAddRefusal,
    ::testing::Values(SBadAdd{"NullNeuron",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                // A valid neuron comes first, so a command that added elements
                                // before checking the whole list would leave it in the net.
                                add.AddNeurons({NewNeuron(s, 0, created), nullptr});
                              }},
                      SBadAdd{"NullLink",
                              [](SScenario &, CCmdAdd &add, auto &) { add.AddLinks({nullptr}); }},
                      SBadAdd{"NeuronAlreadyInTheNet",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                add.AddNeurons({NewNeuron(s, 0, created), s.net.GetNeurons()[0]});
                              }},
                      SBadAdd{"NeuronListedTwice",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                CNeuron *neuron = NewNeuron(s, 0, created);
                                // Accepting this would list one object twice in the net and give
                                // it two owners after an undo.
                                add.AddNeurons({neuron, neuron});
                              }},
                      SBadAdd{"LinkWithoutTarget",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                add.AddLinks({NewLink(s.net.GetNeurons()[0], nullptr, created)});
                              }},
                      SBadAdd{"LinkToAForeignNeuron",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                // Owned by the test but not passed to AddNeurons, so it belongs
                                // neither to the net nor to the command.
                                CNeuron *stranger = s.NewNeuron(3);
                                created.emplace_back(stranger);
                                add.AddLinks({NewLink(s.net.GetNeurons()[0], stranger, created)});
                              }},
                      SBadAdd{"LinkAnInputNeuronRefuses",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                CNeuron *input = NewNeuron(s, 0, created);
                                input->m_neuronType = NT_INPUT;
                                // The neuron itself is acceptable. Only its incoming link is
                                // refused, and then the neuron must not stay in the net either.
                                add.AddNeurons({input});
                                add.AddLinks({NewLink(s.net.GetNeurons()[0], input, created)});
                              }},
                      SBadAdd{"TwoNewLinksForOnePair",
                              [](SScenario &s, CCmdAdd &add, auto &created) {
                                // The first link is attached, the second refused: the
                                // first must be detached again.
                                CNeuron *a = s.net.GetNeurons()[0];
                                CNeuron *b = s.net.GetNeurons()[1];
                                // Each link is fine on its own, and the conflict only arises
                                // between the two.
                                add.AddLinks({NewLink(a, b, created), NewLink(a, b, created)});
                              }},
                      SBadAdd{"SharedWeightAlreadyInTheNet",
                              [](SScenario &s, CCmdAdd &add, auto &) {
                                // The builder creates the shared weight in the scenario's net, so
                                // it is not new to the command.
                                add.AddSharedWeights({s.build.Shared(0.5)});
                              }}),
    [](const ::testing::TestParamInfo<SBadAdd> &param) { return std::string(param.param.name); });

TEST(CmdAdd, ElementsOfAnUndoneCommandGoWithIt) {
  // Committed and undone, the command owns the elements: clearing the stack
  // deletes them once (ASan reports a leak or a double delete otherwise).
  SScenario s;
  AllScenarioCases()[0].setUp(s);
  ASSERT_TRUE(s.command->Execute());
  s.manager.AddCommand(std::move(s.command));
  s.manager.Undo(1);
  // Counted after the undo, because clearing the stack may delete only what the command took out
  // and nothing that is still in the net.
  size_t neurons = s.net.GetNeurons().size();
  s.manager.Clear();
  EXPECT_EQ(s.net.GetNeurons().size(), neurons);
}

TEST(CmdAdd, UndoOffDeletesOnlyTheCommand) {
  SScenario s;
  AllScenarioCases()[0].setUp(s);
  // With a size of 0 the manager keeps no command and deletes the one it is handed.
  s.manager.SetUndoBufferSize(0);
  ASSERT_TRUE(s.command->Execute());
  const std::vector<uint8_t> after = NetBytes(s.net);
  // The command is still applied when it is deleted, so its elements belong to the net and its
  // destructor must leave them alone.
  s.manager.AddCommand(std::move(s.command));
  EXPECT_EQ(s.manager.GetCount(), 0);
  EXPECT_EQ(NetBytes(s.net), after); // the elements stay in the net
}

} // namespace
