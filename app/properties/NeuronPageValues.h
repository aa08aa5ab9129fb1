//===- NeuronPageValues.h - The values of the neuron property page -*- C++ -*-===//
//
// What the neuron property page (CPropPageNeurons) shows and writes, without
// any widget: every value with its "Change" box and the enabled states of
// both, the on/off properties as three-state values, and the values the page
// hands to its two sub-dialogs (appearance and normalisation). The functions
// below fill them from a list of neurons, follow the type and activation
// function lists, check the page before it is left and write the values into
// the neurons on OK, collecting the refusals as warning marks.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/MultiSelection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CNeuron;

/// A value with its "Change" box: the box's tick and enabled state and
/// whether the value's control is enabled.
template <class T> struct SChangeValue {
  T value{};
  bool change = true;
  bool changeEnabled = false;
  bool controlEnabled = true;
};

/// An on/off property: TS_OFF, TS_ON or TS_MIXED, and its box's enabled state.
struct SFlagValue {
  int state = TS_OFF;
  bool enabled = true;
};

/// The values of the neuron appearance dialog with their marks.
struct SAppearanceValues {
  /// "Display Activation", "Display Name", "Is Pixel": TS_OFF, TS_ON or
  /// TS_MIXED.
  int displayAct = 0;
  int displayName = 0;
  int isPixel = 0;
  /// The enabled marks of the three boxes and of "Change".
  bool displayActEnabled = true;
  bool displayNameEnabled = true;
  bool isPixelEnabled = true;
  bool changeWidthEnabled = true;
  /// The three-state marks of the boxes (the page sets them for mixed values).
  bool displayActThreeState = false;
  bool displayNameThreeState = false;
  bool isPixelThreeState = false;
  bool changeWidthThreeState = false;
  /// "Width:" (the dialog accepts 15 to 30000) and its "Change".
  int16_t width = 0;
  int changeWidth = 0;
  /// The width edit is enabled without "Change".
  bool widthEditable = true;
};

/// The values of the normalisation settings dialog with their marks.
struct SNormalizeValues {
  int useNormalization = 0; ///< TS_OFF, TS_ON or TS_MIXED
  double normRangeHigh = 0.0;
  double normRangeLow = 0.0;
  int changeRangeHigh = 0;
  int changeRangeLow = 0;
  int useActIgnoreVal = 0; ///< TS_OFF, TS_ON or TS_MIXED
  double actIgnoreVal = 0.0;
  int changeActIgnoreVal = 0;
  bool useNormalizationThreeState = false;
  bool useActIgnoreValThreeState = false;
  bool changeRangeLowEnabled = true;
  bool changeRangeHighEnabled = true;
  bool changeActIgnoreValEnabled = true;
  bool lowEditable = true;
  bool highEditable = true;
  bool useNormalizationEnabled = true;
  bool ignoreValueEditable = true;
  bool useActIgnoreValEnabled = true;
};

/// Everything the neuron page shows.
struct SNeuronPageValues {
  SChangeValue<std::string> name;
  SChangeValue<int> type;       ///< ENeuronType
  SFlagValue preferredContext;
  SChangeValue<int> inputFunc;  ///< EInputFunc
  SChangeValue<double> activation; ///< in user units
  SChangeValue<double> threshold;
  SFlagValue lock;
  SChangeValue<int> actFunc;    ///< EActFunc
  SChangeValue<double> sustain;
  SFlagValue allowOutputConnect;
  SChangeValue<int> fireLevel;  ///< EOutputFireLevel
  SChangeValue<int32_t> recoveryTime;
  SChangeValue<double> fireLow;
  SChangeValue<double> fireHigh;
  /// The two buttons and every value control are usable (false for an
  /// empty list).
  bool enabled = true;
  SAppearanceValues appearance;
  SNormalizeValues normalize;
};

/// The range checks of the page's fields.
inline constexpr double kFloatMax = 3.4028234663852886e38;
inline constexpr double kSustainMin = 0.0;
inline constexpr double kSustainMax = 1.0;
inline constexpr int64_t kRecoveryTimeMin = 1;
inline constexpr int64_t kRecoveryTimeMax = 100000;

/// Fills the page from \p neurons: the first neuron's values, mixed values
/// with "Change" unticked, and the type lock-out. An empty list disables
/// everything.
SNeuronPageValues FillNeuronPage(const std::vector<CNeuron *> &neurons);

/// The value both fire thresholds take when activation function \p actFunc
/// is chosen.
double FireThresholdReset(int actFunc);

/// The type list changed to \p type (called only for a real change).
void OnNeuronTypeChanged(SNeuronPageValues &values, int type);
/// The activation function list changed to \p actFunc (only for a real
/// change): both fire thresholds are reset with "Change" ticked.
void OnActivationFunctionChanged(SNeuronPageValues &values, int actFunc);

/// A refusal of the leave check: the message box to show.
struct SPageRefusal {
  std::string text;
  std::string caption;
};
/// The leave check after the controls were read: the fire threshold order,
/// and an activation outside the shown function's range becoming 0 (while
/// normalisation is off). A refusal keeps the page.
std::optional<SPageRefusal> CheckNeuronPageLeave(SNeuronPageValues &values);

/// The refusals met while the page wrote its values.
struct SNeuronApplyResult {
  bool structureChanged = false;
  bool notConverted = false;
  bool external = false;
  bool ignoreOnNonOutput = false;
  bool functionOnInput = false;
  bool inputFunctionOnInput = false;
};
/// Writes \p values into every neuron of \p neurons, in list order (a
/// refusing step ends the steps for that neuron).
SNeuronApplyResult ApplyNeuronPage(const SNeuronPageValues &values,
                                   const std::vector<CNeuron *> &neurons);
/// The warning texts of \p result, one per raised mark, in table order
/// (each shown with the caption "Warning" and the warning icon).
std::vector<std::string> NeuronApplyWarnings(const SNeuronApplyResult &result);
