//===- ActivationPlot.cpp - Curves of the activation functions ------------===//

#include "app/properties/ActivationPlot.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Samples an activation function by running real neurons instead of repeating its formula: an
// input neuron feeds a probe through one link, and Plot reads the probe's activation or its
// derivative for each x. The constructor wires this small net once; Plot sets the probes up again
// through Configure before each curve, as they keep their state between calls. The second probe
// takes part for softmax alone, which divides by the sum of both. The helpers pick the x values
// and the axis ranges.
constexpr double kFltMaxValue = 3.4028234663852886e38;

/// The input values of a curve: first x, step and the bottom axis range.
struct SInputRange {
  double first = -5.0;
  // With a division by 999, the last of 1000 points lies on the right end of the range.
  double step = 10.0 / 999.0;
  double axisMin = -5.0;
  double axisMax = 5.0;
};

SInputRange InputRange(int actFunc, double slope) {
  SInputRange range;
  if (actFunc == AF_MIN_EUCLID_DIST) {
    range.first = -1.0;
    range.step = 2.0 / 999.0;
    range.axisMin = 0.0;
    range.axisMax = 2.0;
    return range;
  }
  if (actFunc != AF_BIN_DIFF)
    return range;
  // A slope of 0 (or one so small that the range overflows) keeps -5..5.
  const double half = 50.0 / slope;
  const double step = (100.0 / slope) / 999.0;
  // Written as a negation so that a slope that is not a number also keeps the default. A slope of
  // 10 gives a half width of 5, a slope of 100 one of 0.5.
  if (!(slope > 0.0) || !std::isfinite(half) || !std::isfinite(step))
    return range;
  range.first = -half;
  range.step = step;
  range.axisMin = -half;
  range.axisMax = half;
  return range;
}

/// The left axis range of the function itself.
std::pair<double, double> FunctionRange(int actFunc) {
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_BINARY:
  case AF_SOFTMAX:
    return {-0.1, 1.1};
  case AF_IDENTICAL:
    return {-5.0, 5.0};
  case AF_IDENTICAL_0_1:
  case AF_BIN_DIFF:
    return {-0.2, 1.2};
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_SOFTSIGN:
    return {-1.1, 1.1};
  case AF_IDENTICAL_M11:
    return {-1.2, 1.2};
  default:
    return {-1.0, 5.0};
  }
}

} // namespace

CActivationPlotNet::CActivationPlotNet()
    : m_input(std::make_unique<CNeuron>()), m_probeA(std::make_unique<CNeuron>()),
      m_probeB(std::make_unique<CNeuron>()), m_linkA(std::make_unique<CLink>()),
      m_linkB(std::make_unique<CLink>()) {
  CNeuron &input = *m_input;
  input.m_neuronType = NT_INPUT;
  input.m_actFunc = AF_IDENTICAL;
  input.m_outputFireLevel = OFL_ACT;
  input.m_fireThresLow = input.m_fireThresHi = -kFltMaxValue;
  input.m_outputRecovTime = 1;
  input.m_useNormalization = false;
  input.m_layerIndex = LI_INPUT;
  input.SetID(1, false);
  int32_t id = 2;
  for (CNeuron *probe : {m_probeA.get(), m_probeB.get()}) {
    probe->SetValue(0.0);
    probe->m_neuronType = NT_OUTPUT;
    probe->m_outputFireLevel = OFL_ACT;
    probe->SetID(uint32_t(id++), false);
  }
  m_linkA->SetValue(10.0);
  m_linkB->SetValue(1.0);
  for (CLink *link : {m_linkA.get(), m_linkB.get()}) {
    link->SetLength(1);
    link->ClearDelayLine();
    input.AddOutputLink(link);
  }
  m_probeA->AddInputLink(m_linkA.get());
  m_probeB->AddInputLink(m_linkB.get());
}

// The neurons hold plain pointers to the links, so the lists are emptied while both still exist.
CActivationPlotNet::~CActivationPlotNet() {
  // The neurons go first; they own none of the links.
  m_input->m_outputLinks.clear();
  m_probeA->m_inputLinks.clear();
  m_probeB->m_inputLinks.clear();
}

bool CActivationPlotNet::PlotsDerivative(int actFunc) { return actFunc != AF_MIN_EUCLID_DIST; }

void CActivationPlotNet::Configure(CNeuron &probe, CLink &link, int actFunc,
                                   const SActivationParams &params, double weight) {
  probe.m_neuronType = NT_OUTPUT;
  probe.SetValue(0.0);
  probe.m_actFunc = uint8_t(actFunc);
  probe.m_expLogistic = params.expLogistic;
  probe.m_parmTanHyp = params.parmTanHyp;
  probe.m_alphaElu = params.alphaElu;
  probe.m_leakage = params.leakage;
  probe.m_binDiffSlope = params.binDiffSlope;
  probe.m_outputFireLevel = OFL_ACT;
  probe.m_actSustain = 0.0;
  probe.m_layerIndex = LI_OUTPUT;
  link.SetValue(weight);
}

SActivationPlot CActivationPlotNet::Plot(int actFunc, const SActivationParams &params,
                                         bool derivative) {
  // A request for a derivative that is not plotted falls back to the function's own curve.
  derivative = derivative && PlotsDerivative(actFunc);
  const bool euclid = actFunc == AF_MIN_EUCLID_DIST;
  const bool softmax = actFunc == AF_SOFTMAX;
  Configure(*m_probeA, *m_linkA, actFunc, params, euclid ? -1.0 : 10.0);
  if (softmax)
    Configure(*m_probeB, *m_linkB, actFunc, params, 1.0);

  const SInputRange range = InputRange(actFunc, params.binDiffSlope);
  SActivationPlot plot;
  plot.points.reserve(kPointCount);
  // The largest value, starting at 0, sets the derivative's axis.
  double yLargest = 0.0;
  for (int i = 0; i < kPointCount; ++i) {
    const double x = range.first + range.step * i;
    // The link multiplies by 10, so an input of x * 0.1 reaches the probe as x. For the distance
    // the weight is -1 and x runs from -1 to 1; drawn at x + 1, x = -1 gives distance 0 and x = 1
    // gives 2.
    m_input->SetActivation(euclid ? x : x * 0.1, false);
    m_input->CalcActivation();
    m_input->CalcOutput();
    m_probeA->CalcActivation();
    if (softmax) {
      m_probeB->CalcActivation();
      // The activations are turned into shares here: 3 and 1 give 0.75. The share is stored in
      // m_act, so this must precede the reading below. A sum of 0 is left undivided.
      const double sum = m_probeA->m_act + m_probeB->m_act;
      if (sum != 0.0)
        m_probeA->m_act /= sum;
    }
    bool valid = true;
    const double y = derivative ? m_probeA->GetActivationDerivative(valid) : double(m_probeA->m_act);
    // Points without a usable value are left out, so the curve may hold fewer than kPointCount
    // points.
    if (!valid || !std::isfinite(y))
      continue;
    plot.points.emplace_back(euclid ? x + 1.0 : x, y);
    yLargest = std::max(yLargest, y);
  }

  plot.title = derivative ? "Activation Function Slope" : "Activation Function";
  plot.xMin = range.axisMin;
  plot.xMax = range.axisMax;
  plot.xTitle = euclid ? "Euclidean Distance (Normalized)" : "Input (Sum/Product)";
  plot.yTitle = derivative ? "Activation'" : "Activation";
  if (derivative) {
    plot.yMin = -1.0;
    // A largest slope of 2.3 gives ceil(3.3) = 4; anything below 1 keeps the top at 1.
    plot.yMax = yLargest >= 1.0 ? std::ceil(yLargest + 1.0) : 1.0;
  } else {
    std::tie(plot.yMin, plot.yMax) = FunctionRange(actFunc);
  }
  return plot;
}
