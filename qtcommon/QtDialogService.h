//===- QtDialogService.h - The user-interaction port on Qt dialogs -*- C++ -*-===//
//
// CQtDialogService answers a program's questions with Qt's message boxes,
// input dialogs and file dialogs, on the GUI thread. Both programs use it;
// the editor adds its password dialog (app/common/QtUiService.h), the script
// debugger asks for no password.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/UiService.h"

#include <string>

class QWidget;

/// The user-interaction port on Qt's dialogs (see the file comment).
class CQtDialogService : public IUiService {
public:
  /// Dialogs open over \p parent (may be null), or over the window the
  /// user works in (DialogParent); a message box without a caption is
  /// captioned \p defaultCaption.
  explicit CQtDialogService(QWidget *parent = nullptr, std::string defaultCaption = {});
  void SetParent(QWidget *parent) { m_parent = parent; }

  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override;
  std::optional<std::string> InputText(const std::string &caption, const std::string &prompt,
                                       const std::string &initial) override;
  /// Base: no password dialog; always cancelled.
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override;
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

protected:
  /// The window a dialog opens over: an open modal dialog, else the active
  /// window (a tool window such as the lesson editor, which the focus goes
  /// back to when the dialog closes), else the parent given.
  QWidget *DialogParent() const;

  QWidget *m_parent;

private:
  std::string m_defaultCaption;
};
