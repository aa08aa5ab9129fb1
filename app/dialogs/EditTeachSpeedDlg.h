//===- EditTeachSpeedDlg.h - The teach speed dialog -------------*- C++ -*-===//
//
// CEditTeachSpeedDlg asks for the wait between two teach steps.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Teach Speed".
class CEditTeachSpeedDlg : public CSingleValueDlg {
public:
  explicit CEditTeachSpeedDlg(QWidget *parent = nullptr);
};
