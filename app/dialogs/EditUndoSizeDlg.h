//===- EditUndoSizeDlg.h - The undo buffer size dialog ----------*- C++ -*-===//
//
// CEditUndoSizeDlg asks for the number of commands the undo stack keeps.
// The opener asks before it sets 0.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The text above the field.
inline constexpr const char kUndoSizeText[] =
    "Enter the maxmimum number of commands the undo buffer can keep.\r\nUse smaller values if "
    "you work with large neural networks, especially if you have low memory resources "
    "available on your computer.";

/// The undo buffer size dialog (its caption is "Dialog").
class CEditUndoSizeDlg : public CSingleValueDlg {
public:
  explicit CEditUndoSizeDlg(QWidget *parent = nullptr);
};
