//===- GradientTrainingTest.cpp - The teachers learn XOR and an encoder ---===//
//
// Each gradient teacher trains XOR (2-3-1) and the 8-3-8 encoder from fixed
// start weights until the net error (the mean squared deviation of the
// default net error function, over the training lesson) reaches a target.
// The number of lesson passes each needed is printed and bounded.
//
//===----------------------------------------------------------------------===//

#include "core/Utilities.h"
#include "tests/training/GradientNets.h"
#include "training/BackPropTeacher.h"
#include "training/NetErrorFunction.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

/// Teaches \p net with \p teacher until the net error is at most \p target,
/// at most \p maxPasses lesson passes. \returns the number of passes, or -1.
int PassesToTarget(CBPTeacher &teacher, CLayeredNet &net, double target, int maxPasses) {
  net.Attach(teacher);
  teacher.ResetNeuronTemporaries();
  for (int pass = 1; pass <= maxPasses; ++pass) {
    EXPECT_EQ(teacher.TeachLesson(), TR_OK);
    if (teacher.m_batch)
      teacher.ApplyBatchChanges();
    EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
    double error = 0.0;
    EXPECT_TRUE(GetNetErrorFunction().CalculateNetError(
        net.m_net.m_netErrorSum, uint32_t(net.m_net.m_netErrorCount), error));
    if (error <= target)
      return pass;
  }
  return -1;
}

struct STrainingCase {
  const char *name;
  std::function<std::unique_ptr<CBPTeacher>()> make;
  int xorLimit;
  int encoderLimit;
};

class GradientTraining : public testing::TestWithParam<STrainingCase> {
protected:
  void SetUp() override { g_randomEngine.seed(1234); }
};

TEST_P(GradientTraining, LearnsXor) {
  CLayeredNet net({2, 3, 1}, AF_LOGISTIC, 3);
  net.AddPattern({0.0, 0.0}, {0.0});
  net.AddPattern({0.0, 1.0}, {1.0});
  net.AddPattern({1.0, 0.0}, {1.0});
  net.AddPattern({1.0, 1.0}, {0.0});
  std::unique_ptr<CBPTeacher> teacher = GetParam().make();
  const int passes = PassesToTarget(*teacher, net, 0.01, GetParam().xorLimit);
  std::printf("[ passes ] %s XOR 2-3-1 to 0.01: %d\n", GetParam().name, passes);
  EXPECT_GT(passes, 0);
}

TEST_P(GradientTraining, LearnsTheEncoder) {
  CLayeredNet net({8, 3, 8}, AF_LOGISTIC, 21);
  net.AddOneHotPatterns(0.0, 1.0);
  std::unique_ptr<CBPTeacher> teacher = GetParam().make();
  const int passes = PassesToTarget(*teacher, net, 0.01, GetParam().encoderLimit);
  std::printf("[ passes ] %s encoder 8-3-8 to 0.01: %d\n", GetParam().name, passes);
  EXPECT_GT(passes, 0);
}

const STrainingCase kTrainingCases[] = {
    {"BP",
     [] {
       auto t = std::make_unique<CBackPropTeacher>();
       t->m_learnRate = 0.5;
       return t;
     },
     500, 1500},
    {"BPMomentum",
     [] {
       auto t = std::make_unique<CBackPropMomentumTeacher>();
       t->m_learnRate = 0.2;
       return t;
     },
     300, 600},
    {"StdBP",
     [] {
       auto t = std::make_unique<CStandardBackPropTeacher>();
       t->m_learnRate = 0.5;
       return t;
     },
     500, 1500},
    {"RPROP", [] { return std::make_unique<CRPropTeacher>(); }, 200, 200},
};

INSTANTIATE_TEST_SUITE_P(Teachers, GradientTraining, testing::ValuesIn(kTrainingCases),
                         [](const auto &p) { return std::string(p.param.name); });

//===----------------------------------------------------------------------===//
// The teach neuron pool gives the serial results bit for bit
//===----------------------------------------------------------------------===//

/// The encoder net after \p passes of \p make's teacher, on the teach
/// neuron pool with several threads per layer when \p pooled.
std::vector<double> TrainedValues(const std::function<std::unique_ptr<CBPTeacher>()> &make,
                                  bool pooled, int passes) {
  CLayeredNet net({8, 6, 8}, AF_TAN_H, 5);
  net.AddOneHotPatterns(-0.8, 0.8);
  std::unique_ptr<CBPTeacher> teacher = make();
  teacher->m_patternSelect = ORDERED;
  net.Attach(*teacher);
  teacher->ResetNeuronTemporaries();
  std::optional<CTeachPoolSpread> spread;
  if (pooled)
    spread.emplace(net.m_net, teacher.get());
  for (int pass = 0; pass < passes; ++pass) {
    EXPECT_EQ(teacher->TeachLesson(), TR_OK);
    if (teacher->m_batch)
      teacher->ApplyBatchChanges();
  }
  spread.reset();
  return WeightsAndThresholds(net.m_net);
}

TEST(GradientTrainingPool, SpreadsLayersWithoutChangingTheResult) {
  const std::function<std::unique_ptr<CBPTeacher>()> makers[] = {
      [] { return std::make_unique<CBackPropMomentumTeacher>(); },
      [] { return std::make_unique<CRPropTeacher>(); },
  };
  for (const auto &make : makers) {
    std::vector<double> serial = TrainedValues(make, false, 5);
    std::vector<double> pooled = TrainedValues(make, true, 5);
    EXPECT_EQ(serial, pooled);
  }
}

} // namespace
