//===- NeuronTest.cpp - Think passes, firing, thresholds, WebLink, launch -===//

#include "core/LaunchProgram.h"
#include "support/HangBound.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/UniformRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// A neuron with links it owns for the test.
struct SWiredNeuron {
  CNeuron neuron;
  // Owns the links; the neuron's own lists hold plain pointers to them. Each link is a separate
  // heap object, so its address stays the same when this vector grows.
  std::vector<std::unique_ptr<CLink>> links;

  // Adds a link that already carries `value`, so the next pass of the neuron can read it without
  // anyone stepping the link. A weight of 2 and a value of 0.25 contribute 0.5 to a sum.
  CLink *AddInput(double weight, double value) {
    links.push_back(std::make_unique<CLink>());
    CLink *link = links.back().get();
    link->SetOwnWeight(weight);
    link->Transport(value);
    neuron.m_inputLinks.push_back(link);
    return link;
  }
  CLink *AddOutput() {
    links.push_back(std::make_unique<CLink>());
    neuron.m_outputLinks.push_back(links.back().get());
    return links.back().get();
  }
};

class NeuronTest : public ::testing::Test {
protected:
  // Resets the neuron defaults, so a test does not depend on what ran before it, and fixes the
  // random seeds, so the statistical tests draw the same numbers on each run. The old seeds must
  // be read before they are overwritten, because TearDown puts them back.
  void SetUp() override {
    ResetNeuronDefaults();
    m_seeds = GetUniformRandomSeeds();
    SetUniformRandomSeeds(12345, 67890);
  }
  void TearDown() override { SetUniformRandomSeeds(m_seeds.first, m_seeds.second); }

  SUniformRandomSeeds m_seeds{};
};

//===----------------------------------------------------------------------===//
// Pass 1
//===----------------------------------------------------------------------===//

TEST_F(NeuronTest, HiddenNeuronWithoutInputKeepsItsSustainedActivation) {
  CNeuron n;
  n.m_act = 0.8;
  n.m_actSustain = 0.5;
  // With no links the net input is 0 - (-3.0) = 3.0, yet the activation becomes just 0.8 * 0.5 =
  // 0.4. The threshold must not push a neuron without input.
  n.m_actThres = -3.0;
  n.CalcActivation();
  EXPECT_DOUBLE_EQ(n.m_act, 0.4);
  EXPECT_EQ(n.m_netInput, 3.0); // the net input is still computed
  EXPECT_TRUE(n.m_actComputed);
}

TEST_F(NeuronTest, NaNActivationStartsFromZero) {
  SWiredNeuron w;
  w.neuron.m_actFunc = AF_IDENTICAL;
  w.neuron.m_actSustain = 1.0;
  // With a sustain of 1.0 a NaN would carry over into the new activation and stay there on later
  // passes. The expected 0.25 is the link's contribution alone, so the old activation counted as
  // 0.
  w.neuron.m_act = std::nan("");
  w.AddInput(1.0, 0.25);
  w.neuron.CalcActivation();
  EXPECT_EQ(w.neuron.m_act, 0.25);
}

TEST_F(NeuronTest, TinyActivationsAreFlushedToZero) {
  CNeuron n;
  // Full sustain means that decay cannot be what removes the value. 1e-39 lies below the smallest
  // normal float, about 1.18e-38, and is flushed with either sign, while 2e-38 lies above it and
  // is kept.
  n.m_actSustain = 1.0;
  n.m_act = 1e-39;
  n.CalcActivation();
  EXPECT_EQ(n.m_act, 0.0);

  n.m_act = -1e-39;
  n.CalcActivation();
  EXPECT_EQ(n.m_act, 0.0);

  n.SetActivation(1e-39, false);
  EXPECT_EQ(n.m_act, 0.0);
  n.SetActivation(2e-38, false);
  EXPECT_EQ(n.m_act, 2e-38);
}

TEST_F(NeuronTest, ExternallySetActivationSurvivesOnePass) {
  struct SCase {
    const char *name;
    uint8_t type;
    LayerIndex layer;
    bool force;
    // Expected both as the state of m_externallySet after SetActivation and as the outcome of the
    // next pass. A context neuron has to be hidden as well as sit at LI_CONTEXT; the index alone
    // does not protect an output neuron.
    bool kept;
  };
  const SCase cases[] = {
      {"input neuron", NT_INPUT, LI_INPUT, false, true},
      {"context neuron", NT_HIDDEN, LI_CONTEXT, false, true},
      {"forced hidden neuron", NT_HIDDEN, 0, true, true},
      {"hidden neuron", NT_HIDDEN, 0, false, false},
      {"output neuron at the context index", NT_OUTPUT, LI_CONTEXT, false, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    SWiredNeuron w;
    CNeuron &n = w.neuron;
    n.m_neuronType = c.type;
    n.m_layerIndex = c.layer;
    n.m_actFunc = AF_IDENTICAL;
    n.m_actSustain = 0.5;
    w.AddInput(1.0, 0.1);
    // Set beforehand so that the check below shows SetActivation clearing the flag, not merely
    // leaving it at its initial value.
    n.m_actComputed = true;
    EXPECT_TRUE(n.SetActivation(0.6, c.force));
    EXPECT_FALSE(n.m_actComputed);
    EXPECT_EQ(n.m_externallySet, c.kept);

    // The pass uses up the external mark in either case, so protection lasts for one step. An
    // unprotected neuron computes 0.6 * 0.5 + 1.0 * 0.1 = 0.4.
    n.CalcActivation();
    EXPECT_FALSE(n.m_externallySet);
    if (c.kept)
      EXPECT_EQ(n.m_act, 0.6); // neither sustained nor recomputed
    else
      EXPECT_DOUBLE_EQ(n.m_act, 0.3 + 0.1);
  }
}

// The result is 0.8 * 0.5 = 0.4; had the link counted, it would have been 1.4. m_actComputed stays
// false because nothing was computed from input.
TEST_F(NeuronTest, InputNeuronIsOnlySustained) {
  SWiredNeuron w;
  w.neuron.m_neuronType = NT_INPUT;
  w.neuron.m_actSustain = 0.5;
  w.neuron.m_act = 0.8;
  w.AddInput(1.0, 1.0); // an input neuron computes nothing from links
  w.neuron.CalcActivation();
  EXPECT_DOUBLE_EQ(w.neuron.m_act, 0.4);
  EXPECT_FALSE(w.neuron.m_actComputed);
}

TEST_F(NeuronTest, SharedThresholdIsTheEffectiveThreshold) {
  CSharedWeight shared;
  shared.m_sharedValue = 0.5;
  SWiredNeuron w;
  w.neuron.m_actFunc = AF_IDENTICAL;
  // A decoy: once the neuron shares its threshold, its own value is ignored. The net input is 1.0
  // * 2.0 - 0.5 = 1.5, not -98.
  w.neuron.m_actThres = 100.0;
  shared.AddSharer(&w.neuron);
  w.AddInput(1.0, 2.0);
  w.neuron.CalcActivation();
  EXPECT_EQ(w.neuron.m_netInput, 1.5);
  // Detaches the neuron while both it and the shared weight still exist.
  w.neuron.UnshareValue();
}

// The links deliver 1, 2, 3 and 4 at weight 1, so the returned input identifies the link that was
// used. The link taken is the one left unblocked; the others carry the blocked mark.
TEST_F(NeuronTest, RandInputTakesExactlyOneLinkChosenUniformly) {
  SWiredNeuron w;
  w.neuron.m_inputFunc = IF_RAND;
  w.neuron.m_actFunc = AF_IDENTICAL;
  for (int i = 0; i < 4; ++i)
    w.AddInput(1.0, double(i + 1));
  std::vector<int> chosen(4);
  for (int step = 0; step < 4000; ++step) {
    double value = w.neuron.CalcInput();
    int unblocked = -1;
    for (int i = 0; i < 4; ++i) {
      if (!w.links[size_t(i)]->m_inputBlocked) {
        EXPECT_EQ(unblocked, -1) << "two links taken";
        unblocked = i;
      }
    }
    ASSERT_NE(unblocked, -1);
    EXPECT_EQ(value, double(unblocked + 1));
    ++chosen[size_t(unblocked)];
  }
  // 4000 draws over 4 links give 1000 each on average, with a standard deviation of about 27, so a
  // margin of 150 leaves ample room for chance.
  for (int count : chosen)
    EXPECT_NEAR(count, 1000, 150);
}

//===----------------------------------------------------------------------===//
// Pass 2: firing, recovery, output
//===----------------------------------------------------------------------===//

TEST_F(NeuronTest, FiringBandGivesALinearProbability) {
  // Inside the band the probability is (act - low) / (high - low): for 0.35 in 0.2..0.8 that is
  // 0.15 / 0.6 = 0.25. At the low bound it is 0, from the high bound upwards it is 1.
  struct SCase {
    double act;
    double low, high;
    double probability;
  };
  const SCase cases[] = {
      {0.5, 0.2, 0.8, 0.5}, {0.35, 0.2, 0.8, 0.25}, {0.8, 0.2, 0.8, 1.0},
      {0.2, 0.2, 0.8, 0.0}, {0.9, 0.2, 0.8, 1.0},   {0.1, 0.2, 0.8, 0.0},
      // Empty band: certain at or above, silent below.
      {0.5, 0.5, 0.5, 1.0}, {0.49, 0.5, 0.5, 0.0},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    n.m_fireThresLow = c.low;
    n.m_fireThresHi = c.high;
    int fired = 0;
    const int steps = 4000;
    for (int i = 0; i < steps; ++i) {
      n.m_act = c.act;
      // A firing starts the recovery countdown, which could silence the following draws and lower
      // the measured rate. Clearing it makes each draw independent of the one before.
      n.m_recovCountdown = 0;
      n.CalcOutput();
      if (n.m_output != 0.0) {
        EXPECT_EQ(n.m_output, c.act);
        ++fired;
      }
    }
    // With 4000 draws the standard deviation of the rate is at most about 0.008, so 0.04 is
    // roughly five deviations.
    EXPECT_NEAR(double(fired) / steps, c.probability, 0.04)
        << "act " << c.act << " band " << c.low << ".." << c.high;
  }
}

TEST_F(NeuronTest, OutputFireLevels) {
  struct SCase {
    const char *name;
    uint8_t level;
    double act;
    double output;
    int countdown;
  };
  // Recovery starts when a nonzero output leaves the neuron, not merely when the activation
  // reaches the thresholds: at activation 0, OFL_1 outputs 1 and sets the countdown to 7, while
  // OFL_ACT outputs 0 and leaves it at 0.
  const SCase cases[] = {
      {"OFL_1", OFL_1, 0.3, 1.0, 7},
      {"OFL_1 at 0 fires too", OFL_1, 0.0, 1.0, 7},
      {"OFL_ACT", OFL_ACT, 0.3, 0.3, 7},
      {"OFL_ACT at 0 outputs 0 without recovery", OFL_ACT, 0.0, 0.0, 0},
      {"OFL_ACT below the default thresholds", OFL_ACT, -0.3, 0.0, 0},
      {"unknown level outputs 0", 2, 0.3, 0.0, 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    SWiredNeuron w;
    CLink *out = w.AddOutput();
    w.neuron.m_outputFireLevel = c.level;
    w.neuron.m_outputRecovTime = 7;
    w.neuron.m_act = c.act;
    w.neuron.CalcOutput();
    EXPECT_EQ(w.neuron.m_output, c.output);
    EXPECT_EQ(w.neuron.m_recovCountdown, c.countdown);
    EXPECT_EQ(out->GetCurrentValue(), c.output);
  }
}

TEST_F(NeuronTest, RecoveryTimeSilencesTheNeuronForNMinusOneSteps) {
  for (int recovery : {1, 3}) {
    SCOPED_TRACE(recovery);
    CNeuron n;
    n.m_neuronType = NT_INPUT;
    n.m_outputFireLevel = OFL_1;
    n.m_outputRecovTime = recovery;
    std::vector<double> outputs;
    for (int step = 0; step < 7; ++step) {
      // Set again for each step, since an input neuron would otherwise just decay by its sustain
      // factor. The mark set here carries 1.0 unchanged through CalcActivation to CalcOutput.
      n.SetActivation(1.0, false);
      n.CalcActivation();
      n.CalcOutput();
      outputs.push_back(n.m_output);
    }
    // The countdown starts at the recovery time and must reach 0 before the neuron fires again.
    // With 3, a firing at step 0 silences steps 1 and 2, and step 3 fires; with 1, no step is
    // lost.
    std::vector<double> expected = recovery == 1
                                       ? std::vector<double>{1, 1, 1, 1, 1, 1, 1}
                                       : std::vector<double>{1, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(outputs, expected);
  }
}

TEST_F(NeuronTest, OutputEntersEveryOutgoingLink) {
  SWiredNeuron w;
  CLink *a = w.AddOutput();
  CLink *b = w.AddOutput();
  b->SetLength(2);
  w.neuron.m_act = 0.75;
  w.neuron.CalcOutput();
  EXPECT_EQ(a->GetCurrentValue(), 0.75);
  EXPECT_EQ(b->GetCurrentValue(), 0.0); // one step in transit
  // An output of 0 must enter the links too: this second transport is what moves the 0.75 to the
  // end of the link of length 2.
  w.neuron.m_act = 0.0;
  w.neuron.CalcOutput();
  EXPECT_EQ(b->GetCurrentValue(), 0.75);
}

//===----------------------------------------------------------------------===//
// Thresholds
//===----------------------------------------------------------------------===//

TEST_F(NeuronTest, ThresholdChangesAreCutAtTheFloatRangeAndUndone) {
  CNeuron n;
  n.m_actThres = 3.0e38;
  // The sum of 4.0e38 exceeds the largest float, about 3.4e38, and is cut there. The recorded
  // delta is the part really applied, about 0.4e38 and not 1.0e38, so that undoing it leads back
  // to the old threshold.
  n.ChangeThreshold(1.0e38);
  EXPECT_EQ(n.m_actThres, kFltMax);
  EXPECT_EQ(n.m_lastThresDelta, kFltMax - 3.0e38);

  n.m_actThres = -3.0e38;
  // The same cut at the negative end. The delta of the first change moves to m_prevThresDelta, so
  // the two fields hold a history of two changes.
  n.ChangeThreshold(-1.0e38);
  EXPECT_EQ(n.m_actThres, -kFltMax);
  EXPECT_EQ(n.m_lastThresDelta, -kFltMax + 3.0e38);
  EXPECT_EQ(n.m_prevThresDelta, kFltMax - 3.0e38);

  n.m_actThres = 1.0;
  n.m_lastThresDelta = n.m_prevThresDelta = 0.0;
  n.ChangeThreshold(0.5);
  n.ChangeThreshold(0.25);
  EXPECT_EQ(n.m_actThres, 1.75);
  // Undo takes the last delta off, 1.75 - 0.25 = 1.5, then moves the history back: the previous
  // 0.5 becomes the last delta and 0 takes its place. A second undo would thus remove the 0.5.
  n.UndoThresholdChange();
  EXPECT_EQ(n.m_actThres, 1.5);
  EXPECT_EQ(n.m_lastThresDelta, 0.5);
  EXPECT_EQ(n.m_prevThresDelta, 0.0);

  n.SetThreshold(-1e39);
  EXPECT_EQ(n.m_actThres, -kFltMax);
}

// The lock covers the threshold and its delta history alike. If a refused change still altered the
// deltas, an undo after unlocking would subtract something that had not been applied.
TEST_F(NeuronTest, LockedNeuronKeepsItsThreshold) {
  CNeuron n;
  n.m_locked = true;
  n.m_actThres = 0.5;
  n.m_lastThresDelta = 0.1;
  n.m_prevThresDelta = 0.2;
  n.ChangeThreshold(1.0);
  n.UndoThresholdChange();
  n.SetThreshold(3.0);
  EXPECT_EQ(n.m_actThres, 0.5);
  EXPECT_EQ(n.m_lastThresDelta, 0.1);
  EXPECT_EQ(n.m_prevThresDelta, 0.2);
}

TEST_F(NeuronTest, SharedThresholdIsWrittenForEverySharer) {
  CSharedWeight shared;
  shared.m_sharedValue = 1.0;
  CNeuron a, b;
  shared.AddSharer(&a);
  shared.AddSharer(&b);
  // The change goes to the shared value, 1.0 + 0.5 = 1.5, which the other sharer sees at once. The
  // neuron's own m_actThres stays at 0.0, so readers must go through GetThreshold.
  a.ChangeThreshold(0.5);
  EXPECT_EQ(b.GetThreshold(), 1.5);
  EXPECT_EQ(a.m_actThres, 0.0);
  b.SetThreshold(2.0);
  EXPECT_EQ(a.GetThreshold(), 2.0);
  a.UnshareValue();
  b.UnshareValue();
}

//===----------------------------------------------------------------------===//
// Normalisation
//===----------------------------------------------------------------------===//

TEST_F(NeuronTest, NormalisationMapsTheUserRangeOntoTheActivationRange) {
  // Maps low..high linearly onto the range of the activation function, which is 0..1 for
  // AF_LOGISTIC, AF_RELU and AF_GELU and -1..1 for the others listed. For AF_RELU with 2..4, the
  // user value 3 gives (3 - 2) / (4 - 2) = 0.5; AF_MIN_EUCLID_DIST maps the same value to 0.
  struct SCase {
    uint8_t actFunc;
    double low, high;
    double user, activation;
  };
  const SCase cases[] = {
      {AF_LOGISTIC, -1, 1, 0, 0.5},   {AF_TAN_H, -1, 1, 0, 0},
      {AF_LOGISTIC, 0, 10, 10, 1},    {AF_IDENTICAL, 0, 10, 0, -1},
      {AF_MIN_EUCLID_DIST, 2, 4, 3, 0}, {AF_IDENTICAL_M11, 2, 4, 4, 1},
      {AF_RELU, 2, 4, 3, 0.5},        {AF_GELU, -4, 4, -4, 0},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    n.m_actFunc = c.actFunc;
    n.m_useNormalization = true;
    n.m_normRangeLow = c.low;
    n.m_normRangeHigh = c.high;
    EXPECT_DOUBLE_EQ(n.NormalizeValue(c.user), c.activation) << int(c.actFunc);
    EXPECT_DOUBLE_EQ(n.DenormalizeValue(c.activation), c.user) << int(c.actFunc);
    // With normalisation off, both directions return their argument unchanged, whatever range is
    // still stored.
    n.m_useNormalization = false;
    EXPECT_EQ(n.NormalizeValue(c.user), c.user);
    EXPECT_EQ(n.DenormalizeValue(c.activation), c.activation);
  }
}

TEST_F(NeuronTest, EmptyNormalisationRangeGivesItsLowerBounds) {
  for (uint8_t actFunc : {AF_LOGISTIC, AF_TAN_H}) {
    CNeuron n;
    n.m_actFunc = actFunc;
    n.m_useNormalization = true;
    // A range of zero width would make the linear mapping divide by zero. Instead each input, even
    // 1e300, gives the lower bound of the target: 0 or -1 for the activation, 3.0 for the user
    // value.
    n.m_normRangeLow = n.m_normRangeHigh = 3.0;
    double low = actFunc == AF_TAN_H ? -1.0 : 0.0;
    for (double value : {-5.0, 3.0, 1e300}) {
      EXPECT_EQ(n.NormalizeValue(value), low);
      EXPECT_EQ(n.DenormalizeValue(value), 3.0);
    }
  }
}

TEST_F(NeuronTest, DenormalisedTinyValuesBecomeZero) {
  CNeuron n;
  n.m_actFunc = AF_TAN_H;
  n.m_useNormalization = true;
  n.m_normRangeLow = -1.0;
  n.m_normRangeHigh = 1.0;
  EXPECT_EQ(n.DenormalizeValue(1e-39), 0.0);
}

//===----------------------------------------------------------------------===//
// WebLink roles
//===----------------------------------------------------------------------===//

class CFakeNeuronPublisher : public INeuronPublisher {
public:
  // `destroyed` is optional and belongs to the test. The destructor writes through it, so the flag
  // must outlive the publisher.
  explicit CFakeNeuronPublisher(bool *destroyed = nullptr) : m_destroyed(destroyed) {}
  ~CFakeNeuronPublisher() override {
    if (m_destroyed)
      *m_destroyed = true;
  }
  bool HasReceivedInput() override { return m_received; }
  double GetInputSum() override { return m_sum; }
  // Hands a received activation over once and then forgets it, so a second call without new data
  // returns false and leaves `value` untouched.
  bool TakeReceivedActivation(double &value) override {
    if (!m_hasActivation)
      return false;
    value = m_activation;
    m_hasActivation = false;
    return true;
  }
  void PublishChangedValues() override { ++m_publishCalls; }

  bool *m_destroyed;
  bool m_received = false;
  double m_sum = 0.0;
  bool m_hasActivation = false;
  double m_activation = 0.0;
  int m_publishCalls = 0;
};

class CFakeExtPublisher : public IExtNeuronPublisher {
public:
  explicit CFakeExtPublisher(bool *destroyed = nullptr) : m_destroyed(destroyed) {}
  ~CFakeExtPublisher() override {
    if (m_destroyed)
      *m_destroyed = true;
  }
  double GetReceivedActivation() override { return m_activation; }
  double GetReceivedOutput() override { return m_output; }
  // Keeps what was sent, in order, so a test can check both the values and that nothing further
  // went out.
  void SendActivation(double activation) override { m_sent.push_back(activation); }

  bool *m_destroyed;
  double m_activation = 0.0;
  double m_output = 0.0;
  std::vector<double> m_sent;
};

TEST_F(NeuronTest, PublishedNeuronAddsRemoteInputByInputFunction) {
  struct SCase {
    const char *name;
    uint8_t inputFunc;
    std::vector<std::pair<double, double>> links;
    double expected;
  };
  // The remote sum of 3 acts like one more link: the average is (0.5 + 0.5 + 3) / 3, and the
  // product 0.5 * 0.5 * 3 = 0.75. IF_RAND differs, as it takes the remote sum only when there is
  // no link to choose.
  const std::vector<SCase> cases = {
      {"SUM", IF_SUM, {{1, 0.5}, {2, 0.25}}, 1.0 + 3.0},
      {"MUL", IF_MUL, {{1, 0.5}, {2, 0.25}}, 0.25 * 3.0},
      {"MUL without links", IF_MUL, {}, 3.0},
      {"MAX remote wins", IF_MAX, {{1, 0.5}, {2, 0.25}}, 3.0},
      {"MAX without links", IF_MAX, {}, 3.0},
      {"AVG", IF_AVG, {{1, 0.5}, {2, 0.25}}, (1.0 + 3.0) / 3},
      {"AVG without links", IF_AVG, {}, 3.0},
      {"RAND one link ignores it", IF_RAND, {{1, 0.5}}, 0.5},
      {"RAND without links", IF_RAND, {}, 3.0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    SWiredNeuron w;
    w.neuron.m_inputFunc = c.inputFunc;
    w.neuron.m_actFunc = AF_IDENTICAL;
    for (auto [weight, value] : c.links)
      w.AddInput(weight, value);
    auto publisher = std::make_unique<CFakeNeuronPublisher>();
    publisher->m_received = true;
    publisher->m_sum = 3.0;
    w.neuron.m_neuronPublisher = std::move(publisher);
    w.neuron.SetWeblinkMode(1);

    w.neuron.CalcActivation();
    EXPECT_DOUBLE_EQ(w.neuron.m_netInput, c.expected);
    EXPECT_DOUBLE_EQ(w.neuron.m_act, c.expected); // remote input counts as input
    EXPECT_TRUE(w.neuron.m_remoteInputReceived);
    // The remote 3.0 beats both links at 0.5, so no link supplied the maximum and all of them must
    // be marked blocked.
    if (c.inputFunc == IF_MAX) {
      for (auto &link : w.links)
        EXPECT_TRUE(link->m_inputBlocked);
    }
  }
}

TEST_F(NeuronTest, PublishedNeuronWithoutReceivedInputIgnoresItsPublisher) {
  SWiredNeuron w;
  w.neuron.m_actFunc = AF_IDENTICAL;
  w.AddInput(1.0, 0.5);
  auto publisher = std::make_unique<CFakeNeuronPublisher>();
  publisher->m_sum = 3.0; // stale sum, nothing received
  w.neuron.m_neuronPublisher = std::move(publisher);
  w.neuron.SetWeblinkMode(1);
  // Starts as true so that the check below proves the pass resets it when nothing was received.
  w.neuron.m_remoteInputReceived = true;
  w.neuron.CalcActivation();
  EXPECT_EQ(w.neuron.m_act, 0.5);
  EXPECT_FALSE(w.neuron.m_remoteInputReceived);
}

TEST_F(NeuronTest, PublishedNeuronTakesAnActivationReceivedForTheStep) {
  SWiredNeuron w;
  w.neuron.m_actFunc = AF_IDENTICAL;
  // A marker value that no computation here would produce: if the pass computed a net input from
  // the link, 9.0 would be gone.
  w.neuron.m_netInput = 9.0;
  w.AddInput(1.0, 0.5);
  auto owned = std::make_unique<CFakeNeuronPublisher>();
  // The neuron takes ownership below; this plain pointer stays usable as long as the neuron keeps
  // its publisher.
  CFakeNeuronPublisher *publisher = owned.get();
  publisher->m_hasActivation = true;
  publisher->m_activation = -0.4;
  w.neuron.m_neuronPublisher = std::move(owned);
  w.neuron.SetWeblinkMode(1);
  w.neuron.CalcActivation();
  EXPECT_EQ(w.neuron.m_act, -0.4);
  EXPECT_EQ(w.neuron.m_netInput, 9.0); // not computed
  EXPECT_FALSE(w.neuron.m_actComputed);
  EXPECT_FALSE(publisher->m_hasActivation);

  // In this role SetActivation also tells the publisher that values changed. A count of exactly 1
  // shows that the pass before it did not publish.
  w.neuron.SetActivation(0.2, false);
  EXPECT_EQ(publisher->m_publishCalls, 1);
}

TEST_F(NeuronTest, ExternalNeuronDeliveringValuesMirrorsTheRemoteNeuron) {
  SWiredNeuron w;
  CNeuron &n = w.neuron;
  n.m_inputFunc = IF_MAX;
  CLink *in = w.AddInput(1.0, 0.5);
  // Blocked beforehand, so finding it unblocked later proves that the input function ran although
  // the activation came from the peer.
  in->m_inputBlocked = true;
  CLink *out = w.AddOutput();
  auto owned = std::make_unique<CFakeExtPublisher>();
  CFakeExtPublisher *publisher = owned.get();
  publisher->m_activation = 0.7;
  publisher->m_output = 0.6;
  n.m_extNeuronPublisher = std::move(owned);
  n.SetWeblinkMode(2);
  n.m_externalActive = true;
  // A running recovery would silence a local neuron. Here it must neither be counted down nor stop
  // the received output of 0.6 from reaching the outgoing link.
  n.m_recovCountdown = 2;
  n.m_externallySet = true;
  n.m_actThres = 0.125;

  n.CalcActivation();
  EXPECT_EQ(n.m_act, 0.7);
  EXPECT_FALSE(n.m_externallySet);
  EXPECT_EQ(n.m_recovCountdown, 2); // not counted down
  EXPECT_FALSE(in->m_inputBlocked); // the input function ran for its marks
  // Its own links give the net input that goes back to the peer.
  EXPECT_DOUBLE_EQ(n.m_netInput, 0.5 - 0.125);
  n.m_actThres = 0.0;
  n.CalcOutput();
  EXPECT_EQ(n.m_output, 0.6);
  EXPECT_EQ(out->GetCurrentValue(), 0.6);

  n.m_actFunc = AF_TAN_H;
  // 1.5 lies outside the -1..1 range of AF_TAN_H, so the peer is sent the cut value 1.0.
  n.SetActivation(1.5, false);
  EXPECT_EQ(publisher->m_sent, std::vector<double>{1.0});

  // Not connected: computes as a local neuron and sends nothing.
  n.m_externalActive = false;
  n.SetActivation(0.5, false);
  EXPECT_EQ(publisher->m_sent.size(), 1u);
  n.m_actSustain = 0.0;
  n.CalcActivation();
  EXPECT_DOUBLE_EQ(n.m_act, std::tanh(1.5));
}

TEST_F(NeuronTest, LeavingAWeblinkRoleDestroysItsPublisher) {
  bool published = false, external = false;
  {
    CNeuron n;
    n.SetWeblinkMode(1);
    EXPECT_FALSE(n.m_neuronPublisher); // the mode alone creates none
    n.m_neuronPublisher = std::make_unique<CFakeNeuronPublisher>(&published);
    // Setting the same mode again is no change of role and must keep the publisher; leaving the
    // mode destroys it.
    n.SetWeblinkMode(1);
    EXPECT_FALSE(published);
    n.SetWeblinkMode(0);
    EXPECT_TRUE(published);
    EXPECT_EQ(n.m_weblinkMode, 0);

    n.m_extNeuronPublisher = std::make_unique<CFakeExtPublisher>(&external);
    n.SetWeblinkMode(2);
    // A copy takes over the mode but not the publisher, which has a single owner. It therefore has
    // to get a publisher of its own.
    CNeuron copy(n);
    EXPECT_EQ(copy.m_weblinkMode, 2);
    EXPECT_FALSE(copy.m_extNeuronPublisher);
    n.SetWeblinkMode(1);
    EXPECT_TRUE(external);
  }
  external = false;
  {
    CNeuron n;
    n.m_extNeuronPublisher = std::make_unique<CFakeExtPublisher>(&external);
    n.SetWeblinkMode(2);
  }
  EXPECT_TRUE(external); // the destructor ends the role
}

//===----------------------------------------------------------------------===//
// Program launch
//===----------------------------------------------------------------------===//

/// A temporary folder with a program that writes its arguments, one a line,
/// into the file named by its first argument.
class LaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each test gets its own folder.
    char pattern[] = "/tmp/kv-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_program = m_folder + "/echo-args";
    WriteProgram(m_program);
    SetLoadedNetLaunchConsent(false);
  }
  void TearDown() override {
    SetLoadedNetLaunchConsent(false);
    // rmdir removes only an empty folder, so a file name that a new test creates there must be
    // added to this list.
    for (const char *name : {"/echo-args", "/xdg-open", "/out", "/out.tmp", "/opened"})
      ::unlink((m_folder + name).c_str());
    ::rmdir(m_folder.c_str());
  }

  static void WriteProgram(const std::string &path) {
    std::ofstream script(path);
    // The script writes to a .tmp file and then renames it. A rename within one folder is atomic,
    // so whoever sees the final name also sees the complete content.
    script << "#!/bin/sh\nout=\"$1\"\nshift\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
              "mv \"$out.tmp\" \"$out\"\n";
    // Closed before anyone starts the script: the text must be fully written, and Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    ::chmod(path.c_str(), 0755);
  }

  /// Waits for \p path (until a hang is certain) and returns its lines.
  static std::vector<std::string> WaitForLines(const std::string &path) {
    // Waiting for the name to appear is enough, because the scripts rename their output into place
    // once it is complete.
    WaitUntilHangBound([&] { return ::access(path.c_str(), F_OK) == 0; });
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Collects a direct child by its pid and requires exit status 0. A failed ASSERT here returns
  // from this helper, not from the calling test.
  static void Wait(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string m_folder;
  std::string m_program;
};

TEST(LaunchArgumentsTest, SplitsLikeACommandLineWithoutAShell) {
  struct SCase {
    const char *text;
    std::vector<std::string> args;
  };
  // Double quotes group text and are dropped, even within a word, and an empty pair gives an empty
  // argument. A backslash escapes a double quote but stays literal elsewhere, so Windows paths
  // survive. Single quotes and shell characters have no meaning, and an unterminated quote runs to
  // the end.
  const std::vector<SCase> cases = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"b c\" d", {"b c", "d"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"C:\\dir\\file", {"C:\\dir\\file"}},
      {"$HOME;ls|cat `x` *", {"$HOME;ls|cat", "`x`", "*"}},
      {"\"unterminated quote", {"unterminated quote"}},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(SplitLaunchArguments(c.text), c.args) << c.text;
}

TEST_F(LaunchTest, ProgramGetsItsArgumentsVerbatimWithoutAShell) {
  std::string out = m_folder + "/out";
  // Long enough to reveal an argument being cut off at a fixed buffer size.
  std::string longArgument(5000, 'x');
  pid_t pid = -1;
  ASSERT_TRUE(LaunchExternalProgram(
      m_program, "\"" + out + "\" \"b c\" '$HOME' ;ls $(id) " + longArgument, &pid));
  Wait(pid);
  std::vector<std::string> expected = {"b c", "'$HOME'", ";ls", "$(id)", longArgument};
  EXPECT_EQ(WaitForLines(out), expected);
}

TEST_F(LaunchTest, RefusesWhatCannotBeStarted) {
  EXPECT_FALSE(LaunchExternalProgram("", ""));
  // The lengths are passed explicitly because a string built from the literal alone would end at
  // the NUL. Program arguments are C strings, so starting such text would silently drop what
  // follows the NUL.
  EXPECT_FALSE(LaunchExternalProgram(m_program, std::string("a\0b", 3)));
  EXPECT_FALSE(LaunchExternalProgram(std::string("/bin/true\0x", 11), ""));
}

TEST_F(LaunchTest, NamesFoundOnPathAreRunAndOtherNamesAreOpened) {
  // A fake opener that records its arguments, in a folder that comes first
  // on PATH.
  std::string opened = m_folder + "/opened";
  {
    std::ofstream script(m_folder + "/xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << opened << ".tmp\"\n"
           << "mv \"" << opened << ".tmp\" \"" << opened << "\"\n";
  }
  ::chmod((m_folder + "/xdg-open").c_str(), 0755);
  const char *oldPath = std::getenv("PATH");
  // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
  std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", (m_folder + ":" + savedPath).c_str(), 1);

  std::string out = m_folder + "/out";
  pid_t pid = -1;
  // "echo-args" is on PATH: started directly with its arguments.
  EXPECT_TRUE(LaunchExternalProgram("echo-args", "\"" + out + "\" one", &pid));
  Wait(pid);
  EXPECT_EQ(WaitForLines(out), std::vector<std::string>{"one"});

  // A document or address goes to the opener as its only argument; a name
  // that looks like an option becomes a relative path.
  struct SCase {
    std::string name;
    std::string argument;
  };
  const SCase cases[] = {
      {m_folder + "/no such document.txt", m_folder + "/no such document.txt"},
      {"https://example.invalid/a b", "https://example.invalid/a b"},
      {"-n", "./-n"},
      {"README", "README"},
  };
  // The record of the previous case is deleted first; otherwise WaitForLines would find the old
  // file and compare stale arguments.
  for (const SCase &c : cases) {
    ::unlink(opened.c_str());
    EXPECT_TRUE(LaunchExternalProgram(c.name, "ignored arguments", &pid));
    Wait(pid);
    EXPECT_EQ(WaitForLines(opened), std::vector<std::string>{c.argument});
  }
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(LaunchTest, FiringNeuronLaunchesItsProgramWhenConsentAllows) {
  std::string out = m_folder + "/out";
  CNeuron n;
  n.m_neuronType = NT_INPUT;
  n.m_launchOnFire = true;
  n.m_launchProgram = m_program;
  n.m_launchArguments = "\"" + out + "\" fired";

  // Settings from a file: nothing starts until consent.
  n.m_launchNeedsConsent = true;
  EXPECT_FALSE(n.LaunchProgram());
  SetLoadedNetLaunchConsent(true);
  // The process-wide consent does not clear the neuron's own mark. It is withdrawn again, so the
  // launch below rests on GrantLaunchConsent for this neuron alone.
  EXPECT_TRUE(n.NeedsLaunchConsent());
  SetLoadedNetLaunchConsent(false);
  n.GrantLaunchConsent();

  n.SetActivation(0.0, false);
  n.CalcActivation();
  n.CalcOutput(); // output 0: no launch
  n.SetActivation(1.0, false);
  n.CalcActivation();
  n.CalcOutput();
  // A launch by firing hands no pid to the test, so it waits for the program's output file instead
  // of the process.
  EXPECT_EQ(WaitForLines(out), std::vector<std::string>{"fired"});
  ReapLaunchedPrograms();
}

TEST_F(LaunchTest, ProcessWideConsentLetsLoadedNetsLaunch) {
  std::string out = m_folder + "/out";
  CNeuron n;
  n.m_launchOnFire = true;
  n.m_launchProgram = m_program;
  n.m_launchArguments = "\"" + out + "\" setting";
  n.m_launchNeedsConsent = true;
  // The neuron's own mark stays set; the process-wide consent alone lets the direct call succeed,
  // with no firing involved.
  SetLoadedNetLaunchConsent(true);
  EXPECT_TRUE(n.LaunchProgram());
  EXPECT_EQ(WaitForLines(out), std::vector<std::string>{"setting"});
  ReapLaunchedPrograms();
}

} // namespace
