//===- EditGridWidthDlg.cpp - The grid width dialog -----------------------===//

#include "app/dialogs/EditGridWidthDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Hands the caption, label and accepted-value rule to the single-value base dialog, then attaches
// this dialog's help id.
CEditGridWidthDlg::CEditGridWidthDlg(QWidget *parent)
    : CSingleValueDlg("Grid width", "Grid width:", kGridWidthRule, parent) {
  SetDialogHelpId(this, 131);
}
