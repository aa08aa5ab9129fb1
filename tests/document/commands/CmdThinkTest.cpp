//===- CmdThinkTest.cpp - How a run's record has the views redrawn ---------===//
//
// A run changes values only. Its record has the views redraw each changed
// element's area while there are few of them; over a big net, listing each
// link's area would keep the window's thread busy as long as the repaint,
// and would tell a view that elements moved: the record asks once for the
// whole view with values only.
//
//===----------------------------------------------------------------------===//

#include "tests/document/StructCmdScenarios.h"

#include "document/commands/CmdThink.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct SRecordSize {
  const char *name;
  /// The two rows' lengths: every neuron of the first feeds every one of
  /// the second.
  int sources, targets;
  /// Whether the views redraw the whole view with values only.
  bool valuesOnly;
};

class CmdThinkRedraw : public testing::TestWithParam<SRecordSize> {};

TEST_P(CmdThinkRedraw, ExecuteUndoAndRedoRedrawEachAreaOrTheValuesAsAWhole) {
  const SRecordSize &size = GetParam();
  SStructScenario s;
  const std::vector<CLink *> links = s.DenseRows(size.sources, size.targets);

  auto command = std::make_unique<CCmdThink>(s.context);
  command->Open(s.net);
  for (CLink *link : links)
    link->SetOwnWeight(0.5); // what a teach run does to every link
  ASSERT_TRUE(command->Execute());
  ASSERT_EQ(command->GetLinks().size(), links.size());
  const std::pair<bool, bool> wholeView(true, false), eachArea(false, true);
  const std::pair<bool, bool> expected = size.valuesOnly ? wholeView : eachArea;
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "first execution";

  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(links.front()->GetOwnWeight(), 0.25);
  EXPECT_EQ(links.back()->GetOwnWeight(), 0.25);
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "undo";

  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(links.back()->GetOwnWeight(), 0.5);
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "redo";
}

TEST(CmdThink, ARunsRecordIsListedWithItsCaptureOnTheRunsThread) {
  // Listing every link of a big net takes the window's thread as long as a
  // stall the user sees: the run's thread lists them when it captures.
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(30, 1000);
  for (size_t i = 1; i < row.size(); ++i)
    s.build.Link(row[i - 1], row[i], 0.25);
  CCmdThink command(s.context);
  command.Open(s.net, true);
  EXPECT_TRUE(command.GetLinks().empty());
  EXPECT_TRUE(command.GetNeurons().empty());

  std::thread run([&] {
    command.Capture();
    s.net.GetLinks()[3]->SetOwnWeight(0.75);
    command.CloseRecord();
  });
  run.join();
  ASSERT_TRUE(command.Execute());
  EXPECT_EQ(command.GetLinks(), std::vector<CLink *>{s.net.GetLinks()[3]});
  ASSERT_TRUE(command.Undo());
  EXPECT_EQ(s.net.GetLinks()[3]->GetOwnWeight(), 0.25);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CmdThinkRedraw,
    testing::Values(SRecordSize{"fewLinks", 8, 8, false},
                    // Just over the most areas the views take one by one.
                    SRecordSize{"manyLinks", 64, 65, true}),
    [](const testing::TestParamInfo<SRecordSize> &param) { return param.param.name; });

} // namespace
