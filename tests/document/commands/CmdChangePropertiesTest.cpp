//===- CmdChangePropertiesTest.cpp - Property, value, lock, scope changes --===//

#include "tests/document/RunSnapshot.h"
#include "tests/document/StructCmdScenarios.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(CmdChangeProperties, OnlyTheChangedNeuronStays) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(10, 1000);
  auto command = std::make_unique<CCmdChangeProperties>(s.context);
  EXPECT_EQ(command->GetName(), "EDIT PROPERTIES");
  command->AddNeurons(row);
  // Must run before the edit. The test makes the change itself, and Execute only compares the
  // elements with what was captured here and drops the unchanged ones.
  command->CaptureBefore();
  const std::string name = row[4]->m_name;
  row[4]->m_name = "changed";
  row[4]->m_expLogistic = 5.0;
  ASSERT_TRUE(command->Execute());
  // Nine of the ten neurons were equal to their copies and are gone from the list.
  EXPECT_EQ(command->GetNeurons(), std::vector<CNeuron *>{row[4]});
  EXPECT_EQ(command->GetNeuronCopies().size(), 1u);
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(row[4]->m_name, name);
  // The value the neuron had before the edit to 5.0, so the undo covers fields beyond the name.
  EXPECT_EQ(row[4]->m_expLogistic, 3.0);
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(row[4]->m_name, "changed");
}

TEST(CmdChangeProperties, AKeptCommandHoldsNoRoomForWhatItDropped) {
  // The undo list keeps up to its size of think runs, each captured over the
  // whole net: their lists must shrink to the changed elements.
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(100, 1000);
  std::vector<CLink *> links;
  for (size_t i = 1; i < row.size(); ++i)
    links.push_back(s.build.Link(row[i - 1], row[i], 0.25));
  auto command = std::make_unique<CCmdChangeProperties>(s.context);
  command->AddNeurons(row);
  command->AddLinks(links);
  command->CaptureBefore();
  // The only change among 100 neurons and 99 links.
  links[7]->SetOwnWeight(0.75);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetLinks(), std::vector<CLink *>{links[7]});
  EXPECT_TRUE(command->GetNeurons().empty());
  // The capacity is checked and not just the size, because erasing from a vector or clearing it
  // keeps its memory.
  EXPECT_LE(command->GetLinks().capacity(), 1u);
  EXPECT_EQ(command->GetNeurons().capacity(), 0u);
  EXPECT_EQ(command->GetNeuronCopies().capacity(), 0u);
}

TEST(CmdChangeProperties, LinksKeepRunValuesOrWholeCopiesAndAreExchangedExactly) {
  // A link whose weight or values in transit changed keeps only those; one
  // whose length or end changed keeps a whole copy. Both come back exactly.
  SStructScenario s;
  // The four links get the lengths 1 to 4, so their delay lines differ in size.
  std::vector<CNeuron *> row = s.Row(5, 1000);
  std::vector<CLink *> links;
  for (size_t i = 1; i < row.size(); ++i)
    links.push_back(s.build.Link(row[i - 1], row[i], 0.25, int32_t(i)));
  // Puts a value in transit on each link, so there is run state to lose.
  for (CLink *link : links)
    link->Transport(0.5);
  auto command = std::make_unique<CCmdChangeProperties>(s.context);
  command->AddLinks(links);
  command->CaptureBefore();
  links[0]->SetLength(3);     // whole copy
  links[1]->SetOwnWeight(-0.0); // weight only
  links[2]->Transport(-1.5);  // transport only
  links[3]->m_displayWeight = true; // whole copy
  links[3]->ChangeWeight(0.125);
  // Reads the links afresh on each call. The delay line goes in slot by slot, next to the ring
  // index that gives its position.
  auto state = [&links] {
    std::vector<double> values;
    for (const CLink *link : links) {
      values.insert(values.end(), {link->GetOwnWeight(), link->GetLastWeightDelta(),
                                   link->GetCurrentValue(), link->GetPreviousValue(),
                                   double(link->GetLength()), double(link->m_displayWeight),
                                   double(link->GetRingIndex()), double(link->GetActivityCountdown())});
      for (double slot : link->GetDelayLine())
        values.push_back(slot);
    }
    return values;
  };
  // Bit patterns are compared because -0.0 equals 0.0 as a number and NaN does not equal itself. A
  // vector of doubles would hide the first difference and report a false one for the second.
  auto bits = [](const std::vector<double> &values) {
    std::vector<uint64_t> result;
    for (double value : values)
      result.push_back(std::bit_cast<uint64_t>(value));
    return result;
  };
  // Taken before Execute, which must record the change without altering the links.
  const std::vector<uint64_t> changed = bits(state());
  ASSERT_TRUE(command->Execute());
  // The run record holds links 1 and 2, and the whole copies hold links 0 and 3.
  EXPECT_EQ(command->GetRunRecord().GetSize(), 2u);
  EXPECT_EQ(command->GetLinkCopies().size(), 2u);
  // The list is reordered: links with run values come first and those with whole copies after
  // them, each group in its former order.
  EXPECT_EQ(command->GetLinks(), (std::vector<CLink *>{links[1], links[2], links[0], links[3]}));
  // The manager owns the command from the next line on. The raw pointer stays usable as long as
  // the command is on its stack.
  CCmdChangeProperties *kept = command.get();
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The checks that follow confirm single values of this state, and it then serves as the
  // reference for the second undo.
  const std::vector<uint64_t> restored = bits(state());
  EXPECT_EQ(links[0]->GetLength(), 1);
  EXPECT_EQ(std::bit_cast<uint64_t>(links[1]->GetOwnWeight()), std::bit_cast<uint64_t>(0.25));
  EXPECT_EQ(links[2]->GetCurrentValue(), 0.0) << "length 3: the 0.5 is still in transit";
  EXPECT_FALSE(links[3]->m_displayWeight);
  EXPECT_EQ(links[3]->GetOwnWeight(), 0.25);
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(bits(state()), changed);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // Undo and redo exchange the stored values with the live ones, so a second round shows whether
  // the first exchange lost anything.
  EXPECT_EQ(bits(state()), restored);
  // The exchanges neither used up nor added records.
  EXPECT_EQ(kept->GetRunRecord().GetSize(), 2u);
}

TEST(CmdChangeProperties, GroupRenameKeepsRelationsAndPorts) {
  SStructScenario s;
  SStructScenarioCase scenario;
  // Found by name, so the test does not depend on the order of the scenarios.
  for (const SStructScenarioCase &c : AllStructScenarioCases())
    if (std::string(c.name) == "ChangeProperties")
      scenario = c;
  scenario.setUp(s);
  auto *group = static_cast<CGroup *>(s.marked[0]);
  auto *peer = static_cast<CGroup *>(s.marked[1]);
  auto *shared = static_cast<CSharedWeight *>(s.marked[4]);
  // The scenario keeps its edit as a function. It runs between the set-up and Execute, like the
  // direct edits in the tests above.
  s.change();
  ASSERT_TRUE(s.command->Execute());
  s.manager.AddCommand(std::move(s.command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(group->m_name, "before");
  EXPECT_EQ(shared->m_sharedValue, 0.5);
  ASSERT_EQ(group->GetIncomingRelations().size(), 1u);
  // The same relation object must be reachable from both groups. Putting the old group values back
  // may not replace it with a copy or drop it from the peer's side.
  EXPECT_EQ(group->GetIncomingRelations()[0], peer->GetRelations()[0]);
  EXPECT_EQ(peer->GetRelations()[0]->m_targetGroup, group);
  ASSERT_EQ(group->GetProxyPorts().size(), 1u);
  // Restoring the name must not release the port from what it is bound to.
  EXPECT_TRUE(group->GetProxyPorts()[0]->m_bound);
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(group->m_name, "after");
  EXPECT_EQ(shared->m_sharedValue, -0.25);
  EXPECT_TRUE(group->GetProxyPorts()[0]->m_bound);
}

TEST(CmdChangeCoreProperties, SharedWeightStoredOnceAndLockedLinkLeftAlone) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CLink *a = s.build.Link(row[0], row[2], 0.1);
  CLink *b = s.build.Link(row[1], row[2], 0.2);
  CLink *own = s.build.Link(row[0], row[1], 0.3);
  CSharedWeight *shared = s.build.Shared(0.6);
  // From here on both links read 0.6 from the shared weight, and their own 0.1 and 0.2 no longer
  // count.
  shared->AddSharer(a);
  shared->AddSharer(b);
  auto command = std::make_unique<CCmdChangeCoreProperties>(s.context);
  EXPECT_EQ(command->GetName(), "CHANGE CORE PROPERTIES");
  command->AddLinks({a, b, own});
  command->CaptureBefore();
  // Capturing already drops b, because its value is the same shared weight that a stands for.
  // Storing it twice would make an undo exchange it twice and so cancel itself.
  EXPECT_EQ(command->GetLinks(), (std::vector<CLink *>{a, own}));
  EXPECT_EQ(command->GetLinkValues(), (std::vector<double>{0.6, 0.3}));
  // Although b is not stored, it looks different after a change, so it is kept for redrawing.
  EXPECT_EQ(command->GetRedrawElements(), CGraphObjList{b});
  // Writes through to the shared weight, so a changes too, although only b is set.
  b->SetValue(0.9);
  own->SetValue(-0.7);
  ASSERT_TRUE(command->Execute());
  s.manager.AddCommand(std::move(command));
  // The lock comes after the command was recorded, so the exchange has to look at the flag at undo
  // time and not at capture time.
  own->m_locked = true; // locked in the meantime
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(a->GetValue(), 0.6);
  EXPECT_EQ(b->GetValue(), 0.6);
  EXPECT_EQ(own->GetValue(), -0.7); // untouched
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(a->GetValue(), 0.9);
  EXPECT_EQ(own->GetValue(), -0.7); // redo does not change it either
}

TEST(CmdChangeValues, UnchangedElementsAreDroppedAndNaNCountsAsEqual) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  // Stands in the net before the capture, so it becomes the stored old value.
  row[1]->m_act = std::nan("");
  CCmdChangeActivity command(s.context);
  EXPECT_EQ(command.GetName(), "CHANGE ACTIVATION");
  command.AddNeurons(row);
  command.CaptureBefore();
  row[0]->SetActivation(0.5, false);
  row[1]->m_act = 0.25;
  ASSERT_TRUE(command.Execute());
  // Only the first neuron counts as changed. The second is dropped because its old value is NaN,
  // although it now holds 0.25, and the third was never touched.
  EXPECT_EQ(command.GetNeurons(), std::vector<CNeuron *>{row[0]});
}

TEST(CmdChangeLock, ExchangesFlags) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CLink *link = s.build.Link(row[0], row[1]);
  auto command = std::make_unique<CCmdChangeLock>(s.context);
  EXPECT_EQ(command->GetName(), "CHANGE CORE PROPERTIES LOCK");
  command->AddLinks({link});
  // The neurons are captured with the link but keep their flags, so Execute has to drop them.
  command->AddNeurons(row);
  command->CaptureBefore();
  link->m_locked = true;
  ASSERT_TRUE(command->Execute());
  EXPECT_TRUE(command->GetNeurons().empty());
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(link->m_locked);
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(link->m_locked);
}

TEST(CmdChangeScope, UndoOfPublishingEndsIt) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  auto command = std::make_unique<CCmdChangeScope>(s.context);
  EXPECT_EQ(command->GetName(), "CHANGE NEURON SCOPE");
  command->AddNeurons(row);
  command->CaptureBefore();
  // Publishing sets the neuron's weblink mode to 1, which the checks on undo and redo read
  // directly.
  row[1]->SetPublished(true);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetNeurons(), std::vector<CNeuron *>{row[1]});
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(row[1]->m_weblinkMode, 0);
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(row[1]->m_weblinkMode, 1);
}

TEST(CmdChangeValues, NothingIsCapturedWhileUndoIsOff) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  // Has to come before CaptureBefore, which skips the copying while the buffer size is 0.
  GetCmdManager().SetUndoBufferSize(0);
  CCmdChangeActivity activity(s.context);
  activity.AddNeurons(row);
  activity.CaptureBefore();
  CCmdChangeProperties properties(s.context);
  properties.AddNeurons(row);
  properties.CaptureBefore();
  EXPECT_TRUE(activity.GetValues().empty());
  EXPECT_TRUE(properties.GetNeuronCopies().empty());
  // Execute succeeds with nothing captured, so the edit itself is not refused just because undo is
  // off.
  EXPECT_TRUE(activity.Execute());
  EXPECT_TRUE(properties.Execute());
  EXPECT_EQ(activity.GetNeurons().size(), 2u); // nothing dropped either
  // The setting belongs to the manager that GetCmdManager returns and not to the commands, so it
  // is put back before the test ends.
  GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
}

/// A value command over the links between two rows of neurons: which kind,
/// how many links, and whether the views redraw the whole view with values
/// only (else each changed link's area).
struct SValueRedrawCase {
  const char *name;
  // Chooses the lock command, otherwise the weight command is used.
  bool lockFlags;
  // Every source is linked to every target, so 64 and 65 neurons make 4160 links and 8 and 8 make
  // 64.
  int sources, targets;
  bool valuesOnly;
};

class CmdChangeValuesRedraw : public testing::TestWithParam<SValueRedrawCase> {};

TEST_P(CmdChangeValuesRedraw, ExecuteUndoAndRedoRedrawEachAreaOrTheValuesAsAWhole) {
  // Weights and lock flags change no element's place: over a big net (the
  // randomisation of every weight) listing each link's area would keep the
  // window's thread busy and tell the views that the net's lines moved.
  const SValueRedrawCase &c = GetParam();
  SStructScenario s;
  const std::vector<CLink *> links = s.DenseRows(c.sources, c.targets);
  std::unique_ptr<CCmdChangeValues> command;
  if (c.lockFlags)
    command = std::make_unique<CCmdChangeLock>(s.context);
  else
    command = std::make_unique<CCmdChangeCoreProperties>(s.context);
  command->AddLinks(links);
  command->CaptureBefore();
  // Every link is changed so that Execute drops none. The number of links left decides how the
  // views redraw.
  for (CLink *link : links) {
    if (c.lockFlags)
      link->m_locked = true;
    else
      link->SetValue(0.5);
  }
  // The first member stands for a redraw of the whole view with values only, the second for
  // redraws of single areas. Exactly one of them may occur.
  const std::pair<bool, bool> wholeView(true, false), eachArea(false, true);
  const std::pair<bool, bool> expected = c.valuesOnly ? wholeView : eachArea;
  ASSERT_TRUE(command->Execute());
  ASSERT_EQ(command->GetListedLinkCount(), links.size());
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "first execution";
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // Both values are the starting ones, so the two checks hold for either kind of command: the one
  // that did not change the property leaves it as it was.
  EXPECT_FALSE(links.back()->m_locked);
  EXPECT_EQ(links.back()->GetValue(), 0.25);
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "undo";
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(s.context.TakeRedraws(), expected) << "redo";
}

// Each kind of command runs once on either side of the limit, so weights and lock flags are shown
// to follow the same rule.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CmdChangeValuesRedraw,
    testing::Values(SValueRedrawCase{"fewWeights", false, 8, 8, false},
                    SValueRedrawCase{"fewLockFlags", true, 8, 8, false},
                    // Just over the most areas the views take one by one.
                    SValueRedrawCase{"manyWeights", false, 64, 65, true},
                    SValueRedrawCase{"manyLockFlags", true, 64, 65, true}),
    [](const testing::TestParamInfo<SValueRedrawCase> &param) { return param.param.name; });

/// A change of the weights between two rows of 64 and 65 neurons (more
/// links than the views redraw one by one), as a randomisation of the whole
/// net makes it, and whether the weight command then stands for the net's
/// link list instead of listing the changed links.
struct SWeightListCase {
  const char *name;
  /// Readies the \p links before the command captures them.
  std::function<void(std::vector<CLink *> &links)> ready;
  /// Changes the weights.
  std::function<void(const std::vector<CLink *> &links)> change;
  /// Whether the command lists every link of the net.
  bool listsEveryLink;
  // True where the command drops its own list and keeps one value per link in the order of the
  // net's list.
  bool refersToNet;
  /// The link an undo leaves as the change left it (-1 for none): one whose
  /// value was unchanged as a number.
  int keptAsChanged = -1;
};

// googletest finds this function through the type's namespace and uses it in failure messages.
// Without it the struct would be printed as raw bytes.
void PrintTo(const SWeightListCase &c, std::ostream *out) { *out << c.name; }

void SetEveryWeight(const std::vector<CLink *> &links) {
  // Link i gets i * 0.001, so neighbouring links differ and a value that returns to the wrong link
  // is noticed. Link 250 receives 0.25, its starting weight, so a single unchanged link does not
  // stop the command from standing for the net's list.
  for (size_t i = 0; i < links.size(); ++i)
    links[i]->SetValue(double(i) * 0.001);
}

// Standing for the net's list needs every link of the net to be listed and enough of them to have
// changed. It is also ruled out where a link counts as unchanged although its bits differ, because
// exchanging all values would then restore more than the list of changed links does.
const SWeightListCase kWeightListCases[] = {
    {"EveryWeightChanged", {}, SetEveryWeight, true, true},
    // A locked link keeps its weight, and the exchange passes it over.
    {"ALockedLinkKept", [](std::vector<CLink *> &links) { links[5]->m_locked = true; },
     [](const std::vector<CLink *> &links) {
       for (CLink *link : links)
         if (!link->m_locked)
           link->SetValue(0.75);
     },
     true, true},
    {"FewChanged", {},
     [](const std::vector<CLink *> &links) {
       // Ten changed links out of 4160, so a short list of them takes less room than a value for
       // each link.
       for (size_t i = 0; i < 10; ++i)
         links[i]->SetValue(0.75);
     },
     true, false},
    {"ASubNetsLinks", {}, SetEveryWeight, false, false},
    {"AZeroTurnedNegative", [](std::vector<CLink *> &links) { links[0]->SetValue(0.0); },
     [](const std::vector<CLink *> &links) {
       SetEveryWeight(links);
       // Runs after SetEveryWeight, which gives link 0 a positive zero. The value before was 0.0
       // too, so the weight is equal as a number and differs only in its sign bit.
       links[0]->SetValue(-0.0);
     },
     true, false, 0},
    {"ANaNGivenAValue",
     [](std::vector<CLink *> &links) {
       // NaN as the old value makes the link count as unchanged, so the undo leaves the 0.75 set
       // below.
       links[3]->SetOwnWeight(std::numeric_limits<double>::quiet_NaN());
     },
     [](const std::vector<CLink *> &links) {
       SetEveryWeight(links);
       links[3]->SetValue(0.75);
     },
     true, false, 3},
};

class CmdChangeCorePropertiesLinkList : public testing::TestWithParam<SWeightListCase> {};

TEST_P(CmdChangeCorePropertiesLinkList, StandsForTheNetsLinksOnlyWhereUndoGivesTheSameBits) {
  const SWeightListCase &c = GetParam();
  SStructScenario s;
  std::vector<CLink *> links = s.DenseRows(64, 65);
  if (c.ready)
    c.ready(links);
  // Read after the preparation, whose locks and weights belong to the starting state. It is not
  // const because the expectation for one link is adjusted further down.
  std::vector<uint64_t> before = LinkWeightBits(s.net);

  auto command = std::make_unique<CCmdChangeCoreProperties>(s.context);
  // Refers to the object and not to the pointer, so it stays usable after the command has moved to
  // the manager.
  CCmdChangeCoreProperties &record = *command;
  std::vector<CLink *> listed = links;
  // Leaving out one link makes the list that of a smaller net, and the net's own list can then no
  // longer take its place.
  if (!c.listsEveryLink)
    listed.pop_back();
  command->AddLinks(listed);
  command->CaptureBefore();
  c.change(listed);
  const std::vector<uint64_t> after = LinkWeightBits(s.net);
  ASSERT_TRUE(command->Execute());
  s.manager.AddCommand(std::move(command));
  EXPECT_EQ(record.RefersToNetLinks(), c.refersToNet);
  if (c.refersToNet) {
    // A value per link, without the list and without room to spare.
    EXPECT_EQ(record.GetListedLinkCount(), links.size());
    EXPECT_EQ(record.GetLinks().capacity(), 0u);
    // The capacity must equal the number of links, so no spare room stays with a command in the
    // undo list.
    EXPECT_EQ(record.GetLinkValues().capacity(), links.size());
  }

  // The dropped link is not restored, so its expected bits after an undo are those of the change.
  // For AZeroTurnedNegative that is -0.0 in place of 0.0.
  if (c.keptAsChanged >= 0)
    before[size_t(c.keptAsChanged)] = after[size_t(c.keptAsChanged)];
  // The second round starts from values that were already exchanged once, so an error in what the
  // undo or redo stored shows here at the latest.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
    // Covers all links of the net, so it also shows whether a link that was locked or not listed
    // was touched.
    EXPECT_EQ(LinkWeightBits(s.net), before) << "undone, round " << round;
    ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(LinkWeightBits(s.net), after) << "redone, round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CmdChangeCorePropertiesLinkList,
                         testing::ValuesIn(kWeightListCases),
                         [](const testing::TestParamInfo<SWeightListCase> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
