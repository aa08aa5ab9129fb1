//===- DebuggerCommandsTest.cpp - Rules of the debugger's commands --------===//

#include "debugger/shell/DebuggerCommands.h"

#include <gtest/gtest.h>

namespace {

// Each row sets the three link inputs by position and compares the whole returned state, so a
// wrong check mark fails as surely as a wrong enabled flag. The rows keep the two answers apart:
// Auto Enable stays enabled with or without a link and its check follows the flag, while Enable
// Debugger needs a link to be enabled.
TEST(DebuggerCommandsTest, ApplicationCommandsFollowTheLinkState) {
  struct SCase {
    int id;
    // Given by position in the cases. All three are bools, so swapping two still compiles and
    // quietly tests another state.
    SDebuggerCommandInputs inputs; // connected, debugging enabled, auto enable
    SDebuggerCommandState expected; // enabled, checked
  };
  // Example: kEnableDebugger with {false, true, false} expects {false, true}. There is no link, so
  // the command is off, yet its check still shows that debugging is enabled.
  const SCase cases[] = {
      {dbgcmd::kLaunchKelvanor, {false, false, false}, {true, false}},
      {dbgcmd::kLaunchKelvanor, {true, false, false}, {false, false}},
      {dbgcmd::kLaunchKelvanor, {true, true, true}, {false, false}},
      {dbgcmd::kEnableDebugger, {false, false, false}, {false, false}},
      {dbgcmd::kEnableDebugger, {false, true, false}, {false, true}},
      {dbgcmd::kEnableDebugger, {true, false, true}, {true, false}},
      {dbgcmd::kEnableDebugger, {true, true, false}, {true, true}},
      {dbgcmd::kAutoEnable, {false, false, false}, {true, false}},
      {dbgcmd::kAutoEnable, {true, true, true}, {true, true}},
      {dbgcmd::kAutoEnable, {false, false, true}, {true, true}},
      {dbgcmd::kSetupConnection, {true, true, true}, {true, false}},
      {dbgcmd::kSetupConnection, {false, false, false}, {true, false}},
      {dbgcmd::kAbout, {true, false, false}, {true, false}},
      {dbgcmd::kNew, {true, true, true}, {true, false}},
      {dbgcmd::kOpen, {false, false, false}, {true, false}},
      {dbgcmd::kPrintSetup, {true, false, true}, {true, false}},
      {dbgcmd::kRecentFirst + 7, {true, false, true}, {true, false}},
  };
  for (const SCase &c : cases) {
    // The trace prints the id and the inputs, because the rows have no names and a bare mismatch
    // would not tell which one failed.
    SCOPED_TRACE(testing::Message() << c.id << " connected " << c.inputs.connected
                                    << " enabled " << c.inputs.debuggingEnabled << " auto "
                                    << c.inputs.autoEnable);
    EXPECT_EQ(GetDebuggerCommandState(c.id, c.inputs), c.expected);
  }
}

/// The link state of a debug rule case.
struct SLink {
  // The order matches the conn, enab, run, halt and text columns of the table below; a new member
  // has to be added in both places.
  bool connected, enabled, running, halted, notEmpty;
};

// Copies the five link fields and leaves the other inputs at their defaults. activeEditor is thus
// unset, and the table still expects Run and Compile to be enabled: they depend on editorNotEmpty,
// not on activeEditor.
SDebuggerCommandInputs Inputs(const SLink &link) {
  SDebuggerCommandInputs inputs;
  inputs.connected = link.connected;
  inputs.debuggingEnabled = link.enabled;
  inputs.running = link.running;
  inputs.halted = link.halted;
  inputs.editorNotEmpty = link.notEmpty;
  return inputs;
}

// Checks all the run commands against the same link state, one row per state. Break needs a run
// that is not halted, the steps need a halted one, and Stop takes either. Run starts an idle
// script that has text or continues a halted one. Compile needs a link and text but not enabled
// debugging, and is off during a run.
TEST(DebuggerCommandsTest, DebugCommandsFollowTheRun) {
  struct SCase {
    const char *what;
    SLink link;
    bool run, brk, stop, step, compile;
  };
  // Example: "halted" has running and halted both true, so Run, Stop and Step are on and Break is
  // off. Clearing only the enabled flag turns all five off, and so does clearing only the
  // connection.
  const SCase cases[] = {
      // what                        conn   enab   run    halt   text    Run    Break  Stop   Step   Compile
      {"not connected", {false, true, false, false, true}, false, false, false, false, false},
      {"connected, not enabled", {true, false, false, false, true}, false, false, false, false, true},
      {"idle", {true, true, false, false, true}, true, false, false, false, true},
      {"idle, empty editor", {true, true, false, false, false}, false, false, false, false, false},
      {"running", {true, true, true, false, true}, false, true, true, false, false},
      {"halted", {true, true, true, true, true}, true, false, true, true, false},
      {"halted, not enabled", {true, false, true, true, true}, false, false, false, false, false},
      {"link down while halted", {false, true, true, true, true}, false, false, false, false, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    const SDebuggerCommandInputs inputs = Inputs(c.link);
    EXPECT_EQ(GetDebuggerCommandState(dbgcmd::kRunContinue, inputs).enabled, c.run);
    EXPECT_EQ(GetDebuggerCommandState(dbgcmd::kBreak, inputs).enabled, c.brk);
    EXPECT_EQ(GetDebuggerCommandState(dbgcmd::kStop, inputs).enabled, c.stop);
    // The three step commands share one expected column; the id is streamed so that a failure
    // tells which of them differs.
    for (int step : {dbgcmd::kStepInto, dbgcmd::kStepOver, dbgcmd::kStepOut})
      EXPECT_EQ(GetDebuggerCommandState(step, inputs).enabled, c.step) << step;
    EXPECT_EQ(GetDebuggerCommandState(dbgcmd::kCompile, inputs).enabled, c.compile);
  }
}

// Asks for the same ids with two inputs that differ only in activeEditor, so a change in the
// answer can come from nothing else.
TEST(DebuggerCommandsTest, WindowAndViewCommands) {
  SDebuggerCommandInputs none;
  SDebuggerCommandInputs editing;
  editing.activeEditor = true;
  // Without a script window its commands are off; Remove All Breakpoints,
  // the looks and Display Line Numbers stay on.
  for (int id : {dbgcmd::kClose, dbgcmd::kSave, dbgcmd::kSaveAs, dbgcmd::kPrint, dbgcmd::kPrintPreview,
                 dbgcmd::kToggleBreakpoint, dbgcmd::kToggleBookmark, dbgcmd::kNextBookmark,
                 dbgcmd::kPreviousBookmark, dbgcmd::kFont, dbgcmd::kCollapseAll, dbgcmd::kFind,
                 dbgcmd::kReplace, dbgcmd::kPaste, dbgcmd::kSelectAll, dbgcmd::kNewWindow}) {
    EXPECT_FALSE(GetDebuggerCommandState(id, none).enabled) << id;
    EXPECT_TRUE(GetDebuggerCommandState(id, editing).enabled) << id;
  }
  // 210 and 220 are the ends of the range of look commands; the next test checks that 209 and 221
  // lie outside it.
  for (int id : {dbgcmd::kRemoveAllBreakpoints, dbgcmd::kLineNumbers, dbgcmd::kWindows,
                 dbgcmd::kNextPane, 210, 220})
    EXPECT_TRUE(GetDebuggerCommandState(id, none).enabled) << id;
  // The editor decides Undo, Redo, Cut and Copy.
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kUndo, editing).enabled);
  // An active editor alone is not enough here: Copy stays off until hasSelection is set below.
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kCopy, editing).enabled);
  // Only canUndo is set, so the check that Redo is still off shows that the two do not share one
  // flag.
  editing.canUndo = true;
  editing.hasSelection = true;
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kUndo, editing).enabled);
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kRedo, editing).enabled);
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kCut, editing).enabled);
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kCopy, editing).enabled);
}

// Changes one input at a time on a shared object, so the order of the steps matters: each check
// builds on the values set before it.
TEST(DebuggerCommandsTest, ChecksAndTheWatchWindow) {
  SDebuggerCommandInputs inputs;
  // The look is stored as a command id. With 216 chosen, command 216 is checked and 214 is enabled
  // but unchecked, as in a radio group.
  inputs.look = 216;
  EXPECT_EQ(GetDebuggerCommandState(216, inputs), (SDebuggerCommandState{true, true}));
  EXPECT_EQ(GetDebuggerCommandState(214, inputs), (SDebuggerCommandState{true, false}));
  EXPECT_FALSE(IsDebuggerLookCommand(209));
  EXPECT_FALSE(IsDebuggerLookCommand(221));
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kLineNumbers, inputs).checked);
  inputs.showLineNumbers = true;
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kLineNumbers, inputs).checked);
  // The status bar counts as shown by default, unlike the line numbers, so it is checked before
  // anything sets it.
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kStatusBar, inputs).checked);
  inputs.statusBarShown = false;
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kStatusBar, inputs).checked);
  EXPECT_FALSE(GetDebuggerCommandState(dbgcmd::kClearWatch, inputs).enabled);
  inputs.anyWatchName = true;
  EXPECT_TRUE(GetDebuggerCommandState(dbgcmd::kClearWatch, inputs).enabled);
}

// Compares the contents of C strings. An unknown id must give an empty string and not a null
// pointer, since EXPECT_STREQ tells the two apart.
TEST(DebuggerCommandsTest, PromptsSplitStatusAndTip) {
  EXPECT_STREQ(CommandPrompt(dbgcmd::kRunContinue).status, "Start script or continue debug run");
  EXPECT_STREQ(CommandPrompt(dbgcmd::kRunContinue).tip, "Run/Continue");
  EXPECT_STREQ(CommandPrompt(dbgcmd::kLaunchKelvanor).status,
               "Launch the Kelvanor Neural Network Editor and Simulator");
  EXPECT_STREQ(CommandPrompt(dbgcmd::kCollapseAll).tip, "Collapse All");
  EXPECT_STREQ(CommandPrompt(12345).status, "");
}

} // namespace
