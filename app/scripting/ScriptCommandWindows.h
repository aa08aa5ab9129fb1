//===- ScriptCommandWindows.h - The program's windows of script commands -*- C++ -*-===//
//
// CScriptCommandWindows gives the script commands the program's windows
// (IScriptCommandWindows): the main window, the lesson editor window, the
// error viewers, the net view, the trace window and the input dialogs. The
// frame lends it its parts (SScriptCommandFrame); the windows it finds there
// may come and go, so it asks for them each time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/commands/ScriptCommandWindows.h"

#include <functional>

class CErrorViewer;
class CKelvanorDoc;
class CKelvanorView;
class CPatternErrViewerDlg;
class CScriptWindows;
class QWidget;

/// What the frame lends the script commands.
struct SScriptCommandFrame {
  QWidget *mainWindow = nullptr;
  CKelvanorView *view = nullptr;
  /// The trace window's owner.
  CScriptWindows *scriptWindows = nullptr;
  /// Shows the lesson editor window, creating it on first use.
  std::function<void()> showLessonEditor;
  /// The lesson editor window; null before its first use.
  std::function<QWidget *()> lessonEditor;
  /// The main window no longer restores the lesson editor it minimised.
  std::function<void()> forgetLessonEditorMinimised;
  /// The net error viewer; null until the document created it.
  std::function<CErrorViewer *()> netErrorViewer;
  /// What the log-scale setting of a net error viewer not yet created is.
  std::function<void(bool)> storeNetErrorLogScale;
  /// Shows the pattern error viewer as its menu command does.
  std::function<void()> showPatternErrorViewer;
  /// The pattern error viewer, created (hidden) when \p create and it does
  /// not exist; null when it does not exist otherwise.
  std::function<CPatternErrViewerDlg *(bool create)> patternErrorViewer;
  /// What follows the program's own New and Open commands.
  std::function<void()> documentReplaced;
  /// The menu's Copy around a copy into the document's clipboard (empty:
  /// the copy alone).
  std::function<void(const std::function<void()> &copy)> copySelection;
};

/// The program's windows of the script commands (see the file comment).
class CScriptCommandWindows : public IScriptCommandWindows {
public:
  CScriptCommandWindows(CKelvanorDoc &doc, SScriptCommandFrame frame);

  bool IsMainWindowMinimized() override;
  void SetMainWindowState(EScriptWindowState state) override;
  void ShowLessonEditor() override;
  void HideLessonEditor() override;
  bool MinimizeLessonEditor() override;
  void RestoreLessonEditor() override;
  void DocumentReplaced() override;
  void HideNetErrorViewer() override;
  void SetNetErrorLogScale(bool logarithmic) override;
  bool ExportNetErrorGraph(const std::string &path) override;
  void ShowPatternErrorViewer() override;
  void HidePatternErrorViewer() override;
  bool SelectPatternErrorOutput(uint32_t index) override;
  int64_t GetPatternErrorLessonSize() override;
  void SetPatternErrorRange(int64_t from, int64_t to) override;
  void FitPatternErrorYScale() override;
  void SelectPatternErrorLesson(uint32_t lesson) override;
  bool ExportPatternErrorGraph(const std::string &path) override;
  bool ExportPatternErrorValidation(const std::string &path) override;
  void ZoomFit() override;
  void ZoomBy(double factor) override;
  void EnableScreenUpdate(bool on) override;
  bool IsViewSwitchOn(EScriptViewSwitch viewSwitch) override;
  void SetViewSwitch(EScriptViewSwitch viewSwitch, bool on) override;
  std::unique_ptr<IDrawContext> MakeViewContext() override;
  void CopySelection(const std::function<void()> &copy) override;
  void HideTraceWindow() override;
  int InputDouble(const std::string &explanation, double &value) override;
  int InputInt(const std::string &explanation, int32_t &value) override;
  int InputString(const std::string &explanation, std::string &value) override;

private:
  CPatternErrViewerDlg *PatternViewer(bool create) const;

  CKelvanorDoc &m_doc;
  SScriptCommandFrame m_frame;
};
