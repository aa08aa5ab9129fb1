//===- NeuronNetTest.cpp - The net container ------------------------------===//

#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "core/SharedWeight.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Reduces a neuron list to its IDs in list order, so that one comparison checks both which neurons
// are filed and where. With a fresh builder the neuron n[i] has the ID i + 1.
std::vector<int32_t> IDs(const std::vector<CNeuron *> &neurons) {
  std::vector<int32_t> ids;
  for (const CNeuron *neuron : neurons)
    ids.push_back(neuron->m_id);
  return ids;
}

// The ID is assigned before the members are attached, because SetOwnerGroup leaves the owner's ID
// in the member and ResolveReferences later binds by it. Owner and member list are both set, so
// the net is consistent without resolving.
CGroup *NewGroup(CNeuronNet &net, std::vector<CGraphObj *> members) {
  auto *group = new CGroup;
  group->m_id = net.GetNextID();
  net.AddElement(group, false);
  for (CGraphObj *member : members) {
    member->SetOwnerGroup(group);
    group->m_members.push_back(member);
  }
  return group;
}

//===----------------------------------------------------------------------===//
// Filing and removing elements
//===----------------------------------------------------------------------===//

TEST(NeuronNet, NewNetIsEmpty) {
  CNeuronNet net;
  EXPECT_EQ(net.GetHighestID(), 0);
  EXPECT_FALSE(net.IsStructureValid());
  EXPECT_TRUE(net.IsRandomizeRequested());
  // Both errors start at -1.0, a value that DeleteContents also puts back.
  EXPECT_EQ(net.GetNetError(), -1.0);
  EXPECT_EQ(net.GetTrainError(), -1.0);
  EXPECT_TRUE(net.OwnsElements());
  EXPECT_EQ(net.GetWinner(), nullptr);
}

TEST(NeuronNet, AddElementFilesOnlyNetElements) {
  CNeuronNet net;
  EXPECT_FALSE(net.AddElement(nullptr, false));
  // Port and relation live on the stack. That works because the net refuses them and so does not
  // take them over; an owning net would try to delete what it had filed.
  CProxyPort port;
  CRelation relation;
  EXPECT_FALSE(net.AddElement(&port, false));
  EXPECT_FALSE(net.AddElement(&relation, false));
  EXPECT_TRUE(net.GetNeurons().empty());

  CNetBuilder build(net);
  CNeuron *neuron = build.Neuron(NT_HIDDEN);
  // Changed behind the net's back after filing. The highest ID is checked only after the next
  // AddElement, which raises it to 50 and then to 60.
  neuron->m_id = 40;
  auto *shared = new CSharedWeight;
  shared->m_id = 50;
  EXPECT_TRUE(net.AddElement(shared, false));
  EXPECT_EQ(net.GetHighestID(), 50);
  auto *group = new CGroup;
  group->m_id = 60;
  EXPECT_TRUE(net.AddElement(group, false));
  EXPECT_EQ(net.GetHighestID(), 60);
  EXPECT_EQ(net.GetNextID(), 61);
}

TEST(NeuronNet, RemovedNeuronReturnsToItsPlace) {
  CNeuronNet net;
  CNetBuilder build(net);
  std::vector<CNeuron *> n;
  for (int i = 0; i < 5; ++i)
    n.push_back(build.Neuron(NT_HIDDEN));

  // Removing remembers the neighbour in front: ID 3 goes while standing behind ID 2. AddElement
  // with true looks for that neighbour and files the neuron behind it again.
  net.RemoveElement(n[2]);
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 2, 4, 5}));
  net.AddElement(n[2], true);
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // The first element goes back to the head.
  net.RemoveElement(n[0]);
  net.AddElement(n[0], true);
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // Its predecessor was removed as well: it goes to the tail.
  net.RemoveElement(n[2]);
  // ID 3 remembers ID 2 as its neighbour, and now that one leaves too. With the neighbour gone the
  // old place cannot be found, so the result is 1, 4, 5, 3.
  net.RemoveElement(n[1]);
  net.AddElement(n[2], true);
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 4, 5, 3}));
  // This neuron was not filed again, so the net will not delete it and the test has to.
  delete n[1];
}

TEST(NeuronNet, BatchRemovalReturnsEveryElementToItsPlace) {
  // Which of eight neurons go in one batch, in the order given to the net.
  const std::vector<std::vector<int>> cases = {
      {3}, {0}, {7}, {0, 1, 2}, {7, 5, 6}, {6, 1, 3, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {4, 2}};
  // The cases cover the middle, the head, the tail, neighbours, unsorted batches and the whole
  // list. For {6, 1, 3, 0} the IDs 7, 2, 4 and 1 leave, 3, 5, 6 and 8 stay, and restoring must
  // still yield 1 to 8.
  for (const std::vector<int> &going : cases) {
    CNeuronNet net;
    CNetBuilder build(net);
    std::vector<CNeuron *> n;
    for (int i = 0; i < 8; ++i)
      n.push_back(build.Neuron(NT_HIDDEN));
    const std::vector<int32_t> all = IDs(net.GetNeurons());
    CGraphObjList batch;
    std::vector<int32_t> staying = all;
    for (int i : going) {
      batch.push_back(n[size_t(i)]);
      // Erasing by value keeps the order of the rest, so this list doubles as the expected order
      // after the removal.
      std::erase(staying, n[size_t(i)]->m_id);
    }
    net.RemoveElements(batch);
    EXPECT_EQ(IDs(net.GetNeurons()), staying);
    // Given in the same order as at removal, not in list order, so the net must work out the
    // places from what was noted for the elements.
    net.RestoreElements(batch);
    EXPECT_EQ(IDs(net.GetNeurons()), all) << "batch of " << going.size();
  }
}

TEST(NeuronNet, BatchRestoreFollowsSingleRemovals) {
  CNeuronNet net;
  CNetBuilder build(net);
  std::vector<CNeuron *> n;
  for (int i = 0; i < 6; ++i)
    n.push_back(build.Neuron(NT_HIDDEN));
  // Removed one at a time from the back, each naming the one before it.
  net.RemoveElement(n[4]);
  net.RemoveElement(n[3]);
  net.RemoveElement(n[2]);
  net.RestoreElements({n[2], n[3], n[4]});
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  // The predecessor of the batch went meanwhile: the batch goes to the tail.
  net.RemoveElements({n[2], n[3]});
  // Takes away ID 2, on which the batch of 3 and 4 hangs. The batch moves to the tail as a whole
  // and keeps its inner order.
  net.RemoveElement(n[1]);
  net.RestoreElements({n[2], n[3]});
  EXPECT_EQ(IDs(net.GetNeurons()), (std::vector<int32_t>{1, 5, 6, 3, 4}));
  delete n[1];
}

TEST(NeuronNet, BatchRestoreKeepsTheOrderOfFollowersOfOnePredecessor) {
  // n2 goes alone (after n1), then n1 and n3 in one batch: n1 is then the
  // predecessor of both n3 and n2. The batch's order decides theirs.
  struct SOrder {
    // Indices into n in the order handed to RestoreElements, next to the IDs expected from it.
    std::vector<int> restored;
    std::vector<int32_t> ids;
  };
  for (const SOrder &order :
       {SOrder{{1, 3, 2}, {1, 2, 4, 3, 5}}, SOrder{{1, 2, 3}, {1, 2, 3, 4, 5}}}) {
    CNeuronNet net;
    CNetBuilder build(net);
    std::vector<CNeuron *> n;
    for (int i = 0; i < 5; ++i)
      n.push_back(build.Neuron(NT_HIDDEN));
    net.RemoveElement(n[2]);
    // The list is 1, 2, 4, 5 at this moment, so ID 4 stands right behind ID 2 and notes it, just
    // as ID 3 did before. Restored as 1, 3, 2 the followers come out as 4, 3; restored as 1, 2, 3
    // they come out as 3, 4.
    net.RemoveElements({n[1], n[3]});
    CGraphObjList batch;
    for (int i : order.restored)
      batch.push_back(n[size_t(i)]);
    net.RestoreElements(batch);
    EXPECT_EQ(IDs(net.GetNeurons()), order.ids);
  }
}

TEST(NeuronNet, BatchRemovalOfStrangersChangesNothing) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  CLink *link = build.Link(input, output);
  net.AnalyseStructure(nullptr, false);
  ASSERT_TRUE(net.IsStructureValid());
  CNeuron stranger;
  // The structure may be dropped only if something was really removed. A batch without any element
  // of this net has to leave the analysis valid.
  net.RemoveElements({&stranger});
  EXPECT_TRUE(net.IsStructureValid());
  // Links and neurons may share a batch. It is restored below in the opposite order, which must
  // make no difference because each kind has its own list.
  net.RemoveElements({link, output});
  EXPECT_FALSE(net.IsStructureValid());
  EXPECT_EQ(net.GetLinks().size(), 0u);
  EXPECT_EQ(output->m_homeNet, nullptr);
  net.RestoreElements({output, link});
  EXPECT_EQ(net.GetLinks(), std::vector<CLink *>{link});
  EXPECT_EQ(net.GetNeurons(), (std::vector<CNeuron *>{input, output}));
}

TEST(NeuronNet, RemovingResetsTheStructureAndTheWinner) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  CLink *link = build.Link(input, output);
  // Has no links, so it can later be removed and deleted without unhooking anything from other
  // elements.
  CNeuron *spare = build.Neuron(NT_HIDDEN);
  net.AnalyseStructure(nullptr, false);
  // A think step is needed before there is a winner; with a single output neuron it must be that
  // one.
  net.ThinkStep(nullptr, false);
  ASSERT_EQ(net.GetWinner(), output);

  CNeuron stranger;
  net.RemoveElement(&stranger);
  EXPECT_TRUE(net.IsStructureValid()) << "an element the net does not hold changes nothing";
  EXPECT_EQ(net.GetWinner(), output);

  net.RemoveElement(spare);
  EXPECT_FALSE(net.IsStructureValid());
  // The winner is cleared although the removed neuron was a different one.
  EXPECT_EQ(net.GetWinner(), nullptr);
  EXPECT_EQ(spare->m_homeNet, nullptr);
  EXPECT_TRUE(spare->m_memberNets.empty());
  delete spare;

  net.RemoveElement(link);
  EXPECT_TRUE(net.GetLinks().empty());
  // Taking a link out of the net leaves it attached to its neurons. Both ends must let go before
  // the link is deleted, or the neurons would keep pointers to freed memory.
  input->RemoveOutputLink(link);
  output->RemoveInputLink(link);
  delete link;
}

TEST(NeuronNet, DeleteContentsEmptiesEverything) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  build.Link(input, output);
  build.Shared(1.0);
  NewGroup(net, {output});
  // From here on the test moves the net's state away from its starting values, the think step
  // count and net error included, so that the checks after DeleteContents show a real reset.
  output->m_weblinkMode = 1;
  output->SetPublished(true);
  net.AnalyseStructure(nullptr, false);
  net.ThinkStep(nullptr, false);
  net.SetNetError(0.5);
  // Deletes the elements too, so input and output dangle from here on and only the net itself is
  // examined.
  net.DeleteContents();
  EXPECT_TRUE(net.GetNeurons().empty());
  EXPECT_TRUE(net.GetLinks().empty());
  EXPECT_TRUE(net.GetGroups().empty());
  EXPECT_TRUE(net.GetSharedWeights().empty());
  EXPECT_EQ(net.GetHighestID(), 0);
  EXPECT_EQ(net.GetThinkStepCount(), 0u);
  EXPECT_EQ(net.GetNetError(), -1.0);
  EXPECT_EQ(net.GetWinner(), nullptr);
  EXPECT_FALSE(net.IsStructureValid());
  EXPECT_TRUE(net.IsRandomizeRequested());
}

//===----------------------------------------------------------------------===//
// Copying
//===----------------------------------------------------------------------===//

TEST(NeuronNet, CopyIsIndependentOfItsSource) {
  CNeuronNet source;
  CNetBuilder build(source);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "h");
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  build.Link(input, hidden, 0.25);
  build.Link(hidden, output, 0.5);
  CSharedWeight *shared = build.Shared(0.75);
  shared->AddSharer(hidden);
  NewGroup(source, {hidden});
  source.m_name = "src";
  source.m_comment = "c";
  source.m_displayFlags = CNeuronNet::kShowLinks;
  source.SetNetError(0.125);
  source.SetTrainError(0.25);

  CNeuronNet copy;
  // Copies the elements as well as the names, the display flags and both errors.
  copy.CopyFrom(source, true);
  EXPECT_EQ(copy.m_name, "src");
  EXPECT_EQ(copy.m_comment, "c");
  EXPECT_EQ(copy.m_displayFlags, CNeuronNet::kShowLinks);
  EXPECT_EQ(copy.GetNetError(), 0.125);
  EXPECT_EQ(copy.GetTrainError(), 0.25);
  EXPECT_EQ(copy.GetHighestID(), source.GetHighestID());
  ASSERT_EQ(copy.GetNeurons().size(), 3u);
  ASSERT_EQ(copy.GetLinks().size(), 2u);
  ASSERT_EQ(copy.GetGroups().size(), 1u);

  // The list order is kept, so index 1 is the copy of the hidden neuron. The checks that follow
  // make sure that links, shared weight and group of the copy refer to copied elements and not
  // back into the source.
  CNeuron *copyHidden = copy.GetNeurons()[1];
  EXPECT_NE(copyHidden, hidden);
  EXPECT_EQ(copy.GetLinks()[0]->m_targetNeuron, copyHidden);
  EXPECT_EQ(copy.GetLinks()[1]->m_sourceNeuron, copyHidden);
  EXPECT_EQ(copyHidden->GetSharedWeight(), copy.GetSharedWeights()[0]);
  EXPECT_EQ(copyHidden->m_ownerGroup, copy.GetGroups()[0]);

  // Changes a link value, a shared value and a name in the copy; the source must keep 0.25, 0.75
  // and "h".
  copy.GetLinks()[0]->SetValue(9.0);
  copy.GetSharedWeights()[0]->m_sharedValue = 9.0;
  copyHidden->m_name = "changed";
  EXPECT_EQ(source.GetLinks()[0]->GetValue(), 0.25);
  EXPECT_EQ(shared->m_sharedValue, 0.75);
  EXPECT_EQ(hidden->m_name, "h");
  EXPECT_EQ(hidden->m_ownerGroup, source.GetGroups()[0]);
}

//===----------------------------------------------------------------------===//
// Resolving references
//===----------------------------------------------------------------------===//

TEST(NeuronNet, ResolveBindsLinksInAnyOrder) {
  CNeuronNet source;
  CNetBuilder build(source);
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 30; ++i)
    neurons.push_back(build.Neuron(NT_HIDDEN));
  // The fixed seed repeats the same links on each run. 200 random pairs among 30 neurons may
  // contain loops and parallel links, which binding has to cope with too.
  std::mt19937 random(7);
  for (int k = 0; k < 200; ++k)
    build.Link(neurons[random() % 30], neurons[random() % 30]);
  std::vector<CLink *> shuffled = source.GetLinks();
  // Takes away the creation order, so binding cannot rely on links arriving sorted by source or
  // target.
  std::shuffle(shuffled.begin(), shuffled.end(), random);

  CNeuronNet copy;
  copy.AddElementCopies(&source.GetNeurons(), &shuffled, nullptr, nullptr, true);
  for (const CLink *link : copy.GetLinks()) {
    ASSERT_NE(link->m_sourceNeuron, nullptr);
    ASSERT_NE(link->m_targetNeuron, nullptr);
    EXPECT_EQ(link->m_sourceNeuron->m_id, link->m_sourceID);
    EXPECT_EQ(link->m_targetNeuron->m_id, link->m_targetID);
  }
  for (size_t i = 0; i < neurons.size(); ++i) {
    // Compares the number of links at each neuron with the original, which would reveal a link
    // bound twice or hung on a wrong neuron even if its own two pointers were right.
    EXPECT_EQ(copy.GetNeurons()[i]->m_inputLinks.size(), neurons[i]->m_inputLinks.size());
    EXPECT_EQ(copy.GetNeurons()[i]->m_outputLinks.size(), neurons[i]->m_outputLinks.size());
  }

  // Resolving again binds nothing twice.
  copy.ResolveReferences();
  for (size_t i = 0; i < neurons.size(); ++i)
    EXPECT_EQ(copy.GetNeurons()[i]->m_inputLinks.size(), neurons[i]->m_inputLinks.size());
}

TEST(NeuronNet, ResolveDeletesGroupsWithoutMembersAndBindsNesting) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *neuron = build.Neuron(NT_HIDDEN);
  // The IDs run on from the neuron's 1: inner is 2, outer 3, empty 4 and orphan 5.
  CGroup *inner = NewGroup(net, {neuron});
  CGroup *outer = NewGroup(net, {inner});
  auto *empty = new CGroup;
  empty->m_id = net.GetNextID();
  net.AddElement(empty, false);
  auto *orphan = new CGroup; // names an owner that does not exist
  orphan->m_id = net.GetNextID();
  orphan->m_ownerGroupID = 999;
  net.AddElement(orphan, false);
  neuron->m_ownerGroup = nullptr; // forget the bindings; the IDs remain
  inner->m_ownerGroup = nullptr;

  net.ResolveReferences();
  // The empty group and the orphan have no members and are deleted; outer survives because a
  // nested group counts as a member.
  ASSERT_EQ(net.GetGroups().size(), 2u);
  EXPECT_EQ(neuron->m_ownerGroup, inner);
  EXPECT_EQ(inner->m_ownerGroup, outer);
  // Still 1 after binding again, so the member already in the list was not listed a second time.
  EXPECT_EQ(inner->GetMemberCount(), 1u);
  EXPECT_EQ(outer->GetMemberCount(), 1u);
  // Deleting the groups with IDs 4 and 5 does not lower the highest ID.
  EXPECT_EQ(net.GetHighestID(), 5);
}

TEST(NeuronNet, ResolveBreaksGroupNestingCycles) {
  // A damaged record: two groups that each name the other as owner.
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *a = build.Neuron(NT_HIDDEN);
  CNeuron *b = build.Neuron(NT_HIDDEN);
  CGroup *ga = NewGroup(net, {a});
  CGroup *gb = NewGroup(net, {b});
  // Only the IDs form the circle, the way a record would bring it; no owner pointers are set.
  ga->m_ownerGroupID = gb->m_id;
  gb->m_ownerGroupID = ga->m_id;
  // Both groups are collapsed as well, so code that walks up through collapsed owners would also
  // meet the circle.
  ga->m_collapsed = true;
  gb->m_collapsed = true;
  net.ResolveReferences(); // must end
  // Leaves open which of the two owner bindings is dropped. What counts is that they do not both
  // remain and that neither group is deleted for it.
  bool cycle = ga->m_ownerGroup == gb && gb->m_ownerGroup == ga;
  EXPECT_FALSE(cycle);
  EXPECT_EQ(net.GetGroups().size(), 2u);
}

TEST(NeuronNet, ResolveSkipsUnknownIDs) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *neuron = build.Neuron(NT_HIDDEN);
  neuron->m_sharedWeightID = 77;
  auto *link = new CLink;
  link->m_sourceID = neuron->m_id;
  link->m_targetID = 88;
  net.AddElement(link, false);
  net.ResolveReferences();
  EXPECT_EQ(neuron->GetSharedWeight(), nullptr);
  // The two ends of a link are looked up separately: an unknown target ID does not keep the source
  // from being bound.
  EXPECT_EQ(link->m_sourceNeuron, neuron);
  EXPECT_EQ(link->m_targetNeuron, nullptr);
}

//===----------------------------------------------------------------------===//
// Merging
//===----------------------------------------------------------------------===//

TEST(NeuronNet, PrepareMergeRenumbersAboveThisNet) {
  CNeuronNet mine;
  CNetBuilder mineBuild(mine);
  mineBuild.Neuron(NT_INPUT);
  mineBuild.Neuron(NT_OUTPUT);
  ASSERT_EQ(mine.GetHighestID(), 2);

  CNeuronNet other;
  CNetBuilder build(other);
  CNeuron *a = build.Neuron(NT_INPUT, "Neuron 1");
  CNeuron *b = build.Neuron(NT_HIDDEN, "b");
  CNeuron *external = build.Neuron(NT_OUTPUT, "remote");
  // Marks this neuron as external, which makes the merge renew its remote ID and remote name too.
  external->m_weblinkMode = 2;
  CLink *ab = build.Link(a, b);
  CSharedWeight *shared = build.Shared(0.5);
  shared->AddSharer(ab);
  CGroup *group = NewGroup(other, {b});
  auto *port = new CProxyPort;
  port->m_targetID = b->m_id;
  group->AddProxyPort(port);
  group->ConnectProxyPort(port);

  // Neither placement nor keeping of names is asked for. The other net is renumbered in place,
  // starting above the highest ID here: neurons 3 to 5, then the group 6, then the shared weight
  // 7.
  mine.PrepareMerge(other, false, false);
  EXPECT_EQ(mine.GetHighestID(), 2) << "this net's highest ID stays";
  EXPECT_EQ(IDs(other.GetNeurons()), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(group->m_id, 6);
  EXPECT_EQ(shared->m_id, 7);
  // A name of the form "Neuron 1" has its number replaced by the new ID, while a free name such as
  // "b" gets the ID appended.
  EXPECT_EQ(a->m_name, "Neuron 3");
  EXPECT_EQ(b->m_name, "b 4");
  EXPECT_EQ(external->m_remoteNeuronID, 5);
  EXPECT_EQ(external->m_remoteNeuronName, "remote 5");
  // Whatever refers to an element by ID has to follow the renumbering: link ends, shared weights,
  // port targets and owner groups. A stale ID would bind to the wrong element once both nets are
  // joined.
  EXPECT_EQ(ab->m_sourceID, 3);
  EXPECT_EQ(ab->m_targetID, 4);
  EXPECT_EQ(ab->m_sharedWeightID, 7);
  EXPECT_EQ(port->m_targetID, 4);
  EXPECT_EQ(b->m_ownerGroupID, 6);
  EXPECT_EQ(b->m_inputProxyPort, port);

  // The copies file into this net without clashing IDs.
  mine.AddElementCopies(&other.GetNeurons(), &other.GetLinks(), &other.GetGroups(),
                        &other.GetSharedWeights(), true);
  // Only now does the highest ID rise, because the copies are filed here; PrepareMerge left it at
  // 2.
  EXPECT_EQ(mine.GetHighestID(), 7);
  EXPECT_EQ(mine.GetNeurons().size(), 5u);
  EXPECT_EQ(mine.GetLinks()[0]->GetSharedWeight(), mine.GetSharedWeights()[0]);
}

TEST(NeuronNet, PrepareMergeKeepsNamesOnRequest) {
  CNeuronNet mine;
  CNetBuilder(mine).Neuron(NT_HIDDEN);
  CNeuronNet other;
  CNeuron *a = CNetBuilder(other).Neuron(NT_HIDDEN, "Keep me");
  // With the last argument true the name stays, yet the ID still moves from 1 to 2.
  mine.PrepareMerge(other, false, true);
  EXPECT_EQ(a->m_id, 2);
  EXPECT_EQ(a->m_name, "Keep me");
}

/// A net holding one collapsed (and therefore visible) group at \p x.
CGroup *VisibleGroupAt(CNeuronNet &net, int x, int y) {
  CNeuron *member = CNetBuilder(net).Neuron(NT_HIDDEN);
  CGroup *group = NewGroup(net, {member});
  group->SetPosition(CPoint(x, y));
  group->SetCollapsed(true, false);
  return group;
}

TEST(NeuronNet, PrepareMergePlacesTheOtherNetToTheRight) {
  CNeuronNet mine;
  VisibleGroupAt(mine, 1000, 2000);
  CNeuronNet other;
  CGroup *moved = VisibleGroupAt(other, 500, 700);
  CRect mineRect;
  // Both rectangles are taken before the merge, since PrepareMerge moves the other net and the
  // expected shift depends on where it stood.
  CNetCanvas(mine).GetBoundingRect(mineRect);
  CRect otherRect;
  CNetCanvas(other).GetBoundingRect(otherRect);
  ASSERT_FALSE(mineRect.IsRectEmpty());

  mine.PrepareMerge(other, true, false);
  // The shift puts the left edge of the other net 45 units to the right of this net's right edge
  // and aligns the upper edges. The group's own extent is contained in the rectangles, so the test
  // need not know it.
  int dx = mineRect.right - otherRect.left + 45;
  int dy = mineRect.top - otherRect.top;
  EXPECT_EQ(moved->GetPosition(), CPoint(500 + dx, 700 + dy));
}

TEST(NeuronNet, PrepareMergeKeepsTheOtherNetOnTheCanvas) {
  CNeuronNet mine;
  VisibleGroupAt(mine, 29800, 2000);
  CNeuronNet other;
  CGroup *moved = VisibleGroupAt(other, 500, 2000);
  CRect otherRect;
  CNetCanvas(other).GetBoundingRect(otherRect);
  mine.PrepareMerge(other, true, false);
  // Beside a group at 29800 the usual place would reach beyond the limit, so the other net is
  // shifted just far enough for its right edge to lie at 29955, even if the two then overlap.
  int dx = 29955 - otherRect.right;
  EXPECT_EQ(moved->GetPosition().x, 500 + dx);
  CRect after;
  CNetCanvas(other).GetBoundingRect(after);
  EXPECT_EQ(after.right, 29955);
}

TEST(NeuronNet, PrepareMergeWithoutPlacementOrElements) {
  CNeuronNet mine;
  CNeuronNet other;
  mine.PrepareMerge(other, true, false); // nothing to do, nothing happens
  CGroup *group = VisibleGroupAt(other, 300, 300);
  // An empty net has no edge to line up with, so the other one keeps its position although
  // placement is requested.
  mine.PrepareMerge(other, true, false); // this net is empty: nothing moves
  EXPECT_EQ(group->GetPosition(), CPoint(300, 300));
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

TEST(NeuronNet, ShotgunDeltaFollowsTheSettings) {
  // Settings and random seeds are process-wide, so both are saved here and put back at the end.
  SShotgunSettings saved = g_shotgunSettings;
  SUniformRandomSeeds seeds = GetUniformRandomSeeds();
  CNeuronNet net;
  SShotgunSettings &s = g_shotgunSettings;
  s.absoluteRange = 0.5;
  s.percentageRange = 20.0;
  s.absoluteSigma = 0.1;
  s.absoluteMean = 0.3;
  s.percentageSigma = 2.0;
  s.percentageMean = 1.0;
  const double value = 4.0;

  auto draw = [&](int32_t type, int32_t distribution) {
    s.type = type;
    s.distribution = distribution;
    // Seeding afresh before each draw makes CalcShotgunDelta consume the same random numbers as
    // the reference draws below, which start from the same two seeds.
    SetUniformRandomSeeds(12345, 678);
    return net.CalcShotgunDelta(value);
  };
  SetUniformRandomSeeds(12345, 678);
  double u = UniformRandom();
  SetUniformRandomSeeds(12345, 678);
  double gAbs = GaussRandom(0.1, 0.3);
  SetUniformRandomSeeds(12345, 678);
  double gPct = GaussRandom(2.0, 1.0);

  // Maps the draw onto plus or minus the absolute range: u = 0.75 gives 0.5 * 0.5 = 0.25,
  // independent of the value.
  EXPECT_DOUBLE_EQ(draw(SHOTGUN_ABSOLUTE, SHOTGUN_DISTRIBUTE_HOMOGENEOUS), 0.5 * (2 * u - 1));
  EXPECT_DOUBLE_EQ(draw(SHOTGUN_ABSOLUTE, SHOTGUN_DISTRIBUTE_GAUSS), gAbs);
  // The percentage is taken of the value itself: for u = 0.75 this is 0.5 * 4.0 * 20 * 0.01 = 0.4,
  // and the largest change is 0.8 either way.
  EXPECT_DOUBLE_EQ(draw(SHOTGUN_PERCENTAGED, SHOTGUN_DISTRIBUTE_HOMOGENEOUS),
                   (2 * u - 1) * value * 20.0 * 0.01);
  EXPECT_DOUBLE_EQ(draw(SHOTGUN_PERCENTAGED, SHOTGUN_DISTRIBUTE_GAUSS), gPct * value * 0.01);
  // An unknown type or distribution yields no change at all instead of falling back to one of the
  // known kinds.
  EXPECT_EQ(draw(7, SHOTGUN_DISTRIBUTE_GAUSS), 0.0);
  EXPECT_EQ(draw(SHOTGUN_ABSOLUTE, 7), 0.0);

  g_shotgunSettings = saved;
  SetUniformRandomSeeds(seeds.first, seeds.second);
}

TEST(NeuronNet, DestroyedNetLeavesItsNeurons) {
  CNeuron outside;
  {
    CNeuronNet net;
    // The neuron is on the stack and outlives the net, so the net must not delete it. The analysis
    // then enters the net in the neuron's own records as well.
    net.SetOwnsElements(false);
    net.AddElement(&outside, false);
    net.AnalyseStructure(nullptr, false);
    ASSERT_EQ(outside.m_homeNet, &net);
    ASSERT_EQ(outside.m_memberNets.size(), 1u);
  }
  // The destructor has to take the net out of neurons it does not own; otherwise they would point
  // to a net that no longer exists.
  EXPECT_EQ(outside.m_homeNet, nullptr);
  EXPECT_TRUE(outside.m_memberNets.empty());
}

} // namespace
