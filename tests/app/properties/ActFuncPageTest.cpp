//===- ActFuncPageTest.cpp - The activation function page and its plot ----===//

#include "app/properties/ActivationPlot.h"
#include "app/properties/PropPageActFunc.h"
#include "core/Constants.h"
#include "core/Neuron.h"
#include "support/ScriptedUiService.h"

#include <QCheckBox>
#include <QChart>
#include <QLineEdit>
#include <QLineSeries>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Compares what the activation function page plots with values computed here on their own.
// Function and Derivative give the value and the slope for a net input, and Expected turns a
// plotted abscissa into that net input and adds the two special cases, minimum Euclidean distance
// and softmax. SPageFixture puts a page over one default neuron; the tests set its edits, choose
// slope and function, and read back the series, axes and titles. The last tests cover how edits
// reach several neurons and how a value out of range is refused.
constexpr double kFltMax = 3.4028234663852886e38;

/// The activation a neuron with activation function \p f reaches from net
/// input \p x (sustained activation 0), as the neuron computation defines it.
double Function(int f, double x, const SActivationParams &p) {
  switch (f) {
  case AF_LOGISTIC:
    // The clamp bounds the exponent only: exp(1e4) is infinite and gives 0, exp(-1e4) is 0 and
    // gives 1.
    return std::min(1.0, 1.0 / (std::exp(std::clamp(-(x * p.expLogistic), -1e4, 1e4)) + 1.0));
  case AF_IDENTICAL:
    return x;
  case AF_IDENTICAL_0_1:
    // The pieces meet at 0 and 1. With leakage 0.1, x = 3 gives (3 - 1) * 0.1 + 1 = 1.2 and x = -2
    // gives -0.2.
    return x > 1.0 ? (x - 1.0) * p.leakage + 1.0 : x >= 0.0 ? x : x * p.leakage;
  case AF_TAN_H:
    return std::clamp(std::tanh(std::clamp(x * p.parmTanHyp, -1e4, 1e4)), -1.0, 1.0);
  case AF_BINARY:
    return x > 0.0 ? 1.0 : 0.0;
  case AF_IDENTICAL_M11:
    // As above, but linear from -1 to 1: with leakage 0.1, x = -3 gives -2 * 0.1 - 1 = -1.2.
    return x > 1.0 ? (x - 1.0) * p.leakage + 1.0 : x >= -1.0 ? x : (x + 1.0) * p.leakage - 1.0;
  case AF_RELU:
    return x > 0.0 ? x : p.leakage > 0.0 ? p.leakage * x : 0.0;
  case AF_SOFTPLUS:
    return std::log(std::exp(x) + 1.0);
  case AF_BIN_DIFF: {
    const double s = p.binDiffSlope * x;
    // With slope 2 and leakage 0.1, x = 0.25 gives 0.5 and x = 1 gives (1 - 0.5) * 0.1 + 1 = 1.05.
    // A slope of 0 makes s 0, so the division is not evaluated.
    return s > 1.0 ? (x - 1.0 / p.binDiffSlope) * p.leakage + 1.0 : s >= 0.0 ? s : x * p.leakage;
  }
  case AF_SOFTMAX:
    return std::min(std::exp(x), kFltMax);
  case AF_SOFTSIGN:
    return std::clamp(x / (std::fabs(x) + 1.0), -1.0, 1.0);
  case AF_ELU:
    return x > 0.0 ? x : p.alphaElu > 0.0 ? (std::exp(x) - 1.0) * p.alphaElu : 0.0;
  case AF_GELU: {
    const double m = x * x * (x * 0.035677408136300125) + x * 0.7978845608028654;
    return (std::tanh(m) + 1.0) * x * 0.5;
  }
  }
  // Minimum Euclidean distance has no case because Expected handles it first. A function without a
  // case yields NaN, which Near never accepts, so the test fails instead of passing unnoticed.
  return std::nan("");
}

/// The derivative at activation \p a and net input \p x.
double Derivative(int f, double a, double x, const SActivationParams &p) {
  switch (f) {
  case AF_LOGISTIC:
    // Written in terms of the activation: a = 0.5 with exponent 1 gives the steepest slope, 0.25.
    return a * p.expLogistic * (1.0 - a);
  case AF_IDENTICAL:
  case AF_BINARY:
  case AF_MIN_EUCLID_DIST:
    // The binary step counts as slope 1 everywhere, not 0.
    return 1.0;
  case AF_IDENTICAL_0_1:
    return x >= 0.0 && x <= 1.0 ? 1.0 : p.leakage;
  case AF_TAN_H:
    return (1.0 - a * a) * p.parmTanHyp;
  case AF_IDENTICAL_M11:
    return x >= -1.0 && x <= 1.0 ? 1.0 : p.leakage;
  case AF_RELU:
    return x < 0.0 ? p.leakage : 1.0;
  case AF_SOFTPLUS:
    return 1.0 / (std::exp(-x) + 1.0);
  case AF_BIN_DIFF:
    return -1.0 / p.binDiffSlope < x && x < 1.0 / p.binDiffSlope ? p.binDiffSlope : p.leakage;
  case AF_SOFTMAX:
    // Here a is the normalised share computed in Expected, not the bare exponential from Function.
    return a - a * a;
  case AF_SOFTSIGN:
    return 1.0 / ((std::fabs(x) + 1.0) * (std::fabs(x) + 1.0));
  case AF_ELU:
    // For x <= 0 the activation is (exp(x) - 1) * alphaElu, so adding alphaElu leaves alphaElu *
    // exp(x), the slope.
    return x <= 0.0 ? p.alphaElu + a : 1.0;
  case AF_GELU: {
    const double c = x * x * x;
    // Keep these digits: Near compares to 1e-9, which is finer than the rounding of the constants.
    const double d = 0.0356774 * c + 0.797885 * x;
    return 0.5 * std::tanh(d) + (0.398942 * x + 0.0535161 * c) / (std::cosh(d) * std::cosh(d)) +
           0.5;
  }
  }
  return std::nan("");
}

/// The value the page must plot at the plotted abscissa \p px.
double Expected(int f, double px, bool derivative, const SActivationParams &p) {
  if (f == AF_MIN_EUCLID_DIST) {
    const double x = px - 1.0; // the input value; the probe's weight is -1
    // The root is the distance |px|, so the value falls from 1 at px = 0 to -1 at px = 2. The
    // derivative flag is ignored, as this function is plotted without a slope.
    return std::clamp(1.0 - std::sqrt((x + 1.0) * (x + 1.0)), -1.0, 1.0);
  }
  const double net = 10.0 * (px * 0.1);
  double a = Function(f, net, p);
  if (f == AF_SOFTMAX) {
    // Softmax needs a second term to share with, taken from a tenth of the abscissa. At px = 0
    // both are 1 and the share is 0.5; at px = 5 it is 148.41 / (148.41 + 1.65), about 0.989.
    const double b = std::min(std::exp(px * 0.1), kFltMax);
    a = a / (a + b);
  }
  return derivative ? Derivative(f, a, net, p) : a;
}

/// A page over one neuron made from the defaults.
struct SPageFixture {
  // Declared first, so it outlives the page, which works on it through the pointer in list.
  CNeuron neuron;
  std::vector<CNeuron *> list{&neuron};
  std::unique_ptr<CPropPageActFunc> page;
  SPageFixture() {
    page = std::make_unique<CPropPageActFunc>(list);
    page->InitPage();
  }
};

bool Near(double expected, double actual) {
  // Relative above 1 and absolute below: an expected 1000 allows 1e-6, an expected 0.001 allows
  // 1e-9.
  return std::fabs(expected - actual) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

TEST(ActFuncPageTest, PlottedValuesEqualTheFunctionsAndSlopesForAllFourteen) {
  SPageFixture f;
  SActivationParams params;
  params.expLogistic = f.neuron.m_expLogistic;
  params.parmTanHyp = f.neuron.m_parmTanHyp;
  params.leakage = f.neuron.m_leakage;
  params.binDiffSlope = f.neuron.m_binDiffSlope;
  params.alphaElu = f.neuron.m_alphaElu;
  // Relies on the function constants running from 0 to AF_GELU without a gap.
  for (int function = 0; function <= AF_GELU; ++function) {
    for (bool derivative : {false, true}) {
      SCOPED_TRACE(testing::Message() << "function " << function << " derivative " << derivative);
      // Set again on every pass, because choosing minimum Euclidean distance switches the page
      // back to the function.
      f.page->ChooseDerivative(derivative);
      f.page->ChooseFunction(function);
      const bool plotsDerivative = derivative && function != AF_MIN_EUCLID_DIST;
      EXPECT_EQ(f.page->GetDerivative(), plotsDerivative);
      const QList<QPointF> points = f.page->GetSeries()->points();
      ASSERT_EQ(points.size(), CActivationPlotNet::kPointCount);
      // Both ends, points between, and two close to the middle: on an axis from -5 to 5, points
      // 498 and 501 lie at about -0.015 and 0.015, either side of the kink at 0.
      for (int i : {0, 1, 137, 250, 498, 501, 750, 998, 999}) {
        const QPointF &point = points[i];
        const double expected = Expected(function, point.x(), plotsDerivative, params);
        EXPECT_TRUE(Near(expected, point.y()))
            << "x " << point.x() << " expected " << expected << " plotted " << point.y();
      }
    }
  }
}

TEST(ActFuncPageTest, MinEuclidWithSlopeSwitchesToFunctionOverZeroToTwo) {
  SPageFixture f;
  f.page->ChooseDerivative(true);
  f.page->ChooseFunction(AF_MIN_EUCLID_DIST);
  EXPECT_FALSE(f.page->GetDerivative());
  EXPECT_EQ(f.page->GetAxisX()->min(), 0.0);
  EXPECT_EQ(f.page->GetAxisX()->max(), 2.0);
  EXPECT_EQ(f.page->GetAxisX()->titleText(), "Euclidean Distance (Normalized)");
  EXPECT_EQ(f.page->GetChart()->title(), "Activation Function");
  EXPECT_EQ(f.page->GetSeries()->points().front().x(), 0.0);
  // Clicking "f'(x)" while it is chosen falls back to "f(x)" as well.
  f.page->ChooseDerivative(true);
  EXPECT_FALSE(f.page->GetDerivative());
}

TEST(ActFuncPageTest, BinaryDifferenceRangeFollowsTheSlope) {
  // The first two cases fit a half range of 50 / slope: 50 / 100 = 0.5 and 50 / 10 = 5. For slope
  // 0 there is no quotient, and for 1e-320 it exceeds the largest double, so both expect 5.
  struct SCase {
    const char *slope;
    double half;
  } cases[] = {{"100", 0.5}, {"10", 5.0}, {"0", 5.0}, {"1e-320", 5.0}};
  SPageFixture f;
  for (const SCase &c : cases) {
    f.page->GetEdit(CPropPageActFunc::P_SLOPE)->setText(c.slope);
    // From the second case on this chooses the function already shown; the page must still take up
    // the new slope.
    f.page->ChooseFunction(AF_BIN_DIFF);
    EXPECT_DOUBLE_EQ(f.page->GetAxisX()->min(), -c.half) << c.slope;
    EXPECT_DOUBLE_EQ(f.page->GetAxisX()->max(), c.half) << c.slope;
    const QList<QPointF> points = f.page->GetSeries()->points();
    ASSERT_FALSE(points.isEmpty());
    EXPECT_DOUBLE_EQ(points.front().x(), -c.half);
    EXPECT_NEAR(points.back().x(), c.half, 1e-9 * c.half);
    for (const QPointF &p : points)
      EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
  }
}

TEST(ActFuncPageTest, ValuesThatAreNotFiniteAreNotPlotted) {
  SPageFixture f;
  // A leakage of the double maximum sends every ReLU input below -1 to
  // minus infinity: the 400 points from -5 up to -1 are left out.
  f.page->GetEdit(CPropPageActFunc::P_LEAKAGE)->setText("1.7976931348623157e308");
  f.page->ChooseFunction(AF_RELU);
  const QList<QPointF> points = f.page->GetSeries()->points();
  EXPECT_EQ(points.size(), 600);
  for (const QPointF &p : points) {
    // With 1000 points from -5 to 5 the step is 10 / 999: point 399 at about -1.006 is the last to
    // overflow, point 400 at about -0.996 the first one kept.
    EXPECT_GT(p.x(), -1.0);
    EXPECT_TRUE(std::isfinite(p.y()));
  }
}

TEST(ActFuncPageTest, AxesAndTitles) {
  struct SCase {
    int function;
    bool derivative;
    double yMin, yMax;
    const char *title;
    const char *yTitle;
  } cases[] = {
      {AF_LOGISTIC, true, -1, 1, "Activation Function Slope", "Activation'"},
      {AF_LOGISTIC, false, -0.1, 1.1, "Activation Function", "Activation"},
      {AF_IDENTICAL, false, -5, 5, "Activation Function", "Activation"},
      {AF_IDENTICAL, true, -1, 2, "Activation Function Slope", "Activation'"},
      {AF_IDENTICAL_0_1, false, -0.2, 1.2, "Activation Function", "Activation"},
      {AF_TAN_H, false, -1.1, 1.1, "Activation Function", "Activation"},
      {AF_TAN_H, true, -1, 4, "Activation Function Slope", "Activation'"},
      {AF_IDENTICAL_M11, false, -1.2, 1.2, "Activation Function", "Activation"},
      {AF_GELU, false, -1, 5, "Activation Function", "Activation"},
  };
  SPageFixture f;
  for (const SCase &c : cases) {
    // One page serves all cases, so each sets both choices and nothing carries over from the case
    // before.
    f.page->ChooseDerivative(c.derivative);
    f.page->ChooseFunction(c.function);
    EXPECT_DOUBLE_EQ(f.page->GetAxisY()->min(), c.yMin) << c.function;
    EXPECT_DOUBLE_EQ(f.page->GetAxisY()->max(), c.yMax) << c.function << " " << c.derivative;
    EXPECT_EQ(f.page->GetChart()->title(), c.title);
    EXPECT_EQ(f.page->GetAxisY()->titleText(), c.yTitle);
    EXPECT_EQ(f.page->GetAxisX()->titleText(), "Input (Sum/Product)");
  }
}

TEST(ActFuncPageTest, MixedParametersAreGreyedAndOnlyTickedOnesAreWritten) {
  CNeuron a, b;
  a.m_expLogistic = 3.0;
  b.m_expLogistic = 2.0;
  a.m_actFunc = AF_TAN_H;
  const std::vector<CNeuron *> list{&a, &b};
  CPropPageActFunc page(list);
  page.InitPage();
  EXPECT_EQ(page.GetFunction(), AF_TAN_H) << "the first neuron's function is plotted";
  QLineEdit *exponent = page.GetEdit(CPropPageActFunc::P_EXPONENT);
  // The exponents differ (3 and 2), so the edit is disabled, shows the first neuron's value, and
  // its box is unticked. The tanh parameter is equal in both neurons, so its box is ticked and
  // locked.
  EXPECT_FALSE(exponent->isEnabled());
  EXPECT_EQ(exponent->text(), "3");
  EXPECT_FALSE(page.GetChange(CPropPageActFunc::P_EXPONENT)->isChecked());
  EXPECT_TRUE(page.GetChange(CPropPageActFunc::P_TANH)->isChecked());
  EXPECT_FALSE(page.GetChange(CPropPageActFunc::P_TANH)->isEnabled());
  page.ChooseFunction(AF_ELU); // only the plot
  page.GetEdit(CPropPageActFunc::P_TANH)->setText("1.5");
  ASSERT_TRUE(page.OnKillActive());
  page.OnApply();
  EXPECT_EQ(a.m_actFunc, AF_TAN_H);
  EXPECT_EQ(a.m_expLogistic, 3.0);
  EXPECT_EQ(b.m_expLogistic, 2.0);
  EXPECT_EQ(a.m_parmTanHyp, 1.5);
  EXPECT_EQ(b.m_parmTanHyp, 1.5);
  // Ticking the box is what releases the value for writing: the edit still holds 3 from the first
  // neuron, so the next apply gives the second neuron 3 as well.
  page.GetChange(CPropPageActFunc::P_EXPONENT)->click();
  EXPECT_TRUE(exponent->isEnabled());
  ASSERT_TRUE(page.OnKillActive());
  page.OnApply();
  EXPECT_EQ(b.m_expLogistic, 3.0);
}

TEST(ActFuncPageTest, RangeFailureKeepsThePageAndPlotsNothing) {
  CScriptedUiService ui;
  SPageFixture f;
  const QList<QPointF> before = f.page->GetSeries()->points();
  f.page->GetEdit(CPropPageActFunc::P_ALPHA)->setText("-1");
  // Each refused check shows a box, so an answer is queued before each of the two calls.
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(f.page->UpdateGraph());
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(f.page->OnKillActive());
  EXPECT_EQ(f.page->GetSeries()->points(), before);
  ASSERT_EQ(ui.GetBoxes().size(), 2u);
  // Compares only the start of the text; the upper limit that follows is left open.
  EXPECT_EQ(ui.GetBoxes()[0].text.rfind("Enter a number between 0 and", 0), 0u);
}

} // namespace
