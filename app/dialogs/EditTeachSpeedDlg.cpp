//===- EditTeachSpeedDlg.cpp - The teach speed dialog ---------------------===//

#include "app/dialogs/EditTeachSpeedDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Gives the single-value base dialog its caption, millisecond prompt and kTeachSpeedRule, then
// sets the help id.
CEditTeachSpeedDlg::CEditTeachSpeedDlg(QWidget *parent)
    : CSingleValueDlg("Teach Speed", "Sleep Time between two Teach Steps [ms]:", kTeachSpeedRule,
                      parent) {
  SetDialogHelpId(this, 165);
}
