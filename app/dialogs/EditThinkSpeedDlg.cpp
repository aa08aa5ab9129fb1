//===- EditThinkSpeedDlg.cpp - The think speed dialog ---------------------===//

#include "app/dialogs/EditThinkSpeedDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Gives the single-value base dialog its caption, millisecond prompt and kThinkSpeedRule, then
// sets the help id.
CEditThinkSpeedDlg::CEditThinkSpeedDlg(QWidget *parent)
    : CSingleValueDlg("Think Speed", "Sleep Time between two Think Steps [ms]:", kThinkSpeedRule,
                      parent) {
  SetDialogHelpId(this, 164);
}
