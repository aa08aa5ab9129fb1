//===- NetAveragingTest.cpp - Keeping the chunk copies of a net in step ---===//

#include "core/Link.h"
#include "core/NetAveraging.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "platform/Exceptions.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

/// One net: input -> hidden (trainable link) -> output, a locked link
/// input -> output, and a shared weight used by a second hidden neuron's
/// threshold.
struct STestNet {
  CNeuronNet net;
  // These pointers are filled in by the constructor and never deleted by this struct; they point
  // at elements built into net.
  CNeuron *input, *hidden, *locked, *shared, *output;
  CLink *trainable, *lockedLink, *outLink;
  CSharedWeight *share;

  // Of the five neurons, input and locked carry the lock flag and shared takes its threshold from
  // share. That leaves hidden and output as the two thresholds the averager counts, and trainable
  // and outLink as the two link weights. A trainable element added here changes the sizes the
  // first test expects.
  STestNet() {
    CNetBuilder build(net);
    input = build.Neuron(NT_INPUT, "i");
    input->m_locked = true;
    hidden = build.Neuron(NT_HIDDEN, "h");
    locked = build.Neuron(NT_HIDDEN, "l");
    locked->m_locked = true;
    shared = build.Neuron(NT_HIDDEN, "s");
    output = build.Neuron(NT_OUTPUT, "o");
    trainable = build.Link(input, hidden);
    lockedLink = build.Link(input, output);
    lockedLink->m_locked = true;
    outLink = build.Link(hidden, output);
    share = build.Shared(0.0);
    share->AddSharer(shared);
  }

  /// Sets every value this test looks at.
  void Set(double threshold, double weight, double sharedValue) {
    // The factors 2 and 10 give neighbouring elements different values, so a value written to the
    // wrong element shows up. Set(0.5, 1.0, 2.0) gives thresholds 0.5, 1.0 and 5.0 for hidden,
    // output and locked, and weights 1.0, 2.0 and 10.0 for trainable, outLink and lockedLink.
    hidden->m_actThres = threshold;
    output->m_actThres = threshold * 2;
    locked->m_actThres = threshold * 10;
    trainable->SetOwnWeight(weight);
    outLink->SetOwnWeight(weight * 2);
    lockedLink->SetOwnWeight(weight * 10);
    share->m_sharedValue = sharedValue;
  }
};

// Returns borrowed pointers in the order of the input, so they are usable only while nets keeps
// its elements. The order matters to callers, because the batch functions treat index 0 as the net
// to gather into.
std::vector<CNeuronNet *> Nets(std::vector<std::unique_ptr<STestNet>> &nets) {
  std::vector<CNeuronNet *> list;
  for (auto &net : nets)
    list.push_back(&net->net);
  return list;
}

TEST(NetAveraging, ArraysAreSizedFromTheTrainableElements) {
  STestNet n;
  CNetValueAverager averager;
  averager.PrepareArrays(n.net);
  EXPECT_TRUE(averager.AreValueArraysSized());
  EXPECT_EQ(averager.GetThresholds().size(), 2u);  // hidden, output
  EXPECT_EQ(averager.GetLinkWeights().size(), 2u); // trainable, outLink
  EXPECT_EQ(averager.GetSharedValues().size(), 1u);
  // Clear has to drop the sized state as well as the contents.
  averager.Clear();
  EXPECT_FALSE(averager.AreValueArraysSized());
  EXPECT_TRUE(averager.GetThresholds().empty());
}

TEST(NetAveraging, TwoNetsAverageToTheMean) {
  for (bool keepOthers : {false, true}) {
    // The nets are rebuilt for each mode because averaging overwrites their values.
    std::vector<std::unique_ptr<STestNet>> nets;
    nets.push_back(std::make_unique<STestNet>());
    nets.push_back(std::make_unique<STestNet>());
    nets[0]->Set(0.5, 1.0, 2.0);
    nets[1]->Set(1.5, 3.0, 4.0);
    CNetValueAverager averager;
    // The last net receives the mean in both modes; keepOthers only decides whether the net before
    // it is overwritten too.
    averager.AverageNets(Nets(nets), keepOthers);

    // Means of the two Set calls: trainable (1 + 3) / 2 = 2, outLink (2 + 6) / 2 = 4, hidden (0.5
    // + 1.5) / 2 = 1, output (1 + 3) / 2 = 2, shared value (2 + 4) / 2 = 3.
    EXPECT_EQ(nets[1]->trainable->GetOwnWeight(), 2.0);
    EXPECT_EQ(nets[1]->outLink->GetOwnWeight(), 4.0);
    EXPECT_EQ(nets[1]->hidden->m_actThres, 1.0);
    EXPECT_EQ(nets[1]->output->m_actThres, 2.0);
    EXPECT_EQ(nets[1]->share->m_sharedValue, 3.0);
    // Locked elements keep their own values.
    EXPECT_EQ(nets[1]->lockedLink->GetOwnWeight(), 30.0);
    EXPECT_EQ(nets[1]->locked->m_actThres, 15.0);
    EXPECT_EQ(nets[0]->lockedLink->GetOwnWeight(), 10.0);
    EXPECT_EQ(nets[0]->locked->m_actThres, 5.0);

    // With keepOthers the first net still holds what Set gave it; without it, it holds the same
    // means as the last net.
    EXPECT_EQ(nets[0]->trainable->GetOwnWeight(), keepOthers ? 1.0 : 2.0) << keepOthers;
    EXPECT_EQ(nets[0]->hidden->m_actThres, keepOthers ? 0.5 : 1.0);
    EXPECT_EQ(nets[0]->share->m_sharedValue, keepOthers ? 2.0 : 3.0);
  }
}

TEST(NetAveraging, ThreeNetsAndFewerThanTwo) {
  std::vector<std::unique_ptr<STestNet>> nets;
  for (double w : {1.0, 2.0, 6.0}) {
    nets.push_back(std::make_unique<STestNet>());
    nets.back()->Set(w, w, w);
  }
  CNetValueAverager averager;
  // A list of one net has nothing to average: the values stay and the averager does not even size
  // its arrays.
  std::vector<CNeuronNet *> one{&nets[0]->net};
  averager.AverageNets(one, false);
  EXPECT_EQ(nets[0]->trainable->GetOwnWeight(), 1.0);
  EXPECT_FALSE(averager.AreValueArraysSized());

  // The mean of 1, 2 and 6 is 9 / 3 = 3, which differs from all three inputs, so no net can pass
  // by merely keeping its old value.
  averager.AverageNets(Nets(nets), false);
  for (auto &n : nets) {
    EXPECT_EQ(n->trainable->GetOwnWeight(), 3.0);
    EXPECT_EQ(n->hidden->m_actThres, 3.0);
    EXPECT_EQ(n->share->m_sharedValue, 3.0);
  }
}

TEST(NetAveraging, ThresholdsClampButSharedValuesDoNot) {
  std::vector<std::unique_ptr<STestNet>> nets;
  nets.push_back(std::make_unique<STestNet>());
  nets.push_back(std::make_unique<STestNet>());
  for (auto &n : nets) {
    // Set gives the remaining elements small values first; only the three under test are then made
    // huge.
    n->Set(0.0, 0.0, 0.0);
    n->hidden->m_actThres = 1e300;
    n->share->m_sharedValue = 1e300;
    n->trainable->SetOwnWeight(1e300);
  }
  nets[1]->hidden->m_actThres = 3e300; // mean 2e300, beyond the float range
  nets[1]->share->m_sharedValue = 3e300;
  nets[1]->trainable->SetOwnWeight(3e300);
  CNetValueAverager averager;
  averager.AverageNets(Nets(nets), false);
  for (auto &n : nets) {
    // The mean (1e300 + 3e300) / 2 = 2e300 fits a double but not a float. Thresholds and link
    // weights are cut to kFltMax, while the shared value is stored as it is.
    EXPECT_EQ(n->hidden->m_actThres, kFltMax);
    EXPECT_EQ(n->trainable->GetOwnWeight(), kFltMax);
    EXPECT_EQ(n->share->m_sharedValue, 2e300);
  }
}

TEST(NetAveraging, ApplyAsDeltaRecordsTheChange) {
  STestNet source;
  STestNet target;
  source.Set(0.75, 0.25, 5.0);
  target.Set(0.5, 1.0, 1.0);
  CNetValueAverager averager;
  // Capture reads the source into the arrays and Apply writes them to another net of the same
  // layout, so the two calls must come in this order.
  averager.Capture(source.net);
  averager.Apply(target.net, true);
  EXPECT_EQ(target.hidden->m_actThres, 0.75);
  // The recorded delta is new minus old: 0.75 - 0.5 = 0.25 for the threshold and 0.25 - 1.0 =
  // -0.75 for the weight.
  EXPECT_EQ(target.hidden->m_lastThresDelta, 0.25);
  EXPECT_EQ(target.trainable->GetOwnWeight(), 0.25);
  EXPECT_EQ(target.trainable->GetLastWeightDelta(), -0.75);
  EXPECT_EQ(target.share->m_sharedValue, 5.0);
  // The target keeps its own locked threshold, 0.5 * 10 = 5, and not the source's 7.5.
  EXPECT_EQ(target.locked->m_actThres, 5.0);
}

TEST(NetAveraging, SumBatchChangesGathersIntoTheFirstNet) {
  std::vector<std::unique_ptr<STestNet>> nets;
  for (double d : {1.0, 2.0, 3.0}) {
    nets.push_back(std::make_unique<STestNet>());
    nets.back()->hidden->m_thresDeltaSum = d;
    nets.back()->locked->m_thresDeltaSum = d; // locked: not gathered
    nets.back()->trainable->SetWeightDeltaSum(d * 10);
  }
  CNetValueAverager averager;
  // No preparation is needed, since this call sizes the batch arrays itself.
  averager.SumBatchChanges(Nets(nets));
  EXPECT_TRUE(averager.AreBatchArraysSized());
  // The first net ends up with 1 + 2 + 3 = 6 and 10 + 20 + 30 = 60, its own share included.
  EXPECT_EQ(nets[0]->hidden->m_thresDeltaSum, 6.0);
  EXPECT_EQ(nets[0]->trainable->GetWeightDeltaSum(), 60.0);
  for (size_t k = 1; k < 3; ++k) {
    // The other nets are set back to zero, so a later gathering does not count the same changes
    // twice.
    EXPECT_EQ(nets[k]->hidden->m_thresDeltaSum, 0.0);
    EXPECT_EQ(nets[k]->trainable->GetWeightDeltaSum(), 0.0);
    EXPECT_EQ(nets[k]->locked->m_thresDeltaSum, double(k + 1));
  }
  EXPECT_EQ(nets[0]->locked->m_thresDeltaSum, 1.0);
}

TEST(NetAveraging, BatchThresholdsGoIntoTheFirstNetAndBackToEachCopyOnItsOwnThread) {
  std::vector<std::unique_ptr<STestNet>> nets;
  for (double d : {1.0, 2.0, 3.0}) {
    nets.push_back(std::make_unique<STestNet>());
    nets.back()->Set(d, d, d);
    nets.back()->hidden->m_thresDeltaSum = d;
    nets.back()->locked->m_thresDeltaSum = d; // locked: not gathered
  }
  CNetValueAverager averager;
  averager.SumBatchThresholds(Nets(nets));
  EXPECT_EQ(nets[0]->hidden->m_thresDeltaSum, 6.0);
  EXPECT_EQ(nets[1]->hidden->m_thresDeltaSum, 0.0);
  EXPECT_EQ(nets[2]->hidden->m_thresDeltaSum, 0.0);
  EXPECT_EQ(nets[2]->locked->m_thresDeltaSum, 3.0);

  // The first net's thresholds move; each copy takes them on a thread of
  // its own and records the change.
  nets[0]->hidden->m_actThres = 0.5;
  nets[0]->output->m_actThres = -4.0;
  // The capture happens on this thread before any other starts; the threads then only hand the
  // captured values on, each to a different net.
  averager.CaptureHandedThresholds(Nets(nets));
  // The lambda takes averager and nets by reference, so the threads must be joined before either
  // goes away, and k by value because the loop goes on changing it.
  std::vector<std::thread> threads;
  for (size_t k = 1; k < nets.size(); ++k)
    threads.emplace_back([&averager, &nets, k] { averager.HandCapturedThresholdsTo(nets[k]->net); });
  for (std::thread &thread : threads)
    thread.join();
  for (size_t k = 1; k < nets.size(); ++k) {
    // Set was called with 1, 2 and 3, so copy k started at k + 1. Copy 1 therefore records 0.5 - 2
    // = -1.5 and copy 2 records 0.5 - 3 = -2.5.
    const double own = double(k + 1);
    EXPECT_EQ(nets[k]->hidden->m_actThres, 0.5) << "copy " << k;
    EXPECT_EQ(nets[k]->hidden->m_lastThresDelta, 0.5 - own) << "copy " << k;
    EXPECT_EQ(nets[k]->output->m_actThres, -4.0) << "copy " << k;
    EXPECT_EQ(nets[k]->locked->m_actThres, own * 10) << "locked: kept";
  }

  // A copy with a trainable neuron more is refused before anything changes.
  CNetBuilder(nets[2]->net).Neuron(NT_HIDDEN);
  // A new value in the first net makes a partial hand-over visible: copy 1 must still show 0.5
  // after the throw, not 7.0.
  nets[0]->hidden->m_actThres = 7.0;
  EXPECT_THROW(averager.CaptureHandedThresholds(Nets(nets)), CInvalidArgException);
  EXPECT_EQ(nets[1]->hidden->m_actThres, 0.5);
}

TEST(NetAveraging, LargerNetIsRefusedWithoutChanges) {
  std::vector<std::unique_ptr<STestNet>> nets;
  nets.push_back(std::make_unique<STestNet>());
  nets.push_back(std::make_unique<STestNet>());
  nets[0]->Set(1.0, 1.0, 1.0);
  nets[1]->Set(3.0, 3.0, 3.0);
  CNetValueAverager averager;
  // The arrays are sized for the smaller layout first, so the neuron added next no longer fits
  // them.
  averager.PrepareArrays(nets[0]->net);
  CNetBuilder(nets[1]->net).Neuron(NT_HIDDEN); // one trainable neuron more
  EXPECT_THROW(averager.AverageNets(Nets(nets), false), CInvalidArgException);
  EXPECT_EQ(nets[0]->trainable->GetOwnWeight(), 1.0);
  EXPECT_EQ(nets[1]->trainable->GetOwnWeight(), 3.0);
  EXPECT_THROW(averager.Apply(nets[1]->net, false), CInvalidArgException);
  // nets[0] does fit the arrays, so here it is the 0 that gets refused.
  EXPECT_THROW(averager.FinishAverage(nets[0]->net, 0), CInvalidArgException);

  CNetValueAverager batch;
  // Listing nets[0] twice makes a list of two nets of the small layout, which sizes the batch
  // arrays before the larger net turns up.
  batch.SumBatchChanges({&nets[0]->net, &nets[0]->net});
  EXPECT_THROW(batch.SumBatchChanges(Nets(nets)), CInvalidArgException);
}

} // namespace
