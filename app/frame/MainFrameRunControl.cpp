//===- MainFrameRunControl.cpp - Scripted elements and the run commands ---===//
//
// The scripted elements in the program: "Scripted Elements..." (enabled
// while nothing runs, marked while they are on) opens their settings
// dialog; a failed compilation is reported in the trace window; the
// document compiles them before an evaluation or a teach start. The script
// commands of think and teach runs reach WebLink and the multithreading
// settings dialog through the program's IScriptRunControlWindows.
//
//===----------------------------------------------------------------------===//

#include "app/frame/MainFrameWiring.h"

#include "app/common/CommandIds.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/ScriptedElementsDlg.h"
#include "app/training/MultiThreadingConfigDlg.h"
#include "app/weblink/WebLinkWindows.h"
#include "document/KelvanorDoc.h"
#include "scripting/ScriptedElements.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptRunControlWindows.h"

namespace {

/// The run commands' windows: the program's WebLink side and the open
/// multithreading settings dialogs.
class CRunControlWindows final : public IScriptRunControlWindows {
public:
  explicit CRunControlWindows(CWebLinkWindows &webLink) : m_webLink(webLink) {}

  void SetWeblinkActive(bool active) override {
    if (active)
      m_webLink.ActivateWeblink();
    else
      m_webLink.DeactivateWeblink();
  }
  void RefreshMultithreadingDialog() override { RefreshMultiThreadingConfigDialogs(); }

private:
  CWebLinkWindows &m_webLink;
};

} // namespace

void CMainFrameWiring::AddRunControl() {
  CScriptedElements &elements = GetScriptedElements();
  elements.SetWindows(m_scriptWindows.get());
  m_doc.SetScriptedElementsPreparer([&elements] { return PrepareScriptedElements(elements); });

  m_runControlWindows = std::make_unique<CRunControlWindows>(*m_webLink);
  m_scriptDispatcher->SetRunControlWindows(m_runControlWindows.get());

  CKelvanorApp *app = &m_app;
  CMainFrame *frame = &m_frame;
  Add(
      ECommandLayer::App, cmd::kScriptedElements,
      [app, frame, &elements] {
        CScriptedElementsDlg dialog(elements, app->m_scriptFolder, frame);
        dialog.exec();
      },
      [&elements](SCommandState &state) {
        state.enabled = CKelvanorDoc::IsIdle();
        state.checked = elements.m_enabled.load();
      });
}
