//===- LstmDialogRules.cpp - Rules of the LSTM block dialogs --------------===//

#include "app/structure/LstmDialogRules.h"

#include "app/structure/LstmWizard.h"
#include "document/StructureCommands.h"

#include <algorithm>

// Supplies the LSTM dialogs with their count range, opening sustain values, edit states and
// sustain errors through functions that depend on their arguments alone.
const SFieldRule &LstmCountRule() {
  static const SFieldRule rule =
      SFieldRule::Range(EFieldType::Int, kLstmMinCount, kLstmMaxCount);
  return rule;
}

// The order is fixed last, by lowering the minimum: a maximum of 0.5 with a minimum of 0.7 opens
// as 0.5 and 0.5.
void ClampSustainsOnOpening(double &maxSustain, double &minSustain) {
  const double low = kMinSustainFactor;
  const double high = kMaxSustainFactor;
  // A stored value that is no number opens as the lowest allowed.
  maxSustain = maxSustain == maxSustain ? std::clamp(maxSustain, low, high) : low;
  minSustain = minSustain == minSustain ? std::clamp(minSustain, low, high) : low;
  if (minSustain > maxSustain)
    minSustain = maxSustain;
}

SSustainEdits SustainEditsEnabled(bool incrementalDecay, int32_t cells) {
  return {incrementalDecay, incrementalDecay && cells > 1};
}

// A negative cell count becomes 0 before the cast, which would otherwise turn it into a huge
// unsigned count.
std::optional<SFieldError> CheckLstmSustains(int32_t cells, double maxSustain, double minSustain) {
  const std::optional<SDialogInputError> error =
      CheckSustainRange(uint64_t(std::max(cells, 0)), maxSustain, minSustain);
  if (!error)
    return std::nullopt;
  const int field = error->field == DF_MAX ? kLstmMaxSustainEdit : kLstmMinSustainEdit;
  return SFieldError{error->message, field, false};
}
