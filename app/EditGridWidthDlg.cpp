//===- EditGridWidthDlg.cpp - The grid width dialog -----------------------===//

#include "app/EditGridWidthDlg.h"

#include "app/SmallDialogValues.h"

// Sets up the single-value dialog for the grid width, with kGridWidthRule as its rule.
CEditGridWidthDlg::CEditGridWidthDlg(QWidget *parent)
    : CSingleValueDlg("Grid width", "Grid width:", kGridWidthRule, parent) {}
