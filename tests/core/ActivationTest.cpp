//===- ActivationTest.cpp - Input and activation functions of a neuron ----===//
//
// One table covers every activation function (its value after pass 1, its
// derivative, checked against a finite difference where the derivative is
// the function's slope, and the clamp of values set from outside) and every
// input function (value, blocked links, derivative).
//
//===----------------------------------------------------------------------===//

#include "core/Link.h"
#include "core/Neuron.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Plays two parts in the table: as an input or set value it tests how NaN is handled, and as an
// expected derivative it says that the neuron must report the derivative as not valid.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest finite float, held exactly in a double. It is the expected cap of SOFTMAX and the
// expected bound of ranges that are open on a side.
constexpr double kFlt = 3.4028234663852886e38;
// Lies outside the link indices. A row that keeps it still has its links looked at: the loop over
// the links then expects none of them to be blocked.
constexpr int kNotChecked = -2;
/// A derivative checked only against the finite difference.
constexpr double kSlopeOnly = -1e300;

// Takes the exponent already negated and scaled, which is minus three times the net input. A net
// input of 0.5 is therefore written Logistic(-1.5), about 0.818, and the factor 3 returns in the
// expected derivatives.
double Logistic(double m) { return 1.0 / (std::exp(m) + 1.0); }

// The tanh approximation of GELU, x / 2 * (1 + tanh(m)) with m a cubic in x. For x = 0.8, m is
// about 0.657, its tanh about 0.576 and the result about 0.630.
double Gelu(double x) {
  double m = x * x * (x * 0.035677408136300125) + x * 0.7978845608028654;
  return (std::tanh(m) + 1.0) * x * 0.5;
}

// One row of the table. The defaults describe a plain IDENTICAL neuron with SUM input, so a row
// names just what differs. Designated initializers must follow the declaration order, so moving a
// member here means reordering the rows that name it.
struct SActivationCase {
  const char *name;
  uint8_t actFunc = AF_IDENTICAL;
  uint8_t inputFunc = IF_SUM;
  std::vector<std::pair<double, double>> links = {}; ///< (weight, current value)
  double threshold = 0.0;
  double leakage = 0.01;
  double binDiffSlope = 100.0;
  // What the neuron holds before the pass. The part carried over is startAct * sustain: the
  // sustained LOGISTIC row keeps 0.8 * 0.5 = 0.4 and adds Logistic(0) = 0.5, which gives 0.9.
  double startAct = 0.0;
  double sustain = 0.0;
  // Stated before the threshold is taken off. The test compares m_netInput with input - threshold,
  // so the SUM row with 0.75 and a threshold of 0.25 expects a net input of 0.5.
  double input = 0.0;      ///< expected input-function value
  double act = 0.0;        ///< expected activation after pass 1
  double derivative = 0.0; ///< expected derivative; NaN: not valid
  // Set just where the expected derivative is the slope of the function at the net input. SOFTMAX
  // leaves it off because its derivative is act - act * act, and the sustained LOGISTIC row
  // because its derivative comes from the whole activation of 0.9 and not from the slope at 0.
  bool finiteDifference = false;
  int unblocked = kNotChecked; ///< the one link left unblocked (MAX, RAND)
  // Matters for MUL, where the expected derivative is the product divided by this factor: -0.25 /
  // 2 = -0.125. A factor of 0 expects 1 instead of a division by zero.
  double factor = 2.0;         ///< argument of the input-function derivative
  double inputDerivative = 1.0;
  std::vector<std::pair<double, double>> clamps = {}; ///< (set, stored)
};

// Both table tests go through this one list: the first checks the values, the second checks that
// no function code lacks a row. A new function therefore needs a row here and a larger size in
// TableCoversEveryFunction.
const std::vector<SActivationCase> &Cases() {
  // The leaky rows are the least obvious. With leakage 0.01, IDENT. 0 TO 1 at 3 expects 1 + (3 -
  // 1) * 0.01 = 1.02, and a carried activation of 0.5 must not change that. BINARY DIFF. with
  // slope 100 reaches 1 at 0.01, so 0.004 gives 0.4 while 0.5 gives 1 + (0.5 - 0.01) * 0.01 =
  // 1.0049.
  static const std::vector<SActivationCase> cases = {
      // Activation functions (SUM over one link unless noted).
      {.name = "LOGISTIC", .actFunc = AF_LOGISTIC, .links = {{1, 0.5}}, .input = 0.5,
       .act = Logistic(-1.5), .derivative = Logistic(-1.5) * 3 * (1 - Logistic(-1.5)),
       .finiteDifference = true, .clamps = {{1.5, 1}, {-0.2, 0}, {kNaN, 0}}},
      {.name = "LOGISTIC sustained, capped at 1", .actFunc = AF_LOGISTIC, .links = {{1, 0.4}},
       .threshold = 0.4, .startAct = 0.8, .sustain = 0.5, .input = 0.4, .act = 0.9,
       .derivative = 0.9 * 3 * 0.1},
      {.name = "LOGISTIC huge input", .actFunc = AF_LOGISTIC, .links = {{1, -1e300}},
       .input = -1e300, .act = 0.0, .derivative = 0.0},
      {.name = "IDENTICAL", .links = {{2, -0.75}}, .threshold = 0.5, .input = -1.5, .act = -2,
       .derivative = 1, .finiteDifference = true, .clamps = {{1e30, 1e30}, {-7, -7}}},
      {.name = "IDENT. 0 TO 1 above", .actFunc = AF_IDENTICAL_0_1, .links = {{1, 3}}, .input = 3,
       .act = 1.02, .derivative = 0.01, .finiteDifference = true, .clamps = {{1.5, 1.5}}},
      {.name = "IDENT. 0 TO 1 above leaks from the net input", .actFunc = AF_IDENTICAL_0_1,
       .links = {{1, 3}}, .startAct = 0.5, .sustain = 1, .input = 3, .act = 1.02,
       .derivative = 0.01},
      {.name = "IDENT. 0 TO 1 below leaks from the net input", .actFunc = AF_IDENTICAL_0_1,
       .links = {{1, -2}}, .startAct = 0.5, .sustain = 1, .input = -2, .act = -0.02,
       .derivative = 0.01},
      {.name = "IDENT. 0 TO 1 below", .actFunc = AF_IDENTICAL_0_1, .links = {{1, -2}},
       .input = -2, .act = -0.02, .derivative = 0.01, .finiteDifference = true},
      {.name = "IDENT. 0 TO 1 no leakage", .actFunc = AF_IDENTICAL_0_1, .links = {{1, 0.5}},
       .leakage = 0, .input = 0.5, .act = 0.5, .derivative = 1, .finiteDifference = true,
       .clamps = {{1.5, 1}, {-1, 0}, {kNaN, 0}}},
      {.name = "TAN HYP", .actFunc = AF_TAN_H, .links = {{1, 0.1}}, .input = 0.1,
       .act = std::tanh(0.3), .derivative = (1 - std::tanh(0.3) * std::tanh(0.3)) * 3,
       .finiteDifference = true, .clamps = {{1.5, 1}, {-3, -1}}},
      {.name = "BINARY positive", .actFunc = AF_BINARY, .links = {{1, 0.3}}, .input = 0.3,
       .act = 1, .derivative = 1, .clamps = {{2, 1}, {-2, 0}}},
      {.name = "BINARY not positive keeps the sustained value", .actFunc = AF_BINARY,
       .links = {{1, -0.3}}, .startAct = 0.5, .sustain = 0.5, .input = -0.3, .act = 0.25,
       .derivative = 1},
      {.name = "MIN EUCLID DIST", .actFunc = AF_MIN_EUCLID_DIST, .links = {{0.5, 0.5}, {0, 1}},
       .input = 0.25, .act = 1 - 1 / std::sqrt(2.0), .derivative = 1,
       .clamps = {{5, 1}, {-5, -1}}},
      {.name = "MIN EUCLID DIST NaN value counts as 0", .actFunc = AF_MIN_EUCLID_DIST,
       .links = {{1, kNaN}}, .input = kNaN, .act = 0, .derivative = 1},
      {.name = "MIN EUCLID DIST without links", .actFunc = AF_MIN_EUCLID_DIST, .startAct = 0.7,
       .sustain = 1, .input = 0, .act = 0, .derivative = 1},
      {.name = "IDENT. -1 TO 1 below", .actFunc = AF_IDENTICAL_M11, .links = {{1, -3}},
       .input = -3, .act = -1.02, .derivative = 0.01, .finiteDifference = true,
       .clamps = {{-5, -5}}},
      {.name = "IDENT. -1 TO 1 above", .actFunc = AF_IDENTICAL_M11, .links = {{1, 2}},
       .input = 2, .act = 1.01, .derivative = 0.01, .finiteDifference = true},
      {.name = "IDENT. -1 TO 1 leaks from the net input", .actFunc = AF_IDENTICAL_M11,
       .links = {{1, -3}}, .startAct = -0.5, .sustain = 1, .input = -3, .act = -1.02,
       .derivative = 0.01},
      {.name = "IDENT. -1 TO 1 no leakage", .actFunc = AF_IDENTICAL_M11, .links = {{1, -0.5}},
       .leakage = 0, .input = -0.5, .act = -0.5, .derivative = 1, .finiteDifference = true,
       .clamps = {{-5, -1}, {5, 1}, {kNaN, -1}}},
      {.name = "RELU positive", .actFunc = AF_RELU, .links = {{1, 1.5}}, .input = 1.5,
       .act = 1.5, .derivative = 1, .finiteDifference = true, .clamps = {{-0.5, -0.5}}},
      {.name = "RELU leaky", .actFunc = AF_RELU, .links = {{1, -2}}, .input = -2, .act = -0.02,
       .derivative = 0.01, .finiteDifference = true},
      {.name = "RELU no leakage", .actFunc = AF_RELU, .links = {{1, -2}}, .leakage = 0,
       .input = -2, .act = 0, .derivative = 0, .finiteDifference = true,
       .clamps = {{-0.5, 0}, {1e30, 1e30}}},
      {.name = "SOFTPLUS", .actFunc = AF_SOFTPLUS, .links = {{1, 0.7}}, .input = 0.7,
       .act = std::log(std::exp(0.7) + 1), .derivative = 1 / (std::exp(-0.7) + 1),
       .finiteDifference = true, .clamps = {{-1, 0}, {50, 50}}},
      {.name = "SOFTPLUS where e^x overflows", .actFunc = AF_SOFTPLUS, .links = {{1, 1000}},
       .input = 1000, .act = 1000, .derivative = 1, .finiteDifference = true},
      {.name = "BINARY DIFF. linear", .actFunc = AF_BIN_DIFF, .links = {{1, 0.004}},
       .input = 0.004, .act = 0.4, .derivative = 100, .finiteDifference = true,
       .clamps = {{1.5, 1.5}}},
      {.name = "BINARY DIFF. above", .actFunc = AF_BIN_DIFF, .links = {{1, 0.5}}, .input = 0.5,
       .act = (0.5 - 0.01) * 0.01 + 1, .derivative = 0.01, .finiteDifference = true},
      {.name = "BINARY DIFF. below", .actFunc = AF_BIN_DIFF, .links = {{1, -0.5}}, .input = -0.5,
       .act = -0.005, .derivative = 0.01, .finiteDifference = true},
      {.name = "BINARY DIFF. above leaks from the net input", .actFunc = AF_BIN_DIFF,
       .links = {{1, 0.5}}, .startAct = 0.5, .sustain = 1, .input = 0.5,
       .act = (0.5 - 0.01) * 0.01 + 1, .derivative = 0.01},
      {.name = "BINARY DIFF. no leakage", .actFunc = AF_BIN_DIFF, .links = {{1, 0.004}},
       .leakage = 0, .input = 0.004, .act = 0.4, .derivative = 100,
       .clamps = {{1.5, 1}, {-1, 0}}},
      {.name = "BINARY DIFF. slope 0 is flat and bounded", .actFunc = AF_BIN_DIFF,
       .links = {{1, 0.5}}, .binDiffSlope = 0, .startAct = 1.5, .sustain = 1, .input = 0.5,
       .act = 1, .derivative = 0},
      {.name = "SOFTMAX", .actFunc = AF_SOFTMAX, .links = {{1, 0.5}}, .input = 0.5,
       .act = std::exp(0.5), .derivative = std::exp(0.5) - std::exp(1.0),
       .clamps = {{3, 1}, {-3, 0}}},
      {.name = "SOFTMAX capped at FLT_MAX", .actFunc = AF_SOFTMAX, .links = {{1, 200}},
       .input = 200, .act = kFlt, .derivative = kFlt - kFlt * kFlt},
      {.name = "SOFTSIGN", .actFunc = AF_SOFTSIGN, .links = {{1, 1}}, .input = 1, .act = 0.5,
       .derivative = 0.25, .finiteDifference = true, .clamps = {{-2, -1}, {2, 1}}},
      {.name = "ELU negative", .actFunc = AF_ELU, .links = {{1, -1}}, .input = -1,
       .act = std::exp(-1.0) - 1, .derivative = std::exp(-1.0), .finiteDifference = true,
       .clamps = {{-3, -1}, {1e30, 1e30}}},
      {.name = "ELU positive", .actFunc = AF_ELU, .links = {{1, 2}}, .input = 2, .act = 2,
       .derivative = 1, .finiteDifference = true},
      {.name = "GELU", .actFunc = AF_GELU, .links = {{1, 0.8}}, .input = 0.8, .act = Gelu(0.8),
       .derivative = kSlopeOnly, .finiteDifference = true, .clamps = {{-1e30, -1e30}}},
      {.name = "GELU negative", .actFunc = AF_GELU, .links = {{1, -1.3}}, .input = -1.3,
       .act = Gelu(-1.3), .derivative = kSlopeOnly, .finiteDifference = true},
      {.name = "unknown function", .actFunc = 14, .links = {{1, 0.5}}, .startAct = 0.3,
       .sustain = 1, .input = 0.5, .act = 0.3, .derivative = kNaN, .clamps = {{7, 7}}},
      {.name = "no input: the function is not applied", .actFunc = AF_LOGISTIC, .startAct = 0.4,
       .sustain = 0.5, .input = 0, .act = 0.2, .derivative = 0.2 * 3 * 0.8},

      // Input functions (with IDENTICAL, so the activation is the input).
      {.name = "SUM", .links = {{2, 0.5}, {-1, 0.25}}, .threshold = 0.25, .input = 0.75,
       .act = 0.5, .derivative = 1},
      {.name = "MUL", .inputFunc = IF_MUL, .links = {{2, 0.5}, {-1, 0.25}}, .input = -0.25,
       .act = -0.25, .derivative = 1, .inputDerivative = -0.125},
      {.name = "MUL factor 0", .inputFunc = IF_MUL, .links = {{2, 0.5}, {-1, 0.25}},
       .input = -0.25, .act = -0.25, .derivative = 1, .factor = 0, .inputDerivative = 1},
      {.name = "MUL without links is 0", .inputFunc = IF_MUL, .input = 0, .act = 0,
       .derivative = 1, .inputDerivative = 0},
      {.name = "MAX", .inputFunc = IF_MAX, .links = {{2, 0.5}, {-1, 0.25}, {3, 0.1}}, .input = 1,
       .act = 1, .derivative = 1, .unblocked = 0},
      {.name = "MAX ties go to the first", .inputFunc = IF_MAX, .links = {{1, -1}, {1, 2}, {2, 1}},
       .input = 2, .act = 2, .derivative = 1, .unblocked = 1},
      {.name = "MAX without links is 0", .inputFunc = IF_MAX, .input = 0, .act = 0,
       .derivative = 1},
      {.name = "AVG", .inputFunc = IF_AVG, .links = {{2, 0.5}, {-1, 0.25}, {3, 0.1}},
       .input = 0.35, .act = 0.35, .derivative = 1, .inputDerivative = 1.0 / 3},
      {.name = "AVG without links is 0", .inputFunc = IF_AVG, .input = 0, .act = 0,
       .derivative = 1, .inputDerivative = 0},
      {.name = "RAND one link", .inputFunc = IF_RAND, .links = {{2, 0.5}}, .input = 1, .act = 1,
       .derivative = 1, .unblocked = 0},
      {.name = "RAND without links is 0", .inputFunc = IF_RAND, .input = 0, .act = 0,
       .derivative = 1},
      {.name = "unknown input function is 0", .inputFunc = 7, .links = {{2, 0.5}}, .input = 0,
       .act = 0, .derivative = 1},
  };
  // The list is built on the first call and lives until the program ends, so callers may hold the
  // reference and the name pointers in it.
  return cases;
}

/// NaN-aware nearness.
void ExpectNear(double actual, double expected, double tolerance, const char *what) {
  // NaN compares unequal to itself, so a nearness check would fail even when NaN is the right
  // answer.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    return;
  }
  // The difference of two equal infinities is NaN, so infinite values are compared for equality.
  if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected) << what;
    return;
  }
  // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-12 stays as it is
  // for 0.5 but becomes 1e-9 for 1000. Without the scaling the rows near FLT_MAX would demand more
  // digits than a double has. A tolerance of 0 asks for an exact match.
  EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

TEST(ActivationTest, EveryFunctionInOneTable) {
  for (const SActivationCase &c : Cases()) {
    // Adds the row's name to each failure below, which would otherwise point at the same line for
    // the whole table.
    SCOPED_TRACE(c.name);
    CNeuron n;
    n.m_actFunc = c.actFunc;
    n.m_inputFunc = c.inputFunc;
    n.m_actThres = c.threshold;
    n.m_leakage = c.leakage;
    n.m_binDiffSlope = c.binDiffSlope;
    n.m_act = c.startAct;
    n.m_actSustain = c.sustain;
    // Owns the links, while the neuron receives raw pointers to them. Each link is allocated on
    // its own, so those pointers stay valid when the vector grows.
    std::vector<std::unique_ptr<CLink>> links;
    for (auto [weight, value] : c.links) {
      links.push_back(std::make_unique<CLink>());
      links.back()->SetOwnWeight(weight);
      // Gives the link its current value. With weight 2 and value 0.5 the link contributes 1 to
      // the input function.
      links.back()->Transport(value);
      n.m_inputLinks.push_back(links.back().get());
    }

    n.CalcActivation();
    ExpectNear(n.m_netInput, c.input - c.threshold, 1e-12, "net input");
    ExpectNear(n.m_act, c.act, 1e-12, "activation");
    // Computing the activation must leave the neuron marked as computed and not as set from
    // outside.
    EXPECT_TRUE(n.m_actComputed);
    EXPECT_FALSE(n.m_externallySet);

    // Starts as false, so a row with a valid derivative passes only if the call really sets the
    // flag.
    bool valid = false;
    double derivative = n.GetActivationDerivative(valid);
    EXPECT_EQ(valid, !std::isnan(c.derivative));
    // The GELU rows give no expected number and rely on the finite difference below. A row marked
    // as not valid must still return 0.
    if (c.derivative != kSlopeOnly)
      ExpectNear(derivative, std::isnan(c.derivative) ? 0.0 : c.derivative, 1e-12,
                 "derivative");
    if (c.finiteDifference) {
      // Evaluates the bare function with the neuron's own leakage, slope and other parameters. The
      // rows that come here all leave startAct at 0, so no carried activation is missing from the
      // comparison.
      const SActivationParams params = n.GetActivationParams();
      const double x = n.m_netInput;
      // The step grows with the net input, so that it does not drown in rounding: 1e-6 up to a
      // magnitude of 1, but 1e-3 at 1000. It is also small enough that BINARY DIFF. at 0.004 stays
      // inside its linear part, which ends at 0.01.
      const double h = 1e-6 * std::max(1.0, std::fabs(x));
      auto f = [&](double at) { return ApplyActivationFunction(c.actFunc, at, 0.0, params); };
      // A central difference, whose error shrinks with the square of the step. What is left of it
      // and of the rounding is why the tolerance is 1e-5 here instead of 1e-12.
      double slope = (f(x + h) - f(x - h)) / (2 * h);
      ExpectNear(derivative, slope, 1e-5, "derivative against the finite difference");
    }

    for (size_t i = 0; i < links.size(); ++i) {
      // MAX and RAND leave one link open and block the others. In the tie row the products are -1,
      // 2 and 2, so link 1 stays open and links 0 and 2 are blocked.
      bool expectBlocked = c.unblocked != kNotChecked && int(i) != c.unblocked;
      EXPECT_EQ(links[i]->m_inputBlocked, expectBlocked) << "link " << i;
    }
    ExpectNear(n.GetInputFunctionDerivative(c.factor), c.inputDerivative, 1e-12,
               "input-function derivative");

    for (auto [set, stored] : c.clamps) {
      // Each value is set on a fresh copy, so an earlier clamp cannot influence the next one and
      // the computed neuron stays as it was.
      CNeuron probe(n);
      probe.SetActivation(set, false);
      // Tolerance 0 makes this exact. The bounds depend on leakage: IDENT. 0 TO 1 stores 1.5
      // unchanged with leakage 0.01 but as 1 with leakage 0. Where a row sets NaN, the lower bound
      // is expected.
      ExpectNear(probe.m_act, stored, 0.0, "clamped activation");
    }
  }
}

TEST(ActivationTest, TableCoversEveryFunction) {
  // One slot for each known code and a last one for unknown codes: 0 to 13 and 14 for activation
  // functions, 0 to 4 and 5 for input functions.
  std::vector<bool> actFuncs(15), inputFuncs(6);
  for (const SActivationCase &c : Cases()) {
    // Larger codes fall into the last slot, as input function 7 does in slot 5, so the row for an
    // unknown function has to exist too.
    actFuncs[std::min<size_t>(c.actFunc, 14)] = true;
    inputFuncs[std::min<size_t>(c.inputFunc, 5)] = true;
  }
  for (size_t i = 0; i < actFuncs.size(); ++i)
    EXPECT_TRUE(actFuncs[i]) << "activation function " << i;
  for (size_t i = 0; i < inputFuncs.size(); ++i)
    EXPECT_TRUE(inputFuncs[i]) << "input function " << i;
}

TEST(ActivationTest, ActivationRangesMatchTheFunctions) {
  struct SRange {
    uint8_t actFunc;
    // Positive leakage removes the bounds of the clipped functions: IDENTICAL_0_1 has the range 0
    // to 1 with leakage 0 but the full float range with 0.01. The BIN_DIFF row with -0.5 shows
    // that negative leakage keeps them.
    double leakage;
    double low, high;
  };
  // The last row uses the unknown code 40, which must give the full float range.
  const SRange ranges[] = {
      {AF_LOGISTIC, 0.01, 0, 1},        {AF_BINARY, 0.01, 0, 1},
      {AF_SOFTMAX, 0.01, 0, 1},         {AF_IDENTICAL_0_1, 0, 0, 1},
      {AF_IDENTICAL_0_1, 0.01, -kFlt, kFlt}, {AF_BIN_DIFF, -0.5, 0, 1},
      {AF_BIN_DIFF, 0.01, -kFlt, kFlt}, {AF_TAN_H, 0.01, -1, 1},
      {AF_MIN_EUCLID_DIST, 0.01, -1, 1}, {AF_SOFTSIGN, 0.01, -1, 1},
      {AF_IDENTICAL_M11, 0, -1, 1},     {AF_IDENTICAL_M11, 0.01, -kFlt, kFlt},
      {AF_RELU, 0, 0, kFlt},            {AF_RELU, 0.01, -kFlt, kFlt},
      {AF_SOFTPLUS, 0.01, 0, kFlt},     {AF_ELU, 0.01, -2.5, kFlt},
      {AF_IDENTICAL, 0.01, -kFlt, kFlt}, {AF_GELU, 0.01, -kFlt, kFlt},
      {40, 0.01, -kFlt, kFlt},
  };
  for (const SRange &r : ranges) {
    CNeuron n;
    n.m_actFunc = r.actFunc;
    n.m_leakage = r.leakage;
    // A value other than 1 makes the ELU row meaningful: its lower bound has to be -2.5, the
    // negated parameter, and not a fixed -1.
    n.m_alphaElu = 2.5;
    double low = 0, high = 0;
    n.GetActivationRange(low, high);
    // Exact comparison is intended, since the bounds are constants or plain copies of a parameter.
    // The cast to int makes the message show the code as a number, because a uint8_t would print
    // as a character.
    EXPECT_EQ(low, r.low) << int(r.actFunc) << " leakage " << r.leakage;
    EXPECT_EQ(high, r.high) << int(r.actFunc) << " leakage " << r.leakage;
  }
}

} // namespace
