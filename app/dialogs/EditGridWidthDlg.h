//===- EditGridWidthDlg.h - The grid width dialog ---------------*- C++ -*-===//
//
// CEditGridWidthDlg asks for the spacing of the view's snap grid.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Grid width".
class CEditGridWidthDlg : public CSingleValueDlg {
public:
  explicit CEditGridWidthDlg(QWidget *parent = nullptr);
};
