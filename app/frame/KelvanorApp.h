//===- KelvanorApp.h - The main program's application object ----*- C++ -*-===//
//
// CKelvanorApp starts the program (InitInstance), runs its idle work and ends
// it (ExitInstance) in a fixed order. It owns the program's folders, the tool
// windows' stored rectangles, the priority index, the start-up script
// setting, the net stock, the WebLink interface, the settings file
// (LoadSettings and SaveSettings, KelvanorAppSettings.cpp) and the document
// with its main window.
//
// Folders on Linux: the user data folder is $XDG_DATA_HOME/Kelvanor with the
// subfolder "Config"; the documents folder is the user's documents folder
// and the working folder "Kelvanor" below it; the program folder is the
// executable's. No folder step changes the process's current folder except
// SetWorkingFolder.
//
// Scripting: start-up creates the script engine with the whole script API;
// the command line's "/C" only checks its script and ends the program, "/S"
// queues its script as a run that ends the program when it fails, otherwise
// an enabled start-up script runs; then remote scripting starts when it is
// switched on (the runs: CScriptRunCommands of the main window's wiring).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/frame/StartupCommandLine.h"
#include "core/HostAddress.h"
#include "platform/DrawContext.h"

#include <functional>
#include <memory>
#include <new>
#include <string>

class CArchive;
class CExtInterface;
class CKelvanorDoc;
class CMainFrame;
class CMainFrameWiring;
class CMessagePump;
class CNetStock;
class IUiService;
class CQtUiService;

/// Shows hint \p hint with \p argument (the folder of hint 14) and answers
/// whether the user chose Yes (or OK).
using HintPresenter = std::function<bool(int hint, const std::string &argument)>;

/// The main program's application object (see the file comment).
class CKelvanorApp {
public:
  CKelvanorApp();
  ~CKelvanorApp();
  CKelvanorApp(const CKelvanorApp &) = delete;
  CKelvanorApp &operator=(const CKelvanorApp &) = delete;

  /// The running program's application object; null before one is built.
  static CKelvanorApp *GetInstance();

  //===--------------------------------------------------------------------===//
  // Start-up and shut-down (KelvanorAppStartup.cpp)
  //===--------------------------------------------------------------------===//

  /// Starts the program with what its command line asks for (\p startup);
  /// needs a QApplication. False ends the program (ExitInstance still runs).
  bool InitInstance(const SStartupCommand &startup);
  /// Shuts the program down; returns the exit code.
  int ExitInstance();
  /// Idle work: re-analyses the net for the layer display when nothing runs
  /// (a net of kLongAnalysisLinks links or more beside the event loop,
  /// CKelvanorDoc::RunLongWork).
  bool OnIdle(long count);
  /// See OnIdle.
  static constexpr size_t kLongAnalysisLinks = 250000;
  /// The exit code a false InitInstance stands for (for compile-only: 0
  /// when the script built, 1 when not).
  int GetStartupExitCode() const { return m_startupExitCode; }
  /// The exit code once the main window has closed: 1 after a failed run
  /// that nobody watched, else 0.
  int GetExitCode() const;
  /// SIGTERM, SIGINT or SIGHUP: a running script ends as failed
  /// ("terminated", in its result file; so does the run of an unattended
  /// program's command line that has not started yet), open modal boxes
  /// close, and the main window closes without questions. A start-up that
  /// is still going on starts nothing more.
  void EndOnTerminationSignal();
  /// Whether the program was started to run ("/S") or check ("/C") a script
  /// unattended: no start-up question waits for an answer then.
  bool IsUnattended() const { return m_unattended; }
  /// \p text, a question answered or a message passed over because nobody
  /// watches, goes to the trace window and the result file.
  void NoteUnattended(const std::string &text);

  /// The start-up hints 5, 6, 0, 1 and 10, each when its condition holds
  /// and it is not suppressed; answers change the settings as the hints
  /// ask.
  void ShowStartupHints();
  /// Makes sure the scripted-elements object exists and, when scripted
  /// elements are enabled with a file, compiles them; true otherwise.
  bool PrepareScriptedElements();
  /// Posts \p message (wParam \p wParam, lParam 0) to the first view.
  void PostMessageToView(unsigned message, intptr_t wParam);

  /// The update service asks whether the program may end: true without an
  /// application object, else true when the document is not modified.
  static bool CanShutDownForUpdate();
  /// The update service asks the program to end: closes the main window
  /// (nothing without an application object). Ends no other process.
  static void OnUpdateShutdownRequest();

  //===--------------------------------------------------------------------===//
  // Folders and process (KelvanorApp.cpp)
  //===--------------------------------------------------------------------===//

  /// Fills the folder members and creates the missing data folders (the user
  /// data folder, its "Config" and the common data folder). Never changes
  /// the current folder.
  void FindFolders();
  /// Makes the working folder the current folder. When it does not exist,
  /// hint 14 asks whether to create it (Yes: created, the current folder
  /// stays); suppressed or No: the documents folder takes the place of the
  /// working, net, lesson, script, remote-script and code output folders.
  /// An unattended start creates it without asking (as Yes) and notes it.
  void SetWorkingFolder();
  /// Gives the process the priority of \p index (see ProcessPriority.h);
  /// on success stores the index and returns true. An index outside 0..5
  /// applies normal priority and is stored as it is.
  bool SetProcessPriority(int index);
  /// SetProcessPriority for the priority dialog: a refusal shows "Unable to
  /// set the process priority!\r\nOperating System refused the request."
  /// (caption "Error").
  bool ChangeProcessPriority(int index, IUiService &ui);

  //===--------------------------------------------------------------------===//
  // Settings file (KelvanorAppSettings.cpp)
  //===--------------------------------------------------------------------===//

  /// Reads Settings.cfg (the user's, else the program folder's copy, which
  /// is then written as the user's). True when a file was read to its end.
  /// A damaged file: the priority index becomes 1 and the file is rewritten
  /// from what was read plus the built-in values; false. Errors other than
  /// archive errors (an element array shorter than three) pass on.
  bool LoadSettings();
  /// Writes Settings.cfg safely (a temporary file replaces the old one only
  /// when complete). False when it cannot be written.
  bool SaveSettings();
  /// "<user data folder>/Config/Settings.cfg".
  std::string GetSettingsPath() const;
  /// Whether the last LoadSettings asks the main window to dock and show
  /// all tool bars (files of versions 11 to 32).
  bool IsToolbarDockingDue() const { return m_dockToolbarsDue; }

  //===--------------------------------------------------------------------===//
  // Application commands (KelvanorAppCommands.cpp)
  //===--------------------------------------------------------------------===//

  /// "Reset to default settings...": after the question, deletes the
  /// settings file; from then on nothing is saved at exit and the command
  /// is disabled. A file that cannot be deleted is reported and changes
  /// nothing.
  void OnResetToDefaultSettings();
  bool OnUpdateResetToDefaultSettings() const { return !m_settingsReset; }
  /// "Check For Updates": the program is updated by the system's package
  /// manager; no update feed is configured, which the box says.
  static void OnCheckForUpdates();
  /// "Enable Automatic Search for Updates": switches automatic checks on, or
  /// off after the question (kept in the profile).
  static void OnAutomaticUpdateSearch();
  /// Whether automatic checks are on (the command's check mark).
  static bool IsAutomaticUpdateSearchOn();

  //===--------------------------------------------------------------------===//
  // Members
  //===--------------------------------------------------------------------===//

  // Stored screen rectangles of the tool windows.
  CRect m_lessonEditorRect;
  CRect m_netErrorViewerRect;
  CRect m_patternErrorViewerRect;
  CRect m_traceWindowRect;
  CRect m_externalNeuronsRect;
  CRect m_activeConnectionsRect;
  CRect m_spareRect;
  CRect m_multithreadingRect;

  int m_coreCount = 1;
  std::string m_userDataFolder;
  std::string m_commonDataFolder;
  std::string m_documentsFolder;
  std::string m_workingFolder;
  std::string m_netFolder;
  std::string m_lessonFolder;
  std::string m_scriptFolder;
  std::string m_programFolder;
  std::string m_debuggerFolder;

  CKelvanorDoc *m_document = nullptr;
  int m_priorityIndex = 1;
  std::string m_startupScriptPath;
  bool m_startupScriptEnabled = false;
  std::unique_ptr<CNetStock> m_netStock;
  bool m_captureBestNet = false;
  bool m_settingsReset = false;
  int m_applicationLook = 0;

  /// The primary screen's size for fitting the stored rectangles; 0 x 0:
  /// unknown, the rectangles stay as read.
  CSize m_screenSize;
  /// Shows the hints; null: CDontShowAgainDlg.
  HintPresenter m_hintPresenter;
  /// The WebLink server address while no WebLink interface exists.
  CHostAddress m_serverAddressFallback;

  /// The main window; null before InitInstance made it.
  CMainFrame *GetMainFrame() const { return m_mainFrame.get(); }
  /// What InitInstance wired to the main window (its script runs, viewers
  /// and the like); null before.
  CMainFrameWiring *GetWiring() const { return m_wiring.get(); }

private:
  /// The WebLink server address the settings file reads and writes.
  CHostAddress &ServerAddress();
  /// Shows \p hint; in an unattended start it is not shown, the answer is
  /// No (or OK) and a note says so.
  bool ShowHint(int hint, const std::string &argument = {});
  /// The fields of the settings file (see LoadSettings, SaveSettings).
  void ReadSettings(CArchive &ar);
  void WriteSettings(CArchive &ar);
  /// Opens the net file of the command line, or starts a new net. In an
  /// unattended start a net that cannot be opened is noted (as every box
  /// is) and start-up goes on with a new net.
  void OpenStartupNet(const std::string &netFile);
  /// The start-up of an unattended program is over (see
  /// m_startingUnattended).
  void EndUnattendedStart();
  /// The scripting steps of the command line and the start-up script: false
  /// when scripted elements failed, or the script could not be queued or
  /// started.
  bool RunStartupScripts(const SStartupCommand &command);

  std::unique_ptr<CExtInterface> m_extInterface;
  std::unique_ptr<CKelvanorDoc> m_ownedDocument;
  std::unique_ptr<CMainFrame> m_mainFrame;
  std::unique_ptr<CMainFrameWiring> m_wiring;
  std::unique_ptr<CMessagePump> m_messagePump;
  std::unique_ptr<CQtUiService> m_uiService;
  IUiService *m_previousUiService = nullptr;
  std::new_handler m_previousNewHandler = nullptr;
  bool m_dockToolbarsDue = false;
  int m_startupExitCode = 0;
  /// Started with "/S" or "/C": nobody answers questions.
  bool m_unattended = false;
  /// Start-up of an unattended program is going on: every question is
  /// answered without a window.
  bool m_startingUnattended = false;
  /// A termination signal came (see EndOnTerminationSignal): a start-up
  /// that is still going on starts nothing more.
  bool m_terminated = false;
};
