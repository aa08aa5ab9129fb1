//===- EditTeachSpeedDlg.cpp - The teach speed dialog ---------------------===//

#include "app/EditTeachSpeedDlg.h"

#include "app/SmallDialogValues.h"

// Sets up the single-value dialog for the pause between teach steps in milliseconds, ruled by
// kTeachSpeedRule.
CEditTeachSpeedDlg::CEditTeachSpeedDlg(QWidget *parent)
    : CSingleValueDlg("Teach Speed", "Sleep Time between two Teach Steps [ms]:", kTeachSpeedRule,
                      parent) {}
