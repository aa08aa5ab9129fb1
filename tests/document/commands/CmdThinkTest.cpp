//===- CmdThinkTest.cpp - How a run's record has the views redrawn ---------===//
//
// A run changes values only. Its record has the views redraw each changed
// element's area while there are few of them; over a big net, listing each
// link's area would keep the window's thread busy as long as the repaint,
// and would tell a view that elements moved: the record asks once for the
// whole view with values only.
//
//===----------------------------------------------------------------------===//

#include "tests/document/RunSnapshot.h"
#include "tests/document/StructCmdScenarios.h"

#include "document/commands/CmdThink.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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
  ASSERT_EQ(command->GetListedLinkCount(), links.size());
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

/// A change to the links between two rows of 64 and 65 neurons (more links
/// than the views redraw one by one) while a run's record is open, and
/// whether the record then stands for the net's link list instead of
/// listing the changed links.
struct SRecordListCase {
  const char *name;
  /// Changes the weights of the net's \p links (and maybe more).
  std::function<void(SStructScenario &s, const std::vector<CLink *> &links)> change;
  bool refersToNet;
  /// The link whose weight went from +0 to -0 (-1 for none): unchanged as a
  /// number, it is not the record's, and an undo leaves it so.
  int zeroTurnedNegative = -1;
};

void PrintTo(const SRecordListCase &c, std::ostream *out) { *out << c.name; }

const SRecordListCase kRecordListCases[] = {
    {"EveryLinkChanged",
     [](SStructScenario &, const std::vector<CLink *> &links) {
       for (CLink *link : links)
         link->SetOwnWeight(0.5);
     },
     true},
    {"AllButAFewChanged",
     [](SStructScenario &, const std::vector<CLink *> &links) {
       for (size_t i = 10; i < links.size(); ++i)
         links[i]->SetOwnWeight(0.5);
     },
     true},
    {"FewChanged",
     [](SStructScenario &, const std::vector<CLink *> &links) {
       for (size_t i = 0; i < 10; ++i)
         links[i]->SetOwnWeight(0.5);
     },
     false},
    // As a growing teacher adds a link: the net's list is no longer the
    // record's.
    {"ALinkAdded",
     [](SStructScenario &s, const std::vector<CLink *> &links) {
       for (CLink *link : links)
         link->SetOwnWeight(0.5);
       CNeuron *added = s.Row(1, 5000).front();
       ASSERT_NE(s.build.Link(added, s.net.GetNeurons().front(), 0.125), nullptr);
     },
     false},
    {"AZeroTurnedNegative",
     [](SStructScenario &, const std::vector<CLink *> &links) {
       for (size_t i = 1; i < links.size(); ++i)
         links[i]->SetOwnWeight(0.5);
       links[0]->SetOwnWeight(-0.0);
     },
     false, 0},
};

class CmdThinkLinkList : public testing::TestWithParam<SRecordListCase> {};

TEST_P(CmdThinkLinkList, StandsForTheNetsLinksOnlyWhereUndoGivesTheSameBits) {
  const SRecordListCase &c = GetParam();
  SStructScenario s;
  const std::vector<CLink *> links = s.DenseRows(64, 65);
  if (c.zeroTurnedNegative >= 0)
    links[size_t(c.zeroTurnedNegative)]->SetOwnWeight(0.0);
  std::vector<uint64_t> before = LinkWeightBits(s.net);

  auto command = std::make_unique<CCmdThink>(s.context);
  CCmdThink &record = *command;
  command->Open(s.net);
  c.change(s, links);
  const std::vector<uint64_t> after = LinkWeightBits(s.net);
  ASSERT_TRUE(command->Execute());
  s.manager.AddCommand(std::move(command));
  EXPECT_EQ(record.RefersToNetLinks(), c.refersToNet);
  EXPECT_EQ(record.GetLinks().empty(), c.refersToNet) << "the list of the links";
  if (c.refersToNet) {
    EXPECT_EQ(record.GetListedLinkCount(), links.size());
  }

  // What an undo gives back: the links' weights before; a link added since
  // keeps its own, and the zero turned -0 stays -0.
  before.resize(after.size(), after.back());
  if (c.zeroTurnedNegative >= 0)
    before[size_t(c.zeroTurnedNegative)] = after[size_t(c.zeroTurnedNegative)];
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(LinkWeightBits(s.net), before) << "undone, round " << round;
    ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(LinkWeightBits(s.net), after) << "redone, round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CmdThinkLinkList, testing::ValuesIn(kRecordListCases),
                         [](const testing::TestParamInfo<SRecordListCase> &param) {
                           return std::string(param.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Sizes, CmdThinkRedraw,
    testing::Values(SRecordSize{"fewLinks", 8, 8, false},
                    // Just over the most areas the views take one by one.
                    SRecordSize{"manyLinks", 64, 65, true}),
    [](const testing::TestParamInfo<SRecordSize> &param) { return param.param.name; });

} // namespace
