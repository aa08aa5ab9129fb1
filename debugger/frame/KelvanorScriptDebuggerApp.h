//===- KelvanorScriptDebuggerApp.h - The script debugger program -*- C++ -*-===//
//
// CKelvanorScriptDebuggerApp is the debugger program's application object:
// it finds the folders, reads and writes the settings file, creates the
// main window and the link to the main program (CDebuggerLink), opens the
// scripts of the command line, and carries out the application's commands
// (New, Open, the recent files, Print Setup, About, Setup Debugger
// Connection, Launch Kelvanor, Auto Enable Debugger, Enable Debugger).
//
// Start-up (InitInstance), in order: the profile; the main window; the link
// objects; the folders (created, never entered); the settings file; the
// command line (a script to open, else a new one); the window shown, with
// one WM_APP_DBG_SESSION_ENDED posted to it; the link started (the program
// runs on without a link when that fails). ExitInstance stops the link.
// The settings are written when the main window closes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/link/DebuggerLink.h"
#include "debugger/shell/DebuggerCommands.h"
#include "debugger/shell/DebuggerFolders.h"
#include "debugger/shell/DebuggerSettings.h"
#include "platform/MessageChannel.h"

#include <memory>
#include <string>
#include <vector>

class CKelvanorScriptDebuggerDoc;
class CMainFrame;
class CMessagePump;
class QPrinter;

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
  /// The settings as the program holds them now.
  SDebuggerSettings GetSettings();
  /// The watch names read from the settings file (until the watch grid
  /// takes them).
  const std::vector<std::string> &GetWatchNames() const { return m_watchNames; }

  /// The state of command \p id now.
  SDebuggerCommandState GetCommandState(int id);
  /// Carries out command \p id when it is enabled; false when it is not.
  bool RunCommand(int id);

  // The commands.
  void OnFileNew();
  void OnFileOpen();
  void OnOpenRecentFile(int index);
  void OnFilePrintSetup();
  void OnAppAbout();
  void OnSetupConnection();
  void OnLaunchKelvanor();
  void OnAutoEnable();
  void OnEnableDebugger();

  /// Opens the script \p name (a path, relative to the current folder or
  /// absolute) in a window of its own; false (after telling the user) when
  /// it cannot be read.
  bool OpenDocumentFile(const std::string &name);

  CDebuggerLink &Link() { return *m_link; }
  CMainFrame *GetMainFrame() const { return m_mainFrame.get(); }
  CMessageChannel &FrameChannel() { return m_frameChannel; }
  const std::vector<std::unique_ptr<CKelvanorScriptDebuggerDoc>> &Documents() const {
    return m_documents;
  }

private:
  /// Creates the main window and wires it to the commands.
  void CreateMainFrame();
  /// Processes the command line; false when a script named there cannot be
  /// opened.
  bool ProcessCommandLine(const std::vector<std::string> &arguments);
  /// Shows \p doc in a window and keeps it while the window lives.
  void AddDocument(std::unique_ptr<CKelvanorScriptDebuggerDoc> doc);
  /// A notice of the link on the GUI thread.
  void OnFrameMessage(SAppMessage &message);
  /// The connection pane and the commands from the link state.
  void ShowLinkState();
  /// The one-second timer: the state poll.
  void OnTimer();

  CMessageChannel m_frameChannel;
  SDebuggerFolders m_folders;
  std::vector<std::string> m_watchNames;
  std::unique_ptr<CMainFrame> m_mainFrame;
  std::unique_ptr<CMessagePump> m_pump;
  std::unique_ptr<CDebuggerLink> m_link;
  std::unique_ptr<QPrinter> m_printer;
  std::vector<std::unique_ptr<CKelvanorScriptDebuggerDoc>> m_documents;
  int m_untitledCount = 0;
};
