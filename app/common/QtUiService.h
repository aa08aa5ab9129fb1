//===- QtUiService.h - The program's user-interaction port ------*- C++ -*-===//
//
// CQtUiService answers the program's questions with Qt's message boxes, input
// dialogs and file dialogs (CQtDialogService) and the password dialog, on the
// GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/QtDialogService.h"

/// The user-interaction port of the program.
class CQtUiService : public CQtDialogService {
public:
  /// Dialogs open over \p parent (may be null); boxes without a caption are
  /// captioned with the product name.
  explicit CQtUiService(QWidget *parent = nullptr);

  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
};
