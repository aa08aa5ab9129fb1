//===- SelectActThresholdDlg.h - The neuron auto-selection window ---*- C++ -*-===//
//
// CSelectActThresholdDlg edits the activation window of "Neuron Auto
// Selection (by Thresholds)"; the lower border may not lie above the upper.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/dialogs/ThresholdWindowDlg.h"

/// The dialog "Activation Window for Neuron Auto Selection".
class CSelectActThresholdDlg : public CThresholdWindowDlg {
public:
  explicit CSelectActThresholdDlg(QWidget *parent = nullptr);
};
