//===- MomentumStepTest.cpp - One momentum step computed by hand ----------===//
//
// One step of each back-propagation teacher with momentum on a 2-3-1 XOR net
// from fixed start values, against the same step worked out here from the
// update rules alone: the think step (net input = weighted sum - threshold,
// logistic activation 1 / (1 + e^(-3 x))), the output and hidden error terms,
// every link's ChangeWeight(g + a1 * last + a2 * prev) and every threshold's
// ChangeThreshold(a1 * last - lr * d + a2 * prev) online, and in batch mode
// the sums of a lesson pass applied with a2 * prev + a1 * last once. Every
// element starts with recorded last and previous changes of its own, so that
// both momentum terms count.
//
//===----------------------------------------------------------------------===//

#include "tests/training/GradientNets.h"
#include "training/BackPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

/// A changeable value with its recorded last and previous change.
struct SValue {
  double value = 0.0;
  double last = 0.0;
  double prev = 0.0;
  double sum = 0.0; ///< batch accumulator
  /// ChangeWeight / ChangeThreshold by \p delta (no clamping needed here).
  void Change(double delta) {
    value = value + delta;
    prev = last;
    last = delta;
  }
};

/// The 2-3-1 net as plain numbers: w[i][h] input i to hidden h, v[h] hidden
/// h to the output, th[h] hidden thresholds, to the output threshold.
struct SHandNet {
  std::array<std::array<SValue, 3>, 2> w;
  std::array<SValue, 3> v;
  std::array<SValue, 3> th;
  SValue to;
};

double Logistic(double x) { return 1.0 / (std::exp(-(x * 3.0)) + 1.0); }
double LogisticDerivative(double a) { return a * 3.0 * (1.0 - a); }

/// The error terms of one pattern, and the activations they came from.
struct SPatternTerms {
  std::array<double, 3> hidden;      ///< activations
  double output = 0.0;               ///< activation
  double dOut = 0.0;                 ///< output error term
  std::array<double, 3> dHidden{};   ///< hidden error terms
};

/// Thinks pattern (\p in0, \p in1) -> \p target and works out the error
/// terms, the hidden sums over the weights as they are.
SPatternTerms Terms(const SHandNet &net, double in0, double in1, double target) {
  SPatternTerms t;
  double outSum = 0.0;
  for (int h = 0; h < 3; ++h) {
    const double x = (0.0 + net.w[0][h].value * in0) + net.w[1][h].value * in1;
    t.hidden[h] = Logistic(x - net.th[h].value);
    outSum = outSum + net.v[h].value * t.hidden[h];
  }
  t.output = Logistic(outSum - net.to.value);
  t.dOut = LogisticDerivative(t.output) * (target - t.output);
  for (int h = 0; h < 3; ++h)
    t.dHidden[h] = LogisticDerivative(t.hidden[h]) * (0.0 + net.v[h].value * t.dOut);
  return t;
}

class MomentumStep : public testing::TestWithParam<
                         std::tuple<std::function<std::unique_ptr<CBPTeacher>()>, bool>> {
protected:
  MomentumStep() : m_net({2, 3, 1}, AF_LOGISTIC, 29, 1.0) {
    m_net.AddPattern({0.0, 0.0}, {0.0});
    m_net.AddPattern({0.0, 1.0}, {1.0});
    m_net.AddPattern({1.0, 0.0}, {1.0});
    m_net.AddPattern({1.0, 1.0}, {0.0});
    // Recorded changes of earlier steps, different for every element.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> change(-0.05, 0.05);
    for (CLink *link : m_net.m_net.GetLinks()) {
      link->SetPrevWeightDelta(change(random));
      link->SetLastWeightDelta(change(random));
    }
    for (CNeuron *n : m_net.m_net.GetNeurons()) {
      n->m_prevThresDelta = change(random);
      n->m_lastThresDelta = change(random);
    }
  }

  CLink &Link(CNeuron *source, CNeuron *target) {
    for (CLink *link : source->m_outputLinks)
      if (link->m_targetNeuron == target)
        return *link;
    ADD_FAILURE() << "no link";
    return *source->m_outputLinks.front();
  }
  CLink &W(int i, int h) { return Link(m_net.Inputs()[i], m_net.Layers()[1][h]); }
  CLink &V(int h) { return Link(m_net.Layers()[1][h], m_net.Outputs()[0]); }
  CNeuron &Hidden(int h) { return *m_net.Layers()[1][h]; }
  CNeuron &Out() { return *m_net.Outputs()[0]; }

  /// The net's values and recorded changes as plain numbers.
  SHandNet Read() {
    SHandNet hand;
    auto link = [](CLink &l) {
      return SValue{l.GetValue(), l.GetLastWeightDelta(), l.GetPrevWeightDelta()};
    };
    auto neuron = [](CNeuron &n) { return SValue{n.m_actThres, n.m_lastThresDelta, n.m_prevThresDelta}; };
    for (int h = 0; h < 3; ++h) {
      hand.w[0][h] = link(W(0, h));
      hand.w[1][h] = link(W(1, h));
      hand.v[h] = link(V(h));
      hand.th[h] = neuron(Hidden(h));
    }
    hand.to = neuron(Out());
    return hand;
  }

  /// Every value and recorded change of the net equals \p hand's.
  void ExpectNetIs(const SHandNet &hand) {
    auto expectLink = [](CLink &l, const SValue &s, const std::string &what) {
      EXPECT_DOUBLE_EQ(l.GetValue(), s.value) << what;
      EXPECT_DOUBLE_EQ(l.GetLastWeightDelta(), s.last) << what << " last";
      EXPECT_DOUBLE_EQ(l.GetPrevWeightDelta(), s.prev) << what << " prev";
    };
    auto expectNeuron = [](CNeuron &n, const SValue &s, const std::string &what) {
      EXPECT_DOUBLE_EQ(n.m_actThres, s.value) << what;
      EXPECT_DOUBLE_EQ(n.m_lastThresDelta, s.last) << what << " last";
      EXPECT_DOUBLE_EQ(n.m_prevThresDelta, s.prev) << what << " prev";
    };
    for (int h = 0; h < 3; ++h) {
      const std::string n = std::to_string(h);
      expectLink(W(0, h), hand.w[0][h], "in0 -> h" + n);
      expectLink(W(1, h), hand.w[1][h], "in1 -> h" + n);
      expectLink(V(h), hand.v[h], "h" + n + " -> out");
      expectNeuron(Hidden(h), hand.th[h], "threshold h" + n);
    }
    expectNeuron(Out(), hand.to, "threshold out");
  }

  CLayeredNet m_net;
};

TEST_P(MomentumStep, OneStepEqualsTheRulesWorkedOutByHand) {
  const auto &[make, batch] = GetParam();
  std::unique_ptr<CBPTeacher> teacher = make();
  const double lr = 0.05, a1 = 0.5, a2 = 0.3; // the defaults
  EXPECT_EQ(teacher->m_learnRate, lr);
  teacher->m_batch = batch;
  m_net.Attach(*teacher);
  teacher->ResetNeuronTemporaries();
  SHandNet hand = Read();
  const double patterns[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

  if (!batch) {
    // Pattern 1, online: the output threshold first, then the hidden
    // layer's links and thresholds, then the input layer's links; each term
    // from the weights as they were before this step.
    const double in0 = patterns[1][0], in1 = patterns[1][1];
    const SPatternTerms t = Terms(hand, in0, in1, patterns[1][2]);
    hand.to.Change(((a1 * hand.to.last) - (lr * t.dOut)) + (a2 * hand.to.prev));
    for (int h = 0; h < 3; ++h) {
      SValue &v = hand.v[h];
      v.Change((((lr * t.hidden[h]) * t.dOut) + (a1 * v.last)) + (a2 * v.prev));
      SValue &th = hand.th[h];
      th.Change(((a1 * th.last) - (lr * t.dHidden[h])) + (a2 * th.prev));
    }
    const double inputs[2] = {in0, in1};
    for (int i = 0; i < 2; ++i)
      for (int h = 0; h < 3; ++h) {
        SValue &w = hand.w[i][h];
        w.Change((((lr * inputs[i]) * t.dHidden[h]) + (a1 * w.last)) + (a2 * w.prev));
      }
    ASSERT_EQ(teacher->TeachPattern(1), TR_OK);
    EXPECT_DOUBLE_EQ(Out().m_act, t.output) << "the think step";
    EXPECT_DOUBLE_EQ(Out().m_errorSignal, t.dOut);
    for (int h = 0; h < 3; ++h)
      EXPECT_DOUBLE_EQ(Hidden(h).m_errorSignal, t.dHidden[h]) << h;
  } else {
    // A lesson pass: every pattern's terms from the start weights, summed
    // in pattern order, then applied once with the momentum terms.
    for (const auto &p : patterns) {
      const SPatternTerms t = Terms(hand, p[0], p[1], p[2]);
      hand.to.sum = hand.to.sum - lr * t.dOut;
      for (int h = 0; h < 3; ++h) {
        hand.v[h].sum = hand.v[h].sum + ((lr * t.hidden[h]) * t.dOut);
        hand.th[h].sum = hand.th[h].sum - lr * t.dHidden[h];
        hand.w[0][h].sum = hand.w[0][h].sum + ((lr * p[0]) * t.dHidden[h]);
        hand.w[1][h].sum = hand.w[1][h].sum + ((lr * p[1]) * t.dHidden[h]);
      }
    }
    auto apply = [&](SValue &s) { s.Change(((a2 * s.prev) + (a1 * s.last)) + s.sum); };
    apply(hand.to);
    for (int h = 0; h < 3; ++h) {
      apply(hand.v[h]);
      apply(hand.th[h]);
      apply(hand.w[0][h]);
      apply(hand.w[1][h]);
    }
    teacher->m_patternSelect = ORDERED;
    ASSERT_EQ(teacher->TeachLesson(), TR_OK);
    teacher->ApplyBatchChanges();
  }
  ExpectNetIs(hand);
}

INSTANTIATE_TEST_SUITE_P(
    Teachers, MomentumStep,
    testing::Combine(testing::Values(
                         [] {
                           return std::unique_ptr<CBPTeacher>(
                               std::make_unique<CStandardBackPropMomentumTeacher>());
                         },
                         [] {
                           return std::unique_ptr<CBPTeacher>(
                               std::make_unique<CBackPropMomentumTeacher>());
                         }),
                     testing::Bool()),
    [](const auto &param) {
      return std::string(std::get<0>(param.param)()->GetTypeName().find("Std.") == 0
                             ? "Standard"
                             : "Full") +
             (std::get<1>(param.param) ? "Batch" : "Online");
    });

} // namespace
