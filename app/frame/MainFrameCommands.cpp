//===- MainFrameCommands.cpp - The main window's own commands -------------===//

#include "app/frame/AppLooks.h"
#include "app/common/Hints.h"
#include "app/dialogs/AboutDlg.h"
#include "app/frame/Profile.h"
#include "app/dialogs/CfgSleepModeSuppressionDlg.h"
#include "app/common/CommandIds.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/dialogs/ProcessPrioDlg.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "core/HostAddress.h"
#include "core/LaunchProgram.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"
#include "training/System.h"
#include "weblink/Publisher.h"
#include "weblink/WebLinkProtocol.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QStatusBar>

#include <array>
#include <filesystem>

#include <unistd.h>

namespace {

/// The application object of the running program, null in tests without one.
CKelvanorApp *App() { return CKelvanorApp::GetInstance(); }

} // namespace

void CMainFrame::AddFrameCommands() {
  constexpr ECommandLayer frame = ECommandLayer::Frame;
  // Tool bar show/hide, marked while the bar is visible.
  for (int index = 0; index < kToolbarCount; ++index) {
    const int id = MainToolbars()[size_t(index)].toggleId;
    m_router.Add(
        frame, id, [this, index] { ToggleToolbar(index); },
        [this, index](SCommandState &state) { state.checked = !Toolbar(index)->isHidden(); });
  }
  m_router.Add(frame, cmd::kDockAndShowAllToolbars, [this] { DockAndShowAllToolbars(); });
  m_router.Add(frame, cmd::kCustomize, [this] { OnCustomize(); });
  m_router.Add(
      frame, cmd::kStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
      [this](SCommandState &state) { state.checked = !statusBar()->isHidden(); });

  // The look in use carries the radio mark.
  auto *looks = new QActionGroup(this);
  looks->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int look = cmd::kLookFirst; look <= cmd::kLookLast; ++look) {
    if (QAction *action = Action(look))
      looks->addAction(action);
    m_router.Add(
        frame, look, [this, look] { OnApplicationLook(look); },
        [this, look](SCommandState &state) { state.checked = m_look == look; });
  }

  m_router.Add(frame, cmd::kSetProcessPriority, [this] { OnProcessPriority(); });
  m_router.Add(
      frame, cmd::kUseStartupScript, [this] { OnStartupScript(); },
      [this](SCommandState &state) {
        state.enabled = bool(m_startupScriptDialog);
        state.checked = App() && App()->m_startupScriptEnabled;
      });
  m_router.Add(
      frame, cmd::kStandbySuppression, [this] { OnStandbySuppression(); },
      [](SCommandState &state) { state.enabled = CKelvanorDoc::IsIdle(); });
  m_router.Add(
      frame, cmd::kLaunchScriptDebugger, [this] { OnLaunchScriptDebugger(); },
      [this](SCommandState &state) {
        const std::string folder = App() ? App()->m_debuggerFolder : std::string();
        state.enabled = CanLaunchScriptDebugger(folder, m_debuggerConnected && m_debuggerConnected());
      });

  // Help: F1 and the help topics open the default topic, Shift+F1 and the
  // help button ask in the context of the active command area.
  m_router.Add(frame, cmd::kHelpTopics, [this] { OnHelp(0); });
  m_router.Add(frame, cmd::kHelp, [this] { OnHelp(0); });
  m_router.Add(frame, cmd::kDefaultHelp, [this] { OnHelp(0); });
  m_router.Add(frame, cmd::kContextHelp, [this] { OnHelp(kHelpContextCommand); });

  // The application's commands: files, the about box and the hint reset.
  constexpr ECommandLayer app = ECommandLayer::App;
  m_router.Add(app, cmd::kAppExit, [this] { close(); });
  m_router.Add(app, cmd::kFileNew, [this] { OnFileNew(); });
  m_router.Add(app, cmd::kFileOpen, [this] { OnFileOpen(); });
  // "Recent File" stands for the first file of the list.
  m_router.Add(
      app, cmd::kFileMruFirst,
      [this] {
        const std::vector<std::string> files = LoadRecentFiles();
        if (!files.empty())
          OpenNetFile(files.front());
      },
      [](SCommandState &state) {
        state.enabled = !LoadRecentFiles().empty();
        state.reason = "the list of recent files is empty";
      });
  // Saving is the document's; the frame adds the recent-file entry.
  m_router.Add(ECommandLayer::Document, cmd::kFileSave, [this] { OnFileSave(false); });
  m_router.Add(ECommandLayer::Document, cmd::kFileSaveAs, [this] { OnFileSave(true); });
  m_router.Add(app, cmd::kAppAbout, [this] { OnAbout(); });
  m_router.Add(app, cmd::kReactivateDontShowAgain, [this] { OnReactivateHints(); });
  m_router.Add(frame, cmd::kNextPane, [this] { MoveFocusToPane(1); });
  m_router.Add(frame, cmd::kPrevPane, [this] { MoveFocusToPane(-1); });
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

void CMainFrame::AfterDocumentReplaced() {
  UpdateFromDocument();
  Q_EMIT DocumentReplaced();
  RequestUpdate();
}

void CMainFrame::OnFileNew() {
  if (m_doc.OnFileNew())
    AfterDocumentReplaced();
}

void CMainFrame::OnFileOpen() {
  if (const std::optional<std::string> path = m_doc.OnFileOpen()) {
    AddToRecentFiles(*path);
    AfterDocumentReplaced();
  }
}

bool CMainFrame::OpenNetFile(const std::string &path) {
  // A file that cannot be read is reported before the open net is asked
  // about; one that is gone (or a loop of links, which names no file
  // either) leaves the recent-file list.
  const std::string failure = m_doc.NetFileOpenFailure(path);
  if (!failure.empty()) {
    std::error_code unknown;
    if (!std::filesystem::exists(path, unknown))
      RemoveFromRecentFiles(path);
    GetUiService().MessageBox(failure, "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  if (!m_doc.SaveModified() || !m_doc.OnOpenDocument(path))
    return false;
  AddToRecentFiles(path);
  AfterDocumentReplaced();
  return true;
}

void CMainFrame::OnFileSave(bool saveAs) {
  const bool saved = saveAs ? m_doc.OnFileSaveAs() : m_doc.OnFileSave();
  // A net saved under a new name is the recent-file list's newest entry.
  if (saved)
    AddToRecentFiles(m_doc.GetPathName());
  UpdateFromDocument();
}

//===----------------------------------------------------------------------===//
// About, hints and panes
//===----------------------------------------------------------------------===//

void CMainFrame::OnAbout() {
  CAboutDlg dialog(this);
  dialog.exec();
}

void CMainFrame::OnReactivateHints() {
  if (GetUiService().MessageBox(kReactivateHintsQuestion, "Request", MB_YESNO | MB_ICONQUESTION) == IDYES)
    ResetDontShowAgainFlags();
}

void CMainFrame::MoveFocusToPane(int step) {
  // The panes: the canvas, then the tool bar boxes in bar order.
  std::vector<QWidget *> panes;
  if (m_view)
    panes.push_back(m_view);
  for (int id : {cmd::kRelationCombo, cmd::kTeacherCombo, cmd::kScriptCombo})
    if (QComboBox *box = ComboBox(id))
      panes.push_back(box);
  std::vector<bool> usable;
  int current = -1;
  for (size_t i = 0; i < panes.size(); ++i) {
    usable.push_back(panes[i]->isVisible() && panes[i]->isEnabled());
    if (panes[i]->hasFocus())
      current = int(i);
  }
  const int next = NextPaneIndex(usable, current, step);
  if (next >= 0)
    panes[size_t(next)]->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::OnApplicationLook(int command) {
  if (!IsLookCommand(command))
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SLook look = LookOfCommand(command, m_office2007);
  m_office2007 = Office2007VariantAfter(command, m_office2007);
  m_look = command;
  ApplyLook(look);
  if (App())
    App()->m_applicationLook = command;
  update();
  StoreApplicationLook(command);
  QApplication::restoreOverrideCursor();
}

void CMainFrame::OnProcessPriority() {
  CKelvanorApp *app = App();
  if (!app)
    return;
  CProcessPrioDlg dialog(app->m_priorityIndex, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  app->ChangeProcessPriority(dialog.GetIndex(), GetUiService());
}

void CMainFrame::OnStartupScript() {
  CKelvanorApp *app = App();
  if (!app || !m_startupScriptDialog)
    return;
  std::string path = app->m_startupScriptPath;
  bool enabled = app->m_startupScriptEnabled;
  if (!m_startupScriptDialog(this, path, enabled))
    return;
  app->m_startupScriptPath = path;
  app->m_startupScriptEnabled = enabled;
}

void CMainFrame::OnStandbySuppression() {
  CSystem &system = CSystem::GetInstance();
  const std::array<int32_t, 3> modes = {system.m_modes[SA_THINK].load(), system.m_modes[SA_TEACH].load(),
                                        system.m_modes[SA_SCRIPT].load()};
  CCfgSleepModeSuppressionDlg dialog(modes, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const std::array<int32_t, 3> chosen = dialog.GetModes();
  system.m_modes[SA_THINK] = chosen[0];
  system.m_modes[SA_TEACH] = chosen[1];
  system.m_modes[SA_SCRIPT] = chosen[2];
}

void CMainFrame::OnLaunchScriptDebugger() {
  const std::string folder = App() ? App()->m_debuggerFolder : std::string();
  const std::string program = ScriptDebuggerPath(folder);
  if (program.empty())
    return;
  // The program is started by its full path with no arguments of its own;
  // a path that is no executable is an error, never a document to open.
  const bool started = ::access(program.c_str(), X_OK) == 0 && LaunchExternalProgram(program, "");
  if (!started)
    GetUiService().MessageBox("Unable to launch external debugger!", "Error", MB_OK | MB_ICONERROR);
}

void CMainFrame::OnHelp(unsigned context) {
  const int topic = context == 0 ? kDefaultHelpTopic : HelpTopicOfContext(context);
  GetUiService().MessageBox(NoHelpInstalledText(topic), "Kelvanor", MB_OK | MB_ICONINFORMATION);
}

void CMainFrame::SetToolTipProvider(std::function<bool(int id, std::string &text)> provider) {
  m_toolTips = std::move(provider);
  if (!m_toolTips)
    return;
  for (auto &[id, action] : m_actions) {
    std::string text = action->toolTip().toStdString();
    if (m_toolTips(id, text))
      action->setToolTip(QString::fromStdString(text));
  }
}

void CMainFrame::OnPublisherNotify(int code, CPublisher *publisher) {
  // Only the notices that queue a host take one: a "received" notice
  // would take the host of a later loss.
  if (code == weblink::WL_NOTIFY_RECEIVED || code == weblink::WL_NOTIFY_LIST_DONE)
    return;
  CHostAddress host;
  if (publisher)
    publisher->TakeLostHost(host);
  SWebLinkNotice notice;
  notice.summary = WebLinkNoticeSummary(code, host);
  notice.boxText = WebLinkNoticeText(code, host).value_or(std::string());
  m_webLinkNotices->Report(std::move(notice));
}
