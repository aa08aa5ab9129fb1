//===- ScriptPropertyTransfer.cpp - Records to and from the net -----------===//

#include "scripting/ScriptPropertyTransfer.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

/// The activation functions an input neuron takes.
bool IsInputActFunc(uint32_t actFunc) {
  return actFunc == AF_IDENTICAL || actFunc == AF_IDENTICAL_0_1 || actFunc == AF_IDENTICAL_M11;
}

/// \p value limited to \p low..\p high; a NaN gives \p low.
double Limit(double value, double low, double high) {
  // The comparison is negated on purpose: a NaN fails every comparison, so "not at least low"
  // catches it, whereas "value < low" would let it through. With the range 0..1, 1.5 gives 1, and
  // both -2 and a NaN give 0.
  if (!(value >= low))
    return low;
  return std::min(value, high);
}

/// \p value when it is not negative; otherwise (a NaN included) 0.
double NotNegative(double value) { return value >= 0.0 ? value : 0.0; }

/// A flag of a script's record, read as its byte: a record the script did
/// not fill (its records have no constructor) holds any byte there, and
/// only 0 is off.
bool IsSet(const bool &flag) {
  uint8_t byte = 0;
  // Copying the byte avoids reading the flag as a bool, which is undefined behaviour in C++ when
  // the byte is neither 0 nor 1.
  std::memcpy(&byte, &flag, sizeof(byte));
  return byte != 0;
}

} // namespace

void GetNeuronProp(SNeuronProp &prop, const CNeuron &neuron) {
  // The clearing has to come first, as it would wipe fields that were already filled.
  std::memset(&prop, 0, sizeof(prop));
  // The counterpart of NormalizeValue in ApplyNeuronProp, so a script reads and writes the
  // activation on the same scale.
  prop.act = neuron.DenormalizeValue(neuron.m_act);
  prop.inputFunc = neuron.m_inputFunc;
  prop.actFunc = neuron.m_actFunc;
  prop.actThres = neuron.GetThreshold();
  prop.lockActThres = neuron.m_locked;
  prop.actSustain = neuron.m_actSustain;
  prop.outputFireLevel = neuron.m_outputFireLevel;
  // A negative time is raised to 0 before the conversion; otherwise -1 would reach the script as
  // 4294967295. Applying a record lifts that 0 to 1.
  prop.outputRecovTime = uint32_t(std::max(neuron.m_outputRecovTime, int32_t(0)));
  prop.fireThresLow = neuron.m_fireThresLow;
  prop.fireThresHi = neuron.m_fireThresHi;
  prop.useNormalization = neuron.m_useNormalization;
  prop.normRangeLow = neuron.m_normRangeLow;
  prop.normRangeHigh = neuron.m_normRangeHigh;
  prop.useActIgnoreVal = neuron.m_useActIgnoreVal;
  prop.actIgnoreVal = neuron.m_actIgnoreVal;
  prop.expLogistic = neuron.m_expLogistic;
  prop.parmTanHyp = neuron.m_parmTanHyp;
  prop.leakage = neuron.m_leakage;
  prop.binDiffSlope = neuron.m_binDiffSlope;
  prop.alphaElu = neuron.m_alphaElu;
  prop.allowTeacherOutputConnect = neuron.m_allowTeacherOutputConnect;
  prop.displayName = neuron.m_displayName;
  prop.displayAct = neuron.m_displayAct;
  prop.isPixel = neuron.m_isPixel;
  prop.width = neuron.m_width;
}

void ApplyNeuronProp(const SNeuronProp &prop, CNeuron &neuron) {
  const uint8_t kind = neuron.m_neuronType;
  // The normalisation goes in first because the activation, set further down, is converted with
  // the neuron's own settings and should follow the new range.
  if (kind == NT_INPUT || kind == NT_OUTPUT) {
    neuron.m_normRangeLow = prop.normRangeLow;
    neuron.m_normRangeHigh = prop.normRangeHigh;
    neuron.m_useNormalization = IsSet(prop.useNormalization);
  }
  if (kind == NT_OUTPUT) {
    neuron.m_actIgnoreVal = prop.actIgnoreVal;
    neuron.m_useActIgnoreVal = IsSet(prop.useActIgnoreVal);
  }

  // Ids compare as unsigned numbers: a negative one is no id.
  const auto actFunc = uint32_t(prop.actFunc);
  const auto inputFunc = uint32_t(prop.inputFunc);
  if (kind == NT_INPUT) {
    if (IsInputActFunc(actFunc))
      neuron.m_actFunc = uint8_t(actFunc);
    if (inputFunc == IF_SUM)
      neuron.m_inputFunc = IF_SUM;
  } else {
    // The test is made on the full 32-bit id, before it is cut to a byte: 257 is ignored here, but
    // would otherwise become function 1. An ignored id leaves the neuron's current function in
    // place.
    if (actFunc <= AF_GELU)
      neuron.m_actFunc = uint8_t(actFunc);
    if (inputFunc <= IF_RAND)
      neuron.m_inputFunc = uint8_t(inputFunc);
    neuron.SetValue(prop.actThres); // limited; into the shared weight when bound
    neuron.m_locked = IsSet(prop.lockActThres);
    neuron.m_expLogistic = prop.expLogistic;
    neuron.m_parmTanHyp = prop.parmTanHyp;
  }

  neuron.m_actSustain = Limit(prop.actSustain, 0.0, 1.0);
  neuron.m_allowTeacherOutputConnect = IsSet(prop.allowTeacherOutputConnect);
  neuron.m_displayAct = IsSet(prop.displayAct);
  neuron.m_displayName = IsSet(prop.displayName);
  neuron.m_fireThresLow = prop.fireThresLow;
  // The upper threshold is lifted to the lower one, never the reverse: a low of 0.8 with a high of
  // 0.3 gives 0.8 for both.
  neuron.m_fireThresHi = std::max(prop.fireThresHi, prop.fireThresLow);
  neuron.m_isPixel = IsSet(prop.isPixel);
  if (uint32_t(prop.outputFireLevel) <= OFL_ACT)
    neuron.m_outputFireLevel = uint8_t(prop.outputFireLevel);
  neuron.m_outputRecovTime =
      int32_t(std::clamp(prop.outputRecovTime, uint32_t(1), kMaxScriptRecoveryTime));
  const uint16_t width = std::clamp(prop.width, kMinScriptNeuronWidth, kMaxScriptNeuronWidth);
  // The link geometry is updated only on a real change, after the new width is stored. A record
  // width of 10 is limited to 15 first, so it changes nothing on a neuron already 15 wide.
  if (width != neuron.m_width) {
    neuron.m_width = width;
    neuron.UpdateLinkGeometry();
  }

  neuron.SetActivation(neuron.NormalizeValue(prop.act), false);

  neuron.m_leakage = NotNegative(prop.leakage);
  neuron.m_binDiffSlope = NotNegative(prop.binDiffSlope);
  neuron.m_alphaElu = NotNegative(prop.alphaElu);
}

void GetLinkProp(SLinkProp &prop, const CLink &link) {
  std::memset(&prop, 0, sizeof(prop));
  prop.weight = link.GetValue();
  prop.lockWeight = link.m_locked;
  // The length is capped before it is narrowed: 70000 is reported as 65535, where a bare cast
  // would give 4464.
  prop.length = uint16_t(std::min<int32_t>(link.GetLength(), std::numeric_limits<uint16_t>::max()));
  prop.displayWeight = link.m_displayWeight;
}

void ApplyLinkProp(const SLinkProp &prop, CLink &link) {
  link.m_locked = IsSet(prop.lockWeight);
  const int32_t length = std::clamp(prop.length, uint16_t(1), kMaxScriptLinkLength);
  // Setting the length clears the delay line, so an unchanged length is skipped to keep the values
  // under way in it. The comparison uses the limited length: a record with 0 leaves a link of
  // length 1 untouched.
  if (length != link.GetLength())
    link.SetLength(length);
  link.m_displayWeight = IsSet(prop.displayWeight);
  link.SetValue(prop.weight);
}
