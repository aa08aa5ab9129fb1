//===- DebuggerCommands.h - The script debugger's commands ------*- C++ -*-===//
//
// The numbers of the debugger program's commands and their rules: when each
// is enabled and when it carries a check mark. A disabled command is not
// carried out, whether it comes from the menu, a key or a tool bar button.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Command numbers.
namespace dbgcmd {
// File
inline constexpr int kNew = 57600;
inline constexpr int kOpen = 57601;
inline constexpr int kClose = 57602;
inline constexpr int kSave = 57603;
inline constexpr int kSaveAs = 57604;
inline constexpr int kPrintSetup = 57606;
inline constexpr int kPrint = 57607;
inline constexpr int kPrintPreview = 57609;
/// The recent files: kRecentFirst + 0 .. kRecentFirst + 7.
inline constexpr int kRecentFirst = 57616;
inline constexpr int kExit = 57665;
// Edit
inline constexpr int kCopy = 57634;
inline constexpr int kCut = 57635;
inline constexpr int kFind = 57636;
inline constexpr int kPaste = 57637;
inline constexpr int kReplace = 57641;
inline constexpr int kSelectAll = 57642;
inline constexpr int kUndo = 57643;
inline constexpr int kRedo = 57644;
inline constexpr int kToggleBookmark = 32787;
inline constexpr int kNextBookmark = 32788;
inline constexpr int kPreviousBookmark = 32789;
// View
inline constexpr int kToolbarsAndPanes = 59392;
inline constexpr int kStatusBar = 59393;
inline constexpr int kFont = 32800;
inline constexpr int kCollapseAll = 32802;
inline constexpr int kLineNumbers = 32818;
/// The looks 210..220.
inline constexpr int kLookFirst = 210;
inline constexpr int kLookLast = 220;
// Window
inline constexpr int kNewWindow = 57648;
inline constexpr int kWindows = 131;
inline constexpr int kNextPane = 57680;
inline constexpr int kPreviousPane = 57681;
// Compile and Debug
inline constexpr int kCompile = 32819;
inline constexpr int kRunContinue = 32805;
inline constexpr int kBreak = 32806;
inline constexpr int kStop = 32807;
inline constexpr int kStepInto = 32810;
inline constexpr int kStepOver = 32811;
inline constexpr int kStepOut = 32812;
inline constexpr int kToggleBreakpoint = 32790;
inline constexpr int kRemoveAllBreakpoints = 32791;
inline constexpr int kSetupConnection = 32825;
inline constexpr int kLaunchKelvanor = 32826;
inline constexpr int kClearWatch = 32827;
inline constexpr int kAutoEnable = 32828;
inline constexpr int kEnableDebugger = 32829;
// Help
inline constexpr int kAbout = 57664;
// The tool bar customisation dialog and the numbers of the user's bars.
inline constexpr int kCustomize = 126;
inline constexpr int kUserToolbarFirst = 59432;
inline constexpr int kUserToolbarLast = 59441;
} // namespace dbgcmd

/// What the rules look at: one copy of the link state and of the windows.
struct SDebuggerCommandInputs {
  /// The link to the main program is up.
  bool connected = false;
  /// The main program reports script debugging on.
  bool debuggingEnabled = false;
  /// "Auto Enable Debugger" is on.
  bool autoEnable = false;
  /// A debugged script runs, and is halted at a line.
  bool running = false;
  bool halted = false;
  /// A script window is active.
  bool activeEditor = false;
  /// No script window is active, or its editor holds a character.
  bool editorNotEmpty = true;
  /// What the active editor offers.
  bool canUndo = false;
  bool canRedo = false;
  bool hasSelection = false;
  /// A row of the watch grid has a name.
  bool anyWatchName = false;
  /// "Display Line Numbers" is on; the status bar is shown.
  bool showLineNumbers = false;
  bool statusBarShown = true;
  /// The application look in use (210..220).
  int look = 0;
};

/// How a command shows.
struct SDebuggerCommandState {
  bool enabled = true;
  bool checked = false;

  bool operator==(const SDebuggerCommandState &) const = default;
};

/// Whether \p id is a look command (210..220).
bool IsDebuggerLookCommand(int id);

/// The state of command \p id:
/// - Run/Continue: connected, enabled, (not running or halted), editor not
///   empty; Break: connected, enabled, running, not halted; Stop: connected,
///   enabled, running; the steps: connected, enabled, running, halted;
///   Compile: connected, not running, editor not empty;
/// - Clear Watch Window: a watch row has a name; Display Line Numbers and
///   the status bar: checked while on; a look: checked while in use;
/// - "Launch Kelvanor" only while not connected; "Enable Debugger" only
///   while connected, checked while the main program reports debugging on;
///   "Auto Enable Debugger" checked while on;
/// - the script window's commands (Close, Save, Print, bookmarks, F9, ...)
///   while a script window is active; Undo, Redo, Cut and Copy as its
///   editor allows;
/// - every other command enabled and unchecked.
SDebuggerCommandState GetDebuggerCommandState(int id, const SDebuggerCommandInputs &inputs);

/// A command's prompt in the status bar and its tool tip.
struct SCommandPrompt {
  const char *status = "";
  const char *tip = "";
};
/// The prompt of command \p id (empty texts for a command without one).
SCommandPrompt CommandPrompt(int id);
