//===- RemoteScripting.cpp - Remote scripting switch and folder -----------===//

#include "app/scripting/RemoteScripting.h"

#include "app/common/AppSettings.h"
#include "core/Utilities.h"
#include "platform/UiService.h"
#include "scripting/RemoteScriptProcessor.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace {

/// How long the status bar shows a notice (ms).
constexpr int kNoticeShownMs = 15000;
/// The object name of the notice box.
constexpr const char *kNoticeBoxName = "remoteRequestNotice";

/// Switches remote scripting off for \p reason and tells the user.
void Refuse(CRemoteScriptProcessor &processor, const std::string &reason, IUiService &ui) {
  g_remoteScriptingEnabled.store(false);
  processor.StopPolling();
  ui.MessageBox("Remote scripting is switched off:\r\n" + reason, "Error", MB_OK | MB_ICONERROR);
}

} // namespace

void ConnectRemoteScriptSettings(CRemoteScriptProcessor &processor) {
  processor.SetSettings([] { return g_remoteScriptingEnabled.load(); },
                        [] { return GetRemoteScriptFolder(); });
}

bool StartRemoteScripting(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                          IUiService &ui) {
  if (GetRemoteScriptFolder().empty())
    SetRemoteScriptFolder(scriptFolder);
  std::string refusal;
  if (processor.Start(&refusal))
    return true;
  if (!refusal.empty())
    Refuse(processor, refusal, ui);
  return processor.IsPolling();
}

void ToggleRemoteScripting(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                           IUiService &ui) {
  const bool on = !g_remoteScriptingEnabled.load();
  g_remoteScriptingEnabled.store(on);
  if (on)
    StartRemoteScripting(processor, scriptFolder, ui);
  else
    processor.StopPolling();
}

void ChooseRemoteScriptingPath(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                               IUiService &ui) {
  const std::string folder = GetRemoteScriptFolder();
  SFileDialogOptions options;
  options.title = "Set Path for Remote Scripting...";
  options.defaultExtension = "csv";
  options.initialName = CRemoteScriptProcessor::kRequestFileName;
  options.initialFolder = folder.empty() ? scriptFolder : folder;
  options.mustExist = false;
  options.promptOverwrite = false;
  std::optional<std::string> chosen = ui.ChooseSaveFile(options);
  const std::string candidate = chosen ? GetPathFolder(*chosen) : options.initialFolder;
  if (candidate.empty())
    return;
  SetRemoteScriptFolder(candidate);
  if (!g_remoteScriptingEnabled.load())
    return;
  const std::string reason = CRemoteScriptProcessor::CheckFolder(candidate);
  if (!reason.empty())
    Refuse(processor, reason, ui);
}

void ShowRemoteRequestNotice(QMainWindow &window, const std::string &text, bool boxed) {
  auto *box = window.findChild<QMessageBox *>(kNoticeBoxName, Qt::FindDirectChildrenOnly);
  if (text.empty()) {
    // The cause has gone: what was told of it goes too.
    if (box && window.statusBar()->currentMessage() == box->text())
      window.statusBar()->clearMessage();
    if (box)
      box->close();
    return;
  }
  const QString shown = QString::fromStdString(text);
  window.statusBar()->showMessage(shown, kNoticeShownMs);
  if (!boxed)
    return;
  if (!box) {
    box = new QMessageBox(QMessageBox::Warning, "Remote Scripting", shown, QMessageBox::Ok, &window);
    box->setObjectName(kNoticeBoxName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Neither the main window nor the runs wait for it.
    box->setWindowModality(Qt::NonModal);
    box->setModal(false);
  }
  box->setText(shown);
  box->show();
  // An open box may lie under a window that came later (the trace window of
  // the run a request started): the newer reason comes before it.
  box->raise();
  box->activateWindow();
}
