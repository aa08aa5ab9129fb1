//===- ScriptWindows.h - The windows the script runs report to ---*- C++ -*-===//
//
// IScriptWindows is what the script run operations (CScriptRunCommands) and
// the script commands need of the program's windows: the script trace window
// ("Script Trace", created on first use), the tool bar's box of recent
// scripts and the net view's screen update switch. The program implements it
// with its Qt windows (app/scripting/); tests record what is asked.
//
// GUI thread only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The windows of the script runs (see the file comment).
class IScriptWindows {
public:
  virtual ~IScriptWindows() = default;

  /// Shows the trace window in its normal state, creating it on first use.
  /// With \p toFront it comes in front of the other windows (the user asked
  /// for it, or a run's report is in it); otherwise a window already shown
  /// stays where it lies among them (a script's trace lines do not bring it
  /// over a question the user is answering).
  virtual void ShowTraceWindow(bool toFront) = 0;
  /// Appends \p text to the trace window's text (callers bring their own
  /// line ends); a visible window keeps its last lines in view.
  virtual void AppendTrace(const std::string &text) = 0;
  /// Empties the trace window's text.
  virtual void ClearTrace() = 0;
  /// Refills the tool bar's box of recent scripts from the recent scripts
  /// and selects the current one.
  virtual void UpdateScriptCombo() = 0;
  /// Switches the screen update of the net view on; when it was off, the net
  /// is analysed when needed and the view is redrawn whole.
  virtual void EnableScreenUpdate() = 0;
};
