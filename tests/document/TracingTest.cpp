//===- TracingTest.cpp - Tracing and stepping the selection ---------------===//

#include "document/DocTestSupport.h"

#include "CmdTestSupport.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "support/RelationBuilder.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace doctest;

namespace {

/// The chain A -> B -> C, top to bottom, and a neuron D beside it that B
/// also feeds.
class TracingTest : public DocumentTest {
protected:
  // The shared chain is built link by link, then links are made visible, so a test sees both
  // neurons and links unless it calls ShowLinks(false) itself.
  TracingTest() {
    m_a = AddNeuron("A", CPoint(1000, 1000));
    m_b = AddNeuron("B", CPoint(1000, 1200));
    m_c = AddNeuron("C", CPoint(1000, 1400));
    m_ab = CNetBuilder(Net()).Link(m_a, m_b);
    m_bc = CNetBuilder(Net()).Link(m_b, m_c);
    ShowLinks(true);
  }

  void ShowLinks(bool on) {
    if (on)
      Net().m_displayFlags |= CNeuronNet::kShowLinks;
    else
      Net().m_displayFlags &= ~CNeuronNet::kShowLinks;
    // The display flag decides whether links can take part in a selection, so the document's
    // selection is refreshed after each change and before a test reads it.
    Doc().UpdateSelection();
  }

  /// The selected neurons, links and groups by name ("A", "A>B", "G").
  std::set<std::string> Selection() {
    // Neurons, links and groups all land in one set, so order is lost and two elements with the
    // same name would count as one. Names within a test therefore have to differ.
    std::set<std::string> names;
    for (const CNeuron *neuron : Doc().m_selectedNeurons)
      names.insert(neuron->m_name);
    // A link has no name of its own here; it is spelled from its two ends, which must both be set.
    // Two parallel links would give the same name.
    for (const CLink *link : Doc().m_selectedLinks)
      names.insert(link->m_sourceNeuron->m_name + ">" + link->m_targetNeuron->m_name);
    for (const CGroup *group : Doc().m_selectedGroups)
      names.insert(group->m_name);
    return names;
  }

  CNeuron *m_a, *m_b, *m_c;
  CLink *m_ab, *m_bc;
};

using Names = std::set<std::string>;

TEST_F(TracingTest, SelectNextNeuronsWalksTheChainAndReportsItsEnd) {
  CTestView view;
  Doc().SetSelection({m_a});
  EXPECT_TRUE(Doc().OnUpdateSelectNeighbours());
  Doc().OnSelectNextNeurons();
  EXPECT_EQ(Selection(), Names{"B"});
  Doc().OnSelectNextNeurons();
  EXPECT_EQ(Selection(), Names{"C"});
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  // The answer has to be queued before the step that raises the message box. The boxes recorded in
  // m_ui add up over the test, so this one is index 0 and the one at the other end of the chain is
  // index 1.
  m_ui.QueueAnswer(IDOK);
  Doc().OnSelectNextNeurons();
  EXPECT_EQ(Selection(), Names{"C"}) << "unchanged at the end of the chain";
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text,
            "No neurons found that are connected to the outputs of the selected neuron(s)!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Kelvanor");

  Doc().OnSelectPreviousNeurons();
  EXPECT_EQ(Selection(), Names{"B"});
  Doc().OnSelectPreviousNeurons();
  EXPECT_EQ(Selection(), Names{"A"});
  m_ui.QueueAnswer(IDOK);
  Doc().OnSelectPreviousNeurons();
  EXPECT_EQ(Selection(), Names{"A"});
  ASSERT_EQ(m_ui.GetBoxes().size(), 2u);
  EXPECT_EQ(m_ui.GetBoxes()[1].text,
            "No neurons found that are connected to the inputs of the selected neuron(s)!");
}

// From A the step reaches B, and from B it reaches C. B is both an origin and a reached neuron,
// and the origins are deselected last, so C alone remains.
TEST_F(TracingTest, ReachedNeuronsThatWereSelectedEndDeselected) {
  Doc().SetSelection({m_a, m_b});
  Doc().SelectNextNeurons(false, false);
  EXPECT_EQ(Selection(), Names{"C"});
  // Adding keeps the origins.
  Doc().SetSelection({m_a});
  Doc().SelectNextNeurons(true, false);
  EXPECT_EQ(Selection(), (Names{"A", "B"}));
}

TEST_F(TracingTest, AHiddenTargetSelectsTheCollapsedGroupThatShowsIt) {
  // G holds just C, and the port stands for C's input side (false). Collapsing hides C and shows
  // the port; the two ASSERT lines stop the test if that starting point is not reached.
  CGroup *group = AddGroup(Net(), "G", {m_c});
  CProxyPort *port = CGroupBuilder(Net()).Port(group, m_c, false);
  group->SetCollapsed(true, false);
  ASSERT_FALSE(m_c->IsVisible());
  ASSERT_TRUE(port->IsVisible());
  Doc().SetSelection({m_b});
  Doc().SelectNextNeurons(false, false);
  EXPECT_EQ(Selection(), Names{"G"});
  EXPECT_EQ(Doc().m_selectedInputPorts, std::vector<CProxyPort *>{port})
      << "the port that shows the target's input side is marked";
  // The mark left by the step down is cleared by hand, so the step back starts from the group
  // alone and not from the port as well.
  port->m_selected = false;
  // From the group back: the sources of its members' visible links.
  Doc().SelectPreviousNeurons(false, false);
  EXPECT_EQ(Selection(), Names{"B"});
  // The destination of a link into the group is the group too.
  Doc().SetSelection({m_bc});
  Doc().OnSelectDestinationElements();
  EXPECT_EQ(Selection(), Names{"G"});
}

TEST_F(TracingTest, LinkEndSelectionsReplaceAndReport) {
  CTestView view;
  // The start mixes a link with a neuron that is not one of its ends. The target of A>B is B, and
  // C disappears from the result because the link ends replace the whole selection.
  Doc().SetSelection({m_ab, m_c});
  EXPECT_TRUE(Doc().OnUpdateSelectLinkEnds());
  Doc().OnSelectDestinationElements();
  EXPECT_EQ(Selection(), Names{"B"});
  Doc().SetSelection({m_ab});
  Doc().OnSelectSourceElements();
  EXPECT_EQ(Selection(), Names{"A"});
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  // Links of a selection that has none.
  m_ui.QueueAnswer(IDOK);
  // A is the head of the chain and has no input links. The call returns false, leaves A selected
  // and, with true as its second argument, shows the message.
  Doc().SetSelection({m_a});
  EXPECT_FALSE(Doc().SelectInputLinks(false, true));
  EXPECT_EQ(Selection(), Names{"A"});
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "No input links found for the selected neuron(s)!");
}

TEST_F(TracingTest, ASelectedOutputPortTracesTheLinksOfTheNeuronItStandsFor) {
  CGroup *group = AddGroup(Net(), "G", {m_a});
  // The last argument, true, puts the port on the output side, as opposed to the input-side port
  // made with false in the collapsed group test.
  CProxyPort *port = CGroupBuilder(Net()).Port(group, m_a, true);
  group->SetCollapsed(true, false);
  Doc().UpdateSelection();
  // The mark is set directly on the port, so the document has to refresh its selection before the
  // trace commands can take the port into account.
  port->m_selected = true;
  Doc().UpdateSelection();
  ASSERT_TRUE(Doc().OnUpdateTraceDownwards());
  EXPECT_FALSE(Doc().OnUpdateTraceUpwards()) << "no input-side port, neuron or link selected";
  Doc().TraceSelectionDownwards(false);
  // The port stands for A, whose one output link is A>B. Tracing moves the selection onto that
  // link and takes the mark off the port.
  EXPECT_EQ(Selection(), Names{"A>B"});
  EXPECT_FALSE(port->m_selected);
}

//===----------------------------------------------------------------------===//
// The Up and Down arrows, as a table of key presses
//===----------------------------------------------------------------------===//

struct STraceCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and made of
  // letters and digits.
  const char *name;
  bool linksShown;
  bool add;
  /// The start selection, by name.
  std::vector<std::string> start;
  /// 'D' for the Down arrow, 'U' for the Up arrow; one selection after each.
  std::string keys;
  // Holds one expected selection per key press, so its length must equal that of keys; the test
  // asserts this before it indexes either.
  std::vector<Names> after;
};

// With links shown, one press moves from a neuron to its links or from a link to its end, so four
// presses lead from A to C. With links hidden, two presses do, and the third leaves C selected.
// With add set, the earlier elements stay: A, then A>B, then B, then B>C join.
std::vector<STraceCase> TraceCases() {
  return {
      {"DownAlternatesNeuronsAndLinks", true, false, {"A"}, "DDDD",
       {{"A>B"}, {"B"}, {"B>C"}, {"C"}}},
      {"DownWithLinksHiddenGoesFromNeuronToNeuron", false, false, {"A"}, "DDD",
       {{"B"}, {"C"}, {"C"}}},
      {"UpMirrorsDown", true, false, {"C"}, "UUUU", {{"B>C"}, {"B"}, {"A>B"}, {"A"}}},
      {"UpAndDownUndoEachOther", true, false, {"B"}, "DUU", {{"B>C"}, {"B"}, {"A>B"}}},
      {"AddingKeepsWhatWasSelectedAndAlternates", true, true, {"A"}, "DDD",
       {{"A", "A>B"}, {"A", "B", "A>B"}, {"A", "B", "A>B", "B>C"}}},
      {"FromLinksAloneToTheirEnds", true, false, {"A>B"}, "D", {{"B"}}},
      {"FromLinksAloneUpToTheirSources", true, false, {"B>C"}, "U", {{"B"}}},
  };
}

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Trace : public TracingTest, public ::testing::WithParamInterface<STraceCase> {};

TEST_P(Trace, EachKeyPressGivesTheNextSelection) {
  const STraceCase &c = GetParam();
  ShowLinks(c.linksShown);
  // Turns a table name back into an element, using the same "source>target" spelling as
  // Selection(). An unknown name gives nullptr, which would go straight into the start selection,
  // so the table must use exact names.
  auto byName = [this](const std::string &name) -> CGraphObj * {
    for (CLink *link : {m_ab, m_bc})
      if (link->m_sourceNeuron->m_name + ">" + link->m_targetNeuron->m_name == name)
        return link;
    for (CNeuron *neuron : {m_a, m_b, m_c})
      if (neuron->m_name == name)
        return neuron;
    return nullptr;
  };
  CGraphObjList start;
  for (const std::string &name : c.start)
    start.push_back(byName(name));
  Doc().SetSelection(start);
  ASSERT_EQ(c.keys.size(), c.after.size());
  for (size_t i = 0; i < c.keys.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "press " << i + 1);
    if (c.keys[i] == 'D')
      Doc().TraceSelectionDownwards(c.add);
    else
      Doc().TraceSelectionUpwards(c.add);
    EXPECT_EQ(Selection(), c.after[i]);
  }
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "the arrows never show a message";
}

INSTANTIATE_TEST_SUITE_P(Keys, Trace, ::testing::ValuesIn(TraceCases()),
                         [](const ::testing::TestParamInfo<STraceCase> &param) {
                           return std::string(param.param.name);
                         });

//===----------------------------------------------------------------------===//
// Stepping: the Left and Right arrows
//===----------------------------------------------------------------------===//

/// Three neurons P1 (10, 100), P2 (200, 105), P3 (50, 300), listed in the
/// net in the order P3, P1, P2, and a link P1 -> P2.
class SteppingTest : public DocumentTest {
protected:
  SteppingTest() {
    // P3 is added first, so the net's order P3, P1, P2 differs from the reading order P1, P2, P3.
    // A step that followed the net's order would fail these tests.
    m_p3 = AddNeuron("P3", CPoint(50, 300));
    m_p1 = AddNeuron("P1", CPoint(10, 100));
    m_p2 = AddNeuron("P2", CPoint(200, 105));
    CNetBuilder(Net()).Link(m_p1, m_p2);
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    Doc().UpdateSelection();
  }
  // Returns the neurons as a list, so comparisons depend on order as well as content, unlike the
  // name sets used for tracing.
  std::vector<CNeuron *> Selected() const { return m_doc->m_selectedNeurons; }

  CNeuron *m_p1, *m_p2, *m_p3;
};

// A step from several selected elements records them in reading order and leaves one selected: the
// first when going backward, the last when going forward. Later steps move through that recorded
// list and stop at its ends.
TEST_F(SteppingTest, StepsThroughTheSelectionInReadingOrder) {
  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p1}) << "the first in reading order";

  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p3}) << "the last in reading order";
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p2});
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p1});
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p1}) << "nothing past the start";
  Doc().StepSelectionForward();
  Doc().StepSelectionForward();
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p3}) << "nothing past the end";
}

// Neither an empty selection nor a single element starts a list to step through, so P1 stays
// selected after both steps.
TEST_F(SteppingTest, NoStepBeforeAMultiElementStepAndNoneWithoutSelection) {
  Doc().StepSelectionForward();
  EXPECT_TRUE(Selected().empty());
  Doc().SetSelection({m_p1});
  Doc().StepSelectionForward();
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p1});
}

TEST_F(SteppingTest, AnElementSelectedMeanwhileStaysBesideTheSteppedOne) {
  Doc().SetSelection({m_p1, m_p2});
  // The recorded list is P1, P2. Selecting P3 alone does not replace it, so the next step still
  // goes from index 0 to index 1.
  Doc().StepSelectionBackward(); // P1 stays, index 0
  Doc().SetSelection({m_p3});
  Doc().StepSelectionForward();
  // P1 was not selected any more; P2 is stepped to and P3 keeps its mark.
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_p3, m_p2}));
}

TEST_F(SteppingTest, GroupsStepByTheirOwnPositionAmongTheNeurons) {
  // The member lies far below everything else. If the group were ordered by its member's position
  // it would come last, after P3, and the expected order P1, P2, G, P3 would fail.
  CNeuron *member = AddNeuron("M", CPoint(5000, 5000));
  CGroup *group = AddGroup(Net(), "G", {member});
  group->SetCollapsed(true, false);
  group->SetPosition(CPoint(100, 200)); // between P2's row and P3
  Doc().UpdateSelection();
  Doc().SetSelection({m_p1, m_p2, m_p3, group});
  ASSERT_EQ(Doc().m_selectedGroups.size(), 1u);
  ASSERT_EQ(Selected().size(), 3u);
  Doc().StepSelectionBackward();
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p2});
  Doc().StepSelectionForward();
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Doc().m_selectedGroups, std::vector<CGroup *>{group});
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p3});
}

/// Deletes \p neuron with the document's "Delete" and frees it (the undo
/// stack is emptied, so the delete command goes with its elements).
void DeleteAndFree(CKelvanorDoc &doc, CNeuron *neuron) {
  // The delete acts on the selection, so the neuron replaces whatever was selected, and callers
  // select again afterwards. The pointer passed in must not be dereferenced once this returns.
  doc.SetSelection({neuron});
  doc.OnEditDelete();
  GetCmdManager().Clear();
}

TEST_F(SteppingTest, AStepOverADeletedElementSkipsIt) {
  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionBackward(); // P1, index 0
  DeleteAndFree(Doc(), m_p2);
  Doc().SetSelection({m_p1});
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p3}) << "P2 is skipped";
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p1});
}

TEST_F(SteppingTest, AStepFromADeletedElementLeavesItAlone) {
  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionForward();  // P3, index 2
  Doc().StepSelectionBackward(); // P2, index 1
  ASSERT_EQ(Selected(), std::vector<CNeuron *>{m_p2});
  // P2 is the element the steps currently stand on, and it is now freed. The step must move from
  // index 1 to P1 without touching P2, while P3, selected meanwhile, stays beside P1.
  DeleteAndFree(Doc(), m_p2);
  Doc().SetSelection({m_p3});
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_p3, m_p1}));
}

TEST_F(SteppingTest, AnUndoneDeleteBringsTheElementBackIntoTheSteps) {
  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionBackward(); // P1, index 0
  Doc().SetSelection({m_p2});
  // The undo stack is not cleared here, unlike in DeleteAndFree, so the delete can be undone and
  // P2 comes back as the same object.
  Doc().OnEditDelete();
  Doc().SetSelection({m_p1});
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p3});
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  Doc().UpdateSelection();
  // The steps stand on P3 at index 2. Going back now stops at P2 again, where it would have passed
  // on to P1 while P2 was deleted.
  Doc().StepSelectionBackward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_p2});
}

TEST_F(SteppingTest, ANewNetForgetsTheSteps) {
  Doc().SetSelection({m_p1, m_p2, m_p3});
  Doc().StepSelectionBackward();
  Doc().OnNewDocument();
  // The new neurons lie where P1 and P2 lay. A recorded list that survived the new document would
  // make the forward step move on; with it gone, the single selected neuron stays.
  CNeuron *fresh = AddNeuron("F", CPoint(10, 100));
  AddNeuron("G", CPoint(200, 105));
  Doc().SetSelection({fresh});
  Doc().StepSelectionForward();
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{fresh});
}

} // namespace
