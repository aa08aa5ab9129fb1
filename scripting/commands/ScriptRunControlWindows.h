//===- ScriptRunControlWindows.h - What the run commands need of windows -*- C++ -*-===//
//
// IScriptRunControlWindows is what the script commands for think, teach and
// their settings (ScriptRunControlCommands.h) need of the program beyond the
// document: switching WebLink on and off, and the multithreading settings
// dialog, which shows the settings a script has changed. The program
// implements it with its WebLink side and its dialogs (app/frame/); without
// an implementation no WebLink can be switched on and no dialog refreshed.
//
// GUI thread only.
//
//===----------------------------------------------------------------------===//
#pragma once

/// The windows of the run commands (see the file comment).
class IScriptRunControlWindows {
public:
  virtual ~IScriptRunControlWindows() = default;

  /// Switches WebLink on (without the question about server operation while
  /// a script runs; a failure is reported through the document as "Unable
  /// to Activate Web Link!") or off.
  virtual void SetWeblinkActive(bool active) = 0;
  /// Shows the multithreading settings in force in their dialog when it is
  /// open.
  virtual void RefreshMultithreadingDialog() = 0;
};
