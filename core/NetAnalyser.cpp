//===- NetAnalyser.cpp - Figures of a net ---------------------------------===//

#include "core/NetAnalyser.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <algorithm>

namespace {

/// -FLT_MAX, the lowest activation of the unbounded functions.
constexpr double kLowestFloat = -3.4028234663852886e38;

/// Stores \p value into \p stored when nothing is stored yet (0.0); else
/// notes in \p differ whether it differs. A value of 0.0 counts as no value.
void NoteParameter(double value, double &stored, bool &differ) {
  // The first non-zero value is kept and later ones are only compared with it. The values 0.0,
  // 1.5, 0.0, 2.0 leave 1.5 stored, and the 2.0 sets the flag.
  if (value == 0.0)
    return;
  if (stored == 0.0)
    stored = value;
  else if (value != stored)
    differ = true;
}

/// Whether activation function \p actFunc has a leakage parameter.
bool UsesLeakage(uint8_t actFunc) {
  return actFunc == AF_IDENTICAL_0_1 || actFunc == AF_IDENTICAL_M11 || actFunc == AF_RELU ||
         actFunc == AF_BIN_DIFF;
}

// Without the test, a negative value such as -1 would convert to a huge unsigned number and win
// every maximum it enters.
uint64_t NonNegative(int64_t value) { return value > 0 ? uint64_t(value) : 0; }

} // namespace

CNetAnalyser::CNetAnalyser(CNeuronNet &net) : m_net(net) {}

CNetAnalyser::~CNetAnalyser() = default;

// The result is the bound that CountNeuron compares the fire thresholds with: a threshold at or
// below it can't hold back any activation. Functions not listed, AF_TAN_H among them, get -1.0.
double CNetAnalyser::LowestActivation(uint8_t actFunc) {
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_BINARY:
  case AF_SOFTPLUS:
  case AF_SOFTMAX:
    return 0.0;
  case AF_IDENTICAL:
  case AF_IDENTICAL_0_1:
  case AF_IDENTICAL_M11:
  case AF_RELU:
  case AF_BIN_DIFF:
  case AF_ELU:
  case AF_GELU:
    return kLowestFloat;
  default:
    return -1.0;
  }
}

void CNetAnalyser::Clear() {
  m_neuronCount = m_inputCount = m_hiddenCount = m_outputCount = 0;
  m_linkCount = m_maxLinkLength = m_outputHistorySize = 0;
  m_maxRecoveryTime = m_maxInputLinks = m_softmaxLayerCount = m_layerCount = 0;
  m_logisticSteepness = m_tanhSteepness = m_binDiffSlope = m_eluAlpha = 0.0;
  // Negative means that no leakage has been noted yet. The other parameters use 0.0 for that, but
  // 0.0 is a leakage value that CountParameters records.
  m_leakage = -1.0;
  m_fireLevelNotActivation = m_inputNormalizationUsed = m_outputNormalizationUsed = false;
  m_sustainUsed = m_fireThresholdsUsed = m_parametersDiffer = m_leakageDiffers = false;
  m_functionUsed.fill(false);
  m_firingModelNeeded = m_nonSumInputUsed = m_randInputUsed = false;
  m_valid = false;
  m_empty = true;
}

void CNetAnalyser::Analyse() {
  // The structure analysis recounts through this analyser at its end; the
  // figures are cleared only afterwards so that nothing is counted twice.
  if (!m_net.IsStructureValid())
    m_net.AnalyseStructure(nullptr, false);
  Clear();

  for (const CNeuron *neuron : m_net.GetNeurons()) {
    ++m_neuronCount;
    LayerIndex layer = ProcessingLayer(neuron);
    // An isolated neuron raises only m_neuronCount. A net of nothing but isolated neurons
    // therefore has a count above zero and still m_empty set.
    if (layer != LI_ISOLATED)
      CountNeuron(*neuron, layer);
  }
  // When the structure is still invalid after the analysis above, the layer figures keep the zeros
  // from Clear.
  if (m_net.IsStructureValid())
    CountLayers();

  // Derived from the totals of the loop, so it has to follow it. One neuron with a link longer
  // than 1 is enough to set it.
  m_firingModelNeeded = m_fireLevelNotActivation || m_maxLinkLength > 1 || m_fireThresholdsUsed;
  m_valid = true;
}

void CNetAnalyser::CountNeuron(const CNeuron &neuron, int32_t layer) {
  // Output links and history.
  uint64_t longest = 0;
  for (const CLink *link : neuron.m_outputLinks) {
    uint64_t length = NonNegative(link->GetLength());
    ++m_linkCount;
    longest = std::max(longest, length);
  }
  m_maxLinkLength = std::max(m_maxLinkLength, longest);
  // A neuron needs history for its longest link, not for the sum of its links: lengths 1 and 3 add
  // 3. A neuron without output links adds 1, so these two together add 4.
  m_outputHistorySize += neuron.m_outputLinks.empty() ? 1 : longest;

  m_maxInputLinks = std::max<uint64_t>(m_maxInputLinks, neuron.m_inputLinks.size());
  m_empty = false;

  if (layer == LI_INPUT) {
    ++m_inputCount;
    if (neuron.m_useNormalization)
      m_inputNormalizationUsed = true;
    // The value that means no sustain depends on the layer: 1.0 for an input neuron, 0.0 for the
    // others tested below.
    if (neuron.m_actSustain < 1.0)
      m_sustainUsed = true;
  } else {
    if (neuron.m_actSustain > 0.0)
      m_sustainUsed = true;
    // The test keeps an unknown function number from being used as an index into m_functionUsed.
    if (neuron.m_actFunc < kActFuncCount)
      m_functionUsed[neuron.m_actFunc] = true;
    CountParameters(neuron);
    if (layer == LI_OUTPUT) {
      ++m_outputCount;
      if (neuron.m_useNormalization)
        m_outputNormalizationUsed = true;
    } else if (layer >= LI_FIRST_HIDDEN || layer == LI_CONTEXT) {
      ++m_hiddenCount;
    }
  }

  m_maxRecoveryTime = std::max(m_maxRecoveryTime, NonNegative(neuron.m_outputRecovTime));
  if (neuron.m_outputFireLevel != OFL_ACT)
    m_fireLevelNotActivation = true;
  // The comparison is strict. For AF_LOGISTIC the bound is 0.0, so thresholds of 0.0 count as
  // unused and 0.1 as used; for AF_RELU even -1000 counts as used.
  double lowest = LowestActivation(neuron.m_actFunc);
  if (neuron.m_fireThresLow > lowest || neuron.m_fireThresHi > lowest)
    m_fireThresholdsUsed = true;
  if (neuron.m_inputFunc != IF_SUM)
    m_nonSumInputUsed = true;
  // A neuron with IF_RAND sets this flag as well as the one for inputs other than the sum.
  if (neuron.m_inputFunc == IF_RAND)
    m_randInputUsed = true;
}

// Values are compared only among neurons with the same function, although the four parameters
// share one flag: a logistic steepness of 1 beside a tanh steepness of 2 is no difference.
// AF_BIN_DIFF passes through both halves, for its slope and its leakage.
void CNetAnalyser::CountParameters(const CNeuron &neuron) {
  switch (neuron.m_actFunc) {
  case AF_LOGISTIC:
    NoteParameter(neuron.m_expLogistic, m_logisticSteepness, m_parametersDiffer);
    break;
  case AF_TAN_H:
    NoteParameter(neuron.m_parmTanHyp, m_tanhSteepness, m_parametersDiffer);
    break;
  case AF_BIN_DIFF:
    NoteParameter(neuron.m_binDiffSlope, m_binDiffSlope, m_parametersDiffer);
    break;
  case AF_ELU:
    NoteParameter(neuron.m_alphaElu, m_eluAlpha, m_parametersDiffer);
    break;
  default:
    break;
  }
  if (!UsesLeakage(neuron.m_actFunc))
    return;
  // The first leakage is kept, 0.0 included: 0.0 followed by 0.01 leaves 0.0 stored and sets
  // m_leakageDiffers.
  if (m_leakage < 0.0)
    m_leakage = neuron.m_leakage;
  else if (neuron.m_leakage != m_leakage)
    m_leakageDiffers = true;
}

// Hidden layers count without a test for emptiness, while the context, output and input layers
// count only when they hold something. Two hidden layers with filled input and output layers and
// an empty context give 4. The input layer's softmax flag is not consulted.
void CNetAnalyser::CountLayers() {
  m_layerCount = m_net.GetHiddenLayerCount();
  for (size_t i = 0; i < m_net.GetHiddenLayerCount(); ++i)
    if (m_net.GetHiddenLayer(i).m_hasSoftmax)
      ++m_softmaxLayerCount;

  CNeuronLayer &context = m_net.GetContextList();
  CNeuronLayer &output = m_net.GetOutputLayer();
  if (!context.IsEmpty())
    ++m_layerCount;
  if (!output.IsEmpty())
    ++m_layerCount;
  if (!m_net.GetInputLayer().IsEmpty())
    ++m_layerCount;
  if (context.m_hasSoftmax)
    ++m_softmaxLayerCount;
  if (output.m_hasSoftmax)
    ++m_softmaxLayerCount;
}
