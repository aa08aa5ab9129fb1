//===- EditQuickActivationDlg.h - The quick activation value dialog ----*- C++ -*-===//
//
// CEditQuickActivationDlg asks for the value "Apply Quick Activation"
// sets.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Quick Activation Value".
class CEditQuickActivationDlg : public CSingleValueDlg {
public:
  explicit CEditQuickActivationDlg(QWidget *parent = nullptr);
};
