//===- MainFrame.h - The script debugger's main window ----------*- C++ -*-===//
//
// CMainFrame is the debugger program's main window: the menus with the
// application's commands, the script windows (tabs of an MDI area), and the
// status bar with the connection pane. It only shows and forwards: a chosen
// command is emitted with its number (CommandTriggered), its enabled and
// checked state come from the provider the application sets, and the
// application decides what each command does. A timer ticks every second
// (the state poll).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/shell/DebuggerCommands.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

/// The main window (see the file comment).
class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  /// The poll period of the timer.
  static constexpr int kTimerMs = 1000;

  explicit CMainFrame(QWidget *parent = nullptr);

  /// Where the commands' states come from.
  void SetCommandStateProvider(std::function<SDebuggerCommandState(int id)> provider);
  /// Shows every command's state as the provider gives it now.
  void UpdateCommandStates();
  /// The action of command \p id (null for an unknown number).
  QAction *Action(int id) const;

  /// The recent files shown in the File menu, the newest first.
  void SetRecentFiles(const std::vector<std::string> &files);
  /// The connection pane's text; the pane is enabled while connected.
  void SetConnectionPane(const std::string &text, bool connected);
  QLabel *ConnectionPane() const { return m_connectionPane; }

  /// Shows a script in a window of its own: \p title over its \p text.
  /// The window is deleted when the user closes it.
  QMdiSubWindow *AddScriptWindow(const std::string &title, const std::string &text);
  QMdiArea *ScriptArea() const { return m_scripts; }

  /// Shows the window again when minimised (else shows it) and brings it to
  /// the front.
  void BringToFront();
  /// The window look read from the profile at creation.
  int GetApplicationLook() const { return m_applicationLook; }

Q_SIGNALS:
  /// The user chose command \p id (only while it is enabled).
  void CommandTriggered(int id);
  /// Files were dropped on the window.
  void FilesDropped(const std::vector<std::string> &paths);
  /// The window is closing (the settings are saved now).
  void Closing();
  /// The one-second timer.
  void TimerTick();

protected:
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  QAction *AddCommand(QMenu *menu, int id, const QString &text,
                      const QKeySequence &keys = {}, bool checkable = false);
  void Trigger(int id);

  std::function<SDebuggerCommandState(int)> m_stateOf;
  std::map<int, QAction *> m_actions;
  QMenu *m_recentMenu = nullptr;
  QMdiArea *m_scripts = nullptr;
  QLabel *m_connectionPane = nullptr;
  QTimer *m_timer = nullptr;
  int m_applicationLook = 0;
};
