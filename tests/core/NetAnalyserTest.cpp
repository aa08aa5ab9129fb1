// Tests of CNetAnalyser: the figures it counts on small nets, the layer and
// SOFTMAX counts, the parameter and leakage checks, and its recount and reset
// by the net's structure analysis.

#include "core/NetAnalyser.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The negated largest finite float, spelled out as a double so that it can be compared exactly. It
// is the expected lower bound for activation functions that have no finite minimum of their own.
constexpr double kLowestFloat = -3.4028234663852886e38;

/// A net under test with a builder; chains are built with the input
/// neurons' sustain at 1 so that only what a test sets counts as sustain.
class NetAnalyserTest : public testing::Test {
protected:
  CNeuronNet m_net;
  // Declared after m_net because members are initialised in declaration order and the builder is
  // constructed from the net.
  CNetBuilder m_build{m_net};

  CNeuron *Input() {
    CNeuron *neuron = m_build.Neuron(NT_INPUT);
    // An input neuron is neutral at sustain 1 and a hidden neuron at 0: NetAnalyserSustainTest
    // expects 0.99 on an input, or 0.01 on a hidden neuron, to count as sustain.
    neuron->m_actSustain = 1.0;
    return neuron;
  }
  CNeuron *Hidden() { return m_build.Neuron(NT_HIDDEN); }
  CNeuron *Output() { return m_build.Neuron(NT_OUTPUT); }

  /// input -> hidden -> output; returns the hidden neuron.
  CNeuron *Chain() {
    // The creation order fixes the positions in GetNeurons(): input 0, hidden 1, output 2. Several
    // tests fetch the input and output by these indices, so keep the order when changing the
    // chain.
    CNeuron *in = Input();
    CNeuron *hidden = Hidden();
    CNeuron *out = Output();
    m_build.Link(in, hidden);
    m_build.Link(hidden, out);
    return hidden;
  }

  /// Analyses the structure and returns the net's analyser.
  const CNetAnalyser &Analysed() {
    // Runs without a list for collected elements. The returned reference is to the net's own
    // analyser, so it shows the new figures after a later recount. Tests that change neurons after
    // a first analysis call ResetStructure() before coming here again.
    m_net.AnalyseStructure(nullptr, true);
    return m_net.GetAnalyser();
  }
};

TEST_F(NetAnalyserTest, EmptyNetCountsNothing) {
  // A separate analyser over the net instead of the net's own one, so that its state before the
  // first Analyse() can be checked.
  CNetAnalyser analyser(m_net);
  EXPECT_FALSE(analyser.m_valid);
  analyser.Analyse();
  EXPECT_TRUE(analyser.m_valid);
  // Valid and empty are independent: an analysed net without neurons is both, which differs from
  // an analyser that has not counted yet.
  EXPECT_TRUE(analyser.m_empty);
  EXPECT_EQ(analyser.m_neuronCount, 0u);
  EXPECT_EQ(analyser.m_linkCount, 0u);
  EXPECT_EQ(analyser.m_layerCount, 0u);
  EXPECT_EQ(analyser.m_outputHistorySize, 0u);
  // -1 means that no neuron with a leakage was found; 0 could not be told apart from a real
  // setting.
  EXPECT_EQ(analyser.m_leakage, -1.0);
  EXPECT_FALSE(analyser.m_firingModelNeeded);
}

TEST_F(NetAnalyserTest, CountsASimpleChain) {
  Chain();
  const CNetAnalyser &a = Analysed();
  ASSERT_TRUE(a.m_valid);
  EXPECT_FALSE(a.m_empty);
  EXPECT_EQ(a.m_neuronCount, 3u);
  EXPECT_EQ(a.m_inputCount, 1u);
  EXPECT_EQ(a.m_hiddenCount, 1u);
  EXPECT_EQ(a.m_outputCount, 1u);
  EXPECT_EQ(a.m_linkCount, 2u);
  EXPECT_EQ(a.m_maxLinkLength, 1u);
  EXPECT_EQ(a.m_outputHistorySize, 3u); // 1 + 1 + 1 for the output neuron
  EXPECT_EQ(a.m_maxInputLinks, 1u);
  EXPECT_EQ(a.m_maxRecoveryTime, 1u);
  EXPECT_EQ(a.m_layerCount, 3u); // input, hidden 0, output
  EXPECT_EQ(a.m_softmaxLayerCount, 0u);
  EXPECT_EQ(a.m_logisticSteepness, 3.0);
  EXPECT_EQ(a.m_leakage, -1.0);
  // Copied into a vector so that the whole table is compared at once: a flag wrongly set for any
  // other function fails the test as well as a missing LOGISTIC flag.
  std::vector<bool> used(a.m_functionUsed.begin(), a.m_functionUsed.end());
  std::vector<bool> onlyLogistic(CNetAnalyser::kActFuncCount, false);
  onlyLogistic[AF_LOGISTIC] = true;
  EXPECT_EQ(used, onlyLogistic);
  EXPECT_FALSE(a.m_sustainUsed);
  EXPECT_FALSE(a.m_fireThresholdsUsed);
  EXPECT_FALSE(a.m_fireLevelNotActivation);
  EXPECT_FALSE(a.m_nonSumInputUsed);
  EXPECT_FALSE(a.m_parametersDiffer);
  EXPECT_FALSE(a.m_firingModelNeeded);
}

TEST_F(NetAnalyserTest, IsolatedNeuronCountsOnlyAsNeuron) {
  Chain();
  CNeuron *isolated = Hidden();
  // Each value set here would change one of the figures checked below if the neuron were counted,
  // for example recovery time 9 would raise the maximum from 1.
  isolated->m_outputFireLevel = OFL_1;
  isolated->m_inputFunc = IF_RAND;
  isolated->m_actFunc = AF_TAN_H;
  isolated->m_actSustain = 0.5;
  isolated->m_outputRecovTime = 9;
  const CNetAnalyser &a = Analysed();
  // Precondition of the checks that follow: without any link the neuron must land in the isolated
  // list, otherwise they would test something else.
  ASSERT_EQ(isolated->m_layerIndex, LI_ISOLATED);
  EXPECT_EQ(a.m_neuronCount, 4u);
  // The total includes the isolated neuron (4), but the counts by type leave it out (1 + 1 + 1).
  EXPECT_EQ(a.m_inputCount + a.m_hiddenCount + a.m_outputCount, 3u);
  EXPECT_EQ(a.m_outputHistorySize, 3u);
  EXPECT_EQ(a.m_maxRecoveryTime, 1u);
  EXPECT_FALSE(a.m_functionUsed[AF_TAN_H]);
  EXPECT_FALSE(a.m_fireLevelNotActivation);
  EXPECT_FALSE(a.m_randInputUsed);
  EXPECT_FALSE(a.m_sustainUsed);
}

TEST_F(NetAnalyserTest, ContextNeuronCountsAsHiddenAndAddsALayer) {
  CNeuron *hidden = Chain();
  CNeuron *context = Hidden(); // output links, no input links
  m_build.Link(context, hidden);
  const CNetAnalyser &a = Analysed();
  ASSERT_EQ(context->m_layerIndex, LI_CONTEXT);
  EXPECT_EQ(a.m_hiddenCount, 2u);
  // The input layer, the context list, hidden layer 0 and the output layer make four. The hidden
  // neuron now has two input links, one from the input and one from the context neuron.
  EXPECT_EQ(a.m_layerCount, 4u);
  EXPECT_EQ(a.m_maxInputLinks, 2u);
}

TEST_F(NetAnalyserTest, LinkLengthsSetHistoryAndFiringModel) {
  CNeuron *in = Input();
  CNeuron *hidden = Hidden();
  CNeuron *out = Output();
  m_build.Link(in, hidden, 0.5, 3);
  m_build.Link(in, out, 0.5, 2);
  m_build.Link(hidden, out, 0.5, 1);
  const CNetAnalyser &a = Analysed();
  EXPECT_EQ(a.m_linkCount, 3u);
  EXPECT_EQ(a.m_maxLinkLength, 3u);
  // A neuron adds the length of its longest output link, and the output neuron without links adds
  // 1. The input contributes max(3, 2) = 3, the hidden neuron 1 and the output 1, giving 5; adding
  // up all link lengths would give 6.
  EXPECT_EQ(a.m_outputHistorySize, 3u + 1u + 1u);
  // A link longer than 1 is enough to need the firing model, even though the fire level is still
  // the activation, as the next check confirms.
  EXPECT_TRUE(a.m_firingModelNeeded);
  EXPECT_FALSE(a.m_fireLevelNotActivation);
}

TEST_F(NetAnalyserTest, NeuronFlags) {
  CNeuron *hidden = Chain();
  CNeuron *in = m_net.GetNeurons()[0];
  CNeuron *out = m_net.GetNeurons()[2];
  in->m_useNormalization = true;
  out->m_useNormalization = true;
  hidden->m_outputRecovTime = 4;
  hidden->m_inputFunc = IF_MAX;
  const CNetAnalyser &a = Analysed();
  EXPECT_TRUE(a.m_inputNormalizationUsed);
  EXPECT_TRUE(a.m_outputNormalizationUsed);
  EXPECT_EQ(a.m_maxRecoveryTime, 4u);
  // IF_MAX is a non-sum input function but not a random one, so the two flags must be told apart.
  EXPECT_TRUE(a.m_nonSumInputUsed);
  EXPECT_FALSE(a.m_randInputUsed);

  hidden->m_inputFunc = IF_RAND;
  hidden->m_outputFireLevel = OFL_1;
  // Refers to the same analyser as a, so after the reset and the second analysis below it shows
  // the recounted figures.
  const CNetAnalyser &b = m_net.GetAnalyser();
  // The structure is still valid from the first analysis; the reset makes the next one count the
  // changed hidden neuron.
  m_net.ResetStructure(false, false);
  Analysed();
  EXPECT_TRUE(b.m_randInputUsed);
  EXPECT_TRUE(b.m_fireLevelNotActivation);
  EXPECT_TRUE(b.m_firingModelNeeded);
}

struct SSustainCase {
  const char *name;
  double inputSustain;
  double hiddenSustain;
  bool used;
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class NetAnalyserSustainTest : public NetAnalyserTest,
                               public testing::WithParamInterface<SSustainCase> {};

TEST_P(NetAnalyserSustainTest, Sustain) {
  CNeuron *hidden = Chain();
  m_net.GetNeurons()[0]->m_actSustain = GetParam().inputSustain;
  hidden->m_actSustain = GetParam().hiddenSustain;
  EXPECT_EQ(Analysed().m_sustainUsed, GetParam().used);
}

// The lambda turns the name field into the test's suffix, so names must be unique within the suite
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, NetAnalyserSustainTest,
                         testing::Values(SSustainCase{"None", 1.0, 0.0, false},
                                         SSustainCase{"InputBelowOne", 0.99, 0.0, true},
                                         SSustainCase{"HiddenAboveZero", 1.0, 0.01, true}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// The thresholds count as used when at least one of them lies above the lowest activation of the
// function; being equal to it is not enough.
struct SThresholdCase {
  const char *name;
  uint8_t actFunc;
  double low;
  double high;
  bool used;
};

class NetAnalyserThresholdTest : public NetAnalyserTest,
                                 public testing::WithParamInterface<SThresholdCase> {};

TEST_P(NetAnalyserThresholdTest, FireThresholdAboveLowestActivation) {
  // In LogisticHighAbove the low threshold equals the minimum 0, but the high one at 0.1 exceeds
  // it. In TanhAboveMinusOne it is the other way round: low -0.5 is above -1 while high is at it.
  // Either is enough.
  CNeuron *hidden = Chain();
  hidden->m_actFunc = GetParam().actFunc;
  hidden->m_fireThresLow = GetParam().low;
  hidden->m_fireThresHi = GetParam().high;
  const CNetAnalyser &a = Analysed();
  EXPECT_EQ(a.m_fireThresholdsUsed, GetParam().used);
  // The chain has links of length 1 and the default fire level, so a threshold in use is what
  // decides about the firing model here.
  EXPECT_EQ(a.m_firingModelNeeded, GetParam().used);
}

// For AF_IDENTICAL even -1e30 is above the minimum, so the thresholds count as used unless they
// are at the lowest float itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetAnalyserThresholdTest,
    testing::Values(SThresholdCase{"LogisticAtZero", AF_LOGISTIC, 0.0, 0.0, false},
                    SThresholdCase{"LogisticBelowZero", AF_LOGISTIC, -0.5, -0.5, false},
                    SThresholdCase{"LogisticHighAbove", AF_LOGISTIC, 0.0, 0.1, true},
                    SThresholdCase{"TanhAboveMinusOne", AF_TAN_H, -0.5, -1.0, true},
                    SThresholdCase{"TanhAtMinusOne", AF_TAN_H, -1.0, -1.0, false},
                    SThresholdCase{"IdenticalAnyFinite", AF_IDENTICAL, -1e30, -1e30, true},
                    SThresholdCase{"IdenticalAtLowest", AF_IDENTICAL, kLowestFloat, kLowestFloat,
                                   false}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(NetAnalyserLowestActivationTest, EveryFunction) {
  // Indexed by the numeric value of the activation function, so the entries must stay in that
  // order.
  const double expected[] = {0.0,          kLowestFloat, kLowestFloat, -1.0,         0.0,
                             -1.0,         kLowestFloat, kLowestFloat, 0.0,          kLowestFloat,
                             0.0,          -1.0,         kLowestFloat, kLowestFloat, -1.0};
  // The bound must match the number of entries in expected; a larger one would read past the end
  // of the array.
  for (unsigned f = 0; f < 15; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(CNetAnalyser::LowestActivation(uint8_t(f)), expected[f]);
  }
  // A number that names no function falls back to -1.
  EXPECT_EQ(CNetAnalyser::LowestActivation(255), -1.0);
}

// The expected stored value is the first non-zero parameter in net order. With 3 and 2 the
// analyser keeps 3 and reports a difference; with 0 and 2 the zero is skipped, so 2 is stored and
// nothing differs.
struct SParameterCase {
  const char *name;
  uint8_t actFunc;
  double first;
  double second;
  bool differ;
  double stored;
};

class NetAnalyserParameterTest : public NetAnalyserTest,
                                 public testing::WithParamInterface<SParameterCase> {};

/// Sets the parameter of \p neuron's function to \p value.
void SetParameter(CNeuron *neuron, double value) {
  // Picks the field by the neuron's current function, so m_actFunc must be set before this is
  // called. Functions without a case of their own end up writing the ELU parameter.
  switch (neuron->m_actFunc) {
  case AF_LOGISTIC:
    neuron->m_expLogistic = value;
    break;
  case AF_TAN_H:
    neuron->m_parmTanHyp = value;
    break;
  case AF_BIN_DIFF:
    neuron->m_binDiffSlope = value;
    break;
  default:
    neuron->m_alphaElu = value;
    break;
  }
}

// The counterpart of SetParameter() on the analyser's side; a new function under test needs a case
// in both.
double StoredParameter(const CNetAnalyser &a, uint8_t actFunc) {
  switch (actFunc) {
  case AF_LOGISTIC:
    return a.m_logisticSteepness;
  case AF_TAN_H:
    return a.m_tanhSteepness;
  case AF_BIN_DIFF:
    return a.m_binDiffSlope;
  default:
    return a.m_eluAlpha;
  }
}

TEST_P(NetAnalyserParameterTest, TwoHiddenNeurons) {
  const SParameterCase &c = GetParam();
  CNeuron *in = Input();
  CNeuron *first = Hidden();
  CNeuron *second = Hidden();
  CNeuron *out = Output();
  for (CNeuron *hidden : {first, second}) {
    m_build.Link(in, hidden);
    m_build.Link(hidden, out);
    hidden->m_actFunc = c.actFunc;
  }
  // Follows the loop because SetParameter() depends on the function assigned there. The neuron
  // called first was also created first, which decides whose value is stored.
  SetParameter(first, c.first);
  SetParameter(second, c.second);
  // The input and output neurons keep LOGISTIC with steepness 3: give them
  // another function so that only the two hidden neurons count.
  in->m_actFunc = AF_IDENTICAL;
  out->m_actFunc = AF_IDENTICAL;
  const CNetAnalyser &a = Analysed();
  EXPECT_EQ(a.m_parametersDiffer, c.differ);
  EXPECT_EQ(StoredParameter(a, c.actFunc), c.stored);
  EXPECT_TRUE(a.m_functionUsed[c.actFunc]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetAnalyserParameterTest,
    testing::Values(SParameterCase{"LogisticDiffer", AF_LOGISTIC, 3.0, 2.0, true, 3.0},
                    SParameterCase{"LogisticSame", AF_LOGISTIC, 2.0, 2.0, false, 2.0},
                    SParameterCase{"LogisticZeroFirst", AF_LOGISTIC, 0.0, 2.0, false, 2.0},
                    SParameterCase{"LogisticZeroSecond", AF_LOGISTIC, 2.0, 0.0, false, 2.0},
                    SParameterCase{"TanhDiffer", AF_TAN_H, 1.0, 2.0, true, 1.0},
                    SParameterCase{"BinDiffDiffer", AF_BIN_DIFF, 100.0, 50.0, true, 100.0},
                    SParameterCase{"EluDiffer", AF_ELU, 1.0, 0.5, true, 1.0},
                    SParameterCase{"EluSame", AF_ELU, 0.5, 0.5, false, 0.5}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(NetAnalyserTest, LeakageOfTheFirstLeakyNeuron) {
  CNeuron *in = Input();
  CNeuron *relu = Hidden();
  CNeuron *ident = Hidden();
  CNeuron *out = Output();
  for (CNeuron *hidden : {relu, ident}) {
    m_build.Link(in, hidden);
    m_build.Link(hidden, out);
  }
  relu->m_actFunc = AF_RELU;
  relu->m_leakage = 0.02;
  ident->m_actFunc = AF_IDENTICAL_M11;
  ident->m_leakage = 0.02;
  out->m_actFunc = AF_SOFTPLUS; // no leakage
  out->m_leakage = 0.5;
  const CNetAnalyser &a = Analysed();
  // The output's 0.5 must be ignored since SOFTPLUS takes no leakage; if it were counted, the
  // leakages would differ.
  EXPECT_EQ(a.m_leakage, 0.02);
  EXPECT_FALSE(a.m_leakageDiffers);

  ident->m_leakage = 0.03;
  m_net.ResetStructure(false, false);
  EXPECT_TRUE(Analysed().m_leakageDiffers);
}

TEST_F(NetAnalyserTest, SoftmaxLayers) {
  CNeuron *hidden = Chain();
  CNeuron *in = m_net.GetNeurons()[0];
  CNeuron *out = m_net.GetNeurons()[2];
  in->m_actFunc = AF_SOFTMAX; // the input layer does not count
  EXPECT_EQ(Analysed().m_softmaxLayerCount, 0u);
  hidden->m_actFunc = AF_SOFTMAX;
  out->m_actFunc = AF_SOFTMAX;
  m_net.ResetStructure(false, false);
  const CNetAnalyser &a = Analysed();
  EXPECT_EQ(a.m_softmaxLayerCount, 2u);
  // All three neurons now use SOFTMAX. The first analysis still saw LOGISTIC in the hidden and
  // output neurons, so this also shows that the function table is cleared before a recount.
  EXPECT_FALSE(a.m_functionUsed[AF_LOGISTIC]);
  EXPECT_TRUE(a.m_functionUsed[AF_SOFTMAX]);
}

//===----------------------------------------------------------------------===//
// Recount and reset by the net
//===----------------------------------------------------------------------===//

TEST_F(NetAnalyserTest, ResetClearsAndAnalyseRecountsOnce) {
  Chain();
  CNetAnalyser &a = m_net.GetAnalyser();
  ASSERT_EQ(Analysed().m_neuronCount, 3u);

  m_net.ResetStructure(false, false);
  EXPECT_FALSE(a.m_valid);
  // A reset analyser is empty and not valid, whereas an analysed empty net is empty and valid.
  EXPECT_TRUE(a.m_empty);
  EXPECT_EQ(a.m_neuronCount, 0u);
  EXPECT_EQ(a.m_linkCount, 0u);

  // Analysing a net whose structure is not valid runs the structure analysis
  // (which recounts through the same analyser) without counting twice.
  a.Analyse();
  EXPECT_TRUE(m_net.IsStructureValid());
  EXPECT_TRUE(a.m_valid);
  // Counting twice would give 6 neurons and 4 links.
  EXPECT_EQ(a.m_neuronCount, 3u);
  EXPECT_EQ(a.m_linkCount, 2u);
  EXPECT_EQ(a.m_layerCount, 3u);
}

TEST_F(NetAnalyserTest, AddingAnElementClearsTheFigures) {
  Chain();
  ASSERT_TRUE(Analysed().m_valid);
  // Adding a neuron is enough to invalidate the figures, even without linking it or calling
  // ResetStructure().
  Hidden();
  EXPECT_FALSE(m_net.GetAnalyser().m_valid);
}

TEST_F(NetAnalyserTest, RestoringLayersRecounts) {
  Chain();
  Analysed();
  m_net.ResetStructure(false, false); // keeps the layer indices
  ASSERT_FALSE(m_net.GetAnalyser().m_valid);
  // Rebuilds the layers from the kept indices instead of analysing the links anew, and must still
  // bring the analyser up to date.
  m_net.RestoreLayers();
  ASSERT_TRUE(m_net.IsStructureValid());
  const CNetAnalyser &a = m_net.GetAnalyser();
  EXPECT_TRUE(a.m_valid);
  EXPECT_EQ(a.m_hiddenCount, 1u);
  EXPECT_EQ(a.m_layerCount, 3u);
}

} // namespace
