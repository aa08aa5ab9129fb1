//===- SelectWeightThresholdDlg.cpp - The link auto-selection window ------===//

#include "app/dialogs/SelectWeightThresholdDlg.h"

#include "app/widgets/DialogHelp.h"

// Configures the shared threshold form for links; passing false lets OK take borders in either
// order, such as 0.5 and -0.5.
CSelectWeightThresholdDlg::CSelectWeightThresholdDlg(QWidget *parent)
    : CThresholdWindowDlg("Weight Window for Link Auto Selection", false, parent) {
  SetDialogHelpId(this, 182);
}
