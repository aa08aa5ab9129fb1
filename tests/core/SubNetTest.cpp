//===- SubNetTest.cpp - A net that lists part of another net --------------===//

#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "core/SubNet.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// The full net:
///
///   i -> a -> b -> o        z -> c -> b        a -> x -> o        iso
///
/// analysed, with a shared threshold on a and a shared weight on a -> b.
class SubNetTest : public ::testing::Test {
protected:
  // Builds the whole graph first and analyses it last, since the sub-nets in these tests take
  // their layers from the indices the full net's analysis assigned. It comes to 8 neurons and 7
  // links, the totals later tests use to show that nothing was deleted.
  SubNetTest() : m_build(m_full) {
    i = m_build.Neuron(NT_INPUT, "i");
    a = m_build.Neuron(NT_HIDDEN, "a");
    b = m_build.Neuron(NT_HIDDEN, "b");
    c = m_build.Neuron(NT_HIDDEN, "c");
    z = m_build.Neuron(NT_HIDDEN, "z");
    x = m_build.Neuron(NT_HIDDEN, "x");
    iso = m_build.Neuron(NT_HIDDEN, "iso");
    o = m_build.Neuron(NT_OUTPUT, "o");
    ia = m_build.Link(i, a);
    ab = m_build.Link(a, b);
    m_build.Link(b, o);
    m_build.Link(z, c);
    cb = m_build.Link(c, b);
    ax = m_build.Link(a, x);
    m_build.Link(x, o);
    thresholdShare = m_build.Shared(0.1);
    thresholdShare->AddSharer(a);
    linkShare = m_build.Shared(0.2);
    linkShare->AddSharer(ab);
    m_full.AnalyseStructure(nullptr, false);
  }

  // Must stay ahead of m_build: members are constructed in declaration order, and the builder is
  // initialised with this net.
  CNeuronNet m_full;
  CNetBuilder m_build;
  CNeuron *i, *a, *b, *c, *z, *x, *iso, *o;
  CLink *ia, *ab, *cb, *ax;
  CSharedWeight *thresholdShare, *linkShare;
};

// Find gives a position, so 0 still means listed and only a negative result means absent.
bool Lists(CNeuronLayer &layer, const CNeuron *neuron) { return layer.Find(neuron) >= 0; }

TEST_F(SubNetTest, ListsTheLinksAndSharedWeightsAmongItsNeurons) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, c, b}));
  EXPECT_TRUE(Lists(sub.GetLinks(), ia));
  EXPECT_TRUE(Lists(sub.GetLinks(), ab));
  EXPECT_TRUE(Lists(sub.GetLinks(), cb));
  EXPECT_FALSE(Lists(sub.GetLinks(), ax)) << "x is not a member";
  // i -> a, a -> b and c -> b have both ends inside; z -> c and b -> o have one end outside, as a
  // -> x does.
  EXPECT_EQ(sub.GetLinks().size(), 3u);
  EXPECT_EQ(sub.GetSharedWeights(), (std::vector<CSharedWeight *>{thresholdShare, linkShare}));
  EXPECT_TRUE(sub.IsMember(a));
  EXPECT_FALSE(sub.IsMember(x));
  EXPECT_FALSE(sub.OwnsElements());
  EXPECT_TRUE(sub.IsSubNet());
}

TEST_F(SubNetTest, OwnListsDifferFromTheNetsLayers) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, c, b}));
  // Own inputs: members without an input link from a member.
  EXPECT_EQ(sub.GetInputLayer().GetCount(), 2u);
  // Nothing feeds i, and c is fed only by z, which is outside, so both start the sub-net.
  EXPECT_TRUE(Lists(sub.GetInputLayer(), i));
  EXPECT_TRUE(Lists(sub.GetInputLayer(), c));
  // The qualified call reaches the base class's layer, which holds one neuron where the sub-net's
  // own list holds two.
  EXPECT_EQ(sub.CNeuronNet::GetInputLayer().GetCount(), 1u);
  // Own outputs: b leads to no member.
  EXPECT_EQ(sub.GetOutputLayer().GetCount(), 1u);
  EXPECT_TRUE(Lists(sub.GetOutputLayer(), b));
  EXPECT_TRUE(sub.CNeuronNet::GetOutputLayer().IsEmpty());
  // Layers come from the full net's indices.
  ASSERT_EQ(sub.GetHiddenLayerCount(), 2u);
  EXPECT_TRUE(Lists(sub.GetHiddenLayer(0), a));
  EXPECT_TRUE(Lists(sub.GetHiddenLayer(1), b));
}

TEST_F(SubNetTest, IsolatedNeuronIsNeverAnInputButAnOutput) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({a, b, iso}));
  // iso has no links at all, unlike a, whose only source i is outside. Having no member as source
  // is therefore not enough to become an input, while having no member as target is enough to
  // become an output.
  EXPECT_FALSE(Lists(sub.GetInputLayer(), iso));
  EXPECT_TRUE(Lists(sub.GetOutputLayer(), iso));
  EXPECT_TRUE(Lists(sub.GetInputLayer(), a));
}

TEST_F(SubNetTest, OwnOutputsAreMarkedPassive) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, b}));
  // b is the only own output of i -> a -> b, and the mark is set on the neuron itself, which the
  // full net lists too.
  EXPECT_TRUE(b->m_teachExcluded);
  EXPECT_FALSE(a->m_teachExcluded);
}

TEST_F(SubNetTest, NeverRequestsRandomisation) {
  CSubNet sub;
  EXPECT_FALSE(sub.IsRandomizeRequested());
  sub.SetRandomizeRequest(true);
  EXPECT_FALSE(sub.IsRandomizeRequested());
}

TEST_F(SubNetTest, UnassignedIndexLeavesTheStructureInvalid) {
  CNeuron *fresh = m_build.Neuron(NT_HIDDEN, "fresh");
  ASSERT_EQ(fresh->m_layerIndex, LI_NOT_ASSIGNED);
  m_build.Link(a, fresh);
  CSubNet sub;
  // fresh joined after the full net's analysis and has no index to take a layer from, so the call
  // fails and leaves the link and shared weight lists empty.
  EXPECT_FALSE(sub.SetNeurons({a, fresh}));
  EXPECT_TRUE(sub.GetLinks().empty());
  EXPECT_TRUE(sub.GetSharedWeights().empty());
  EXPECT_EQ(sub.AnalyseStructure(nullptr, false), NSF_SUBNET_NOT_RESTORED);
  EXPECT_FALSE(sub.SetNeurons({}));
}

TEST_F(SubNetTest, RemoveElementOfAStrangerChangesNothing) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, b}));
  sub.RemoveElement(x);
  // One end of this link, a, is a member, but the link itself is not listed.
  sub.RemoveElement(ax);
  EXPECT_TRUE(sub.IsStructureValid());

  sub.RemoveElement(ab);
  EXPECT_FALSE(Lists(sub.GetLinks(), ab));
  EXPECT_FALSE(sub.IsStructureValid());
  EXPECT_EQ(a->m_layerIndex, 0) << "the indices stay";
  EXPECT_EQ(m_full.GetLinks().size(), 7u) << "nothing is deleted";

  sub.RemoveElement(b);
  EXPECT_FALSE(sub.IsMember(b));
  EXPECT_EQ(sub.GetNeurons().size(), 2u);
}

TEST_F(SubNetTest, AddNeuronsAddsTheirLinksWithMembersBothWays) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({a, b}));
  sub.AddNeurons({c, a});
  // a is already a member, so the call adds c alone: 2 + 1 = 3.
  EXPECT_EQ(sub.GetNeurons().size(), 3u);
  EXPECT_TRUE(Lists(sub.GetLinks(), cb));
  // A neuron grown into the sub-net is fed by members: those links join.
  sub.AddNeurons({x});
  EXPECT_TRUE(Lists(sub.GetLinks(), ax));
  EXPECT_EQ(sub.GetLinks().size(), 3u);
  // Two neurons added together: the link between them is listed once.
  CSubNet pair;
  ASSERT_TRUE(pair.SetNeurons({b}));
  pair.AddNeurons({i, a});
  // i -> a touches both of the new neurons, yet the exact list holds it once.
  EXPECT_EQ(pair.GetLinks(), (std::vector<CLink *>{ia, ab}));
  EXPECT_EQ(pair.GetSharedWeights(), (std::vector<CSharedWeight *>{thresholdShare, linkShare}));
}

TEST_F(SubNetTest, OwnListsAreRefreshedCountedAndEmptiedWithTheLayers) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, c, b}));
  // The analysis refreshed the snapshots of the lists the teachers get.
  EXPECT_EQ(sub.GetInputLayer().GetSnapshotCount(), 2);
  EXPECT_EQ(sub.GetOutputLayer().GetSnapshotCount(), 1);

  CMultiThreadingConfig saved = GetMultiThreadingConfig();
  const uint16_t processors = g_processorCount.load();
  CMultiThreadingConfig config;
  // One neuron per thread and thresholds of 1 let even a list of two neurons be split. The
  // settings are global, hence the saved copies put back below.
  config.m_neuronsPerThread = 1;
  config.m_activationThreshold = config.m_firingThreshold = config.m_teachingThreshold = 1;
  SetMultiThreadingConfig(config);
  SetProcessorCount(4);
  sub.UpdateLayerThreadCounts();
  EXPECT_EQ(sub.GetInputLayer().GetTeachThreadCount(), 2) << "i and c, one thread each";
  SetMultiThreadingConfig(saved);
  g_processorCount.store(processors);

  // A reset leaves no own list behind: a removed element is never read.
  sub.RemoveElement(cb);
  EXPECT_FALSE(sub.IsStructureValid());
  EXPECT_TRUE(sub.GetInputLayer().IsEmpty());
  EXPECT_TRUE(sub.GetOutputLayer().IsEmpty());
  // Refreshing must not bring the emptied lists back; the next analysis fills them.
  sub.UpdateLayerSnapshots();
  EXPECT_EQ(sub.GetInputLayer().GetSnapshotCount(), 0);
  EXPECT_EQ(sub.AnalyseStructure(nullptr, false), 0u);
  EXPECT_EQ(sub.GetInputLayer().GetSnapshotCount(), 2) << "filled and refreshed again";
  EXPECT_EQ(sub.GetOutputLayer().GetSnapshotCount(), 1);

  // A restore that fails empties them too.
  CNeuron *fresh = m_build.Neuron(NT_HIDDEN, "fresh");
  // fresh has no layer index, so the layers cannot be restored with it as a member.
  sub.AddNeurons({fresh});
  EXPECT_FALSE(sub.IsStructureValid());
  EXPECT_TRUE(sub.GetInputLayer().IsEmpty());
  EXPECT_TRUE(sub.GetOutputLayer().IsEmpty());
}

TEST_F(SubNetTest, ThinksOnlyItsMembers) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, b}));
  i->SetActivation(1.0, false);
  // A marker value: o is fed by b, so it would change if the step went past the members. x, fed by
  // a, has to stay at 0 for the same reason.
  o->m_act = 0.25;
  ASSERT_TRUE(sub.ThinkStep(nullptr, false));
  EXPECT_NE(b->m_act, 0.0);
  EXPECT_EQ(o->m_act, 0.25);
  EXPECT_EQ(x->m_act, 0.0);
}

TEST_F(SubNetTest, DestructionLeavesMembershipAndElements) {
  {
    CSubNet sub;
    ASSERT_TRUE(sub.SetNeurons({i, a, b}));
    EXPECT_EQ(a->m_homeNet, &sub);
    EXPECT_EQ(a->m_memberNets.size(), 2u);
  }
  // The home net is cleared, not handed back to m_full, although a is still listed there.
  EXPECT_EQ(a->m_homeNet, nullptr);
  EXPECT_EQ(a->m_memberNets, (std::vector<CNeuronNet *>{&m_full}));
  EXPECT_EQ(m_full.GetNeurons().size(), 8u);
}

TEST_F(SubNetTest, OwningCopyWorksOnItsOwnElements) {
  CSubNet sub;
  ASSERT_TRUE(sub.SetNeurons({i, a, c, b}));
  CSubNet copy;
  // Set before the copy, so that CopyFrom fills the sub-net with new neurons, not with the ones
  // sub lists.
  copy.SetOwnsElements(true);
  copy.CopyFrom(sub, true);
  EXPECT_EQ(copy.AnalyseStructure(nullptr, false), 0u);
  ASSERT_EQ(copy.GetNeurons().size(), 4u);
  for (CNeuron *neuron : copy.GetNeurons())
    EXPECT_FALSE(sub.IsMember(neuron));
  EXPECT_EQ(copy.GetLinks().size(), 3u);
  EXPECT_EQ(copy.GetInputLayer().GetCount(), 2u);
  copy.GetNeurons()[0]->SetActivation(1.0, false);
  EXPECT_TRUE(copy.ThinkStep(nullptr, false));
}

} // namespace
