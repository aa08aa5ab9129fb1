//===- DebuggerCommands.h - The script debugger's commands ------*- C++ -*-===//
//
// The numbers of the debugger program's commands and the rules of the
// application's own commands: when each is enabled and when it carries a
// check mark. A disabled command is not carried out, whether it comes from
// the menu, a key or a tool bar button.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Command numbers.
namespace dbgcmd {
inline constexpr int kNew = 57600;
inline constexpr int kOpen = 57601;
inline constexpr int kPrintSetup = 57606;
/// The recent files: kRecentFirst + 0 .. kRecentFirst + 7.
inline constexpr int kRecentFirst = 57616;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kSetupConnection = 32825;
inline constexpr int kLaunchKelvanor = 32826;
inline constexpr int kAutoEnable = 32828;
inline constexpr int kEnableDebugger = 32829;
} // namespace dbgcmd

/// What the rules look at: one copy of the link state.
struct SDebuggerCommandInputs {
  /// The link to the main program is up.
  bool connected = false;
  /// The main program reports script debugging on.
  bool debuggingEnabled = false;
  /// "Auto Enable Debugger" is on.
  bool autoEnable = false;
};

/// How a command shows.
struct SDebuggerCommandState {
  bool enabled = true;
  bool checked = false;

  bool operator==(const SDebuggerCommandState &) const = default;
};

/// The state of the application command \p id: "Launch Kelvanor" only while
/// not connected; "Enable Debugger" only while connected, checked while the
/// main program reports debugging on; "Auto Enable Debugger" checked while
/// on; every other command enabled and unchecked.
SDebuggerCommandState GetDebuggerCommandState(int id, const SDebuggerCommandInputs &inputs);
