//===- ViewerWindows.cpp - The document's error viewer windows ------------===//

#include "app/frame/ViewerWindows.h"

#include "app/common/AppSettings.h"
#include "app/common/WindowRects.h"
#include "app/viewers/ErrorViewer.h"
#include "app/frame/KelvanorApp.h"
#include "document/KelvanorDoc.h"

#include <QRect>
#include <QWidget>

namespace {

// Creates the net error viewer, the pattern error viewer and the lesson editor on first demand and
// keeps them for later calls. The document drives the error viewers through the pointer registered
// in the constructor, and the net error commands are forwarded to the document. The document's
// created and visible flags follow the pattern viewer. Window rectangles are taken from the
// application object at creation and go back to it in StoreSettings.
void ShowNormally(QWidget &window) {
  if (window.isMinimized())
    window.showNormal();
  else
    window.show();
  window.raise();
}

} // namespace

CViewerWindows::CViewerWindows(CKelvanorDoc &doc, CKelvanorApp *app, QWidget *parent)
    : m_doc(doc), m_app(app), m_parent(parent) {
  m_doc.SetErrorViewerWindows(this);
}

CViewerWindows::~CViewerWindows() {
  // Unregistering comes first, so the document no longer holds a pointer to this object while its
  // windows go away.
  m_doc.SetErrorViewerWindows(nullptr);
  m_doc.m_patternErrViewerCreated.store(false);
  m_doc.m_patternErrViewerVisible.store(false);
}

//===----------------------------------------------------------------------===//
// The document's side
//===----------------------------------------------------------------------===//

void CViewerWindows::CreateNetErrorWindow() {
  // A repeated call keeps the existing window with its scale and position.
  if (m_errorViewer)
    return;
  m_errorViewer = std::make_unique<CErrorViewer>(m_doc.GetNetErrorGraph(), m_parent);
  // A widget with a parent would otherwise be embedded in it; the flag makes it a window of its
  // own that the parent still owns.
  m_errorViewer->setWindowFlag(Qt::Window);
  m_errorViewer->SetLogScale(g_netErrorLogScale.load());
  if (m_app) {
    m_errorViewer->SetWorkingFolder(m_app->m_workingFolder);
    MoveWindowToRect(*m_errorViewer, m_app->m_netErrorViewerRect);
  }
}

void CViewerWindows::ShowNetErrorWindow() {
  if (m_errorViewer)
    ShowNormally(*m_errorViewer);
}

void CViewerWindows::HideErrorViewers() {
  if (m_errorViewer)
    m_errorViewer->hide();
  if (m_patternViewer)
    m_patternViewer->hide();
}

int CViewerWindows::GetPatternErrorUpdateRate() const {
  // A rate of 0 stands for no pattern viewer.
  return m_patternViewer ? m_patternViewer->GetUpdateRateMs() : 0;
}

void CViewerWindows::RefreshPatternErrorWindow() {
  if (m_patternViewer)
    m_patternViewer->RefreshGraph();
}

//===----------------------------------------------------------------------===//
// Commands and messages
//===----------------------------------------------------------------------===//

void CViewerWindows::OnLessonEditor(const std::function<std::unique_ptr<QWidget>()> &create,
                                    bool mainMinimised) {
  if (m_lessonEditor) {
    // Qt counts a minimised window as visible, so only a hidden editor is brought back here, and a
    // minimised one stays minimised.
    if (!m_lessonEditor->isVisible())
      m_lessonEditor->showNormal();
    return;
  }
  if (!create)
    return;
  m_lessonEditor = create();
  // When nothing was created, the document's flag stays unset and the next command tries again.
  if (!m_lessonEditor)
    return;
  if (m_app)
    MoveWindowToRect(*m_lessonEditor, m_app->m_lessonEditorRect);
  // An editor opened while the main window is minimised starts minimised too, after its rectangle
  // has been applied.
  if (mainMinimised)
    m_lessonEditor->showMinimized();
  else
    m_lessonEditor->showNormal();
  m_doc.m_lessonEditorCreated = true;
}

void CViewerWindows::OnNetErrorViewer() { m_doc.OnNetErrorViewer(); }

void CViewerWindows::OnResetNetErrorViewer() { m_doc.OnResetNetErrorViewer(); }

CPatternErrViewerDlg &CViewerWindows::CreatePatternErrorViewer() {
  if (m_patternViewer)
    return *m_patternViewer;
  m_patternViewer = std::make_unique<CPatternErrViewerDlg>(m_doc, m_parent);
  m_patternViewer->setWindowFlag(Qt::Window);
  // The asker may have been set before this viewer existed; SetMaxColumnsAsker keeps it for this
  // moment.
  m_patternViewer->SetMaxColumnsAsker(m_maxColumnsAsker);
  // The observer captures this object and keeps the document's visible flag in step with the
  // window.
  m_patternViewer->SetShownObserver(
      [this](bool onScreen) { m_doc.m_patternErrViewerVisible.store(onScreen); });
  if (m_app) {
    m_patternViewer->SetWorkingFolder(m_app->m_workingFolder);
    MoveWindowToRect(*m_patternViewer, m_app->m_patternErrorViewerRect);
  }
  // Set last, once the viewer is configured and placed.
  m_doc.m_patternErrViewerCreated.store(true);
  return *m_patternViewer;
}

void CViewerWindows::OnPatternErrorViewer(const std::function<void()> &openLessonEditor) {
  if (openLessonEditor)
    openLessonEditor();
  // Must be read before the create call, which makes the pointer non-null; only a viewer that was
  // there before gets the explicit refresh.
  const bool existed = m_patternViewer != nullptr;
  CPatternErrViewerDlg &viewer = CreatePatternErrorViewer();
  ShowNormally(viewer);
  if (existed)
    viewer.RefreshGraph();
}

void CViewerWindows::AfterTeacherManager(const std::function<void()> &refillTeacherBox) {
  if (refillTeacherBox)
    refillTeacherBox();
  m_doc.HideViewersForUnsupervisedTeacher();
}

bool CViewerWindows::OnUpdateNetErrorViewer() const { return m_doc.OnUpdateNetErrorViewer(); }

bool CViewerWindows::OnUpdateResetNetErrorViewer() const {
  return m_doc.OnUpdateResetNetErrorViewer();
}

bool CViewerWindows::OnUpdatePatternErrorViewer(bool lessonEditorExists) const {
  return lessonEditorExists && m_doc.OnUpdateNetErrorViewer();
}

void CViewerWindows::OnErrorGraphMessage() { m_doc.OnNetErrorUpdate(); }

void CViewerWindows::OnPatternErrorMessage(intptr_t wParam) {
  (void)wParam; // a refill and a reset after a deleted lesson do the same
  if (m_patternViewer && m_patternViewer->IsInitialised())
    m_patternViewer->OnLessonsChanged();
}

void CViewerWindows::StoreSettings() {
  // The scale is a global setting, so it is stored even without an application object, unlike the
  // rectangles below.
  if (m_errorViewer)
    g_netErrorLogScale.store(m_errorViewer->IsLogScale());
  if (!m_app)
    return;
  // A window that was never created leaves its stored rectangle as it was, so an earlier position
  // is kept.
  if (m_errorViewer)
    m_app->m_netErrorViewerRect = WindowRectOf(*m_errorViewer);
  if (m_patternViewer)
    m_app->m_patternErrorViewerRect = WindowRectOf(*m_patternViewer);
  if (m_lessonEditor)
    m_app->m_lessonEditorRect = WindowRectOf(*m_lessonEditor);
}

void CViewerWindows::SetMaxColumnsAsker(CPatternErrViewerDlg::MaxColumnsAsker asker) {
  // Kept for a viewer created later; one that already exists gets it at once.
  m_maxColumnsAsker = std::move(asker);
  if (m_patternViewer)
    m_patternViewer->SetMaxColumnsAsker(m_maxColumnsAsker);
}
