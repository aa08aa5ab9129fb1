//===- BPTeacherTest.cpp - Gradients, error terms and walk rules ----------===//

#include "core/Utilities.h"
#include "tests/training/GradientNets.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

//===----------------------------------------------------------------------===//
// Batch gradients against central finite differences
//===----------------------------------------------------------------------===//

/// Which teacher accumulates, and the signs that turn its accumulators into
/// the derivatives of E: link accumulator = linkSign * dE/dw, threshold
/// accumulator = thresholdSign * dE/dth (learn rate 1).
struct SGradientCase {
  const char *name;
  // A factory rather than an object, so that each parameterised test gets a fresh teacher with no
  // accumulated state from another one.
  std::function<std::unique_ptr<CBPTeacher>()> make;
  // -1 means the accumulator already holds the descending step, +1 that it holds the raw
  // derivative.
  double linkSign;
  double thresholdSign;
};

struct SActCase {
  const char *name;
  uint8_t actFunc;
  // Used as the target wherever a pattern wants a low output. Tanh gets a negative one, which a
  // logistic output could not reach.
  double lowTarget;
  /// Input function of the hidden and output neurons.
  uint8_t inputFunc = IF_SUM;
};

class GradientCheck : public testing::TestWithParam<std::tuple<SGradientCase, SActCase>> {};

/// The central difference of E over the value (weight or threshold) of
/// \p element, changed through SetValue as the teachers change it.
double CentralDifference(CLayeredNet &net, CGraphObj &element) {
  // The truncation error shrinks with h squared (about 1e-10 here) while the rounding error grows
  // as h shrinks (about 1e-16 / 1e-5 = 1e-11), so a much smaller or larger step would cost
  // accuracy.
  const double h = 1e-5;
  const double saved = element.GetValue();
  element.SetValue(saved + h);
  const double plus = net.HalfSquaredError();
  element.SetValue(saved - h);
  const double minus = net.HalfSquaredError();
  // Writes back the saved value instead of adding h again, because rounding would leave the
  // element slightly moved for the next comparison.
  element.SetValue(saved);
  return (plus - minus) / (2.0 * h);
}

void ExpectClose(double actual, double expected, const std::string &what) {
  // A relative tolerance with an absolute floor. Two values near 0.02 may differ by about 2.01e-8;
  // for derivatives near 0 the floor of 1e-10 is what remains, without which tiny rounding
  // differences would fail.
  const double tolerance = 1e-6 * std::max(std::fabs(actual), std::fabs(expected)) + 1e-10;
  EXPECT_NEAR(actual, expected, tolerance) << what;
}

// One batch lesson fills the accumulators while weights and thresholds stay put. The net is then
// still at the point where the gradient was taken, so the finite differences can be measured
// afterwards.
TEST_P(GradientCheck, BatchAccumulatorsAreTheDerivativesOfTheError) {
  const auto &[teacherCase, actCase] = GetParam();
  CLayeredNet net({2, 3, 2}, actCase.actFunc, 11);
  // Starts at layer 1 because the input function under test belongs to neurons that receive links.
  for (size_t l = 1; l < net.Layers().size(); ++l)
    for (CNeuron *n : net.Layers()[l])
      n->m_inputFunc = actCase.inputFunc;
  const double lo = actCase.lowTarget;
  net.AddPattern({0.0, 0.0}, {lo, 0.9});
  net.AddPattern({0.0, 1.0}, {0.8, lo});
  net.AddPattern({1.0, 0.0}, {0.7, 0.2});
  net.AddPattern({1.0, 1.0}, {lo, 0.6});

  std::unique_ptr<CBPTeacher> teacher = teacherCase.make();
  // Online learning would move the weights between patterns, and the sums would no longer be the
  // gradient at one point.
  teacher->m_batch = true;
  // A rate of 1 leaves the accumulated steps unscaled, so that only the sign of the case separates
  // them from the derivative.
  teacher->m_learnRate = 1.0;
  teacher->m_patternSelect = ORDERED;
  net.Attach(*teacher);
  teacher->ResetNeuronTemporaries();
  ASSERT_EQ(teacher->TeachLesson(), TR_OK);

  // Batch learning changed nothing yet; the accumulators hold the sums.
  for (CLink *link : net.m_net.GetLinks())
    ExpectClose(link->GetWeightDeltaSum(),
                teacherCase.linkSign * CentralDifference(net, *link),
                "link " + link->m_sourceNeuron->m_name + "->" + link->m_targetNeuron->m_name);
  // Layer 0 is left out because input neurons get no error term and keep their thresholds.
  for (size_t l = 1; l < net.Layers().size(); ++l)
    for (CNeuron *n : net.Layers()[l])
      ExpectClose(n->m_thresDeltaSum,
                  teacherCase.thresholdSign * CentralDifference(net, *n),
                  "threshold " + n->m_name);
}

// RPROP differs from the others in its link sign only: it sums dE/dw itself, while its threshold
// sum has the same sign as theirs.
const SGradientCase kGradientCases[] = {
    {"BP", [] { return std::make_unique<CBackPropTeacher>(); }, -1.0, -1.0},
    {"BPMomentum", [] { return std::make_unique<CBackPropMomentumTeacher>(); }, -1.0, -1.0},
    {"StdBP", [] { return std::make_unique<CStandardBackPropTeacher>(); }, -1.0, -1.0},
    {"StdBPMomentum", [] { return std::make_unique<CStandardBackPropMomentumTeacher>(); }, -1.0,
     -1.0},
    {"RPROP", [] { return std::make_unique<CRPropTeacher>(); }, 1.0, -1.0},
};

// The last row repeats the logistic case with averaged input, where the derivative must carry the
// same scaling as the forward step. The rows above it keep the default IF_SUM.
const SActCase kActCases[] = {
    {"Logistic", AF_LOGISTIC, 0.1},
    {"TanH", AF_TAN_H, -0.7},
    {"LogisticAveraging", AF_LOGISTIC, 0.1, IF_AVG},
};

// Combine pairs the 5 teachers with the 3 activation cases, giving 15 tests.
INSTANTIATE_TEST_SUITE_P(Teachers, GradientCheck,
                         testing::Combine(testing::ValuesIn(kGradientCases),
                                          testing::ValuesIn(kActCases)),
                         [](const auto &p) {
                           // Joins both names, as in RPROPTanH. GoogleTest needs these names to be
                           // unique and made of letters, digits and underscores, so a new row must
                           // not put a space in its name.
                           return std::string(std::get<0>(p.param).name) +
                                  std::get<1>(p.param).name;
                         });

//===----------------------------------------------------------------------===//
// Target mapping
//===----------------------------------------------------------------------===//

struct SMapCase {
  // min and max are the neuron's normalisation range, target is a value in lesson units, and
  // expected is that value in activation units.
  const char *what;
  uint8_t actFunc;
  double min, max, target, expected;
};

TEST(BPTeacherTarget, MapsTheNormalisationRangeOntoTheActivationRange) {
  // The mapping takes the target's fraction of the range and lays it over the activation range.
  // For "tanh mid", 2 in 0..4 is the fraction 0.5, and -1 + 0.5 * 2 gives 0. In the last row 0.5 /
  // 1e-310 would overflow to infinity, so a range that small has to be handled like an empty one.
  const SMapCase cases[] = {
      {"logistic mid", AF_LOGISTIC, 0.0, 10.0, 5.0, 0.5},
      {"logistic top", AF_LOGISTIC, -2.0, 2.0, 2.0, 1.0},
      {"tanh bottom", AF_TAN_H, 0.0, 4.0, 0.0, -1.0},
      {"tanh mid", AF_TAN_H, 0.0, 4.0, 2.0, 0.0},
      {"identical low -1", AF_IDENTICAL, 10.0, 20.0, 15.0, 0.0},
      {"min euclid low -1", AF_MIN_EUCLID_DIST, 0.0, 1.0, 0.0, -1.0},
      {"identical -1..1", AF_IDENTICAL_M11, 0.0, 1.0, 1.0, 1.0},
      {"relu low 0", AF_RELU, 0.0, 4.0, 1.0, 0.25},
      // An empty range has no scale: every target maps onto the low end.
      {"empty range logistic", AF_LOGISTIC, 3.0, 3.0, 7.0, 0.0},
      {"empty range tanh", AF_TAN_H, 3.0, 3.0, 3.0, -1.0},
      {"denormal range", AF_TAN_H, 0.0, 1e-310, 0.5, -1.0},
  };
  for (const SMapCase &c : cases) {
    CNeuron n;
    n.m_actFunc = c.actFunc;
    n.m_useNormalization = true;
    n.m_normRangeLow = c.min;
    n.m_normRangeHigh = c.max;
    EXPECT_DOUBLE_EQ(CBPTeacher::MapTarget(n, c.target), c.expected) << c.what;
    // Without normalisation the target must come through unchanged to the last bit, hence
    // EXPECT_EQ rather than the tolerant comparison above.
    n.m_useNormalization = false;
    EXPECT_EQ(CBPTeacher::MapTarget(n, c.target), c.target) << c.what;
  }
}

//===----------------------------------------------------------------------===//
// The pattern step on a small net
//===----------------------------------------------------------------------===//

/// A 2-2-1 LOGISTIC net with one pattern and a teacher attached to it.
class SmallNet : public testing::Test {
protected:
  // The lesson holds a single pattern, so 0 is the only valid pattern index in these tests. The
  // engine is seeded to make later random draws repeatable.
  SmallNet() : m_net({2, 2, 1}, AF_LOGISTIC, 5) {
    m_net.AddPattern({1.0, 0.5}, {0.9});
    g_randomEngine.seed(7);
  }

  CNeuron *Out() { return m_net.Outputs()[0]; }
  CNeuron *Hidden(size_t i) { return m_net.Layers()[1][i]; }
  // Gives the first link found, or null when the two neurons are not linked. The tests use the
  // result unchecked, so they must ask for neurons in adjacent, connected layers.
  CLink *LinkBetween(CNeuron *source, CNeuron *target) {
    for (CLink *link : source->m_outputLinks)
      if (link->m_targetNeuron == target)
        return link;
    return nullptr;
  }

  CLayeredNet m_net;
};

TEST_F(SmallNet, NormalisingOutputWithAnEmptyRangeTrainsTowardsTheLowEnd) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  Out()->m_useNormalization = true;
  // With both ends equal the target maps onto the low end of the logistic range, 0, whatever the
  // pattern says.
  Out()->m_normRangeLow = Out()->m_normRangeHigh = 2.0;
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  const double a = Out()->m_act;
  // The slope of a logistic function of steepness 3, written in terms of its own output: a = 0.5
  // gives 0.75.
  const double f = a * 3.0 * (1.0 - a);
  // Dividing by the range width of 0 would show up here as NaN or infinity.
  EXPECT_TRUE(std::isfinite(Out()->m_errorSignal));
  EXPECT_DOUBLE_EQ(Out()->m_errorSignal, f * (0.0 - a));
}

TEST_F(SmallNet, OutputErrorTermAndOnlineChangesFollowThePlainRules) {
  CBackPropTeacher teacher;
  teacher.m_learnRate = 0.25;
  m_net.Attach(teacher);
  CLink *hOut = LinkBetween(Hidden(0), Out());
  CLink *inH = LinkBetween(m_net.Inputs()[0], Hidden(0));
  // Weights and thresholds are saved first because online teaching overwrites them within the
  // step, and the expected values are built from the old ones.
  const double wHOut = hOut->GetOwnWeight();
  const double wInH = inH->GetOwnWeight();
  const double thOut = Out()->m_actThres;
  const double thH = Hidden(0)->m_actThres;

  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);

  const double a = Out()->m_act;
  // Slope times the gap to the target. For a = 0.6 this is 0.72 * 0.3 = 0.216, and the threshold
  // then falls by 0.25 * 0.216 = 0.054. The comparisons are exact, so the expected expressions
  // must keep the order of operations used by the teacher.
  const double dOut = (a * 3.0 * (1.0 - a)) * (0.9 - a);
  EXPECT_EQ(Out()->m_errorSignal, dOut);
  // The threshold moves against the error term, while the weight below moves with it: an output
  // that is too low gets a lower threshold.
  EXPECT_EQ(Out()->m_actThres, thOut - 0.25 * dOut);
  const double x = hOut->GetCurrentValue();
  EXPECT_EQ(hOut->GetOwnWeight(), wHOut + 0.25 * x * dOut * 1.0);
  // The hidden error term uses the weight before its change.
  const double h = Hidden(0)->m_act;
  // wHOut is the weight saved before the step. Taking the updated weight would give a different
  // error term, which the exact comparison would show.
  const double dH = (h * 3.0 * (1.0 - h)) * (0.0 + wHOut * dOut);
  EXPECT_EQ(Hidden(0)->m_errorSignal, dH);
  EXPECT_EQ(Hidden(0)->m_actThres, thH - 0.25 * dH);
  // The first 1.0 is the value of the first input in the pattern, which the link carries.
  EXPECT_EQ(inH->GetOwnWeight(), wInH + 0.25 * 1.0 * dH * 1.0);
  // Plain online changes leave the change records alone.
  EXPECT_EQ(hOut->GetLastWeightDelta(), 0.0);
  EXPECT_EQ(Out()->m_lastThresDelta, 0.0);
}

TEST_F(SmallNet, BatchApplicationRecordsTheAppliedSums) {
  CBackPropTeacher teacher;
  teacher.m_batch = true;
  m_net.Attach(teacher);
  CLink *hOut = LinkBetween(Hidden(0), Out());
  const double w = hOut->GetOwnWeight();
  ASSERT_EQ(teacher.TeachLesson(), TR_OK);
  const double sum = hOut->GetWeightDeltaSum();
  const double thSum = Out()->m_thresDeltaSum;
  EXPECT_NE(sum, 0.0);
  // The lesson only gathers; the weight must not move before ApplyBatchChanges.
  EXPECT_EQ(hOut->GetOwnWeight(), w);
  // Applying adds the sum to the weight, keeps it as the last change and clears it. A sum left in
  // place would be applied a second time after the next lesson.
  teacher.ApplyBatchChanges();
  EXPECT_EQ(hOut->GetOwnWeight(), w + sum);
  EXPECT_EQ(hOut->GetLastWeightDelta(), sum);
  EXPECT_EQ(hOut->GetWeightDeltaSum(), 0.0);
  EXPECT_EQ(Out()->m_lastThresDelta, thSum);
  EXPECT_EQ(Out()->m_thresDeltaSum, 0.0);
}

TEST_F(SmallNet, LockedOutputKeepsItsThresholdButPropagatesItsErrorTerm) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  // The lock protects the neuron's own threshold only. The hidden neurons still need its error
  // term to build theirs.
  Out()->m_locked = true;
  const double th = Out()->m_actThres;
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(Out()->m_actThres, th);
  EXPECT_NE(Out()->m_errorSignal, 0.0);
  EXPECT_NE(Hidden(0)->m_errorSignal, 0.0);
}

TEST_F(SmallNet, InputNeuronsGetNoErrorTermButTheirLinksAreTrained) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  CNeuron *in = m_net.Inputs()[0];
  // A marker value: had the walk computed an error term for the input neuron, 123 would be
  // overwritten.
  in->m_errorSignal = 123.0;
  in->m_actThres = 0.0;
  CLink *inH = LinkBetween(in, Hidden(1));
  const double w = inH->GetOwnWeight();
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(in->m_errorSignal, 123.0);
  EXPECT_EQ(in->m_actThres, 0.0);
  // Links are trained from their source's side, so the walk has to visit input neurons even though
  // it gives them no error term.
  EXPECT_NE(inH->GetOwnWeight(), w);
}

TEST_F(SmallNet, IgnoredOutputsSkipTheBackwardWalkButCountTheRepetition) {
  CBackPropTeacher teacher;
  teacher.m_patternReps = 2;
  m_net.Attach(teacher);
  Out()->m_useActIgnoreVal = true;
  Out()->m_actIgnoreVal = 0.9; // the pattern's target
  Out()->m_errorSignal = 5.0;
  // 5 and 7 are markers. The ignored output is reset to 0, while the hidden neuron keeps its 7
  // because the backward walk never reaches it.
  Hidden(0)->m_errorSignal = 7.0;
  const double th = Hidden(0)->m_actThres;
  const uint64_t steps = m_net.m_net.GetThinkStepCount();
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  // Both repetitions still run their think step, so ignoring the outputs saves the backward walk
  // and not the forward one.
  EXPECT_EQ(m_net.m_net.GetThinkStepCount(), steps + 2);
  EXPECT_TRUE(teacher.m_allOutputsIgnored);
  EXPECT_EQ(Out()->m_errorSignal, 0.0);
  EXPECT_EQ(Hidden(0)->m_errorSignal, 7.0);
  EXPECT_EQ(Hidden(0)->m_actThres, th);
}

TEST_F(SmallNet, MissingTargetValuesCountAsZero) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  // The pattern loses its output values while the net keeps its output neuron, so the target has
  // to come from the fallback of 0.
  m_net.m_lesson.GetPattern(0)->SetOutputCount(0);
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  // Online changes happened after the think step: the activation is the one
  // the error term was computed from.
  const double a = Out()->m_act;
  EXPECT_EQ(Out()->m_errorSignal, (a * 3.0 * (1.0 - a)) * (0.0 - a));
}

TEST_F(SmallNet, APatternThatDoesNotExistIsAResultCode) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  // 1 is just past the only pattern and -1 just below it, which covers both ends of the index
  // check.
  EXPECT_EQ(teacher.TeachPattern(1), TR_PATTERN_MISSING);
  EXPECT_EQ(teacher.TeachPattern(-1), TR_PATTERN_MISSING);
}

TEST_F(SmallNet, AnActivationFunctionWithoutDerivativeEndsTheStep) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  Hidden(1)->m_actFunc = 200;
  EXPECT_EQ(teacher.TeachPattern(0), TR_ACT_FUNC_NOT_SUPPORTED);
  // Restored so that the second result can come from the output neuron alone.
  Hidden(1)->m_actFunc = AF_LOGISTIC;
  Out()->m_actFunc = 200;
  EXPECT_EQ(teacher.TeachPattern(0), TR_ACT_FUNC_NOT_SUPPORTED);
}

TEST_F(SmallNet, OnTheFlyErrorIsTakenInTheLastRepetitionOnly) {
  CStandardBackPropTeacher teacher;
  teacher.m_patternReps = 3;
  teacher.m_onTheFlyNetError = true;
  m_net.Attach(teacher);
  ASSERT_EQ(teacher.TeachLesson(), TR_OK);
  // Three repetitions with a single output would count 3 if the error were taken each time.
  EXPECT_EQ(m_net.m_net.m_trainErrorCount, 1);
  EXPECT_GT(m_net.m_net.m_trainErrorSum, 0.0);
  // The recorded outputs are those of the third think step.
  EXPECT_GE(m_net.m_net.GetThinkStepCount(), 3u);
}

TEST_F(SmallNet, OutputDeltaSwitchOffComputesNoErrorTerms) {
  CBackPropTeacher teacher;
  teacher.m_calcOutputDeltas = false;
  m_net.Attach(teacher);
  // Set to 0 beforehand, so a non-zero value afterwards could only come from the step. With an
  // error term of 0 the threshold has no reason to move either.
  Out()->m_errorSignal = 0.0;
  const double th = Out()->m_actThres;
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(Out()->m_errorSignal, 0.0);
  EXPECT_EQ(Out()->m_actThres, th);
}

TEST_F(SmallNet, AStopRequestRunsNoRepetition) {
  CBackPropTeacher teacher;
  m_net.Attach(teacher);
  teacher.m_stopRequest = true;
  const uint64_t steps = m_net.m_net.GetThinkStepCount();
  // A stop is a normal ending and not an error, so the result stays TR_OK although no think step
  // ran.
  EXPECT_EQ(teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(m_net.m_net.GetThinkStepCount(), steps);
}

//===----------------------------------------------------------------------===//
// ProcessNeuron rules on hand-set error terms
//===----------------------------------------------------------------------===//

/// A hidden neuron h with hand-set links to three targets in a net that
/// has been thought once; the targets' error terms are set by the tests.
class WalkRules : public testing::Test {
protected:
  WalkRules() {
    CNetBuilder b(m_net);
    m_in = b.Neuron(NT_INPUT, "in", CPoint(100, 100));
    m_h = b.Neuron(NT_HIDDEN, "h", CPoint(100, 1100));
    m_t1 = b.Neuron(NT_OUTPUT, "t1", CPoint(100, 2100));
    m_t2 = b.Neuron(NT_OUTPUT, "t2", CPoint(300, 2100));
    // Puts the fire thresholds far below any activation these nets reach, so that they cannot hold
    // back a neuron's output.
    for (CNeuron *n : {m_in, m_h, m_t1, m_t2})
      n->m_fireThresLow = n->m_fireThresHi = -3.0e38;
    m_in->m_actFunc = AF_IDENTICAL;
    b.Link(m_in, m_h, 0.7);
    m_l1 = b.Link(m_h, m_t1, 0.4);
    m_l2 = b.Link(m_h, m_t2, -0.6);
    // The structure must be analysed and the layer flags updated before the think step, which in
    // turn gives the links the values that the weight changes are computed from.
    m_net.AnalyseStructure(nullptr, false);
    m_net.UpdateLayerActiveFlags();
    m_in->SetActivation(0.8, true);
    m_net.ThinkStep(nullptr, false);
    // Fixed by hand because ProcessNeuron on h reads the error terms of its targets. Together with
    // the weights they give 0.4 * 0.3 + -0.6 * -0.2 = 0.24, the sum that several tests below
    // expect.
    m_t1->m_errorSignal = 0.3;
    m_t2->m_errorSignal = -0.2;
  }

  double HiddenDerivative() const { return m_h->m_act * 3.0 * (1.0 - m_h->m_act); }

  CNeuronNet m_net;
  CNeuron *m_in, *m_h, *m_t1, *m_t2;
  CLink *m_l1, *m_l2;
};

TEST_F(WalkRules, NaNValueCountsAsZeroInTheGradientOnly) {
  CBackPropTeacher teacher;
  teacher.m_net = &m_net;
  teacher.m_learnRate = 0.5;
  m_l1->Transport(std::numeric_limits<double>::quiet_NaN());
  const double x2 = m_l2->GetCurrentValue();
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  // The NaN counts as a value of 0, so this weight gets no change, but the link still passes t1's
  // error term back through its weight in the sum checked below.
  EXPECT_EQ(m_l1->GetOwnWeight(), 0.4);
  EXPECT_EQ(m_l2->GetOwnWeight(), -0.6 + 0.5 * x2 * -0.2 * 1.0);
  EXPECT_EQ(m_h->m_errorSignal, HiddenDerivative() * (0.0 + 0.4 * 0.3 + -0.6 * -0.2));
}

TEST_F(WalkRules, BlockedAndForeignLinksTakeNoPart) {
  CBackPropTeacher teacher;
  teacher.m_net = &m_net;
  m_l1->m_inputBlocked = true;
  // t2 leaves the net being taught (a sub-net boundary).
  CNeuronNet other;
  // Both the home net and the membership list are moved, so that nothing ties t2 to the net being
  // taught.
  m_t2->m_homeNet = &other;
  m_t2->m_memberNets = {&other};
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_EQ(m_l1->GetOwnWeight(), 0.4);
  EXPECT_EQ(m_l2->GetOwnWeight(), -0.6);
  // One link is blocked and the other leads out of the net, so the error sum is empty.
  EXPECT_EQ(m_h->m_errorSignal, 0.0);
  // Membership alone is enough to bring the link back into training; the home net is still the
  // other one.
  m_t2->m_memberNets.push_back(&m_net);
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_NE(m_l2->GetOwnWeight(), -0.6);
}

TEST_F(WalkRules, WebLinkNeuronsExchangeTheirErrorSums) {
  CBackPropTeacher teacher;
  teacher.m_net = &m_net;
  const double th = m_h->m_actThres;
  m_h->m_weblinkMode = 2;
  m_h->m_externalActive = true;
  m_h->m_errorSignal = 9.0;
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  // In mode 2 the raw sum of 0.24 is put aside, without the slope. The marker 9 and the threshold
  // show that the neuron itself is not trained.
  EXPECT_EQ(m_h->m_heldErrorSum, 0.0 + 0.4 * 0.3 + -0.6 * -0.2);
  EXPECT_EQ(m_h->m_errorSignal, 9.0);
  EXPECT_EQ(m_h->m_actThres, th);

  m_h->m_weblinkMode = 1;
  // In mode 1 the held sum is added to the neuron's own before the slope is applied: 0.24 + 0.5 =
  // 0.74.
  m_h->m_heldErrorSum = 0.5;
  // The weights are put back because the call above may have trained them, and the expected sum is
  // written with the original values.
  m_l1->SetValue(0.4);
  m_l2->SetValue(-0.6);
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_EQ(m_h->m_errorSignal, HiddenDerivative() * (0.0 + 0.4 * 0.3 + -0.6 * -0.2 + 0.5));
  m_h->m_weblinkMode = 0;
}

/// One row of the momentum table: factors, the element's recorded changes,
/// and whether the teacher runs online.
struct SMomentumRow {
  double a1, a2, last, prev;
};

TEST_F(WalkRules, MomentumTermsFollowTheTable) {
  // In the third row the momentum part is 0.5 * 0.1 + 0.3 * -0.05 = 0.035, added to the gradient
  // step. The first row has no momentum at all and must match the plain rule.
  const SMomentumRow rows[] = {
      {0.0, 0.0, 0.0, 0.0},   {0.5, 0.3, 0.0, 0.0},  {0.5, 0.3, 0.1, -0.05},
      {0.9, 0.0, -0.2, 0.4},  {0.0, 0.7, 0.25, 0.5}, {1.0, 1.0, 1e-3, -1e-3},
  };
  const double lr = 0.2;
  for (const SMomentumRow &row : rows) {
    SCOPED_TRACE(testing::Message() << row.a1 << " " << row.a2 << " " << row.last << " "
                                    << row.prev);
    CBackPropMomentumTeacher teacher;
    teacher.m_net = &m_net;
    teacher.m_learnRate = lr;
    teacher.m_lastChangeFactor = row.a1;
    teacher.m_prevChangeFactor = row.a2;
    // Each row writes the weight, the threshold and both change records anew, because the previous
    // row's step has changed them.
    m_l1->SetValue(0.4);
    m_l1->SetLastWeightDelta(row.last);
    m_l1->SetPrevWeightDelta(row.prev);
    m_h->SetValue(0.1);
    m_h->m_lastThresDelta = row.last;
    m_h->m_prevThresDelta = row.prev;
    const double x = m_l1->GetCurrentValue();
    ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
    const double g = lr * x * 0.3 * 1.0;
    const double linkDelta = g + row.a1 * row.last + row.a2 * row.prev;
    EXPECT_EQ(m_l1->GetOwnWeight(), 0.4 + linkDelta);
    EXPECT_EQ(m_l1->GetLastWeightDelta(), linkDelta);
    // The records shift by one: the new change becomes the last one, and the former last one
    // becomes the previous.
    EXPECT_EQ(m_l1->GetPrevWeightDelta(), row.last);
    // Read back instead of being computed, because the weight of m_l2 is not reset between rows
    // and its drift changes the error sum of h.
    const double d = m_h->m_errorSignal;
    // The terms stand in another order than for the link. Floating-point addition is not
    // associative, so the exact comparison depends on keeping it.
    const double thDelta = row.a1 * row.last - lr * d + row.a2 * row.prev;
    EXPECT_EQ(m_h->m_actThres, 0.1 + thDelta);
    EXPECT_EQ(m_h->m_lastThresDelta, thDelta);
    EXPECT_EQ(m_h->m_prevThresDelta, row.last);
  }
}

TEST_F(WalkRules, MomentumWithZeroFactorsMovesLikePlainButRecords) {
  CBackPropTeacher plain;
  plain.m_net = &m_net;
  ASSERT_EQ(plain.ProcessNeuron(m_h, false), TR_OK);
  const double plainWeight = m_l1->GetOwnWeight();
  const double plainThreshold = m_h->m_actThres;
  EXPECT_EQ(m_l1->GetLastWeightDelta(), 0.0);

  // Returns both weights and the threshold to their starting values, so that the second teacher
  // sees the same error sum as the first.
  m_l1->SetValue(0.4);
  m_l2->SetValue(-0.6);
  m_h->SetValue(0.0);
  CBackPropMomentumTeacher momentum;
  momentum.m_net = &m_net;
  momentum.m_lastChangeFactor = momentum.m_prevChangeFactor = 0.0;
  ASSERT_EQ(momentum.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_EQ(m_l1->GetOwnWeight(), plainWeight);
  EXPECT_EQ(m_h->m_actThres, plainThreshold);
  EXPECT_NE(m_l1->GetLastWeightDelta(), 0.0);
  EXPECT_EQ(0.4 + m_l1->GetLastWeightDelta(), plainWeight);
  // The threshold started at 0, so its recorded change equals the value it ended on.
  EXPECT_EQ(m_h->m_lastThresDelta, plainThreshold);
}

TEST_F(WalkRules, LockedLinkIsNeitherChangedNorRecorded) {
  CBackPropMomentumTeacher teacher;
  teacher.m_net = &m_net;
  m_l1->m_locked = true;
  m_l1->SetLastWeightDelta(0.25);
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_EQ(m_l1->GetOwnWeight(), 0.4);
  EXPECT_EQ(m_l1->GetLastWeightDelta(), 0.25);
  // The records must not shift either: the 0.25 stays the last change and does not become the
  // previous one.
  EXPECT_EQ(m_l1->GetPrevWeightDelta(), 0.0);
  // Batch: a locked link accumulates nothing.
  teacher.m_batch = true;
  ASSERT_EQ(teacher.ProcessNeuron(m_h, false), TR_OK);
  EXPECT_EQ(m_l1->GetWeightDeltaSum(), 0.0);
  EXPECT_NE(m_l2->GetWeightDeltaSum(), 0.0);
}

//===----------------------------------------------------------------------===//
// Loop-back links and self-loops: full and standard forms
//===----------------------------------------------------------------------===//

/// in -> a -> b -> out with a -> out (unless left out), a self-loop on a and
/// b -> a. The analysis breaks the cycle a -> b -> a by making b a context
/// neuron, so a -> b is the backward link and a the loop-back source.
class LoopNet : public testing::Test {
protected:
  LoopNet() { Build(true); }

  void Build(bool aFeedsOut) {
    // Emptying the net first lets a test call Build again for the other shape. Neuron and link
    // pointers taken before that are no longer valid.
    m_net.DeleteContents();
    CNetBuilder b(m_net);
    m_in = b.Neuron(NT_INPUT, "in", CPoint(100, 100));
    m_a = b.Neuron(NT_HIDDEN, "a", CPoint(100, 1100));
    m_b = b.Neuron(NT_HIDDEN, "b", CPoint(100, 2100));
    m_out = b.Neuron(NT_OUTPUT, "out", CPoint(100, 3100));
    for (CNeuron *n : {m_in, m_a, m_b, m_out})
      n->m_fireThresLow = n->m_fireThresHi = -3.0e38;
    m_in->m_actFunc = AF_IDENTICAL;
    b.Link(m_in, m_a, 0.5);
    m_ab = b.Link(m_a, m_b, 0.8);
    m_bOut = b.Link(m_b, m_out, -0.9);
    // Null in the shape without this link, so tests that read m_aOut need the default shape.
    m_aOut = aFeedsOut ? b.Link(m_a, m_out, 0.6) : nullptr;
    m_self = b.Link(m_a, m_a, 0.3);
    m_ba = b.Link(m_b, m_a, 0.2);
    m_net.AnalyseStructure(nullptr, false);

    m_lesson.SetInputCount(1);
    m_lesson.SetOutputCount(1);
    // The names repeat those of the neurons because SyncWithNet pairs by name; with other names
    // the lesson would not reach the net.
    m_lesson.GetNames().SetInputName(0, "in");
    m_lesson.GetNames().SetOutputName(0, "out");
    m_lesson.SetSize(1);
    m_lesson.GetPattern(0)->SetInput(0, 1.0);
    m_lesson.GetPattern(0)->SetOutput(0, 0.95);
    uint32_t flags = 0;
    EXPECT_TRUE(m_lesson.SyncWithNet(&m_net, flags, nullptr, LSM_BY_NAME, LSS_ALL));
  }

  void Attach(CTeacher &teacher) {
    teacher.m_net = &m_net;
    teacher.m_lesson = teacher.m_netErrLesson = &m_lesson;
    teacher.m_trainFirst = teacher.m_trainLast = 0;
    teacher.m_netErrFirst = teacher.m_netErrLast = 0;
    // Two steps in all, so that the loops carry previous values.
    m_lesson.ApplyPattern(&m_net, 0, nullptr);
    m_net.ThinkStep(nullptr, false);
  }

  static double LogisticDerivative(const CNeuron *n) { return n->m_act * 3.0 * (1.0 - n->m_act); }

  CNeuronNet m_net;
  CLesson m_lesson;
  CNeuron *m_in, *m_a, *m_b, *m_out;
  CLink *m_ab, *m_bOut, *m_aOut, *m_self, *m_ba;
};

TEST_F(LoopNet, AnalysisMakesTheCycleALoopBack) {
  EXPECT_EQ(m_b->m_layerIndex, LI_CONTEXT);
  EXPECT_EQ(m_a->m_layerIndex, LI_FIRST_HIDDEN);
  EXPECT_TRUE(m_ab->m_isBackward);
  EXPECT_FALSE(m_ba->m_isBackward);
  // A self-loop is not flagged as backward, so the walk cannot find it through that flag.
  EXPECT_FALSE(m_self->m_isBackward);
  ASSERT_EQ(m_net.GetLoopBackSources().GetCount(), 1u);
  EXPECT_EQ(m_net.GetLoopBackSources().GetAt(0), m_a);
}

TEST_F(LoopNet, StandardFormsLeaveLoopsAlone) {
  CStandardBackPropTeacher plain;
  Attach(plain);
  const double wAOut = m_aOut->GetValue();
  ASSERT_EQ(plain.TeachPattern(0), TR_OK);
  // The self-loop and the backward link keep their weights. The link from b to a does change,
  // since it counts as forward once b is a context neuron.
  EXPECT_EQ(m_self->GetValue(), 0.3);
  EXPECT_EQ(m_ab->GetValue(), 0.8);
  // a's error term is built from its forward link only.
  EXPECT_EQ(m_a->m_errorSignal, LogisticDerivative(m_a) * (0.0 + wAOut * m_out->m_errorSignal));
  EXPECT_NE(m_ba->GetValue(), 0.2);
  EXPECT_NE(m_bOut->GetValue(), -0.9);
}

TEST_F(LoopNet, FullFormsTrainTheLoopsWithPreviousValues) {
  CBackPropTeacher teacher;
  teacher.m_learnRate = 0.5;
  teacher.m_batch = true; // keeps the weights for the checks
  Attach(teacher);
  const double wAOut = m_aOut->GetValue();
  ASSERT_EQ(teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(m_a->m_errorSignal, LogisticDerivative(m_a) * (0.0 + wAOut * m_out->m_errorSignal));
  // The backward link: x = its previous transported value, d = the context
  // neuron's error term of this step.
  EXPECT_NE(m_b->m_errorSignal, 0.0);
  EXPECT_NE(m_ab->GetPreviousValue(), 0.0);
  EXPECT_EQ(m_ab->GetWeightDeltaSum(), 0.5 * m_ab->GetPreviousValue() * m_b->m_errorSignal * 1.0);
  // Same rule as for the backward link with the factors in a different order, which the exact
  // comparison requires. The error term is a's own, since the link starts and ends there.
  EXPECT_EQ(m_self->GetWeightDeltaSum(), m_self->GetPreviousValue() * 0.5 * m_a->m_errorSignal);
  EXPECT_NE(m_self->GetWeightDeltaSum(), 0.0);
  teacher.ApplyBatchChanges();
  EXPECT_NE(m_ab->GetValue(), 0.8);
  EXPECT_NE(m_self->GetValue(), 0.3);
}

TEST_F(LoopNet, OutputSelfLoopsAreTrainedByTheFullWalkOnly) {
  CNetBuilder b(m_net);
  CLink *outSelf = b.Link(m_out, m_out, 0.1);
  // The new link becomes part of the walk only after another analysis.
  m_net.AnalyseStructure(nullptr, false);
  CBackPropTeacher full;
  Attach(full);
  ASSERT_EQ(full.TeachPattern(0), TR_OK);
  // The test sets no learn rate, so 0.05 is the rate the teacher starts with.
  EXPECT_EQ(outSelf->GetValue(),
            0.1 + outSelf->GetPreviousValue() * 0.05 * m_out->m_errorSignal);
  EXPECT_NE(outSelf->GetValue(), 0.1);

  // Undoes the full teacher's change, so that any later difference from 0.1 would come from the
  // standard teacher.
  outSelf->SetValue(0.1);
  CStandardBackPropMomentumTeacher standard;
  Attach(standard);
  ASSERT_EQ(standard.TeachPattern(0), TR_OK);
  EXPECT_EQ(outSelf->GetValue(), 0.1);
}

TEST_F(LoopNet, HiddenNeuronWithOnlyBackwardLinksMovesOnlyByMomentum) {
  Build(false); // a's only outgoing links: the backward one and its self-loop
  CStandardBackPropMomentumTeacher momentum;
  Attach(momentum);
  m_a->m_lastThresDelta = 0.1;
  m_a->m_prevThresDelta = 0.2;
  const double th = m_a->GetValue();
  ASSERT_EQ(momentum.ProcessNeuron(m_a, false), TR_OK);
  EXPECT_EQ(m_a->m_errorSignal, 0.0);
  // With an error term of 0 only momentum is left: 0.5 * 0.1 + 0.3 * 0.2 = 0.11. The factors 0.5
  // and 0.3 are the teacher's initial ones, as the test sets none.
  EXPECT_EQ(m_a->GetValue(), th + (0.5 * 0.1 - 0.05 * 0.0 + 0.3 * 0.2));

  CStandardBackPropTeacher plain;
  Attach(plain);
  const double th2 = m_a->GetValue();
  ASSERT_EQ(plain.ProcessNeuron(m_a, false), TR_OK);
  EXPECT_EQ(m_a->m_errorSignal, 0.0);
  // Without momentum and without an error term nothing is left to move the threshold.
  EXPECT_EQ(m_a->GetValue(), th2);
}

//===----------------------------------------------------------------------===//
// CheckNet
//===----------------------------------------------------------------------===//

TEST(BPTeacherCheckNet, ListsEveryFindingInOrder) {
  const std::string in = "- There are input neurons with duplicate names!\r\n\r\n";
  const std::string out = "- There are output neurons with duplicate names!\r\n\r\n";
  const std::string none = "- There are no output neurons in the net!\r\n\r\n";
  const std::string empty = "- There are no neurons in the net!\r\n\r\n";
  // The rows show which findings depend on the lesson: duplicate input names and missing output
  // neurons are reported only when it is used, duplicate output names in either case. Missing
  // input neurons give no text at all. The combined rows fix the order of the messages.
  struct {
    uint32_t flags;
    bool useLesson;
    bool ok;
    std::string text;
  } cases[] = {
      {0, true, true, ""},
      {NSF_NO_INPUT_NEURONS, true, true, ""},
      {NSF_DUPLICATE_INPUT_NAMES, true, false, in},
      {NSF_DUPLICATE_INPUT_NAMES, false, true, ""},
      {NSF_DUPLICATE_OUTPUT_NAMES, false, false, out},
      {NSF_NO_OUTPUT_NEURONS, false, true, ""},
      {NSF_NO_OUTPUT_NEURONS, true, false, none},
      {NSF_DUPLICATE_INPUT_NAMES | NSF_DUPLICATE_OUTPUT_NAMES | NSF_NO_OUTPUT_NEURONS, true,
       false, in + out + none},
      {NSF_NO_NEURONS | NSF_DUPLICATE_OUTPUT_NAMES, true, false, empty + out},
  };
  for (const auto &c : cases) {
    CRPropTeacher teacher;
    teacher.m_useLesson = c.useLesson;
    // Old text must be replaced even when the check passes, or an earlier failure would still be
    // shown.
    teacher.m_errorText = "old";
    EXPECT_EQ(teacher.CheckNet(c.flags), c.ok) << c.flags;
    EXPECT_EQ(teacher.m_errorText, c.text) << c.flags;
  }
}

//===----------------------------------------------------------------------===//
// Derivatives the teachers use
//===----------------------------------------------------------------------===//

TEST(GradientDerivatives, MatchTheActivationFunctionsWhereTheyAreSmooth) {
  struct {
    const char *name;
    uint8_t actFunc;
    double x;
  } cases[] = {
      {"logistic", AF_LOGISTIC, 0.3},   {"logistic neg", AF_LOGISTIC, -0.8},
      {"tanh", AF_TAN_H, 0.2},          {"identical", AF_IDENTICAL, 1.7},
      {"ident 0..1", AF_IDENTICAL_0_1, 0.4}, {"ident 0..1 above", AF_IDENTICAL_0_1, 1.5},
      {"ident -1..1", AF_IDENTICAL_M11, -0.5}, {"relu", AF_RELU, 0.5},
      {"relu leak", AF_RELU, -0.5},     {"softplus", AF_SOFTPLUS, 0.7},
      {"softsign", AF_SOFTSIGN, -1.3},  {"elu neg", AF_ELU, -0.6},
      {"elu pos", AF_ELU, 0.6},         {"gelu", AF_GELU, 0.4},
  };
  // Default parameters shared by the function and its derivative; both must get the same ones for
  // the comparison to mean anything.
  SActivationParams p;
  for (const auto &c : cases) {
    // The sample points lie much further than this step from 0 and 1, so that neither side of the
    // difference crosses a kink such as the one of relu at 0.
    const double h = 1e-6;
    const double a = ApplyActivationFunction(c.actFunc, c.x, 0.0, p);
    const double numeric = (ApplyActivationFunction(c.actFunc, c.x + h, 0.0, p) -
                            ApplyActivationFunction(c.actFunc, c.x - h, 0.0, p)) /
                           (2.0 * h);
    // Starts as false, so the function has to set it for a known activation function; the last
    // check starts from true to prove that it is cleared for an unknown one.
    bool valid = false;
    // The derivative receives both the activation and the input, so a function may use whichever
    // form suits it.
    const double analytic = ActivationDerivative(c.actFunc, a, c.x, p, valid);
    EXPECT_TRUE(valid) << c.name;
    // The tolerance is absolute for slopes up to 1 and relative above: 1e-5 for a slope of 0.5,
    // 2e-5 for a slope of 2.
    EXPECT_NEAR(analytic, numeric, 1e-5 * std::max(1.0, std::fabs(numeric))) << c.name;
  }
  bool valid = true;
  // An unknown function gives a slope of 0 and a cleared flag. The flag is what tells it from a
  // function that is merely flat at this point.
  EXPECT_EQ(ActivationDerivative(99, 0.5, 0.5, p, valid), 0.0);
  EXPECT_FALSE(valid);
}

} // namespace
