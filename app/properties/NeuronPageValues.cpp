//===- NeuronPageValues.cpp - The values of the neuron property page ------===//

#include "app/properties/NeuronPageValues.h"

#include "core/Constants.h"
#include "core/Neuron.h"

#include <algorithm>
#include <type_traits>

namespace {

// Moves the neuron property page's values between a list of neurons and a plain structure that
// knows no widgets. Filling gathers each property over the list, then lets the neuron type
// override some of the results. While the page is open, the change handlers adjust dependent
// values, and the leave check may refuse or correct them. Applying then runs a fixed sequence of
// steps per neuron, where later steps rely on the type written by the first. Refusals are
// collected in one result shared by the whole list, from which the warning texts are made.
bool IsIdentityFunction(int actFunc) {
  return actFunc == AF_IDENTICAL || actFunc == AF_IDENTICAL_0_1 || actFunc == AF_IDENTICAL_M11;
}

// Such a neuron refuses a different activation function, threshold, input function or output
// setting, which ends its steps. Its lock flag is skipped without a warning mark.
bool IsExternal(const CNeuron &neuron) { return neuron.m_weblinkMode == 2; }

/// A value of the page from \p shared: a mixed value gets "Change"
/// unticked with its box enabled and its control disabled.
template <class T> void Take(SChangeValue<T> &target, const SMultiValue<T> &shared) {
  target.value = shared.value;
  target.change = !shared.mixed;
  target.changeEnabled = shared.mixed;
  target.controlEnabled = !shared.mixed;
}

/// "Change" ticked and the control enabled (the box keeps its state).
template <class T> void Tick(SChangeValue<T> &target, T value) {
  target.value = value;
  target.change = true;
  target.controlEnabled = true;
}

void FillAppearance(SAppearanceValues &a, const std::vector<CNeuron *> &neurons) {
  a.displayAct = GatherFlag(neurons, [](const CNeuron &n) { return n.m_displayAct; });
  a.displayName = GatherFlag(neurons, [](const CNeuron &n) { return n.m_displayName; });
  a.isPixel = GatherFlag(neurons, [](const CNeuron &n) { return n.m_isPixel; });
  a.displayActThreeState = a.displayAct == TS_MIXED;
  a.displayNameThreeState = a.displayName == TS_MIXED;
  a.isPixelThreeState = a.isPixel == TS_MIXED;
  // The width is gathered as int16_t, the type of the page's field; the dialog's upper limit of
  // 30000 fits into it.
  const auto width = GatherValue(neurons, [](const CNeuron &n) { return int16_t(n.m_width); });
  a.width = width.value;
  a.changeWidth = width.mixed ? 0 : 1;
  a.changeWidthEnabled = width.mixed;
  a.widthEditable = !width.mixed;
}

/// A sub-dialog value: "Change" flag, its box's mark and the edit mark.
void TakeSub(const SMultiValue<double> &shared, double &value, int &change, bool &changeEnabled,
             bool &editable) {
  value = shared.value;
  change = shared.mixed ? 0 : 1;
  changeEnabled = shared.mixed;
  editable = !shared.mixed;
}

void FillNormalize(SNormalizeValues &v, const std::vector<CNeuron *> &neurons) {
  v.useNormalization = GatherFlag(neurons, [](const CNeuron &n) { return n.m_useNormalization; });
  v.useActIgnoreVal = GatherFlag(neurons, [](const CNeuron &n) { return n.m_useActIgnoreVal; });
  v.useNormalizationThreeState = v.useNormalization == TS_MIXED;
  v.useActIgnoreValThreeState = v.useActIgnoreVal == TS_MIXED;
  TakeSub(GatherValue(neurons, [](const CNeuron &n) { return n.m_normRangeLow; }), v.normRangeLow,
          v.changeRangeLow, v.changeRangeLowEnabled, v.lowEditable);
  TakeSub(GatherValue(neurons, [](const CNeuron &n) { return n.m_normRangeHigh; }),
          v.normRangeHigh, v.changeRangeHigh, v.changeRangeHighEnabled, v.highEditable);
  TakeSub(GatherValue(neurons, [](const CNeuron &n) { return n.m_actIgnoreVal; }),
          v.actIgnoreVal, v.changeActIgnoreVal, v.changeActIgnoreValEnabled,
          v.ignoreValueEditable);
}

/// Everything disabled: the page of an empty list.
SNeuronPageValues EmptyPage() {
  SNeuronPageValues v;
  v.enabled = false;
  // A generic lambda, because the SChangeValue members hold different types. With every "Change"
  // off, the page also has nothing to write for them.
  auto off = [](auto &value) {
    value.change = false;
    value.changeEnabled = false;
    value.controlEnabled = false;
  };
  off(v.name);
  off(v.type);
  off(v.inputFunc);
  off(v.activation);
  off(v.threshold);
  off(v.actFunc);
  off(v.sustain);
  off(v.fireLevel);
  off(v.recoveryTime);
  off(v.fireLow);
  off(v.fireHigh);
  v.preferredContext.enabled = v.lock.enabled = v.allowOutputConnect.enabled = false;
  return v;
}

// Overrides gathered values when all neurons have the same type; a list of mixed types keeps what
// was gathered. For input neurons the threshold becomes 0 with "Change" ticked and not editable,
// so OK writes that 0 into them.
void ApplyTypeLockOut(SNeuronPageValues &v, const std::vector<CNeuron *> &neurons) {
  const auto type = GatherValue(neurons, [](const CNeuron &n) { return int(n.m_neuronType); });
  if (type.mixed)
    return;
  if (type.value == NT_INPUT) {
    v.threshold.value = 0.0;
    v.threshold.change = true;
    v.threshold.changeEnabled = false;
    v.threshold.controlEnabled = false;
    v.lock = {TS_ON, false};
  }
  if (type.value == NT_INPUT || type.value == NT_OUTPUT)
    v.preferredContext = {TS_OFF, false};
}

/// Whether \p activation lies outside the range the page checks for
/// \p actFunc; nothing for a function it does not check.
bool OutsideCheckedRange(int actFunc, double activation) {
  // Both bounds belong to the range: for AF_LOGISTIC an activation of 1.0 passes and 1.2 does not,
  // while AF_TAN_H also accepts -1.0.
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_IDENTICAL_0_1:
  case AF_BINARY:
  case AF_BIN_DIFF:
  case AF_SOFTMAX:
    return activation < 0.0 || activation > 1.0;
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_IDENTICAL_M11:
  case AF_SOFTSIGN:
    return activation < -1.0 || activation > 1.0;
  default:
    return false;
  }
}

/// Writes one neuron; false when a step refused (the later steps are
/// skipped for this neuron).
bool ApplyToNeuron(const SNeuronPageValues &v, CNeuron &n, SNeuronApplyResult &r) {
  const bool external = IsExternal(n);
  // 1. Type.
  if (v.type.change && v.type.value != n.m_neuronType) {
    if (v.type.value == NT_INPUT) {
      // A neuron with input links cannot become an input neuron. Returning before the first write
      // leaves it entirely unchanged.
      if (!n.m_inputLinks.empty()) {
        r.notConverted = true;
        return false;
      }
      // An input neuron may only keep an identity function and IF_SUM. They are forced here only
      // when the page does not write these properties itself; otherwise steps 4 and 15 enforce the
      // rule on the page's values.
      if (!v.actFunc.change && !IsIdentityFunction(n.m_actFunc))
        n.m_actFunc = AF_IDENTICAL;
      if (!v.inputFunc.change)
        n.m_inputFunc = IF_SUM;
    }
    // The type has to be written before the other steps, since the checks on activation function,
    // ignore value and input function test the neuron's new type.
    n.m_neuronType = uint8_t(v.type.value);
    r.structureChanged = true;
  }
  // 2. and 3. Appearance.
  const SAppearanceValues &a = v.appearance;
  if (FlagWrites(a.displayAct))
    n.m_displayAct = a.displayAct == TS_ON;
  if (FlagWrites(a.displayName))
    n.m_displayName = a.displayName == TS_ON;
  if (FlagWrites(a.isPixel))
    n.m_isPixel = a.isPixel == TS_ON;
  // The link geometry is updated only when the width really changes.
  if (a.changeWidth == TS_ON && uint16_t(a.width) != n.m_width) {
    n.m_width = uint16_t(a.width);
    n.UpdateLinkGeometry();
  }
  // 4. Activation function.
  if (v.actFunc.change) {
    r.structureChanged = true;
    // Only a different function is refused; the same one lets the neuron go on to the later steps.
    // What the earlier steps wrote is not rolled back.
    if (external && v.actFunc.value != n.m_actFunc) {
      r.external = true;
      return false;
    }
    // An input neuron that already has an identity function keeps it. With AF_TAN_H chosen for a
    // mixed list, an input neuron on AF_IDENTICAL_0_1 stays there, while a hidden neuron takes
    // AF_TAN_H.
    if (n.m_neuronType == NT_INPUT && !IsIdentityFunction(v.actFunc.value)) {
      r.functionOnInput = true;
      if (!IsIdentityFunction(n.m_actFunc))
        n.m_actFunc = AF_IDENTICAL;
    } else {
      n.m_actFunc = uint8_t(v.actFunc.value);
    }
  }
  // 5. Activation, in the neuron's user units before its normalisation
  // changes; a value equal to what the neuron shows is left as it is.
  if (v.activation.change && v.activation.value != n.DenormalizeValue(n.m_act))
    n.SetActivation(n.NormalizeValue(v.activation.value), false);
  const SNormalizeValues &norm = v.normalize;
  // 6. to 10.
  if (FlagWrites(norm.useNormalization))
    n.m_useNormalization = norm.useNormalization == TS_ON;
  if (v.name.change && v.name.value != n.m_name) {
    n.m_name = v.name.value;
    r.structureChanged = true;
  }
  if (FlagWrites(v.lock.state) && !external)
    n.m_locked = v.lock.state == TS_ON;
  if (FlagWrites(v.preferredContext.state)) {
    const bool on = v.preferredContext.state == TS_ON;
    // Compared before the write, as only a real change of this flag counts as a change of
    // structure.
    if (on != n.m_PreferredContextCandidate)
      r.structureChanged = true;
    n.m_PreferredContextCandidate = on;
  }
  if (FlagWrites(v.allowOutputConnect.state))
    n.m_allowTeacherOutputConnect = v.allowOutputConnect.state == TS_ON;
  // 11. to 13. Normalisation range and the ignore value.
  if (norm.changeRangeLow)
    n.m_normRangeLow = norm.normRangeLow;
  if (norm.changeRangeHigh)
    n.m_normRangeHigh = norm.normRangeHigh;
  if (FlagWrites(norm.useActIgnoreVal)) {
    // Ticking the flag on an input or hidden neuron raises the mark and leaves the flag off.
    // Unticking works for every type and raises nothing.
    const bool ticked = norm.useActIgnoreVal == TS_ON;
    if (ticked && n.m_neuronType != NT_OUTPUT)
      r.ignoreOnNonOutput = true;
    n.m_useActIgnoreVal = ticked && n.m_neuronType == NT_OUTPUT;
  }
  if (norm.changeActIgnoreVal)
    n.m_actIgnoreVal = norm.actIgnoreVal;
  // 14. Threshold (the shared weight's value when shared).
  if (v.threshold.change) {
    // Values beyond the float range are cut to its ends, so 1e39 becomes 3.4028234663852886e38.
    // The comparisons below use the clamped value.
    const double value = std::clamp(v.threshold.value, -kFloatMax, kFloatMax);
    if (external && value != n.GetThreshold()) {
      r.external = true;
      return false;
    }
    if (value != n.GetThreshold())
      n.SetValue(value);
  }
  // 15. Input function.
  if (v.inputFunc.change) {
    if (external && v.inputFunc.value != n.m_inputFunc) {
      r.external = true;
      return false;
    }
    // IF_SUM is accepted for every type; an input neuron given another function gets IF_SUM and a
    // warning mark.
    if (n.m_neuronType != NT_INPUT || v.inputFunc.value == IF_SUM) {
      n.m_inputFunc = uint8_t(v.inputFunc.value);
    } else {
      r.inputFunctionOnInput = true;
      n.m_inputFunc = IF_SUM;
    }
  }
  // 16. Output settings.
  auto output = [&](const auto &value, auto &field) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (!value.change)
      return true;
    // The value is converted to the field's own type before comparing, so the test sees exactly
    // what the assignment below would store.
    if (external && Field(value.value) != field) {
      r.external = true;
      return false;
    }
    field = Field(value.value);
    return true;
  };
  // The && chain stops at the first refusal: if the fire level is refused, sustain, recovery time
  // and both fire thresholds stay as they were.
  return output(v.fireLevel, n.m_outputFireLevel) && output(v.sustain, n.m_actSustain) &&
         output(v.recoveryTime, n.m_outputRecovTime) && output(v.fireHigh, n.m_fireThresHi) &&
         output(v.fireLow, n.m_fireThresLow);
}

} // namespace

SNeuronPageValues FillNeuronPage(const std::vector<CNeuron *> &neurons) {
  if (neurons.empty())
    return EmptyPage();
  SNeuronPageValues v;
  Take(v.name, GatherValue(neurons, [](const CNeuron &n) { return n.m_name; }));
  Take(v.type, GatherValue(neurons, [](const CNeuron &n) { return int(n.m_neuronType); }));
  Take(v.inputFunc, GatherValue(neurons, [](const CNeuron &n) { return int(n.m_inputFunc); }));
  // Activations are compared in user units, so neurons with equal internal activations can still
  // count as mixed when their normalisation differs.
  Take(v.activation,
       GatherValue(neurons, [](const CNeuron &n) { return n.DenormalizeValue(n.m_act); }));
  Take(v.threshold, GatherValue(neurons, [](const CNeuron &n) { return n.GetThreshold(); }));
  Take(v.actFunc, GatherValue(neurons, [](const CNeuron &n) { return int(n.m_actFunc); }));
  Take(v.sustain, GatherValue(neurons, [](const CNeuron &n) { return n.m_actSustain; }));
  Take(v.fireLevel,
       GatherValue(neurons, [](const CNeuron &n) { return int(n.m_outputFireLevel); }));
  Take(v.recoveryTime, GatherValue(neurons, [](const CNeuron &n) { return n.m_outputRecovTime; }));
  Take(v.fireLow, GatherValue(neurons, [](const CNeuron &n) { return n.m_fireThresLow; }));
  Take(v.fireHigh, GatherValue(neurons, [](const CNeuron &n) { return n.m_fireThresHi; }));
  v.lock.state = GatherFlag(neurons, [](const CNeuron &n) { return n.m_locked; });
  v.preferredContext.state =
      GatherFlag(neurons, [](const CNeuron &n) { return n.m_PreferredContextCandidate; });
  v.allowOutputConnect.state =
      GatherFlag(neurons, [](const CNeuron &n) { return n.m_allowTeacherOutputConnect; });
  FillAppearance(v.appearance, neurons);
  FillNormalize(v.normalize, neurons);
  // Has to come last, because it replaces the threshold, lock and preferred context values
  // gathered above.
  ApplyTypeLockOut(v, neurons);
  return v;
}

// The three identity functions are not listed and take the default, the lowest value of the float
// range.
double FireThresholdReset(int actFunc) {
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_BINARY:
  case AF_SOFTPLUS:
  case AF_SOFTMAX:
    return 0.0;
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_SOFTSIGN:
    return -1.0;
  default:
    return -kFloatMax;
  }
}

void OnActivationFunctionChanged(SNeuronPageValues &v, int actFunc) {
  v.actFunc.value = actFunc;
  const double reset = FireThresholdReset(actFunc);
  // Both thresholds get the same value, which satisfies the order test of CheckNeuronPageLeave.
  Tick(v.fireLow, reset);
  Tick(v.fireHigh, reset);
}

void OnNeuronTypeChanged(SNeuronPageValues &v, int type) {
  v.type.value = type;
  if (type == NT_INPUT) {
    Tick(v.actFunc, int(AF_IDENTICAL));
    Tick(v.inputFunc, int(IF_SUM));
    Tick(v.fireLevel, int(OFL_ACT));
    Tick(v.sustain, 1.0);
    Tick(v.recoveryTime, int32_t(1));
    // The threshold is pinned at 0: "Change" stays ticked and neither its box nor its control can
    // be used. Choosing another type later enables both again.
    v.threshold.value = 0.0;
    v.threshold.change = true;
    v.threshold.controlEnabled = v.threshold.changeEnabled = false;
    v.lock = {TS_ON, false};
    v.preferredContext = {TS_OFF, false};
    // Sets both fire thresholds to -kFloatMax, the reset value of AF_IDENTICAL.
    OnActivationFunctionChanged(v, AF_IDENTICAL);
    return;
  }
  Tick(v.sustain, 0.0);
  Tick(v.fireLevel, int(OFL_ACT));
  // An identity function left over from an input neuron gives way to AF_LOGISTIC, which has to
  // happen before the reset value is looked up. Going from AF_IDENTICAL to hidden gives thresholds
  // of 0.0; a neuron on AF_TAN_H keeps its function and gets -1.0.
  if (IsIdentityFunction(v.actFunc.value))
    v.actFunc.value = AF_LOGISTIC;
  const double reset = FireThresholdReset(v.actFunc.value);
  Tick(v.fireLow, reset);
  Tick(v.fireHigh, reset);
  v.threshold.controlEnabled = v.threshold.changeEnabled = true;
  v.lock = {TS_OFF, true};
  // Every type change clears the preferred context mark; its box is usable for hidden neurons
  // only.
  v.preferredContext = {TS_OFF, type == NT_HIDDEN};
}

std::optional<SPageRefusal> CheckNeuronPageLeave(SNeuronPageValues &v) {
  // Equal thresholds pass. This test comes before the normalisation test, so it holds with
  // normalisation on as well.
  if (v.fireHigh.value < v.fireLow.value)
    return SPageRefusal{"Lower Fire Threshold is bigger than Upper one!", "Data Error"};
  // A mixed state also ends the check here, since some of the neurons then use normalisation.
  if (v.normalize.useNormalization != TS_OFF)
    return std::nullopt;
  if (v.actFunc.value < 0 || v.actFunc.value > AF_GELU)
    return SPageRefusal{"Unknown conflict when checking entered data!\nInternal software error!",
                        "Data Error"};
  // Corrected without a message and without refusing: with AF_LOGISTIC an activation of 1.5
  // becomes 0.0, while 1.0 stays.
  if (OutsideCheckedRange(v.actFunc.value, v.activation.value))
    v.activation.value = 0.0;
  return std::nullopt;
}

SNeuronApplyResult ApplyNeuronPage(const SNeuronPageValues &values,
                                   const std::vector<CNeuron *> &neurons) {
  SNeuronApplyResult result;
  // A refusal ends the steps of one neuron, not the loop. Marks are only ever raised, so several
  // refusals of the same kind lead to a single warning.
  for (CNeuron *neuron : neurons)
    ApplyToNeuron(values, *neuron, result);
  return result;
}

std::vector<std::string> NeuronApplyWarnings(const SNeuronApplyResult &r) {
  // The structureChanged mark is no refusal and therefore has no text here.
  std::vector<std::string> texts;
  if (r.notConverted)
    texts.push_back("Not all neurons could be converted to input neurons\n\rbecause they have "
                    "input links!");
  if (r.external)
    texts.push_back("Some changes are not effective because they are not applicable\r\nto "
                    "extern neurons!");
  if (r.ignoreOnNonOutput)
    texts.push_back("Use of an activation ignore value can only be applied to output "
                    "neurons.\r\nAll input and hidden neurons will ignore this setting!");
  if (r.functionOnInput)
    texts.push_back("The selected activation function can not be applied to input "
                    "neurons.\r\nAll input neurons will ignore this setting!");
  if (r.inputFunctionOnInput)
    texts.push_back("The selected input function can not be applied to input neurons.\r\nAll "
                    "input neurons will ignore this setting!");
  return texts;
}
