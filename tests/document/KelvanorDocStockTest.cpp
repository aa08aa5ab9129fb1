//===- KelvanorDocStockTest.cpp - Stock exchange, close questions, shotgun ===//

#include "document/RunControlSupport.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "training/RelationNets.h"

#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace doctest;

/// The document fixture with a stock and the shotgun settings put back.
class DocStockTest : public DocumentTest {
protected:
  // Keeps a copy of the process-wide shotgun settings, which the tests overwrite, and hands the
  // document a pointer to the fixture's own stock.
  DocStockTest() {
    m_shotgun = g_shotgunSettings;
    Doc().SetNetStock(&m_stock);
  }
  // The stock is a member of this class and is destroyed before the base fixture with its
  // document, so the document must let go of it here first. The settings and the repetition
  // counter are global and would otherwise carry over into the next test.
  ~DocStockTest() override {
    Doc().SetNetStock(nullptr);
    g_shotgunSettings = m_shotgun;
    g_lessonRepCounter.store(0);
  }

  /// An input, a hidden and an output neuron, linked in a chain.
  void FillNet(double threshold, double weight) {
    in = AddNeuron("in", CPoint(1000, 1000), NT_INPUT);
    hidden = AddNeuron("hidden", CPoint(2000, 1000));
    out = AddNeuron("out", CPoint(3000, 1000), NT_OUTPUT);
    // The input neuron is left out, so its threshold stays as created; the shotgun test relies on
    // that when it expects 0.0 there.
    hidden->m_actThres = threshold;
    out->m_actThres = threshold;
    first = CNetBuilder(Net()).Link(in, hidden, weight);
    second = CNetBuilder(Net()).Link(hidden, out, weight);
    // The net was built directly, not through a document command, so its structure is analysed
    // here before a test uses it.
    Net().AnalyseStructure(nullptr, false);
  }

  CNetStock m_stock;
  SShotgunSettings m_shotgun;
  // These stay null until FillNet runs; tests that start from an empty net must not use them.
  CNeuron *in = nullptr;
  CNeuron *hidden = nullptr;
  CNeuron *out = nullptr;
  CLink *first = nullptr;
  CLink *second = nullptr;
};

TEST_F(DocStockTest, ExchangingTheNetIsOneUndoableStep) {
  FillNet(0.5, 0.25);
  CNeuronNet stored;
  CNetBuilder(stored).Neuron(NT_HIDDEN, "stored");
  // Kept to show that undo brings back the very same net object and not an equal copy, so pointers
  // into it from FillNet are good again afterwards.
  CNeuronNet *before = Doc().GetNet();

  ASSERT_TRUE(Doc().ExchangeNet(stored, "Load net from stock: stored"));
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "stored");
  EXPECT_NE(Net().GetNeurons()[0], stored.GetNeurons()[0]) << "a copy, the source stays";
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Load net from stock: stored");
  EXPECT_TRUE(Doc().IsModified());

  GetCmdManager().Undo(1);
  EXPECT_EQ(Doc().GetNet(), before);
  EXPECT_EQ(Net().GetNeurons().size(), 3u);

  // An empty title is allowed: the command then appears under its default name.
  ASSERT_TRUE(Doc().ExchangeNet(stored, ""));
  EXPECT_EQ(GetCmdManager().GetUndoName(), "EXCHANGE NET");
}

//===----------------------------------------------------------------------===//
// Loads, captures and replacements
//===----------------------------------------------------------------------===//

/// A one-neuron net named \p neuron, stored as entry \p name.
int Store(CNetStock &stock, const std::string &name, const std::string &neuron) {
  CNeuronNet net;
  // An empty neuron name leaves the net without neurons, which the test of the empty entry needs.
  if (!neuron.empty())
    CNetBuilder(net).Neuron(NT_HIDDEN, neuron);
  // The net is local and ends with this call, while the tests read the entry later, so the stock
  // has to keep its own copy.
  return stock.AddNet(&net, name, "");
}

TEST_F(DocStockTest, LoadingAnEntryReplacesTheNetAsOneUndoableStep) {
  FillNet(0.5, 0.25);
  Store(m_stock, "first", "a");
  Store(m_stock, "second", "b");
  // Collects the messages the document sends to its view; they are looked at after Pump has
  // delivered them.
  CTestView view;
  ASSERT_TRUE(Doc().LoadNetFromStock(1));
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "b");
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Load net from stock: second");
  view.Pump();
  EXPECT_EQ(view.LastWParam(WM_COMMAND), intptr_t(kCmdIdZoomFit)) << "a net with neurons is fitted";
  // The entry stays in the stock as it was.
  ASSERT_EQ(m_stock.GetCount(), 2);
  // Different neuron objects show that the document got a copy, so later edits of the net don't
  // reach the entry.
  EXPECT_NE(m_stock.GetNet(1)->GetNeurons()[0], Net().GetNeurons()[0]);

  // Outside the stock, or without a stock: nothing happens.
  for (int index : {-1, 2, 100})
    EXPECT_FALSE(Doc().LoadNetFromStock(index)) << index;
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "b");
  // Index 0 is valid with the stock attached, so the refusal below comes from the missing stock
  // alone.
  Doc().SetNetStock(nullptr);
  EXPECT_FALSE(Doc().LoadNetFromStock(0));
  Doc().SetNetStock(&m_stock);

  // A single undo returns to the three neurons of FillNet, so the refused loads in between added
  // no step.
  GetCmdManager().Undo(1);
  EXPECT_EQ(Net().GetNeurons().size(), 3u);
}

TEST_F(DocStockTest, AnEmptyEntryIsDrawnInsteadOfFitted) {
  FillNet(0.5, 0.25);
  Store(m_stock, "empty", "");
  CTestView view;
  ASSERT_TRUE(Doc().LoadNetFromStock(0));
  EXPECT_TRUE(Net().GetNeurons().empty());
  view.Pump();
  // With no neurons there is nothing to fit the zoom to, so no command message may arrive, just
  // the request to redraw everything.
  EXPECT_EQ(view.Count(WM_COMMAND), 0u);
  EXPECT_EQ(view.LastWParam(WM_APP_UPDATE_VIEW), intptr_t(kHintRedrawAll));
}

TEST_F(DocStockTest, LoadsAreRefusedWhileARunIsActiveButNotWhileAScriptRuns) {
  Store(m_stock, "stored", "s");
  {
    // The pretended run lasts until the end of its block, so teaching and thinking are tried one
    // after the other and neither is active for the script part.
    CPretendedRun teaching(true);
    EXPECT_FALSE(Doc().LoadNetFromStock(0));
    EXPECT_FALSE(Doc().LoadNetFromStockByName("stored"));
  }
  {
    CPretendedRun thinking(false);
    EXPECT_FALSE(Doc().LoadNetFromStock(0));
  }
  EXPECT_TRUE(Net().GetNeurons().empty());
  // The refusals must come before a command is recorded; an empty net alone would not show that,
  // since it was empty at the start.
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  CScriptRunning script;
  ASSERT_TRUE(Doc().LoadNetFromStock(0));
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "s");
}

TEST_F(DocStockTest, LoadingByNameTakesTheLowestIndexAndComparesExactly) {
  // Puts the twins at indexes 1 and 2, so that taking index 0 or the last match would both be
  // noticed.
  Store(m_stock, "other", "x");
  Store(m_stock, "twin", "first");
  Store(m_stock, "twin", "second");
  ASSERT_TRUE(Doc().LoadNetFromStockByName("twin"));
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "first");
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Load net from stock by name: twin");
  // Differing case, a trailing blank and an empty name are no matches. The command count stays at
  // the one load from above.
  for (const char *name : {"Twin", "twin ", "", "none"})
    EXPECT_FALSE(Doc().LoadNetFromStockByName(name)) << name;
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
}

TEST_F(DocStockTest, DefaultCapturesCountAndNameTheNetFile) {
  const std::string path = (m_folder / "xor.kvn").string();
  Doc().SetPathName(path);
  // Without a stock the capture fails and takes its count back.
  Doc().SetNetStock(nullptr);
  // Had the failed capture kept its number, the next one would be called "User capture 2" and not
  // 1.
  EXPECT_EQ(Doc().CaptureNetOnStockDefault(""), -1);
  Doc().SetNetStock(&m_stock);
  EXPECT_EQ(Doc().CaptureNetOnStockDefault(""), 0);
  FillNet(0.5, 0.25);
  // A given name replaces the default text, but the running number is still appended, and the
  // following default capture goes on with 3.
  EXPECT_EQ(Doc().CaptureNetOnStockDefault("Before"), 1);
  EXPECT_EQ(Doc().CaptureNetOnStockDefault(""), 2);
  ASSERT_EQ(m_stock.GetCount(), 3);
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "User capture 1");
  // The comment holds the file name without its folder, and a net without neurons is marked in
  // front of it.
  EXPECT_EQ(m_stock.GetNet(0)->m_comment, "-Empty net- xor.kvn");
  EXPECT_EQ(m_stock.GetNet(1)->m_name, "Before 2");
  EXPECT_EQ(m_stock.GetNet(2)->m_name, "User capture 3");
  EXPECT_EQ(m_stock.GetNet(2)->m_comment, "xor.kvn");
  EXPECT_EQ(m_stock.GetNet(2)->GetNeurons().size(), 3u);
  EXPECT_TRUE(m_stock.IsModified());

  // A replacement takes the full path; an empty name becomes the default.
  ASSERT_TRUE(Doc().ReplaceNetOnStockDefault(0, ""));
  // Replacing uses no running number, neither for the default name nor for a given one.
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "User capture");
  EXPECT_EQ(m_stock.GetNet(0)->m_comment, path);
  EXPECT_EQ(m_stock.GetNet(0)->GetNeurons().size(), 3u);
  ASSERT_TRUE(Doc().ReplaceNetOnStockDefault(1, "mine"));
  EXPECT_EQ(m_stock.GetNet(1)->m_name, "mine");
  // The stock holds entries 0 to 2, so index 3 is the first one outside; it must not be taken as a
  // request to append.
  EXPECT_FALSE(Doc().ReplaceNetOnStockDefault(3, ""));
  EXPECT_EQ(m_stock.GetCount(), 3);
}

TEST_F(DocStockTest, CapturesFromTwoThreadsGetDistinctNumbers) {
  // The GUI thread and the script thread capture at the same time.
  constexpr int kEach = 40;
  auto capture = [this] {
    for (int i = 0; i < kEach; ++i)
      Doc().CaptureNetOnStockDefault("");
  };
  // Both threads run the same loop against one document, which makes 2 * 40 = 80 captures. The
  // join has to come before the stock is read.
  std::thread script(capture);
  capture();
  script.join();
  ASSERT_EQ(m_stock.GetCount(), 2 * kEach);
  std::set<std::string> names;
  for (int i = 0; i < m_stock.GetCount(); ++i)
    names.insert(m_stock.GetNet(i)->m_name);
  // A number handed out twice would leave fewer than 80 names in the set. The last name, "User
  // capture 80", shows in addition that no number was skipped.
  EXPECT_EQ(names.size(), size_t(2 * kEach));
  EXPECT_TRUE(names.count("User capture " + std::to_string(2 * kEach)));
}

TEST_F(DocStockTest, ClosingAsksAboutAModifiedStockOnly) {
  // Unmodified document, empty stock: nothing is asked.
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  CNeuronNet net;
  m_stock.AddNet(&net, "one", "");
  ASSERT_TRUE(m_stock.IsModified());
  // Answers are queued before the call that shows the box, because the question is answered inside
  // CanCloseFrame.
  m_ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(Doc().CanCloseFrame());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Save changes to Untitled.kvs (Net Stock)?");

  m_ui.QueueAnswer(IDYES);
  // An empty optional stands for a file chooser that was cancelled; the stock stays modified and
  // is asked about again in the next step.
  m_ui.QueueFile(std::nullopt);
  EXPECT_FALSE(Doc().CanCloseFrame()) << "cancelling the file chooser keeps the program open";
  ASSERT_FALSE(m_ui.GetQuestions().empty());
  EXPECT_EQ(m_ui.GetQuestions().back().caption, "Save Stock to File As...");

  // Declining lets the program close without saving, so the stock is still modified for the last
  // round, which does save it.
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().CanCloseFrame());

  const std::string path = (m_folder / "stock.kvs").string();
  m_ui.QueueAnswer(IDYES);
  m_ui.QueueFile(path);
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(m_stock.IsModified());
}

// Both the net and the stock are modified here, so each would cause its own question if the ending
// did not suppress them.
TEST_F(DocStockTest, EndingWithoutQuestionsAsksNothingAndKeepsAFailureStatus) {
  CNeuronNet net;
  m_stock.AddNet(&net, "one", "");
  Doc().SetModifiedFlag(true);
  Doc().EndWithoutQuestions(1);
  EXPECT_TRUE(Doc().IsEndingWithoutQuestions());
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_TRUE(Doc().SaveModified());
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "neither the net nor the stock question";
  // The second request asks for status 0, but the 1 from the first is kept, so a clean ending
  // can't hide an earlier failure.
  Doc().EndWithoutQuestions(0);
  EXPECT_EQ(Doc().GetExitCode(), 1) << "a later request keeps the failure";
}

TEST_F(DocStockTest, StockThatCannotBeWrittenKeepsTheProgramOpen) {
  CTestView view;
  CNeuronNet net;
  m_stock.AddNet(&net, "one", "");
  m_ui.QueueAnswer(IDYES);
  // The folders in this path don't exist, so opening the file fails. The answers are used in
  // order: Yes to saving, then OK for the error box.
  m_ui.QueueFile((m_folder / "no" / "such" / "stock.kvs").string());
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().CanCloseFrame());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Unable to save stock to file!");
}

TEST_F(DocStockTest, ShotgunWithEveryElementLockedChangesNoValueButResetsTheRest) {
  FillNet(0.5, 0.25);
  g_shotgunSettings.type = SHOTGUN_ABSOLUTE;
  g_shotgunSettings.absoluteRange = 1.0;
  for (CNeuron *neuron : {hidden, out}) {
    neuron->m_locked = true;
    // The last changes get nonzero values first, so that their reset to 0.0 can be told from never
    // having been set. The lock protects the value itself, not this history.
    neuron->m_lastThresDelta = 3.0;
  }
  for (CLink *link : {first, second}) {
    link->m_locked = true;
    link->SetLastWeightDelta(2.0);
  }
  // A known error makes the reset visible: after the shotgun both errors read -1.0, as they belong
  // to values from before it.
  Net().SetNetError(0.5);
  Doc().Shotgun();
  EXPECT_EQ(hidden->m_actThres, 0.5);
  EXPECT_EQ(first->GetOwnWeight(), 0.25);
  EXPECT_EQ(hidden->m_lastThresDelta, 0.0);
  EXPECT_EQ(first->GetLastWeightDelta(), 0.0);
  EXPECT_EQ(Net().GetNetError(), -1.0);
  EXPECT_EQ(Net().GetTrainError(), -1.0);
  EXPECT_FALSE(Net().IsRandomizeRequested());
  EXPECT_FALSE(Net().m_teacherStateValid);
}

TEST_F(DocStockTest, ShotgunMovesUnlockedValuesAndIsOneUndoableStep) {
  FillNet(0.5, 0.25);
  g_shotgunSettings.type = SHOTGUN_ABSOLUTE;
  g_shotgunSettings.distribution = SHOTGUN_DISTRIBUTE_HOMOGENEOUS;
  // The thresholds may land in 0.375 to 0.625 and the weights in 0.125 to 0.375. The checks for
  // inequality rely on the random shift not being exactly zero.
  g_shotgunSettings.absoluteRange = 0.125;
  Doc().OnShotgun();
  EXPECT_EQ(in->m_actThres, 0.0) << "input neurons keep their threshold";
  for (double value : {hidden->m_actThres, out->m_actThres})
    EXPECT_NEAR(value, 0.5, 0.125);
  EXPECT_NE(hidden->m_actThres, 0.5);
  EXPECT_NE(first->GetOwnWeight(), 0.25);
  EXPECT_NEAR(first->GetOwnWeight(), 0.25, 0.125);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Shotgun");
  // One undo restores thresholds and weights together, so the whole shot is a single command.
  GetCmdManager().Undo(1);
  EXPECT_EQ(hidden->m_actThres, 0.5);
  EXPECT_EQ(first->GetOwnWeight(), 0.25);
}

TEST_F(DocStockTest, ShotgunOnASubNetAsksThroughItsDontShowAgainHint) {
  CRelationTeachNet source;
  // The document's net becomes a copy of a net with relations; the relation must therefore be
  // looked up in the copy and not in the source.
  Net().CopyFrom(source.m_net, true);
  Net().AnalyseStructure(nullptr, false);
  CRelation *relation = nullptr;
  for (CGroup *group : Net().GetGroups())
    if (group->m_name == "Sources")
      relation = group->GetRelations().front();
  ASSERT_NE(relation, nullptr);
  Doc().SetCurrentRelation(relation);
  ASSERT_TRUE(relation->GetSubNet().IsSubNet());
  CTestView view;
  std::vector<int> hints;
  int answer = IDCANCEL; // the hint box's "No"
  // The handler captures by reference, so changing the answer further down changes its next reply
  // without installing it again.
  Doc().SetHintHandler([&](int hint) {
    hints.push_back(hint);
    return answer;
  });
  // Starts from an empty history, so a count of 0 after the declined shot is conclusive.
  GetCmdManager().Clear();
  Doc().OnShotgun();
  EXPECT_EQ(hints, std::vector<int>{DH_SUBNET_SHOTGUN});
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "no plain box";
  EXPECT_EQ(GetCmdManager().GetCount(), 0) << "No shoots nothing";
  // A hint that the user has switched off counts as consent, just like OK, so both replies must
  // lead to a shot.
  for (int yes : {IDOK, kHintSuppressed}) {
    answer = yes;
    Doc().OnShotgun();
    EXPECT_EQ(GetCmdManager().GetUndoName(), "Shotgun") << yes;
  }
  // Takes the document back to its main net, so that it no longer refers to the relation when the
  // test ends.
  Doc().SetCurrentRelation(nullptr);
}

TEST_F(DocStockTest, PercentagedShotgunLeavesZerosAtZero) {
  FillNet(0.0, 0.0);
  // The shift is a share of the value itself: 50 percent of 0.0 is 0.0, whatever number is drawn.
  g_shotgunSettings.type = SHOTGUN_PERCENTAGED;
  g_shotgunSettings.percentageRange = 50.0;
  Doc().Shotgun();
  EXPECT_EQ(hidden->m_actThres, 0.0);
  EXPECT_EQ(second->GetOwnWeight(), 0.0);
}

TEST_F(DocStockTest, ResettingTheLessonRepetitions) {
  // The command is disabled while the counter is 0, which holds here because the fixture sets it
  // back after each test.
  EXPECT_FALSE(CKelvanorDoc::OnUpdateResetLessonRepCounter());
  g_lessonRepCounter.store(5);
  // The reset also switches the step pane to mode 1, so the test starts from another mode to see
  // the change.
  Doc().m_stepPaneMode = 0;
  EXPECT_TRUE(CKelvanorDoc::OnUpdateResetLessonRepCounter());
  Doc().OnResetLessonRepCounter();
  EXPECT_EQ(g_lessonRepCounter.load(), 0u);
  EXPECT_EQ(Doc().m_stepPaneMode, 1);
}

} // namespace
