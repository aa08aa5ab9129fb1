// The compiled think plan against the neurons' own path: two nets built
// alike from one seed, one with the fast path and one without, must agree in
// every neuron and link value, bit for bit, after every step.

#include "core/FastLayerPlan.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "core/UniformRandom.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/NetBuilder.h"
#include "platform/WorkerThread.h"

#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace {

/// What a random net holds besides plain neurons and links.
struct SNetShape {
  const char *name;
  bool delayedLink = false;
  bool firingBand = false;
  bool lockedNeuron = false;
  bool loopBack = false; ///< outputs feed a context neuron
  bool selfLoops = false;
  bool softmax = false;
  bool sharedWeight = false;
  bool otherFunctions = false; ///< MAX input, MIN EUCLID DIST, OFL_1, recovery, sustain
  int hiddenLayers = 2;
  int width = 40; ///< neurons per hidden layer (dense tiles from 8)
  bool neuronState = false; ///< plain neurons that carry state: recovery, sustain
  bool allDense = false;    ///< every neuron reads the whole layer before
  int inputCount = 12;
  int outputCount = 6;
};

/// The shape \p shape with the change \p change.
SNetShape Shaped(SNetShape shape, const std::function<void(SNetShape &)> &change) {
  change(shape);
  return shape;
}

void PrintTo(const SNetShape &shape, std::ostream *os) { *os << shape.name; }

/// A random layered net; every random choice comes from the seed.
struct SRandomNet {
  CNeuronNet net;
  std::vector<CNeuron *> inputs;

  SRandomNet(const SNetShape &shape, unsigned seed) {
    CNetBuilder build(net);
    std::mt19937 random(seed);
    std::normal_distribution<double> weight(0.0, 0.4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const uint8_t functions[] = {AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL, AF_ELU};
    int y = 100;
    for (int i = 0; i < shape.inputCount; ++i) {
      inputs.push_back(build.Neuron(NT_INPUT, "i" + std::to_string(i), CPoint(100 + 50 * i, y)));
      inputs.back()->m_actFunc = AF_IDENTICAL;
    }
    CNeuron *context = nullptr;
    if (shape.loopBack)
      context = build.Neuron(NT_HIDDEN, "c", CPoint(500, 300));
    std::vector<CNeuron *> previous = inputs;
    for (int l = 0; l < shape.hiddenLayers; ++l) {
      y += 1000;
      std::vector<CNeuron *> layer;
      for (int i = 0; i < shape.width; ++i) {
        CNeuron *n = build.Neuron(NT_HIDDEN, "", CPoint(100 + 30 * i, y));
        n->m_actFunc = functions[random() % 5];
        n->m_actThres = weight(random);
        layer.push_back(n);
      }
      // Most neurons read the whole layer before (dense); every fifth reads a
      // random half (rows).
      for (size_t i = 0; i < layer.size(); ++i) {
        for (CNeuron *source : previous)
          if (shape.allDense || i % 5 != 4 || unit(random) < 0.5)
            build.Link(source, layer[i], weight(random));
        if (context && l == 0)
          build.Link(context, layer[i], weight(random));
        if (shape.selfLoops && i % 3 == 0)
          build.Link(layer[i], layer[i], weight(random));
      }
      previous = layer;
    }
    std::vector<CNeuron *> outputs;
    for (int i = 0; i < shape.outputCount; ++i) {
      outputs.push_back(
          build.Neuron(NT_OUTPUT, "o" + std::to_string(i), CPoint(100 + 60 * i, y + 1000)));
      if (shape.softmax && i < 4)
        outputs.back()->m_actFunc = AF_SOFTMAX;
      for (CNeuron *source : previous)
        build.Link(source, outputs.back(), weight(random));
    }
    if (context)
      for (CNeuron *output : outputs)
        build.Link(output, context, weight(random));

    CNeuron *first = previous.front();
    CNeuron *second = previous[1];
    if (shape.delayedLink)
      first->m_inputLinks.front()->SetLength(3);
    if (shape.firingBand) {
      second->m_fireThresLow = 0.2;
      second->m_fireThresHi = 0.7;
    }
    if (shape.lockedNeuron)
      previous[2]->m_locked = true;
    if (shape.sharedWeight) {
      CSharedWeight *shared = build.Shared(0.3);
      CLink *link = previous[3]->m_inputLinks.front();
      shared->AddSharer(link);
    }
    if (shape.otherFunctions) {
      previous[4]->m_inputFunc = IF_MAX;
      previous[5]->m_actFunc = AF_MIN_EUCLID_DIST;
      previous[6]->m_outputFireLevel = OFL_1;
      previous[6]->m_outputRecovTime = 3;
      previous[7]->m_actSustain = 0.5;
      previous[7]->m_fireThresHi = 0.4;
      previous[7]->m_fireThresLow = 0.4;
    }
    if (shape.neuronState) {
      for (size_t i = 0; i < previous.size(); i += 3) {
        previous[i]->m_outputFireLevel = OFL_1;
        previous[i]->m_outputRecovTime = 2;
        previous[i]->m_fireThresHi = previous[i]->m_fireThresLow = 0.3;
      }
      for (size_t i = 1; i < previous.size(); i += 3) {
        previous[i]->m_actSustain = 0.5;
        previous[i]->m_outputFireLevel = OFL_ACT;
      }
      // A hidden neuron without inputs keeps a part of its activation.
      CNeuron *idle = build.Neuron(NT_HIDDEN, "idle", CPoint(3000, 1100));
      idle->m_actSustain = 0.75;
      idle->SetActivation(0.6, true);
      build.Link(idle, outputs.front(), 0.5);
    }
    net.AnalyseStructure(nullptr, false);
  }

  /// Applies pattern \p step to the inputs, normalised as a lesson applies
  /// its values.
  void Apply(int step, size_t skipped = kNoInput) {
    for (size_t i = 0; i < inputs.size(); ++i)
      if (i != skipped)
        inputs[i]->SetActivation(inputs[i]->NormalizeValue(m_input(step, i)), false);
  }
  static double Input(int step, size_t i) { return std::sin(double(step * 7 + int(i))) * 0.9; }
  /// The value of input \p i in pattern \p step.
  double (*m_input)(int step, size_t i) = &Input;
  static constexpr size_t kNoInput = size_t(-1);
};

/// Every neuron value of \p a equals that of \p b, and with \p links every
/// link value.
void ExpectSameState(CNeuronNet &a, CNeuronNet &b, int step, bool links = true) {
  ASSERT_EQ(a.GetNeurons().size(), b.GetNeurons().size());
  for (size_t i = 0; i < a.GetNeurons().size(); ++i) {
    const CNeuron &x = *a.GetNeurons()[i];
    const CNeuron &y = *b.GetNeurons()[i];
    SCOPED_TRACE("step " + std::to_string(step) + ", neuron " + std::to_string(i));
    EXPECT_EQ(x.m_act, y.m_act);
    EXPECT_EQ(x.m_netInput, y.m_netInput);
    EXPECT_EQ(x.m_output, y.m_output);
    EXPECT_EQ(x.m_recovCountdown, y.m_recovCountdown);
    EXPECT_EQ(x.m_actComputed, y.m_actComputed);
  }
  for (size_t i = 0; links && i < a.GetLinks().size(); ++i) {
    const CLink &x = *a.GetLinks()[i];
    const CLink &y = *b.GetLinks()[i];
    SCOPED_TRACE("step " + std::to_string(step) + ", link " + std::to_string(i));
    EXPECT_EQ(x.GetCurrentValue(), y.GetCurrentValue());
    EXPECT_EQ(x.GetPreviousValue(), y.GetPreviousValue());
    EXPECT_EQ(x.GetActivityCountdown(), y.GetActivityCountdown());
    EXPECT_EQ(x.m_inputBlocked, y.m_inputBlocked);
  }
  EXPECT_EQ(a.GetWinner() ? a.GetWinner()->m_id : -1, b.GetWinner() ? b.GetWinner()->m_id : -1);
}

/// Runs \p steps steps of both nets (same random seeds for each) and
/// compares after each (with deferred link states, the links after every
/// third step, when the fast net syncs); \p between runs on both nets
/// before every step.
void RunAndCompare(SRandomNet &fast, SRandomNet &plain, int steps, bool deferred,
                   const std::function<void(SRandomNet &, int)> &between = {}) {
  for (int step = 0; step < steps; ++step) {
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      if (between)
        between(*n, step);
    }
    SetUniformRandomSeeds(1234 + step, 77);
    CGraphObjList fastChanged, plainChanged;
    ASSERT_TRUE(fast.net.ThinkStep(&fastChanged, false));
    SetUniformRandomSeeds(1234 + step, 77);
    ASSERT_TRUE(plain.net.ThinkStep(&plainChanged, false));
    EXPECT_EQ(fastChanged.size(), plainChanged.size());
    for (size_t i = 0; i < std::min(fastChanged.size(), plainChanged.size()); ++i)
      EXPECT_EQ(fastChanged[i]->GetID(), plainChanged[i]->GetID()) << "collected entry " << i;
    const bool sync = !deferred || step % 3 == 2;
    if (deferred && sync)
      fast.net.SyncLinkStates();
    ExpectSameState(fast.net, plain.net, step, sync);
    if (testing::Test::HasFailure())
      return;
  }
}

/// Low thresholds that spread every pass with enough links, pass 2
/// included, while the object lives.
struct SLowPoolThresholds {
  SLowPoolThresholds() {
    CMultiThreadingConfig config;
    config.m_activationThreshold = 10;
    config.m_firingThreshold = 10;
    SetMultiThreadingConfig(config);
  }
  ~SLowPoolThresholds() { SetMultiThreadingConfig(m_saved); }
  CMultiThreadingConfig m_saved = GetMultiThreadingConfig();
};

class FastLayerPlanShapes : public testing::TestWithParam<SNetShape> {};

TEST_P(FastLayerPlanShapes, MatchesTheNeuronsOwnPathBitForBit) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred link states" : "link states kept");
    SRandomNet fast(GetParam(), 5);
    SRandomNet plain(GetParam(), 5);
    plain.net.SetFastThinkEnabled(false);
    fast.net.SetLinkStateDeferral(deferred ? FD_ALL : FD_NONE);
    RunAndCompare(fast, plain, 9, deferred);
    ASSERT_NE(fast.net.GetFastPlan(), nullptr);
    EXPECT_GT(fast.net.GetFastPlan()->GetStats().denseLinks, 0u);
    EXPECT_EQ(plain.net.GetFastPlan(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nets, FastLayerPlanShapes,
    testing::Values(SNetShape{"plain"}, SNetShape{"delayed", true}, SNetShape{"band", false, true},
                    SNetShape{"locked", false, false, true},
                    SNetShape{"loopback", false, false, false, true},
                    SNetShape{"selfloops", false, false, false, false, true},
                    SNetShape{"softmax", false, false, false, false, false, true},
                    SNetShape{"shared", false, false, false, false, false, false, true},
                    SNetShape{"functions", false, false, false, false, false, false, false, true},
                    SNetShape{"everything", true, true, true, true, true, true, true, true, 3, 70},
                    // Three outputs of 300 sources each: one block of tiles.
                    Shaped(SNetShape{"fewoutputs"},
                           [](SNetShape &s) {
                             s.hiddenLayers = 1;
                             s.width = 300;
                             s.allDense = true;
                             s.outputCount = 3;
                           })),
    [](const testing::TestParamInfo<SNetShape> &param) { return std::string(param.param.name); });

TEST(FastLayerPlan, PlainNeuronsAreCompiledAndOthersAreNot) {
  SNetShape shape{"functions", true, true, false, false, false, false, true, true};
  SRandomNet fast(shape, 9);
  fast.net.ThinkStep(nullptr, false);
  const CFastLayerPlan *plan = fast.net.GetFastPlan();
  ASSERT_NE(plan, nullptr);
  const size_t neurons = fast.net.GetNeurons().size();
  // Inputs and most hidden neurons qualify; the delayed link's target, the
  // shared weight's target, the MAX and MIN EUCLID DIST neurons do not.
  EXPECT_EQ(plan->GetStats().fastInputNeurons, neurons - 4);
  // The firing band is the only neuron that fires through its own path.
  EXPECT_EQ(plan->GetStats().fastOutputNeurons, neurons - 1);
}

TEST(FastLayerPlan, InputNeuronsOfEveryKindGiveTheirOwnPathsResultsWithoutCollecting) {
  // Without collecting, a serial step runs both passes of an input layer
  // neuron by neuron: inputs that keep part of their activation (one left
  // without a value now and then), fire 1 and recover, fire through a band
  // (their own path), or are set to zero, in deferred and kept link states.
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred link states" : "link states kept");
    SNetShape shape{"plain"};
    SRandomNet fast(shape, 12);
    SRandomNet plain(shape, 12);
    plain.net.SetFastThinkEnabled(false);
    fast.net.SetLinkStateDeferral(deferred ? FD_ALL : FD_NONE);
    for (SRandomNet *n : {&fast, &plain}) {
      n->inputs[0]->m_actSustain = 0.5;
      n->inputs[1]->m_outputFireLevel = OFL_1;
      n->inputs[1]->m_outputRecovTime = 2;
      n->inputs[1]->m_fireThresHi = n->inputs[1]->m_fireThresLow = 0.3;
      n->inputs[2]->m_fireThresLow = 0.2;
      n->inputs[2]->m_fireThresHi = 0.7;
      n->m_input = [](int step, size_t i) {
        return i % 3 == 1 ? 0.0 : SRandomNet::Input(step, i);
      };
    }
    for (int step = 0; step < 9; ++step) {
      for (SRandomNet *n : {&fast, &plain})
        n->Apply(step, step % 3 == 0 ? 0 : SRandomNet::kNoInput);
      SetUniformRandomSeeds(99 + step, 5);
      ASSERT_TRUE(fast.net.ThinkStep(nullptr, false));
      SetUniformRandomSeeds(99 + step, 5);
      ASSERT_TRUE(plain.net.ThinkStep(nullptr, false));
      fast.net.SyncLinkStates();
      ExpectSameState(fast.net, plain.net, step);
      if (HasFailure())
        return;
    }
  }
}

TEST(FastLayerPlan, WeightChangesAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 3);
  SRandomNet plain(shape, 3);
  plain.net.SetFastThinkEnabled(false);
  RunAndCompare(fast, plain, 8, false, [](SRandomNet &n, int step) {
    CLink *link = n.net.GetLinks()[size_t(step) * 37 % n.net.GetLinks().size()];
    if (step % 2 == 0)
      link->ChangeWeight(0.25);
    else
      link->SetValue(-1.5);
  });
}

TEST(FastLayerPlan, CopiesShareOnlyTheSameBitsAndStopAtALinkChange) {
  // Three copies of one net; a link of the first hidden neuron (which reads
  // every input: a dense tile) holds -0.0 in the third where the others'
  // hold +0.0.
  SNetShape shape{"plain"};
  SRandomNet first(shape, 9), copy(shape, 9), other(shape, 9);
  auto tileLink = [&shape](SRandomNet &n) {
    return n.net.GetNeurons()[size_t(shape.inputCount)]->m_inputLinks.front();
  };
  tileLink(first)->SetValue(0.0);
  tileLink(copy)->SetValue(0.0);
  tileLink(other)->SetValue(-0.0);
  for (SRandomNet *n : {&first, &copy, &other}) {
    n->Apply(0);
    ASSERT_TRUE(n->net.ThinkStep(nullptr, false));
  }
  CFastLayerPlan::SSharedWeights shared;
  first.net.GetFastPlan()->CopyWeightsTo(shared);
  EXPECT_TRUE(copy.net.GetFastPlan()->ShareWeights(shared));
  EXPECT_FALSE(other.net.GetFastPlan()->ShareWeights(shared));
  EXPECT_FALSE(other.net.GetFastPlan()->SharesWeights());

  RunAndCompare(copy, first, 3, false);
  EXPECT_TRUE(copy.net.GetFastPlan()->SharesWeights());
  // A weight changed in the links is the copy's again, not the shared one.
  tileLink(copy)->SetValue(0.5);
  tileLink(first)->SetValue(0.5);
  RunAndCompare(copy, first, 3, false);
  EXPECT_FALSE(copy.net.GetFastPlan()->SharesWeights());
}

//===----------------------------------------------------------------------===//
// Copies that share the net's links
//===----------------------------------------------------------------------===//

/// What every link of \p net holds.
std::vector<double> LinkValues(const CNeuronNet &net) {
  std::vector<double> values;
  for (const CLink *l : net.GetLinks())
    values.insert(values.end(), {l->GetOwnWeight(), l->GetCurrentValue(), l->GetPreviousValue(),
                                 double(l->GetActivityCountdown()), l->GetWeightDeltaSum()});
  return values;
}

TEST(LinkSharingCopies, ThinkAsTheNetAndLeaveItsLinksAlone) {
  SNetShape shape{"dense"};
  shape.allDense = true;
  shape.outputCount = 9;
  SRandomNet source(shape, 5), twin(shape, 5);
  const size_t poolBytes = GetLinkPoolBytes();
  CNeuronNet copy;
  ASSERT_TRUE(copy.CopySharingLinks(source.net));
  EXPECT_TRUE(copy.SharesLinks());
  EXPECT_TRUE(copy.GetLinks().empty());
  EXPECT_EQ(GetLinkPoolBytes(), poolBytes) << "the copy holds no link of its own";
  ASSERT_EQ(copy.GetNeurons().size(), source.net.GetNeurons().size());
  for (size_t i = 0; i < copy.GetNeurons().size(); ++i) {
    const CNeuron &mine = *copy.GetNeurons()[i], &theirs = *source.net.GetNeurons()[i];
    EXPECT_NE(&mine, &theirs);
    EXPECT_EQ(mine.m_inputLinks, theirs.m_inputLinks) << "neuron " << i;
    EXPECT_EQ(mine.m_outputLinks, theirs.m_outputLinks) << "neuron " << i;
  }
  ASSERT_NE(copy.GetFastPlan(), nullptr);
  EXPECT_TRUE(copy.GetFastPlan()->SharesLinks());

  // The copy thinks as a net built alike; the net it was copied from does
  // not think, and its links keep what they held.
  const std::vector<double> links = LinkValues(source.net);
  for (int step = 0; step < 4; ++step) {
    twin.Apply(step);
    for (size_t i = 0; i < twin.inputs.size(); ++i)
      copy.GetNeurons()[i]->SetActivation(twin.inputs[i]->m_act, false);
    ASSERT_TRUE(copy.ThinkStep(nullptr, false));
    ASSERT_TRUE(twin.net.ThinkStep(nullptr, false));
    ExpectSameState(copy, twin.net, step, false);
  }
  // Deferred states and teach values stay with the copy's plan.
  copy.SetLinkStateDeferral(FD_NONE);
  copy.SyncLinkStates();
  copy.ReleaseTeachState();
  EXPECT_EQ(copy.GetLinkStateDeferral(), FD_NONE);
  EXPECT_EQ(copy.GetFastPlan()->GetDeferral(), FD_ALL);
  EXPECT_EQ(LinkValues(source.net), links);
}

TEST(LinkSharingCopies, AreMadeOnlyWhereThePlanHoldsEveryLink) {
  SNetShape dense{"dense"};
  dense.allDense = true;
  dense.outputCount = 9;
  struct SCase {
    const char *name;
    std::function<void(SNetShape &)> shape;
    std::function<void(CNeuronNet &)> change;
  };
  const SCase cases[] = {
      {"rows", [](SNetShape &s) { s.allDense = false; }, {}},
      {"loop-back", [](SNetShape &s) { s.loopBack = true; }, {}},
      {"self-loops", [](SNetShape &s) { s.selfLoops = true; }, {}},
      {"delayed link", [](SNetShape &s) { s.delayedLink = true; }, {}},
      {"shared weight", [](SNetShape &s) { s.sharedWeight = true; }, {}},
      {"other functions", [](SNetShape &s) { s.otherFunctions = true; }, {}},
      {"firing band", [](SNetShape &s) { s.firingBand = true; }, {}},
      {"locked link", {}, [](CNeuronNet &n) { n.GetLinks().back()->m_locked = true; }},
      {"not analysed", {}, [](CNeuronNet &n) { n.ResetStructure(false, false); }},
      // Six outputs of 40 sources each are rows, which no walk reads.
      {"few outputs", [](SNetShape &s) { s.outputCount = 6; }, {}},
  };
  for (const SCase &c : cases) {
    SNetShape shape = dense;
    if (c.shape)
      c.shape(shape);
    SRandomNet source(shape, 3);
    if (c.change)
      c.change(source.net);
    CNeuronNet copy;
    EXPECT_FALSE(copy.CopySharingLinks(source.net)) << c.name;
    EXPECT_FALSE(copy.SharesLinks()) << c.name;
    EXPECT_TRUE(copy.GetNeurons().empty()) << c.name;
  }
  // The net itself, as it is, can be copied so, and so can one whose few
  // outputs read many sources.
  SRandomNet source(dense, 3);
  CNeuronNet copy;
  EXPECT_TRUE(copy.CopySharingLinks(source.net));
  SRandomNet wide(Shaped(dense,
                         [](SNetShape &s) {
                           s.hiddenLayers = 1;
                           s.width = 300;
                           s.outputCount = 1;
                         }),
                  3);
  CNeuronNet wideCopy;
  EXPECT_TRUE(wideCopy.CopySharingLinks(wide.net));
  CNeuronNet copyOfCopy;
  EXPECT_FALSE(copyOfCopy.CopySharingLinks(copy)) << "its links are another net's";
}

TEST(FastLayerPlan, SettingChangesAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 4);
  SRandomNet plain(shape, 4);
  plain.net.SetFastThinkEnabled(false);
  RunAndCompare(fast, plain, 6, false, [](SRandomNet &n, int step) {
    CNeuron *neuron = n.net.GetNeurons()[20];
    if (step == 2) { // a firing band appears, the threshold moves
      neuron->m_fireThresLow = 0.1;
      neuron->m_fireThresHi = 0.9;
      neuron->SetThreshold(0.7);
    }
    if (step == 3) // a compiled link becomes a delay line
      neuron->m_inputLinks.front()->SetLength(2);
    if (step == 4)
      neuron->m_actFunc = AF_MIN_EUCLID_DIST;
  });
}

// Binding to a shared weight (as undoing "Remove Convolution" does) and
// unbinding change what a link contributes without a new analysis.
TEST(FastLayerPlan, SharedWeightBindingsAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 6);
  SRandomNet plain(shape, 6);
  plain.net.SetFastThinkEnabled(false);
  for (SRandomNet *n : {&fast, &plain}) {
    CNetBuilder(n->net).Shared(2.0);
    n->net.AnalyseStructure(nullptr, false);
  }
  RunAndCompare(fast, plain, 7, false, [&fast](SRandomNet &n, int step) {
    CSharedWeight *shared = n.net.GetSharedWeights()[0];
    CNeuron *neuron = n.net.GetNeurons()[20];
    CLink *link = neuron->m_inputLinks.front();
    if (step == 2) {
      if (&n == &fast) {
        ASSERT_NE(fast.net.GetFastPlan(), nullptr);
      }
      shared->AddSharer(link);
    }
    if (step == 3)
      shared->AddSharer(neuron->m_inputLinks.back());
    if (step == 4)
      link->UnshareValue();
    if (step == 5)
      shared->AddSharer(neuron); // the threshold
  });
}

TEST(FastLayerPlan, ResetActivationsAndDeferredStatesAgree) {
  SNetShape shape{"loopback", false, false, false, true, true};
  SRandomNet fast(shape, 6);
  SRandomNet plain(shape, 6);
  plain.net.SetFastThinkEnabled(false);
  fast.net.SetLinkStateDeferral(FD_ALL);
  RunAndCompare(fast, plain, 4, true);
  // Steps without a sync in between, then a reset in the middle.
  for (int step = 0; step < 5; ++step)
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      n->net.ThinkStep(nullptr, false);
      if (step == 2)
        n->net.ResetActivations();
    }
  fast.net.SetLinkStateDeferral(FD_NONE); // writes what was deferred
  ExpectSameState(fast.net, plain.net, 99);
}

TEST(FastLayerPlan, ARecordOfADeferredNetHoldsTheLinksTrueStates) {
  SNetShape shape{"selfloops", false, false, false, true, true};
  SRandomNet fast(shape, 12);
  SRandomNet plain(shape, 12);
  plain.net.SetFastThinkEnabled(false);
  fast.net.SetLinkStateDeferral(FD_ALL);
  for (int step = 0; step < 5; ++step)
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      n->net.ThinkStep(nullptr, false);
    }
  auto record = [](CNeuronNet &net) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    net.Serialize(ar);
    ar.Close();
    return file.GetData();
  };
  EXPECT_EQ(record(fast.net), record(plain.net));
}

TEST(FastLayerPlan, PoolRunsGiveTheSerialResults) {
  // Layers of 300 neurons hold ten dense tiles and rows each, cut into shares
  // of 2, 3, 4 and 8 threads (shares of unequal size among them); the second
  // hidden layer reads about 270 links per neuron, so the pool threads
  // compute its sums and the caller its activations. The hidden layer of 700
  // neurons reads 13 links per neuron, enough links in all to be spread:
  // there the pool threads compute the activations too. Pass 2 of the first
  // hidden layer of 300 (90,000 transports while link states are kept) is
  // spread as well.
  struct SCase {
    int layers;
    int width;
    int threads;
    bool deferred;
  };
  const SCase cases[] = {{2, 300, 2, false}, {2, 300, 3, true}, {2, 300, 4, false},
                         {2, 300, 8, true},  {1, 700, 4, false}, {1, 700, 3, true}};
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.threads) + " threads" +
                 (c.deferred ? ", deferred" : ""));
    SNetShape shape{"everything", true, false, true, true, true, true, true, true, c.layers,
                    c.width};
    SRandomNet fast(shape, 8);
    SRandomNet plain(shape, 8);
    plain.net.SetFastThinkEnabled(false);
    fast.net.SetLinkStateDeferral(c.deferred ? FD_ALL : FD_NONE);
    fast.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(c.threads);
    pool.SetProcessor(&fast.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    RunAndCompare(fast, plain, 3, c.deferred);
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

//===----------------------------------------------------------------------===//
// Pattern blocks
//===----------------------------------------------------------------------===//

/// What a run over patterns leaves per pattern: the output layer's values and
/// the winner.
struct SPatternRecord {
  std::vector<double> acts, outputs;
  int winner = -1;
  bool operator==(const SPatternRecord &) const = default;
};

SPatternRecord RecordOutputs(CNeuronNet &net) {
  SPatternRecord record;
  for (CObject *element : net.GetOutputLayer()) {
    const auto *neuron = static_cast<const CNeuron *>(element);
    record.acts.push_back(neuron->m_act);
    record.outputs.push_back(neuron->m_output);
  }
  record.winner = net.GetWinner() ? int(net.GetWinner()->m_id) : -1;
  return record;
}

/// How the blocks' inputs reach the plan.
enum EInputHandOver {
  IH_STEPS,     ///< applied pattern by pattern
  IH_BY_NEURON, ///< a block at a time, neuron by neuron (CBlockInputs::For)
  IH_BY_ROWS,   ///< a block at a time, pattern by pattern (CBlockInputs::Rows)
  IH_ALL_BY_NEURON, ///< as IH_BY_NEURON, every input neuron
  IH_ALL_BY_ROWS,   ///< as IH_BY_ROWS, every input neuron in one column, in list order
};

/// Hands every input neuron of \p net its values of a block in one column,
/// in list order (IH_ALL_BY_ROWS), counting the blocks in \p handed.
CNeuronNet::FApplyBlock GivenRowsOf(SRandomNet &net, size_t *handed) {
  return [&net, handed](size_t start, size_t n, CBlockInputs &inputs) {
    ++*handed;
    double *rows = inputs.Rows(net.inputs);
    EXPECT_NE(rows, nullptr);
    if (!rows)
      return false;
    for (size_t p = 0; p < n; ++p)
      for (size_t c = 0; c < net.inputs.size(); ++c)
        rows[p * net.inputs.size() + c] = net.m_input(int(start + p), c);
    return true;
  };
}

/// Runs \p patterns patterns through \p blocks in blocks and through
/// \p steps step by step; \returns whether blocks ran. Compares every
/// pattern's outputs and the final states of both nets.
/// Unless \p handOver is IH_STEPS the inputs go to the plan a block at a
/// time (the input layer then runs neuron by neuron), all but the first
/// input neuron, which keeps its activation in both nets; by rows, input 3
/// has two columns, of which the later one counts.
bool CompareBlocksWithSteps(SRandomNet &blocks, SRandomNet &steps, int patterns,
                            EInputHandOver handOver = IH_STEPS) {
  const bool byNeuron = handOver != IH_STEPS;
  const bool all = handOver == IH_ALL_BY_NEURON || handOver == IH_ALL_BY_ROWS;
  const size_t skipped = byNeuron && !all ? 0 : SRandomNet::kNoInput;
  std::vector<SPatternRecord> byStep, byBlock;
  for (int p = 0; p < patterns; ++p) {
    steps.Apply(p, skipped);
    steps.net.ThinkStep(nullptr, false);
    byStep.push_back(RecordOutputs(steps.net));
  }
  const uint64_t before = blocks.net.GetThinkStepCount();
  size_t applied = 0, blocksHanded = 0;
  CNeuronNet::FApplyBlock applyBlock;
  if (handOver == IH_BY_ROWS)
    applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      ++blocksHanded;
      std::vector<CNeuron *> columns(blocks.inputs.begin() + 1, blocks.inputs.end());
      columns.push_back(blocks.inputs[3]);
      double *rows = inputs.Rows(columns);
      EXPECT_NE(rows, nullptr);
      if (!rows)
        return false;
      for (size_t p = 0; p < n; ++p)
        for (size_t c = 0; c < columns.size(); ++c)
          rows[p * columns.size() + c] =
              c == 2 ? 99.0 : blocks.m_input(int(start + p), c + 1 < blocks.inputs.size() ? c + 1 : 3);
      return true;
    };
  if (handOver == IH_ALL_BY_ROWS)
    applyBlock = GivenRowsOf(blocks, &blocksHanded);
  if (handOver == IH_BY_NEURON || handOver == IH_ALL_BY_NEURON)
    applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      ++blocksHanded;
      for (size_t i = all ? 0 : 1; i < blocks.inputs.size(); ++i) {
        double *values = inputs.For(*blocks.inputs[i]);
        EXPECT_NE(values, nullptr);
        if (!values)
          return false;
        for (size_t p = 0; p < n; ++p)
          values[p] = blocks.m_input(int(start + p), i);
      }
      return true;
    };
  const bool ran = blocks.net.ThinkInBlocks(
      size_t(patterns),
      [&](size_t p) {
        ++applied;
        blocks.Apply(int(p), skipped);
      },
      [&](size_t) { byBlock.push_back(RecordOutputs(blocks.net)); }, applyBlock);
  if (ran && byNeuron) {
    EXPECT_EQ(applied, 0u);
    EXPECT_EQ(blocksHanded, (size_t(patterns) + 31) / 32);
  }
  if (!ran) {
    EXPECT_EQ(blocks.net.GetThinkStepCount(), before);
    EXPECT_TRUE(byBlock.empty());
    return false;
  }
  EXPECT_EQ(blocks.net.GetThinkStepCount(), before + uint64_t(patterns));
  EXPECT_EQ(byBlock.size(), byStep.size());
  for (size_t p = 0; p < std::min(byBlock.size(), byStep.size()); ++p) {
    SCOPED_TRACE("pattern " + std::to_string(p));
    EXPECT_EQ(Bits(byBlock[p].acts), Bits(byStep[p].acts));
    EXPECT_EQ(Bits(byBlock[p].outputs), Bits(byStep[p].outputs));
    EXPECT_EQ(byBlock[p].winner, byStep[p].winner);
  }
  ExpectSameState(blocks.net, steps.net, patterns);
  return true;
}

class PatternBlockShapes : public testing::TestWithParam<std::pair<SNetShape, bool>> {};

TEST_P(PatternBlockShapes, BlocksGiveTheStepsResultsWhereTheNetAllowsThem) {
  const auto &[shape, qualifies] = GetParam();
  for (unsigned seed : {3u, 11u}) {
    SRandomNet blocks(shape, seed);
    SRandomNet steps(shape, seed);
    // Some steps before: the blocks start from a net in the middle of a run.
    for (int p = 0; p < 3; ++p)
      for (SRandomNet *n : {&blocks, &steps}) {
        n->Apply(100 + p);
        n->net.ThinkStep(nullptr, false);
      }
    // 45 patterns: a full block and a part of one.
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 45), qualifies);
    // With link states deferred before and after.
    blocks.net.SetLinkStateDeferral(FD_ALL);
    steps.net.SetLinkStateDeferral(FD_ALL);
    if (qualifies) {
      EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 7));
    }
    // The input layer over the block, one neuron at a time, its values
    // handed over by neuron and by pattern.
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 45, IH_BY_NEURON), qualifies);
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 38, IH_BY_ROWS), qualifies);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nets, PatternBlockShapes,
    testing::Values(
        std::make_pair(SNetShape{"plain"}, true),
        std::make_pair(SNetShape{"softmax", false, false, false, false, false, true}, true),
        std::make_pair(SNetShape{"neuronstate", false, false, false, false, false, false, false,
                                 false, 2, 40, true},
                       true),
        std::make_pair(SNetShape{"wide", false, false, false, false, false, true, false, false, 1,
                                 100},
                       true),
        std::make_pair(SNetShape{"delayed", true}, false),
        std::make_pair(SNetShape{"band", false, true}, false),
        std::make_pair(SNetShape{"loopback", false, false, false, true}, false),
        std::make_pair(SNetShape{"selfloops", false, false, false, false, true}, false),
        std::make_pair(SNetShape{"shared", false, false, false, false, false, false, true}, false),
        std::make_pair(SNetShape{"functions", false, false, false, false, false, false, false,
                                 true},
                       false)),
    [](const auto &param) { return std::string(param.param.first.name); });

TEST(PatternBlocks, SoftmaxOutputsWithRecoveryAndSustainGiveTheStepsResults) {
  // The normalised activation is what the next pattern's activation keeps a
  // part of, and the recovery counts down between the passes.
  SNetShape shape{"softmax", false, false, false, false, false, true};
  SRandomNet blocks(shape, 2);
  SRandomNet steps(shape, 2);
  for (SRandomNet *n : {&blocks, &steps}) {
    for (CObject *element : n->net.GetOutputLayer()) {
      auto *output = static_cast<CNeuron *>(element);
      output->m_actSustain = 0.5;
      output->m_outputFireLevel = OFL_1;
      output->m_outputRecovTime = 1;
      output->m_fireThresHi = output->m_fireThresLow = 0.2;
    }
  }
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40));
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40, IH_BY_NEURON));
}

TEST(PatternBlocks, InputNeuronsOfEveryKindGiveTheStepsResults) {
  // Input neurons handed a value for every pattern run their patterns side
  // by side where they cannot be in recovery when they fire (recovery times
  // 0 and 1), and one after the other otherwise; both give the steps' bits,
  // for values of 0, -0, below the smallest float, NaN, out of the
  // function's range, with normalisation, fire levels and thresholds.
  SNetShape shape{"inputs"};
  SRandomNet blocks(shape, 6);
  SRandomNet steps(shape, 6);
  const uint8_t functions[] = {AF_IDENTICAL, AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL_0_1};
  const uint8_t levels[] = {OFL_ACT, OFL_1};
  for (SRandomNet *n : {&blocks, &steps}) {
    n->m_input = [](int step, size_t i) {
      // Odd inputs fire now and then, so that runs end at different counts
      // of zero outputs since the last firing.
      if (i % 2 == 1)
        return step % int(4 + i % 4) == 0 ? 0.8 : 0.0;
      const double special[] = {0.0, -0.0, 1e-40, -1e-39, std::nan(""), 5.0, -3.0};
      return (step + int(i)) % 3 == 0 ? special[size_t(step + int(i)) % 7]
                                      : std::sin(double(step * 5 + int(i))) * 2.0;
    };
    for (size_t i = 0; i < n->inputs.size(); ++i) {
      CNeuron &input = *n->inputs[i];
      input.m_actFunc = functions[i % 5];
      input.m_leakage = i % 2 ? 0.0 : 0.1;
      input.m_outputFireLevel = levels[(i / 2) % 2];
      input.m_outputRecovTime = int32_t(i % 4);
      input.m_recovCountdown = int32_t(i % 3);
      input.m_fireThresHi = input.m_fireThresLow = i % 4 ? 0.25 : -1.0;
      input.m_actSustain = i % 5 == 1 ? 0.5 : 0.0;
      input.m_useNormalization = i % 6 == 2;
      input.m_normRangeLow = -2.0;
      input.m_normRangeHigh = 4.0;
    }
  }
  // Blocks of 32 and a part of one, twice (the second run starts from the
  // states the first left).
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 45, IH_BY_ROWS));
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 33, IH_BY_NEURON));
}

TEST(PatternBlocks, EveryVectorWidthGivesTheStepsResults) {
  // The 512-bit, 256-bit and generic kernels give the bits of the steps.
  SNetShape shape{"wide", false, false, false, false, false, true, false, false, 2, 70};
  for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
    if (width > GetWidestFastVectorWidth())
      continue;
    SCOPED_TRACE(GetFastVectorWidthName(width));
    const EFastVectorWidth saved = SetFastVectorWidth(width);
    SRandomNet blocks(shape, 4);
    SRandomNet steps(shape, 4);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 41, IH_BY_ROWS));
    SetFastVectorWidth(saved);
  }
}

TEST(PatternBlocks, PoolRunsGiveTheStepsResults) {
  // Layers of 300 neurons: ten dense tiles and rows each, shared out on 2, 3,
  // 4 and 8 threads; the step-by-step net runs serially.
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SNetShape shape{"pooled", false, false, false, false, false, true, false, false, 2, 300,
                    true};
    SRandomNet blocks(shape, 8);
    SRandomNet steps(shape, 8);
    blocks.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&blocks.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37));
    // The neurons' passes over the block shared out, the inputs' too.
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_BY_NEURON));
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_BY_ROWS));
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

TEST(PatternBlocks, PoolRunsOfEveryInputGivenGiveTheStepsResults) {
  // Every input neuron is given its values (its outputs then follow from
  // them alone), for inputs of every function, fire level, threshold and
  // normalisation and for values that are 0, -0, below the smallest float,
  // NaN or out of range; the hidden layers read whole layers in ten dense
  // tiles. On 3 threads the tiles do not split evenly; the second block is
  // a part block. 160 inputs are enough work to share the input layer's
  // neurons out too. A piece of the input layer or a tile done twice or
  // left out shows in the outputs, which differ from pattern to pattern.
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const uint8_t functions[] = {AF_IDENTICAL, AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL_0_1,
                               AF_ELU};
  auto values = [](int step, size_t i) {
    const double special[] = {0.0, -0.0, 1e-40, -1e-39, std::nan(""), 5.0, -3.0};
    return (step + int(i)) % 4 == 0 ? special[size_t(step + int(i)) % 7]
                                    : std::sin(double(step * 5 + int(i))) * 2.0;
  };
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SNetShape shape{"given", false, false, false, false, false, false, false, false, 2, 300,
                    false, true, 160};
    SRandomNet blocks(shape, 9);
    SRandomNet steps(shape, 9);
    for (SRandomNet *n : {&blocks, &steps}) {
      n->m_input = values;
      for (size_t i = 0; i < n->inputs.size(); ++i) {
        CNeuron &input = *n->inputs[i];
        input.m_actFunc = functions[i % 6];
        input.m_leakage = i % 2 ? 0.0 : 0.1;
        input.m_outputFireLevel = i % 4 == 3 ? OFL_1 : OFL_ACT;
        input.m_outputRecovTime = int32_t(i % 2);
        input.m_fireThresHi = input.m_fireThresLow = i % 3 ? -1.0 : 0.25;
        input.m_useNormalization = i % 5 == 2;
        input.m_normRangeLow = -2.0;
        input.m_normRangeHigh = 4.0;
      }
    }
    blocks.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&blocks.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_ALL_BY_ROWS));
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_ALL_BY_NEURON));
    // An input neuron whose recovery can outlast a pattern runs its patterns
    // one after the other.
    for (SRandomNet *n : {&blocks, &steps})
      n->inputs[5]->m_outputRecovTime = 2;
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40, IH_ALL_BY_ROWS));
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

//===----------------------------------------------------------------------===//
// Pattern blocks run apart: whole blocks side by side on the pool threads
//===----------------------------------------------------------------------===//

/// How many blocks a plan ran apart and, of those, ran again.
struct SApartCounts {
  uint64_t apart = 0, again = 0, blocks = 0;
};

SApartCounts ApartCountsOf(const CNeuronNet &net) {
  const CFastLayerPlan *plan = net.GetFastPlan();
  if (!plan)
    return {};
  return {plan->GetBlocksRunApart(), plan->GetBlocksRunAgain(), plan->GetBlockCount()};
}

/// CompareBlocksWithSteps, which must run blocks; \returns how many blocks
/// the blocks net ran apart and again during it.
SApartCounts CompareApartWithSteps(SRandomNet &blocks, SRandomNet &steps, int patterns,
                                   EInputHandOver handOver) {
  const CFastLayerPlan *plan = blocks.net.GetFastPlan();
  SApartCounts before = ApartCountsOf(blocks.net);
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, patterns, handOver));
  const SApartCounts after = ApartCountsOf(blocks.net);
  // A plan built during the run counts from 0.
  if (blocks.net.GetFastPlan() != plan || after.blocks < before.blocks)
    before = {};
  return {after.apart - before.apart, after.again - before.again, after.blocks - before.blocks};
}

/// Every neuron value of \p a has the bits of that of \p b (which tells -0
/// from 0, unlike ExpectSameState), and every link's current value.
void ExpectSameBitsOfNets(CNeuronNet &a, CNeuronNet &b) {
  a.SyncLinkStates();
  b.SyncLinkStates();
  ASSERT_EQ(a.GetNeurons().size(), b.GetNeurons().size());
  for (size_t i = 0; i < a.GetNeurons().size(); ++i) {
    const CNeuron &x = *a.GetNeurons()[i];
    const CNeuron &y = *b.GetNeurons()[i];
    SCOPED_TRACE("neuron " + std::to_string(i));
    EXPECT_EQ(Bits({x.m_act, x.m_netInput, x.m_output}),
              Bits({y.m_act, y.m_netInput, y.m_output}));
    EXPECT_EQ(x.m_externallySet, y.m_externallySet);
  }
  ASSERT_EQ(a.GetLinks().size(), b.GetLinks().size());
  for (size_t i = 0; i < a.GetLinks().size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(a.GetLinks()[i]->GetCurrentValue()),
              std::bit_cast<uint64_t>(b.GetLinks()[i]->GetCurrentValue()))
        << "link " << i;
}

/// Neuron \p i of \p layer.
CNeuron &NeuronOfLayer(CNeuronLayer &layer, size_t i) {
  return *static_cast<CNeuron *>(layer.GetElements()[i]);
}

/// The think pool running for \p net on \p threads threads while the object
/// lives (with 0 threads it does not run).
class CApartThinkPool {
public:
  CApartThinkPool(CNeuronNet &net, int threads) {
    net.UpdateLayerThreadCounts();
    if (threads == 0)
      return;
    m_pool.SetThreadCount(threads);
    m_pool.SetProcessor(&net);
    m_pool.SetContinueValue(0);
    m_pool.StartWorkers(kThreadPriorityNormal);
  }
  ~CApartThinkPool() {
    if (!m_pool.IsRunning())
      return;
    m_pool.StopWorkers();
    m_pool.SetProcessor(nullptr);
  }
  CApartThinkPool(const CApartThinkPool &) = delete;
  CApartThinkPool &operator=(const CApartThinkPool &) = delete;
  bool IsRunning() const { return m_pool.IsRunning(); }

private:
  SLowPoolThresholds m_thresholds;
  CMultiThreadedObListProcessor &m_pool = GetThinkLayerPool();
};

TEST(PatternBlocksApart, HiddenNeuronsOfEveryKindGiveTheStepsResults) {
  // Hidden and output neurons of every function, fire level, threshold,
  // recovery and sustain: those that keep nothing of the pattern before and
  // cannot be in recovery when they fire compute their patterns apart from
  // one another, the others one after the other; both give the steps' bits.
  // Now and then one neuron's sum overflows: the pattern after keeps its
  // infinite activation as not a number, also at the start of a block.
  // Serially, and with the blocks run apart on three threads (where no
  // neuron keeps a part of its activation or stays in recovery for long).
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SNetShape shape{"hidden kinds"};
    SRandomNet blocks(shape, 5);
    SRandomNet steps(shape, 5);
    for (SRandomNet *n : {&blocks, &steps}) {
      n->m_input = [](int step, size_t i) {
        if (i == 0)
          return step % 5 == 1 ? 1e300 : 0.25;
        return std::sin(double(step * 7 + int(i))) * 2.0;
      };
      size_t k = 0;
      std::vector<CNeuronLayer *> layers{&n->net.GetOutputLayer()};
      for (size_t l = 0; l < n->net.GetHiddenLayerCount(); ++l)
        layers.push_back(&n->net.GetHiddenLayer(l));
      for (CNeuronLayer *layer : layers)
        for (CObject *element : *layer) {
          CNeuron &neuron = *static_cast<CNeuron *>(element);
          // Every function that blocks run (not SOFTMAX, MIN EUCLID DIST).
          const uint8_t function = uint8_t(k % 14);
          neuron.m_actFunc =
              function == AF_SOFTMAX || function == AF_MIN_EUCLID_DIST ? uint8_t(AF_ELU) : function;
          neuron.m_leakage = k % 2 ? 0.0 : 0.1;
          neuron.m_outputFireLevel = k % 3 == 2 ? OFL_1 : OFL_ACT;
          neuron.m_outputRecovTime = int32_t(k % 5 == 4 && threads == 1 ? 2 : k % 2);
          neuron.m_recovCountdown = int32_t(k % 2);
          // A threshold of 0 fires at the 0 of RELU and BINARY.
          neuron.m_fireThresHi = neuron.m_fireThresLow = k % 4 == 0 ? -1.0 : k % 4 == 1 ? 0.0 : 0.1;
          neuron.m_actSustain = k % 7 == 3 && threads == 1 ? 0.5 : 0.0;
          ++k;
        }
      // Only one neuron reads the first input, whose values are huge now and
      // then: its sum overflows. It outputs 1 when it fires, so that nothing
      // after it overflows too.
      CNeuron &wide = *static_cast<CNeuron *>(n->net.GetHiddenLayer(0).GetElements().front());
      wide.m_actFunc = AF_IDENTICAL;
      wide.m_outputFireLevel = OFL_1;
      wide.m_outputRecovTime = 0;
      wide.m_actSustain = 0.0;
      for (CLink *link : n->inputs[0]->m_outputLinks)
        link->SetValue(link->m_targetNeuron == &wide ? 3e38 : 0.0);
    }
    CApartThinkPool pool(blocks.net, threads > 1 ? threads : 0);
    // Pattern 31, the last of the first block, overflows (the second block
    // runs again in order); neither run ends on the pattern after an
    // overflow.
    const SApartCounts first = CompareApartWithSteps(blocks, steps, 45, IH_ALL_BY_ROWS);
    if (threads > 1) {
      EXPECT_GT(first.apart, first.again);
    }
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 39, IH_ALL_BY_ROWS));
    if (testing::Test::HasFailure())
      break;
  }
}

/// Ends the test program when the scope it guards has not been left within
/// \p seconds: a run that hangs would otherwise stall the test program
/// without a word.
class CApartHangAlarm {
public:
  CApartHangAlarm(const char *what, int seconds)
      : m_watch([this, what, seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_left.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
            std::fprintf(stderr, "%s did not come back within %d s\n", what, seconds);
            std::abort();
          }
        }) {}
  ~CApartHangAlarm() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_left.notify_one();
    m_watch.join();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_left;
  bool m_done = false;
  std::thread m_watch; ///< last: starts when the rest is built
};

/// The thread counts the runs apart are checked on.
constexpr int kApartThreadCounts[] = {2, 3, 4, 8};

TEST(PatternBlocks, RunsApartGiveTheStepsResults) {
  // Whole blocks run side by side on the pool threads, one thread each
  // through every layer, the results handed out in pattern order: 100
  // patterns are three blocks and a part block, the 45 of the second run
  // (which starts from what the first left) a block and a part block. In
  // these nets nothing of a block's state reaches the next block's first
  // pattern, so no block is run again.
  struct SCase {
    SNetShape shape;
    EFastDeferral deferral;
    EInputHandOver handOver;
    bool scatteredSources; ///< the second hidden layer also reads every input
  };
  const SCase cases[] = {
      // Every hidden neuron in dense tiles that read their neighbours.
      {{.name = "dense", .allDense = true}, FD_NONE, IH_ALL_BY_ROWS, false},
      // Dense tiles and every fifth neuron reading a random half (rows).
      {{.name = "tiles and rows"}, FD_ALL, IH_ALL_BY_NEURON, false},
      // Tiles whose sources are two runs of the plan (the first hidden layer,
      // then the inputs), which the plan copies together.
      {{.name = "scattered sources"}, FD_NONE, IH_ALL_BY_ROWS, true},
      // Too few neurons for tiles: rows only.
      {{.name = "rows", .hiddenLayers = 1, .width = 7}, FD_ALL, IH_ALL_BY_ROWS, false},
      {{.name = "three layers", .hiddenLayers = 3, .width = 24}, FD_NONE, IH_ALL_BY_NEURON,
       false},
      {{.name = "one wide layer", .hiddenLayers = 1, .width = 100, .inputCount = 20}, FD_ALL,
       IH_ALL_BY_ROWS, false},
      // Enough links that the run's end transports them on the pool, a share
      // of the sources per thread.
      {{.name = "wide dense", .width = 96, .allDense = true, .inputCount = 64}, FD_NONE,
       IH_ALL_BY_ROWS, false},
  };
  for (const SCase &c : cases)
    for (int threads : kApartThreadCounts) {
      SCOPED_TRACE(std::string(c.shape.name) + ", " + std::to_string(threads) + " threads");
      SRandomNet blocks(c.shape, 21);
      SRandomNet steps(c.shape, 21);
      for (SRandomNet *n : {&blocks, &steps}) {
        if (c.scatteredSources) {
          CNetBuilder build(n->net);
          // Adding links empties the layers until the next analysis.
          const std::vector<CObject *> second = n->net.GetHiddenLayer(1).GetElements();
          for (size_t i = 0; i < second.size(); ++i)
            for (size_t k = 0; k < n->inputs.size(); ++k)
              build.Link(n->inputs[k], static_cast<CNeuron *>(second[i]),
                         std::cos(double(i * 13 + k)) * 0.3);
          n->net.AnalyseStructure(nullptr, false);
        }
        n->net.SetLinkStateDeferral(c.deferral);
      }
      CApartThinkPool pool(blocks.net, threads);
      for (int patterns : {100, 45}) {
        SCOPED_TRACE(std::to_string(patterns) + " patterns");
        const SApartCounts counts = CompareApartWithSteps(blocks, steps, patterns, c.handOver);
        EXPECT_GT(counts.apart, 0u);
        EXPECT_LE(counts.apart, counts.blocks);
        EXPECT_EQ(counts.again, 0u);
        ExpectSameBitsOfNets(blocks.net, steps.net);
        // Stepping on from the state the run left.
        for (SRandomNet *n : {&blocks, &steps}) {
          n->Apply(500 + patterns);
          n->net.ThinkStep(nullptr, false);
        }
        ExpectSameBitsOfNets(blocks.net, steps.net);
        ExpectSameState(blocks.net, steps.net, 500 + patterns);
      }
      if (testing::Test::HasFailure())
        return;
    }
}

TEST(PatternBlocks, BlocksDoNotRunApartWhereAPatternNeedsTheOneBefore) {
  // A neuron that keeps a part of its activation (sustain) or stays in
  // recovery over more than the next pattern carries state from one pattern
  // into the next; a SOFTMAX layer normalises each pattern across the layer;
  // an input neuron not given its values keeps them from pattern to
  // pattern. There, and without a pool of at least two threads running for
  // the net or without two blocks, the blocks run one after the other, with
  // the steps' results.
  struct SCase {
    const char *name;
    bool softmax;
    void (*change)(SRandomNet &);
    EInputHandOver handOver;
    int patterns;
    int threads; ///< 0: the case runs on each of kApartThreadCounts; -1: no pool
  };
  const SCase cases[] = {
      {"softmax", true, nullptr, IH_ALL_BY_ROWS, 100, 0},
      {"sustain",
       false,
       [](SRandomNet &n) { NeuronOfLayer(n.net.GetHiddenLayer(1), 3).m_actSustain = 0.5; },
       IH_ALL_BY_ROWS, 100, 0},
      {"recovery 2",
       false,
       [](SRandomNet &n) { NeuronOfLayer(n.net.GetHiddenLayer(0), 5).m_outputRecovTime = 2; },
       IH_ALL_BY_NEURON, 100, 0},
      {"an input not given", false, nullptr, IH_BY_ROWS, 100, 0},
      {"inputs applied pattern by pattern", false, nullptr, IH_STEPS, 100, 0},
      {"one block", false, nullptr, IH_ALL_BY_ROWS, 32, 0},
      {"no pool", false, nullptr, IH_ALL_BY_ROWS, 100, -1},
  };
  for (const SCase &c : cases) {
    std::vector<int> threadCounts(std::begin(kApartThreadCounts), std::end(kApartThreadCounts));
    if (c.threads < 0)
      threadCounts = {0};
    for (int threads : threadCounts) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      SNetShape shape{.name = c.name, .softmax = c.softmax, .width = 24};
      SRandomNet blocks(shape, 17);
      SRandomNet steps(shape, 17);
      if (c.change) {
        c.change(blocks);
        c.change(steps);
      }
      CApartThinkPool pool(blocks.net, threads);
      const SApartCounts counts = CompareApartWithSteps(blocks, steps, c.patterns, c.handOver);
      EXPECT_GT(counts.blocks, 0u);
      EXPECT_EQ(counts.apart, 0u);
      EXPECT_EQ(counts.again, 0u);
      if (testing::Test::HasFailure())
        return;
    }
  }
}

/// Pattern values that drive the first hidden layer's neurons 0 and 1 of
/// CarriedInfinities to +inf and -inf at the last pattern of each block, and
/// give them a sum above 0 at each block's first pattern.
double InputsThatOverflowAtBlockEnds(int step, size_t i) {
  if (step % 32 == 31)
    return 1e300;
  if (step % 32 == 0)
    return 0.5;
  return SRandomNet::Input(step, i);
}

/// Pattern values below 0 for the first 40 patterns, past the first block.
double InputsNegativeAtFirst(int step, size_t i) {
  return step < 40 ? -0.5 - 0.1 * double(i % 3) : SRandomNet::Input(step, i);
}

/// The first hidden layer's neurons 0 and 1 sum their inputs with weights of
/// +1e30 and -1e30 respectively, without threshold, through the identity
/// function.
void CarriedInfinities(SRandomNet &n) {
  for (size_t i = 0; i < 2; ++i) {
    CNeuron &neuron = NeuronOfLayer(n.net.GetHiddenLayer(0), i);
    neuron.m_actFunc = AF_IDENTICAL;
    neuron.m_actThres = 0.0;
    for (CLink *link : neuron.m_inputLinks)
      link->SetValue(i == 0 ? 1e30 : -1e30);
  }
}

/// Neuron \p neuron takes the carried 0 x previous activation wherever its
/// sum is not above 0 (BINARY, or RELU without leakage) and fires whatever
/// activation it has (OFL_ACT from -1e308 on), so a -0 activation would
/// show in its output and its links.
void CarriesZeros(CNeuron &neuron, bool binary) {
  neuron.m_actFunc = binary ? AF_BINARY : AF_RELU;
  neuron.m_leakage = 0.0;
  neuron.m_outputFireLevel = OFL_ACT;
  neuron.m_fireThresHi = neuron.m_fireThresLow = -1e308;
}

TEST(PatternBlocks, StateThatReachesAcrossBlocksGivesTheStepsResults) {
  // A block's first pattern depends on what the block before left in a
  // neuron whose activation is +-inf (the sustained part, 0 x inf, is NaN)
  // and, for the run's first block, on a neuron set from outside or still
  // in recovery beyond the next pattern. Such blocks must give the steps'
  // bits; where a later block depends on the one before for certain, it is
  // run again. A carried 0 x a negative activation (BINARY, or RELU without
  // leakage, below their threshold; a sustain of -0) is -0, which the flush
  // of tiny activations at the end of pass 1 makes +0: those blocks depend
  // on nothing before them, but must give the steps' bits as well.
  struct SCase {
    const char *name;
    void (*prepare)(SRandomNet &);
    double (*input)(int step, size_t i); ///< null: the net's own
    bool dependsMidRun; ///< a block after the first depends on the one before
  };
  const SCase cases[] = {
      {"+-inf at the end of each block", &CarriedInfinities, &InputsThatOverflowAtBlockEnds,
       true},
      {"+-inf before the run",
       [](SRandomNet &n) {
         NeuronOfLayer(n.net.GetHiddenLayer(0), 0).m_actFunc = AF_IDENTICAL;
         NeuronOfLayer(n.net.GetHiddenLayer(0), 0).m_act = HUGE_VAL;
         NeuronOfLayer(n.net.GetHiddenLayer(1), 1).m_actFunc = AF_IDENTICAL;
         NeuronOfLayer(n.net.GetHiddenLayer(1), 1).m_act = -HUGE_VAL;
         NeuronOfLayer(n.net.GetOutputLayer(), 2).m_actFunc = AF_RELU;
         NeuronOfLayer(n.net.GetOutputLayer(), 2).m_act = HUGE_VAL;
       },
       nullptr, false},
      {"-0 carried on from a negative start",
       [](SRandomNet &n) {
         // Thresholds no sum reaches: every pattern carries the -0 on.
         for (CNeuronLayer *layer : {&n.net.GetHiddenLayer(0), &n.net.GetOutputLayer()})
           for (size_t i = 0; i < 2; ++i) {
             CNeuron &neuron = NeuronOfLayer(*layer, i);
             CarriesZeros(neuron, i == 0);
             neuron.m_actThres = 1e6;
             neuron.m_act = -5.0;
           }
       },
       nullptr, false},
      {"-0 carried into the second block, then sums of either sign",
       [](SRandomNet &n) {
         for (CNeuronLayer *layer : {&n.net.GetHiddenLayer(0), &n.net.GetOutputLayer()})
           for (size_t i = 0; i < 2; ++i) {
             CNeuron &neuron = NeuronOfLayer(*layer, i);
             CarriesZeros(neuron, i == 0);
             neuron.m_actThres = 0.0;
             neuron.m_act = -5.0;
           }
         // The first hidden layer's carriers sum the inputs with weight 1:
         // below 0 for the first 40 patterns.
         for (size_t i = 0; i < 2; ++i)
           for (CLink *link : NeuronOfLayer(n.net.GetHiddenLayer(0), i).m_inputLinks)
             link->SetValue(1.0);
       },
       &InputsNegativeAtFirst, false},
      {"sustain -0",
       [](SRandomNet &n) {
         // 0 x -5 is -0, then the sign flips every pattern; an even block
         // length leaves +0 where a block's run from 0 would begin with -0.
         for (CNeuronLayer *layer : {&n.net.GetHiddenLayer(1), &n.net.GetOutputLayer()})
           for (size_t i = 2; i < 4; ++i) {
             CNeuron &neuron = NeuronOfLayer(*layer, i);
             CarriesZeros(neuron, i == 2);
             neuron.m_actSustain = -0.0;
             neuron.m_actThres = 1e6;
             neuron.m_act = -5.0;
           }
         // And one whose sums have either sign.
         CNeuron &mixed = NeuronOfLayer(n.net.GetOutputLayer(), 4);
         CarriesZeros(mixed, true);
         mixed.m_actSustain = -0.0;
         mixed.m_actThres = 0.0;
       },
       nullptr, false},
      {"set from outside before the run",
       [](SRandomNet &n) {
         NeuronOfLayer(n.net.GetHiddenLayer(0), 3).SetActivation(0.7, true);
         NeuronOfLayer(n.net.GetOutputLayer(), 1).SetActivation(0.9, true);
       },
       nullptr, false},
      {"recovery countdown 3 before the run",
       [](SRandomNet &n) {
         for (CNeuronLayer *layer : {&n.net.GetHiddenLayer(0), &n.net.GetOutputLayer()})
           for (size_t i = 0; i < 3; ++i) {
             CNeuron &neuron = NeuronOfLayer(*layer, i);
             neuron.m_outputFireLevel = OFL_1;
             neuron.m_outputRecovTime = 1;
             neuron.m_fireThresHi = neuron.m_fireThresLow = -1e308;
             neuron.m_recovCountdown = 3;
           }
       },
       nullptr, false},
  };
  for (const SCase &c : cases)
    for (int threads : kApartThreadCounts) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      SNetShape shape{.name = c.name, .width = 24};
      SRandomNet blocks(shape, 31);
      SRandomNet steps(shape, 31);
      for (SRandomNet *n : {&blocks, &steps}) {
        if (c.input)
          n->m_input = c.input;
        for (CNeuron *input : n->inputs) // negative inputs fire too
          input->m_fireThresHi = input->m_fireThresLow = -1e308;
        c.prepare(*n);
      }
      CApartThinkPool pool(blocks.net, threads);
      const SApartCounts counts = CompareApartWithSteps(blocks, steps, 100, IH_ALL_BY_ROWS);
      ExpectSameBitsOfNets(blocks.net, steps.net);
      EXPECT_GT(counts.apart, 0u);
      EXPECT_LE(counts.again, counts.apart);
      if (c.dependsMidRun) {
        EXPECT_GT(counts.again, 0u);
      }
      if (testing::Test::HasFailure())
        return;
    }
}

/// What a read or block hand-over throws in ThrowingReadsEndARunApartCleanly.
struct SApartRunStop {
  size_t pattern;
};

TEST(PatternBlocks, ThrowingReadsEndARunApartCleanly) {
  // A read (or a block's hand-over) that throws in the middle of a run
  // apart: the exception reaches the caller once the pool threads are done,
  // nothing hangs, every pattern read before it was right, and the pool and
  // the net go on: a run after it gives the steps' results (in these nets
  // nothing before a run reaches its results, whichever pattern the net was
  // left at).
  struct SCase {
    const char *name;
    size_t readThrowsAt;  ///< a pattern, or SIZE_MAX
    size_t blockThrowsAt; ///< a block's first pattern, or SIZE_MAX
  };
  const SCase cases[] = {{"read of pattern 50", 50, SIZE_MAX},
                         {"read of pattern 0", 0, SIZE_MAX},
                         {"read of the last pattern", 99, SIZE_MAX},
                         {"hand-over of the third block", SIZE_MAX, 64}};
  for (const SCase &c : cases)
    for (int threads : kApartThreadCounts)
      for (EFastDeferral deferral : {FD_NONE, FD_ALL}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads" +
                     (deferral == FD_ALL ? ", deferred" : ""));
        SNetShape shape{.name = c.name, .width = 24};
        SRandomNet blocks(shape, 41);
        SRandomNet steps(shape, 41);
        for (SRandomNet *n : {&blocks, &steps})
          n->net.SetLinkStateDeferral(deferral);
        std::vector<SPatternRecord> byStep;
        for (int p = 0; p < 100; ++p) {
          steps.Apply(p);
          steps.net.ThinkStep(nullptr, false);
          byStep.push_back(RecordOutputs(steps.net));
        }
        CApartThinkPool pool(blocks.net, threads);
        std::vector<SPatternRecord> read;
        size_t handed = 0;
        const CNeuronNet::FApplyBlock rows = GivenRowsOf(blocks, &handed);
        {
          CApartHangAlarm alarm("a run apart whose read throws", 60);
          EXPECT_THROW(
              blocks.net.ThinkInBlocks(
                  100, [&](size_t p) { blocks.Apply(int(p)); },
                  [&](size_t p) {
                    if (p == c.readThrowsAt)
                      throw SApartRunStop{p};
                    read.push_back(RecordOutputs(blocks.net));
                  },
                  [&](size_t start, size_t n, CBlockInputs &inputs) {
                    if (start == c.blockThrowsAt)
                      throw SApartRunStop{start};
                    return rows(start, n, inputs);
                  }),
              SApartRunStop);
        }
        const size_t stop = std::min(c.readThrowsAt, c.blockThrowsAt);
        EXPECT_EQ(read.size(), stop);
        for (size_t p = 0; p < std::min(read.size(), stop); ++p) {
          SCOPED_TRACE("pattern " + std::to_string(p));
          EXPECT_EQ(Bits(read[p].acts), Bits(byStep[p].acts));
          EXPECT_EQ(Bits(read[p].outputs), Bits(byStep[p].outputs));
          EXPECT_EQ(read[p].winner, byStep[p].winner);
        }
        EXPECT_TRUE(pool.IsRunning());
        // The same patterns again, and a part of them: from whatever state
        // the stop left, the results of the steps.
        for (int patterns : {100, 40}) {
          CApartHangAlarm alarm("a run apart after a throwing read", 60);
          const SApartCounts counts =
              CompareApartWithSteps(blocks, steps, patterns, IH_ALL_BY_NEURON);
          EXPECT_GT(counts.apart, 0u);
          ExpectSameBitsOfNets(blocks.net, steps.net);
        }
        if (testing::Test::HasFailure())
          return;
      }
}

TEST(PatternBlocks, LinksAreTransportedAgainAfterAThrowingRead) {
  // A run leaves the links untransported while it lasts; a read that throws
  // ends it early. The steps after it transport the links again as the
  // net's deferral asks (here: every link), on the pool as serially.
  SNetShape shape{.name = "links after a throw", .width = 24};
  for (int threads : {0, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SRandomNet blocks(shape, 43);
    SRandomNet steps(shape, 43);
    CApartThinkPool pool(blocks.net, threads);
    size_t handed = 0;
    EXPECT_THROW(blocks.net.ThinkInBlocks(
                     100, [&](size_t p) { blocks.Apply(int(p)); },
                     [&](size_t p) {
                       if (p == 50)
                         throw SApartRunStop{p};
                     },
                     GivenRowsOf(blocks, &handed)),
                 SApartRunStop);
    // Three steps: the links' current, previous and activity values then
    // come from these steps alone.
    for (int p = 200; p < 203; ++p)
      for (SRandomNet *n : {&blocks, &steps}) {
        n->Apply(p);
        n->net.ThinkStep(nullptr, false);
      }
    ExpectSameState(blocks.net, steps.net, 202);
  }
}

} // namespace
