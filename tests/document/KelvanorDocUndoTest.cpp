//===- KelvanorDocUndoTest.cpp - Undo menu and rule-based selections ------===//

#include "document/DocEditSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdAdd.h"
#include "document/undo/CmdManager.h"

#include <memory>
#include <string>
#include <vector>

using namespace doctest;

namespace {

/// A command that changes nothing, named \p name.
class CNamedCmd : public CKelvanorCmd {
public:
  // Tests tell commands apart by this name alone: it is what the undo names and menu texts are
  // compared with.
  explicit CNamedCmd(const std::string &name) { m_name = name; }
  // An assignment, not a comparison: it marks the command applied and returns true in one
  // expression, so execution cannot fail.
  bool Execute() override { return m_applied = true; }
  bool Undo() override {
    m_applied = false;
    return true;
  }
};

// Puts commands on the document's real undo stack in two ways: Commit adds one that leaves the net
// alone, for tests of counts and names, while Paste adds one that changes the net, for tests of
// what undo does to it.
class UndoMenuTest : public DocEditTest {
protected:
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with one
  // command fewer on the stack.
  void Commit(const std::string &name) {
    ASSERT_TRUE(Doc().RunOneStepCommand(std::make_unique<CNamedCmd>(name)));
  }
  /// A paste: one new neuron added as one recorded command.
  CNeuron *Paste() {
    // The pointer stays of use after an undo: a test compares it with the net's neurons after a
    // redo, so the command has to bring back this very object and not a copy.
    auto *neuron = new CNeuron;
    neuron->SetID(uint32_t(Net().GetNextID()), true);
    auto command = std::make_unique<CCmdAdd>(Doc().GetCmdContext());
    command->SetName("Insert Elements (PASTE)");
    command->AddNeurons({neuron});
    command->SetFilled();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Doc().RunOneStepCommand(std::move(command)));
    return neuron;
  }
};

TEST_F(UndoMenuTest, MenuTextsNameTheCommandWhileEnabled) {
  EXPECT_FALSE(Doc().OnUpdateUndo());
  EXPECT_FALSE(Doc().OnUpdateRedo());
  EXPECT_EQ(Doc().GetUndoMenuText(), "Undo");
  EXPECT_EQ(Doc().GetRedoMenuText(), "Redo");

  Paste();
  EXPECT_EQ(Doc().GetUndoMenuText(), "Undo: Insert Elements (PASTE)");
  EXPECT_EQ(Doc().GetRedoMenuText(), "Redo");
  // The only command moves from the undo side to the redo side, so the two texts swap roles and
  // the undo text loses its suffix.
  Doc().OnUndo();
  EXPECT_EQ(Doc().GetUndoMenuText(), "Undo");
  EXPECT_EQ(Doc().GetRedoMenuText(), "Redo: Insert Elements (PASTE)");

  // While a script runs both are disabled and bare.
  Doc().OnRedo();
  // The redo just before puts the paste back on the undo side. Undo would therefore be enabled
  // here, and only the running script can explain the bare text. The object lives to the end of
  // the test.
  CScriptRunning script;
  EXPECT_FALSE(Doc().OnUpdateUndo());
  EXPECT_EQ(Doc().GetUndoMenuText(), "Undo");
}

TEST_F(UndoMenuTest, UndoEndsPlacingThePasteAndRedoLeavesItAlone) {
  CNeuron *pasted = Paste();
  // Both flags are raised by hand after the paste command has run, so that the undo has something
  // to clear.
  Doc().m_placingPaste = true;
  Doc().m_placingActivationPaste = true;
  Doc().OnUndo();
  EXPECT_FALSE(Doc().m_placingPaste);
  EXPECT_FALSE(Doc().m_placingActivationPaste);
  EXPECT_TRUE(Net().GetNeurons().empty()) << "the pasted neuron is gone";

  // Sets the redo half up independently of the undo half: a failed EXPECT above does not end the
  // test, and a flag left over from there would be blamed on the redo.
  Doc().m_placingPaste = false;
  // The undo may have left the document modified; clearing the flag means that IsModified below
  // reports on the redo alone.
  Doc().SetModifiedFlag(false);
  Doc().OnRedo();
  EXPECT_FALSE(Doc().m_placingPaste);
  EXPECT_EQ(Net().GetNeurons(), (std::vector<CNeuron *>{pasted}));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_FALSE(Net().IsStructureValid()) << "the analysis is dropped";
}

// Covers both ends: first an empty stack, then a stack whose current command is already the
// newest, so that there is nothing to redo.
TEST_F(UndoMenuTest, UndoAndRedoAtTheEndsOfTheStackDoNothing) {
  Doc().OnUndo();
  Doc().OnRedo();
  EXPECT_FALSE(Doc().IsModified());
  Commit("ONE");
  // Cleared after the commit, so that a set flag could only come from the redo that follows.
  Doc().SetModifiedFlag(false);
  Doc().OnRedo();
  EXPECT_FALSE(Doc().IsModified());
  // The index counts from 0, so a single applied command is at 0, and the idle redo must not move
  // it.
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), 0);
}

TEST_F(UndoMenuTest, UndoBufferSize) {
  // One entered size with its expected outcome. An answer of 0 can stand for "no question" because
  // IDYES and IDNO are both nonzero; size and count are the values expected after the call,
  // whether or not it changed anything.
  struct SCase {
    const char *name;
    int entered;
    int answer; // 0: no question
    bool changed;
    int size;
    int count;
  };
  const SCase cases[] = {
      {"smaller keeps the newest", 10, 0, true, 10, 10},
      {"the current size asks nothing", 30, 0, false, 30, 25},
      {"above 100 is refused", 101, 0, false, 30, 25},
      {"below 0 is refused", -1, 0, false, 30, 25},
      {"0 answered No keeps the size", 0, IDNO, false, 30, 25},
      {"0 answered Yes switches undo off", 0, IDYES, true, 0, 0},
  };
  // Each row starts with C0 to C24 in a buffer of 30. Entering 10 drops the 15 oldest and keeps
  // C15 to C24, so the count is 10 and the current index 9; a refused size leaves 25 commands and
  // index 24.
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    // Earlier rows leave their own size and commands behind, the first one a size of 10. Without
    // this reset the 25 commits would not all fit in the next row.
    GetCmdManager().Clear();
    GetCmdManager().SetUndoBufferSize(30);
    for (int i = 0; i < 25; ++i)
      Commit("C" + std::to_string(i));
    if (row.answer)
      m_ui.QueueAnswer(row.answer);
    // Boxes pile up over the rows, so the question is checked as growth from this number and not
    // as a total.
    const size_t boxes = m_ui.GetBoxes().size();
    EXPECT_EQ(Doc().OnSetUndoBufferSize(row.entered), row.changed);
    EXPECT_EQ(GetCmdManager().GetMaxSize(), row.size);
    EXPECT_EQ(GetCmdManager().GetCount(), row.count);
    // With undo switched off the count is 0 and the index becomes -1, which means no current
    // command.
    EXPECT_EQ(GetCmdManager().GetCurrentIndex(), row.count - 1) << "on the newest";
    // An empty stack has no newest command to name, so the last row skips this check.
    if (row.count) {
      EXPECT_EQ(GetCmdManager().GetUndoName(), "C24");
    }
    // Fatal on purpose: the checks below read the last box, which need not exist if the question
    // was not asked.
    ASSERT_EQ(m_ui.GetBoxes().size(), boxes + (row.answer ? 1 : 0));
    if (row.answer) {
      EXPECT_EQ(m_ui.GetBoxes().back().caption, "Request");
      EXPECT_EQ(m_ui.GetBoxes().back().type, MB_YESNO | MB_ICONQUESTION);
    }
  }
}

TEST_F(UndoMenuTest, TheUndoListsNotifyTheirMirror) {
  int notified = 0;
  // The callback holds a reference to the local counter, so the subscription must end before the
  // test returns.
  const auto id = GetCmdManager().Changes().Subscribe([&notified] { ++notified; });
  Commit("A");
  Commit("B");
  EXPECT_EQ(notified, 2);
  // Names are listed newest first, the order in which undo would take them.
  EXPECT_EQ(GetCmdManager().GetUndoNames(), (std::vector<std::string>{"B", "A"}));
  Doc().OnUndo();
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(GetCmdManager().GetUndoNames(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(GetCmdManager().GetRedoNames(), (std::vector<std::string>{"B"}));
  Doc().OnRedo();
  // After the redo both A and B are on the undo side. Shrinking to 1 drops the older A, and the
  // notifications add up: two commits, one undo, one redo and one resize make 5.
  EXPECT_TRUE(Doc().OnSetUndoBufferSize(1));
  EXPECT_EQ(notified, 5);
  EXPECT_EQ(GetCmdManager().GetUndoNames(), (std::vector<std::string>{"B"}));
  // The Clear that follows changes the lists once more; the count staying at 5 proves that the
  // callback is gone.
  GetCmdManager().Changes().Unsubscribe(id);
  GetCmdManager().Clear();
  EXPECT_EQ(notified, 5);
}

TEST_F(UndoMenuTest, SetUndoBufferSizeIsDisabledDuringARecording) {
  EXPECT_TRUE(Doc().OnUpdateSetUndoBufferSize());
  // Empty lists are enough here: the test needs an open recording, not a change.
  ASSERT_TRUE(Doc().BeginChangeProperties({}, {}, {}, "P"));
  EXPECT_FALSE(Doc().OnUpdateSetUndoBufferSize());
  // Closes the recording, so that the test does not end with a command still open.
  Doc().EndChangeProperties(true);
}

//===----------------------------------------------------------------------===//
// Random connect enabling
//===----------------------------------------------------------------------===//

TEST_F(UndoMenuTest, RandomConnectEnabling) {
  CNeuron *in = AddNeuron("in", CPoint(1000, 1000), NT_INPUT);
  CNeuron *hidden = AddNeuron("h", CPoint(1000, 1200));
  struct SCase {
    const char *name;
    std::vector<CGraphObj *> selected;
    std::vector<CGraphObj *> extra;
    bool from;
    bool to;
  };
  // "From" links the extra-selected elements to the selected ones, "To" the other way round. An
  // input may be a source but not a target: with in selected and h extra-selected, "From" would
  // end at in and is off, while "To" ends at h and is on. Either selection being empty turns both
  // off.
  const SCase cases[] = {
      {"hidden to hidden", {hidden}, {hidden}, true, true},
      {"all selected are inputs", {in}, {hidden}, false, true},
      {"all extra-selected are inputs", {hidden}, {in}, true, false},
      {"no extra selection", {hidden}, {}, false, false},
      {"no selection", {}, {hidden}, false, false},
  };
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    Doc().SetSelection(CGraphObjList(row.selected.begin(), row.selected.end()));
    // The extra selection is a flag on each element, written directly below, so the previous row's
    // flags have to be cleared first.
    Doc().ClearExtraSelection();
    for (CGraphObj *element : row.extra)
      element->m_extraSelected = true;
    // Needed because the loop above writes the flags behind the document's back; the enabling is
    // asked only after this refresh.
    Doc().UpdateSelection();
    EXPECT_EQ(Doc().OnUpdateRandomConnectFromExtraSelection(), row.from);
    EXPECT_EQ(Doc().OnUpdateRandomConnectToExtraSelection(), row.to);
  }
  // The same pairing as in the first row, which enables both commands, so the refusal below can
  // only come from the pending insertion.
  Select({hidden});
  ExtraSelect({hidden});
  ASSERT_TRUE(Doc().BeginPlaceNeuron(CPoint(500, 500)));
  EXPECT_FALSE(Doc().OnUpdateRandomConnectFromExtraSelection()) << "an insertion is pending";
  Doc().CancelPlaceNeuron();
}

// The entered number limits the links per source, not the total, which is why the two directions
// give different counts for the same neurons.
TEST_F(UndoMenuTest, RandomConnectLinksEachSourceToAtMostTheEnteredNumber) {
  CNeuron *source = AddNeuron("s", CPoint(1000, 1000));
  std::vector<CNeuron *> targets;
  for (int i = 0; i < 4; ++i)
    targets.push_back(AddNeuron("t", CPoint(1000 + 100 * i, 1300)));
  Doc().SetSelection(CGraphObjList(targets.begin(), targets.end()));
  ExtraSelect({source});
  const std::vector<uint8_t> before = Bytes();

  Doc().OnRandomConnectFromExtraSelection(0);
  EXPECT_EQ(GetCmdManager().GetCount(), 0) << "the dialog refuses 0";
  // One source with four possible targets and a limit of 2 gives exactly 2 links.
  Doc().OnRandomConnectFromExtraSelection(2);
  EXPECT_EQ(source->m_outputLinks.size(), 2u);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "RANDOM CONNECTION");
  ExpectUndoRedoRoundTrip(before);

  // TO: the selected targets are now the sources, the one extra-selected
  // neuron the only target.
  Doc().OnRandomConnectToExtraSelection(3);
  for (CNeuron *target : targets)
    EXPECT_EQ(target->m_outputLinks.size(), 1u);
  // Each of the four sources may have up to 3 links but finds only one target, so each gets 1 and
  // the target receives 4. The links of the first call run the opposite way and do not count in
  // these numbers.
  EXPECT_EQ(source->m_inputLinks.size(), 4u);
}

//===----------------------------------------------------------------------===//
// Neuron auto selection and round robin links
//===----------------------------------------------------------------------===//

TEST_F(UndoMenuTest, NeuronAutoSelectionByTheActivationWindow) {
  // The window is held in global settings that the loop below overwrites, so each is put under a
  // guard first.
  CSettingGuard<double> low(g_neuronAutoSelectLow);
  CSettingGuard<double> high(g_neuronAutoSelectHigh);
  CSettingGuard<bool> inside(g_neuronAutoSelectInside);
  // Chosen around the window 0.8 to 1.0: both bounds themselves, one value just below, one just
  // above and one between. The bounds count as inside, so inside gives indexes 0, 2 and 4, outside
  // 1 and 3.
  const double activations[] = {1.0, 0.79, 0.8, 1.01, 0.9};
  std::vector<CNeuron *> neurons;
  for (double activation : activations) {
    CNeuron *neuron = AddNeuron("n", CPoint(1000 + 100 * int(neurons.size()), 1000));
    neuron->m_act = activation;
    neurons.push_back(neuron);
  }
  CLink *link = CNetBuilder(Net()).Link(neurons[0], neurons[1]);
  struct SCase {
    bool inside;
    std::vector<size_t> selected;
  };
  const SCase cases[] = {{true, {0, 2, 4}}, {false, {1, 3}}};
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.inside ? "inside" : "outside");
    g_neuronAutoSelectLow.store(0.8);
    g_neuronAutoSelectHigh.store(1.0);
    g_neuronAutoSelectInside.store(row.inside);
    // A selection that must not survive: the link is dropped in both rows, and neuron 1 with its
    // 0.79 is dropped in the inside row.
    Select({link, neurons[1]});
    Doc().OnNeuronAutoSelection();
    std::vector<CNeuron *> expected;
    for (size_t index : row.selected)
      expected.push_back(neurons[index]);
    EXPECT_EQ(Doc().m_selectedNeurons, expected);
    EXPECT_TRUE(Doc().m_selectedLinks.empty());
    EXPECT_FALSE(link->m_selected);
  }
  EXPECT_TRUE(Doc().OnUpdateNeuronAutoSelection());
}

TEST_F(UndoMenuTest, RoundRobinLinksReplaceTheSelection) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1000, 1300));
  CNetBuilder build(Net());
  CLink *ab = build.Link(a, b);
  // A round robin link starts and ends at the same neuron. It is left out of the selection below,
  // so finding it alone afterwards shows that the old selection was replaced and not extended.
  CLink *bb = build.Link(b, b);
  Select({a, ab});
  EXPECT_TRUE(Doc().OnUpdateSelectRoundRobinLinks());
  Doc().OnSelectRoundRobinLinks();
  EXPECT_EQ(Doc().m_selectedLinks, (std::vector<CLink *>{bb}));
  EXPECT_TRUE(Doc().m_selectedNeurons.empty());
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(UndoMenuTest, WithoutRoundRobinLinksEverythingIsDeselectedAndReported) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1000, 1300));
  CLink *ab = CNetBuilder(Net()).Link(a, b);
  Select({a, ab});
  // The only link joins two different neurons, so the search fails and reports it in a box, which
  // takes this answer.
  m_ui.QueueAnswer(IDOK);
  Doc().OnSelectRoundRobinLinks();
  EXPECT_FALSE(Doc().m_selAny);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "No Round Robin Links found in the net!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Kelvanor");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK);
}

} // namespace
