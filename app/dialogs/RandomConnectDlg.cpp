//===- RandomConnectDlg.cpp - The random connection dialog ----------------===//

#include "app/dialogs/RandomConnectDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Sets up the single-value base dialog with its prompt and rule, then calls SetValue so that the
// field opens with kRandomConnectInitial.
CRandomConnectDlg::CRandomConnectDlg(QWidget *parent)
    : CSingleValueDlg("Random Connection",
                      "Enter the maxmimum number of output links added to every source neuron:",
                      kRandomConnectRule, parent) {
  SetDialogHelpId(this, 155);
  SetValue(kRandomConnectInitial);
}
