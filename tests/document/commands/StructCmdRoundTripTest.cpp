//===- StructCmdRoundTripTest.cpp - Execute, undo and redo of every command -===//
//
// Every structure, property, move, group, connect and exchange command on a
// small net: undo brings back the net's record byte for byte and the
// elements' bindings, redo gives the state of the first execution, and ten
// more undo/redo cycles change nothing. Each case ends once with the
// command applied and once undone, so that the stack deletes it in both
// states of ownership (run under ASan for leaks and double deletes).
//
//===----------------------------------------------------------------------===//

#include "tests/document/StructCmdScenarios.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class StructCmdRoundTrip
    : public ::testing::TestWithParam<std::tuple<SStructScenarioCase, bool /*end undone*/>> {};

TEST_P(StructCmdRoundTrip, UndoRestoresAndRedoRepeats) {
  const auto &[scenarioCase, endUndone] = GetParam();
  SStructScenario s;
  scenarioCase.setUp(s);
  ASSERT_TRUE(s.command);

  auto net = [&s]() -> CNeuronNet & { return s.context.GetNet(); };
  const std::vector<uint8_t> before = NetBytes(net());
  const std::string wiringBefore = NetWiring(net());
  if (s.change)
    s.change();
  ASSERT_TRUE(s.command->Execute());
  EXPECT_TRUE(s.command->IsApplied());
  s.manager.AddCommand(std::move(s.command));
  // The state of the first execution, once committed (members follow
  // their moved groups at commit).
  const std::vector<uint8_t> after = NetBytes(net());
  const std::string wiringAfter = NetWiring(net());
  EXPECT_NE(after, before) << "the command changed nothing";

  for (int cycle = 0; cycle < 11; ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(NetBytes(net()), before);
    EXPECT_EQ(NetWiring(net()), wiringBefore);
    if (endUndone && cycle == 10)
      break;
    ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(NetBytes(net()), after);
    EXPECT_EQ(NetWiring(net()), wiringAfter);
  }
  auto *command = static_cast<CKelvanorCmd *>(s.manager.GetAt(0));
  EXPECT_EQ(command->IsApplied(), !endUndone);
}

INSTANTIATE_TEST_SUITE_P(Commands, StructCmdRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(AllStructScenarioCases()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<StructCmdRoundTrip::ParamType> &param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "_EndUndone" : "_EndApplied");
                         });

/// Undoing a command that is not applied, or executing one that is applied
/// and committed, is refused and changes nothing.
TEST(StructCmdOutOfTurn, RepeatedUndoOrRedoIsRefused) {
  for (const SStructScenarioCase &scenarioCase : AllStructScenarioCases()) {
    SCOPED_TRACE(scenarioCase.name);
    SStructScenario s;
    scenarioCase.setUp(s);
    if (s.change)
      s.change();
    ASSERT_TRUE(s.command->Execute());
    s.manager.AddCommand(std::move(s.command));
    CCmd *command = s.manager.GetAt(0);
    const std::vector<uint8_t> after = NetBytes(s.context.GetNet());
    EXPECT_FALSE(command->Execute());
    EXPECT_EQ(NetBytes(s.context.GetNet()), after);
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    const std::vector<uint8_t> undone = NetBytes(s.context.GetNet());
    EXPECT_FALSE(command->Undo());
    EXPECT_EQ(NetBytes(s.context.GetNet()), undone);
  }
}

/// A command executed but never committed (a cancelled recording) is
/// deleted as it stands, without touching the net.
TEST(StructCmdCancelled, ExecutedButNotCommittedLeavesTheNet) {
  for (const SStructScenarioCase &scenarioCase : AllStructScenarioCases()) {
    SCOPED_TRACE(scenarioCase.name);
    SStructScenario s;
    scenarioCase.setUp(s);
    if (s.change)
      s.change();
    ASSERT_TRUE(s.command->Execute());
    const std::vector<uint8_t> after = NetBytes(s.context.GetNet());
    s.command.reset();
    EXPECT_EQ(NetBytes(s.context.GetNet()), after);
  }
}

} // namespace
