//===- NeuronCompute.cpp - What a neuron computes in a think step ---------===//
//
// The input functions, the two think passes, setting an activation from
// outside, the teachers' threshold operations and the program launched when a
// neuron fires. The activation functions themselves are in NeuronCompute.h.
//
//===----------------------------------------------------------------------===//

#include "core/Neuron.h"

#include "core/LaunchProgram.h"
#include "core/Link.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"

#include <cmath>

namespace {
/// One link's contribution w * v.
inline double LinkInput(const CLink *link) {
  return link->GetEffectiveWeight() * link->GetCurrentValue();
}

/// \p value limited to -kFltMax..kFltMax (NaN stays NaN).
inline double ClampToFloatRange(double value) {
  return kv_detail::ClampKeepNaN(value, -kFltMax, kFltMax);
}
} // namespace

//===----------------------------------------------------------------------===//
// Input functions
//===----------------------------------------------------------------------===//

double CNeuron::CalcInput() {
  if (m_inputFunc > IF_RAND)
    return 0.0;

  // Remote input: a published neuron whose publisher received values.
  bool remote = m_weblinkMode == 1 && m_neuronPublisher && m_neuronPublisher->HasReceivedInput();
  double remoteValue = remote ? m_neuronPublisher->GetInputSum() : 0.0;
  m_remoteInputReceived = remote;

  const size_t count = m_inputLinks.size();
  switch (m_inputFunc) {
  case IF_SUM: {
    double sum = 0.0;
    for (const CLink *link : m_inputLinks)
      sum += LinkInput(link);
    return remote ? sum + remoteValue : sum;
  }
  case IF_MUL: {
    if (count == 0)
      return remote ? remoteValue : 0.0;
    double product = 1.0;
    for (const CLink *link : m_inputLinks)
      product *= LinkInput(link);
    return remote ? product * remoteValue : product;
  }
  case IF_MAX: {
    if (count == 0 && !remote)
      return 0.0;
    double best = -kFltMax;
    CLink *winner = nullptr;
    for (CLink *link : m_inputLinks) {
      link->m_inputBlocked = true;
      double value = LinkInput(link);
      if (value > best) {
        best = value;
        winner = link;
      }
    }
    if (remote && remoteValue > best) {
      best = remoteValue;
      winner = nullptr;
    }
    if (winner)
      winner->m_inputBlocked = false;
    return best;
  }
  case IF_AVG: {
    double sum = 0.0;
    for (const CLink *link : m_inputLinks)
      sum += LinkInput(link);
    size_t n = count;
    if (remote) {
      sum += remoteValue;
      ++n;
    }
    return n == 0 ? 0.0 : sum / double(n);
  }
  case IF_RAND: {
    if (count == 0)
      return remote ? remoteValue : 0.0;
    size_t k = count == 1 ? 0 : size_t(UniformRandomInt(int64_t(count) - 1));
    for (CLink *link : m_inputLinks)
      link->m_inputBlocked = true;
    CLink *chosen = m_inputLinks[k];
    chosen->m_inputBlocked = false;
    return LinkInput(chosen);
  }
  default:
    return 0.0;
  }
}

double CNeuron::GetInputFunctionDerivative(double factor) const {
  switch (m_inputFunc) {
  case IF_MUL: {
    if (factor == 0.0)
      return 1.0;
    double q = m_netInput / factor;
    return std::isnan(q) ? 1.0 : q;
  }
  case IF_AVG:
    // The mean divides every weighted input by the number of inputs.
    return m_inputLinks.empty() ? 0.0 : 1.0 / double(m_inputLinks.size());
  default:
    return 1.0;
  }
}

//===----------------------------------------------------------------------===//
// Think passes
//===----------------------------------------------------------------------===//

double CNeuron::CalcMinEuclidDist() const {
  if (m_inputLinks.empty())
    return 0.0;
  double sum = 0.0;
  for (const CLink *link : m_inputLinks) {
    double v = link->GetCurrentValue();
    if (std::isnan(v))
      v = 0.0;
    double d = v - link->GetEffectiveWeight();
    sum += d * d;
  }
  double act = 1.0 - std::sqrt(sum) / std::sqrt(double(m_inputLinks.size()));
  return kv_detail::ClampKeepNaN(act, -1.0, 1.0);
}

void CNeuron::CalcActivation() {
  // The activation is worked out in a local and stored once: the window may
  // draw it meanwhile.
  double act = m_act;
  if (std::isnan(act))
    act = 0.0;

  // An external neuron that delivers values takes the remote activation;
  // its own links give the net input that it sends back to the peer.
  if (m_weblinkMode == 2 && m_extNeuronPublisher && m_externalActive) {
    if (m_neuronType != NT_INPUT)
      m_netInput = CalcInput() - GetThreshold();
    m_act = m_extNeuronPublisher->GetReceivedActivation();
    m_externallySet = false;
    return;
  }

  if (!m_externallySet)
    act = m_actSustain * act;
  if (m_recovCountdown > 0)
    --m_recovCountdown;

  bool done = false;
  if (m_weblinkMode == 1 && m_neuronPublisher) {
    double received = 0.0;
    if (m_neuronPublisher->TakeReceivedActivation(received)) {
      act = received;
      done = true;
    }
  }

  if (!done && m_neuronType != NT_INPUT && !m_externallySet) {
    double x = CalcInput() - GetThreshold();
    m_netInput = x;
    if (m_actFunc == AF_MIN_EUCLID_DIST)
      act = CalcMinEuclidDist();
    else if (!m_inputLinks.empty() || m_remoteInputReceived)
      act = ApplyActivationFunction(m_actFunc, x, act, GetActivationParams());
    m_actComputed = true;
  }

  m_externallySet = false;
  m_act = FlushTiny(act);
}

void CNeuron::CalcOutput() {
  double out = 0.0;
  if (m_weblinkMode == 2 && m_extNeuronPublisher && m_externalActive) {
    out = m_extNeuronPublisher->GetReceivedOutput();
  } else if (m_recovCountdown == 0) {
    // Certain at or above the upper threshold; with a probability rising
    // linearly across the band above the lower one (the band is not empty
    // there, since act < fireThresHi).
    bool fires = m_act >= m_fireThresHi ||
                 (m_act > m_fireThresLow &&
                  (m_act - m_fireThresLow) / (m_fireThresHi - m_fireThresLow) > UniformRandom());
    if (fires) {
      if (m_outputFireLevel == OFL_1) {
        out = 1.0;
        m_recovCountdown = m_outputRecovTime;
      } else if (m_outputFireLevel == OFL_ACT) {
        out = m_act;
        if (m_act != 0.0)
          m_recovCountdown = m_outputRecovTime;
      }
    }
  }

  CLink::TransportAll(m_outputLinks, out);
  m_output = out;

  if (m_launchOnFire && out != 0.0)
    LaunchProgram(); // a failure is not reported to the think step
}

bool CNeuron::SetActivation(double value, bool force) {
  m_act = ExternalActivation(m_actFunc, value, m_leakage, m_alphaElu);

  if (m_weblinkMode == 1 && m_neuronPublisher)
    m_neuronPublisher->PublishChangedValues();
  if (m_weblinkMode == 2 && m_extNeuronPublisher && m_externalActive)
    m_extNeuronPublisher->SendActivation(m_act);

  if (force || m_neuronType == NT_INPUT ||
      (m_neuronType == NT_HIDDEN && m_layerIndex == LI_CONTEXT))
    m_externallySet = true;
  m_actComputed = false;
  return true;
}

//===----------------------------------------------------------------------===//
// Threshold operations
//===----------------------------------------------------------------------===//

void CNeuron::StoreThreshold(double value) {
  if (GetSharedWeight())
    GetSharedWeight()->m_sharedValue = value;
  else
    m_actThres = value;
}

void CNeuron::ChangeThreshold(double delta) {
  if (m_locked)
    return;
  double threshold = GetThreshold();
  double t = threshold + delta;
  if (t > kFltMax) {
    delta = kFltMax - threshold;
    t = kFltMax;
  } else if (t < -kFltMax) {
    delta = -kFltMax - threshold;
    t = -kFltMax;
  }
  StoreThreshold(t);
  m_prevThresDelta = m_lastThresDelta;
  m_lastThresDelta = delta;
}

void CNeuron::UndoThresholdChange() {
  if (m_locked)
    return;
  StoreThreshold(ClampToFloatRange(GetThreshold() - m_lastThresDelta));
  m_lastThresDelta = m_prevThresDelta;
  m_prevThresDelta = 0.0;
}

void CNeuron::SetThreshold(double value) {
  if (m_locked)
    return;
  StoreThreshold(ClampToFloatRange(value));
}

void CNeuron::SetValue(double value) { StoreThreshold(ClampToFloatRange(value)); }

//===----------------------------------------------------------------------===//
// Program launch
//===----------------------------------------------------------------------===//

bool CNeuron::LaunchProgram() {
  if (m_launchProgram.empty())
    return false;
  if (m_launchNeedsConsent && !GetLoadedNetLaunchConsent())
    return false;
  return LaunchExternalProgram(m_launchProgram, m_launchArguments);
}
