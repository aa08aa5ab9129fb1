//===- MainFrame.h - The main window ----------------------------*- C++ -*-===//
//
// CMainFrame is the program's top-level window. It holds the menu bar, the
// accelerators, five dockable tool bars (three with combo boxes), the status
// bar with its panes and the application look, and it carries the commands
// of the shell: tool bar visibility and docking, process priority, start-up
// script, standby suppression, help and launching the script debugger. It
// turns the WebLink server's notices into boxes. The bars' buttons, the
// user's own bars and the bars' options are customised ("Customize...",
// CToolbarCustomizer) and kept in the profile.
//
// Every command number has one QAction (Action(id)); triggering it routes the
// command through the CCommandRouter to the view, the document, the frame or
// the application. The accelerators are the actions' shortcuts (Qt's
// standard keys where it has them), so the menus show them. Every action
// takes its state from its update function after every command, every
// message of the channel, every change of the document's state or of the
// system clipboard and every key, click and wheel turn (RequestUpdate), so
// that assistive tools, which read and press menu items without opening
// the menus, find it current; a menu also updates its actions before it
// opens. The boxes and panes follow with them, and the panes also while a
// run is active. A command refused in the current state says why in the
// status bar.
//
// Closing the window asks to save a modified net and stock first; Cancel
// keeps the program running.
//
// The centre shows the net canvas once SetView gave one; until then the net's
// name. Messages of the first view's channel come to HandleMessage: the
// frame's own (close, commands, WebLink notices) are handled here, the rest
// go to the view's handler; without a view, view updates are acknowledged to
// the waiting run.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/frame/CommandRouter.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/FrameRules.h"
#include "document/undo/ChangeNotifier.h"
#include "platform/MessageChannel.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CKelvanorDoc;
struct SMenuEntry;
class CMyMFCToolBar;
class CToolbarCustomizer;
class CPublisher;
class CWebLinkNoticeReporter;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;

/// The main window (see the file comment).
class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  /// The status pane that shows whether WebLink is on.
  static constexpr int kWebLinkPane = 107;
  explicit CMainFrame(CKelvanorDoc &doc, QWidget *parent = nullptr);
  ~CMainFrame() override;

  /// Handles one message of the first view's channel.
  void HandleMessage(SAppMessage &message);
  /// Shows the document's net name and file in the title (and in the centre
  /// while there is no view).
  void UpdateFromDocument();
  /// The document's net was replaced: title, states, DocumentReplaced.
  void AfterDocumentReplaced();

  //===--------------------------------------------------------------------===//
  // Commands
  //===--------------------------------------------------------------------===//

  /// The action of command number \p id (cmd:: in app/common/CommandIds.h), null
  /// for a number the main window does not know.
  QAction *Action(int id) const;
  /// The command routing; the view, the document and the application add
  /// their handlers here.
  CCommandRouter &Router() { return m_router; }
  /// Runs command \p id as its menu item would. False when no handler takes
  /// it or its update function disables it.
  bool RunCommand(int id);
  /// Gives every action the state of its update function.
  void UpdateAllCommands();
  /// The command of accelerator key \p key (a QKeyCombination as int), 0 for
  /// none.
  int AcceleratorCommand(int key) const;
  /// Updates the tool bars, boxes, panes and title once the events queued
  /// now are handled (many requests make one update).
  void RequestUpdate();
  /// Sets the idle work that runs with every such update while nothing runs
  /// (the application's structure analysis for the layer display).
  void SetIdleWork(std::function<void()> work) { m_idleWork = std::move(work); }

  //===--------------------------------------------------------------------===//
  // Files
  //===--------------------------------------------------------------------===//

  /// Opens net file \p path as "Open..." does after its chooser: the save
  /// question, the file read, the recent-file list and the title.
  bool OpenNetFile(const std::string &path);
  /// Closes the window without the save questions (termination signals):
  /// the document ends without questions (CKelvanorDoc::EndWithoutQuestions)
  /// with exit status \p exitCode.
  void CloseWithoutQuestions(int exitCode = 0);

  //===--------------------------------------------------------------------===//
  // Bars
  //===--------------------------------------------------------------------===//

  /// Tool bar \p index (EToolbar), null out of range.
  CMyMFCToolBar *Toolbar(int index) const;
  /// The combo box that replaces tool bar button \p id (cmd::kRelationCombo,
  /// cmd::kTeacherCombo, cmd::kScriptCombo), null for another number.
  QComboBox *ComboBox(int id) const;
  QComboBox *RelationCombo() const;
  QComboBox *TeacherCombo() const;
  QComboBox *ScriptCombo() const;
  /// The status pane of \p id (106, 104, 105, 102, 59142, 101, and the
  /// lock-key panes 59137 and 59138, hidden where the keys' state is not
  /// known), null for another id.
  QLabel *StatusPane(int id) const;
  /// Sets the function that gives status pane \p id its text on idle.
  void SetPaneText(int id, std::function<std::string()> text);
  /// Refreshes every command's state (menus and bars), the boxes and the
  /// status panes.
  void UpdateBarsAndPanes();
  /// Refreshes the status panes' texts.
  void UpdatePanes();
  /// "Dock and Show all Toolbars": every bar visible and docked at the top,
  /// "Basic + Edit", "Scripting", "View" in the first row and "Operate",
  /// "Connect" in the second, where the window is wide enough for them;
  /// in more rows (ToolbarArrangements) where it is not.
  void DockAndShowAllToolbars();
  /// The rows the five bars stand in at the top, or nothing when one of
  /// them is hidden, floating or elsewhere, or a bar of the user's stands
  /// at the top too.
  ToolbarRows CurrentToolbarRows() const;
  /// The bars' customisation: their buttons, the user's bars, the dialog.
  CToolbarCustomizer &Customizer() const { return *m_customizer; }
  /// Stores the bars' layout in the profile / puts the stored one back.
  void SaveBarState();
  bool RestoreBarState();

  //===--------------------------------------------------------------------===//
  // Look, hosts and hooks
  //===--------------------------------------------------------------------===//

  /// Applies look command \p command (33127..33138) and stores it in the
  /// profile.
  void OnApplicationLook(int command);
  /// The look command in use.
  int ApplicationLook() const { return m_look; }

  /// Puts \p view in the centre; messages the frame does not handle itself
  /// go to \p handler.
  void SetView(QWidget *view, std::function<void(SAppMessage &)> handler);

  /// The start-up script dialog: shown with the path and flag, true on OK
  /// with both changed in place.
  using StartupScriptDialog = std::function<bool(QWidget *parent, std::string &path, bool &enabled)>;
  void SetStartupScriptDialog(StartupScriptDialog dialog) { m_startupScriptDialog = std::move(dialog); }
  /// Whether the script debugger program is connected through the link.
  void SetDebuggerConnectedQuery(std::function<bool()> query) { m_debuggerConnected = std::move(query); }
  /// The lesson editor's window that follows minimising and restoring.
  void SetLessonEditorWindow(SLessonEditorWindow editor) { m_lessonEditor = std::move(editor); }
  /// The lesson editor was restored on its own: a later restore of the main
  /// window does not restore it again.
  void ForgetLessonEditorMinimised() { m_lessonFollower.Forget(); }
  /// Whether the main window minimised the lesson editor and will restore it.
  bool IsLessonEditorMinimisedByFrame() const { return m_lessonFollower.IsMinimisedByFrame(); }
  /// Tells the document's tool tips for the commands it knows.
  void SetToolTipProvider(std::function<bool(int id, std::string &text)> provider);

  /// The WebLink notices: status bar, notice list and their box.
  CWebLinkNoticeReporter &WebLinkNotices() const { return *m_webLinkNotices; }
  /// Reports WebLink notice \p code from \p publisher (null: none) without
  /// blocking the window; the codes 3 to 7 take their host off the
  /// publisher's queue, 1 and 2 (nothing to report) leave it.
  void OnPublisherNotify(int code, CPublisher *publisher);

Q_SIGNALS:
  /// The document holds another net ("New", "Open...", a recent file, a
  /// dropped file): its teacher list was read again.
  void DocumentReplaced();
  /// The window has closed (its close was not cancelled): the program ends,
  /// whatever other windows are open.
  void Closed();

protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  QMenu *createPopupMenu() override;

private:
  void CreateActions();
  void CreateMenus();
  QMenu *BuildMenu(QMenu *menu, const SMenuEntry &popup);
  void FillRecentFiles(QMenu *menu);
  void CreateToolbars();
  /// The box of tool bar command \p id, \p width pixels wide.
  void CreateToolbarCombo(int id, int width, QWidget *bar);
  /// "Customize...": the customisation dialog.
  void OnCustomize();
  /// Docks the tool bars at the top in \p rows.
  void DockToolbarsInRows(const ToolbarRows &rows);
  /// While the bars stand in one of the window's arrangements, docks them
  /// in the one that fits the window's width (so that every button shows).
  void FitToolbarRows();
  /// Docks the bars, now in \p current, in the arrangement that fits the
  /// window's width, the tool bar boxes of a row narrower where it does not
  /// fit otherwise (down to ToolbarComboLeastWidth).
  void DockToolbarsToFit(const ToolbarRows &current);
  void CreateStatusBar();
  void AddFrameCommands();
  void UpdateMenu(QMenu *menu);
  void UpdateAction(QAction *action);
  void ToggleToolbar(int index);
  void OnProcessPriority();
  void OnStartupScript();
  void OnStandbySuppression();
  void OnLaunchScriptDebugger();
  void OnHelp(unsigned context);
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave(bool saveAs);
  void OnAbout();
  void OnReactivateHints();
  /// F6 / Shift+F6: the keyboard focus goes to the next (\p step 1) or
  /// previous (-1) pane of the window: the canvas and the tool bar boxes.
  void MoveFocusToPane(int step);
  /// Shows in the status bar why command \p id did not run.
  void ShowRefusal(int id, const SCommandState &state);
  /// A command ran: the refusal shown before it goes, unless another text
  /// took its place.
  void ClearRefusal();
  /// The deferred update of RequestUpdate.
  void RunRequestedUpdate();
  void FillToolbarList(QMenu *menu);

  CKelvanorDoc &m_doc;
  CCommandRouter m_router;
  std::map<int, QAction *> m_actions;
  std::map<int, int> m_accelerators;
  std::vector<CMyMFCToolBar *> m_toolbars;
  std::map<int, QComboBox *> m_combos;
  /// The boxes' actions, which the bars show.
  std::map<int, QAction *> m_comboActions;
  CToolbarCustomizer *m_customizer = nullptr;
  std::map<int, QLabel *> m_panes;
  std::map<int, std::function<std::string()>> m_paneTexts;
  QLabel *m_netName = nullptr;
  QWidget *m_view = nullptr;
  std::function<void(SAppMessage &)> m_viewHandler;
  /// Refreshes the panes while a run is active.
  QTimer *m_runPanes = nullptr;
  bool m_updateRequested = false;
  /// FitToolbarRows is due after the window's layout follows a resize.
  bool m_fitToolbarsDue = false;
  std::function<void()> m_idleWork;
  std::vector<std::pair<CChangeNotifier *, size_t>> m_subscriptions;
  int m_look = 0;
  int m_office2007 = 0;
  CWebLinkNoticeReporter *m_webLinkNotices = nullptr;
  CLessonEditorFollower m_lessonFollower;
  SLessonEditorWindow m_lessonEditor;
  StartupScriptDialog m_startupScriptDialog;
  std::function<bool()> m_debuggerConnected;
  std::function<bool(int, std::string &)> m_toolTips;
  /// The refusal the status bar shows, empty for none.
  QString m_refusal;
};
