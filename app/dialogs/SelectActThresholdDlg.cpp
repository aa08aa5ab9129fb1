//===- SelectActThresholdDlg.cpp - The neuron auto-selection window -------===//

#include "app/dialogs/SelectActThresholdDlg.h"

#include "app/widgets/DialogHelp.h"

// Configures the shared threshold form for neurons; passing true makes OK refuse a lower border
// above the upper.
CSelectActThresholdDlg::CSelectActThresholdDlg(QWidget *parent)
    : CThresholdWindowDlg("Activation Window for Neuron Auto Selection", true, parent) {
  SetDialogHelpId(this, 156);
}
