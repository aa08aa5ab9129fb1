//===- EditThinkSpeedDlg.h - The think speed dialog -------------*- C++ -*-===//
//
// CEditThinkSpeedDlg asks for the wait between two think steps.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Think Speed".
class CEditThinkSpeedDlg : public CSingleValueDlg {
public:
  explicit CEditThinkSpeedDlg(QWidget *parent = nullptr);
};
