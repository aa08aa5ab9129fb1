//===- MainFrame.h - The script debugger's main window ----------*- C++ -*-===//
//
// CMainFrame is the debugger program's main window: the script windows as
// tabs of an MDI area, the menus (the script menus while a script is open,
// the short ones while none is), the accelerators, the "Standard" tool bar
// and the user's own bars (customised with "Customize...", kept in the
// profile),
// the Output pane docked at the bottom and the status bar with the
// message, connection, debugging and lock-key panes. It only shows and
// forwards: a chosen command is emitted
// with its number (CommandTriggered), the commands' enabled and checked
// states follow one rule function (GetDebuggerCommandState) over the inputs
// the application provides, and the application decides what each command
// does. The states are shown again after every command and whenever the
// application asks (the link, the editors and the watch names change), so
// that assistive tools, which read and press menu items without opening
// the menus, find them current. A timer ticks every second (the state
// poll).
//
// The look (commands 210..220, "ApplicationLook" in the profile, 214 until
// one is chosen) is applied when the window is made and whenever one is
// chosen.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/shell/DebuggerCommands.h"
#include "qtcommon/LockKeyIndicators.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CChildFrame;
class CKelvanorScriptDebuggerView;
class CToolbarCustomizer;
class COutputWnd;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

/// The main window (see the file comment).
class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  /// The poll period of the timer.
  static constexpr int kTimerMs = 1000;
  /// The window's own title.
  static constexpr const char *kTitle = "Kelvanor Script Debugger";

  explicit CMainFrame(QWidget *parent = nullptr);
  ~CMainFrame() override;

  //===--- Commands -------------------------------------------------------===//

  /// Where the inputs of the command rules come from.
  void SetCommandInputsProvider(std::function<SDebuggerCommandInputs()> provider);
  /// Shows every command's state as the rules give it now.
  void UpdateCommandStates();
  /// Shows every command's state once the events queued now are handled
  /// (many requests make one update).
  void RequestCommandStates();
  /// The action of command \p id (null for an unknown number).
  QAction *Action(int id) const;
  /// The top menus shown while a script is open (\p scriptOpen) or not.
  const std::vector<QMenu *> &Menus(bool scriptOpen) const;
  /// Whether the script menus are shown now.
  bool ShowsScriptMenus() const { return m_scriptMenusShown; }
  /// The "Standard" tool bar.
  QToolBar *Toolbar() const { return m_toolbar; }
  /// The tool bars' customisation: their buttons, the user's bars.
  CToolbarCustomizer &Customizer() const { return *m_customizer; }
  /// "Customize...": opens the customisation dialog.
  void OpenCustomizeDialog();
  /// Asked before the window closes; false keeps it open.
  void SetCloseCheck(std::function<bool()> check) { m_canClose = std::move(check); }

  /// The recent files shown in the File menus, the newest first.
  void SetRecentFiles(const std::vector<std::string> &files);

  //===--- Panes ----------------------------------------------------------===//

  /// The connection pane's text; the pane is enabled while connected.
  void SetConnectionPane(const std::string &text, bool connected);
  QLabel *ConnectionPane() const { return m_connectionPane; }
  /// The debugging pane's text (whether the main program debugs scripts);
  /// hidden while \p text is empty.
  void SetDebuggingPane(const std::string &text);
  QLabel *DebuggingPane() const { return m_debuggingPane; }
  /// The pane of lock key \p key: "CAP", "NUM" or "SCRL" while the key is
  /// on, hidden where the desktop does not tell the key's state.
  QLabel *LockKeyPane(ELockKey key) const { return m_lockKeyPanes[size_t(key)]; }
  COutputWnd &OutputPane() const { return *m_output; }
  /// Moves the keyboard focus to the next (\p step 1) or previous (-1) pane:
  /// the active script, the Output pane.
  void CyclePane(int step);

  //===--- Script windows -------------------------------------------------===//

  QMdiArea *ScriptArea() const { return m_scripts; }
  /// Shows \p view in a new window titled \p title; activates it when
  /// \p activate, else the active window stays active.
  CChildFrame *AddScriptWindow(CKelvanorScriptDebuggerView *view, const std::string &title,
                               bool activate);
  /// The active script window and its view (null when none is open).
  CChildFrame *ActiveChild() const;
  CKelvanorScriptDebuggerView *ActiveView() const;
  void ActivateChild(CChildFrame *child);
  /// Shows the script menus when a script window is open, else the short
  /// ones, and the active script's title in the caption.
  void UpdateMenusAndTitle();

  /// Shows the window again when minimised (else shows it) and brings it to
  /// the front.
  void BringToFront();

  //===--- Look -----------------------------------------------------------===//

  /// Applies look \p id (210..220; any other number: Office 2007 in its
  /// colour style used last) and stores it as "ApplicationLook".
  void SetApplicationLook(int id);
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
  /// The bars' context menu: the bars and panes, then "Customize...".
  QMenu *createPopupMenu() override;

private:
  void CreateActions();
  QAction *AddCommand(int id, const QString &text, const QList<QKeySequence> &keys = {},
                      bool checkable = false);
  void CreateMenus();
  QMenu *FileMenu(bool scriptOpen);
  QMenu *ViewMenu(bool scriptOpen);
  QMenu *LookMenu(QMenu *view, bool withWindows7);
  QMenu *WindowMenu();
  void FillWindowList(QMenu *menu);
  void CreateToolbar();
  /// "Toolbars and Docking Windows": the bars, the Output pane,
  /// "Customize...".
  void FillBarList(QMenu *menu);
  void CreateStatusBar();
  void Trigger(int id);

  std::function<SDebuggerCommandInputs()> m_inputs;
  std::function<bool()> m_canClose;
  std::map<int, QAction *> m_actions;
  std::vector<QMenu *> m_scriptMenus;
  std::vector<QMenu *> m_shortMenus;
  std::vector<QMenu *> m_recentMenus;
  bool m_scriptMenusShown = false;
  /// The script window activated last (the area forgets it while the main
  /// window is not the active one).
  QPointer<QMdiSubWindow> m_current;
  QMdiArea *m_scripts = nullptr;
  COutputWnd *m_output = nullptr;
  QToolBar *m_toolbar = nullptr;
  CToolbarCustomizer *m_customizer = nullptr;
  QLabel *m_connectionPane = nullptr;
  QLabel *m_debuggingPane = nullptr;
  /// By ELockKey.
  std::array<QLabel *, CLockKeyIndicators::kKeyCount> m_lockKeyPanes{};
  QTimer *m_timer = nullptr;
  /// RequestCommandStates' update is due.
  bool m_statesDue = false;
  int m_applicationLook = 0;
  /// The Office 2007 colour style used last (an ELook).
  int m_office2007 = 0;
};
