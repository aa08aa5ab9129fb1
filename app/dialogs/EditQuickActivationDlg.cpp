//===- EditQuickActivationDlg.cpp - The quick activation value dialog -----===//

#include "app/dialogs/EditQuickActivationDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Sets up the single-value base dialog with the quick activation caption, label and value rule,
// then assigns the help id.
CEditQuickActivationDlg::CEditQuickActivationDlg(QWidget *parent)
    : CSingleValueDlg("Quick Activation Value", "Quick Activation Value:", kQuickActivationRule,
                      parent) {
  SetDialogHelpId(this, 166);
}
