//===- StandardLMTeacherTest.cpp - Levenberg-Marquardt teachers -----------===//

#include "training/StandardLMTeacher.h"

#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/NetBuilder.h"
#include "tests/training/GradientNets.h"
#include "tests/training/RunTestSupport.h"
#include "training/NetErrorFunction.h"
#include "training/TeachRunState.h"
#include "training/TeacherManager.h"
#include "training/TeacherTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

//===----------------------------------------------------------------------===//
// Helpers
//===----------------------------------------------------------------------===//

/// One trainable parameter: a threshold (neuron) or a weight (link).
struct SParam {
  // Exactly one of the two pointers is set. Get and Set look at neuron first and otherwise go
  // straight through link, so an entry with both pointers null must not be built.
  CNeuron *neuron = nullptr;
  CLink *link = nullptr;
  double Get() const { return neuron ? neuron->GetValue() : link->GetValue(); }
  // Const because the write goes through the pointer into the net and leaves the entry itself
  // alone. That lets loops over const entries change parameters.
  void Set(double v) const {
    if (neuron)
      neuron->SetValue(v);
    else
      link->SetValue(v);
  }
};

/// The parameters of a net without locked elements, isolated neurons,
/// backward links or self-loops, in the teachers' order: every non-input
/// threshold in neuron-list order, then every link in link-list order.
std::vector<SParam> PlainParameters(CNeuronNet &net) {
  std::vector<SParam> params;
  // The position in this vector is the index the tests pass to GetGradientEntry and
  // GetNormalMatrixEntry, so the two loops must not be swapped or merged. For a 2-2-1 net the
  // entries 0 to 2 are the thresholds of the two hidden neurons and the output, and 3 to 8 are the
  // six links.
  for (CNeuron *n : net.GetNeurons())
    if (n->m_neuronType != NT_INPUT)
      params.push_back({n, nullptr});
  for (CLink *l : net.GetLinks())
    params.push_back({nullptr, l});
  return params;
}

/// The activation of \p output after pattern \p pattern was applied and
/// thought once.
double OutputFor(CLayeredNet &net, int64_t pattern, const CNeuron *output) {
  // The activation is read straight from the neuron, so the result belongs to whatever weights the
  // net holds at this moment. The call also overwrites the activations of the whole net, which is
  // why callers compute the output again after they have changed parameters.
  net.m_lesson.ApplyPattern(&net.m_net, pattern, nullptr);
  net.m_net.ThinkStep(nullptr, false);
  return output->m_act;
}

/// The Jacobian row of \p output for pattern \p pattern by central
/// differences, with the teachers' signs: +dy/dth for thresholds and -dy/dw
/// for weights (the derivatives of the error e = t - y, with the sign of the
/// thresholds reversed).
std::vector<double> FiniteDifferenceRow(CLayeredNet &net, int64_t pattern, const CNeuron *output) {
  // Small enough that the truncation error of a central difference, which shrinks with h squared,
  // is around 1e-10, and large enough that rounding in the subtraction stays near 1e-11. Both lie
  // well below the 1e-6 that Tolerance grants in double precision.
  const double h = 1e-5;
  std::vector<double> row;
  for (const SParam &p : PlainParameters(net.m_net)) {
    const double saved = p.Get();
    p.Set(saved + h);
    const double plus = OutputFor(net, pattern, output);
    p.Set(saved - h);
    const double minus = OutputFor(net, pattern, output);
    // Writing back the saved value, rather than adding h again, restores the parameter bit for
    // bit, so each derivative is taken at the same base point. The activations in the net still
    // come from the minus trial at this point.
    p.Set(saved);
    const double dy = (plus - minus) / (2.0 * h);
    row.push_back(p.neuron ? dy : -dy);
  }
  return row;
}

/// The thresholds and weights of \p net in parameter order.
std::vector<double> Snapshot(CNeuronNet &net) {
  // The values carry no names; they are matched to parameters by position alone. A snapshot can
  // therefore be restored into another net of the same shape, as long as both nets list neurons
  // and links in the same order.
  std::vector<double> values;
  for (const SParam &p : PlainParameters(net))
    values.push_back(p.Get());
  return values;
}

// Writes a Snapshot back. The function returns void because ASSERT_EQ needs that; on a size
// mismatch it leaves before any value is written, but it ends this helper only and the calling
// test goes on.
void Restore(CNeuronNet &net, const std::vector<double> &values) {
  std::vector<SParam> params = PlainParameters(net);
  ASSERT_EQ(params.size(), values.size());
  for (size_t i = 0; i < params.size(); ++i)
    params[i].Set(values[i]);
}

/// The training error of the net as the schedule measures it.
double TrainingError(CTeacher &teacher) {
  // Evaluating the lesson fills the error sum and count in the net, and the error function then
  // turns these two into one number. EXPECT is used instead of ASSERT because a function that
  // returns a value cannot use the fatal macros.
  EXPECT_EQ(teacher.EvaluateTrainingLesson(), TR_OK);
  double error = -1.0;
  // The sum and the count must come from the same evaluation, so both are read under the net's
  // lock. The lock is taken after the evaluation has returned.
  std::lock_guard lock(teacher.m_net->GetLock());
  EXPECT_TRUE(GetNetErrorFunction().CalculateNetError(
      teacher.m_net->m_trainErrorSum, uint32_t(teacher.m_net->m_trainErrorCount), error));
  return error;
}

/// One teach step of one lesson pass as the teach run makes it for a batch
/// teacher: the pass, the step, the end-of-pass call.
int TeachStep(CTeacher &teacher) {
  // The pass only gathers the sums at fixed weights; the weights move in ApplyBatchChanges. With a
  // code from TR_LESSON_FORMAT upwards, or when the target is already reached, no step is made and
  // the code goes straight back.
  const int code = teacher.TeachLesson();
  if (code >= TR_LESSON_FORMAT || code == TR_TARGET_NET_ERROR_REACHED)
    return code;
  teacher.ApplyBatchChanges();
  const int done = teacher.OnLessonRunDone(2);
  // A code from the pass that did not end the step early still takes precedence over the code of
  // the end-of-pass call, so the earlier cause is the one reported.
  return code != TR_OK ? code : done;
}

/// Teaches until the training error is at most \p target; returns the passes
/// taken, or -1 when \p maxPasses passes did not reach it.
int TrainUntil(CTeacher &teacher, double target, int maxPasses) {
  // The error is measured after the step, so the result is at least 1 even for a net that was good
  // enough from the start. Callers can therefore test for success with "at least 1", which rejects
  // the -1.
  for (int pass = 1; pass <= maxPasses; ++pass) {
    EXPECT_EQ(TeachStep(teacher), TR_OK);
    if (TrainingError(teacher) <= target)
      return pass;
  }
  return -1;
}

// The output is 1 when the inputs differ, which no net without a hidden layer can represent. The
// schedule tests address these patterns by index 0 to 3, so their number and order matter.
void AddXorPatterns(CLayeredNet &net) {
  net.AddPattern({0, 0}, {0});
  net.AddPattern({0, 1}, {1});
  net.AddPattern({1, 0}, {1});
  net.AddPattern({1, 1}, {0});
}

// Each pattern has a single 1, at the position of its own index, and the target equals the input:
// for size 8, pattern 2 is 0 0 1 0 0 0 0 0 on both sides. A hidden layer narrower than the pattern
// must find a code for it.
void AddEncoderPatterns(CLayeredNet &net, int size) {
  for (int p = 0; p < size; ++p) {
    std::vector<double> v(size_t(size), 0.0);
    v[size_t(p)] = 1.0;
    net.AddPattern(v, v);
  }
}

/// Gives \p teacher the net and lesson, patterns in order (reproducible
/// sums), sized for the net as at the start of a run.
void Prepare(CLMTeacherCommon &teacher, CLayeredNet &net) {
  // The reset has to come last because it counts the parameters of the attached net; without a net
  // the count would be 0. A memory limit must be set before this call, since the sizing happens
  // here.
  teacher.m_patternSelect = ORDERED;
  net.Attach(teacher);
  teacher.ResetNeuronTemporaries();
}

/// How a test makes a teacher of each class.
struct SPrecision {
  // The name becomes part of the generated test names, so it must consist of characters that
  // GoogleTest accepts there. The factory gives each test a new teacher, because the damping value
  // and the accepted error live on in the object from step to step.
  const char *name;
  std::function<std::unique_ptr<CLMTeacherCommon>()> make;
};

// GoogleTest finds this overload through the namespace of the argument. Without it a failing
// parameter would be printed as raw bytes.
void PrintTo(const SPrecision &p, std::ostream *os) { *os << p.name; }

const SPrecision kSingle{"Single", [] { return std::make_unique<CStandardLMTeacher>(); }};
const SPrecision kDouble{"Double", [] { return std::make_unique<CStandardLMTeacherHighPrec>(); }};

/// The comparison tolerance of the teacher's precision.
double Tolerance(const CLMTeacherCommon &t, double magnitude) {
  // Absolute below a magnitude of 1 and relative above it. For an expected entry of 50 the double
  // teacher may be off by 5e-5 and the single one by 0.01; for 0.01 the bounds are 1e-6 and 2e-4.
  return (t.IsHighPrecision() ? 1e-6 : 2e-4) * std::max(1.0, std::fabs(magnitude));
}

//===----------------------------------------------------------------------===//
// Types and capabilities
//===----------------------------------------------------------------------===//

struct SClassRow {
  // The class name serves three purposes: it is compared with the runtime class, used to look the
  // class up again, and it names the test.
  const char *className;
  std::function<std::unique_ptr<CLMTeacherCommon>()> make;
  const char *typeName;
  const char *defaultName;
  bool highPrecision;
  double minMu;
};

void PrintTo(const SClassRow &r, std::ostream *os) { *os << r.className; }

class LMTeacherClass : public testing::TestWithParam<SClassRow> {};

TEST_P(LMTeacherClass, NamesDefaultsAndCapabilities) {
  const SClassRow &row = GetParam();
  std::unique_ptr<CLMTeacherCommon> t = row.make();
  EXPECT_STREQ(t->GetRuntimeClass()->m_className, row.className);
  // Schema 8 is the version the record tests expect in the stored bytes, so raising it here means
  // extending those tests as well.
  EXPECT_EQ(t->GetRuntimeClass()->m_schema, VERSIONABLE_SCHEMA | 8u);
  // A stored record identifies its object by class name, so loading depends on this lookup and on
  // creation without arguments. Creating the object and asking for its class again shows that the
  // name leads back to the same class.
  const CRuntimeClass *byName = CRuntimeClass::FromName(row.className);
  ASSERT_NE(byName, nullptr);
  std::unique_ptr<CObject> created(byName->CreateObject());
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->GetRuntimeClass()->m_className, row.className);

  EXPECT_EQ(t->GetTypeName(), row.typeName);
  EXPECT_EQ(t->m_name, row.defaultName);
  EXPECT_EQ(t->IsHighPrecision(), row.highPrecision);
  EXPECT_EQ(t->m_minMu, row.minMu);

  // The constant answers of the type table (types 9 and 10).
  EXPECT_TRUE(t->IsSupervised());
  EXPECT_TRUE(t->SupportsContinuousMode());
  EXPECT_FALSE(t->SupportsOnlineLearning());
  EXPECT_FALSE(t->UsesLearnRate());
  EXPECT_TRUE(t->SupportsMultithreading());
  EXPECT_FALSE(t->SupportsLessonBasedMT());
  EXPECT_FALSE(t->NeedsNetErrorEachRepetition());
  EXPECT_TRUE(t->HasExtendedProperties());
  EXPECT_EQ(t->GetErrorGraphKind(), 1);
  EXPECT_EQ(t->GetAlgorithmFamily(), 2);

  // Constructor settings and parameter defaults.
  EXPECT_TRUE(t->m_batch);
  EXPECT_EQ(t->m_learnRate, 0.0);
  EXPECT_EQ(t->m_patternSelect, RAND_ORDER);
  EXPECT_TRUE(t->m_calcOutputDeltas);
  EXPECT_EQ(t->m_initialMu, 0.001);
  EXPECT_EQ(t->m_maxIncreases, 5);
  EXPECT_EQ(t->m_increaseFactor, 10.0);
  EXPECT_EQ(t->m_decreaseFactor, 0.1);
  EXPECT_EQ(t->m_maxMu, 1e10);
  // The current damping starts at the initial value, and HasAcceptedError answers false, so a new
  // teacher has to measure an error before it can judge its first trial.
  EXPECT_EQ(t->m_currentMu, 0.001);
  EXPECT_FALSE(t->HasAcceptedError());
}

INSTANTIATE_TEST_SUITE_P(
    Classes, LMTeacherClass,
    testing::Values(
        SClassRow{"CStandardLMTeacher", [] { return std::make_unique<CStandardLMTeacher>(); },
                  "Std. Levenberg-Marquardt (Single Precision)", "Std. LM-SP", false, 1e-6},
        SClassRow{"CStandardLMTeacherHighPrec",
                  [] { return std::make_unique<CStandardLMTeacherHighPrec>(); },
                  "Std. Levenberg-Marquardt (Double Precision)", "Std. LM-DP", true, 1e-14},
        SClassRow{"CLMTeacher", [] { return std::make_unique<CLMTeacher>(); }, "undefined",
                  "Teacher", false, 1e-6},
        SClassRow{"CLMTeacherHighPrec", [] { return std::make_unique<CLMTeacherHighPrec>(); },
                  "undefined", "Teacher", true, 1e-14}),
    [](const testing::TestParamInfo<SClassRow> &param) { return param.param.className; });

// Ties together the sources that must agree for each type number: the factory, the display name,
// the short name and the search that maps an object back to its number. The two base classes have
// no number, so the search answers -1 for them.
TEST(LMTeacherTypes, TypesNineAndTenAreTheStandardClasses) {
  for (int type : {9, 10}) {
    std::unique_ptr<CTeacher> t = CreateTeacherOfType(type);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetRuntimeClass()->m_className,
                 type == 9 ? "CStandardLMTeacher" : "CStandardLMTeacherHighPrec");
    EXPECT_EQ(t->GetTypeName(), CTeacher::GetTypeDisplayName(type));
    EXPECT_EQ(t->m_name, GetTeacherShortName(type));
    EXPECT_EQ(FindTeacherType(*t), type);
  }
  EXPECT_EQ(FindTeacherType(CLMTeacher()), -1);
  EXPECT_EQ(FindTeacherType(CLMTeacherHighPrec()), -1);
}

TEST(LMTeacherBase, BasesHaveNoDerivativeRules) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1);
  AddXorPatterns(net);
  CLMTeacher single;
  CLMTeacherHighPrec high;
  // The casts give the braced list one element type; with two different pointer types the list
  // could not be deduced.
  for (CLMTeacherCommon *t : {static_cast<CLMTeacherCommon *>(&single),
                              static_cast<CLMTeacherCommon *>(&high)}) {
    Prepare(*t, net);
    // The refusal comes from the neuron step. The two output calls below answer TR_OK even in the
    // base classes, so they cannot be used to tell a base from a usable teacher.
    EXPECT_EQ(t->ProcessNeuron(net.Layers()[1][0], false), TR_NOT_COMPATIBLE);
    EXPECT_EQ(t->CalcOutputDeltas(), TR_OK);
    EXPECT_EQ(t->PropagateOutputDerivative(), TR_OK);
  }
}

TEST(LMTeacherClone, CarriesSettingsAndMuButNotTheAcceptedError) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  // The step gives the original an accepted error. Without it the check that the clone has none
  // would pass even if the flag were copied.
  ASSERT_EQ(TeachStep(t), TR_OK);
  ASSERT_TRUE(t.HasAcceptedError());
  // The values differ from the constructor defaults, so a field the clone failed to copy would
  // show its default. The numbers are exact in binary and can be compared without tolerance.
  t.m_name = "Mine";
  t.m_initialMu = 0.5;
  t.m_maxIncreases = 7;
  t.m_increaseFactor = 3.0;
  t.m_decreaseFactor = 0.25;
  t.m_maxMu = 99.0;
  t.m_currentMu = 0.125;
  t.m_calcOutputDeltas = false;

  std::unique_ptr<CTeacher> clone = t.Clone();
  ASSERT_NE(clone, nullptr);
  auto *c = dynamic_cast<CStandardLMTeacherHighPrec *>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_name, "Mine");
  EXPECT_EQ(c->m_initialMu, 0.5);
  EXPECT_EQ(c->m_maxIncreases, 7);
  EXPECT_EQ(c->m_increaseFactor, 3.0);
  EXPECT_EQ(c->m_decreaseFactor, 0.25);
  EXPECT_EQ(c->m_maxMu, 99.0);
  // The minimum damping was not changed above; it has the value that belongs to the double
  // precision class.
  EXPECT_EQ(c->m_minMu, 1e-14);
  EXPECT_EQ(c->m_currentMu, 0.125);
  EXPECT_FALSE(c->m_calcOutputDeltas);
  EXPECT_FALSE(c->HasAcceptedError());
  // The clone starts detached: it has to be given a net and a lesson before it can teach.
  EXPECT_EQ(c->m_net, nullptr);

  CStandardLMTeacher single;
  EXPECT_NE(dynamic_cast<CStandardLMTeacher *>(single.Clone().get()), nullptr);
  CLMTeacher base;
  std::unique_ptr<CTeacher> baseClone = base.Clone();
  EXPECT_STREQ(baseClone->GetRuntimeClass()->m_className, "CLMTeacher");
}

//===----------------------------------------------------------------------===//
// Parameters
//===----------------------------------------------------------------------===//

TEST(LMParameters, LockedIsolatedSelfLoopsAndInputsAreNotParameters) {
  // Built by hand instead of with CLayeredNet, because the test needs one element of each kind
  // that is left out of the equations.
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = b.Neuron(NT_INPUT, "in", CPoint(1000, 1000));
  CNeuron *h1 = b.Neuron(NT_HIDDEN, "h1", CPoint(1000, 2000));
  CNeuron *h2 = b.Neuron(NT_HIDDEN, "h2", CPoint(2000, 2000));
  CNeuron *out = b.Neuron(NT_OUTPUT, "out", CPoint(1000, 3000));
  b.Neuron(NT_HIDDEN, "alone", CPoint(5000, 5000)); // isolated
  b.Link(in, h1);
  CLink *locked = b.Link(in, h2);
  b.Link(h1, out);
  b.Link(h2, out);
  CLink *selfLoop = b.Link(h1, h1);
  ASSERT_NE(selfLoop, nullptr);
  locked->m_locked = true;
  h2->m_locked = true;
  net.AnalyseStructure(nullptr, false);

  CStandardLMTeacherHighPrec t;
  t.m_net = &net;
  // These three values are dirtied on purpose so that the reset can be seen to clear them. The
  // locked link takes part although it is not a parameter: clearing covers more elements than the
  // parameter count does.
  selfLoop->m_inputBlocked = true;
  out->m_rpropGradient = 5.0;
  locked->SetRpropUpdate(5.0);
  t.ResetNeuronTemporaries();
  // Thresholds of h1 and out (h2 locked, alone isolated, in an input), the
  // links in->h1, h1->out, h2->out (the locked link and the self-loop not).
  EXPECT_EQ(t.GetParameterCount(), 5);
  EXPECT_FALSE(t.HasMemoryFailure());
  EXPECT_FALSE(selfLoop->m_inputBlocked);
  EXPECT_EQ(out->m_rpropGradient, 0.0);
  EXPECT_EQ(locked->GetRpropUpdate(), 0.0);

  // Without a net the reset does not fail but drops the earlier sizing, so the count falls from 5
  // to 0.
  t.m_net = nullptr;
  t.ResetNeuronTemporaries();
  EXPECT_EQ(t.GetParameterCount(), 0);
}

TEST(LMParameters, SelfLoopsLockedLinksAndThresholdsKeepTheirValues) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CNeuron *h0 = net.Layers()[1][0];
  // The loop and the two locks are put in place before the structure is analysed again and before
  // the teacher is sized, so the first pass already sees the reduced set of parameters.
  CLink *selfLoop = CNetBuilder(net.m_net).Link(h0, h0, 0.25);
  CLink *locked = net.m_net.GetLinks()[0];
  locked->m_locked = true;
  const double lockedWeight = locked->GetValue();
  CNeuron *lockedNeuron = net.Layers()[1][1];
  lockedNeuron->m_locked = true;
  const double lockedThreshold = lockedNeuron->GetValue();
  net.m_net.AnalyseStructure(nullptr, false);

  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  for (int pass = 0; pass < 3; ++pass)
    ASSERT_EQ(TeachStep(t), TR_OK);
  // Compared exactly, not within a tolerance: an element that is left out must not be written at
  // all, so even a change by rounding over the three steps would be an error.
  EXPECT_EQ(selfLoop->GetValue(), 0.25);
  EXPECT_EQ(locked->GetValue(), lockedWeight);
  EXPECT_EQ(lockedNeuron->GetValue(), lockedThreshold);
  EXPECT_NE(net.m_net.GetLinks()[1]->GetValue(), 0.0);
}

//===----------------------------------------------------------------------===//
// The Jacobian against central finite differences
//===----------------------------------------------------------------------===//

struct SActRow {
  const char *name;
  uint8_t actFunc;
  /// Input function of the hidden and output neurons.
  uint8_t inputFunc = IF_SUM;
};

void PrintTo(const SActRow &r, std::ostream *os) { *os << r.name; }

class LMJacobian : public testing::TestWithParam<std::tuple<SPrecision, SActRow>> {};

TEST_P(LMJacobian, NormalEquationsAreSumsOfTheFiniteDifferenceRows) {
  const auto &[precision, act] = GetParam();
  CLayeredNet net({3, 4, 2}, act.actFunc, 7);
  // Starts at layer 1 because input neurons keep their input function. The change comes before the
  // finite differences are taken, so both sides of the comparison use the same function.
  for (size_t l = 1; l < net.Layers().size(); ++l)
    for (CNeuron *neuron : net.Layers()[l])
      neuron->m_inputFunc = act.inputFunc;
  net.AddPattern({0.2, -0.4, 0.9}, {0.8, 0.1});
  net.AddPattern({-0.7, 0.5, 0.3}, {0.2, 0.6});
  net.Sync();

  // The expected sums from finite-difference rows at the present weights.
  const std::vector<SParam> params = PlainParameters(net.m_net);
  const size_t n = params.size();
  // Both sums start at zero and gather one row for each pattern and output, here two times two.
  // The matrix is kept flat: the entry for parameters a and c is at a * n + c.
  std::vector<double> jtj(n * n, 0.0), jte(n, 0.0);
  for (int64_t p = 0; p < 2; ++p) {
    for (size_t k = 0; k < net.Outputs().size(); ++k) {
      const CNeuron *output = net.Outputs()[k];
      std::vector<double> row = FiniteDifferenceRow(net, p, output);
      const double target = net.m_lesson.GetPattern(p)->GetOutput(int64_t(k));
      // The output has to be computed again, because the activations left by FiniteDifferenceRow
      // belong to its last shifted parameter and not to the restored weights.
      const double e = target - OutputFor(net, p, output);
      for (size_t a = 0; a < n; ++a) {
        jte[a] += e * row[a];
        for (size_t c = 0; c < n; ++c)
          jtj[a * n + c] += row[a] * row[c];
      }
    }
  }

  std::unique_ptr<CLMTeacherCommon> t = precision.make();
  Prepare(*t, net);
  ASSERT_EQ(t->GetParameterCount(), int32_t(n));
  // The two patterns only add to the sums; no step is made between or after them. That keeps the
  // weights where the finite differences were taken, and the two sides stay comparable.
  ASSERT_EQ(t->TeachPattern(0), TR_OK);
  ASSERT_EQ(t->TeachPattern(1), TR_OK);
  for (size_t a = 0; a < n; ++a) {
    EXPECT_NEAR(t->GetGradientEntry(int32_t(a)), jte[a], Tolerance(*t, jte[a])) << "J'e " << a;
    for (size_t c = 0; c < n; ++c)
      EXPECT_NEAR(t->GetNormalMatrixEntry(int32_t(a), int32_t(c)), jtj[a * n + c],
                  Tolerance(*t, jtj[a * n + c]))
          << "J'J " << a << "," << c;
  }
}

// Two precisions times four function rows give eight tests, named by joining both parts, as in
// SingleLogistic. The averaging row repeats the logistic function with a different input function,
// which changes the derivative with respect to each weight.
INSTANTIATE_TEST_SUITE_P(
    Functions, LMJacobian,
    testing::Combine(testing::Values(kSingle, kDouble),
                     testing::Values(SActRow{"Logistic", AF_LOGISTIC}, SActRow{"TanH", AF_TAN_H},
                                     SActRow{"Softsign", AF_SOFTSIGN},
                                     SActRow{"LogisticAveraging", AF_LOGISTIC, IF_AVG})),
    [](const testing::TestParamInfo<LMJacobian::ParamType> &param) {
      return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    });

class LMJacobianRow : public testing::TestWithParam<SPrecision> {};

TEST_P(LMJacobianRow, TheRowOfOneOutputIsZeroForTheOtherOutputs) {
  // Output 1 is ignored in this pattern, so J'e holds e0 times the row of
  // output 0 alone.
  CLayeredNet net({2, 3, 2}, AF_LOGISTIC, 5);
  net.AddPattern({0.3, -0.6}, {0.9, 0.5});
  CNeuron *out0 = net.Outputs()[0];
  CNeuron *out1 = net.Outputs()[1];
  out1->m_useActIgnoreVal = true;
  // The value equals the target of output 1 in the pattern above, which is what makes this output
  // ignored. Changing one without the other would bring a second row into the sums.
  out1->m_actIgnoreVal = 0.5;
  net.Sync();
  const std::vector<double> expected = FiniteDifferenceRow(net, 0, out0);
  const double e0 = 0.9 - OutputFor(net, 0, out0);

  std::unique_ptr<CLMTeacherCommon> t = GetParam().make();
  Prepare(*t, net);
  ASSERT_EQ(t->TeachPattern(0), TR_OK);
  const std::vector<SParam> params = PlainParameters(net.m_net);
  for (size_t i = 0; i < params.size(); ++i) {
    // With a single row, each entry of J'e is e0 times the Jacobian entry, so dividing by the
    // error gives the row itself, which the teacher does not offer directly.
    const double row = t->GetGradientEntry(int32_t(i)) / e0;
    const bool intoOut1 = params[i].neuron == out1 ||
                          (params[i].link && params[i].link->m_targetNeuron == out1);
    // The threshold of output 1 and the links into it cannot influence output 0. Their entries
    // must be exactly zero, so no tolerance is used here, unlike for the other parameters.
    if (intoOut1)
      EXPECT_EQ(row, 0.0) << "entry " << i << " belongs to output 1";
    else
      EXPECT_NEAR(row, expected[i], Tolerance(*t, expected[i])) << "entry " << i;
  }
  // One row: J'J is its outer product.
  const double j0 = t->GetGradientEntry(0) / e0;
  EXPECT_NEAR(t->GetNormalMatrixEntry(0, 0), j0 * j0, Tolerance(*t, j0 * j0));
}

TEST_P(LMJacobianRow, AllOutputsIgnoredAddsNoRow) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 5);
  net.AddPattern({0.3, -0.6}, {0.5});
  net.Outputs()[0]->m_useActIgnoreVal = true;
  net.Outputs()[0]->m_actIgnoreVal = 0.5;
  std::unique_ptr<CLMTeacherCommon> t = GetParam().make();
  Prepare(*t, net);
  ASSERT_EQ(t->TeachPattern(0), TR_OK);
  // Ignoring all outputs is not an error: the pattern answers TR_OK and this flag reports the
  // case. Checking the diagonal is enough, because each diagonal entry is a sum of squares and is
  // zero only if no row put anything into that column.
  EXPECT_TRUE(t->m_allOutputsIgnored);
  for (int32_t i = 0; i < t->GetParameterCount(); ++i)
    EXPECT_EQ(t->GetNormalMatrixEntry(i, i), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Precisions, LMJacobianRow, testing::Values(kSingle, kDouble),
                         [](const testing::TestParamInfo<SPrecision> &param) {
                           return param.param.name;
                         });

// A plain test may share the name of the parameterised suite, since the generated tests run under
// the prefix of their instantiation.
TEST(LMJacobianRow, AFunctionWithoutDerivativeFailsThePattern) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 5);
  net.AddPattern({0.3, -0.6}, {0.5});
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  // Changed only after Prepare, so that the failure comes from teaching the pattern and not from
  // sizing. The hidden neuron is repaired before the output is broken, which shows that each kind
  // of neuron reports the failure by itself.
  net.Layers()[1][0]->m_actFunc = 200;
  EXPECT_EQ(t.TeachPattern(0), TR_ACT_FUNC_NOT_SUPPORTED);
  net.Layers()[1][0]->m_actFunc = AF_LOGISTIC;
  net.Outputs()[0]->m_actFunc = 200;
  EXPECT_EQ(t.TeachPattern(0), TR_ACT_FUNC_NOT_SUPPORTED);
}

//===----------------------------------------------------------------------===//
// Training
//===----------------------------------------------------------------------===//

struct STrainingRow {
  // The seed fixes the starting weights, so a row either converges within its pass limit in each
  // run or in none. A change in the arithmetic can make another seed or limit necessary.
  const char *name;
  std::vector<int> sizes;
  uint32_t seed;
  int maxPasses;
};

void PrintTo(const STrainingRow &r, std::ostream *os) { *os << r.name; }

class LMTraining : public testing::TestWithParam<std::tuple<SPrecision, STrainingRow>> {};

TEST_P(LMTraining, ReachesTheTargetNetError) {
  const auto &[precision, row] = GetParam();
  CLayeredNet net(row.sizes, AF_LOGISTIC, row.seed, 1.0);
  // The number of inputs selects the task: two inputs mean XOR, any other count an encoder of that
  // size. A further row with two inputs would therefore be taught XOR whatever its name says.
  if (row.sizes.front() == 2)
    AddXorPatterns(net);
  else
    AddEncoderPatterns(net, row.sizes.front());
  std::unique_ptr<CLMTeacherCommon> t = precision.make();
  Prepare(*t, net);
  const double before = TrainingError(*t);
  const int passes = TrainUntil(*t, 1e-3, row.maxPasses);
  // Written to the test report, so a slower convergence can be noticed before the pass limit is
  // exceeded.
  RecordProperty("passes", passes);
  // Makes sure the net did not start near the target; otherwise a first pass that changed nothing
  // could count as success.
  EXPECT_GT(before, 0.1);
  EXPECT_GE(passes, 1) << "no convergence in " << row.maxPasses << " passes";
}

INSTANTIATE_TEST_SUITE_P(
    Nets, LMTraining,
    testing::Combine(testing::Values(kSingle, kDouble),
                     testing::Values(STrainingRow{"Xor", {2, 2, 1}, 1, 30},
                                     STrainingRow{"Encoder838", {8, 3, 8}, 4, 60})),
    [](const testing::TestParamInfo<LMTraining::ParamType> &param) {
      return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    });

/// Expects the last step of \p t to have ended with an accepted trial: fewer
/// solves than the increase limit allows, mu raised for each rejected trial
/// and lowered once for the accepted one, a lower error than \p before.
void ExpectAcceptedStep(CStandardLMTeacherHighPrec &t, double muBefore, double before) {
  const int32_t trials = t.GetLastTrialCount();
  EXPECT_GE(trials, 1);
  // After m_maxIncreases rejections the next trial is kept whatever its error, so a count of
  // m_maxIncreases + 1 means that nothing was accepted. With the default of 5 that would be six
  // solves.
  EXPECT_LE(trials, t.m_maxIncreases) << "every trial was rejected up to the limit";
  // From 0.001, acceptance at the first trial gives 0.001 * 1 * 0.1 = 1e-4; two rejections before
  // it give 0.001 * 100 * 0.1 = 0.01. The 10 and 0.1 are the default factors, so the helper does
  // not suit a teacher with other ones.
  EXPECT_NEAR(t.m_currentMu, muBefore * std::pow(10.0, trials - 1) * 0.1, 1e-12);
  EXPECT_LT(t.GetLastAcceptedError(), before);
  // Measures the weights that are in the net now. Agreement with the stored error shows that the
  // accepted trial was left in place and not taken back.
  EXPECT_DOUBLE_EQ(TrainingError(t), t.GetLastAcceptedError());
}

TEST(LMTraining, AFreshTeacherJudgesItsFirstTrialAgainstTheErrorBefore) {
  // A last accepted error of 0 in a new teacher would reject every trial of
  // its first step up to the limit and then keep the last one.
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  EXPECT_FALSE(t.HasAcceptedError());
  const double before = TrainingError(t);
  ASSERT_EQ(TeachStep(t), TR_OK);
  ExpectAcceptedStep(t, 0.001, before);

  // A new run on a re-initialised net measures again instead of comparing
  // with the error the old weights had reached.
  ASSERT_GE(TrainUntil(t, 1e-3, 30), 1);
  CLayeredNet fresh({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  // The second net has the same sizes, seed and scale and so starts with the same weights; copying
  // them over undoes the training without replacing the net the teacher is attached to.
  Restore(net.m_net, Snapshot(fresh.m_net));
  // Besides dropping the accepted error, the reset must bring the damping back to its initial
  // value: the check below again counts from 0.001, although the training before has moved it.
  t.ResetNeuronTemporaries();
  EXPECT_FALSE(t.HasAcceptedError());
  const double again = TrainingError(t);
  EXPECT_DOUBLE_EQ(again, before);
  ASSERT_EQ(TeachStep(t), TR_OK);
  ExpectAcceptedStep(t, 0.001, again);
}

TEST(LMTraining, AnEmptyTrainingRangeAcceptsEveryStep) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  ASSERT_EQ(t.TeachLesson(), TR_OK);
  // The range is emptied only after the pass, so the equations hold real sums. The trial is then
  // measured over no patterns, which gives an error of 0 and counts as accepted.
  t.m_trainFirst = 3;
  t.m_trainLast = 2;
  t.ApplyBatchChanges();
  EXPECT_EQ(t.GetLastTrialCount(), 1);
  EXPECT_EQ(t.GetLastAcceptedError(), 0.0);
  EXPECT_DOUBLE_EQ(t.m_currentMu, 0.001 * 0.1);
}

TEST(LMTraining, AStopRequestTakesNoStep) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  ASSERT_EQ(t.TeachLesson(), TR_OK);
  const std::vector<double> before = Snapshot(net.m_net);
  // Set between the pass and the step, so there is something to apply. The step must notice the
  // request before its first solve: the trial count is 0 and the weights are identical, not merely
  // close.
  t.m_stopRequest.store(true);
  t.ApplyBatchChanges();
  EXPECT_EQ(t.GetLastTrialCount(), 0);
  EXPECT_EQ(Snapshot(net.m_net), before);
}

/// The weights and thresholds after \p passes teach steps of the 8-6-8
/// encoder, with the teach neuron pool spreading the layers when \p pooled.
std::vector<double> TrainedWithPool(const SPrecision &precision, bool pooled, int passes) {
  CLayeredNet net({8, 6, 8}, AF_TAN_H, 5);
  // Eight patterns with one raised value each. The targets of 0.8 and -0.8 lie inside the range of
  // the hyperbolic tangent, so the outputs can reach them with finite weights.
  for (int i = 0; i < 8; ++i) {
    std::vector<double> pattern(8, -0.8);
    pattern[size_t(i)] = 0.8;
    net.AddPattern(pattern, pattern);
  }
  std::unique_ptr<CLMTeacherCommon> t = precision.make();
  Prepare(*t, net);
  // The pool is shared by the whole process and not owned by the teacher, so what is set up here
  // has to be undone below.
  CMultiThreadedObListProcessor &pool = GetTeachNeuronPool();
  if (pooled) {
    CMultiThreadingConfig config = GetMultiThreadingConfig();
    config.m_enabled = true;
    // One neuron per thread and thresholds of 1 make even these small layers qualify for
    // splitting. With larger values the pooled run could fall back to a single thread.
    config.m_neuronsPerThread = 1;
    config.m_activationThreshold = config.m_firingThreshold = config.m_teachingThreshold = 1;
    net.m_net.UpdateLayerSnapshots();
    for (size_t l = 0; l < net.m_net.GetHiddenLayerCount(); ++l)
      net.m_net.GetHiddenLayer(l).UpdateThreadCounts(config, 4);
    net.m_net.GetInputLayer().UpdateThreadCounts(config, 4);
    // Guards the meaning of the test: without a layer that is really split, the comparison would
    // set one serial run against another.
    EXPECT_GT(net.m_net.GetInputLayer().GetTeachThreadCount(), 1);
    pool.SetThreadCount(4);
    // The teacher and the continue value are in place before the workers start, so no worker
    // begins without them.
    pool.SetProcessor(t.get());
    pool.SetContinueValue(TR_OK);
    pool.StartWorkers(0);
  }
  for (int pass = 0; pass < passes; ++pass)
    EXPECT_EQ(TeachStep(*t), TR_OK);
  if (pooled) {
    // The workers are stopped before the pointer to the teacher is cleared, and both happen before
    // the teacher is destroyed at the end of this function.
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    pool.SetThreadCount(1);
  }
  return Snapshot(net.m_net);
}

TEST(LMTrainingPool, SpreadsLayersWithoutChangingTheResult) {
  for (const SPrecision &precision : {kSingle, kDouble}) {
    SCOPED_TRACE(precision.name);
    // The vectors are compared for equality without tolerance. Floating point addition depends on
    // its order, so the split between threads must not change the order in which any one sum is
    // built up.
    EXPECT_EQ(TrainedWithPool(precision, false, 4), TrainedWithPool(precision, true, 4));
  }
}

TEST(LMTeachRun, ARunEndsAtTheTargetNetError) {
  // The teach run sizes the teacher at its start (ResetNeuronTemporaries),
  // steps after each pass and clears the sums at the end of each pass.
  const uint32_t savedSteps = g_teachStepsToRun.load();
  for (const SPrecision &precision : {kSingle, kDouble}) {
    SCOPED_TRACE(precision.name);
    CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
    AddXorPatterns(net);
    net.Sync();
    CTeacherManager manager;
    std::unique_ptr<CLMTeacherCommon> teacher = precision.make();
    // Ownership passes to the manager in the next line, so the test keeps a plain pointer. It
    // stays valid while the manager holds the teacher.
    CLMTeacherCommon *t = teacher.get();
    manager.AppendTeacher(std::move(teacher));
    manager.SetSelectedIndex(0);
    t->m_targetNetError = 1e-3;
    t->m_net = &net.m_net;
    t->m_lesson = &net.m_lesson;
    t->m_netErrLesson = &net.m_lesson;
    t->m_viewLesson = nullptr;
    t->PrepareTeaching();
    // Both ranges are inclusive, here 0 to 3, so the net error that ends the run is measured on
    // the same four patterns that are taught.
    t->m_trainFirst = t->m_netErrFirst = 0;
    t->m_trainLast = t->m_netErrLast = net.m_lesson.GetSize() - 1;
    t->m_stoppedRemotely.store(false);
    t->m_stopRequest.store(false);
    // The global requests outlive one round of the loop. They are cleared before each start so
    // that a request from an earlier run cannot end this one.
    g_teachStopRequest.store(false);
    g_teachExitRequest.store(false);
    g_teachWaitTime.store(0);
    g_teachStepsToRun.store(50);

    // The view must be attached before the run starts: it receives the final message and
    // acknowledges view updates. Messages arrive only while this thread pumps, which the wait
    // below does until the hang bound is reached.
    runtest::CTestView view;
    ASSERT_TRUE(manager.StartTeaching());
    ASSERT_TRUE(view.PumpUntilReceived(WM_APP_TEACH_DONE));
    // The message carries the code with which the run ended, so this tells reaching the target
    // apart from ending for another reason.
    EXPECT_EQ(view.Get(WM_APP_TEACH_DONE).back().wParam, TR_TARGET_NET_ERROR_REACHED);
    EXPECT_GE(net.m_net.GetNetError(), 0.0);
    EXPECT_LE(net.m_net.GetNetError(), 1e-3);
    EXPECT_GT(t->GetParameterCount(), 0);
    manager.StopTeaching(true);
  }
  g_teachStepsToRun.store(savedSteps);
}

//===----------------------------------------------------------------------===//
// The damping schedule
//===----------------------------------------------------------------------===//

/// One step of the schedule after the XOR net was trained: what is changed
/// before the step and what the step must do.
struct SScheduleRow {
  const char *name;
  bool flipTargets;    ///< make every trial worse than the accepted error
  int32_t maxIncreases;
  double mu;           ///< current mu before the step (0: the minimum mu)
  double maxMu;        ///< maximum mu (0: the default)
  bool infiniteTarget; ///< a target that is not finite
  int32_t trials;      ///< expected solves
  double muAfter;      ///< expected mu (0: the minimum mu)
  bool weightsChange;  ///< the step left changed weights
  bool acceptedErrorChanges;
};

void PrintTo(const SScheduleRow &r, std::ostream *os) { *os << r.name; }

class LMSchedule : public testing::TestWithParam<SScheduleRow> {};

TEST_P(LMSchedule, StepFollowsTheSchedule) {
  const SScheduleRow &row = GetParam();
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  // Training first makes the accepted error very small, at most 1e-3. That is what makes the
  // rejections certain once the targets are flipped: no small step can bring the error back down
  // to that level.
  ASSERT_GE(TrainUntil(t, 1e-3, 30), 1);
  const double accepted = t.GetLastAcceptedError();

  // A target t becomes 1 - t, so 0 and 1 change places and the trained net is now wrong on each of
  // the four patterns. The accepted error still dates from the old targets.
  if (row.flipTargets)
    for (int64_t p = 0; p < 4; ++p)
      net.m_lesson.GetPattern(p)->SetOutput(0, 1.0 - net.m_lesson.GetPattern(p)->GetOutput(0));
  // The pass itself still answers TR_OK; the infinite error only enters the sums and shows up when
  // the solution is computed.
  if (row.infiniteTarget)
    net.m_lesson.GetPattern(2)->SetOutput(0, std::numeric_limits<double>::infinity());
  t.m_maxIncreases = row.maxIncreases;
  // Set after the training, which has moved the damping, so that each row starts from a known
  // value. Zero stands for the minimum, which differs between the precisions.
  t.m_currentMu = row.mu == 0.0 ? t.m_minMu : row.mu;
  if (row.maxMu != 0.0)
    t.m_maxMu = row.maxMu;

  ASSERT_EQ(t.TeachLesson(), TR_OK);
  // Taken after the pass, which does not move the weights, so that any difference later on comes
  // from the step alone.
  const std::vector<double> before = Snapshot(net.m_net);
  t.ApplyBatchChanges();

  // For the row that is rejected twice: mu starts at 1e-4, rises to 1e-3 and then to 1e-2, and the
  // third trial stays because both increases are used up. A kept trial does not lower mu, so it
  // ends at 1e-2. In the capped row 1e-4 * 10 would be 1e-3, but the maximum of 5e-4 wins. A
  // failed solve counts as a trial too.
  EXPECT_EQ(t.GetLastTrialCount(), row.trials);
  EXPECT_DOUBLE_EQ(t.m_currentMu, row.muAfter == 0.0 ? t.m_minMu : row.muAfter);
  EXPECT_EQ(Snapshot(net.m_net) != before, row.weightsChange);
  if (row.acceptedErrorChanges) {
    EXPECT_NE(t.GetLastAcceptedError(), accepted);
    // The stored error must belong to the weights that are now in the net, also when the trial was
    // kept only because no further increase was possible.
    EXPECT_DOUBLE_EQ(t.GetLastAcceptedError(), TrainingError(t));
  } else {
    EXPECT_EQ(t.GetLastAcceptedError(), accepted);
  }
  if (row.flipTargets && row.acceptedErrorChanges) {
    // A trial that is kept although it is worse becomes the new reference, so the next step is
    // judged against this higher error and not against the best one so far.
    EXPECT_GT(t.GetLastAcceptedError(), accepted) << "a worse trial was kept";
  }
}

// mu before the step is 1e-4 unless a row says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Rows, LMSchedule,
    testing::Values(
        // Accepted: mu shrinks by the decrease factor.
        SScheduleRow{"Accepted", false, 5, 1e-4, 0, false, 1, 1e-5, true, true},
        // Accepted at the minimum: mu stays there.
        SScheduleRow{"AcceptedAtMinimumMu", false, 5, 0, 0, false, 1, 0, true, true},
        // Rejected with no increase allowed: the one trial stays.
        SScheduleRow{"RejectedNoIncreaseAllowed", true, 0, 1e-4, 0, false, 1, 1e-4, true, true},
        // Rejected twice (taken back, mu x10 each), the third trial stays.
        SScheduleRow{"RejectedTwiceThenKept", true, 2, 1e-4, 0, false, 3, 1e-2, true, true},
        // Rejected at the maximum mu: the trial stays, mu unchanged.
        SScheduleRow{"RejectedAtMaximumMu", true, 5, 1e-4, 1e-4, false, 1, 1e-4, true, true},
        // An increase is capped at the maximum mu; the trial after stays.
        SScheduleRow{"IncreaseCappedAtMaximumMu", true, 5, 1e-4, 5e-4, false, 2, 5e-4, true,
                     true},
        // A solution that is not finite: nothing applied, mu back to initial.
        SScheduleRow{"FailedSolve", false, 5, 1e-5, 0, true, 1, 1e-3, false, false}),
    [](const testing::TestParamInfo<SScheduleRow> &param) { return param.param.name; });

TEST(LMSchedule, RejectedTrialsAreTakenBackExactly) {
  // Two rejections and a kept third trial at 100 mu leave the same weights
  // as one solve at 100 mu from the weights before the step.
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  Prepare(t, net);
  ASSERT_GE(TrainUntil(t, 1e-3, 30), 1);
  for (int64_t p = 0; p < 4; ++p)
    net.m_lesson.GetPattern(p)->SetOutput(0, 1.0 - net.m_lesson.GetPattern(p)->GetOutput(0));
  const std::vector<double> start = Snapshot(net.m_net);

  // Two increases allow three solves, at 1e-4, 1e-3 and 1e-2. The last one stays, since the
  // flipped targets make all of them worse than the accepted error.
  t.m_maxIncreases = 2;
  t.m_currentMu = 1e-4;
  ASSERT_EQ(t.TeachLesson(), TR_OK);
  t.ApplyBatchChanges();
  ASSERT_EQ(t.GetLastTrialCount(), 3);
  const std::vector<double> afterThree = Snapshot(net.m_net);

  // The twin begins from the same weights and the same flipped lesson. With no increases allowed,
  // its single solve at 1e-2 is kept whatever the error, so it shows what the third trial should
  // have produced.
  Restore(net.m_net, start);
  CStandardLMTeacherHighPrec twin;
  Prepare(twin, net);
  twin.m_maxIncreases = 0;
  twin.m_currentMu = 1e-2;
  ASSERT_EQ(twin.TeachLesson(), TR_OK);
  twin.ApplyBatchChanges();
  ASSERT_EQ(twin.GetLastTrialCount(), 1);
  const std::vector<double> afterOne = Snapshot(net.m_net);
  ASSERT_EQ(afterOne.size(), afterThree.size());
  // The small tolerance leaves room for rounding, as 1e-4 multiplied twice by 10 need not be the
  // same double as 1e-2. A rejected step that was not taken back would miss it by far.
  for (size_t i = 0; i < afterOne.size(); ++i)
    EXPECT_NEAR(afterThree[i], afterOne[i], 1e-12) << "parameter " << i;
}

TEST(LMSchedule, SinglePrecisionStopsAtItsMinimumMu) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacher t;
  Prepare(t, net);
  t.m_currentMu = 2e-6;
  ASSERT_EQ(TeachStep(t), TR_OK);
  // Needed for the next check: one rejection would have raised mu before it was lowered. With a
  // single accepted trial 2e-6 * 0.1 gives 2e-7, which is below the minimum and is lifted to
  // exactly 1e-6.
  ASSERT_EQ(t.GetLastTrialCount(), 1);
  EXPECT_EQ(t.m_currentMu, 1e-6);
}

//===----------------------------------------------------------------------===//
// Memory
//===----------------------------------------------------------------------===//

TEST(LMMemory, NeedAndText) {
  uint64_t bytes = 0;
  ASSERT_TRUE(GetLMMemoryNeed(1000, 8, bytes));
  // For 1000 parameters of 8 bytes this is 16,000,000 for the quadratic part and 48,000 for the
  // linear part, together 16,048,000 bytes.
  EXPECT_EQ(bytes, 2u * 1000 * 1000 * 8 + 1000 * (4 * 8 + 16));
  ASSERT_TRUE(GetLMMemoryNeed(0, 4, bytes));
  EXPECT_EQ(bytes, 0u);
  EXPECT_FALSE(GetLMMemoryNeed(int64_t(1) << 31, 8, bytes)) << "2^62 x 16 bytes overflows";
  // On overflow the result is set to the largest value instead of a wrapped one, so a caller that
  // looks only at the number does not mistake the need for a small one.
  EXPECT_EQ(bytes, std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(GetLMMemoryNeed(-1, 8, bytes));
  EXPECT_GT(GetDefaultLMMemoryLimit(), 0u);

  EXPECT_EQ(GetLMMemoryErrorText(123),
            "Unable to allocate enough memory for Levenberg-Marquardt (LM) training!\r\n"
            "LM requires memory resources which scale by N x N, where N is the sum of trainable "
            "neurons and links in the net.\r\nFor the current net N is 123.\r\nUse a different "
            "teacher or reduce the number of links in the net.\r\n\r\n");
}

class LMMemoryRefusal : public testing::TestWithParam<SPrecision> {};

TEST_P(LMMemoryRefusal, ATooLargeNeedIsRefusedWithTheText) {
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  std::unique_ptr<CLMTeacherCommon> t = GetParam().make();
  uint64_t need = 0;
  // The 2-2-1 net has nine parameters: three thresholds and six links. In double precision that is
  // 2 * 81 * 8 + 9 * 48 = 1728 bytes.
  ASSERT_TRUE(GetLMMemoryNeed(9, t->IsHighPrecision() ? 8 : 4, need));
  // One byte less than needed is the largest limit that must be refused; the exact need is
  // accepted further down. The limit is set before Prepare because the decision is made while
  // sizing.
  t->SetMemoryLimit(need - 1);
  Prepare(*t, net);
  EXPECT_TRUE(t->HasMemoryFailure());
  const std::string text = GetLMMemoryErrorText(9);

  // The pass ends at the first pattern with "not compatible" and the text.
  EXPECT_EQ(t->TeachLesson(), TR_NOT_COMPATIBLE);
  EXPECT_EQ(t->m_errorText, text);
  // The step and the end of the pass append it again; nothing changes.
  const std::vector<double> before = Snapshot(net.m_net);
  t->ApplyBatchChanges();
  EXPECT_EQ(t->OnLessonRunDone(2), TR_NOT_COMPATIBLE);
  // One copy each from the pass, the step and the end of the pass. The text is appended, so
  // whoever shows it must expect repetitions.
  EXPECT_EQ(t->m_errorText, text + text + text);
  EXPECT_EQ(Snapshot(net.m_net), before);

  // Enough memory at the next run: the flag goes.
  t->SetMemoryLimit(need);
  // The failure is not permanent: the next sizing checks the limit again, and a step then works
  // without a new teacher.
  t->ResetNeuronTemporaries();
  EXPECT_FALSE(t->HasMemoryFailure());
  EXPECT_EQ(t->GetParameterCount(), 9);
  EXPECT_EQ(TeachStep(*t), TR_OK);
}

INSTANTIATE_TEST_SUITE_P(Precisions, LMMemoryRefusal, testing::Values(kSingle, kDouble),
                         [](const testing::TestParamInfo<SPrecision> &param) {
                           return param.param.name;
                         });

TEST(LMMemory, SizingFollowsTheNet) {
  // Without ResetNeuronTemporaries the first pattern sizes the equations;
  // a changed parameter count sizes them again at the end of the pass.
  CLayeredNet net({2, 2, 1}, AF_LOGISTIC, 1, 1.0);
  AddXorPatterns(net);
  CStandardLMTeacherHighPrec t;
  // Set up by hand instead of with Prepare, whose reset would already size the equations.
  t.m_patternSelect = ORDERED;
  net.Attach(t);
  EXPECT_EQ(t.GetParameterCount(), 0);
  ASSERT_EQ(t.TeachLesson(), TR_OK);
  EXPECT_EQ(t.GetParameterCount(), 9);
  EXPECT_NE(t.GetNormalMatrixEntry(0, 0), 0.0);
  // Locking a link after the pass reduces the parameters from 9 to 8 while the equations still
  // have the old size. The end of the pass must notice this, since the sums of the next pass would
  // otherwise go to shifted indices.
  net.m_net.GetLinks()[0]->m_locked = true;
  EXPECT_EQ(t.OnLessonRunDone(2), TR_OK);
  EXPECT_EQ(t.GetParameterCount(), 8);
  EXPECT_EQ(t.GetNormalMatrixEntry(0, 0), 0.0);
}

//===----------------------------------------------------------------------===//
// Record
//===----------------------------------------------------------------------===//

void SetDistinctLMValues(CLMTeacherCommon &t) {
  // The values differ from each other, so two fields stored in the wrong order would show up. The
  // fractions are exact in binary, which allows a comparison byte by byte.
  t.m_name = "Mine";
  t.m_patternReps = 3;
  t.m_lessonReps = 4;
  t.m_learnRate = 0.125;
  t.m_targetNetError = 0.0625;
  t.m_initialMu = 0.75;
  t.m_maxIncreases = 9;
  t.m_increaseFactor = 4.5;
  t.m_decreaseFactor = 0.375;
  t.m_maxMu = 77.0; // not stored
}

struct SRecordRow {
  const char *className;
  std::function<std::unique_ptr<CLMTeacherCommon>()> make;
};

void PrintTo(const SRecordRow &r, std::ostream *os) { *os << r.className; }

class LMRecord : public testing::TestWithParam<SRecordRow> {};

TEST_P(LMRecord, SchemaEightRoundTrip) {
  std::unique_ptr<CLMTeacherCommon> t = GetParam().make();
  SetDistinctLMValues(*t);
  ByteBuilder expected;
  expected.NewClass(GetParam().className, 8).Str("Mine").I32(3).I32(4).F64(0.125).F64(0.0625);
  // batch, re-apply, use lesson, remote, sync, wait, selection 2, reset,
  // rename, on-the-fly.
  expected.U8(1).U8(1).U8(1).U8(0).U8(1).U8(1).U8(2).U8(0).U8(0).U8(0);
  expected.F64(0.75).I32(9).F64(4.5).F64(0.375);
  // The expected bytes are written out by hand, so a change to the record layout fails here even
  // if reading and writing still agree with each other.
  EXPECT_EQ(StoreObject(*t), expected.Get());

  // Loads the bytes built by hand and not those the teacher stored, which tests the reader
  // independently of the writer.
  std::unique_ptr<CTeacher> read = LoadObject<CTeacher>(expected.Get());
  ASSERT_NE(read, nullptr);
  auto *lm = dynamic_cast<CLMTeacherCommon *>(read.get());
  ASSERT_NE(lm, nullptr);
  EXPECT_STREQ(lm->GetRuntimeClass()->m_className, GetParam().className);
  EXPECT_EQ(lm->m_initialMu, 0.75);
  EXPECT_EQ(lm->m_maxIncreases, 9);
  EXPECT_EQ(lm->m_increaseFactor, 4.5);
  EXPECT_EQ(lm->m_decreaseFactor, 0.375);
  EXPECT_EQ(lm->m_maxMu, 1e10) << "a loaded teacher has the default maximum mu";
  EXPECT_EQ(StoreObject(*lm), expected.Get());
}

TEST_P(LMRecord, TruncatedRecordThrows) {
  std::unique_ptr<CLMTeacherCommon> t = GetParam().make();
  SetDistinctLMValues(*t);
  // The stored record is handed over whole, and the callback tries to load each cut version. A
  // reader that accepted a short record would leave some fields with accidental values.
  ExpectEveryTruncationThrows(StoreObject(*t),
                              [](const std::vector<uint8_t> &cut) { LoadObject<CTeacher>(cut); });
}

INSTANTIATE_TEST_SUITE_P(
    Classes, LMRecord,
    testing::Values(
        SRecordRow{"CStandardLMTeacher", [] { return std::make_unique<CStandardLMTeacher>(); }},
        SRecordRow{"CStandardLMTeacherHighPrec",
                   [] { return std::make_unique<CStandardLMTeacherHighPrec>(); }},
        SRecordRow{"CLMTeacher", [] { return std::make_unique<CLMTeacher>(); }},
        SRecordRow{"CLMTeacherHighPrec", [] { return std::make_unique<CLMTeacherHighPrec>(); }}),
    [](const testing::TestParamInfo<SRecordRow> &param) { return param.param.className; });

/// An older record: the schema and which of the common fields it carries.
struct SOldLMRecord {
  unsigned schema;
  int commonFlags; ///< how many flag bytes after the batch flag (0, 6, 8 or 9)
};

void PrintTo(const SOldLMRecord &r, std::ostream *os) { *os << "schema " << r.schema; }

class LMOldRecord : public testing::TestWithParam<SOldLMRecord> {};

TEST_P(LMOldRecord, OwnFieldsAreDoublesInEverySchema) {
  const SOldLMRecord &row = GetParam();
  ByteBuilder b;
  b.NewClass("CStandardLMTeacherHighPrec", row.schema).Str("Old").I32(2).I32(5);
  // In these records the learn rate and the target error are 4-byte floats, whereas schema 8
  // stores doubles. The numbers 0.5 and 0.25 are exact in both, so nothing is lost in the
  // conversion.
  b.F32(0.5f).F32(0.25f).U8(1);
  const uint8_t flags[9] = {1, 1, 0, 1, 1, 1, 1, 0, 1};
  // The number of flags depends on the schema: 5 for schema 2, 6 for 3, 7 for 5 and 9 for 7, and
  // none for 0, 1 and 9. A schema above the current one is thus read like the oldest ones.
  for (int i = 0; i < row.commonFlags; ++i)
    b.U8(flags[i]);
  b.F64(2.5).I32(11).F64(20.0).F64(0.5);

  std::unique_ptr<CStandardLMTeacherHighPrec> t;
  const uint64_t used = LoadWith(
      b.Get(), [&t](CArchive &ar) { t = ar.ReadNewObjectAs<CStandardLMTeacherHighPrec>(); });
  ASSERT_NE(t, nullptr);
  // All bytes must have been consumed. A reader that took one flag too many or too few would shift
  // the doubles that follow and end at a different position.
  EXPECT_EQ(used, b.Size());
  EXPECT_EQ(t->m_name, "Old");
  EXPECT_DOUBLE_EQ(t->m_learnRate, 0.5);
  EXPECT_DOUBLE_EQ(t->m_targetNetError, 0.25);
  EXPECT_EQ(t->m_initialMu, 2.5);
  EXPECT_EQ(t->m_maxIncreases, 11);
  EXPECT_EQ(t->m_increaseFactor, 20.0);
  EXPECT_EQ(t->m_decreaseFactor, 0.5);
  EXPECT_EQ(t->m_maxMu, 1e10);
}

INSTANTIATE_TEST_SUITE_P(Schemas, LMOldRecord,
                         testing::Values(SOldLMRecord{0, 0}, SOldLMRecord{1, 0},
                                         SOldLMRecord{2, 5}, SOldLMRecord{3, 6},
                                         SOldLMRecord{5, 7}, SOldLMRecord{7, 9},
                                         SOldLMRecord{9, 0}),
                         [](const testing::TestParamInfo<SOldLMRecord> &param) {
                           return "Schema" + std::to_string(param.param.schema);
                         });

TEST(LMRecord, ValuesOutsideTheDialogRangesAreLimited) {
  CStandardLMTeacher t;
  std::vector<uint8_t> bytes = StoreObject(t);
  // Replace the four own fields (the last 28 bytes).
  ASSERT_GE(bytes.size(), 28u);
  // The size is 8 + 4 + 8 + 8: the initial mu, the number of increases and the two factors. They
  // stand at the very end of the record, so cutting from the back leaves the common fields intact.
  bytes.erase(bytes.end() - 28, bytes.end());
  ByteBuilder tail;
  tail.F64(std::numeric_limits<double>::quiet_NaN()).I32(-5).F64(1e9).F64(0.0);
  bytes.insert(bytes.end(), tail.Get().begin(), tail.Get().end());
  std::unique_ptr<CTeacher> read = LoadObject<CTeacher>(bytes);
  auto *lm = dynamic_cast<CStandardLMTeacher *>(read.get());
  ASSERT_NE(lm, nullptr);
  // NaN has no nearest bound, so the default of 0.001 takes its place. The other three are moved
  // to the closest limit: -5 to 0, 1e9 to 1e6 and 0 to 1e-6.
  EXPECT_EQ(lm->m_initialMu, 0.001);
  EXPECT_EQ(lm->m_maxIncreases, 0);
  EXPECT_EQ(lm->m_increaseFactor, 1e6);
  EXPECT_EQ(lm->m_decreaseFactor, 1e-6);
}

//===----------------------------------------------------------------------===//
// Settings dialog
//===----------------------------------------------------------------------===//

struct SDialogRow {
  const char *name;
  std::function<void(CLMExtPropDlg &)> change;
  // The id of the control that is expected to be reported, or 0 when all values are valid.
  int invalidControl;
};

void PrintTo(const SDialogRow &r, std::ostream *os) { *os << r.name; }

class LMDialog : public testing::TestWithParam<SDialogRow> {};

TEST_P(LMDialog, RangesOfTheControls) {
  CStandardLMTeacher t;
  CLMExtPropDlg dialog(t);
  GetParam().change(dialog);
  EXPECT_EQ(dialog.FindInvalidControl(), GetParam().invalidControl);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LMDialog,
    testing::Values(
        SDialogRow{"Defaults", [](CLMExtPropDlg &) {}, 0},
        SDialogRow{"Bounds",
                   [](CLMExtPropDlg &d) {
                     // Values on the limits of their ranges must pass, since the limits belong to
                     // the ranges.
                     d.m_initialMu = 1000.0;
                     d.m_maxIncreases = 1000;
                     d.m_increaseFactor = 1.0;
                     d.m_decreaseFactor = 1e-6;
                     d.m_maxMu = 1e20;
                   },
                   0},
        SDialogRow{"InitialMuNegative", [](CLMExtPropDlg &d) { d.m_initialMu = -0.1; }, 1339},
        SDialogRow{"InitialMuNaN",
                   [](CLMExtPropDlg &d) { d.m_initialMu = std::nan(""); }, 1339},
        SDialogRow{"MaxIncreases1001", [](CLMExtPropDlg &d) { d.m_maxIncreases = 1001; }, 1340},
        SDialogRow{"IncreaseBelowOne", [](CLMExtPropDlg &d) { d.m_increaseFactor = 0.9; }, 1341},
        SDialogRow{"DecreaseAboveOne", [](CLMExtPropDlg &d) { d.m_decreaseFactor = 1.5; }, 1342},
        SDialogRow{"MaxMuTooSmall", [](CLMExtPropDlg &d) { d.m_maxMu = 1e-21; }, 1343},
        SDialogRow{"FirstInvalidWins",
                   [](CLMExtPropDlg &d) {
                     // Two values are invalid, but the increase factor is reported (1341) and not
                     // the maximum mu (1343): the checks go in the order of the controls, not in
                     // the order in which the values were set.
                     d.m_maxMu = 0.0;
                     d.m_increaseFactor = 0.0;
                   },
                   1341}),
    [](const testing::TestParamInfo<SDialogRow> &param) { return param.param.name; });

/// A dialog port that edits the values and answers OK or Cancel.
class CFakeLMDialogPort : public ILMDialogPort {
public:
  bool RunDialog(CLMExtPropDlg &dialog) override {
    ++m_runs;
    // The values are written before the answer is given, also for Cancel. Only so can the test
    // show that the teacher ignores an edited dialog that was not confirmed.
    dialog.m_initialMu = 0.5;
    dialog.m_maxIncreases = 2;
    dialog.m_increaseFactor = 8.0;
    dialog.m_decreaseFactor = 0.5;
    dialog.m_maxMu = 1e5;
    return m_ok;
  }
  bool m_ok = true;
  int m_runs = 0;
};

TEST(LMDialog, ValuesAreTakenOverOnOkOnly) {
  CFakeLMDialogPort port;
  CStandardLMTeacherHighPrec t;
  t.EditExtendedProperties(); // no port: nothing shown, nothing changed
  EXPECT_EQ(t.m_initialMu, 0.001);

  // The call hands back the port that was set before. It is put back at the end because the fake
  // is a local object and must not stay registered after the test.
  ILMDialogPort *before = SetLMDialogPort(&port);
  port.m_ok = false;
  t.EditExtendedProperties();
  // Shows that the dialog really ran. Otherwise the unchanged value below could also mean that it
  // was not opened at all.
  EXPECT_EQ(port.m_runs, 1);
  EXPECT_EQ(t.m_initialMu, 0.001);
  port.m_ok = true;
  t.EditExtendedProperties();
  EXPECT_EQ(t.m_initialMu, 0.5);
  EXPECT_EQ(t.m_maxIncreases, 2);
  EXPECT_EQ(t.m_increaseFactor, 8.0);
  EXPECT_EQ(t.m_decreaseFactor, 0.5);
  EXPECT_EQ(t.m_maxMu, 1e5);
  SetLMDialogPort(before);
}

} // namespace
