//===- EditQuickActivationDlg.cpp - The quick activation value dialog -----===//

#include "app/EditQuickActivationDlg.h"

#include "app/SmallDialogValues.h"

// Sets up the single-value dialog for the quick activation value, passing kQuickActivationRule as
// the rule for the entry.
CEditQuickActivationDlg::CEditQuickActivationDlg(QWidget *parent)
    : CSingleValueDlg("Quick Activation Value", "Quick Activation Value:", kQuickActivationRule,
                      parent) {}
