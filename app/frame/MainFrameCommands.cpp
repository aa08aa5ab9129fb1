//===- MainFrameCommands.cpp - The main window's own commands -------------===//

#include "app/frame/AppLooks.h"
#include "app/dialogs/CfgSleepModeSuppressionDlg.h"
#include "app/common/CommandIds.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/dialogs/ProcessPrioDlg.h"
#include "core/HostAddress.h"
#include "core/LaunchProgram.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"
#include "training/System.h"
#include "weblink/Publisher.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>

#include <array>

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
  m_router.Add(
      frame, cmd::kStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
      [this](SCommandState &state) { state.checked = !statusBar()->isHidden(); });

  for (int look = cmd::kLookFirst; look <= cmd::kLookLast; ++look) {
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

  m_router.Add(ECommandLayer::App, cmd::kAppExit, [this] { close(); });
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
  CHostAddress host;
  if (publisher)
    publisher->TakeLostHost(host);
  const std::optional<std::string> text = WebLinkNoticeText(code, host);
  if (!text)
    return;
  // A peer can send notices faster than anyone reads them: one box of a
  // kind at a time, the others go to the log.
  if (!m_notices.TryOpen(code)) {
    m_notices.Log(*text);
    return;
  }
  GetUiService().MessageBox(*text, kWebLinkErrorCaption, MB_OK | MB_ICONERROR);
  m_notices.Close(code);
}
