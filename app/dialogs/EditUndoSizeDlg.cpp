//===- EditUndoSizeDlg.cpp - The undo buffer size dialog ------------------===//

#include "app/dialogs/EditUndoSizeDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Builds the single-value base dialog with the explanatory text, stripped of carriage returns, and
// sets the help id.
CEditUndoSizeDlg::CEditUndoSizeDlg(QWidget *parent)
    : CSingleValueDlg("Set Undo Buffer Size", WithoutCarriageReturns(kUndoSizeText), kUndoSizeRule, parent) {
  SetDialogHelpId(this, 178);
}
