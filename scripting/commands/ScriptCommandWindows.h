//===- ScriptCommandWindows.h - The windows script commands drive -*- C++ -*-===//
//
// IScriptCommandWindows is what the script commands need of the program's
// windows beyond the document: the main window's state, the lesson editor
// window, the two error viewers, the net view (zoom, drawing, display
// switches, its drawing context, the picture of a copy), the trace window's
// visibility and the script's input dialogs.
// The program implements it with its Qt windows (app/scripting/); without
// an implementation CNoScriptCommandWindows stands in (nothing is shown,
// every dialog counts as cancelled, every export fails).
//
// GUI thread only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"
#include "platform/RecordingDrawContext.h"
#include "platform/UiService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// The display switches of the script command ViewSetting (EViewSetting
/// 2..7) that belong to the net view.
enum class EScriptViewSwitch {
  showLinks,       ///< SHOW_LINKS
  showSpikes,      ///< SHOW_ACT_SPIKES
  showFire,        ///< SHOW_FIRE
  showGrid,        ///< SHOW_GRID (the view's own grid)
  blackBackground, ///< BLACK_BG
  showWinner,      ///< SHOW_WINNER
};

/// The show state the script gives the main window.
enum class EScriptWindowState { minimized, normal, maximized };

/// The windows of the script commands (see the file comment).
class IScriptCommandWindows {
public:
  virtual ~IScriptCommandWindows() = default;

  // The main window and the lesson editor window. The lesson editor follows
  // the main window: minimised with it, and restored with it when the main
  // window had minimised it.

  virtual bool IsMainWindowMinimized() = 0;
  virtual void SetMainWindowState(EScriptWindowState state) = 0;
  /// Shows the lesson editor window, creating it on first use at its saved
  /// place.
  virtual void ShowLessonEditor() = 0;
  /// Hides the lesson editor window when it exists.
  virtual void HideLessonEditor() = 0;
  /// Minimises the lesson editor window when it exists and is not minimised;
  /// true when it did.
  virtual bool MinimizeLessonEditor() = 0;
  /// Restores the lesson editor window when it exists; it is then no longer
  /// marked as minimised together with the main window.
  virtual void RestoreLessonEditor() = 0;

  /// A script command replaced the document's net (opened a net file,
  /// started a new net, loaded a stock entry): the windows follow it as
  /// after the program's own New and Open commands. Default: nothing.
  virtual void DocumentReplaced() {}

  // The net error viewer (created through the document).

  /// Hides the net error viewer when it exists.
  virtual void HideNetErrorViewer() = 0;
  /// Logarithmic or linear y axis; before the viewer exists the choice is
  /// kept for it.
  virtual void SetNetErrorLogScale(bool logarithmic) = 0;
  /// Creates the viewer when needed and writes its graph to \p path.
  virtual bool ExportNetErrorGraph(const std::string &path) = 0;

  // The pattern error viewer.

  /// Shows the viewer (the lesson editor is opened first when needed),
  /// creating it on first use.
  virtual void ShowPatternErrorViewer() = 0;
  /// Hides the viewer when it exists.
  virtual void HidePatternErrorViewer() = 0;
  /// Selects entry \p index of the viewer's output list; false when the
  /// list has no such entry.
  virtual bool SelectPatternErrorOutput(uint32_t index) = 0;
  /// The pattern count of the lesson the viewer shows (0 without a viewer).
  virtual int64_t GetPatternErrorLessonSize() = 0;
  /// Shows patterns \p from..\p to (checked by the caller) and redraws.
  virtual void SetPatternErrorRange(int64_t from, int64_t to) = 0;
  /// Resets the y limits so that the next redraw fits the y axis, and
  /// redraws.
  virtual void FitPatternErrorYScale() = 0;
  /// The lesson the viewer shows: 0 the training lesson, 1 the net-error
  /// lesson. The viewer acts for 0 when it shows the other, for 1 when the
  /// two lessons differ: the lesson choice follows, is enabled only while
  /// the two lessons differ, and the viewer reloads.
  virtual void SelectPatternErrorLesson(uint32_t lesson) = 0;
  /// Create the viewer when needed and write its graph (target and current
  /// series) or the validation data of its lesson to \p path.
  virtual bool ExportPatternErrorGraph(const std::string &path) = 0;
  virtual bool ExportPatternErrorValidation(const std::string &path) = 0;

  // The net view.

  virtual void ZoomFit() = 0;
  virtual void ZoomBy(double factor) = 0;
  /// Switches the view's drawing on (re-analysing the net when needed and
  /// redrawing) or off.
  virtual void EnableScreenUpdate(bool on) = 0;
  virtual bool IsViewSwitchOn(EScriptViewSwitch viewSwitch) = 0;
  /// Sets \p viewSwitch as the view's menu command does and redraws.
  virtual void SetViewSwitch(EScriptViewSwitch viewSwitch, bool on) = 0;
  /// A context of the view prepared as for drawing (its mapping of canvas
  /// onto window), which draws nothing: what hit tests and measurements at
  /// canvas points use.
  virtual std::unique_ptr<IDrawContext> MakeViewContext() = 0;

  /// Copies the selection as the menu's Copy does: \p copy fills the
  /// document's clipboard, and the system clipboard takes the copied
  /// elements with the picture of the selection.
  virtual void CopySelection(const std::function<void()> &copy) = 0;

  // The trace window (shown and written through IScriptWindows).

  /// Hides the trace window when it exists.
  virtual void HideTraceWindow() = 0;

  // The script's input dialogs, modal; each returns IDOK or IDCANCEL and
  // leaves the edited value in \p value (an empty explanation shows the
  // dialog's default text).

  virtual int InputDouble(const std::string &explanation, double &value) = 0;
  virtual int InputInt(const std::string &explanation, int32_t &value) = 0;
  virtual int InputString(const std::string &explanation, std::string &value) = 0;
};

/// The windows without a program (see the file comment).
class CNoScriptCommandWindows : public IScriptCommandWindows {
public:
  bool IsMainWindowMinimized() override { return false; }
  void SetMainWindowState(EScriptWindowState) override {}
  void ShowLessonEditor() override {}
  void HideLessonEditor() override {}
  bool MinimizeLessonEditor() override { return false; }
  void RestoreLessonEditor() override {}
  void HideNetErrorViewer() override {}
  void SetNetErrorLogScale(bool) override {}
  bool ExportNetErrorGraph(const std::string &) override { return false; }
  void ShowPatternErrorViewer() override {}
  void HidePatternErrorViewer() override {}
  bool SelectPatternErrorOutput(uint32_t) override { return false; }
  int64_t GetPatternErrorLessonSize() override { return 0; }
  void SetPatternErrorRange(int64_t, int64_t) override {}
  void FitPatternErrorYScale() override {}
  void SelectPatternErrorLesson(uint32_t) override {}
  bool ExportPatternErrorGraph(const std::string &) override { return false; }
  bool ExportPatternErrorValidation(const std::string &) override { return false; }
  void ZoomFit() override {}
  void ZoomBy(double) override {}
  void EnableScreenUpdate(bool) override {}
  bool IsViewSwitchOn(EScriptViewSwitch) override { return false; }
  void SetViewSwitch(EScriptViewSwitch, bool) override {}
  /// A context of the one-to-one mapping.
  std::unique_ptr<IDrawContext> MakeViewContext() override {
    return std::make_unique<CRecordingDrawContext>();
  }
  void CopySelection(const std::function<void()> &copy) override { copy(); }
  void HideTraceWindow() override {}
  int InputDouble(const std::string &, double &) override { return IDCANCEL; }
  int InputInt(const std::string &, int32_t &) override { return IDCANCEL; }
  int InputString(const std::string &, std::string &) override { return IDCANCEL; }
};
