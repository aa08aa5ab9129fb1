//===- SelectWeightThresholdDlg.h - The link auto-selection window ---*- C++ -*-===//
//
// CSelectWeightThresholdDlg edits the weight window of the link auto
// selection; it takes any pair of borders.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/dialogs/ThresholdWindowDlg.h"

/// The dialog "Weight Window for Link Auto Selection".
class CSelectWeightThresholdDlg : public CThresholdWindowDlg {
public:
  explicit CSelectWeightThresholdDlg(QWidget *parent = nullptr);
};
