//===- DebuggerCommandsTest.cpp - Rules of the application's commands -----===//

#include "debugger/shell/DebuggerCommands.h"

#include <gtest/gtest.h>

namespace {

TEST(DebuggerCommandsTest, RulesFollowTheLinkState) {
  struct SCase {
    int id;
    SDebuggerCommandInputs inputs; // connected, debugging enabled, auto enable
    SDebuggerCommandState expected; // enabled, checked
  };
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
    SCOPED_TRACE(testing::Message() << c.id << " connected " << c.inputs.connected
                                    << " enabled " << c.inputs.debuggingEnabled << " auto "
                                    << c.inputs.autoEnable);
    EXPECT_EQ(GetDebuggerCommandState(c.id, c.inputs), c.expected);
  }
}

} // namespace
