//===- DebuggerCommands.cpp - The script debugger's commands --------------===//

#include "debugger/shell/DebuggerCommands.h"

// Decides from a command number alone how the command shows and which texts describe it.
// GetDebuggerCommandState is a pure function of the number and a snapshot of inputs, so it keeps
// no state and must be asked again whenever an input changes. Look commands form a number range
// and are tested by IsDebuggerLookCommand before the switch; the rest have their own case or fall
// to the default. CommandPrompt is independent of the state and reads a fixed table.
bool IsDebuggerLookCommand(int id) { return id >= dbgcmd::kLookFirst && id <= dbgcmd::kLookLast; }

SDebuggerCommandState GetDebuggerCommandState(int id, const SDebuggerCommandInputs &in) {
  // Shared by the run, break, stop and step commands: each needs both the link and script
  // debugging switched on.
  const bool debugging = in.connected && in.debuggingEnabled;
  // The look in use is the only one checked: with look 213, command 213 is checked and 214 is not.
  if (IsDebuggerLookCommand(id))
    return {true, in.look == id};
  switch (id) {
  case dbgcmd::kRunContinue:
    // Serves both to start a script and to resume a halted one. While a script runs without being
    // halted this is off and Break is on; once it halts, the two swap, provided the editor is not
    // empty.
    return {debugging && (!in.running || in.halted) && in.editorNotEmpty, false};
  case dbgcmd::kBreak:
    return {debugging && in.running && !in.halted, false};
  case dbgcmd::kStop:
    // Unlike Break and the steps, this ignores the halt, so a run can be ended in either
    // condition.
    return {debugging && in.running, false};
  case dbgcmd::kStepInto:
  case dbgcmd::kStepOver:
  case dbgcmd::kStepOut:
    return {debugging && in.running && in.halted, false};
  case dbgcmd::kCompile:
    // Tests the link directly instead of the shared condition, so compiling works with debugging
    // switched off, but not during a run, halted or not.
    return {in.connected && !in.running && in.editorNotEmpty, false};
  case dbgcmd::kClearWatch:
    // Depends on the grid alone, so names can be cleared without a link.
    return {in.anyWatchName, false};
  case dbgcmd::kLineNumbers:
    return {true, in.showLineNumbers};
  case dbgcmd::kCustomize:
    return {true, false};
  case dbgcmd::kStatusBar:
    return {true, in.statusBarShown};
  case dbgcmd::kLaunchKelvanor:
    // The reverse of Enable Debugger below, which needs the link: one of the two is enabled at any
    // time.
    return {!in.connected, false};
  case dbgcmd::kEnableDebugger:
    return {in.connected, in.debuggingEnabled};
  case dbgcmd::kAutoEnable:
    return {true, in.autoEnable};
  case dbgcmd::kClose:
  case dbgcmd::kSave:
  case dbgcmd::kSaveAs:
  case dbgcmd::kPrint:
  case dbgcmd::kPrintPreview:
  case dbgcmd::kPaste:
  case dbgcmd::kSelectAll:
  case dbgcmd::kFind:
  case dbgcmd::kReplace:
  case dbgcmd::kToggleBookmark:
  case dbgcmd::kNextBookmark:
  case dbgcmd::kPreviousBookmark:
  case dbgcmd::kFont:
  case dbgcmd::kCollapseAll:
  case dbgcmd::kToggleBreakpoint:
  case dbgcmd::kNewWindow:
    // The breakpoint toggle belongs to this group too: it needs a script window but neither a link
    // nor a running script.
    return {in.activeEditor, false};
  case dbgcmd::kUndo:
    // Both inputs are required, so a canUndo left set after the last script window closed does not
    // enable the command.
    return {in.activeEditor && in.canUndo, false};
  case dbgcmd::kRedo:
    return {in.activeEditor && in.canRedo, false};
  case dbgcmd::kCut:
  case dbgcmd::kCopy:
    return {in.activeEditor && in.hasSelection, false};
  default:
    // The default state is enabled and unchecked. New, Open, Exit and Remove All Breakpoints end
    // here, and so does a number that belongs to no command; a new command that needs a rule must
    // get its own case.
    return {};
  }
}

// Finds the row by a linear search and returns it by value. The copy holds pointers to string
// literals, which live as long as the program, so a caller may keep them and must not free them.
SCommandPrompt CommandPrompt(int id) {
  struct SRow {
    int id;
    SCommandPrompt prompt;
  };
  // The order of rows does not matter as long as each number occurs once, since the first match
  // wins. Looks, recent files and the customisation dialog have no row.
  static const SRow kPrompts[] = {
      {dbgcmd::kNew, {"Create a new document", "New"}},
      {dbgcmd::kOpen, {"Open an existing document", "Open"}},
      {dbgcmd::kClose, {"Close the active document", "Close"}},
      {dbgcmd::kSave, {"Save the active document", "Save"}},
      {dbgcmd::kSaveAs, {"Save the active document with a new name", "Save As"}},
      {dbgcmd::kPrint, {"Print the active document", "Print"}},
      {dbgcmd::kPrintPreview, {"Display full pages", "Print Preview"}},
      {dbgcmd::kPrintSetup, {"Change the printer and printing options", "Page Setup"}},
      {dbgcmd::kExit, {"Quit the application; prompts to save documents", "Exit"}},
      {dbgcmd::kUndo, {"Undo the last action", "Undo"}},
      {dbgcmd::kRedo, {"Redo the previously undone action", "Redo"}},
      {dbgcmd::kCut, {"Cut the selection and put it on the Clipboard", "Cut"}},
      {dbgcmd::kCopy, {"Copy the selection and put it on the Clipboard", "Copy"}},
      {dbgcmd::kPaste, {"Insert Clipboard contents", "Paste"}},
      {dbgcmd::kSelectAll, {"Select the entire document", "Select All"}},
      {dbgcmd::kFind, {"Find the specified text", "Find"}},
      {dbgcmd::kReplace, {"Replace specific text with different text", "Replace"}},
      {dbgcmd::kToggleBookmark, {"Toggle bookmark", "Toggle Bookmark"}},
      {dbgcmd::kNextBookmark, {"Go to the next bookmark", "Next Bookmark"}},
      {dbgcmd::kPreviousBookmark, {"Go to the previous bookmark", "Previous Bookmark"}},
      {dbgcmd::kStatusBar, {"Show or hide the status bar", "Toggle Status Bar"}},
      {dbgcmd::kFont, {"Set up the text font", "Set Font"}},
      {dbgcmd::kCollapseAll, {"Collapse all blocks", "Collapse All"}},
      {dbgcmd::kLineNumbers, {"Show or hide the line numbers", "Display Line Numbers"}},
      {dbgcmd::kNewWindow, {"Open another window for the active document", "New Window"}},
      {dbgcmd::kWindows, {"Manage the open windows", "Windows"}},
      {dbgcmd::kNextPane, {"Switch to the next window pane", "Next Pane"}},
      {dbgcmd::kPreviousPane, {"Switch back to the previous window pane", "Previous Pane"}},
      {dbgcmd::kCompile, {"Compile Script", "Compile"}},
      {dbgcmd::kRunContinue, {"Start script or continue debug run", "Run/Continue"}},
      {dbgcmd::kBreak, {"Break Debug Run", "Break"}},
      {dbgcmd::kStop, {"Stop/Abort Debugger", "Stop"}},
      {dbgcmd::kStepInto, {"Step into the next statement", "Step Into"}},
      {dbgcmd::kStepOver, {"Step over the next statement", "Step Over"}},
      {dbgcmd::kStepOut, {"Step out of the current function", "Step Out"}},
      {dbgcmd::kToggleBreakpoint, {"Inserts or removes a breakpoint", "Insert/Remove Breakpoint"}},
      {dbgcmd::kRemoveAllBreakpoints, {"Removes all breakpoints", "Remove All Breakpoints"}},
      {dbgcmd::kSetupConnection,
       {"Set up where Kelvanor runs", "Setup Debugger Connection"}},
      {dbgcmd::kLaunchKelvanor,
       {"Launch the Kelvanor Neural Network Editor and Simulator", "Launch Kelvanor"}},
      {dbgcmd::kClearWatch, {"Clear the names of the watch window", "Clear Watch Window"}},
      {dbgcmd::kAutoEnable,
       {"Auto enable the debugger when connecting to Kelvanor", "Auto Enable Debugger"}},
      {dbgcmd::kEnableDebugger, {"Enable the Debugger", "Enable Debugger"}},
      {dbgcmd::kAbout, {"Display program information, version number and copyright", "About"}},
  };
  for (const SRow &row : kPrompts)
    if (row.id == id)
      return row.prompt;
  // Both texts are then empty strings, not null pointers, so a caller can use them without a test.
  return {};
}
