//===- KelvanorScriptDebuggerApp.cpp - The script debugger program --------===//

#include "debugger/frame/KelvanorScriptDebuggerApp.h"

#include "debugger/dialogs/AboutDlg.h"
#include "debugger/dialogs/SetupConnectionDlg.h"
#include "debugger/frame/DebuggerProfile.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/link/KelvanorRemote.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debugger/shell/KelvanorLaunch.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "platform/AppMessages.h"
#include "platform/LaunchProcess.h"
#include "platform/ProgramFolders.h"
#include "platform/UiService.h"
#include "qtcommon/MessagePump.h"

#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

CKelvanorScriptDebuggerApp::CKelvanorScriptDebuggerApp() = default;

CKelvanorScriptDebuggerApp::~CKelvanorScriptDebuggerApp() {
  ExitInstance();
  // The windows go before the documents they show.
  m_mainFrame.reset();
}

//===----------------------------------------------------------------------===//
// Start-up and shut-down
//===----------------------------------------------------------------------===//

bool CKelvanorScriptDebuggerApp::InitInstance(const std::vector<std::string> &arguments) {
  CreateMainFrame();
  m_link = std::make_unique<CDebuggerLink>(m_frameChannel);
  // A halt brings the window to the front before the halt is shown: the
  // call is queued to the GUI thread ahead of the notice. The link stops
  // before the window goes.
  CMainFrame *frame = m_mainFrame.get();
  m_link->Remote().SetRaiseWindow([frame] {
    QMetaObject::invokeMethod(frame, [frame] { frame->BringToFront(); }, Qt::QueuedConnection);
  });
  FindFolders();
  try {
    LoadSettings();
  } catch (const std::exception &) {
    // Start with what was read.
  }
  if (!ProcessCommandLine(arguments))
    return false;
  m_mainFrame->show();
  m_frameChannel.Post(WM_APP_DBG_SESSION_ENDED);
  // Without a link the program still edits scripts.
  m_link->Start();
  ShowLinkState();
  return true;
}

int CKelvanorScriptDebuggerApp::ExitInstance() {
  if (m_link)
    m_link->Stop();
  return 0;
}

void CKelvanorScriptDebuggerApp::CreateMainFrame() {
  m_mainFrame = std::make_unique<CMainFrame>();
  m_pump = std::make_unique<CMessagePump>(
      m_frameChannel, [this](SAppMessage &message) { OnFrameMessage(message); });
  CMainFrame *frame = m_mainFrame.get();
  frame->SetCommandStateProvider([this](int id) { return GetCommandState(id); });
  frame->SetRecentFiles(LoadRecentScripts());
  QObject::connect(frame, &CMainFrame::CommandTriggered, frame, [this](int id) { RunCommand(id); });
  QObject::connect(frame, &CMainFrame::FilesDropped, frame,
                   [this](const std::vector<std::string> &paths) {
                     for (const std::string &path : paths)
                       OpenDocumentFile(path);
                   });
  QObject::connect(frame, &CMainFrame::Closing, frame, [this] { SaveCustomState(); });
  QObject::connect(frame, &CMainFrame::TimerTick, frame, [this] { OnTimer(); });
}

bool CKelvanorScriptDebuggerApp::ProcessCommandLine(const std::vector<std::string> &arguments) {
  // The first argument that is not an option names a script to open.
  auto script = std::find_if(arguments.begin(), arguments.end(), [](const std::string &argument) {
    return !argument.empty() && argument.front() != '-';
  });
  if (script == arguments.end()) {
    OnFileNew();
    return true;
  }
  return OpenDocumentFile(*script);
}

//===----------------------------------------------------------------------===//
// Folders and settings
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerApp::FindFolders(const std::string &programFolder) {
  m_folders = FindDebuggerFolders(programFolder.empty() ? GetProgramFolder() : programFolder);
  // The folders are made, not entered: relative paths of the command line
  // stay relative to the folder the program was started in.
  CreateDebuggerFolders(m_folders);
}

SDebuggerSettings CKelvanorScriptDebuggerApp::GetSettings() {
  SDebuggerSettings settings;
  settings.showLineNumbers = g_showLineNumbers;
  settings.pipeHost = m_link ? m_link->PipeClient().GetHost() : std::string();
  settings.watchNames = m_watchNames;
  settings.autoEnable = m_link ? m_link->State().GetAutoEnable() : true;
  return settings;
}

bool CKelvanorScriptDebuggerApp::LoadSettings() {
  SDebuggerSettings settings = GetSettings();
  const bool read = LoadDebuggerSettings(m_folders.SettingsPath(), settings);
  // What was read before a fault counts; the rest keeps its value.
  g_showLineNumbers = settings.showLineNumbers;
  m_watchNames = settings.watchNames;
  if (m_link) {
    m_link->PipeClient().SetHost(settings.pipeHost);
    m_link->State().SetAutoEnable(settings.autoEnable);
  }
  return read;
}

bool CKelvanorScriptDebuggerApp::SaveCustomState() {
  return SaveDebuggerSettings(m_folders.SettingsPath(), GetSettings());
}

//===----------------------------------------------------------------------===//
// Commands
//===----------------------------------------------------------------------===//

SDebuggerCommandState CKelvanorScriptDebuggerApp::GetCommandState(int id) {
  SDebuggerCommandInputs inputs;
  if (m_link) {
    inputs.connected = m_link->IsConnected();
    inputs.debuggingEnabled = m_link->State().GetCopy().debuggingEnabled;
    inputs.autoEnable = m_link->State().GetAutoEnable();
  }
  return GetDebuggerCommandState(id, inputs);
}

bool CKelvanorScriptDebuggerApp::RunCommand(int id) {
  if (!GetCommandState(id).enabled)
    return false;
  if (id >= dbgcmd::kRecentFirst && id < dbgcmd::kRecentFirst + g_recentFileCount) {
    OnOpenRecentFile(id - dbgcmd::kRecentFirst);
    return true;
  }
  switch (id) {
  case dbgcmd::kNew:
    OnFileNew();
    return true;
  case dbgcmd::kOpen:
    OnFileOpen();
    return true;
  case dbgcmd::kPrintSetup:
    OnFilePrintSetup();
    return true;
  case dbgcmd::kExit:
    if (m_mainFrame)
      m_mainFrame->close();
    return true;
  case dbgcmd::kAbout:
    OnAppAbout();
    return true;
  case dbgcmd::kSetupConnection:
    OnSetupConnection();
    return true;
  case dbgcmd::kLaunchKelvanor:
    OnLaunchKelvanor();
    return true;
  case dbgcmd::kAutoEnable:
    OnAutoEnable();
    return true;
  case dbgcmd::kEnableDebugger:
    OnEnableDebugger();
    return true;
  default:
    return false;
  }
}

void CKelvanorScriptDebuggerApp::OnFileNew() {
  auto doc = std::make_unique<CKelvanorScriptDebuggerDoc>();
  doc->OnNewDocument(++m_untitledCount);
  AddDocument(std::move(doc));
}

void CKelvanorScriptDebuggerApp::OnFileOpen() {
  SFileDialogOptions options;
  options.title = "Open";
  options.filters = {{g_scriptFilter, std::string("*.") + g_scriptExtension},
                     {"All Files (*.*)", "*"}};
  options.defaultExtension = g_scriptExtension;
  if (std::optional<std::string> path = GetUiService().ChooseOpenFile(options))
    OpenDocumentFile(*path);
}

void CKelvanorScriptDebuggerApp::OnOpenRecentFile(int index) {
  const std::vector<std::string> files = LoadRecentScripts();
  if (index >= 0 && size_t(index) < files.size())
    OpenDocumentFile(files[size_t(index)]);
}

bool CKelvanorScriptDebuggerApp::OpenDocumentFile(const std::string &name) {
  // The script's full path: the main program compares it with its own.
  std::error_code error;
  std::string path = std::filesystem::absolute(name, error).lexically_normal().string();
  if (error)
    path = name;
  auto doc = std::make_unique<CKelvanorScriptDebuggerDoc>();
  if (!doc->OnOpenDocument(path)) {
    GetUiService().MessageBox("Cannot open the script " + path + ".", g_profileApplication,
                              MB_OK | MB_ICONERROR);
    return false;
  }
  AddToRecentScripts(path);
  if (m_mainFrame)
    m_mainFrame->SetRecentFiles(LoadRecentScripts());
  AddDocument(std::move(doc));
  return true;
}

void CKelvanorScriptDebuggerApp::AddDocument(std::unique_ptr<CKelvanorScriptDebuggerDoc> doc) {
  CKelvanorScriptDebuggerDoc *shown = doc.get();
  m_documents.push_back(std::move(doc));
  if (!m_mainFrame)
    return;
  QMdiSubWindow *window = m_mainFrame->AddScriptWindow(shown->GetTitle(), shown->GetText());
  QObject::connect(window, &QObject::destroyed, m_mainFrame.get(), [this, shown] {
    std::erase_if(m_documents, [shown](const auto &kept) { return kept.get() == shown; });
  });
}

void CKelvanorScriptDebuggerApp::OnFilePrintSetup() {
  if (!m_printer)
    m_printer = std::make_unique<QPrinter>();
  QPageSetupDialog dialog(m_printer.get(), m_mainFrame.get());
  dialog.exec();
}

void CKelvanorScriptDebuggerApp::OnAppAbout() {
  CAboutDlg about(InstalledDocumentation(m_folders.programFolder), m_mainFrame.get());
  about.exec();
}

void CKelvanorScriptDebuggerApp::OnSetupConnection() {
  CSetupConnectionDlg dialog(m_link->PipeClient().GetHost(), m_mainFrame.get());
  if (dialog.exec() == QDialog::Accepted)
    m_link->PipeClient().SetHost(dialog.GetHost());
}

void CKelvanorScriptDebuggerApp::OnLaunchKelvanor() {
  if (m_link && m_link->IsConnected())
    return;
  if (LaunchKelvanor(m_folders.kelvanorFolder) == ELaunchResult::failed)
    GetUiService().MessageBox("Unable to launch Kelvanor!", "Error", MB_OK | MB_ICONERROR);
}

void CKelvanorScriptDebuggerApp::OnAutoEnable() {
  CDebuggerLinkState &state = m_link->State();
  state.SetAutoEnable(!state.GetAutoEnable());
}

void CKelvanorScriptDebuggerApp::OnEnableDebugger() { m_link->OnEnableDebugger(); }

//===----------------------------------------------------------------------===//
// The link's notices
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerApp::OnFrameMessage(SAppMessage &message) {
  // The script windows take the run's notices (halts, breakpoints, output)
  // once they are editors; here the link state is shown. Every payload is
  // freed with its message.
  switch (message.id) {
  case WM_APP_DBG_LINK_STATE:
  case WM_APP_DBG_IDENTITY:
  case WM_APP_DBG_SESSION_STARTED:
  case WM_APP_DBG_SESSION_ENDED:
  case WM_APP_DBG_HALTED:
  case WM_APP_DBG_RESUMED:
    ShowLinkState();
    break;
  default:
    break;
  }
}

void CKelvanorScriptDebuggerApp::ShowLinkState() {
  if (!m_mainFrame || !m_link)
    return;
  const bool connected = m_link->IsConnected();
  m_mainFrame->SetConnectionPane(ConnectionPaneText(connected, m_link->State().GetCopy()),
                                 connected);
  m_mainFrame->UpdateCommandStates();
}

void CKelvanorScriptDebuggerApp::OnTimer() {
  if (m_link)
    m_link->PollState();
  ReapLaunchedPrograms();
  ShowLinkState();
}
