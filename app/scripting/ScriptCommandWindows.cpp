//===- ScriptCommandWindows.cpp - The program's windows of script commands ===//

#include "app/scripting/ScriptCommandWindows.h"

#include "app/canvas/KelvanorView.h"
#include "app/canvas/QtDrawContext.h"
#include "app/common/CommandIds.h"
#include "app/scripting/ScriptInputDlg.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "app/viewers/ErrorViewer.h"
#include "app/viewers/PatternErrViewerDlg.h"
#include "app/viewers/PatternErrorData.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QWidget>

namespace {

/// The view's menu command of \p viewSwitch.
int CommandOf(EScriptViewSwitch viewSwitch) {
  // A value without a case here gives 0, and the callers pass that number on to the view like any
  // other command.
  switch (viewSwitch) {
  case EScriptViewSwitch::showLinks:
    return cmd::kShowLinks;
  case EScriptViewSwitch::showSpikes:
    return cmd::kShowSpikes;
  case EScriptViewSwitch::showFire:
    return cmd::kShowFireIndicators;
  case EScriptViewSwitch::showGrid:
    return cmd::kShowGrid;
  case EScriptViewSwitch::blackBackground:
    return cmd::kBlackBackground;
  case EScriptViewSwitch::showWinner:
    return cmd::kShowWinner;
  }
  return 0;
}

/// The dialog's answer as the script sees it.
int AnswerOf(int dialogResult) { return dialogResult == QDialog::Accepted ? IDOK : IDCANCEL; }

} // namespace

// The callbacks in the frame are moved in and belong to this object, while its window pointers are
// only borrowed. The document is held by reference and has to outlive this object. Null pointers
// and empty callbacks are allowed, as the methods test for them or pass a null main window on as a
// dialog's parent.
CScriptCommandWindows::CScriptCommandWindows(CKelvanorDoc &doc, SScriptCommandFrame frame)
    : m_doc(doc), m_frame(std::move(frame)) {}

//===----------------------------------------------------------------------===//
// The main window and the lesson editor
//===----------------------------------------------------------------------===//

bool CScriptCommandWindows::IsMainWindowMinimized() {
  return m_frame.mainWindow && m_frame.mainWindow->isMinimized();
}

void CScriptCommandWindows::SetMainWindowState(EScriptWindowState state) {
  QWidget *window = m_frame.mainWindow;
  if (!window)
    return;
  // The main window's state change takes the lesson editor along.
  switch (state) {
  case EScriptWindowState::minimized:
    window->showMinimized();
    return;
  case EScriptWindowState::normal:
    window->showNormal();
    return;
  case EScriptWindowState::maximized:
    window->showMaximized();
    return;
  }
}

void CScriptCommandWindows::ShowLessonEditor() {
  if (m_frame.showLessonEditor)
    m_frame.showLessonEditor();
}

void CScriptCommandWindows::HideLessonEditor() {
  // The callback is tested before the call because calling an empty std::function throws
  // std::bad_function_call.
  if (QWidget *editor = m_frame.lessonEditor ? m_frame.lessonEditor() : nullptr)
    editor->hide();
}

// True means that this call minimised the editor. Without an editor, or with one already
// minimised, nothing happens and the result is false.
bool CScriptCommandWindows::MinimizeLessonEditor() {
  QWidget *editor = m_frame.lessonEditor ? m_frame.lessonEditor() : nullptr;
  if (!editor || editor->isMinimized())
    return false;
  editor->showMinimized();
  return true;
}

void CScriptCommandWindows::RestoreLessonEditor() {
  QWidget *editor = m_frame.lessonEditor ? m_frame.lessonEditor() : nullptr;
  if (!editor)
    return;
  editor->showNormal();
  if (m_frame.forgetLessonEditorMinimised)
    m_frame.forgetLessonEditorMinimised();
}

//===----------------------------------------------------------------------===//
// The error viewers
//===----------------------------------------------------------------------===//

void CScriptCommandWindows::HideNetErrorViewer() {
  if (CErrorViewer *viewer = m_frame.netErrorViewer ? m_frame.netErrorViewer() : nullptr)
    viewer->hide();
}

// The setting goes to one place only: to the viewer when it exists, else to the frame's stored
// setting. With neither present the value is dropped.
void CScriptCommandWindows::SetNetErrorLogScale(bool logarithmic) {
  if (CErrorViewer *viewer = m_frame.netErrorViewer ? m_frame.netErrorViewer() : nullptr)
    viewer->SetLogScale(logarithmic);
  else if (m_frame.storeNetErrorLogScale)
    m_frame.storeNetErrorLogScale(logarithmic);
}

bool CScriptCommandWindows::ExportNetErrorGraph(const std::string &path) {
  // The viewer is fetched only after this step, as a pointer fetched earlier could still be null.
  // If there is none even then, the export returns false.
  if (!m_doc.GetNetErrorGraph().IsCreated())
    m_doc.CreateNetErrorViewer();
  CErrorViewer *viewer = m_frame.netErrorViewer ? m_frame.netErrorViewer() : nullptr;
  return viewer && viewer->ExportGraph(path);
}

// The two exports pass true so that a missing viewer is made; the other callers pass false and do
// nothing, or return false or 0, without one. The result can be null in either case, since the
// frame may have no callback.
CPatternErrViewerDlg *CScriptCommandWindows::PatternViewer(bool create) const {
  return m_frame.patternErrorViewer ? m_frame.patternErrorViewer(create) : nullptr;
}

void CScriptCommandWindows::ShowPatternErrorViewer() {
  if (m_frame.showPatternErrorViewer)
    m_frame.showPatternErrorViewer();
}

void CScriptCommandWindows::HidePatternErrorViewer() {
  if (CPatternErrViewerDlg *viewer = PatternViewer(false))
    viewer->hide();
}

bool CScriptCommandWindows::SelectPatternErrorOutput(uint32_t index) {
  CPatternErrViewerDlg *viewer = PatternViewer(false);
  // The index counts from 0: with three outputs, 0 to 2 pass and 3 is refused. An empty list
  // refuses every index.
  if (!viewer || index >= uint32_t(viewer->OutputList()->count()))
    return false;
  // Setting the index from code does not emit the combo box's activated signal as a user's choice
  // does. The handler is called explicitly, after the new index is in place.
  viewer->OutputList()->setCurrentIndex(int(index));
  viewer->OnSelChangeOutput();
  return true;
}

int64_t CScriptCommandWindows::GetPatternErrorLessonSize() {
  CPatternErrViewerDlg *viewer = PatternViewer(false);
  return viewer ? viewer->GetPatternCount() : 0;
}

void CScriptCommandWindows::SetPatternErrorRange(int64_t from, int64_t to) {
  if (CPatternErrViewerDlg *viewer = PatternViewer(false))
    viewer->SetRange({from, to});
}

void CScriptCommandWindows::FitPatternErrorYScale() {
  if (CPatternErrViewerDlg *viewer = PatternViewer(false))
    viewer->OnYRangeFit();
}

void CScriptCommandWindows::SelectPatternErrorLesson(uint32_t lesson) {
  CPatternErrViewerDlg *viewer = PatternViewer(false);
  if (!viewer)
    return;
  const bool differ = IsLessonChoiceOpen(m_doc.LessonEditor());
  // Going back to lesson 0 needs another choice to be in force; any other lesson needs the lesson
  // choice to be open. With lesson 2 chosen and the choice closed, a request for 0 goes through
  // while a request for 3 is ignored. A request for 0 with 0 chosen does nothing.
  const bool acts = lesson == 0 ? viewer->GetLessonChoice() != 0 : differ;
  if (!acts)
    return;
  viewer->UpdateLessonButtons();
  viewer->ChooseLesson(int(lesson));
}

bool CScriptCommandWindows::ExportPatternErrorGraph(const std::string &path) {
  CPatternErrViewerDlg *viewer = PatternViewer(true);
  return viewer && viewer->ExportGraph(path);
}

bool CScriptCommandWindows::ExportPatternErrorValidation(const std::string &path) {
  CPatternErrViewerDlg *viewer = PatternViewer(true);
  return viewer && viewer->ExportValidation(path, 0);
}

//===----------------------------------------------------------------------===//
// The net view and the trace window
//===----------------------------------------------------------------------===//

void CScriptCommandWindows::ZoomFit() {
  if (m_frame.view)
    m_frame.view->ZoomFit();
}

void CScriptCommandWindows::ZoomBy(double factor) {
  if (m_frame.view)
    m_frame.view->ZoomBy(factor);
}

void CScriptCommandWindows::EnableScreenUpdate(bool on) {
  if (m_frame.view)
    m_frame.view->EnableScreenUpdate(on);
}

bool CScriptCommandWindows::IsViewSwitchOn(EScriptViewSwitch viewSwitch) {
  return m_frame.view && m_frame.view->IsCommandChecked(CommandOf(viewSwitch));
}

// The command flips the switch, so it is sent only when the current state differs: asking for on
// with the grid already shown sends nothing. The view is tested first because IsViewSwitchOn
// answers false without one, and a request for on would then go through a null pointer.
void CScriptCommandWindows::SetViewSwitch(EScriptViewSwitch viewSwitch, bool on) {
  // The view's own menu command toggles the switch and redraws.
  if (m_frame.view && IsViewSwitchOn(viewSwitch) != on)
    m_frame.view->OnCommand(CommandOf(viewSwitch));
}

void CScriptCommandWindows::DocumentReplaced() {
  if (m_frame.documentReplaced)
    m_frame.documentReplaced();
}

std::unique_ptr<IDrawContext> CScriptCommandWindows::MakeViewContext() {
  // Without a view the caller still gets a context of its own, never null.
  if (!m_frame.view)
    return std::make_unique<CRecordingDrawContext>();
  return std::make_unique<CQtDrawContext>(m_frame.view->MakeClientContext());
}

void CScriptCommandWindows::CopySelection(const std::function<void()> &copy) {
  if (m_frame.copySelection)
    m_frame.copySelection(copy);
  else
    copy();
}

void CScriptCommandWindows::HideTraceWindow() {
  CTraceDlg *trace = m_frame.scriptWindows ? m_frame.scriptWindows->GetTraceWindow() : nullptr;
  if (trace)
    trace->hide();
}

//===----------------------------------------------------------------------===//
// The input dialogs
//===----------------------------------------------------------------------===//

int CScriptCommandWindows::InputDouble(const std::string &explanation, double &value) {
  CScriptInputDoubleDlg dialog(explanation, value, m_frame.mainWindow);
  const int answer = AnswerOf(dialog.exec());
  // Written back whatever the answer was; the caller goes by the returned IDOK or IDCANCEL.
  value = dialog.GetValue();
  return answer;
}

int CScriptCommandWindows::InputInt(const std::string &explanation, int32_t &value) {
  CScriptInputIntDlg dialog(explanation, value, m_frame.mainWindow);
  const int answer = AnswerOf(dialog.exec());
  value = dialog.GetIntValue();
  return answer;
}

int CScriptCommandWindows::InputString(const std::string &explanation, std::string &value) {
  CScriptInputStringDlg dialog(explanation, value, m_frame.mainWindow);
  const int answer = AnswerOf(dialog.exec());
  // After Cancel the dialog still holds the text it was opened with, so this leaves the value as
  // it was.
  value = dialog.GetValue();
  return answer;
}
