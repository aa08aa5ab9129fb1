//===- QtUiService.h - The user-interaction port on Qt dialogs --*- C++ -*-===//
//
// CQtUiService answers the program's questions with Qt's message boxes, input
// dialogs, file dialogs and the password dialog, on the GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/UiService.h"

class QWidget;

/// The user-interaction port of the program.
class CQtUiService : public IUiService {
public:
  /// Dialogs open over \p parent (may be null).
  explicit CQtUiService(QWidget *parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget *parent) { m_parent = parent; }

  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override;
  std::optional<std::string> InputText(const std::string &caption, const std::string &prompt,
                                       const std::string &initial) override;
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override;
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

private:
  QWidget *m_parent;
};
