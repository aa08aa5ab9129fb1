//===- EditUndoSizeDlg.cpp - The undo buffer size dialog ------------------===//

#include "app/EditUndoSizeDlg.h"

#include "app/SmallDialogValues.h"

CEditUndoSizeDlg::CEditUndoSizeDlg(QWidget *parent)
    : CSingleValueDlg("Dialog", WithoutCarriageReturns(kUndoSizeText), kUndoSizeRule, parent) {}
