//===- SubDialogRules.h - Enabling rules of the neuron sub-dialogs -*- C++ -*-===//
//
// When the edits of the neuron appearance and normalisation settings dialogs
// are enabled, from the values and marks the neuron page hands them (see
// app/properties/NeuronPageValues.h). A check box counts as on when it is ticked or
// indeterminate.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/NeuronPageValues.h"

/// The appearance dialog's width edit: enabled without "Change" by its mark,
/// else while "Change" is ticked.
inline bool AppearanceWidthEditEnabled(const SAppearanceValues &v) {
  return v.widthEditable || v.changeWidth != 0;
}

/// The normalisation dialog's limit edits on opening: with normalisation on,
/// each is enabled by its "editable without Change" mark or its "Change";
/// with it off both are disabled.
inline bool NormalizeLowEnabledOnOpen(const SNormalizeValues &v) {
  return FlagCountsAsOn(v.useNormalization) && (v.lowEditable || v.changeRangeLow != 0);
}
inline bool NormalizeHighEnabledOnOpen(const SNormalizeValues &v) {
  return FlagCountsAsOn(v.useNormalization) && (v.highEditable || v.changeRangeHigh != 0);
}
/// The ignore value edit on opening.
inline bool NormalizeIgnoreEnabledOnOpen(const SNormalizeValues &v) {
  return FlagCountsAsOn(v.useActIgnoreVal) && (v.ignoreValueEditable || v.changeActIgnoreVal != 0);
}

/// After a click on a box of the normalisation dialog: a limit edit is
/// enabled iff its "Change" and "Use Normalization" are both on; the ignore
/// value edit iff its "Change" and the ignore box are both on.
inline bool NormalizeLowEnabledAfterClick(const SNormalizeValues &v) {
  return v.changeRangeLow != 0 && FlagCountsAsOn(v.useNormalization);
}
inline bool NormalizeHighEnabledAfterClick(const SNormalizeValues &v) {
  return v.changeRangeHigh != 0 && FlagCountsAsOn(v.useNormalization);
}
inline bool NormalizeIgnoreEnabledAfterClick(const SNormalizeValues &v) {
  return v.changeActIgnoreVal != 0 && FlagCountsAsOn(v.useActIgnoreVal);
}
