//===- EditThinkSpeedDlg.cpp - The think speed dialog ---------------------===//

#include "app/EditThinkSpeedDlg.h"

#include "app/SmallDialogValues.h"

// Sets up the single-value dialog for the pause between think steps in milliseconds, ruled by
// kThinkSpeedRule.
CEditThinkSpeedDlg::CEditThinkSpeedDlg(QWidget *parent)
    : CSingleValueDlg("Think Speed", "Sleep Time between two Think Steps [ms]:", kThinkSpeedRule,
                      parent) {}
