//===- KelvanorDocLinksTest.cpp - Link selection and link commands --------===//

#include "document/DocEditSupport.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/undo/CmdManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace doctest;

namespace {

/// a (input) feeds b and c; b and c feed d; d has no output link.
class LinkSelectionTest : public DocEditTest {
protected:
  // The weights matter to the auto-selection tests: 0.0, 0.05 and -0.05 lie inside the weight
  // window, while 0.5 on c -> d lies outside. UpdateSelection() comes last, so that the document's
  // selection lists are built from the finished net.
  LinkSelectionTest() {
    CNetBuilder build(Net());
    a = build.Neuron(NT_INPUT, "a", CPoint(1000, 1000));
    b = build.Neuron(NT_HIDDEN, "b", CPoint(900, 1300));
    c = build.Neuron(NT_HIDDEN, "c", CPoint(1100, 1300));
    d = build.Neuron(NT_OUTPUT, "d", CPoint(1000, 1600));
    ab = build.Link(a, b, 0.0);
    ac = build.Link(a, c, 0.05);
    bd = build.Link(b, d, -0.05);
    cd = build.Link(c, d, 0.5);
    Doc().UpdateSelection();
  }

  // Hands out a copy, so a later selection change does not alter a result already taken. The tests
  // compare whole vectors, which makes the order part of the expectation: {ab, ac} is not equal to
  // {ac, ab}.
  std::vector<CLink *> SelectedLinks() { return Doc().m_selectedLinks; }
  std::vector<CNeuron *> SelectedNeurons() { return Doc().m_selectedNeurons; }
  /// The message boxes' texts so far.
  std::vector<std::string> Texts() {
    // The boxes add up over a whole test. Comparing the full list therefore also proves that no
    // further box appeared, whereas back() looks at the latest one only.
    std::vector<std::string> texts;
    for (const auto &box : m_ui.GetBoxes())
      texts.push_back(box.text);
    return texts;
  }

  CNeuron *a, *b, *c, *d;
  CLink *ab, *ac, *bd, *cd;
};

TEST_F(LinkSelectionTest, OutputAndInputLinksOfTheSelectedNeurons) {
  struct SCase {
    const char *name;
    std::vector<CGraphObj *> selection; // by the fixture's roles, set below
    bool output;
    bool keep;
    std::vector<CLink *> links;
    std::vector<CNeuron *> neurons; // still selected
    const char *message;
  };
  // The two rows that start from {b, ab} differ in keep alone. Without it ab and b are dropped and
  // bd remains; with it ab and b stay and bd joins them. The two failing rows also pass keep =
  // false, yet their neuron stays selected, because a search without a result leaves the selection
  // alone.
  const SCase cases[] = {
      {"b's outputs replace the selection", {b, ab}, true, false, {bd}, {}, nullptr},
      {"a's outputs", {a}, true, false, {ab, ac}, {}, nullptr},
      {"d's inputs", {d}, false, false, {bd, cd}, {}, nullptr},
      {"kept selection adds", {b, ab}, true, true, {ab, bd}, {b}, nullptr},
      {"no output links: the neuron stays", {d}, true, false, {}, {d},
       "No output links found for the selected neuron(s)!"},
      {"input neuron has no input links", {a}, false, false, {}, {a},
       "No input links found for the selected neuron(s)!"},
  };
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    Doc().SetSelection(CGraphObjList(row.selection.begin(), row.selection.end()));
    // Boxes of earlier rows are still in the list, so each row measures its own growth: one more
    // box if it expects a message, none otherwise.
    const size_t boxes = m_ui.GetBoxes().size();
    // The answer has to be waiting before the call, since the box opens inside it. Rows that
    // expect no box queue nothing, so no unused answer is left for a later row.
    if (row.message)
      m_ui.QueueAnswer(IDOK);
    const bool found = row.output ? Doc().SelectOutputLinks(row.keep, true)
                                : Doc().SelectInputLinks(row.keep, true);
    EXPECT_EQ(found, row.message == nullptr);
    EXPECT_EQ(SelectedLinks(), row.links);
    EXPECT_EQ(SelectedNeurons(), row.neurons);
    ASSERT_EQ(m_ui.GetBoxes().size(), boxes + (row.message ? 1 : 0));
    if (row.message) {
      EXPECT_EQ(m_ui.GetBoxes().back().text, row.message);
      EXPECT_EQ(m_ui.GetBoxes().back().caption, "Kelvanor");
    }
  }
}

// With b and c both inside, the group's border is crossed by ab and ac on the way in and by bd and
// cd on the way out. The group itself is the selected element here, not its neurons.
TEST_F(LinkSelectionTest, ACollapsedGroupSelectsTheLinksCrossingItsBorder) {
  CGroup *group = CGroupBuilder(Net()).Group({b, c});
  group->SetCollapsed(true, false);
  Select({group});
  ASSERT_EQ(Doc().m_selectedGroups.size(), 1u);

  EXPECT_TRUE(Doc().SelectOutputLinks(false, true));
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{bd, cd}));
  EXPECT_FALSE(group->m_selected) << "only links remain selected";

  // The first search replaced the group by links, so the group must be selected again before its
  // inputs can be searched.
  Select({group});
  EXPECT_TRUE(Doc().SelectInputLinks(false, true));
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{ab, ac}));
}

TEST_F(LinkSelectionTest, AnOutputPortSelectsTheOutputLinksOfItsNeuron) {
  CGroupBuilder groups(Net());
  CGroup *group = groups.Group({c});
  CProxyPort *port = groups.Port(group, c, true);
  group->SetCollapsed(true, false);
  Doc().UpdateSelection();
  // The port is selected through its flag alone. The following UpdateSelection() collects it into
  // m_selectedOutputPorts, which the assertion confirms before the search depends on it.
  port->m_selected = true;
  Doc().UpdateSelection();
  ASSERT_EQ(Doc().m_selectedOutputPorts.size(), 1u);
  EXPECT_TRUE(Doc().SelectOutputLinks(false, false));
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{cd}));
  EXPECT_FALSE(port->m_selected);
}

TEST_F(LinkSelectionTest, LinkEndsSelectTheNeuronsOrTheGroupThatShowsThem) {
  Select({bd, cd});
  EXPECT_TRUE(Doc().SelectLinkSources(false, true));
  EXPECT_EQ(SelectedNeurons(), (std::vector<CNeuron *>{b, c}));
  EXPECT_TRUE(SelectedLinks().empty());

  Select({bd, cd});
  // Both links end at d, which is still listed once. Since keep is true, bd and cd remain selected
  // next to it.
  EXPECT_TRUE(Doc().SelectLinkDestinations(true, true));
  EXPECT_EQ(SelectedNeurons(), (std::vector<CNeuron *>{d}));
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{bd, cd})) << "kept";

  // b and c hidden in a collapsed group with an output port for b.
  CGroupBuilder groups(Net());
  CGroup *group = groups.Group({b, c});
  CProxyPort *port = groups.Port(group, b, true);
  group->SetCollapsed(true, false);
  // Both sources are now hidden, so the group stands in for them and is listed once although two
  // links lead to it. The port of b is selected along with the group.
  Select({bd, cd});
  EXPECT_TRUE(Doc().SelectLinkSources(false, true));
  EXPECT_EQ(Doc().m_selectedGroups, (std::vector<CGroup *>{group}));
  EXPECT_TRUE(port->m_selected);
  EXPECT_TRUE(SelectedNeurons().empty());
  const auto &changed = Doc().m_changedObjects;
  EXPECT_EQ(std::count(changed.begin(), changed.end(), port), 0) << "ports are not redrawn";
}

TEST_F(LinkSelectionTest, NoSelectedLinksFindsNoEnds) {
  Select({a});
  // One answer for each of the two calls below, as both end in a message box.
  m_ui.QueueAnswer(IDOK);
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().SelectLinkSources(false, true));
  EXPECT_FALSE(Doc().SelectLinkDestinations(false, true));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "No source neurons found for the selected link(s)!",
                         "No destination elements found for the selected link(s)!"}));
}

TEST_F(LinkSelectionTest, LinksBetweenExtraSelectionAndSelection) {
  // FROM: a extra-selected, b, c and d selected.
  Select({b, c, d, cd});
  ExtraSelect({a});
  EXPECT_TRUE(Doc().OnUpdateSelectLinksExtra());
  // Of the selected neurons b, c and d, only b and c have a direct link from a, so d adds nothing.
  // The link cd was selected beforehand and is dropped with the neurons.
  EXPECT_TRUE(Doc().SelectLinksFromExtra());
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{ab, ac}));
  EXPECT_TRUE(SelectedNeurons().empty());

  // TO: b selected, d extra-selected (a stays extra-selected).
  Select({b});
  ExtraSelect({d});
  EXPECT_TRUE(Doc().SelectLinksToExtra());
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{bd}));

  // Nothing between them: the neurons are deselected all the same.
  Select({d});
  m_ui.QueueAnswer(IDOK);
  // The selection is d, which has no output link, so nothing can lead to the extra-selected a and
  // d.
  EXPECT_FALSE(Doc().SelectLinksToExtra());
  EXPECT_TRUE(SelectedNeurons().empty());
  EXPECT_EQ(Texts().back(), "No links found that route from the current Selection\r\nTO the "
                            "Extra Selection!");
  m_ui.QueueAnswer(IDOK);
  // The opposite direction fails too: neither a nor d has a link that ends directly at a selected
  // neuron. The previous call already deselected d, and the search must cope with that empty
  // selection as well.
  EXPECT_FALSE(Doc().SelectLinksFromExtra());
  EXPECT_EQ(Texts().back(), "No links found that route FROM the Extra Selection\r\nthe current "
                            "Selection!");
}

TEST_F(LinkSelectionTest, LinkAutoSelectionByTheWeightWindow) {
  // The setting is global and this test stores both values, so the guard comes before the first
  // store to keep the change from reaching other tests.
  CSettingGuard<bool> insideGuard(g_linkAutoSelectInside);
  // More links from a into d's neighbours, weights around the window.
  CNetBuilder build(Net());
  std::vector<CLink *> links;
  // The bounds themselves belong to the window: -0.05, 0.0 and 0.05 (indices 1 to 3) count as
  // inside, -0.06 and 0.06 as outside. NaN is not within any bounds, so it goes with the outside
  // links.
  const double weights[] = {-0.06, -0.05, 0.0, 0.05, 0.06, std::numeric_limits<double>::quiet_NaN()};
  std::vector<CNeuron *> targets;
  for (double weight : weights) {
    CNeuron *target = build.Neuron(NT_HIDDEN, "t", CPoint(2000 + 100 * int(targets.size()), 2000));
    targets.push_back(target);
    links.push_back(build.Link(a, target, weight));
  }
  struct SCase {
    bool inside;
    std::vector<size_t> selected; // indices into links
  };
  const SCase cases[] = {{true, {1, 2, 3}}, {false, {0, 4, 5}}};
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.inside ? "inside" : "outside");
    g_linkAutoSelectInside.store(row.inside);
    // Only the new targets are selected. The links ab and ac also start at a and have weights
    // inside the window, but they must not show up, because b and c are not selected.
    Doc().SetSelection(CGraphObjList(targets.begin(), targets.end()));
    ExtraSelect({a});
    EXPECT_TRUE(Doc().OnLinkAutoSelectFromExtra());
    std::vector<CLink *> expected;
    for (size_t index : row.selected)
      expected.push_back(links[index]);
    EXPECT_EQ(SelectedLinks(), expected);
  }
  // Into d only b -> d (-0.05) passes the window; c -> d (0.5) does not.
  g_linkAutoSelectInside.store(true);
  Select({d});
  ExtraSelect({b, c});
  EXPECT_TRUE(Doc().OnLinkAutoSelectFromExtra());
  EXPECT_EQ(SelectedLinks(), (std::vector<CLink *>{bd}));
}

// The link c -> d exists, so it is the weight that rules it out. The message therefore names the
// threshold criteria, unlike the one for a plain search between the two selections.
TEST_F(LinkSelectionTest, LinkAutoSelectionToExtraReportsTheThresholdMessage) {
  Select({c});
  ExtraSelect({d});
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnLinkAutoSelectToExtra()) << "c -> d weighs 0.5";
  EXPECT_EQ(Texts().back(), "No links found that route from the current Selection\r\nTO the "
                            "Extra Selection and match the threshold criteria!");
}

//===----------------------------------------------------------------------===//
// Re-assign links
//===----------------------------------------------------------------------===//

TEST_F(LinkSelectionTest, ReassignInputLinksRefusesInputNeurons) {
  CNeuron *e = CNetBuilder(Net()).Neuron(NT_HIDDEN, "e", CPoint(1500, 1300));
  struct SCase {
    std::vector<CGraphObj *> selection;
    std::vector<CGraphObj *> extra;
    const char *message;
  };
  const SCase cases[] = {
      {{a}, {e}, "The Selection contains input neurons.\r\nInput neurons can not have input links!"},
      {{e}, {a},
       "The Extra Selection contains input neurons.\r\nInput neurons can not have input links!"},
  };
  const std::vector<uint8_t> before = Bytes();
  for (const SCase &row : cases) {
    Doc().SetSelection(CGraphObjList(row.selection.begin(), row.selection.end()));
    // Without this the e of the first row would still be extra-selected in the second, where it is
    // the selection. Each row must compare exactly one neuron with one, so that the input neuron
    // is the only reason to refuse.
    Doc().ClearExtraSelection();
    for (CGraphObj *element : row.extra)
      element->m_extraSelected = true;
    Doc().UpdateSelection();
    m_ui.QueueAnswer(IDOK);
    Doc().OnReassignInputLinks();
    EXPECT_EQ(m_ui.GetBoxes().back().text, row.message);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    EXPECT_EQ(m_ui.GetBoxes().back().type, MB_OK | MB_ICONERROR);
  }
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_TRUE(Bytes() == before);
}

TEST_F(LinkSelectionTest, ReassignMovesTheLinksAndRoundTrips) {
  CNetBuilder build(Net());
  CNeuron *e = build.Neuron(NT_HIDDEN, "e", CPoint(1500, 1300));
  Select({b});
  ExtraSelect({e});
  ASSERT_TRUE(Doc().OnUpdateReassignInputLinks());
  const std::vector<uint8_t> before = Bytes();
  Doc().OnReassignInputLinks();
  EXPECT_EQ(e->m_inputLinks, (std::vector<CLink *>{ab}));
  EXPECT_TRUE(b->m_inputLinks.empty());
  ExpectUndoRedoRoundTrip(before);

  // This half uses c, whose output link the move of b's input link did not touch, so e must end up
  // with exactly cd.
  Select({c});
  ExtraSelect({e});
  // The second round trip is measured from the state right before its own command, hence a new
  // snapshot.
  const std::vector<uint8_t> beforeOutput = Bytes();
  Doc().OnReassignOutputLinks();
  EXPECT_EQ(e->m_outputLinks, (std::vector<CLink *>{cd}));
  ExpectUndoRedoRoundTrip(beforeOutput);
}

TEST_F(LinkSelectionTest, ReassignIsDisabledForUnequalListsAndRefusedDuringARecording) {
  Select({b, c});
  ExtraSelect({d});
  EXPECT_FALSE(Doc().OnUpdateReassignOutputLinks());
  EXPECT_FALSE(Doc().OnUpdateReassignInputLinks());

  // One selected neuron now faces the one extra-selected d, so the list lengths no longer stand in
  // the way. What stops the command is the property recording opened next, which itself records
  // nothing because no property changes before it ends.
  Select({b});
  ASSERT_TRUE(Doc().BeginChangeProperties({b}, {}, {}, "P"));
  const std::vector<uint8_t> before = Bytes();
  Doc().OnReassignOutputLinks();
  EXPECT_TRUE(Bytes() == before);
  Doc().EndChangeProperties(true);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

//===----------------------------------------------------------------------===//
// Link length
//===----------------------------------------------------------------------===//

TEST_F(LinkSelectionTest, AutoLinkLengthFromTheDrawnLength) {
  CSettingGuard<double> segmentGuard(g_linkSegmentLength);
  // Values just below and just above the permitted range, and NaN, must be refused without
  // touching the stored 45.0. The minimum itself is accepted, and 45.0 is then set again because
  // the lengths expected below are based on it.
  EXPECT_FALSE(Doc().OnLinkSegmentLength(0.0099));
  EXPECT_FALSE(Doc().OnLinkSegmentLength(10000.5));
  EXPECT_FALSE(Doc().OnLinkSegmentLength(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(g_linkSegmentLength.load(), 45.0);
  EXPECT_TRUE(Doc().OnLinkSegmentLength(kMinLinkSegmentLength));
  EXPECT_TRUE(Doc().OnLinkSegmentLength(45.0));

  // Two more neurons straight below a and d, so that the anchors of their
  // links lie exactly 100 and 20 apart.
  CNetBuilder build(Net());
  auto below = [&](CNeuron *source, int distance) {
    CNeuron *target = build.Neuron(NT_HIDDEN, "x", source->m_position);
    // The target starts at the source's position, so the anchors have some gap g. Moving it by
    // distance - g makes the gap exactly distance, whatever the neuron's height: for g = -30 and
    // distance 100 it moves down by 130.
    target->m_position.y += distance - (target->GetInputAnchor().y - source->GetOutputAnchor().y);
    EXPECT_EQ(target->GetInputAnchor().y - source->GetOutputAnchor().y, distance);
    return build.Link(source, target, 0.3, 7);
  };
  CLink *far = below(d, 100);
  CLink *near = below(b, 20);
  Select({far, near});
  ASSERT_TRUE(Doc().OnUpdateAutoLinkLength());
  const std::vector<uint8_t> before = Bytes();
  Doc().OnAutoLinkLength();
  // Length is the drawn length in segments of 45, as a whole number of at least 1: 100 / 45 = 2.2
  // gives 2, and 20 / 45 = 0.4 would give 0 but is raised to 1.
  EXPECT_EQ(far->GetLength(), 2);
  EXPECT_EQ(near->GetLength(), 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Auto Link Length");
  ExpectUndoRedoRoundTrip(before);
}

TEST_F(LinkSelectionTest, AutoLinkLengthWithoutSelectedLinksRecordsNothing) {
  // A selected neuron does not count as a selected link, so the command must leave both the undo
  // list and the modified state untouched.
  Select({a});
  Doc().OnAutoLinkLength();
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_FALSE(Doc().IsModified());
}

} // namespace
