//===- DialogHelpKey.h - F1 in the program's dialogs --------------*- C++ -*-===//
//
// F1 in the main window is its accelerator of the help command; in a dialog
// (a modal one, or a tool window such as the lesson editor) no accelerator
// reaches it. CDialogHelpKey takes F1 there and asks for the help of that
// dialog: context 0x20000 plus the resource number of the dialog or page
// that holds the focus (GetDialogHelpId), the default topic without one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QObject>

#include <functional>

class QWidget;

/// Takes F1 in the program's dialogs (see the file comment).
class CDialogHelpKey : public QObject {
public:
  /// Asks \p help for a help context (0: the default topic) when F1 is
  /// pressed in a dialog other than \p mainWindow; watches the whole
  /// application while it lives.
  CDialogHelpKey(QWidget *mainWindow, std::function<void(unsigned context)> help);
  ~CDialogHelpKey() override;

  /// The help context of F1 with the focus on \p widget.
  static unsigned ContextOf(const QWidget *widget);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *m_mainWindow;
  std::function<void(unsigned context)> m_help;
};
