//===- SelectionTest.cpp - Selection and extra selection ------------------===//

#include "document/DocTestSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/RecordingDrawContext.h"

#include <algorithm>

using namespace doctest;

namespace {

/// Three hidden neurons A, B, C in a row 200 apart (bodies 44 wide around
/// their centres), A linked to B, and an input neuron I below them.
class SelectionTest : public DocumentTest {
protected:
  // Order matters here: the link has to exist before the geometry of its ends is updated, and
  // UpdateSelection comes last so that the lists and flags describe the finished net when a test
  // starts.
  SelectionTest() {
    m_a = AddNeuron("A", CPoint(1000, 1000));
    m_b = AddNeuron("B", CPoint(1200, 1000));
    m_c = AddNeuron("C", CPoint(1400, 1000));
    m_i = AddNeuron("I", CPoint(1000, 1400), NT_INPUT);
    m_ab = CNetBuilder(Net()).Link(m_a, m_b);
    // Links that are not shown are never listed as selected, so the tests that expect the link in
    // a list need this flag.
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    m_a->UpdateLinkGeometry();
    m_b->UpdateLinkGeometry();
    Doc().UpdateSelection();
  }
  // Returns a copy, so a list held by a test does not change with a later selection.
  std::vector<CNeuron *> Selected() const { return m_doc->m_selectedNeurons; }

  CRecordingDrawContext m_dc;
  CNeuron *m_a, *m_b, *m_c, *m_i;
  CLink *m_ab;
};

TEST_F(SelectionTest, AClickSelectsOneElementAndAClickOnASelectedOneKeepsTheSelection) {
  // The point is B's centre. The result tells whether the selection changed, not whether something
  // was hit.
  EXPECT_TRUE(Doc().SelectAt(CPoint(1200, 1000), m_dc, false));
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_b});
  EXPECT_TRUE(Doc().m_selAny && Doc().m_selNeurons);

  Doc().SetSelection({m_a, m_b, m_c});
  ASSERT_EQ(Selected().size(), 3u);
  EXPECT_FALSE(Doc().SelectAt(CPoint(1200, 1000), m_dc, false)) << "lets the user drag all three";
  EXPECT_EQ(Selected().size(), 3u);

  Doc().SetSelection({m_a, m_b});
  EXPECT_TRUE(Doc().SelectAt(CPoint(1400, 1000), m_dc, false));
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_c}) << "the others are deselected";
}

TEST_F(SelectionTest, AClickOnEmptyCanvasDeselectsAndAnswersWhetherAnythingWasSelected) {
  Doc().SetSelection({m_a, m_c});
  // The same click twice: the first removes A and C and answers true, the second finds nothing
  // left to deselect and answers false.
  EXPECT_TRUE(Doc().SelectAt(CPoint(5000, 5000), m_dc, false));
  EXPECT_TRUE(Selected().empty());
  EXPECT_FALSE(Doc().m_selAny);
  EXPECT_FALSE(Doc().SelectAt(CPoint(5000, 5000), m_dc, false));
}

TEST_F(SelectionTest, AddingAndTogglingAtAPoint) {
  EXPECT_TRUE(Doc().AddToSelectionAt(CPoint(1000, 1000), m_dc, false));
  EXPECT_TRUE(Doc().AddToSelectionAt(CPoint(1400, 1000), m_dc, false));
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_a, m_c}));
  // Unlike SelectAt, adding answers whether an element was hit, so a second click on C is still
  // true.
  EXPECT_TRUE(Doc().AddToSelectionAt(CPoint(1400, 1000), m_dc, false)) << "hit, already selected";
  EXPECT_FALSE(Doc().AddToSelectionAt(CPoint(5000, 5000), m_dc, false));

  EXPECT_TRUE(Doc().ToggleSelectionAt(CPoint(1000, 1000), m_dc, false));
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_c});
  EXPECT_TRUE(Doc().ToggleSelectionAt(CPoint(1000, 1000), m_dc, false));
  // A comes back in front of C although it was selected later, because the list follows the net's
  // order.
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_a, m_c}));
  EXPECT_FALSE(Doc().ToggleSelectionAt(CPoint(5000, 5000), m_dc, false));
}

TEST_F(SelectionTest, ARectangleReplacesTheSelectionWithWhatItHoldsWholly) {
  Doc().SetSelection({m_c});
  const int waits = m_ui.GetWaitCursorCount();
  // Holds A wholly, cuts B's square.
  EXPECT_TRUE(Doc().SelectInRect(CRect(900, 900, 1190, 1100), m_dc));
  // A's body spans x 978 to 1022 and lies inside; B's spans 1178 to 1222, so the right edge at
  // 1190 cuts it. The former selection, C, is dropped.
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_a});
  EXPECT_GT(m_ui.GetWaitCursorCount(), waits);
  // Each wait cursor that was shown has also been taken down again.
  EXPECT_EQ(m_ui.GetWaitCursorDepth(), 0);
  EXPECT_FALSE(Doc().SelectInRect(CRect(900, 900, 1190, 1100), m_dc)) << "nothing changes";
  // A and B and the link between them.
  EXPECT_TRUE(Doc().SelectInRect(CRect(900, 900, 1300, 1100), m_dc));
  // With the right edge at 1300, B fits wholly, while C, which starts at 1378, stays out.
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_a, m_b}));
  EXPECT_EQ(Doc().m_selectedLinks, std::vector<CLink *>{m_ab});
}

TEST_F(SelectionTest, SelectingByName) {
  // Added after the fixture's neurons, so it comes last in net order and a search for a single "A"
  // finds m_a.
  CNeuron *a2 = AddNeuron("A", CPoint(1600, 1000));
  struct SCase {
    const char *name;
    bool findMultiple;
    int found;
    std::vector<CNeuron *> selected;
  };
  // The row with "a" shows that the search respects case.
  const SCase cases[] = {
      {"A", false, 1, {m_a}},
      {"A", true, 2, {m_a, a2}},
      {"a", true, 0, {}},
      {"Nobody", false, 0, {}},
  };
  for (const SCase &c : cases) {
    // Needed because a search without a match leaves the selection alone, and the former row's
    // result would remain.
    Doc().ClearSelection();
    EXPECT_EQ(Doc().SelectNeuronsByName(c.name, false, c.findMultiple), c.found) << c.name;
    EXPECT_EQ(Selected(), c.selected) << c.name;
  }
  Doc().SetSelection({m_c});
  // The second argument keeps the present selection; with false a match replaces it.
  EXPECT_EQ(Doc().SelectNeuronsByName("B", true, false), 1);
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_b, m_c})) << "added, in net order";
  EXPECT_EQ(Doc().SelectNeuronsByName("Nobody", false, false), 0);
  EXPECT_EQ(Selected().size(), 2u) << "nothing found, nothing changed";
}

TEST_F(SelectionTest, ListsAndFlagsFollowTheMarks) {
  EXPECT_TRUE(Doc().m_selAllPublic) << "an empty selection";
  // The two flags treat an empty selection differently: "all public" holds for it, "all input"
  // does not.
  EXPECT_FALSE(Doc().m_selNeuronsAllInput) << "an empty selection";

  Doc().SetSelection({m_a, m_b});
  // The link touches both selected neurons, so it is met from either end.
  EXPECT_EQ(Doc().SelectedNeuronLinks(), std::vector<CLink *>{m_ab}) << "listed once";
  EXPECT_TRUE(Doc().m_selHasLocal);
  EXPECT_FALSE(Doc().m_selAllPublic);
  EXPECT_FALSE(Doc().m_selNeuronsAllInput);

  Doc().SelectNeurons(CGraphObjList{m_i});
  EXPECT_EQ(Selected(), std::vector<CNeuron *>{m_i});
  EXPECT_TRUE(Doc().m_selNeuronsAllInput);

  // Writing the marks directly updates no list or flag; these follow only with the next
  // UpdateSelection.
  m_i->m_extraSelected = true;
  m_c->m_extraSelected = true;
  Doc().UpdateSelection();
  EXPECT_TRUE(Doc().m_selXselOverlap);
  EXPECT_FALSE(Doc().m_neuronSelSameAsXsel) << "C is only extra-selected";
  EXPECT_FALSE(Doc().m_xselNeuronsAllInput);
  EXPECT_TRUE(Doc().m_xselAny);
  m_c->m_extraSelected = false;
  Doc().UpdateSelection();
  // Both sets now hold just I, so they are equal and also overlap.
  EXPECT_TRUE(Doc().m_neuronSelSameAsXsel);
  EXPECT_TRUE(Doc().m_selXselOverlap);
  EXPECT_FALSE(Doc().m_selNotAllXsel);
}

TEST_F(SelectionTest, HiddenLinksAreNeverListedAsSelected) {
  m_ab->m_selected = true;
  Doc().UpdateSelection();
  EXPECT_EQ(Doc().m_selectedLinks, std::vector<CLink *>{m_ab});
  EXPECT_TRUE(Doc().m_selLinks && Doc().m_selAny);
  // Only the display flag changes here; the test does not touch the link's own mark, yet the list
  // becomes empty.
  Net().m_displayFlags &= ~CNeuronNet::kShowLinks;
  Doc().UpdateSelection();
  EXPECT_TRUE(Doc().m_selectedLinks.empty());
  EXPECT_FALSE(Doc().m_selAny);
}

TEST_F(SelectionTest, ExtraSelectionOperations) {
  Doc().SetSelection({m_a, m_b});
  EXPECT_TRUE(Doc().OnUpdateAddToExtraSelection());
  EXPECT_TRUE(Doc().ApplyExtraSelection());
  EXPECT_EQ(Doc().m_extraNeurons, (std::vector<CNeuron *>{m_a, m_b}));
  EXPECT_TRUE(Doc().m_neuronSelSameAsXsel);
  // The selection already equals the extra selection, so the command has nothing to offer.
  EXPECT_FALSE(Doc().OnUpdateSelectExtraSelection());

  Doc().SetSelection({m_c});
  Doc().OnAddToExtraSelection();
  EXPECT_EQ(Doc().m_extraNeurons, (std::vector<CNeuron *>{m_a, m_b, m_c}));
  EXPECT_TRUE(Doc().OnUpdateRemoveFromExtraSelection());
  // Removes the current selection, C, from the extra selection and leaves A and B.
  Doc().OnRemoveFromExtraSelection();
  EXPECT_EQ(Doc().m_extraNeurons, (std::vector<CNeuron *>{m_a, m_b}));

  EXPECT_TRUE(Doc().OnUpdateSelectExtraSelection());
  Doc().OnSelectExtraSelection();
  EXPECT_EQ(Selected(), (std::vector<CNeuron *>{m_a, m_b}));

  // An empty selection applied as the extra selection clears it.
  Doc().ClearSelection();
  EXPECT_TRUE(Doc().ApplyExtraSelection());
  EXPECT_TRUE(Doc().m_extraNeurons.empty());
  // The call before it cleared the last marks, so this one has nothing to change and answers
  // false.
  EXPECT_FALSE(Doc().ApplyExtraSelection()) << "nothing to touch";
  EXPECT_FALSE(Doc().ClearExtraSelection());
}

TEST_F(SelectionTest, TheSelectionRectangleUnitesTheSelectedElements) {
  // Arbitrary values that would show it if the call wrote to the rectangle with nothing selected.
  CRect rect(1, 2, 3, 4);
  Doc().GetSelectionRect(rect);
  EXPECT_EQ(rect, CRect(1, 2, 3, 4)) << "nothing selected: unchanged";
  Doc().SetSelection({m_a, m_c});
  Doc().GetSelectionRect(rect);
  CRect a;
  CRect c;
  m_a->GetRect(a);
  m_c->GetRect(c);
  // A is the leftmost and C the rightmost selected neuron, so each supplies one side of the union.
  EXPECT_EQ(rect.left, a.left);
  EXPECT_EQ(rect.right, c.right);
  EXPECT_EQ(rect.top, std::min(a.top, c.top));
}

TEST_F(SelectionTest, TheViewsRedrawWhatChanged) {
  CTestView view;
  Doc().SetSelection({m_a, m_b});
  view.Pump();
  EXPECT_EQ(view.GetRedrawAreaCount(), 2u);
  Doc().SelectAt(CPoint(1400, 1000), m_dc, false);
  view.Pump();
  // The count runs on from 2: three more areas, one for each neuron whose mark changed.
  EXPECT_EQ(view.GetRedrawAreaCount(), 5u) << "C selected, A and B deselected";
}

TEST_F(SelectionTest, TheAnalysisSelectsWhatItReports) {
  // C is unconnected; I feeds nothing.
  const uint32_t flags = Doc().AnalyseAndSelect(false);
  // Looks at one flag only, since the analysis may report other findings too.
  EXPECT_NE(flags & NSF_MISSING_OUTPUT_LINKS, 0u);
  EXPECT_TRUE(Selected().empty());
  Doc().SetSelection({m_b});
  Doc().AnalyseAndSelect(true);
  const std::vector<CNeuron *> selected = Selected();
  EXPECT_NE(std::find(selected.begin(), selected.end(), m_c), selected.end());
  EXPECT_NE(std::find(selected.begin(), selected.end(), m_i), selected.end());
}

} // namespace
