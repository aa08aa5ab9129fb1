//===- ViewerWindows.h - The document's error viewer windows ----*- C++ -*-===//
//
// CViewerWindows owns the two error viewer windows of the document (the net
// error viewer and the pattern error viewer), creates them on first use at
// their saved places, and carries the menu commands, their enabling and the
// view messages to them. It is the program's IErrorViewerWindows: the
// document creates, shows, hides and redraws the windows through it.
//
// Menu commands (the main window connects them):
//   32835 "Lesson Editor..."         OnLessonEditor (always enabled)
//   32820 "Net &Error Viewer"        OnNetErrorViewer / OnUpdateNetErrorViewer
//   32809 "&Reset Net Error Viewer"  OnResetNetErrorViewer / OnUpdateResetNetErrorViewer
//   32902 "Pattern Error Viewer"     OnPatternErrorViewer / OnUpdatePatternErrorViewer
//   32808 "Teacher Manager..."       after the dialog: AfterTeacherManager
// View messages: WM_APP_ERROR_GRAPH -> OnErrorGraphMessage,
// WM_APP_PATTERN_ERROR_UPDATE -> OnPatternErrorMessage.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/viewers/PatternErrViewerDlg.h"
#include "document/display/ErrorViewerWindows.h"

#include <cstdint>
#include <functional>
#include <memory>

class CErrorViewer;
class CKelvanorApp;
class CKelvanorDoc;
class QWidget;

/// The error viewer windows of one document (see the file comment).
class CViewerWindows : public IErrorViewerWindows {
public:
  /// The windows of \p doc, over \p parent (may be null); \p app (may be
  /// null) keeps their saved rectangles and the working folder. Installs
  /// itself in the document.
  CViewerWindows(CKelvanorDoc &doc, CKelvanorApp *app, QWidget *parent = nullptr);
  ~CViewerWindows() override;
  CViewerWindows(const CViewerWindows &) = delete;
  CViewerWindows &operator=(const CViewerWindows &) = delete;

  /// "Lesson Editor...": the lesson editor window is shown unless it is
  /// visible; the first time \p create makes it, it moves to its saved place
  /// and opens minimised when \p mainMinimised.
  void OnLessonEditor(const std::function<std::unique_ptr<QWidget>()> &create,
                      bool mainMinimised);
  /// The lesson editor window (null until created).
  QWidget *GetLessonEditorWindow() const { return m_lessonEditor.get(); }

  /// "Net &Error Viewer": created when needed, then shown.
  void OnNetErrorViewer();
  /// "&Reset Net Error Viewer": the graph starts again at x 0.
  void OnResetNetErrorViewer();
  /// "Pattern Error Viewer": \p openLessonEditor first opens the lesson
  /// editor when it is not open (may be empty); the viewer is created at its
  /// saved place when needed, shown and redrawn.
  void OnPatternErrorViewer(const std::function<void()> &openLessonEditor = {});
  /// After the "Teacher Manager..." dialog: \p refillTeacherBox refills the
  /// teachers combo box (may be empty); then, with an unsupervised teacher
  /// selected, both viewers are hidden.
  void AfterTeacherManager(const std::function<void()> &refillTeacherBox);

  /// A supervised teacher is selected.
  bool OnUpdateNetErrorViewer() const;
  /// The net error viewer has been opened once.
  bool OnUpdateResetNetErrorViewer() const;
  /// A supervised teacher is selected and the lesson editor window exists.
  bool OnUpdatePatternErrorViewer(bool lessonEditorExists) const;

  /// WM_APP_ERROR_GRAPH.
  void OnErrorGraphMessage();
  /// WM_APP_PATTERN_ERROR_UPDATE: the lessons changed; the viewer, when it
  /// exists, empties its curves, updates its lesson choice and reloads.
  void OnPatternErrorMessage(intptr_t wParam);

  /// Stores the windows' places and the log-scale setting back into the
  /// application's settings (when the document closes).
  void StoreSettings();

  /// Replaces the column limit dialog of the validation export (tests).
  void SetMaxColumnsAsker(CPatternErrViewerDlg::MaxColumnsAsker asker);

  /// The windows (null until created).
  CErrorViewer *GetErrorViewer() const { return m_errorViewer.get(); }
  CPatternErrViewerDlg *GetPatternErrViewer() const { return m_patternViewer.get(); }
  /// Creates the pattern error viewer (hidden) when it does not exist.
  CPatternErrViewerDlg &CreatePatternErrorViewer();

  // IErrorViewerWindows
  void CreateNetErrorWindow() override;
  void ShowNetErrorWindow() override;
  void HideErrorViewers() override;
  bool HasPatternErrorWindow() const override { return m_patternViewer != nullptr; }
  int GetPatternErrorUpdateRate() const override;
  void RefreshPatternErrorWindow() override;

private:
  CKelvanorDoc &m_doc;
  CKelvanorApp *m_app;
  QWidget *m_parent;
  std::unique_ptr<QWidget> m_lessonEditor;
  std::unique_ptr<CErrorViewer> m_errorViewer;
  std::unique_ptr<CPatternErrViewerDlg> m_patternViewer;
  CPatternErrViewerDlg::MaxColumnsAsker m_maxColumnsAsker;
};
