//===- CmdDeleteTest.cpp - Deleting elements and the clean-up after it -----===//

#include "tests/document/CmdScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

/// Sets up the named scenario of AllScenarioCases.
void SetUpCase(SScenario &s, const std::string &name) {
  for (const SScenarioCase &c : AllScenarioCases())
    if (name == c.name)
      return c.setUp(s);
  // FAIL needs a function returning void, which is why the helper hands its result over through
  // the scenario.
  FAIL() << "no scenario " << name;
}

TEST(CmdDelete, DefaultName) {
  CNeuronNet net;
  CRecordingContext context(net);
  EXPECT_EQ(CCmdDelete(context).GetName(), "DELETE");
}

// Deleting the one member empties the inner group; removing that empties the outer one, so the
// clean-up climbs from the inside out. The order of GetRemovedGroups records this, and undo has to
// rebuild the nesting from it.
TEST(CmdDelete, LastMemberTakesItsGroupsAlong) {
  SScenario s;
  SetUpCase(s, "DeleteLastMemberOfNestedGroups");
  auto *inner = static_cast<CGroup *>(s.marked[0]);
  auto *outer = static_cast<CGroup *>(s.marked[1]);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_TRUE(s.net.GetGroups().empty());
  EXPECT_EQ(s.command->GetRemovedGroups(), (std::vector<CGroup *>{inner, outer}));
  EXPECT_EQ(inner->GetOwnerGroup(), nullptr);
  // From here the manager owns the command, so everything read from the command itself comes
  // before this line.
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The groups return in their former list order, and both directions of the nesting are checked:
  // the owner pointer and the member list.
  EXPECT_EQ(s.net.GetGroups(), (std::vector<CGroup *>{inner, outer}));
  EXPECT_EQ(inner->GetOwnerGroup(), outer);
  EXPECT_EQ(outer->m_members, CGraphObjList{inner});
  EXPECT_EQ(inner->m_members.size(), 1u);
  EXPECT_TRUE(outer->m_releasesMembers);
}

// A shared weight with one sharer left is dissolved. The remaining link takes over the shared
// value, 0.6, as its own, so its effective weight does not jump; undo must bring back both the
// binding and the hidden own value, 0.2.
TEST(CmdDelete, OneOfTwoSharingLinksDissolvesTheWeight) {
  SScenario s;
  SetUpCase(s, "DeleteOneOfTwoSharingLinks");
  auto *other = static_cast<CLink *>(s.marked[0]);
  auto *shared = static_cast<CSharedWeight *>(s.marked[1]);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_EQ(other->GetSharedWeight(), nullptr);
  EXPECT_EQ(other->m_sharedWeightID, 0);
  EXPECT_EQ(other->GetOwnWeight(), 0.6); // the shared value became its own
  EXPECT_TRUE(s.net.GetSharedWeights().empty());
  EXPECT_EQ(s.command->GetDissolvedSharedWeights(), std::vector<CSharedWeight *>{shared});
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(other->GetSharedWeight(), shared);
  EXPECT_EQ(other->GetOwnWeight(), 0.2); // its own value from before
  // While bound, the link works with the shared value, although its own value is 0.2 again.
  EXPECT_EQ(other->GetEffectiveWeight(), 0.6);
  EXPECT_EQ(shared->GetSharers().size(), 2u);
}

// The same clean-up for a neuron, where the shared value stands in for the threshold. The own
// threshold goes from -0.4 to 0.8 on delete and back on undo.
TEST(CmdDelete, SharedThresholdIsDissolvedIntoTheOtherNeuron) {
  SScenario s;
  SetUpCase(s, "DeleteSharedThresholdNeuron");
  auto *other = static_cast<CNeuron *>(s.marked[0]);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_EQ(other->GetSharedWeight(), nullptr);
  EXPECT_EQ(other->m_actThres, 0.8);
  s.manager.AddCommand(std::move(s.command));
  s.manager.Undo(1);
  EXPECT_EQ(other->m_actThres, -0.4);
  // GetThreshold follows the shared weight once the binding is back, while m_actThres holds the
  // neuron's own value.
  EXPECT_EQ(other->GetThreshold(), 0.8);
}

// Port and neuron point at each other, so the delete has to clear both sides; a pointer left on
// either would lead to an element that is no longer in the net.
TEST(CmdDelete, NeuronInACollapsedGroupUnbindsItsPort) {
  SScenario s;
  SetUpCase(s, "DeleteNeuronInCollapsedGroup");
  auto *neuron = static_cast<CNeuron *>(s.marked[0]);
  auto *in = static_cast<CProxyPort *>(s.marked[1]);
  auto *out = static_cast<CProxyPort *>(s.marked[2]);
  // Without this binding at the start, the null checks after the delete would prove nothing.
  ASSERT_EQ(in->GetBoundNeuron(), neuron);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_EQ(in->GetBoundNeuron(), nullptr);
  EXPECT_FALSE(in->m_bound);
  EXPECT_EQ(neuron->m_inputProxyPort, nullptr);
  EXPECT_NE(out->GetBoundNeuron(), nullptr); // the other member's port stays
  s.manager.AddCommand(std::move(s.command));
  s.manager.Undo(1);
  EXPECT_EQ(in->GetBoundNeuron(), neuron);
  EXPECT_EQ(neuron->m_inputProxyPort, in);
  // The group is still collapsed, so the restored neuron has to come back hidden.
  EXPECT_FALSE(neuron->IsVisible());
}

// Here the port is bound to a port of the nested group rather than to a neuron. Deleting the
// nested group must release that port, and undo must join the two ports in both directions.
TEST(CmdDelete, NestedGroupUnbindsTheEnclosingPort) {
  SScenario s;
  SetUpCase(s, "DeleteNestedCollapsedGroup");
  auto *outer = static_cast<CGroup *>(s.marked[0]);
  auto *nested = static_cast<CProxyPort *>(s.marked[1]);
  ASSERT_NE(nested->GetBoundPort(), nullptr);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_EQ(nested->GetBoundPort(), nullptr);
  // One member is left, so the outer group is not swept away as an empty group would be.
  EXPECT_EQ(outer->m_members.size(), 1u); // the other member stays
  EXPECT_TRUE(Lists(s.net.GetGroups(), outer));
  s.manager.AddCommand(std::move(s.command));
  s.manager.Undo(1);
  ASSERT_NE(nested->GetBoundPort(), nullptr);
  EXPECT_EQ(nested->GetBoundPort()->m_outerPort, nested);
  EXPECT_EQ(outer->m_members.size(), 2u);
}

TEST(CmdDelete, RedrawsTheOldPlacesFirst) {
  SScenario s;
  SetUpCase(s, "DeleteNeuronWithLinks");
  // The neuron is picked before Execute and stays valid afterwards, since the command keeps what
  // it deletes.
  CNeuron *neuron = s.command->GetNeurons()[0];
  ASSERT_TRUE(s.command->Execute());
  ASSERT_FALSE(s.context.m_redraws.empty());
  // The neuron may be in the first or the second redraw, so the test does not fix whether another
  // batch goes ahead of it.
  EXPECT_TRUE(Lists(s.context.m_redraws.front(), neuron) || Lists(s.context.m_redraws[1], neuron));
  EXPECT_GT(s.context.m_selectionUpdates, 0);
  // Links are not redrawn while the views do not draw them.
  SScenario hidden;
  SetUpCase(hidden, "DeleteNeuronWithLinks");
  // The flag has to be set before Execute, because that is when the redraws are recorded.
  hidden.context.m_linksDrawn = false;
  CLink *link = hidden.command->GetLinks()[0];
  ASSERT_TRUE(hidden.command->Execute());
  EXPECT_FALSE(hidden.context.WasRedrawn(link));
}

/// Element lists the delete command must refuse, changing nothing.
struct SBadDelete {
  const char *name;
  // Gets a net with the links 0 -> 1 -> 2 and has to create the command itself through
  // SScenario::Delete; it may add groups or shared weights first.
  std::function<void(SScenario &, std::vector<CNeuron *> &)> spoil;
};

class CmdDeleteRefusal : public ::testing::TestWithParam<SBadDelete> {};

// Runs one bad list through Execute and compares the net before and after. A refusal must come
// before the first change, since a command that returns false is not applied and has nothing to
// undo.
TEST_P(CmdDeleteRefusal, ChangesNothing) {
  SScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  s.build.Link(row[0], row[1]);
  s.build.Link(row[1], row[2]);
  GetParam().spoil(s, row);
  ASSERT_TRUE(s.command);
  // Taken after spoil, because some cases add a group or a shared weight to the net that is part
  // of the setup.
  const std::vector<uint8_t> before = NetBytes(s.net);
  const std::string wiring = NetWiring(s.net);
  EXPECT_FALSE(s.command->Execute());
  EXPECT_FALSE(s.command->IsApplied());
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(NetWiring(s.net), wiring);
  EXPECT_TRUE(s.context.m_redraws.empty());
  // Marks are looked for on the net's own elements; a stranger from outside the net is not covered
  // by these loops.
  for (const CNeuron *neuron : s.net.GetNeurons())
    EXPECT_FALSE(neuron->IsBatchMarked()) << "a refused delete leaves no mark";
  for (const CLink *link : s.net.GetLinks())
    EXPECT_FALSE(link->IsBatchMarked()) << "a refused delete leaves no mark";
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, CmdDeleteRefusal,
    ::testing::Values(
        SBadDelete{"NullNeuron", [](SScenario &s, auto &) { s.Delete({nullptr}, {}); }},
        SBadDelete{"NullLink", [](SScenario &s, auto &) { s.Delete({}, {nullptr}); }},
        SBadDelete{"NeuronNotInTheNet",
                   [](SScenario &s, auto &) {
                     // Static, because the command keeps the pointer and runs after this lambda
                     // has returned.
                     static CNeuron stranger;
                     s.Delete({&stranger}, {});
                   }},
        SBadDelete{"NeuronListedTwice",
                   [](SScenario &s, auto &row) {
                     // The links are complete and listed once, so the repeated neuron is the one
                     // thing wrong with the list.
                     s.Delete({row[2], row[2]}, LinksOf({row[2]}));
                   }},
        SBadDelete{"NeuronWithoutItsLinks",
                   [](SScenario &s, auto &row) { s.Delete({row[1]}, {row[1]->m_inputLinks}); }},
        SBadDelete{"GroupWithoutItsMembers",
                   [](SScenario &s, auto &row) {
                     // The group is a real one of this net, but its member row[2] is missing from
                     // the neurons to delete.
                     CGroup *group = s.groups.Group({row[2]});
                     s.Delete({}, {}, {group});
                   }},
        SBadDelete{"SharedWeightWithoutItsSharers",
                   [](SScenario &s, auto &row) {
                     CSharedWeight *shared = s.build.Shared(0.5);
                     shared->AddSharer(row[0]);
                     // The command is created empty and gets the shared weight afterwards. Its
                     // sharer row[0] is not in the delete, which would leave a neuron bound to a
                     // weight that is gone.
                     CCmdDelete &del = s.Delete({}, {});
                     del.AddSharedWeights({shared});
                   }},
        SBadDelete{"LinkOfAnotherNet",
                   [](SScenario &s, auto &) {
                     static CLink stranger;
                     s.Delete({}, {&stranger});
                   }}),
    [](const ::testing::TestParamInfo<SBadDelete> &param) {
      // GoogleTest appends this to the test name, so the names must be unique and hold no spaces
      // or punctuation.
      return std::string(param.param.name);
    });

} // namespace

namespace {

/// The activations of \p net's output neurons after two think steps from
/// the inputs 0.3 and -0.7.
std::vector<double> ThinkOutputs(CNeuronNet &net, const std::vector<CNeuron *> &inputs,
                                 const std::vector<CNeuron *> &outputs) {
  // Activations left from an earlier run would flow into the result, so they are cleared first.
  // The structure is analysed again because the caller deletes and restores neurons between runs,
  // and the inputs are set last so that the reset cannot wipe them.
  net.ResetActivations();
  net.AnalyseStructure(nullptr, false);
  inputs[0]->SetActivation(0.3, false);
  inputs[1]->SetActivation(-0.7, false);
  net.ThinkStep(nullptr, false);
  net.ThinkStep(nullptr, false);
  std::vector<double> result;
  for (CNeuron *neuron : outputs)
    result.push_back(neuron->m_act);
  return result;
}

// Compares results instead of lists: a net restored by undo has to compute the very same numbers
// as before.
TEST(CmdDelete, NetThinksAsBeforeAfterUndo) {
  SScenario s;
  std::vector<CNeuron *> inputs = s.Row(2, 1000, NT_INPUT);
  std::vector<CNeuron *> hidden = s.Row(3, 2000);
  std::vector<CNeuron *> outputs = s.Row(2, 3000, NT_OUTPUT);
  // The running value gives the twelve links different weights: 0.47 up to 2.32 into the hidden
  // layer, then 2.03 down to 0.58 out of it. Links restored to the wrong place would therefore
  // change the outputs.
  double weight = 0.1;
  for (CNeuron *source : inputs)
    for (CNeuron *target : hidden)
      s.build.Link(source, target, weight += 0.37);
  for (CNeuron *source : hidden)
    for (CNeuron *target : outputs)
      s.build.Link(source, target, weight -= 0.29);
  const std::vector<double> before = ThinkOutputs(s.net, inputs, outputs);
  s.Delete({hidden[1]}, LinksOf({hidden[1]}));
  ASSERT_TRUE(s.command->Execute());
  // The deleted neuron must matter to the outputs, or the equality after the undo would say
  // nothing.
  EXPECT_NE(ThinkOutputs(s.net, inputs, outputs), before);
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The doubles are compared exactly. Rounding depends on the order of a sum, so this also leans
  // on the input links returning in their former order.
  EXPECT_EQ(ThinkOutputs(s.net, inputs, outputs), before);
}

// A deleted link must still know where it was drawn, and it has to do so without being given a
// side part for that purpose.
TEST(CmdDelete, DeletedLinksKeepTheirEndsWithoutASidePart) {
  SScenario s;
  std::vector<CNeuron *> inputs = s.Row(3, 1000, NT_INPUT);
  std::vector<CNeuron *> outputs = s.Row(2, 3000, NT_OUTPUT);
  for (CNeuron *source : inputs)
    for (CNeuron *target : outputs)
      s.build.Link(source, target);
  // A whole neuron with its links, and a link between two that stay.
  CLink *between = inputs[2]->m_outputLinks[1];
  std::vector<CLink *> links = LinksOf({inputs[0]});
  links.push_back(between);
  // The ends are recorded while the links are attached; entry i belongs to links[i] in the loops
  // below.
  std::vector<std::pair<CPoint, CPoint>> ends;
  for (CLink *link : links) {
    ASSERT_FALSE(link->HasSidePart());
    ends.emplace_back(link->GetStartPoint(), link->GetEndPoint());
  }
  s.Delete({inputs[0]}, links);
  ASSERT_TRUE(s.command->Execute());
  // The links are out of the net now but still alive in the command, so they can be asked for
  // their ends.
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_FALSE(links[i]->HasSidePart()) << "link " << i;
    EXPECT_EQ(std::make_pair(links[i]->GetStartPoint(), links[i]->GetEndPoint()), ends[i])
        << "link " << i << " is drawn where it was";
  }
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  for (size_t i = 0; i < links.size(); ++i) {
    // Once attached again, a link holds no loose ends any more; both are back at the default
    // point, and the drawn ends still match the recorded ones.
    EXPECT_EQ(links[i]->GetLooseStart(), CPoint());
    EXPECT_EQ(links[i]->GetLooseEnd(), CPoint());
    EXPECT_EQ(std::make_pair(links[i]->GetStartPoint(), links[i]->GetEndPoint()), ends[i]);
  }
}

/// What the order-bearing lists of a net hold: the net's neurons and links,
/// each neuron's link lists and each link's ends.
struct SNetLists {
  std::vector<CNeuron *> neurons;
  std::vector<CLink *> links;
  // These run parallel to the lists above: inputs[i] and outputs[i] belong to neurons[i], and
  // ends[i] to links[i].
  std::vector<std::vector<CLink *>> inputs, outputs;
  std::vector<std::pair<CNeuron *, CNeuron *>> ends;
  // Vectors compare element by element and the elements are pointers, so equality asks for the
  // same objects in the same order, not for equal copies.
  bool operator==(const SNetLists &) const = default;
};

SNetLists ListsOf(CNeuronNet &net) {
  // The lists are copied, so a snapshot stays as it was when the net changes later.
  SNetLists lists{net.GetNeurons(), net.GetLinks(), {}, {}, {}};
  for (CNeuron *neuron : lists.neurons) {
    lists.inputs.push_back(neuron->m_inputLinks);
    lists.outputs.push_back(neuron->m_outputLinks);
  }
  for (CLink *link : lists.links)
    lists.ends.emplace_back(link->m_sourceNeuron, link->m_targetNeuron);
  return lists;
}

// The wiring makes 12 * 15 + 15 * 9 = 315 links. With a selection scattered over these lists, undo
// cannot simply append what it restores; each element has to go back to its old position among
// those that stayed.
TEST(CmdDelete, MixedSelectionComesBackInOrderWithItsLinks) {
  SScenario s;
  std::vector<CNeuron *> inputs = s.Row(12, 1000, NT_INPUT);
  std::vector<CNeuron *> hidden = s.Row(15, 2000);
  std::vector<CNeuron *> outputs = s.Row(9, 3000, NT_OUTPUT);
  for (CNeuron *source : inputs)
    for (CNeuron *target : hidden)
      s.build.Link(source, target);
  for (CNeuron *source : hidden)
    for (CNeuron *target : outputs)
      s.build.Link(source, target);
  const SNetLists before = ListsOf(s.net);

  // Neurons from every layer, out of net order, with all their links, and
  // loose links between neurons that stay, selected last first.
  std::vector<CNeuron *> neurons = {hidden[7], inputs[0],  outputs[8],
                                    hidden[0], hidden[14], inputs[5]};
  std::vector<CLink *> links = LinksOf(neurons);
  // Each link goes in at the front, so the list ends up starting with the one named last here,
  // hidden[9]'s, ahead of the links of the deleted neurons.
  for (CLink *link : {hidden[3]->m_outputLinks[4], inputs[11]->m_outputLinks[1],
                      hidden[3]->m_outputLinks[0], hidden[9]->m_inputLinks[6]})
    links.insert(links.begin(), link);
  s.Delete(neurons, links);
  ASSERT_TRUE(s.command->Execute());
  const SNetLists after = ListsOf(s.net);
  EXPECT_EQ(after.neurons.size(), before.neurons.size() - neurons.size());
  EXPECT_EQ(after.links.size(), before.links.size() - links.size());
  // An input link that is missing from the net's list would be a leftover of the delete.
  for (CNeuron *neuron : after.neurons)
    for (CLink *link : neuron->m_inputLinks)
      EXPECT_TRUE(std::ranges::find(after.links, link) != after.links.end());
  // What stays keeps its order.
  std::vector<CLink *> staying = before.links;
  // The expected list is worked out from the old one and the selection, independently of the
  // command.
  std::erase_if(staying,
                [&](CLink *link) { return std::ranges::find(links, link) != links.end(); });
  EXPECT_EQ(after.links, staying);

  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(ListsOf(s.net) == before) << "undo restores every list in its order";
  // Redo has to reach the same state as the first Execute, and the undo after it shows that the
  // positions needed for restoring are still right the second time.
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(ListsOf(s.net) == after) << "redo deletes the same";
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(ListsOf(s.net) == before) << "a second undo restores every list in its order";
}

/// The lists a delete and its undo must keep beyond the net's: the groups'
/// members and every element's owner, the shared weights' sharers and every
/// element's binding, and whether anything was left batch-marked.
struct SOwnedLists {
  SNetLists net;
  std::vector<CGroup *> groups;
  // members[i] belongs to groups[i] and sharers[i] to sharedWeights[i], while owners and bindings
  // follow the order of the elements passed to OwnedListsOf.
  std::vector<CGraphObjList> members;
  std::vector<CSharedWeight *> sharedWeights;
  std::vector<CGraphObjList> sharers;
  std::vector<CGroup *> owners;
  std::vector<CSharedWeight *> bindings;
  // Part of the comparison, so two snapshots also differ when a mark was left in one of them.
  bool anyMarked = false;
  bool operator==(const SOwnedLists &) const = default;
};

/// The lists of \p net and of \p elements (the net's elements and the
/// deleted ones).
SOwnedLists OwnedListsOf(CNeuronNet &net, const CGraphObjList &elements) {
  // The values follow the order in which the fields are declared; the empty ones are filled by the
  // loops below.
  SOwnedLists lists{ListsOf(net), net.GetGroups(), {}, net.GetSharedWeights(), {}, {}, {}, false};
  for (CGroup *group : lists.groups)
    lists.members.push_back(group->m_members);
  for (CSharedWeight *shared : lists.sharedWeights)
    lists.sharers.push_back(shared->GetSharers());
  // The elements come from the caller because deleted ones can no longer be found through the net,
  // yet their owners and bindings have to be compared too.
  for (CGraphObj *element : elements) {
    lists.owners.push_back(element->GetOwnerGroup());
    lists.bindings.push_back(element->GetSharedWeight());
    lists.anyMarked |= element->IsBatchMarked();
  }
  return lists;
}

TEST(CmdDelete, PartOfGroupsAndSharedWeightsComesBackInOrder) {
  SScenario s;
  std::vector<CNeuron *> row = s.Row(8, 1000);
  // Each neuron is linked to the next two, so 0 goes to 1 and 2, while 6 goes to 7 alone. The
  // indices into the link lists below rely on this order.
  for (size_t i = 0; i < row.size(); ++i)
    for (size_t next = i + 1; next < std::min(row.size(), i + 3); ++next)
      s.build.Link(row[i], row[next]);
  CGroup *inner = s.groups.Group({row[3], row[4]}, "inner");
  // The inner group sits between neurons in the member list, so undo has to put a group back at
  // its place as well as neurons.
  CGroup *outer = s.groups.Group({row[0], row[1], inner, row[2], row[5], row[6]}, "outer");
  // Sharers of links and neurons interleaved; one weight keeps a sharer
  // (dissolved by the clean-up), one keeps none (removed by it).
  CSharedWeight *kept = s.build.Shared(0.5);
  CSharedWeight *single = s.build.Shared(0.25);
  CSharedWeight *gone = s.build.Shared(-0.5);
  CLink *staying = row[0]->m_outputLinks[1]; // 0 -> 2
  CLink *loose = row[6]->m_outputLinks[0];    // 6 -> 7, between neurons that stay
  // Of these eight, row[1], row[5], the loose link and the links 2 -> 4 and 5 -> 6 are deleted.
  // The link 0 -> 2, row[2] and row[7] remain, in that order.
  for (CGraphObj *sharer : CGraphObjList{row[1], staying, row[5], loose, row[2],
                                         row[4]->m_inputLinks[0], row[7], row[5]->m_outputLinks[0]})
    kept->AddSharer(sharer);
  // Deleting row[3] leaves row[0] as the last sharer, so this weight is dissolved.
  for (CGraphObj *sharer : CGraphObjList{row[3], row[0]})
    single->AddSharer(sharer);
  // Both sharers, the link 4 -> 5 and row[4], are deleted, so no sharer is left to take over the
  // value.
  for (CGraphObj *sharer : CGraphObjList{row[4]->m_outputLinks[0], row[4]})
    gone->AddSharer(sharer);
  // Collected before the delete, so that the later snapshots cover the same elements in the same
  // order, deleted or not.
  CGraphObjList all(s.net.GetNeurons().begin(), s.net.GetNeurons().end());
  all.insert(all.end(), s.net.GetLinks().begin(), s.net.GetLinks().end());
  all.insert(all.end(), s.net.GetGroups().begin(), s.net.GetGroups().end());
  const SOwnedLists before = OwnedListsOf(s.net, all);

  // Neurons of both groups and the inner group itself, out of order, with
  // their links and a link between neurons that stay.
  std::vector<CNeuron *> neurons = {row[5], row[1], row[4], row[3]};
  std::vector<CLink *> links = LinksOf(neurons);
  links.insert(links.begin(), loose);
  // The inner group may be named because both its members, row[3] and row[4], are in the list too;
  // otherwise the command would be refused.
  s.Delete(neurons, links, {inner});
  ASSERT_TRUE(s.command->Execute());
  const SOwnedLists after = OwnedListsOf(s.net, all);
  EXPECT_FALSE(after.anyMarked);
  // The outer group held 0, 1, inner, 2, 5, 6; without 1, inner and 5 the rest moves up in its old
  // order.
  EXPECT_EQ(outer->m_members, (CGraphObjList{row[0], row[2], row[6]}));
  EXPECT_EQ(kept->GetSharers(), (CGraphObjList{staying, row[2], row[7]}));
  EXPECT_EQ(s.net.GetSharedWeights(), std::vector<CSharedWeight *>{kept});
  EXPECT_EQ(row[0]->GetSharedWeight(), nullptr) << "dissolved into its last sharer";

  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(OwnedListsOf(s.net, all) == before) << "undo restores every list in its order";
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(OwnedListsOf(s.net, all) == after) << "redo deletes the same";

  // A second delete of what stays in the outer group, then both undone.
  s.Delete({row[0], row[2], row[6]}, LinksOf({row[0], row[2], row[6]}));
  ASSERT_TRUE(s.command->Execute());
  // The outer group lost its last three members and went with them, although the command did not
  // name it.
  EXPECT_TRUE(s.net.GetGroups().empty());
  EXPECT_FALSE(OwnedListsOf(s.net, all).anyMarked);
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The manager undoes the newest command first, so this step must lead to the state between the
  // two deletes, and the next one to the start.
  EXPECT_TRUE(OwnedListsOf(s.net, all) == after);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(OwnedListsOf(s.net, all) == before) << "both undone";
}

} // namespace
