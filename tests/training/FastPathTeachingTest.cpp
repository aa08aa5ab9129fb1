//===- FastPathTeachingTest.cpp - Teaching with and without the plan ------===//
//
// The think step runs a net's plain parts through a compiled plan, and the
// gradient teachers walk the lists whose links the plan holds through it,
// keeping weights and accumulators in the plan until the links are synced.
// Teaching must not notice: two equal nets, one thinking and teaching through
// the plan and one through the neurons' own path, are taught alike and must
// end with the same weights, thresholds, accumulators, outputs and link
// states, bit for bit, also when only some parts of the net qualify.
//
//===----------------------------------------------------------------------===//

#include "core/FastLayerPlan.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/Utilities.h"
#include "lessons/InOutSet.h"
#include "tests/support/NetBuilder.h"
#include "tests/training/GradientNets.h"
#include "tests/training/RunTestSupport.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct STeacherCase {
  const char *name;
  std::function<std::unique_ptr<CBPTeacher>()> make;
  bool batch;
};
void PrintTo(const STeacherCase &c, std::ostream *os) { *os << c.name; }

/// What is added to the plain layered net so that parts of it fall back to
/// the neurons' own path, and how many of its lists (inputs, two hidden
/// layers) the plan then walks.
struct SNetCase {
  const char *name;
  std::function<void(CLayeredNet &)> change;
  int walkedLists;
};
void PrintTo(const SNetCase &c, std::ostream *os) { *os << c.name; }

/// The target that outputs set up by IgnoreTargets ignore.
constexpr double kIgnoredTarget = 0.8;

/// Appends \p count patterns to \p net's lesson: inputs in -0.4..0.6,
/// targets in 0.1..0.8; the patterns \p ignored names (by their index in
/// this call) have every target kIgnoredTarget.
void AddPatterns(CLayeredNet &net, int count, const std::function<bool(int)> &ignored = {}) {
  for (int p = 0; p < count; ++p) {
    std::vector<double> inputs, targets;
    for (size_t i = 0; i < net.Inputs().size(); ++i)
      inputs.push_back(0.1 * double((size_t(p) * 3 + i * 7) % 11) - 0.4);
    for (size_t o = 0; o < net.Outputs().size(); ++o)
      targets.push_back(ignored && ignored(p) ? kIgnoredTarget
                                              : 0.1 + 0.1 * double((size_t(p) + o * 5) % 8));
    net.AddPattern(inputs, targets);
  }
}

/// Has every output of \p net ignore the target kIgnoredTarget: a pattern
/// whose targets all are that adds nothing (and the teacher skips it).
void IgnoreTargets(CLayeredNet &net) {
  for (CNeuron *output : net.Outputs()) {
    output->m_useActIgnoreVal = true;
    output->m_actIgnoreVal = kIgnoredTarget;
  }
}

/// Readies \p net for teaching through the plan (\p fast) or through the
/// neurons' own path.
void ReadyForTeaching(CLayeredNet &net, bool fast) {
  net.m_net.SetFastThinkEnabled(fast);
  net.m_net.AnalyseStructure(nullptr, false);
  if (fast)
    net.m_net.SetLinkStateDeferral(FD_WALKED);
}

/// A 5-37-12-9 LOGISTIC net with eight patterns, changed by \p netCase: the
/// hidden and output layers are dense blocks of one or two tiles, some of
/// them partly filled, and no list is a multiple of four neurons long.
std::unique_ptr<CLayeredNet> MakeNet(const SNetCase &netCase, bool fast) {
  auto net = std::make_unique<CLayeredNet>(std::vector<int>{5, 37, 12, 9}, AF_LOGISTIC, 29);
  AddPatterns(*net, 8);
  netCase.change(*net);
  ReadyForTeaching(*net, fast);
  return net;
}

/// Teaches \p net four lesson passes with a teacher of \p teacherCase (the
/// links synced half way, as a view update does), then one more pass whose
/// batch changes are left in the accumulators.
void Teach(CLayeredNet &net, const STeacherCase &teacherCase) {
  std::unique_ptr<CBPTeacher> teacher = teacherCase.make();
  teacher->m_batch = teacherCase.batch;
  teacher->m_learnRate = 0.3;
  teacher->m_patternSelect = ORDERED;
  net.Attach(*teacher);
  teacher->ResetNeuronTemporaries();
  for (int pass = 0; pass < 4; ++pass) {
    ASSERT_EQ(teacher->TeachLesson(), TR_OK);
    if (teacher->m_batch)
      teacher->ApplyBatchChanges();
    if (pass == 1)
      net.m_net.SyncLinkStates();
  }
  ASSERT_EQ(teacher->TeachLesson(), TR_OK);
  net.m_net.SyncLinkStates();
}

/// The lists of \p net that its plan walks.
int WalkedLists(CLayeredNet &net) {
  CFastLayerPlan *plan = net.m_net.GetFastPlan();
  if (!plan)
    return 0;
  int walked = plan->FindBackward(net.m_net.GetInputLayer(), net.m_net) ? 1 : 0;
  for (size_t i = 0; i < net.m_net.GetHiddenLayerCount(); ++i)
    walked += plan->FindBackward(net.m_net.GetHiddenLayer(i), net.m_net) ? 1 : 0;
  return walked;
}

class FastPathTeaching : public testing::TestWithParam<std::tuple<STeacherCase, SNetCase>> {};

TEST_P(FastPathTeaching, TrainsTheSameWeightsAsTheNeuronPath) {
  const auto &[teacherCase, netCase] = GetParam();
  std::unique_ptr<CLayeredNet> fast = MakeNet(netCase, true);
  std::unique_ptr<CLayeredNet> plain = MakeNet(netCase, false);
  Teach(*fast, teacherCase);
  Teach(*plain, teacherCase);
  ASSERT_NE(fast->m_net.GetFastPlan(), nullptr) << "the plan took part";
  EXPECT_EQ(plain->m_net.GetFastPlan(), nullptr);
  EXPECT_EQ(WalkedLists(*fast), netCase.walkedLists);

  const std::vector<double> expected = WeightsAndThresholds(plain->m_net);
  const std::vector<double> actual = WeightsAndThresholds(fast->m_net);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "value " << i;
  const auto &fastLinks = fast->m_net.GetLinks();
  const auto &plainLinks = plain->m_net.GetLinks();
  for (size_t i = 0; i < fastLinks.size(); ++i) {
    EXPECT_EQ(fastLinks[i]->GetWeightDeltaSum(), plainLinks[i]->GetWeightDeltaSum()) << "link " << i;
    EXPECT_EQ(fastLinks[i]->GetCurrentValue(), plainLinks[i]->GetCurrentValue()) << "link " << i;
    EXPECT_EQ(fastLinks[i]->GetPreviousValue(), plainLinks[i]->GetPreviousValue()) << "link " << i;
  }
  for (size_t i = 0; i < plain->Outputs().size(); ++i)
    EXPECT_EQ(fast->Outputs()[i]->m_output, plain->Outputs()[i]->m_output) << "output " << i;
}

/// A teach run's end frees what the plan keeps of the RPROP values (the
/// links hold them); the next run takes them from the links again and goes
/// on exactly as one longer run would.
TEST(FastPathTeachingRuns, RPropTaughtInTwoRunsTrainsAsInOne) {
  const SNetCase plainNet{"Plain", [](CLayeredNet &) {}, 3};
  std::unique_ptr<CLayeredNet> once = MakeNet(plainNet, true);
  std::unique_ptr<CLayeredNet> twice = MakeNet(plainNet, true);
  CRPropTeacher teacherOnce, teacherTwice;
  for (auto [net, teacher] : {std::pair{once.get(), &teacherOnce}, std::pair{twice.get(), &teacherTwice}}) {
    teacher->m_patternSelect = ORDERED;
    net->Attach(*teacher);
    teacher->ResetNeuronTemporaries();
  }
  auto pass = [](CRPropTeacher &teacher) {
    ASSERT_EQ(teacher.TeachLesson(), TR_OK);
    teacher.ApplyBatchChanges();
  };
  for (int i = 0; i < 6; ++i)
    pass(teacherOnce);
  for (int i = 0; i < 3; ++i)
    pass(teacherTwice);
  CFastLayerPlan *plan = twice->m_net.GetFastPlan();
  ASSERT_NE(plan, nullptr);
  EXPECT_GT(plan->GetTeachStateBytes(), 0u) << "the walks keep the values in the plan";
  twice->m_net.ReleaseTeachState();
  EXPECT_EQ(plan->GetTeachStateBytes(), 0u);
  for (int i = 0; i < 3; ++i)
    pass(teacherTwice);

  once->m_net.SyncLinkStates();
  twice->m_net.SyncLinkStates();
  EXPECT_EQ(WeightsAndThresholds(twice->m_net), WeightsAndThresholds(once->m_net));
  const auto &a = once->m_net.GetLinks(), &b = twice->m_net.GetLinks();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(b[i]->GetRpropGradient(), a[i]->GetRpropGradient()) << "link " << i;
    ASSERT_EQ(b[i]->GetRpropUpdate(), a[i]->GetRpropUpdate()) << "link " << i;
    ASSERT_EQ(b[i]->GetLastWeightDelta(), a[i]->GetLastWeightDelta()) << "link " << i;
    ASSERT_EQ(b[i]->GetPrevWeightDelta(), a[i]->GetPrevWeightDelta()) << "link " << i;
  }
}

const STeacherCase kTeacherCases[] = {
    {"OnlineBP", [] { return std::make_unique<CBackPropTeacher>(); }, false},
    {"BatchBP", [] { return std::make_unique<CBackPropTeacher>(); }, true},
    {"OnlineMomentum", [] { return std::make_unique<CBackPropMomentumTeacher>(); }, false},
    {"BatchMomentum", [] { return std::make_unique<CBackPropMomentumTeacher>(); }, true},
    {"StandardBP", [] { return std::make_unique<CStandardBackPropTeacher>(); }, false},
    {"StandardBatchBP", [] { return std::make_unique<CStandardBackPropTeacher>(); }, true},
    {"RPROP", [] { return std::make_unique<CRPropTeacher>(); }, true},
};

const SNetCase kNetCases[] = {
    {"Plain", [](CLayeredNet &) {}, 3},
    // The first hidden layer's links into the second are no longer one block.
    {"DelayedLink",
     [](CLayeredNet &net) {
       net.Layers()[2][0]->m_inputLinks[2]->SetLength(3);
     },
     2},
    {"LockedLink", [](CLayeredNet &net) { net.Inputs()[2]->m_outputLinks[4]->m_locked = true; },
     2},
    // Walked, with the excluded neuron's links left alone.
    {"ExcludedNeuron", [](CLayeredNet &net) { net.Layers()[1][3]->m_teachExcluded = true; }, 3},
    {"SkipLink",
     [](CLayeredNet &net) {
       CNetBuilder builder(net.m_net);
       builder.Link(net.Inputs()[0], net.Outputs()[0], 0.25);
     },
     1},
    {"LoopBackAndSelfLoop",
     [](CLayeredNet &net) {
       CNetBuilder builder(net.m_net);
       builder.Link(net.Outputs()[0], net.Layers()[1][2], 0.4);
       builder.Link(net.Layers()[2][1], net.Layers()[2][1], -0.3);
     },
     0},
    {"AveragingNeuron", [](CLayeredNet &net) { net.Layers()[2][0]->m_inputFunc = IF_AVG; }, 2},
    // A locked neuron keeps its threshold accumulator; a neuron whose output
    // goes nowhere takes error terms of 0.
    {"LockedAndDeadEndNeurons",
     [](CLayeredNet &net) {
       net.Layers()[1][5]->m_locked = true;
       CNeuron *deadEnd = net.Layers()[2][4];
       while (!deadEnd->m_outputLinks.empty()) {
         CLink *link = deadEnd->m_outputLinks.back();
         deadEnd->RemoveOutputLink(link);
         link->m_targetNeuron->RemoveInputLink(link);
         net.m_net.RemoveElement(link);
         delete link;
       }
     },
     3},
    // SOFTMAX neurons in the second hidden layer: the layer's activations are
    // normalised per pattern across the layer.
    {"SoftmaxHidden",
     [](CLayeredNet &net) {
       for (size_t i = 0; i < 4; ++i)
         net.Layers()[2][i]->m_actFunc = AF_SOFTMAX;
     },
     3},
    // A hidden neuron that keeps part of its last activation: each pattern
    // depends on the one before.
    {"SustainedNeuron", [](CLayeredNet &net) { net.Layers()[1][2]->m_actSustain = 0.25; }, 3},
    // Every input neuron and its links locked: the input layer is taught
    // nothing.
    {"ExcludedInputLayer",
     [](CLayeredNet &net) {
       for (CNeuron *input : net.Inputs()) {
         input->m_locked = true;
         for (CLink *link : input->m_outputLinks)
           link->m_locked = true;
       }
     },
     2},
    // The first hidden layer locked as well: only the second is walked.
    {"ExcludedFirstLayers",
     [](CLayeredNet &net) {
       for (size_t l = 0; l < 2; ++l)
         for (CNeuron *neuron : net.Layers()[l]) {
           neuron->m_locked = true;
           for (CLink *link : neuron->m_outputLinks)
             link->m_locked = true;
         }
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Nets, FastPathTeaching,
                         testing::Combine(testing::ValuesIn(kTeacherCases),
                                          testing::ValuesIn(kNetCases)),
                         [](const auto &p) {
                           return std::string(std::get<0>(p.param).name) +
                                  std::get<1>(p.param).name;
                         });

/// The plan leaves the tiles' zero inputs out of the sums and the online
/// step's rows of zero inputs out of the walk, which must change no bit:
/// not with weights a zero input still changes (-0.0 becomes +0.0, a weight
/// beyond the float range is cut to it, an infinite one turns a sum into
/// NaN), nor while sums round otherwise than to nearest.
struct SZeroCase {
  const char *name;
  std::function<void(CLayeredNet &)> change;
  int rounding = FE_TONEAREST;
};
void PrintTo(const SZeroCase &c, std::ostream *os) { *os << c.name; }

class FastPathTeachingZeros : public testing::TestWithParam<SZeroCase> {};

/// The first input is 0.0 in every pattern; every other input in about half
/// of them.
std::unique_ptr<CLayeredNet> MakeZeroNet(const SZeroCase &zeroCase, bool fast) {
  auto net = std::make_unique<CLayeredNet>(std::vector<int>{20, 40, 12, 9}, AF_LOGISTIC, 31);
  for (int p = 0; p < 12; ++p) {
    std::vector<double> inputs, targets;
    for (size_t i = 0; i < net->Inputs().size(); ++i)
      inputs.push_back(i == 0 || (size_t(p) + i * 5) % 7 < 4 ? 0.0
                                                              : 0.1 * double((p + int(i)) % 9));
    for (size_t o = 0; o < net->Outputs().size(); ++o)
      targets.push_back(0.1 + 0.1 * double((size_t(p) + o * 3) % 8));
    net->AddPattern(inputs, targets);
  }
  zeroCase.change(*net);
  ReadyForTeaching(*net, fast);
  return net;
}

/// Sets the weight of the link from the first input (0.0 in every pattern)
/// to the \p target-th neuron of the first hidden layer to \p weight.
void SetZeroInputWeight(CLayeredNet &net, size_t target, double weight) {
  net.Inputs()[0]->m_outputLinks[target]->SetOwnWeight(weight);
}

TEST_P(FastPathTeachingZeros, TrainsTheSameWeightsAsTheNeuronPath) {
  const SZeroCase &zeroCase = GetParam();
  const int savedRounding = std::fegetround();
  ASSERT_EQ(std::fesetround(zeroCase.rounding), 0);
  std::unique_ptr<CLayeredNet> fast = MakeZeroNet(zeroCase, true);
  std::unique_ptr<CLayeredNet> plain = MakeZeroNet(zeroCase, false);
  Teach(*fast, kTeacherCases[0]);
  Teach(*plain, kTeacherCases[0]);
  // A think step after teaching: the sums over the taught weights.
  for (CLayeredNet *net : {fast.get(), plain.get()}) {
    net->m_lesson.ApplyPattern(&net->m_net, 3, nullptr);
    net->m_net.ThinkStep(nullptr, false);
    net->m_net.SyncLinkStates();
  }
  std::fesetround(savedRounding);
  ASSERT_NE(fast->m_net.GetFastPlan(), nullptr) << "the plan took part";
  EXPECT_EQ(WalkedLists(*fast), 3);

  // Bit for bit: the sign of a zero and NaNs count.
  const std::vector<double> expected = WeightsAndThresholds(plain->m_net);
  const std::vector<double> actual = WeightsAndThresholds(fast->m_net);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(actual[i]), std::bit_cast<uint64_t>(expected[i]))
        << "value " << i << ": " << actual[i] << " against " << expected[i];
  for (size_t i = 0; i < plain->Outputs().size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(fast->Outputs()[i]->m_output),
              std::bit_cast<uint64_t>(plain->Outputs()[i]->m_output))
        << "output " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastPathTeachingZeros,
    testing::Values(
        SZeroCase{"Plain", [](CLayeredNet &) {}},
        SZeroCase{"NegativeZeroWeights",
                  [](CLayeredNet &net) {
                    for (size_t target = 0; target < 40; target += 3)
                      SetZeroInputWeight(net, target, -0.0);
                  }},
        SZeroCase{"WeightBeyondTheFloatRange",
                  [](CLayeredNet &net) { SetZeroInputWeight(net, 7, 1e300); }},
        SZeroCase{"InfiniteWeight",
                  [](CLayeredNet &net) {
                    SetZeroInputWeight(net, 11, std::numeric_limits<double>::infinity());
                  }},
        SZeroCase{"RoundingDownward", [](CLayeredNet &) {}, FE_DOWNWARD},
        SZeroCase{"RoundingTowardZero", [](CLayeredNet &) {}, FE_TOWARDZERO}),
    [](const auto &p) { return std::string(p.param.name); });

/// Teaching on the think pool shares the walks' rows out among its threads:
/// a net large enough for that trains what the neuron path trains.
TEST(FastPathTeachingPool, PoolWalksTrainTheSameWeights) {
  // The layers' thread counts are those of a machine of eight processors,
  // whatever processors the test may run on.
  runtest::CProcessorCountScope processors(8);
  for (const STeacherCase &teacherCase : {kTeacherCases[0], kTeacherCases[6]}) {
    SCOPED_TRACE(teacherCase.name);
    auto make = [](bool fast) {
      auto net = std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
      AddPatterns(*net, 3);
      net->m_net.SetFastThinkEnabled(fast);
      net->m_net.UpdateLayerThreadCounts();
      if (fast)
        net->m_net.SetLinkStateDeferral(FD_WALKED);
      return net;
    };
    std::unique_ptr<CLayeredNet> fast = make(true);
    std::unique_ptr<CLayeredNet> plain = make(false);
    ASSERT_GT(fast->m_net.GetInputLayer().GetTeachThreadCount(), 1);
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    pool.SetThreadCount(4);
    pool.SetProcessor(&fast->m_net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    Teach(*fast, teacherCase);
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    Teach(*plain, teacherCase);
    EXPECT_EQ(WalkedLists(*fast), 3);
    EXPECT_EQ(WeightsAndThresholds(fast->m_net), WeightsAndThresholds(plain->m_net));
  }
}

//===----------------------------------------------------------------------===//
// Pattern blocks
//===----------------------------------------------------------------------===//

/// Teaches \p net three passes of its lesson with \p teacherCase and
/// on-the-fly net error, applying the batch changes after each, the
/// patterns in the order \p select chooses; \returns the training error
/// sums and counts of the passes.
std::vector<double> TeachPasses(CLayeredNet &net, const STeacherCase &teacherCase,
                                uint8_t select = ORDERED) {
  std::unique_ptr<CBPTeacher> teacher = teacherCase.make();
  teacher->m_batch = teacherCase.batch;
  teacher->m_learnRate = 0.3;
  teacher->m_patternSelect = select;
  teacher->m_onTheFlyNetError = true;
  net.Attach(*teacher);
  teacher->ResetNeuronTemporaries();
  std::vector<double> errors;
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(teacher->TeachLesson(), TR_OK);
    errors.push_back(net.m_net.m_trainErrorSum);
    errors.push_back(double(net.m_net.m_trainErrorCount));
    teacher->ApplyBatchChanges();
  }
  // One more pass whose changes stay in the accumulators.
  EXPECT_EQ(teacher->TeachLesson(), TR_OK);
  net.m_net.SyncLinkStates();
  return errors;
}

/// Everything teaching leaves in \p net: weights, thresholds, link
/// accumulators, RPROP values, last changes and states, neuron values and
/// error terms.
std::vector<double> TaughtState(CLayeredNet &net) {
  std::vector<double> values = WeightsAndThresholds(net.m_net);
  for (const CLink *link : net.m_net.GetLinks()) {
    values.push_back(link->GetWeightDeltaSum());
    values.push_back(link->GetRpropGradient());
    values.push_back(link->GetRpropUpdate());
    values.push_back(link->GetLastWeightDelta());
    values.push_back(link->GetPrevWeightDelta());
    values.push_back(link->GetCurrentValue());
    values.push_back(link->GetPreviousValue());
  }
  for (const CNeuron *neuron : net.m_net.GetNeurons()) {
    values.push_back(neuron->m_act);
    values.push_back(neuron->m_netInput);
    values.push_back(neuron->m_output);
    values.push_back(neuron->m_errorSignal);
    values.push_back(neuron->m_thresDeltaSum);
  }
  return values;
}

/// The lesson's recorded outputs.
std::vector<double> RecordedOutputs(CLayeredNet &net) {
  std::vector<double> values;
  for (int64_t p = 0; p < net.m_lesson.GetSize(); ++p)
    if (const CInOutSet *set = net.m_lesson.GetCurrentOutputSet(p))
      for (size_t o = 0; o < net.Outputs().size(); ++o)
        values.push_back(set->GetOutput(int64_t(o)));
  return values;
}

/// Net cases for the block tests: index into kNetCases and whether the net
/// is taught in blocks.
struct SBlockNetCase {
  size_t net;
  bool blocks;
};
void PrintTo(const SBlockNetCase &c, std::ostream *os) { *os << c.net; }

class PatternBlockTeaching
    : public testing::TestWithParam<std::tuple<STeacherCase, SBlockNetCase>> {};

TEST_P(PatternBlockTeaching, TrainsTheSameAsPatternByPattern) {
  const auto &[teacherCase, blockCase] = GetParam();
  const SNetCase &netCase = kNetCases[blockCase.net];
  const bool blocks = blockCase.blocks;
  auto make = [&](bool fast) {
    auto net = std::make_unique<CLayeredNet>(std::vector<int>{5, 37, 12, 9}, AF_TAN_H, 17);
    AddPatterns(*net, 20);
    net->AddPattern({0.1, -0.2, 0.3, 0.0, 0.5}, std::vector<double>(9, kIgnoredTarget));
    AddPatterns(*net, 24);
    netCase.change(*net);
    IgnoreTargets(*net);
    ReadyForTeaching(*net, fast);
    return net;
  };
  std::unique_ptr<CLayeredNet> fast = make(true);
  std::unique_ptr<CLayeredNet> plain = make(false);
  const std::vector<double> fastErrors = TeachPasses(*fast, teacherCase);
  const std::vector<double> plainErrors = TeachPasses(*plain, teacherCase);
  ASSERT_NE(fast->m_net.GetFastPlan(), nullptr);
  EXPECT_EQ(fast->m_net.GetFastPlan()->GetBlockCount() > 0, blocks);
  EXPECT_EQ(fastErrors, plainErrors);
  EXPECT_EQ(RecordedOutputs(*fast), RecordedOutputs(*plain));
  const std::vector<double> expected = TaughtState(*plain);
  const std::vector<double> actual = TaughtState(*fast);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(actual[i]), std::bit_cast<uint64_t>(expected[i]))
        << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Nets, PatternBlockTeaching,
    testing::Combine(testing::Values(kTeacherCases[1], kTeacherCases[3], kTeacherCases[6]),
                     testing::Values(SBlockNetCase{0, true}, SBlockNetCase{3, true},
                                     SBlockNetCase{7, true}, SBlockNetCase{8, true},
                                     SBlockNetCase{9, true}, SBlockNetCase{10, true},
                                     SBlockNetCase{11, true}, SBlockNetCase{1, false},
                                     SBlockNetCase{4, false}, SBlockNetCase{5, false})),
    [](const auto &p) {
      return std::string(std::get<0>(p.param).name) + kNetCases[std::get<1>(p.param).net].name;
    });

/// Blocks run only where the net qualifies and for batch rules.
TEST(PatternBlockTeachingScope, BlocksRunWhereTheyMay) {
  struct SCase {
    size_t teacher;
    size_t net;
    bool blocks;
  };
  // Batch BP, batch momentum and RPROP on the plain net, with an excluded
  // neuron or layers, SOFTMAX neurons or a sustained activation: blocks;
  // with a delayed link, a skip link or a loop-back, or online rules:
  // pattern by pattern.
  const SCase cases[] = {{1, 0, true},  {3, 3, true},  {6, 0, true},  {6, 8, true},
                         {1, 9, true},  {3, 10, true}, {6, 11, true}, {6, 1, false},
                         {6, 4, false}, {1, 5, false}, {0, 0, false}, {5, 0, false}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(kTeacherCases[c.teacher].name) + kNetCases[c.net].name);
    auto net = std::make_unique<CLayeredNet>(std::vector<int>{5, 37, 12, 9}, AF_LOGISTIC, 3);
    AddPatterns(*net, 20);
    kNetCases[c.net].change(*net);
    net->m_net.AnalyseStructure(nullptr, false);
    net->m_net.SetLinkStateDeferral(FD_WALKED);
    TeachPasses(*net, kTeacherCases[c.teacher]);
    ASSERT_NE(net->m_net.GetFastPlan(), nullptr);
    EXPECT_EQ(net->m_net.GetFastPlan()->GetBlockCount() > 0, c.blocks);
  }
}

/// Every vector width of the block kernels trains what the neuron path
/// trains.
TEST(PatternBlockTeachingWidths, EveryVectorWidthTrainsTheSame) {
  auto make = [](bool fast) {
    auto net = std::make_unique<CLayeredNet>(std::vector<int>{21, 45, 13, 11}, AF_LOGISTIC, 8);
    AddPatterns(*net, 37);
    net->m_net.SetFastThinkEnabled(fast);
    if (fast)
      net->m_net.SetLinkStateDeferral(FD_WALKED);
    return net;
  };
  std::unique_ptr<CLayeredNet> plain = make(false);
  const std::vector<double> plainErrors = TeachPasses(*plain, kTeacherCases[6]);
  const std::vector<double> expected = TaughtState(*plain);
  for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
    if (width > GetWidestFastVectorWidth())
      continue;
    SCOPED_TRACE(GetFastVectorWidthName(width));
    const EFastVectorWidth saved = SetFastVectorWidth(width);
    std::unique_ptr<CLayeredNet> fast = make(true);
    const std::vector<double> fastErrors = TeachPasses(*fast, kTeacherCases[6]);
    SetFastVectorWidth(saved);
    EXPECT_GT(fast->m_net.GetFastPlan()->GetBlockCount(), 0u);
    EXPECT_EQ(fastErrors, plainErrors);
    EXPECT_EQ(TaughtState(*fast), expected);
  }
}

/// The pool shares out the rows of each block walk and the tiles of each
/// block's sums: 2, 3, 4 and 8 threads train what the neuron path trains.
TEST(PatternBlockTeachingPool, PoolRunsTrainTheSameAsPatternByPattern) {
  runtest::CProcessorCountScope processors(8); // see PoolWalksTrainTheSameWeights
  auto make = [](bool fast) {
    auto net = std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
    AddPatterns(*net, 37);
    net->m_net.SetFastThinkEnabled(fast);
    net->m_net.UpdateLayerThreadCounts();
    if (fast)
      net->m_net.SetLinkStateDeferral(FD_WALKED);
    return net;
  };
  std::unique_ptr<CLayeredNet> plain = make(false);
  const std::vector<double> plainErrors = TeachPasses(*plain, kTeacherCases[6]);
  const std::vector<double> expected = TaughtState(*plain);
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::unique_ptr<CLayeredNet> fast = make(true);
    ASSERT_GT(fast->m_net.GetInputLayer().GetTeachThreadCount(), 1);
    pool.SetThreadCount(threads);
    pool.SetProcessor(&fast->m_net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    const std::vector<double> fastErrors = TeachPasses(*fast, kTeacherCases[6]);
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    EXPECT_GT(fast->m_net.GetFastPlan()->GetBlockCount(), 0u);
    EXPECT_EQ(fastErrors, plainErrors);
    EXPECT_EQ(TaughtState(*fast), expected);
  }
}

//===----------------------------------------------------------------------===//
// Pattern blocks on the pool
//===----------------------------------------------------------------------===//

/// While it lives, the think pool runs \p net on \p threads threads; then
/// it stops and has its former thread count again.
class CThinkPoolRun {
public:
  CThinkPoolRun(CLayeredNet &net, int threads) : m_savedThreads(m_pool.GetThreadCount()) {
    m_pool.SetThreadCount(threads);
    m_pool.SetProcessor(&net.m_net);
    m_pool.SetContinueValue(0);
    m_pool.StartWorkers(kThreadPriorityNormal);
  }
  ~CThinkPoolRun() {
    m_pool.StopWorkers();
    m_pool.SetProcessor(nullptr);
    m_pool.SetThreadCount(m_savedThreads);
  }
  CThinkPoolRun(const CThinkPoolRun &) = delete;
  CThinkPoolRun &operator=(const CThinkPoolRun &) = delete;

private:
  CMultiThreadedObListProcessor &m_pool = GetThinkLayerPool();
  const int m_savedThreads;
};

/// A lesson for the pool tests: its length and the patterns whose targets
/// are all ignored.
struct SLessonCase {
  const char *name;
  int patterns;
  std::function<bool(int)> ignored;
};
void PrintTo(const SLessonCase &c, std::ostream *os) { *os << c.name; }

const SLessonCase kPoolLessons[] = {
    // A block and a pattern taught alone after it.
    {"OneBlockAndOne", 33, {}},
    {"TwoBlocks", 37, [](int p) { return p == 0 || p == 36; }},
    // Skipped patterns at the ends of blocks and in the last, short block.
    {"ThreeBlocks", 70, [](int p) { return p == 31 || p == 32 || p == 66; }},
    {"FourBlocks", 100, {}},
    // A whole block skipped between taught ones.
    {"FourBlocksOneSkipped", 100, [](int p) { return (p >= 32 && p < 64) || p == 98; }},
};

/// More blocks than one run may take on two threads, skipped patterns
/// spread over them.
const SLessonCase kManyBlocksLesson = {"EighteenBlocks", 555, [](int p) { return p % 41 == 7; }};

/// The pattern blocks of a lesson pass over \p patterns patterns (a last
/// single pattern is taught alone).
uint64_t BlocksOfPass(int patterns) {
  const int block = int(CFastLayerPlan::kBlockPatterns);
  return uint64_t(patterns / block + (patterns % block > 1 ? 1 : 0));
}

/// A 70-150-60-40 LOGISTIC net, changed by \p netCase, with the lesson of
/// \p lessonCase: large enough that the pool shares its layers out.
std::unique_ptr<CLayeredNet> MakePoolNet(const SNetCase &netCase, const SLessonCase &lessonCase,
                                         bool fast) {
  auto net = std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
  AddPatterns(*net, lessonCase.patterns, lessonCase.ignored);
  netCase.change(*net);
  if (lessonCase.ignored)
    IgnoreTargets(*net);
  ReadyForTeaching(*net, fast);
  return net;
}

/// Expects \p actual to hold \p expected bit for bit; reports the first
/// difference.
void ExpectSameBits(const std::vector<double> &actual, const std::vector<double> &expected,
                    const char *what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i)
    if (std::bit_cast<uint64_t>(actual[i]) != std::bit_cast<uint64_t>(expected[i])) {
      ADD_FAILURE() << what << " " << i << " of " << actual.size() << ": " << actual[i]
                    << ", the neuron path " << expected[i];
      return;
    }
}

/// A batch teacher sums every pattern's changes before it changes a weight,
/// so the order of the patterns changes only the rounding of the sums: in
/// random order (every pattern once, or drawn with replacement) it takes the
/// pattern blocks as in lesson order, each block holding the patterns in the
/// order drawn. It then trains bit for bit what the neuron path trains with
/// the same draws, on one thread and on the pool.
TEST(PatternBlockTeachingOrders, RandomOrdersTeachInBlocks) {
  runtest::CProcessorCountScope processors(8); // see PoolWalksTrainTheSameWeights
  for (const STeacherCase &teacherCase : {kTeacherCases[1], kTeacherCases[3], kTeacherCases[6]})
    for (uint8_t select : {RAND_ORDER, RAND_SELECT})
      for (int threads : {1, 3}) {
        SCOPED_TRACE(std::string(teacherCase.name) +
                     (select == RAND_ORDER ? " in random order"
                      : select == RAND_SELECT ? " drawn at random"
                                              : " in order") +
                     ", " +
                     std::to_string(threads) + " threads");
        auto make = [](bool fast) {
          auto net =
              std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
          AddPatterns(*net, 75);
          net->m_net.UpdateLayerThreadCounts();
          ReadyForTeaching(*net, fast);
          return net;
        };
        std::unique_ptr<CLayeredNet> plain = make(false);
        g_randomEngine.seed(11); // the same draws for both
        const std::vector<double> plainErrors = TeachPasses(*plain, teacherCase, select);
        std::unique_ptr<CLayeredNet> fast = make(true);
        g_randomEngine.seed(11);
        std::vector<double> fastErrors;
        if (threads > 1) {
          CThinkPoolRun run(*fast, threads);
          fastErrors = TeachPasses(*fast, teacherCase, select);
        } else {
          fastErrors = TeachPasses(*fast, teacherCase, select);
        }
        ASSERT_NE(fast->m_net.GetFastPlan(), nullptr);
        // Four passes of 75 patterns: two blocks each at least.
        EXPECT_GE(fast->m_net.GetFastPlan()->GetBlockCount(), 8u) << "taught in blocks";
        ExpectSameBits(fastErrors, plainErrors, "error sum or count");
        ExpectSameBits(RecordedOutputs(*fast), RecordedOutputs(*plain), "recorded output");
        ExpectSameBits(TaughtState(*fast), TaughtState(*plain), "taught value");
      }
}

/// The sums of a pass in random order are those of the ordered pass but
/// for the rounding of their order: each of the n terms of a sum is
/// rounded once more or less, so a sum differs by at most n times the unit
/// roundoff (2^-53) times the sum of its terms' magnitudes. Here, with 75
/// patterns whose terms are below 1, within 1e-12; the RPROP steps, which
/// take only the sums' signs, come out the same.
TEST(PatternBlockTeachingOrders, RandomOrderSumsAsTheOrderedPass) {
  g_randomEngine.seed(5);
  for (const STeacherCase &teacherCase : {kTeacherCases[1], kTeacherCases[6]}) {
    SCOPED_TRACE(teacherCase.name);
    auto sums = [&](uint8_t select, std::vector<double> &weights) {
      auto net = std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
      AddPatterns(*net, 75);
      ReadyForTeaching(*net, true);
      std::unique_ptr<CBPTeacher> teacher = teacherCase.make();
      teacher->m_batch = true;
      teacher->m_learnRate = 0.3;
      teacher->m_patternSelect = select;
      teacher->m_onTheFlyNetError = true;
      net->Attach(*teacher);
      teacher->ResetNeuronTemporaries();
      // Two passes: the second one in blocks.
      EXPECT_EQ(teacher->TeachLesson(), TR_OK);
      teacher->ApplyBatchChanges();
      EXPECT_EQ(teacher->TeachLesson(), TR_OK);
      EXPECT_GE(net->m_net.GetFastPlan()->GetBlockCount(), 2u);
      net->m_net.SyncLinkStates();
      std::vector<double> values{net->m_net.m_trainErrorSum};
      for (const CLink *link : net->m_net.GetLinks())
        values.push_back(link->GetWeightDeltaSum());
      for (const CNeuron *neuron : net->m_net.GetNeurons())
        values.push_back(neuron->m_thresDeltaSum);
      teacher->ApplyBatchChanges();
      net->m_net.SyncLinkStates();
      weights = WeightsAndThresholds(net->m_net);
      return values;
    };
    std::vector<double> orderedWeights, randomWeights;
    const std::vector<double> ordered = sums(ORDERED, orderedWeights);
    const std::vector<double> random = sums(RAND_ORDER, randomWeights);
    ASSERT_EQ(random.size(), ordered.size());
    size_t rounded = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
      EXPECT_NEAR(random[i], ordered[i], 1e-12) << "sum " << i;
      rounded += random[i] != ordered[i];
    }
    EXPECT_GT(rounded, 0u) << "the order does round the sums otherwise";
    ASSERT_EQ(randomWeights.size(), orderedWeights.size());
    for (size_t i = 0; i < orderedWeights.size(); ++i)
      if (teacherCase.make()->UsesLearnRate())
        EXPECT_NEAR(randomWeights[i], orderedWeights[i], 1e-12) << "weight " << i;
      else
        EXPECT_EQ(randomWeights[i], orderedWeights[i]) << "weight " << i;
  }
}

/// The evaluation of a lesson thinks its patterns in blocks where the net
/// allows it, with the errors, counts, recorded outputs and net state of
/// thinking them one by one; on one thread and on the pool.
TEST(PatternBlockEvaluation, EvaluatesAsPatternByPattern) {
  runtest::CProcessorCountScope processors(8); // see PoolWalksTrainTheSameWeights
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    auto evaluate = [&](bool fast, uint64_t &blocks) {
      auto net = std::make_unique<CLayeredNet>(std::vector<int>{70, 150, 60, 40}, AF_LOGISTIC, 5);
      AddPatterns(*net, 75);
      net->m_net.UpdateLayerThreadCounts();
      ReadyForTeaching(*net, fast);
      std::unique_ptr<CBPTeacher> teacher = kTeacherCases[6].make();
      net->Attach(*teacher);
      teacher->ResetNeuronTemporaries();
      g_randomEngine.seed(3); // the same order of patterns on both
      std::optional<CThinkPoolRun> run;
      if (threads > 1)
        run.emplace(*net, threads);
      std::vector<double> values;
      // Before and after a pass: the first evaluation finds the plan not
      // yet ready for blocks.
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(teacher->EvaluateTrainingLesson(), TR_OK);
        values.push_back(net->m_net.m_trainErrorSum);
        values.push_back(double(net->m_net.m_trainErrorCount));
        EXPECT_EQ(teacher->TeachLesson(), TR_OK);
        teacher->ApplyBatchChanges();
      }
      const CFastLayerPlan *plan = net->m_net.GetFastPlan();
      const uint64_t before = plan ? plan->GetBlockCount() : 0;
      EXPECT_EQ(teacher->EvaluateTrainingLesson(), TR_OK);
      blocks = plan ? plan->GetBlockCount() - before : 0;
      values.push_back(net->m_net.m_trainErrorSum);
      values.push_back(double(net->m_net.m_trainErrorCount));
      run.reset();
      net->m_net.SyncLinkStates();
      const std::vector<double> outputs = RecordedOutputs(*net);
      const std::vector<double> state = TaughtState(*net);
      values.insert(values.end(), outputs.begin(), outputs.end());
      values.insert(values.end(), state.begin(), state.end());
      return values;
    };
    uint64_t plainBlocks = 0, fastBlocks = 0;
    const std::vector<double> plain = evaluate(false, plainBlocks);
    const std::vector<double> fast = evaluate(true, fastBlocks);
    EXPECT_EQ(plainBlocks, 0u);
    EXPECT_GE(fastBlocks, 3u) << "75 patterns: three blocks";
    ExpectSameBits(fast, plain, "error, recorded output or state");
  }
}

/// On the pool, a batch teacher's lesson pass may think and walk many
/// pattern blocks in one run: on 2, 3, 4 and 8 threads it must train, count
/// and record what the neuron path does serially, bit for bit: the error
/// sums and counts of each pass, the lesson's stored outputs, and every
/// value teaching leaves in links and neurons. The nets are indices into
/// kNetCases.
class PatternBlockPoolTeaching
    : public testing::TestWithParam<std::tuple<STeacherCase, size_t, SLessonCase>> {};

TEST_P(PatternBlockPoolTeaching, TrainsTheSameAsTheNeuronPath) {
  runtest::CProcessorCountScope processors(8); // see PoolWalksTrainTheSameWeights
  const auto &[teacherCase, netIndex, lessonCase] = GetParam();
  const SNetCase &netCase = kNetCases[netIndex];
  std::unique_ptr<CLayeredNet> plain = MakePoolNet(netCase, lessonCase, false);
  const std::vector<double> plainErrors = TeachPasses(*plain, teacherCase);
  const std::vector<double> plainOutputs = RecordedOutputs(*plain);
  const std::vector<double> expected = TaughtState(*plain);
  EXPECT_EQ(plain->m_net.GetFastPlan(), nullptr);
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::unique_ptr<CLayeredNet> fast = MakePoolNet(netCase, lessonCase, true);
    ASSERT_GT(fast->m_net.GetInputLayer().GetTeachThreadCount(), 1);
    std::vector<double> fastErrors;
    {
      CThinkPoolRun run(*fast, threads);
      fastErrors = TeachPasses(*fast, teacherCase);
    }
    const CFastLayerPlan *plan = fast->m_net.GetFastPlan();
    ASSERT_NE(plan, nullptr);
    EXPECT_GE(plan->GetBlockCount(), BlocksOfPass(lessonCase.patterns)) << "taught in blocks";
    // The plain net's blocks think side by side (and the walks go through
    // the kept blocks).
    if (netIndex == 0) {
      EXPECT_EQ(plan->GetBlocksRunApart(), plan->GetBlockCount()) << "thought side by side";
    }
    ExpectSameBits(fastErrors, plainErrors, "error sum or count");
    ExpectSameBits(RecordedOutputs(*fast), plainOutputs, "recorded output");
    ExpectSameBits(TaughtState(*fast), expected, "taught value");
  }
}

/// The nets of the pool tests think a lesson in blocks on the pool, side by
/// side where the forward allows it (with every link deferred, as a think
/// run has them); SOFTMAX neurons and a sustained activation keep the blocks
/// in order.
TEST(PatternBlockPoolTeachingScope, BlocksRunApartWhereTheyMay) {
  runtest::CProcessorCountScope processors(8); // see PoolWalksTrainTheSameWeights
  struct SCase {
    size_t net;
    bool apart;
  };
  const SLessonCase &lesson = kPoolLessons[3]; // four full blocks
  for (const SCase &c : {SCase{0, true}, SCase{8, false}, SCase{9, false}}) {
    SCOPED_TRACE(kNetCases[c.net].name);
    std::unique_ptr<CLayeredNet> net = MakePoolNet(kNetCases[c.net], lesson, true);
    net->Sync();
    net->m_net.SetLinkStateDeferral(FD_NONE); // a think run's
    std::vector<int64_t> indices(size_t(lesson.patterns));
    std::iota(indices.begin(), indices.end(), 0);
    auto apply = [&](size_t p) { net->m_lesson.ApplyPattern(&net->m_net, int64_t(p), nullptr); };
    auto applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      return net->m_lesson.ApplyPatternBlock(&net->m_net, indices.data() + start, n, inputs);
    };
    {
      CThinkPoolRun run(*net, 4);
      apply(0);
      ASSERT_TRUE(net->m_net.ThinkStep(nullptr, false)); // primes the plan
      ASSERT_TRUE(net->m_net.ThinkInBlocks(indices.size(), apply, {}, applyBlock));
    }
    const CFastLayerPlan *plan = net->m_net.GetFastPlan();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetBlockCount(), 4u);
    EXPECT_EQ(plan->GetBlocksRunApart() > 0, c.apart);
  }
}

const STeacherCase kBlockTeacherCases[] = {kTeacherCases[1], kTeacherCases[3], kTeacherCases[6]};

auto PoolCaseName = [](const auto &p) {
  return std::string(std::get<0>(p.param).name) + kNetCases[std::get<1>(p.param)].name +
         std::get<2>(p.param).name;
};

// Every lesson on the plain net.
INSTANTIATE_TEST_SUITE_P(Lessons, PatternBlockPoolTeaching,
                         testing::Combine(testing::ValuesIn(kBlockTeacherCases),
                                          testing::Values(size_t(0)),
                                          testing::ValuesIn(kPoolLessons)),
                         PoolCaseName);

// The long lesson with either rule of the block walk (batch momentum walks
// as batch BP does).
INSTANTIATE_TEST_SUITE_P(ManyBlocks, PatternBlockPoolTeaching,
                         testing::Combine(testing::Values(kTeacherCases[1], kTeacherCases[6]),
                                          testing::Values(size_t(0)),
                                          testing::Values(kManyBlocksLesson)),
                         PoolCaseName);

// The other nets that are taught in blocks (an excluded neuron, locked and
// dead-end neurons, SOFTMAX neurons, a sustained activation, excluded
// layers), with skipped patterns.
INSTANTIATE_TEST_SUITE_P(Nets, PatternBlockPoolTeaching,
                         testing::Combine(testing::ValuesIn(kBlockTeacherCases),
                                          testing::Values(size_t(3), size_t(7), size_t(8),
                                                          size_t(9), size_t(10), size_t(11)),
                                          testing::Values(kPoolLessons[2])),
                         PoolCaseName);

} // namespace
