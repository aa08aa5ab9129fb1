//===- EditThinkSpeedDlg.cpp - The think speed dialog ---------------------===//

#include "app/dialogs/EditThinkSpeedDlg.h"

#include "app/dialogs/SmallDialogValues.h"

CEditThinkSpeedDlg::CEditThinkSpeedDlg(QWidget *parent)
    : CSingleValueDlg("Think Speed", "Sleep Time between two Think Steps [ms]:", kThinkSpeedRule,
                      parent) {}
