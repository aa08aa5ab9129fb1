//===- KelvanorScriptDebuggerApp.h - The script debugger program -*- C++ -*-===//
//
// CKelvanorScriptDebuggerApp is the debugger program's application object:
// it finds the folders, reads and writes the settings file, creates the
// main window and the link to the main program (CDebuggerLink), keeps the
// open scripts with their windows, and carries out every command of the
// menus, keys and tool bar (one handler per command number) and every
// notice of the link (the WM_APP_DBG_* messages of its channel).
//
// Start-up (InitInstance), in order: the profile; the main window; the link
// objects; the folders (created, never entered); the settings file (the
// watch names go into the watch grid); the command line (a script to open,
// else a new one); the window shown, with one WM_APP_DBG_SESSION_ENDED
// posted to it; the link started (the program runs on without a link when
// that fails). ExitInstance stops the link. The settings are written when
// the main window closes.
//
// A script is found by its path byte for byte; a notice for a script that
// is not open opens it (a breakpoint notice without making it the active
// window). Every handler uses the first window of a script.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/link/DebuggerLink.h"
#include "debugger/shell/BreakpointSync.h"
#include "debugger/shell/DebuggerCommands.h"
#include "debugger/shell/DebuggerFolders.h"
#include "debugger/shell/DebuggerSettings.h"
#include "platform/MessageChannel.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CChildFrame;
class CKelvanorScriptDebuggerDoc;
class CKelvanorScriptDebuggerView;
class CMainFrame;
class CMessagePump;
class QsciPrinter;
struct SScriptPos;
struct SWatchValue;

/// The debugger program's application object (see the file comment).
class CKelvanorScriptDebuggerApp {
public:
  CKelvanorScriptDebuggerApp();
  ~CKelvanorScriptDebuggerApp();

  CKelvanorScriptDebuggerApp(const CKelvanorScriptDebuggerApp &) = delete;
  CKelvanorScriptDebuggerApp &operator=(const CKelvanorScriptDebuggerApp &) = delete;

  /// Start-up (see the file comment); \p arguments: the command line without
  /// the program's name. False ends the program.
  bool InitInstance(const std::vector<std::string> &arguments);
  /// Stops the link. Returns the exit code.
  int ExitInstance();

  /// The folders of the program running from \p programFolder (the
  /// executable's folder when empty); creates the data folders.
  void FindFolders(const std::string &programFolder = {});
  const SDebuggerFolders &GetFolders() const { return m_folders; }
  /// Reads the settings file into the program's settings: the line-number
  /// flag, the pipe host, the watch names, "Auto Enable Debugger". A file
  /// that is cut short or damaged leaves what was read before the fault.
  /// False when the file is missing or damaged.
  bool LoadSettings();
  /// Writes the settings file (when the main window closes).
  bool SaveCustomState();
  /// Writes the settings file when the settings differ from what was last
  /// read or written (the one-second timer), so that a change outlives a
  /// program that does not close cleanly. True when nothing had to be
  /// written or the write succeeded.
  bool SaveSettingsWhenChanged();
  /// The settings as the program holds them now.
  SDebuggerSettings GetSettings();
  /// The watch names (of the watch grid).
  std::vector<std::string> GetWatchNames() const;

  //===--- Commands -------------------------------------------------------===//

  /// What the command rules look at now.
  SDebuggerCommandInputs GetCommandInputs();
  /// The state of command \p id now.
  SDebuggerCommandState GetCommandState(int id);
  /// Carries out command \p id when it is enabled; false when it is not (or
  /// has no handler).
  bool RunCommand(int id);
  /// Whether command \p id has a handler.
  bool HasCommandHandler(int id) const { return m_handlers.count(id) != 0; }

  // The application's commands.
  void OnFileNew();
  void OnFileOpen();
  void OnOpenRecentFile(int index);
  void OnFilePrintSetup();
  void OnAppAbout();
  void OnSetupConnection();
  void OnLaunchKelvanor();
  void OnAutoEnable();
  void OnEnableDebugger();

  // The frame's debug commands.
  /// Run/Continue: starts the active script, or continues a halted run.
  void OnRunContinue();
  /// Compile Script.
  void OnCompile();
  void OnRemoveAllBreakpoints();
  void OnDisplayLineNumbers();

  /// Opens the script \p name (a path, relative to the current folder or
  /// absolute) in a window of its own, or activates the window showing it;
  /// false (after telling the user) when it cannot be read.
  bool OpenDocumentFile(const std::string &name);
  /// Saves \p doc (asking for a name when it has none or \p saveAs); false
  /// when cancelled or when it cannot be written (the user is told).
  bool SaveDocument(CKelvanorScriptDebuggerDoc &doc, bool saveAs);

  //===--- Scripts and their windows --------------------------------------===//

  CDebuggerLink &Link() { return *m_link; }
  CMainFrame *GetMainFrame() const { return m_mainFrame.get(); }
  CMessageChannel &FrameChannel() { return m_frameChannel; }
  /// The open scripts, in the order they were opened.
  std::vector<CKelvanorScriptDebuggerDoc *> Documents() const;
  /// The script whose path equals \p path byte for byte; null when none.
  CKelvanorScriptDebuggerDoc *FindDocument(const std::string &path) const;
  /// The first window's view of \p doc (null when it has none).
  CKelvanorScriptDebuggerView *FirstView(const CKelvanorScriptDebuggerDoc &doc) const;
  /// Every view of \p doc, the first one first.
  std::vector<CKelvanorScriptDebuggerView *> Views(const CKelvanorScriptDebuggerDoc &doc) const;
  /// The window of \p view.
  CChildFrame *ChildOf(const CKelvanorScriptDebuggerView *view) const;
  /// The view of the script \p path: the open one, or the script opened
  /// (made the active window when \p activate). Null when it cannot be
  /// opened.
  CKelvanorScriptDebuggerView *FindOrOpenScript(const std::string &path, bool activate);
  /// Opens another window of the active script.
  void OnNewWindow();

  /// A notice of the link on the GUI thread (the WM_APP_DBG_* messages).
  void OnFrameMessage(SAppMessage &message);

private:
  /// An open script and its windows (the first one is its first view).
  struct SScript {
    std::unique_ptr<CKelvanorScriptDebuggerDoc> doc;
    std::vector<QPointer<CChildFrame>> windows;
    /// The lines at which the main program holds its breakpoints.
    CBreakpointSync breakpoints;
    /// The text was edited while the current run goes on, and whether a
    /// halt said so.
    bool editedInRun = false;
    bool toldEdited = false;
  };

  /// Creates the main window and wires it to the commands.
  void CreateMainFrame();
  /// Fills the command table.
  void RegisterCommands();
  /// Processes the command line; false when a script named there cannot be
  /// opened.
  bool ProcessCommandLine(const std::vector<std::string> &arguments);
  /// Opens \p name (see OpenDocumentFile) and answers its first view.
  CKelvanorScriptDebuggerView *OpenScript(const std::string &name, bool activate);
  /// Shows \p doc in a window and keeps it while it has windows.
  CKelvanorScriptDebuggerView *AddDocument(std::unique_ptr<CKelvanorScriptDebuggerDoc> doc,
                                           bool activate);
  /// Adds a window of \p script (sharing the first view's text when there
  /// is one).
  CKelvanorScriptDebuggerView *AddWindow(SScript &script, bool activate);
  SScript *ScriptOf(const CKelvanorScriptDebuggerDoc &doc);
  /// Forgets windows that are gone, and scripts without windows.
  void DropClosedWindows();
  /// Whether \p child may close (the last window of a modified script asks
  /// to save it).
  bool CanCloseWindow(CChildFrame *child);
  /// Whether the program may end (every modified script is asked about).
  bool CanCloseAll();
  /// Asks whether to save the modified \p doc; false for Cancel or a failed
  /// save.
  bool SaveModified(CKelvanorScriptDebuggerDoc &doc);
  /// The windows' titles of \p script (with a '*' while it is modified).
  void UpdateTitles(SScript &script);
  /// Makes the main program's breakpoints of \p doc those its editors mark
  /// (after F9, or an edit that moved or removed breakpoints).
  void SyncBreakpoints(CKelvanorScriptDebuggerDoc &doc);

  /// Starts (\p run) or compiles the active script: empties the Build list,
  /// saves a modified script, sends its path.
  void StartActiveScript(bool run);
  /// Runs \p action on the active view, if any.
  void WithActiveView(const std::function<void(CKelvanorScriptDebuggerView &)> &action);
  /// Writes \p text to \p path (see SaveDocument); \p failure says why not.
  bool WriteInBackground(const std::string &path, std::string_view text, std::string &failure);

  // The link's notices.
  void OnSessionStarted();
  void OnHalted();
  void RemoveCurrentLineMarkers();
  void OnBreakpointAdded(const SScriptPos &position);
  void OnBreakpointRemoved(const SScriptPos &position);
  void OnBreakpointMoved(const SScriptPos &from, const SScriptPos &to);
  void OnValue(const SWatchValue &value);
  void OnGoToLine(const SScriptPos &position);

  /// The connection pane and the commands from the link state.
  void ShowLinkState();
  /// The one-second timer: the state poll.
  void OnTimer();

  CMessageChannel m_frameChannel;
  SDebuggerFolders m_folders;
  std::vector<std::string> m_watchNames;
  /// The settings as last read from or written to the file.
  SDebuggerSettings m_savedSettings;
  std::unique_ptr<CMainFrame> m_mainFrame;
  std::unique_ptr<CMessagePump> m_pump;
  std::unique_ptr<CDebuggerLink> m_link;
  std::unique_ptr<QsciPrinter> m_printer;
  /// A big script is being written (see WriteInBackground); the window is
  /// closed after it when the close came meanwhile.
  bool m_saving = false;
  bool m_closeAfterSave = false;
  std::vector<SScript> m_scripts;
  std::map<int, std::function<void()>> m_handlers;
  int m_untitledCount = 0;
};
