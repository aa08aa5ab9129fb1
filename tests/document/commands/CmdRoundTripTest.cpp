//===- CmdRoundTripTest.cpp - Execute, undo and redo of every command ------===//
//
// Every element-list command on a small net: undo brings back the net's
// record byte for byte and the elements' bindings, redo gives the state of
// the first execution, and ten more undo/redo cycles change nothing. Each
// case ends once with the command applied and once undone, so that the
// stack deletes it in both states of ownership (run under ASan for leaks,
// double deletes and use after free).
//
//===----------------------------------------------------------------------===//

#include "tests/document/CmdScenarios.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class CmdRoundTrip
    : public ::testing::TestWithParam<std::tuple<SScenarioCase, bool /*end undone*/>> {};

TEST_P(CmdRoundTrip, UndoRestoresAndRedoRepeats) {
  const auto &[scenarioCase, endUndone] = GetParam();
  SScenario s;
  scenarioCase.setUp(s);
  ASSERT_TRUE(s.command);

  const std::vector<uint8_t> before = NetBytes(s.net);
  const std::string wiringBefore = NetWiring(s.net);
  ASSERT_TRUE(s.command->Execute());
  EXPECT_TRUE(s.command->IsApplied());
  const std::vector<uint8_t> after = NetBytes(s.net);
  const std::string wiringAfter = NetWiring(s.net);
  EXPECT_NE(after, before) << "the command changed nothing";

  s.manager.AddCommand(std::move(s.command));
  for (int cycle = 0; cycle < 11; ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(NetBytes(s.net), before);
    EXPECT_EQ(NetWiring(s.net), wiringBefore);
    if (endUndone && cycle == 10)
      break;
    ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(NetBytes(s.net), after);
    EXPECT_EQ(NetWiring(s.net), wiringAfter);
  }
  auto *command = static_cast<CKelvanorCmd *>(s.manager.GetAt(0));
  EXPECT_EQ(command->IsApplied(), !endUndone);
}

INSTANTIATE_TEST_SUITE_P(Commands, CmdRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(AllScenarioCases()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<CmdRoundTrip::ParamType> &param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "_EndUndone" : "_EndApplied");
                         });

/// Executing an applied command or undoing one that is not applied would
/// list elements twice in the net; both are refused and change nothing.
TEST(CmdOutOfTurn, RepeatedExecuteOrUndoIsRefused) {
  for (const SScenarioCase &scenarioCase : AllScenarioCases()) {
    SCOPED_TRACE(scenarioCase.name);
    SScenario s;
    scenarioCase.setUp(s);
    const std::vector<uint8_t> before = NetBytes(s.net);
    EXPECT_FALSE(s.command->Undo());
    EXPECT_EQ(NetBytes(s.net), before);
    ASSERT_TRUE(s.command->Execute());
    const std::vector<uint8_t> after = NetBytes(s.net);
    EXPECT_FALSE(s.command->Execute());
    EXPECT_EQ(NetBytes(s.net), after);
    s.manager.AddCommand(std::move(s.command));
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    EXPECT_FALSE(s.manager.GetAt(0)->Undo());
    EXPECT_EQ(NetBytes(s.net), before);
  }
}

/// A command that was executed but not committed (a cancelled recording) is
/// deleted as it stands: an add leaves its elements to the net, a delete
/// takes the deleted elements with it.
TEST(CmdCancelled, ExecutedButNotCommittedFreesWhatItHolds) {
  for (const SScenarioCase &scenarioCase : AllScenarioCases()) {
    SCOPED_TRACE(scenarioCase.name);
    SScenario s;
    scenarioCase.setUp(s);
    ASSERT_TRUE(s.command->Execute());
    const std::vector<uint8_t> after = NetBytes(s.net);
    s.command.reset();
    EXPECT_EQ(NetBytes(s.net), after);
  }
}

} // namespace
