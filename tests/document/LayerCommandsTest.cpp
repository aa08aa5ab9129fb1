//===- LayerCommandsTest.cpp - Layer interconnection, groups, tool tips ---===//

#include "document/DocTestSupport.h"

#include "CmdTestSupport.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdGroup.h"
#include "support/RelationBuilder.h"

#include <functional>
#include <set>
#include <utility>

using namespace doctest;

namespace {

/// A row of \p count neurons of \p type named prefix + index, 100 apart
/// from x = 1000, each at y + \p dy * index.
std::vector<CNeuron *> AddRow(CNeuronNet &net, const std::string &prefix, int count, int y,
                              uint8_t type = NT_HIDDEN, int dy = 0) {
  // For example prefix "u", count 3, y 1100 and dy 5 give u0 at (1000, 1100), u1 at (1100, 1105)
  // and u2 at (1200, 1110). The default dy of 0 makes a level row.
  std::vector<CNeuron *> row;
  for (int i = 0; i < count; ++i)
    row.push_back(CNetBuilder(net).Neuron(type, prefix + std::to_string(i),
                                          CPoint(1000 + 100 * i, y + dy * i)));
  return row;
}

/// The net's links as "source>target" names.
std::set<std::string> LinkNames(CNeuronNet &net) {
  // Links are identified by neuron names, so the names in a net have to be unique. A set also
  // hides a doubled link, which is why the test compares the number of links separately.
  std::set<std::string> names;
  for (const CLink *link : net.GetLinks())
    names.insert(link->m_sourceNeuron->m_name + ">" + link->m_targetNeuron->m_name);
  return names;
}

/// Every "s>t" for s of \p sources and t of \p targets.
std::set<std::string> AllPairs(const std::vector<CNeuron *> &sources,
                               const std::vector<CNeuron *> &targets) {
  std::set<std::string> names;
  for (const CNeuron *s : sources)
    for (const CNeuron *t : targets)
      names.insert(s->m_name + ">" + t->m_name);
  return names;
}

// One net with the outcome expected from interconnecting it. The net is built by a function
// because the cases are listed before any document exists; the name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct SInterconnectCase {
  const char *name;
  /// Builds the net; returns the links the command is expected to add.
  std::function<std::set<std::string>(CNeuronNet &)> build;
  // Expected both as the handler's return value and as the text of its box.
  std::string message;
};

std::vector<SInterconnectCase> InterconnectCases() {
  return {
      {"UnlinkedHiddenNeuronsInTwoRows",
       [](CNeuronNet &net) {
         // Each layer is linked fully to the next one down: 2 * 3 from inputs to upper, 3 * 2 from
         // upper to lower and 2 * 2 from lower to outputs make 16.
         auto in = AddRow(net, "i", 2, 1000, NT_INPUT);
         // 1100, 1105, 1110: one row (within 11 of its top).
         auto upper = AddRow(net, "u", 3, 1100, NT_HIDDEN, 5);
         // 200 below the top of the upper row and so far beyond the tolerance, which makes it a
         // layer of its own.
         auto lower = AddRow(net, "l", 2, 1300);
         auto out = AddRow(net, "o", 2, 1500, NT_OUTPUT);
         std::set<std::string> added = AllPairs(in, upper);
         added.merge(AllPairs(upper, lower));
         added.merge(AllPairs(lower, out));
         return added;
       },
       "Added 16 links."},
      {"NoHiddenNeuronsLinksInputsToOutputs",
       [](CNeuronNet &net) {
         // With no hidden layer between them the inputs link straight to the outputs, 2 * 3 = 6.
         auto in = AddRow(net, "i", 2, 1000, NT_INPUT);
         auto out = AddRow(net, "o", 3, 1500, NT_OUTPUT);
         return AllPairs(in, out);
       },
       "Added 6 links."},
      {"OneInputOneOutput",
       [](CNeuronNet &net) {
         // The smallest case; it also covers the singular in the message.
         auto in = AddRow(net, "i", 1, 1000, NT_INPUT);
         auto out = AddRow(net, "o", 1, 1500, NT_OUTPUT);
         return AllPairs(in, out);
       },
       "Added 1 link."},
      {"ResolvedHiddenLayerGetsNothing",
       [](CNeuronNet &net) {
         auto in = AddRow(net, "i", 1, 1000, NT_INPUT);
         auto hidden = AddRow(net, "h", 1, 1200);
         auto out = AddRow(net, "o", 1, 1500, NT_OUTPUT);
         // The chain from input to output is complete, so every pair that would be planned is
         // linked already.
         CNetBuilder(net).Link(in[0], hidden[0]);
         CNetBuilder(net).Link(hidden[0], out[0]);
         return std::set<std::string>{};
       },
       "No links to add."},
      {"HiddenLayersAreNotLinkedToTheOutputs",
       [](CNeuronNet &net) {
         // i -> h -> o exists; a second input and a second hidden neuron
         // in the layer: only input layer -> hidden layer 0 is planned.
         auto in = AddRow(net, "i", 2, 1000, NT_INPUT);
         auto hidden = AddRow(net, "h", 2, 1200);
         auto out = AddRow(net, "o", 2, 1500, NT_OUTPUT);
         CNetBuilder(net).Link(in[0], hidden[0]);
         CNetBuilder(net).Link(in[0], hidden[1]);
         CNetBuilder(net).Link(hidden[0], out[0]);
         CNetBuilder(net).Link(hidden[1], out[0]);
         // h0 and h1 already have their links from i0, so the second input's are the ones added.
         // o1 stays without any link, because the step from a linked hidden layer to the outputs
         // is not planned.
         return std::set<std::string>{"i1>h0", "i1>h1"};
       },
       "Added 2 links."},
      {"ContextNeuronFeedsEveryOutput",
       [](CNeuronNet &net) {
         auto in = AddRow(net, "i", 1, 1000, NT_INPUT);
         auto hidden = AddRow(net, "h", 1, 1200);
         auto context = AddRow(net, "c", 1, 1200, NT_HIDDEN);
         // AddRow puts this neuron on the same spot as h0, so it is moved aside, and it is renamed
         // from c0 to c. The renaming has to come before AllPairs, which reads the names for the
         // expected set.
         context[0]->m_position = CPoint(3000, 1200);
         context[0]->m_name = "c";
         auto out = AddRow(net, "o", 2, 1500, NT_OUTPUT);
         CNetBuilder(net).Link(in[0], hidden[0]);
         // The context neuron has a link into the hidden layer and none coming in. The expected
         // links run from it directly to both outputs.
         CNetBuilder(net).Link(context[0], hidden[0]);
         for (CNeuron *o : out)
           CNetBuilder(net).Link(hidden[0], o);
         return AllPairs(context, out);
       },
       "Added 2 links."},
      {"UnresolvedRowAfterTheLastHiddenLayer",
       [](CNeuronNet &net) {
         auto in = AddRow(net, "i", 1, 1000, NT_INPUT);
         auto hidden = AddRow(net, "h", 1, 1200);
         // These two neurons have no links yet and lie below the linked h0, so they are fitted in
         // after it: 1 * 2 links from h0 and 2 * 1 to the output make 4. The existing link from h0
         // to o0 stays.
         auto row = AddRow(net, "r", 2, 1300);
         auto out = AddRow(net, "o", 1, 1500, NT_OUTPUT);
         CNetBuilder(net).Link(in[0], hidden[0]);
         CNetBuilder(net).Link(hidden[0], out[0]);
         std::set<std::string> added = AllPairs(hidden, row);
         added.merge(AllPairs(row, out));
         return added;
       },
       "Added 4 links."},
      {"NoOutputNeurons",
       [](CNeuronNet &net) {
         // Without outputs nothing is planned at all, not even the links from the inputs to the
         // hidden row.
         AddRow(net, "i", 2, 1000, NT_INPUT);
         AddRow(net, "h", 2, 1200);
         return std::set<std::string>{};
       },
       "No links to add."},
      {"EmptyNet", [](CNeuronNet &) { return std::set<std::string>{}; }, "No links to add."},
  };
}

// Runs the same test body over each net of InterconnectCases, every time with a fresh document.
class Interconnect : public DocumentTest,
                     public ::testing::WithParamInterface<SInterconnectCase> {};

TEST_P(Interconnect, AddsThePlannedLinksAsOneUndoableCommand) {
  CTestView view;
  // Has to come first: it fills the net that the two snapshots below describe. The result holds
  // names and not links, so it stays usable whatever the command does.
  const std::set<std::string> expected = GetParam().build(Net());
  const std::set<std::string> before = LinkNames(Net());
  const std::vector<uint8_t> bytesBefore = NetBytes(Net());

  // One answer is enough, as the handler shows a single box with its result.
  m_ui.QueueAnswer(IDOK);
  EXPECT_EQ(Doc().OnInterconnectLayersDownwards(), GetParam().message);
  ASSERT_FALSE(m_ui.GetBoxes().empty());
  EXPECT_EQ(m_ui.GetBoxes().back().text, GetParam().message);
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Kelvanor");

  // The new links are found by comparing names before and after, so a case lists only what is
  // added and not the links it built itself.
  std::set<std::string> added;
  for (const std::string &name : LinkNames(Net()))
    if (!before.count(name))
      added.insert(name);
  EXPECT_EQ(added, expected);
  EXPECT_EQ(Net().GetLinks().size(), before.size() + expected.size()) << "no link twice";

  std::string tip;
  // 57643 is the ID whose tip names the command to undo; 57644 does the same for redo.
  ASSERT_TRUE(Doc().GetToolTipText(57643, tip));
  // With nothing added there must be no empty command on the stack, and the undo cycles below
  // would have nothing to work on.
  if (expected.empty()) {
    EXPECT_EQ(GetCmdManager().GetCount(), 0) << "nothing recorded";
    EXPECT_EQ(tip, "Undo");
    return;
  }
  EXPECT_EQ(tip, "Undo: Interconnect all layers downwards (" + std::to_string(expected.size()) +
                     " links added)");
  EXPECT_TRUE(Net().IsStructureValid());

  // Undo and redo, byte for byte (the command leaves the net analysed; a
  // redo leaves the analysis to the next user of the net).
  const std::vector<uint8_t> bytesAfter = NetBytes(Net());
  // Repeated so that a difference which builds up only from one cycle to the next shows as well.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    EXPECT_EQ(NetBytes(Net()), bytesBefore);
    ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
    Net().AnalyseStructure(nullptr, false);
    EXPECT_EQ(NetBytes(Net()), bytesAfter);
  }

  // A second run finds every link there.
  EXPECT_EQ(Doc().InterconnectLayersDownwards(), 0);
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
  EXPECT_EQ(NetBytes(Net()), bytesAfter);
}

INSTANTIATE_TEST_SUITE_P(Nets, Interconnect, ::testing::ValuesIn(InterconnectCases()),
                         [](const ::testing::TestParamInfo<SInterconnectCase> &param) {
                           // The test framework requires these names to be unique and free of
                           // spaces and punctuation, hence the case names written as one word.
                           return std::string(param.param.name);
                         });

TEST_F(DocumentTest, InterconnectIsRefusedWhileACommandIsInProgress) {
  CTestView view;
  AddRow(Net(), "i", 1, 1000, NT_INPUT);
  AddRow(Net(), "o", 1, 1500, NT_OUTPUT);
  // An empty group command left open serves only to occupy the document; what it would do does not
  // matter.
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdGroup>(Doc().GetCmdContext())));
  // Two answers for two boxes: the refusal comes first, then the handler still reports that there
  // is nothing to add.
  m_ui.QueueAnswer(IDOK);
  m_ui.QueueAnswer(IDOK);
  EXPECT_EQ(Doc().OnInterconnectLayersDownwards(), "No links to add.");
  ASSERT_EQ(m_ui.GetBoxes().size(), 2u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Another action is currently in progress!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Neuron connect error");
  EXPECT_TRUE(Net().GetLinks().empty());
  // Ends the blocking command, so that the script part below can open one of its own.
  Doc().EndCommand(false);

  CAbortLog aborts;
  {
    // While a script runs the same refusal goes to the abort log instead of a box, with caption
    // and text joined by a colon. No answer is queued for it.
    CScriptRunning script;
    ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdGroup>(Doc().GetCmdContext())));
    EXPECT_EQ(Doc().InterconnectLayersDownwards(), 0);
    Doc().EndCommand(false);
  }
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].second,
            "Neuron connect error: Another action is currently in progress!");
}

// Adds what the command needs step by step, so that each refusal has one cause: an empty net, then
// inputs without outputs, then a running script.
TEST_F(DocumentTest, CanInterconnectLayersAnalysesAnInvalidStructure) {
  EXPECT_FALSE(Doc().CanInterconnectLayers()) << "no neurons";
  AddRow(Net(), "i", 1, 1000, NT_INPUT);
  EXPECT_FALSE(Doc().CanInterconnectLayers()) << "no outputs";
  AddRow(Net(), "o", 1, 1500, NT_OUTPUT);
  // Makes sure that the next call meets a net that has not been analysed; otherwise the check
  // after it would prove nothing.
  ASSERT_FALSE(Net().IsStructureValid());
  EXPECT_TRUE(Doc().CanInterconnectLayers());
  // The query itself did the analysis, so merely asking whether the command is enabled changes the
  // state of the net.
  EXPECT_TRUE(Net().IsStructureValid());
  CScriptRunning script;
  EXPECT_FALSE(Doc().CanInterconnectLayers()) << "busy";
}

//===----------------------------------------------------------------------===//
// Group commands
//===----------------------------------------------------------------------===//

/// Neurons a, b, c in group g (expanded), an ungrouped neuron u, a link
/// u -> a.
class GroupCommandsTest : public DocumentTest {
protected:
  // Builds the net directly and not through commands, so each test starts with an empty undo stack
  // and with g as the only group.
  GroupCommandsTest() {
    m_a = AddNeuron("a", CPoint(1000, 1000));
    m_b = AddNeuron("b", CPoint(1100, 1000));
    m_c = AddNeuron("c", CPoint(1200, 1000));
    m_u = AddNeuron("u", CPoint(1000, 1300));
    CNetBuilder(Net()).Link(m_u, m_a);
    m_g = AddGroup(Net(), "g", {m_a, m_b, m_c});
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    // The neurons, the group and the display flag were set directly on the net, so the document is
    // brought up to date before a test uses it.
    Doc().UpdateSelection();
  }

  /// Checks that undo of the last command gives \p before back byte for
  /// byte and redo the state after it, three times over.
  void ExpectRoundTrip(const std::vector<uint8_t> &before) {
    const std::vector<uint8_t> after = NetBytes(Net());
    // Guards against an idle command, for which the comparisons below would pass without showing
    // anything.
    EXPECT_NE(after, before);
    for (int cycle = 0; cycle < 3; ++cycle) {
      // A failure here ends only this helper; the calling test goes on.
      ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
      EXPECT_EQ(NetBytes(Net()), before);
      ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
      EXPECT_EQ(NetBytes(Net()), after);
    }
  }

  std::string UndoTip() {
    std::string tip;
    // Non-fatal because the function returns a value; if no tip is supplied the result is an empty
    // string.
    EXPECT_TRUE(Doc().GetToolTipText(57643, tip));
    return tip;
  }

  CNeuron *m_a, *m_b, *m_c, *m_u;
  CGroup *m_g;
};

TEST_F(GroupCommandsTest, GroupElementsGroupsTheSelectionUndoably) {
  // One neuron without a group and one that belongs to g, so the command has to take b out of its
  // old group as well as fill the new one.
  Doc().SetSelection({m_u, m_b});
  ASSERT_TRUE(Doc().OnUpdateGroupElements());
  // Raised by hand to show that grouping also ends the placing of a paste.
  Doc().m_placingPaste = true;
  const std::vector<uint8_t> before = NetBytes(Net());
  Doc().OnGroupElements();
  ASSERT_EQ(Net().GetGroups().size(), 2u);
  // The new group is appended, so g stays first in the list.
  CGroup *added = Net().GetGroups().back();
  EXPECT_EQ(m_u->GetOwnerGroup(), added);
  EXPECT_EQ(m_b->GetOwnerGroup(), added);
  EXPECT_FALSE(m_u->m_selected || m_b->m_selected) << "the grouped elements are deselected";
  EXPECT_FALSE(Doc().m_placingPaste);
  EXPECT_EQ(UndoTip(), "Undo: Group Element(s)");
  ExpectRoundTrip(before);
}

TEST_F(GroupCommandsTest, GroupElementsWithNothingSelectedOnlyEndsThePlacement) {
  // The handler ends the placement before it finds nothing to group, so both flags fall although
  // no command is recorded.
  Doc().m_placingPaste = Doc().m_placingActivationPaste = true;
  EXPECT_FALSE(Doc().OnUpdateGroupElements());
  Doc().OnGroupElements();
  EXPECT_FALSE(Doc().m_placingPaste || Doc().m_placingActivationPaste);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(GroupCommandsTest, GroupElementsIsRefusedWhileACommandIsInProgress) {
  CTestView view;
  Doc().SetSelection({m_u});
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdGroup>(Doc().GetCmdContext())));
  m_ui.QueueAnswer(IDOK);
  Doc().OnGroupElements();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Grouping error");
  // Only g from the fixture is left, so the refused call added no group.
  EXPECT_EQ(Net().GetGroups().size(), 1u);
  Doc().EndCommand(false);
}

TEST_F(GroupCommandsTest, CollapseGroupsCollapsesTheOwnerOfASelectedMember) {
  Doc().SetSelection({m_u});
  EXPECT_FALSE(Doc().OnUpdateCollapseGroups()) << "only ungrouped neurons selected";
  Doc().OnCollapseGroups();
  EXPECT_EQ(GetCmdManager().GetCount(), 0);

  // The group is reached through its member b; u has no owner and is passed over.
  Doc().SetSelection({m_b, m_u});
  ASSERT_TRUE(Doc().OnUpdateCollapseGroups());
  const std::vector<uint8_t> before = NetBytes(Net());
  Doc().OnCollapseGroups();
  EXPECT_TRUE(m_g->IsCollapsed());
  EXPECT_FALSE(m_b->IsVisible());
  EXPECT_EQ(UndoTip(), "Undo: Collapse Group(s)");
  ExpectRoundTrip(before);
}

TEST_F(GroupCommandsTest, UncollapseGroupsExpandsTheSelectedGroupUndoably) {
  // The starting state is made with the collapse command itself, which leaves it on the stack
  // beneath the one under test.
  Doc().SetSelection({m_b});
  Doc().OnCollapseGroups();
  ASSERT_TRUE(m_g->IsCollapsed());
  // Collapsing hid the members, so the group itself is selected this time.
  Doc().SetSelection({m_g});
  ASSERT_TRUE(Doc().OnUpdateUncollapseGroups());
  // Taken with the group collapsed, as the round trip undoes only the expansion and must stop at
  // this state.
  const std::vector<uint8_t> before = NetBytes(Net());
  Doc().OnUncollapseGroups();
  EXPECT_FALSE(m_g->IsCollapsed());
  EXPECT_TRUE(m_b->IsVisible());
  EXPECT_EQ(UndoTip(), "Undo: Uncollapse Group(s)");
  ExpectRoundTrip(before);
}

TEST_F(GroupCommandsTest, UngroupElementsTakesGroupedNeuronsOutUndoably) {
  Doc().SetSelection({m_u});
  EXPECT_FALSE(Doc().OnUpdateUngroupElements()) << "only ungrouped neurons selected";
  Doc().OnUngroupElements();
  EXPECT_EQ(GetCmdManager().GetCount(), 0);

  // u has no group to leave and must not get in the way of b.
  Doc().SetSelection({m_b, m_u});
  ASSERT_TRUE(Doc().OnUpdateUngroupElements());
  const std::vector<uint8_t> before = NetBytes(Net());
  Doc().OnUngroupElements();
  EXPECT_EQ(m_b->GetOwnerGroup(), nullptr);
  // Only the selected member leaves; the rest of the group stays together.
  EXPECT_EQ(m_a->GetOwnerGroup(), m_g);
  EXPECT_EQ(UndoTip(), "Undo: Ungroup Element(s)");
  ExpectRoundTrip(before);
}

TEST_F(GroupCommandsTest, UncollapseAndUngroupAreRefusedWhileACommandIsInProgress) {
  CTestView view;
  // Opens a blocking command, calls the handler and expects a box with the given caption and
  // unchanged bytes. It closes the blocking command again, so that the next handler can be tried
  // or a real command run.
  auto expectRefused = [&](void (CKelvanorDoc::*handler)(), const std::string &caption) {
    SCOPED_TRACE(caption);
    const std::vector<uint8_t> before = NetBytes(Net());
    ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdGroup>(Doc().GetCmdContext())));
    m_ui.QueueAnswer(IDOK);
    (Doc().*handler)();
    ASSERT_FALSE(m_ui.GetBoxes().empty());
    // Boxes from earlier calls remain in the list, so only the last one belongs to this handler.
    EXPECT_EQ(m_ui.GetBoxes().back().caption, caption);
    EXPECT_EQ(NetBytes(Net()), before);
    Doc().EndCommand(false);
  };
  Doc().SetSelection({m_b});
  expectRefused(&CKelvanorDoc::OnUngroupElements, "Ungroup elements error");
  // Succeeds because the helper has closed its command, and it gives the expansion below a
  // collapsed group to be refused on.
  Doc().OnCollapseGroups();
  Doc().SetSelection({m_g});
  expectRefused(&CKelvanorDoc::OnUncollapseGroups, "Uncollase Group error");
}

TEST_F(GroupCommandsTest, SelectGroupMembersSelectsTheVisibleMembersAndDropsUngrouped) {
  // a stands for the whole of g and brings in b and c, while u has no group and drops out of the
  // selection.
  Doc().SetSelection({m_a, m_u});
  ASSERT_TRUE(Doc().OnUpdateSelectGroupMembers());
  Doc().OnSelectGroupMembers();
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{m_a, m_b, m_c}));
  EXPECT_EQ(GetCmdManager().GetCount(), 0) << "not recorded";
  // Selecting marks the document as modified even though there is nothing on the stack to undo.
  EXPECT_TRUE(Doc().IsModified());
}

//===----------------------------------------------------------------------===//
// Tool tips
//===----------------------------------------------------------------------===//

TEST_F(GroupCommandsTest, ToolTipsNameTheScriptAndTheCommandsOnTheStack) {
  // Preset to show that an ID without a tip of its own returns false and leaves the text
  // untouched.
  std::string tip = "unchanged";
  EXPECT_FALSE(Doc().GetToolTipText(32800, tip));
  EXPECT_EQ(tip, "unchanged");
  ASSERT_TRUE(Doc().GetToolTipText(32932, tip));
  EXPECT_EQ(tip, "Execute Selected Script");
  // With no script chosen this ID still succeeds but gives an empty text, whereas 32932 falls back
  // to a general one.
  ASSERT_TRUE(Doc().GetToolTipText(33016, tip));
  EXPECT_EQ(tip, "");
  Doc().m_chosenScriptPath = "/home/u/run.kvs";
  ASSERT_TRUE(Doc().GetToolTipText(32932, tip));
  EXPECT_EQ(tip, "Execute Script: /home/u/run.kvs");
  ASSERT_TRUE(Doc().GetToolTipText(33016, tip));
  EXPECT_EQ(tip, "/home/u/run.kvs");

  EXPECT_EQ(UndoTip(), "Undo");
  ASSERT_TRUE(Doc().GetToolTipText(57644, tip));
  EXPECT_EQ(tip, "Redo");
  Doc().SetSelection({m_u});
  Doc().OnGroupElements();
  EXPECT_EQ(UndoTip(), "Undo: Group Element(s)");
  // A new command fills only the undo side; the redo tip stays bare until something is undone.
  ASSERT_TRUE(Doc().GetToolTipText(57644, tip));
  EXPECT_EQ(tip, "Redo");
  // Moves the one command across, after which its name appears in the redo tip and is gone from
  // the undo tip.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(UndoTip(), "Undo");
  ASSERT_TRUE(Doc().GetToolTipText(57644, tip));
  EXPECT_EQ(tip, "Redo: Group Element(s)");
}

} // namespace
