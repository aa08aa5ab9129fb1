//===- LstmDialogRules.h - Rules of the LSTM block dialogs ------*- C++ -*-===//
//
// What the dialogs "Configure LSTM Block" and "Configure LSTM Block:
// Advanced settings" decide, free of any window: the range of the two
// counts, the sustain values shown on opening, which sustain edits may be
// changed, and the sustain checks of OK (shared with "Add Decay Neurons").
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/AuxNeuronChecks.h"
#include "app/widgets/DataExchange.h"

#include <cstdint>
#include <optional>

/// The control numbers of the two dialogs.
enum ELstmDialogControl : int {
  kLstmInputsEdit = 1398,
  kLstmCellsEdit = 1399,
  kLstmAdvancedButton = 1306,
  kLstmMaxSustainEdit = 1248,
  kLstmMinSustainEdit = 1249,
  kLstmPeepholeF = 1383,
  kLstmPeepholeI = 1384,
  kLstmPeepholeO = 1385,
  kLstmIncrementalDelay = 1405,
  kLstmIncrementalDecay = 1406,
};
/// The drop-down lists of the gate functions, F, I, J, O and CT.
inline constexpr int kLstmGateCombos[5] = {1404, 1010, 1011, 1012, 1013};

/// "Number of inputs:" and "Number of outputs (i.e. number of LSTM cells):".
const SFieldRule &LstmCountRule();

/// The sustain values the advanced dialog opens with: both within
/// 0.00001..0.99999, the minimum not above the maximum.
void ClampSustainsOnOpening(double &maxSustain, double &minSustain);

/// Which sustain edits may be changed.
struct SSustainEdits {
  bool max = false;
  bool min = false;
};
/// The maximum with incremental decay, the minimum only when there is more
/// than one cell as well.
SSustainEdits SustainEditsEnabled(bool incrementalDecay, int32_t cells);

/// The checks of OK with incremental decay on, in order ("Ivalid data
/// entered"): the maximum within 0.00001..0.99999, and with more than one
/// cell the minimum within the same range and below the maximum. The error
/// names the sustain edit that gets the focus.
std::optional<SFieldError> CheckLstmSustains(int32_t cells, double maxSustain, double minSustain);
