// The plain rules behind the training windows: the range messages of real
// bounds, the enable rules of the option dialogs, the plot of the shotgun's
// Gaussian and the check of a scripted net error choice.

#include "app/widgets/DataExchange.h"
#include "app/training/GaussPlot.h"
#include "app/training/NetErrorScriptCheck.h"
#include "app/training/TeachOptionRules.h"
#include "core/NeuronNet.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Calls the rules directly with tables of inputs and expected results, so no window is opened. The
// message, enable and plot functions get their whole input as arguments, and each test compares
// the returned text, flags or points with fixed values. The net error check also needs a compile
// step and a port that says which script functions are bound. A lambda and a small port with fixed
// answers stand in for these, so that each mix of compile result and bindings can be set up
// without a script.
TEST(RangeMessages, RealBoundsShowAsTheDialogsShowThem) {
  // Bounds with up to 15 significant digits, whatever the message's wording.
  const std::pair<std::pair<double, double>, const char *> cases[] = {
      {{0, 1000000}, " between 0 and 1000000."},
      {{0, 100000}, " between 0 and 100000."},
      {{0, 1e9}, " between 0 and 1000000000."},
      {{1e-10, 1}, " between 1e-10 and 1."},
      {{1e-6, 1}, " between 1e-06 and 1."},
      {{1e-20, 1e20}, " between 1e-20 and 1e+20."},
      {{0.01, 0.99}, " between 0.01 and 0.99."},
      {{-10000, 10000}, " between -10000 and 10000."},
  };
  for (const auto &[range, tail] : cases) {
    const std::string message = GetRangeMessage(EFieldType::Double, range.first, range.second);
    EXPECT_TRUE(message.ends_with(tail)) << message;
    EXPECT_NE(message.find("a number"), std::string::npos) << message;
  }
  // The upper bound is the largest 32-bit signed integer. It reaches the message as a double, yet
  // has to appear digit for digit; six significant digits would print it as 2.14748e+09.
  const std::string integers = GetRangeMessage(EFieldType::Int, 1, 2147483647);
  EXPECT_TRUE(integers.ends_with("an integer between 1 and 2147483647.")) << integers;
}

TEST(TeachOptionRules, CaptureMethodsFollowTheBoxAndDeviationMethodThree) {
  for (int method = 0; method < 4; ++method) {
    for (bool capture : {false, true}) {
      const SCaptureBestNetEnables e = GetCaptureBestNetEnables(capture, method);
      EXPECT_EQ(e.methods, capture);
      // Deviation needs both conditions: a ticked box with method 2 enables the methods but not
      // the deviation, and method 3 with the box clear enables neither.
      EXPECT_EQ(e.deviation, capture && method == 3) << method;
    }
  }
}

TEST(TeachOptionRules, ShotgunEnablesExactlyTheChosenCombination) {
  struct SCase {
    int distribution, type;
    bool homPercent, homAbsolute, gaussPercent, gaussAbsolute, plot;
  };
  // Each row enables exactly one of the four range groups. The plot depends on the distribution
  // alone, so both Gauss rows expect it, whatever the type.
  const SCase cases[] = {
      {SHOTGUN_DISTRIBUTE_HOMOGENEOUS, SHOTGUN_PERCENTAGED, true, false, false, false, false},
      {SHOTGUN_DISTRIBUTE_HOMOGENEOUS, SHOTGUN_ABSOLUTE, false, true, false, false, false},
      {SHOTGUN_DISTRIBUTE_GAUSS, SHOTGUN_PERCENTAGED, false, false, true, false, true},
      {SHOTGUN_DISTRIBUTE_GAUSS, SHOTGUN_ABSOLUTE, false, false, false, true, true},
  };
  for (const SCase &c : cases) {
    const SShotgunEnables e = GetShotgunEnables(c.distribution, c.type);
    EXPECT_EQ(e.homogeneousPercent, c.homPercent);
    EXPECT_EQ(e.homogeneousAbsolute, c.homAbsolute);
    EXPECT_EQ(e.gaussPercent, c.gaussPercent);
    EXPECT_EQ(e.gaussAbsolute, c.gaussAbsolute);
    EXPECT_EQ(e.plot, c.plot);
  }
}

TEST(ShotgunDefaults, EveryRangeStartsAtItsDocumentedValue) {
  // The values are set rather than computed, so exact comparison is right even for 0.1.
  const SShotgunSettings defaults;
  EXPECT_EQ(defaults.distribution, SHOTGUN_DISTRIBUTE_HOMOGENEOUS);
  EXPECT_EQ(defaults.type, SHOTGUN_PERCENTAGED);
  EXPECT_EQ(defaults.percentageRange, 1.0);
  EXPECT_EQ(defaults.absoluteRange, 0.1);
  EXPECT_EQ(defaults.percentageSigma, 1.0);
  EXPECT_EQ(defaults.absoluteSigma, 0.1);
  EXPECT_EQ(defaults.percentageMean, 0.0);
  EXPECT_EQ(defaults.absoluteMean, 0.0);
}

TEST(GaussPlot, StandardNormalSpansFiveSigmaAndEndsAtHalf) {
  // The plot reaches five sigma to each side of the mean, here 0 - 5 * 1 to 0 + 5 * 1.
  const SGaussPlot plot = ComputeGaussPlot(0.0, 1.0);
  ASSERT_EQ(plot.points.size(), size_t(kGaussPlotPoints));
  EXPECT_DOUBLE_EQ(plot.xMin, -5.0);
  EXPECT_DOUBLE_EQ(plot.xMax, 5.0);
  EXPECT_DOUBLE_EQ(plot.points.front().x, -5.0);
  EXPECT_DOUBLE_EQ(plot.points.back().x, 5.0);
  double top = 0.0;
  for (const auto &p : plot.points)
    top = std::max(top, p.y);
  // A normal density peaks at 1 / (sigma * sqrt(2 * pi)), which is 0.39894 for sigma 1. The
  // tolerance leaves room for rounding and for samples that miss the mean slightly.
  EXPECT_NEAR(top, 0.3989, 1e-4);
  EXPECT_DOUBLE_EQ(plot.yMax, 0.5);
}

TEST(GaussPlot, ShiftedAndWidenedCurveKeepsItsArea) {
  // Mean 10 and sigma 2 give 10 - 5 * 2 = 0 and 10 + 5 * 2 = 20 as the ends.
  const SGaussPlot plot = ComputeGaussPlot(10.0, 2.0);
  EXPECT_DOUBLE_EQ(plot.xMin, 0.0);
  EXPECT_DOUBLE_EQ(plot.xMax, 20.0);
  double area = 0.0;
  // Sums trapezoids between neighbouring points, starting at 1 because each step looks back one
  // point. Less than a millionth of the area lies beyond five sigma, so the tolerance below is
  // there for the sampling.
  for (size_t i = 1; i < plot.points.size(); ++i)
    area += (plot.points[i].x - plot.points[i - 1].x) *
            (plot.points[i].y + plot.points[i - 1].y) / 2.0;
  EXPECT_NEAR(area, 1.0, 1e-3);
  // The top 0.19947 lies in 0.1..0.2, within 3 % of 0.2: one more step.
  EXPECT_DOUBLE_EQ(plot.yMax, 0.3);
}

TEST(GaussPlot, ZeroSigmaDrawsNothing) {
  // NaN is listed because it compares false with everything: a test for sigma <= 0 would let it
  // through, whereas a negated sigma > 0 catches it.
  for (double sigma : {0.0, -1.0, std::nan("")}) {
    const SGaussPlot plot = ComputeGaussPlot(3.0, sigma);
    EXPECT_TRUE(plot.points.empty());
    EXPECT_TRUE(std::isfinite(plot.xMin) && std::isfinite(plot.xMax));
    // Even without a curve the axis keeps a positive width, so scaling by xMax - xMin cannot
    // divide by zero.
    EXPECT_LT(plot.xMin, plot.xMax);
    EXPECT_DOUBLE_EQ(plot.yMax, 0.000001);
  }
}

TEST(GaussPlot, AxisTopIsTheNextRoundNumber) {
  // The top goes up to the next multiple of its own power of ten, and one step further when it
  // lies within 3 % of that multiple. 0.35 gives 0.4, but 0.3989 is above 0.388 and gives 0.5.
  // 0.0971 is above 0.097, so it passes 0.1 and gives 0.11. A top already on a multiple moves on
  // too, as 1.0 to 2.0, and zero gets a tiny positive axis.
  const std::pair<double, double> cases[] = {
      {0.3989, 0.5}, {0.35, 0.4}, {0.4, 0.5}, {3.7, 4.0}, {0.0123, 0.02}, {0.0, 0.000001},
      {12.0, 20.0},  {1.0, 2.0},  {0.0969, 0.1}, {0.0971, 0.11}};
  for (const auto &[top, expected] : cases)
    EXPECT_NEAR(GaussAxisTop(top), expected, expected * 1e-12) << top;
}

/// A scripted-elements port with chosen bindings.
class CBoundPort final : public IScriptedElementsPort {
public:
  CBoundPort(bool summand, bool netError) : m_summand(summand), m_netError(netError) {}
  bool IsEnabled() const override { return true; }
  bool HasSummandFunction() const override { return m_summand; }
  bool HasNetErrorFunction() const override { return m_netError; }
  // Both calls fail and leave the result alone; the tests need only the answers about what is
  // bound.
  bool CallSummand(double, double, uint32_t, double &) override { return false; }
  bool CallNetError(double, uint32_t, double &) override { return false; }

private:
  bool m_summand, m_netError;
};

TEST(NetErrorScriptCheck, ScriptedChoicesNeedCompiledBoundFunctions) {
  const std::string summandMissing =
      "Script function to calculate net error pattern summands not found in scripted elements "
      "script!\r\nExpected function signature:\r\n\r\ndouble CalculateNetErrorSummand(double "
      "activation, double targetActivation, uint outNeuronNum)";
  const std::string netErrorMissing =
      "Script function to calculate net error not found in scripted elements script!\r\nExpected "
      "function signature:\r\n\r\ndouble CalculateNetError(double errorSum, uint summandCount)";
  const std::string compileFailed =
      "Unable to compile required scripted elements.\r\nSee Script Trace window for details.";
  // An empty refusal stands for an accepted choice, and compileCalled says whether the compile
  // step has to run for the row.
  struct SCase {
    int kind, func;
    bool compiles, summandBound, netErrorBound;
    bool compileCalled;
    std::string refusal;
  };
  // Choices without a script function pass without compiling. A failed compile is reported even
  // when both functions are bound, and when both are missing the summand is the one named.
  const SCase cases[] = {
      {PATT_SUM_SQUARED, NET_ERR_MEAN, false, false, false, false, ""},
      {PATT_SUM_BINARY_BY_THRESH, NET_ERR_IDENTITY, false, false, false, false, ""},
      {PATT_SUM_USR, NET_ERR_MEAN, false, true, true, true, compileFailed},
      {PATT_SUM_SQUARED, NET_ERR_USR, false, true, true, true, compileFailed},
      {PATT_SUM_USR, NET_ERR_MEAN, true, false, true, true, summandMissing},
      {PATT_SUM_SQUARED, NET_ERR_USR, true, true, false, true, netErrorMissing},
      {PATT_SUM_USR, NET_ERR_USR, true, false, false, true, summandMissing},
      {PATT_SUM_USR, NET_ERR_USR, true, true, false, true, netErrorMissing},
      {PATT_SUM_USR, NET_ERR_USR, true, true, true, true, ""},
  };
  for (const SCase &c : cases) {
    bool called = false;
    CBoundPort port(c.summandBound, c.netErrorBound);
    const auto refusal = CheckScriptedNetErrorChoice(
        c.kind, c.func,
        [&] {
          called = true;
          return c.compiles;
        },
        port);
    // An accepted choice comes back as an empty optional, which value_or turns into the table's
    // empty string.
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.kind << " " << c.func;
    EXPECT_EQ(called, c.compileCalled);
  }
}

TEST(NetErrorScriptCheck, TheNullPortRefusesEveryScriptedChoice) {
  // No script engine: compiling fails, so a scripted choice is refused.
  const auto refusal = CheckScriptedNetErrorChoice(PATT_SUM_USR, NET_ERR_MEAN,
                                                   [] { return false; }, GetScriptedElementsPort());
  // Stops the test here if there is no refusal, since the next line dereferences the optional.
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, kScriptedCompileFailedText);
}

} // namespace
