//===- FastPathTeachingTest.cpp - Teaching with and without the plan ------===//
//
// The think step runs a net's plain parts through a compiled plan. Teaching
// must not notice: two equal nets, one thinking through the plan and one
// through the neurons' own path, are taught alike and must end with the same
// weights, thresholds and outputs, bit for bit, also when only some parts of
// the net qualify for the plan.
//
//===----------------------------------------------------------------------===//

#include "core/Link.h"
#include "core/Neuron.h"
#include "tests/support/NetBuilder.h"
#include "tests/training/GradientNets.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct STeacherCase {
  const char *name;
  std::function<std::unique_ptr<CBPTeacher>()> make;
  bool batch;
};
void PrintTo(const STeacherCase &c, std::ostream *os) { *os << c.name; }

/// What is added to the plain layered net so that parts of it fall back to
/// the neurons' own path.
struct SNetCase {
  const char *name;
  std::function<void(CLayeredNet &)> change;
};
void PrintTo(const SNetCase &c, std::ostream *os) { *os << c.name; }

/// A 5-7-4-3 LOGISTIC net with eight patterns, changed by \p netCase.
std::unique_ptr<CLayeredNet> MakeNet(const SNetCase &netCase, bool fast) {
  auto net = std::make_unique<CLayeredNet>(std::vector<int>{5, 7, 4, 3}, AF_LOGISTIC, 29);
  for (int p = 0; p < 8; ++p) {
    std::vector<double> inputs, targets;
    for (int i = 0; i < 5; ++i)
      inputs.push_back(0.1 * ((p * 3 + i * 7) % 11) - 0.4);
    for (int o = 0; o < 3; ++o)
      targets.push_back(0.1 + 0.1 * ((p + o * 5) % 8));
    net->AddPattern(inputs, targets);
  }
  netCase.change(*net);
  net->m_net.SetFastThinkEnabled(fast);
  net->m_net.AnalyseStructure(nullptr, false);
  return net;
}

/// Teaches \p net four lesson passes with a teacher of \p teacherCase.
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
  }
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

  const std::vector<double> expected = WeightsAndThresholds(plain->m_net);
  const std::vector<double> actual = WeightsAndThresholds(fast->m_net);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "value " << i;
  for (size_t i = 0; i < plain->Outputs().size(); ++i)
    EXPECT_EQ(fast->Outputs()[i]->m_output, plain->Outputs()[i]->m_output) << "output " << i;
}

const STeacherCase kTeacherCases[] = {
    {"OnlineBP", [] { return std::make_unique<CBackPropTeacher>(); }, false},
    {"BatchMomentum", [] { return std::make_unique<CBackPropMomentumTeacher>(); }, true},
    {"StandardBP", [] { return std::make_unique<CStandardBackPropTeacher>(); }, false},
    {"RPROP", [] { return std::make_unique<CRPropTeacher>(); }, true},
};

const SNetCase kNetCases[] = {
    {"Plain", [](CLayeredNet &) {}},
    {"DelayedLink",
     [](CLayeredNet &net) { net.m_net.GetLinks()[3]->SetLength(3); }},
    {"LoopBackAndSelfLoop",
     [](CLayeredNet &net) {
       CNetBuilder builder(net.m_net);
       builder.Link(net.Outputs()[0], net.Layers()[1][2], 0.4);
       builder.Link(net.Layers()[2][1], net.Layers()[2][1], -0.3);
     }},
    {"AveragingNeuron",
     [](CLayeredNet &net) { net.Layers()[2][0]->m_inputFunc = IF_AVG; }},
};

INSTANTIATE_TEST_SUITE_P(Nets, FastPathTeaching,
                         testing::Combine(testing::ValuesIn(kTeacherCases),
                                          testing::ValuesIn(kNetCases)),
                         [](const auto &p) {
                           return std::string(std::get<0>(p.param).name) +
                                  std::get<1>(p.param).name;
                         });

} // namespace
