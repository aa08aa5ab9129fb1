//===- KelvanorScriptDebuggerApp.cpp - The script debugger program --------===//
//
// Start-up, settings, the file commands and the open scripts with their
// windows. The command table is in DebuggerAppCommands.cpp, the link's
// notices in DebuggerAppNotices.cpp.
//
//===----------------------------------------------------------------------===//

#include "debugger/frame/KelvanorScriptDebuggerApp.h"

#include "debugger/editor/Qsci.h"

#include "debugger/dialogs/AboutDlg.h"
#include "debugger/dialogs/SetupConnectionDlg.h"
#include "debugger/editor/ChildFrame.h"
#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/DebuggerProfile.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/link/KelvanorRemote.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debugger/shell/KelvanorLaunch.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "platform/AppMessages.h"
#include "platform/LaunchProcess.h"
#include "platform/ProgramFolders.h"
#include "platform/UiService.h"
#include "qtcommon/MessagePump.h"


#include <QCoreApplication>
#include <QPageSetupDialog>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <system_error>

// Carries the program from start to exit and owns the open scripts. InitInstance builds the
// window, then the link, reads the settings, opens the first script and starts the link last.
// Opening runs through OpenScript, AddDocument and AddWindow; each script entry keeps its
// document, guarded pointers to its windows and a record of the breakpoints sent. An entry goes
// once its window objects are destroyed, so a document outlives the views on it. Long saves keep
// handling events, and m_saving holds off closes and further saves meanwhile.
CKelvanorScriptDebuggerApp::CKelvanorScriptDebuggerApp() { RegisterCommands(); }

CKelvanorScriptDebuggerApp::~CKelvanorScriptDebuggerApp() {
  // Covers a program that ends without having called ExitInstance. The link's callback holds a
  // plain pointer to the main window, so it must stop before the window is destroyed.
  ExitInstance();
  // The windows go before the documents they show.
  m_mainFrame.reset();
  m_scripts.clear();
}

//===----------------------------------------------------------------------===//
// Start-up and shut-down
//===----------------------------------------------------------------------===//

bool CKelvanorScriptDebuggerApp::InitInstance(const std::vector<std::string> &arguments) {
  // First, because the link posts into the channel that the window's message pump empties, and the
  // callback below needs the window.
  CreateMainFrame();
  m_link = std::make_unique<CDebuggerLink>(m_frameChannel);
  // A halt brings the window to the front before the halt is shown: the
  // call is queued to the GUI thread ahead of the notice. The link stops
  // before the window goes.
  CMainFrame *frame = m_mainFrame.get();
  m_link->Remote().SetRaiseWindow([frame] {
    // The window is the context object: the call runs in its thread, and Qt discards it if the
    // window is destroyed before.
    QMetaObject::invokeMethod(frame, [frame] { frame->BringToFront(); }, Qt::QueuedConnection);
  });
  // Before the settings, whose path is taken from these folders.
  FindFolders();
  try {
    LoadSettings();
  } catch (const std::exception &) {
    // Start with what was read.
  }
  // A script named on the command line that cannot be opened ends the start before the window was
  // ever shown.
  if (!ProcessCommandLine(arguments))
    return false;
  m_mainFrame->show();
  // Posted while the link is not yet started, so the cleared display comes ahead of the link's own
  // notices and does not wipe out a halt they report.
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
  // The window comes before the pump and the connections, which refer to it. The connections use
  // it as context object and so end with it.
  m_mainFrame = std::make_unique<CMainFrame>();
  m_pump = std::make_unique<CMessagePump>(
      m_frameChannel, [this](SAppMessage &message) { OnFrameMessage(message); });
  CMainFrame *frame = m_mainFrame.get();
  frame->SetCommandInputsProvider([this] { return GetCommandInputs(); });
  frame->SetRecentFiles(LoadRecentScripts());
  // Asked before the main window closes; false keeps it open.
  frame->SetCloseCheck([this] { return CanCloseAll(); });
  QObject::connect(frame, &CMainFrame::CommandTriggered, frame, [this](int id) { RunCommand(id); });
  QObject::connect(frame, &CMainFrame::FilesDropped, frame,
                   [this](const std::vector<std::string> &paths) {
                     for (const std::string &path : paths)
                       OpenDocumentFile(path);
                   });
  // Saved while the output pane still exists, since the watch names are read from it.
  QObject::connect(frame, &CMainFrame::Closing, frame, [this] { SaveCustomState(); });
  QObject::connect(frame, &CMainFrame::TimerTick, frame, [this] { OnTimer(); });
  COutputWnd &output = frame->OutputPane();
  QObject::connect(&output, &COutputWnd::EvaluateRequested, frame, [this](const std::string &name) {
    // Tag 0 marks the request as one for the watch list; OnValue sorts the answers by it.
    if (m_link)
      m_link->Remote().SendEvaluate(name, 0);
  });
  // A double-click on a report line reaches the window as the link's
  // notices do.
  QObject::connect(&output, &COutputWnd::GoToLineRequested, frame,
                   [this](const std::string &path, int row, int column) {
                     // Negative numbers become 0 before the conversion, since -1 as uint32_t would
                     // be 4294967295. OnGoToLine takes row 0 as the first line and column 0 as no
                     // column.
                     m_frameChannel.Post(
                         WM_APP_DBG_GOTO_LINE, 0, 0,
                         std::make_unique<CScriptPosPayload>(SScriptPos{
                             path, uint32_t(std::max(row, 0)), uint32_t(std::max(column, 0))}));
                   });
}

bool CKelvanorScriptDebuggerApp::ProcessCommandLine(const std::vector<std::string> &arguments) {
  // The first argument that is not an option names a script to open.
  auto script = std::find_if(arguments.begin(), arguments.end(), [](const std::string &argument) {
    // The test for empty comes first, as front() on an empty string is undefined.
    return !argument.empty() && argument.front() != '-';
  });
  // With no name the program starts with an untitled script. Otherwise the result of opening
  // decides whether InitInstance goes on.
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
  // An empty argument stands for the folder of the program; a caller can name another one.
  m_folders = FindDebuggerFolders(programFolder.empty() ? GetProgramFolder() : programFolder);
  // The folders are made, not entered: relative paths of the command line
  // stay relative to the folder the program was started in.
  CreateDebuggerFolders(m_folders);
}

// Once there is a window its pane holds the current names, which the user may have changed;
// m_watchNames serves as long as there is none.
std::vector<std::string> CKelvanorScriptDebuggerApp::GetWatchNames() const {
  return m_mainFrame ? m_mainFrame->OutputPane().GetWatchNames() : m_watchNames;
}

// Collects the settings from where they are in use. Without a link the host is empty and automatic
// enabling counts as on.
SDebuggerSettings CKelvanorScriptDebuggerApp::GetSettings() {
  SDebuggerSettings settings;
  settings.showLineNumbers = g_showLineNumbers;
  settings.pipeHost = m_link ? m_link->PipeClient().GetHost() : std::string();
  settings.watchNames = GetWatchNames();
  settings.autoEnable = m_link ? m_link->State().GetAutoEnable() : true;
  return settings;
}

bool CKelvanorScriptDebuggerApp::LoadSettings() {
  // Filled with the values in use, so that an entry missing in the file leaves its value
  // unchanged.
  SDebuggerSettings settings = GetSettings();
  const bool read = LoadDebuggerSettings(m_folders.SettingsPath(), settings);
  // What was read before a fault counts; the rest keeps its value.
  g_showLineNumbers = settings.showLineNumbers;
  m_watchNames = settings.watchNames;
  if (m_mainFrame)
    m_mainFrame->OutputPane().SetWatchNames(m_watchNames);
  if (m_link) {
    m_link->PipeClient().SetHost(settings.pipeHost);
    m_link->State().SetAutoEnable(settings.autoEnable);
  }
  // Read back and not copied from what was loaded: if a part adjusts a value while taking it, the
  // timer does not mistake that for a change by the user.
  m_savedSettings = GetSettings();
  return read;
}

bool CKelvanorScriptDebuggerApp::SaveCustomState() {
  const SDebuggerSettings settings = GetSettings();
  if (!SaveDebuggerSettings(m_folders.SettingsPath(), settings))
    return false;
  // Noted after a successful write alone, so a failed one is tried again at the next tick of the
  // timer.
  m_savedSettings = settings;
  return true;
}

bool CKelvanorScriptDebuggerApp::SaveSettingsWhenChanged() {
  // Spares the disk a write at each tick while nothing has changed.
  if (GetSettings() == m_savedSettings)
    return true;
  return SaveCustomState();
}

//===----------------------------------------------------------------------===//
// The application's commands
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerApp::OnFileNew() {
  auto doc = std::make_unique<CKelvanorScriptDebuggerDoc>();
  // The count goes up before it is used and is not lowered when a script closes, so untitled
  // scripts get different numbers.
  doc->OnNewDocument(++m_untitledCount);
  AddDocument(std::move(doc), true);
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
  // The recent commands exist for the full length of the list, which may hold fewer scripts: with
  // 3 stored, index 5 does nothing.
  if (index >= 0 && size_t(index) < files.size())
    OpenDocumentFile(files[size_t(index)]);
}

bool CKelvanorScriptDebuggerApp::OpenDocumentFile(const std::string &name) {
  return OpenScript(name, true) != nullptr;
}

CKelvanorScriptDebuggerView *CKelvanorScriptDebuggerApp::OpenScript(const std::string &name,
                                                                    bool activate) {
  // The script's full path: the main program compares it with its own.
  std::error_code error;
  // Made absolute and cleaned by text alone: in /work, "sub/../a.txt" becomes /work/a.txt.
  // Different spellings of a path thus find the same open script below. Symbolic links are not
  // resolved.
  std::string path = std::filesystem::absolute(name, error).lexically_normal().string();
  if (error)
    path = name;
  // A script that is open is shown again, not loaded a second time, so its unsaved changes stay.
  // FindDocument skips scripts without open windows, so the view is not null.
  if (CKelvanorScriptDebuggerDoc *open = FindDocument(path)) {
    CKelvanorScriptDebuggerView *view = FirstView(*open);
    if (activate && m_mainFrame)
      m_mainFrame->ActivateChild(ChildOf(view));
    return view;
  }
  auto doc = std::make_unique<CKelvanorScriptDebuggerDoc>();
  std::string failure;
  if (!doc->OnOpenDocument(path, &failure)) {
    // The notices open scripts this way too, so this box can also appear when the main program
    // names a file that cannot be read.
    GetUiService().MessageBox("Cannot open the script " + path + ": " + failure + ".",
                              g_profileApplication, MB_OK | MB_ICONERROR);
    return nullptr;
  }
  // Entered after the file was read, so a name that failed does not get into the recent list.
  AddToRecentScripts(path);
  if (m_mainFrame)
    m_mainFrame->SetRecentFiles(LoadRecentScripts());
  return AddDocument(std::move(doc), activate);
}

bool CKelvanorScriptDebuggerApp::WriteInBackground(const std::string &path, std::string_view text,
                                                   std::string &failure) {
  // A small script is written at once; a big one (writing 50 MB and waiting
  // for the disk takes the better part of a second) on another thread while
  // the window goes on painting and the link's notices are handled. What
  // the user types or clicks meanwhile (the only edits of a text) waits for
  // the end of the save, and a close of the window is done after it.
  constexpr size_t kWrittenAtOnce = size_t(4) << 20;
  // The limit is 4 shifted by 20 bits, 4194304 bytes; a text of exactly that size already goes to
  // the thread.
  if (text.size() < kWrittenAtOnce)
    return CKelvanorScriptDebuggerDoc::WriteScript(path, text, &failure);
  // Handling events below can lead back into SaveDocument and the close checks. The flag makes
  // them refuse, since the thread reads the editor's own bytes, which must neither change nor go
  // away.
  m_saving = true;
  std::string threadFailure;
  // The thread uses path, text and threadFailure by reference. That holds because this function
  // does not go on until the thread is done.
  std::future<bool> written = std::async(std::launch::async, [&] {
    return CKelvanorScriptDebuggerDoc::WriteScript(path, text, &threadFailure);
  });
  // Each round handles events for up to 10 ms and then waits up to 5 ms for the thread; without
  // that wait the loop would keep a processor busy when there are no events.
  do
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  while (written.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready);
  const bool ok = written.get();
  // The thread wrote to a string of its own, which is read after get() has returned, so the two
  // threads do not touch it at once.
  failure = threadFailure;
  m_saving = false;
  // CanCloseAll refused a close during the save and left this note. The close is queued, so
  // SaveDocument can first clear the modified flags; otherwise the user would be asked to save
  // again.
  if (m_closeAfterSave) {
    m_closeAfterSave = false;
    if (m_mainFrame)
      QMetaObject::invokeMethod(m_mainFrame.get(), &QWidget::close, Qt::QueuedConnection);
  }
  return ok;
}

// True means the text is on disk. Callers stop on false, be it a save under way, a cancelled
// dialog or a failed write.
bool CKelvanorScriptDebuggerApp::SaveDocument(CKelvanorScriptDebuggerDoc &doc, bool saveAs) {
  if (m_saving)
    return false;
  std::string path = doc.GetPathName();
  // An untitled script has no path to write to, so a plain save asks for a name as well.
  if (saveAs || path.empty()) {
    SFileDialogOptions options;
    options.title = "Save As";
    options.filters = {{g_scriptFilter, std::string("*.") + g_scriptExtension},
                       {"All Files (*.*)", "*"}};
    options.defaultExtension = g_scriptExtension;
    options.initialName = path.empty() ? doc.GetTitle() + "." + g_scriptExtension : path;
    std::optional<std::string> chosen = GetUiService().ChooseSaveFile(options);
    if (!chosen)
      return false;
    path = *chosen;
  }
  // The editor holds the text: its bytes are written where they lie.
  CKelvanorScriptDebuggerView *shown = FirstView(doc);
  const std::string_view text = shown ? shown->Editor().RawBytes() : std::string_view(doc.GetText());
  std::string failure;
  if (!WriteInBackground(path, text, failure)) {
    // The text in the window is not on disk, so the script counts as modified and closing it will
    // ask again.
    if (shown)
      doc.SetModifiedFlag(true);
    GetUiService().MessageBox("Cannot save the script " + path + ": " + failure + ".",
                              g_profileApplication, MB_OK | MB_ICONERROR);
    return false;
  }
  // The new path and title are set before the titles and the recent list are refreshed from them
  // further down.
  doc.SavedAs(path);
  for (CKelvanorScriptDebuggerView *view : Views(doc))
    view->Editor().setModified(false);
  // Set directly as well, so the flag does not depend on an editor reporting a change of its
  // state.
  doc.SetModifiedFlag(false);
  if (SScript *script = ScriptOf(doc))
    UpdateTitles(*script);
  AddToRecentScripts(doc.GetPathName());
  if (m_mainFrame) {
    m_mainFrame->SetRecentFiles(LoadRecentScripts());
    m_mainFrame->UpdateMenusAndTitle();
  }
  return true;
}

void CKelvanorScriptDebuggerApp::OnFilePrintSetup() {
  if (!m_printer)
    m_printer = std::make_unique<QsciPrinter>();
  // The dialog edits the printer that the print commands use.
  QPageSetupDialog dialog(m_printer.get(), m_mainFrame.get());
  dialog.exec();
}

void CKelvanorScriptDebuggerApp::OnAppAbout() {
  CAboutDlg about(InstalledDocumentation(m_folders.programFolder), m_mainFrame.get());
  about.exec();
}

void CKelvanorScriptDebuggerApp::OnSetupConnection() {
  CSetupConnectionDlg dialog(m_link->PipeClient().GetHost(), m_mainFrame.get());
  // Cancel leaves the host as it was. An accepted one is picked up by the next timer tick and
  // saved with the settings.
  if (dialog.exec() == QDialog::Accepted)
    m_link->PipeClient().SetHost(dialog.GetHost());
}

void CKelvanorScriptDebuggerApp::OnLaunchKelvanor() {
  // A connection shows that the program is already running.
  if (m_link && m_link->IsConnected())
    return;
  // The other results of the launch bring no message.
  if (LaunchKelvanor(m_folders.kelvanorFolder) == ELaunchResult::failed)
    GetUiService().MessageBox("Unable to launch Kelvanor!", "Error", MB_OK | MB_ICONERROR);
}

void CKelvanorScriptDebuggerApp::OnAutoEnable() {
  CDebuggerLinkState &state = m_link->State();
  // The setting is not written here; the timer notices the difference and saves it.
  state.SetAutoEnable(!state.GetAutoEnable());
}

void CKelvanorScriptDebuggerApp::OnEnableDebugger() { m_link->OnEnableDebugger(); }

//===----------------------------------------------------------------------===//
// Scripts and their windows
//===----------------------------------------------------------------------===//

namespace {

/// Whether \p window is open: a closed window stays until it goes.
bool IsOpen(const QPointer<CChildFrame> &window) { return window && !window->IsClosed(); }

} // namespace

// Lists the scripts with at least one open window. A script whose windows are closed but not yet
// destroyed is left out, so callers may take the first of its views without a check.
std::vector<CKelvanorScriptDebuggerDoc *> CKelvanorScriptDebuggerApp::Documents() const {
  std::vector<CKelvanorScriptDebuggerDoc *> docs;
  for (const SScript &script : m_scripts)
    if (std::any_of(script.windows.begin(), script.windows.end(), IsOpen))
      docs.push_back(script.doc.get());
  return docs;
}

// Compares the paths as text, so a caller should pass the same full form that OpenScript stores.
CKelvanorScriptDebuggerDoc *CKelvanorScriptDebuggerApp::FindDocument(const std::string &path) const {
  for (CKelvanorScriptDebuggerDoc *doc : Documents())
    if (doc->GetPathName() == path)
      return doc;
  return nullptr;
}

// Matches by address, which keeps untitled scripts apart although none of them has a path. Scripts
// whose windows are closed are found too.
CKelvanorScriptDebuggerApp::SScript *
CKelvanorScriptDebuggerApp::ScriptOf(const CKelvanorScriptDebuggerDoc &doc) {
  for (SScript &script : m_scripts)
    if (script.doc.get() == &doc)
      return &script;
  return nullptr;
}

// The open views in the order their windows were added, so the first is the oldest one still open.
// Empty once they are closed.
std::vector<CKelvanorScriptDebuggerView *>
CKelvanorScriptDebuggerApp::Views(const CKelvanorScriptDebuggerDoc &doc) const {
  std::vector<CKelvanorScriptDebuggerView *> views;
  for (const SScript &script : m_scripts) {
    if (script.doc.get() != &doc)
      continue;
    for (const QPointer<CChildFrame> &window : script.windows)
      if (IsOpen(window))
        views.push_back(window->GetView());
  }
  return views;
}

CKelvanorScriptDebuggerView *
CKelvanorScriptDebuggerApp::FirstView(const CKelvanorScriptDebuggerDoc &doc) const {
  const std::vector<CKelvanorScriptDebuggerView *> views = Views(doc);
  return views.empty() ? nullptr : views.front();
}

// Null also for a view whose window is closed but not yet destroyed.
CChildFrame *CKelvanorScriptDebuggerApp::ChildOf(const CKelvanorScriptDebuggerView *view) const {
  for (const SScript &script : m_scripts)
    for (const QPointer<CChildFrame> &window : script.windows)
      if (IsOpen(window) && window->GetView() == view)
        return window;
  return nullptr;
}

CKelvanorScriptDebuggerView *CKelvanorScriptDebuggerApp::FindOrOpenScript(const std::string &path,
                                                                          bool activate) {
  // For an open script the activate argument has no effect; a caller that wants it in front
  // activates the window itself.
  if (CKelvanorScriptDebuggerDoc *doc = FindDocument(path))
    return FirstView(*doc);
  return OpenScript(path, activate);
}

CKelvanorScriptDebuggerView *
CKelvanorScriptDebuggerApp::AddDocument(std::unique_ptr<CKelvanorScriptDebuggerDoc> doc,
                                        bool activate) {
  // Must come before the new entry is added: that one has no window yet and would be dropped as
  // well.
  DropClosedWindows();
  SScript script;
  script.doc = std::move(doc);
  m_scripts.push_back(std::move(script));
  if (!m_mainFrame)
    return nullptr;
  // The entry is passed from its place in the list, as the document has been moved into it.
  return AddWindow(m_scripts.back(), activate);
}

CKelvanorScriptDebuggerView *CKelvanorScriptDebuggerApp::AddWindow(SScript &script, bool activate) {
  CKelvanorScriptDebuggerDoc &doc = *script.doc;
  // Looked up before the new window is listed: null for the first window of a script, otherwise
  // the view the new one is built from.
  CKelvanorScriptDebuggerView *first = FirstView(doc);
  auto *view = new CKelvanorScriptDebuggerView(doc, first);
  // The first function tells the view whether a run is halted, the second asks for a value. Tag 1
  // makes OnValue hand the answer to the views and not to the watch list.
  view->SetValueTipPort(
      [this] {
        if (!m_link)
          return false;
        const SDebuggerLinkData data = m_link->State().GetCopy();
        return data.scriptRunning && data.scriptHalted;
      },
      [this](const std::string &name) {
        if (m_link)
          m_link->Remote().SendEvaluate(name, 1);
      });
  // Which line was toggled does not matter, since SyncBreakpoints compares the whole set. The view
  // as context ends the connection with it, while the document it refers to lives longer.
  QObject::connect(view, &CKelvanorScriptDebuggerView::BreakpointToggled, view,
                   [this, &doc](int, bool) { SyncBreakpoints(doc); });
  // Breakpoints that editing moved (or removed with their lines) move in
  // the main program too: every breakpoint it holds is one the user sees.
  QObject::connect(view, &CKelvanorScriptDebuggerView::BreakpointsMovedByEditing, view,
                   [this, &doc] { SyncBreakpoints(doc); });
  QObject::connect(&view->Editor(), &CCustomEditCtrl::TextEdited, view, [this, &doc] {
    SScript *owner = ScriptOf(doc);
    // Edits count while a script is running; OnHalted uses the flag to say once that the lines may
    // no longer match.
    if (owner && m_link && m_link->State().GetCopy().scriptRunning)
      owner->editedInRun = true;
  });
  QObject::connect(view, &CKelvanorScriptDebuggerView::ModifiedChanged, view,
                   [this, &doc](bool modified) {
                     // The document's flag is set first, because the titles take their asterisk
                     // from it.
                     doc.SetModifiedFlag(modified);
                     if (SScript *owner = ScriptOf(doc))
                       UpdateTitles(*owner);
                     if (m_mainFrame) {
                       m_mainFrame->UpdateMenusAndTitle();
                       m_mainFrame->UpdateCommandStates();
                     }
                   });
  QObject::connect(&view->Editor(), &QsciScintilla::selectionChanged, view, [this] {
    if (m_mainFrame)
      m_mainFrame->UpdateCommandStates();
  });
  CChildFrame *child = m_mainFrame->AddScriptWindow(view, doc.GetTitle(), activate);
  child->SetCloseCheck([this](CChildFrame *closing) { return CanCloseWindow(closing); });
  // A closed window goes later.
  QObject::connect(child, &CChildFrame::Closed, child, [this, &doc] {
    SScript *owner = ScriptOf(doc);
    if (!m_mainFrame || !owner)
      return;
    UpdateTitles(*owner);
    m_mainFrame->UpdateMenusAndTitle();
    m_mainFrame->UpdateCommandStates();
  });
  // Queued, so the script and its document are dropped after the window's destruction has finished
  // and not in the middle of it.
  QObject::connect(child, &QObject::destroyed, m_mainFrame.get(), [this] {
    QMetaObject::invokeMethod(m_mainFrame.get(), [this] { DropClosedWindows(); },
                              Qt::QueuedConnection);
  });
  // Listed before UpdateTitles runs, which numbers the windows from this list.
  script.windows.emplace_back(child);
  view->OnInitialUpdate(g_showLineNumbers);
  UpdateTitles(script);
  m_mainFrame->UpdateMenusAndTitle();
  m_mainFrame->UpdateCommandStates();
  return view;
}

void CKelvanorScriptDebuggerApp::OnNewWindow() {
  CKelvanorScriptDebuggerView *view = m_mainFrame ? m_mainFrame->ActiveView() : nullptr;
  if (!view)
    return;
  // The new window shows the same document, so an edit or a save concerns both.
  if (SScript *script = ScriptOf(view->GetDocument()))
    AddWindow(*script, true);
}

void CKelvanorScriptDebuggerApp::UpdateTitles(SScript &script) {
  std::vector<CChildFrame *> windows;
  for (const QPointer<CChildFrame> &window : script.windows)
    if (IsOpen(window))
      windows.push_back(window);
  // A modified script says so on its tabs.
  const std::string title = script.doc->GetTitle() + (script.doc->IsModified() ? "*" : "");
  for (size_t i = 0; i < windows.size(); ++i) {
    // A single window carries the plain title. A modified script titled "a" shows "a*" in one
    // window, and "a*:1" and "a*:2" in two.
    const std::string shown = windows.size() == 1 ? title : title + ":" + std::to_string(i + 1);
    windows[i]->setWindowTitle(QString::fromStdString(shown));
  }
}

// Sends the main program the difference between the lines marked now and those on record, after a
// toggle as after an edit that moved lines.
void CKelvanorScriptDebuggerApp::SyncBreakpoints(CKelvanorScriptDebuggerDoc &doc) {
  SScript *script = ScriptOf(doc);
  CKelvanorScriptDebuggerView *view = FirstView(doc);
  // Leaves before the record is touched when nothing can be sent. OnSessionStarted sends the full
  // set when a run begins, so the markers made until then are not lost.
  if (!script || !view || doc.GetPathName().empty() || !m_link || !m_link->IsConnected())
    return;
  std::vector<int> marked;
  for (int line : view->BreakpointLines())
    marked.push_back(line + 1);
  // The removals first: a line that loses one breakpoint and gets another
  // keeps one.
  const CBreakpointSync::SChanges changes = script->breakpoints.Follow(marked);
  for (int line : changes.removed)
    m_link->Remote().SendRemoveBreakpoint(doc.GetPathName(), uint32_t(line));
  for (int line : changes.added)
    m_link->Remote().SendAddBreakpoint(doc.GetPathName(), uint32_t(line));
}

// Clears out windows whose objects are destroyed; one that is merely closed still has a pointer
// and stays. Scripts left without windows go last, and their documents with them.
void CKelvanorScriptDebuggerApp::DropClosedWindows() {
  for (SScript &script : m_scripts) {
    const size_t before = script.windows.size();
    std::erase_if(script.windows, [](const QPointer<CChildFrame> &window) { return window.isNull(); });
    // The remaining windows are numbered again, as one that is left alone loses its number.
    if (script.windows.size() != before && !script.windows.empty())
      UpdateTitles(script);
  }
  std::erase_if(m_scripts, [](const SScript &script) { return script.windows.empty(); });
}

// True means the caller may go on closing, because there was nothing to save, the save succeeded
// or the user gave the changes up.
bool CKelvanorScriptDebuggerApp::SaveModified(CKelvanorScriptDebuggerDoc &doc) {
  if (!doc.IsModified())
    return true;
  switch (GetUiService().MessageBox("Save changes to " + doc.GetTitle() + "?", g_profileApplication,
                                    MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
  case IDYES:
    // Cancelling the file dialog of an untitled script gives false here and so stops the close
    // too.
    return SaveDocument(doc, false);
  case IDNO:
    return true;
  default:
    return false;
  }
}

bool CKelvanorScriptDebuggerApp::CanCloseWindow(CChildFrame *child) {
  // The thread of a running save reads the bytes of this script's editor, which would go with the
  // window.
  if (m_saving)
    return false;
  if (!child || !child->GetView())
    return true;
  CKelvanorScriptDebuggerDoc &doc = child->GetView()->GetDocument();
  // Another window still shows the script, so closing this one loses nothing and needs no
  // question.
  if (Views(doc).size() > 1)
    return true;
  return SaveModified(doc);
}

bool CKelvanorScriptDebuggerApp::CanCloseAll() {
  if (m_saving) {
    // The close is not forgotten: WriteInBackground repeats it when the save has ended.
    m_closeAfterSave = true;
    return false;
  }
  // Asks about one script after another. The first refusal keeps the program open, while scripts
  // saved before it stay saved.
  for (CKelvanorScriptDebuggerDoc *doc : Documents())
    if (!SaveModified(*doc))
      return false;
  return true;
}
