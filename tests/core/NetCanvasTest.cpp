//===- NetCanvasTest.cpp - Walk, drawing, selection and highlights --------===//

#include "core/NetCanvas.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/ViewSettings.h"
#include "platform/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A net with helpers that add elements, and a canvas over it.
class NetCanvasTest : public ::testing::Test {
protected:
  // The two view settings are globals shared by all tests in the process, and DrawOrders changes
  // them.
  void SetUp() override {
    m_links = g_showLinks;
    m_layers = g_showLayerInfo;
  }
  // GoogleTest runs this even when an ASSERT_ has ended the test early, so the settings do not
  // leak into later tests.
  void TearDown() override {
    g_showLinks = m_links;
    g_showLayerInfo = m_layers;
  }

  /// A hidden neuron of width 45 at (\p x, \p y).
  CNeuron *AddNeuron(int x, int y, double act = 0.0) {
    auto *neuron = new CNeuron;
    // The ID is assigned before the neuron joins the net; proxy ports refer to their neuron by
    // this ID.
    neuron->SetID(uint32_t(m_net.GetNextID()), true);
    neuron->m_width = 45;
    neuron->m_position = CPoint(x, y);
    neuron->m_act = act;
    neuron->m_neuronType = NT_HIDDEN;
    m_net.AddElement(neuron, false);
    return neuron;
  }

  CLink *AddLink(CNeuron *source, CNeuron *target) {
    auto *link = new CLink;
    // EXPECT_ is used because the ASSERT_ macros return without a value and so do not compile in a
    // function that returns a link.
    EXPECT_TRUE(source->AddOutputLink(link));
    EXPECT_TRUE(target->AddInputLink(link));
    m_net.AddElement(link, false);
    return link;
  }

  /// A group at (\p x, \p y) with \p ports unbound ports.
  CGroup *AddGroup(int x, int y, int ports) {
    // The new group is expanded, which means that neither its box nor its ports are visible until
    // a test calls SetCollapsed(true, false).
    auto *group = new CGroup;
    group->m_id = m_net.GetNextID();
    group->m_position = CPoint(x, y);
    for (int i = 0; i < ports; ++i)
      group->AddProxyPort(new CProxyPort);
    m_net.AddElement(group, false);
    return group;
  }

  /// Every step of a walk from its start until it has ended.
  std::vector<CGraphObj *> WalkAll(bool includeProxyPorts) {
    // Null steps are recorded too, since a null from NextElement can be a stage without an element
    // and only IsWalkEnded tells the end. The limit of 1000 turns a walk that never ends into a
    // failed comparison instead of a hang.
    std::vector<CGraphObj *> steps;
    m_canvas.StartWalk();
    while (!m_canvas.IsWalkEnded() && steps.size() < 1000)
      steps.push_back(m_canvas.NextElement(includeProxyPorts));
    return steps;
  }

  // m_net must stay declared before m_canvas: members are initialised in declaration order, and
  // the canvas is constructed from the net.
  CNeuronNet m_net;
  CNetCanvas m_canvas{m_net};
  CRecordingDrawContext m_dc;
  bool m_links = true;
  bool m_layers = true;
};

} // namespace

//===----------------------------------------------------------------------===//
// Walk
//===----------------------------------------------------------------------===//

TEST_F(NetCanvasTest, WalkWithProxyPortsAndLinksHidden) {
  CGroup *g1 = AddGroup(1000, 1000, 3);
  CGroup *g2 = AddGroup(2000, 1000, 3);
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 4; ++i)
    neurons.push_back(AddNeuron(100 + 100 * i, 100));
  AddLink(neurons[0], neurons[1]);
  // With no flag set links are hidden, so the link added above must not appear in the walk.
  m_net.m_displayFlags = 0;

  // The order is all ports group by group, then neurons, then groups, then links. Here that gives
  // 6 ports, 4 neurons, 2 groups and 2 empty steps, 14 in all.
  std::vector<CGraphObj *> expected;
  for (CGroup *g : {g1, g2})
    for (CProxyPort *p : g->GetProxyPorts())
      expected.push_back(p);
  expected.insert(expected.end(), neurons.begin(), neurons.end());
  expected.push_back(g1);
  expected.push_back(g2);
  expected.push_back(nullptr); // stage 3 skipped while links are hidden
  expected.push_back(nullptr); // the end
  EXPECT_EQ(WalkAll(true), expected);
}

TEST_F(NetCanvasTest, WalkStagesWithoutPortsAndWithLinksShown) {
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(200, 100);
  CLink *link = AddLink(a, b);
  CGroup *g = AddGroup(1000, 1000, 2);
  m_net.m_displayFlags = CNeuronNet::kShowLinks;
  // Stage 0 without ports only moves on; the last element of a list moves
  // to the next stage at once.
  EXPECT_EQ(WalkAll(false), (std::vector<CGraphObj *>{nullptr, a, b, g, link, nullptr}));

  // Empty lists each cost one empty step.
  CNeuronNet empty;
  CNetCanvas canvas(empty);
  empty.m_displayFlags = CNeuronNet::kShowLinks;
  // StartWalk comes after the flags are set, so the walk runs with links shown and the link stage
  // is visited though it is empty.
  canvas.StartWalk();
  int steps = 0;
  while (!canvas.IsWalkEnded() && steps < 100) {
    EXPECT_EQ(canvas.NextElement(true), nullptr);
    ++steps;
  }
  EXPECT_EQ(steps, 5);
  // Asking again after the end gives null and does not start over.
  EXPECT_EQ(canvas.NextVisibleElement(true), nullptr);
}

TEST_F(NetCanvasTest, VisibleWalkSkipsHiddenElements) {
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(200, 100);
  CGroup *open = AddGroup(1000, 1000, 1);   // expanded: box and ports hidden
  CGroup *closed = AddGroup(2000, 2000, 1); // collapsed: shown with its port
  // Membership has two sides, the neuron's owner and the group's member list. Both are set before
  // the group collapses, as the collapse is what hides b.
  b->SetOwnerGroup(closed);
  closed->m_members.push_back(b);
  closed->SetCollapsed(true, false);
  ASSERT_FALSE(b->IsVisible());
  ASSERT_FALSE(open->IsVisible());

  std::vector<CGraphObj *> seen;
  m_canvas.StartWalk();
  // Null can end this loop because NextVisibleElement passes over hidden elements and empty stages
  // by itself, unlike NextElement.
  while (CGraphObj *e = m_canvas.NextVisibleElement(true))
    seen.push_back(e);
  // b is hidden inside the collapsed group and open is expanded, so just one port, one neuron and
  // one group remain, still in stage order.
  EXPECT_EQ(seen, (std::vector<CGraphObj *>{closed->GetProxyPorts()[0], a, closed}));
  EXPECT_TRUE(m_canvas.IsWalkEnded());
  // Both sides of the hand-made membership are undone before the fixture destroys the net.
  closed->m_members.clear();
  b->SetOwnerGroup(nullptr);
}

//===----------------------------------------------------------------------===//
// Area and drawing
//===----------------------------------------------------------------------===//

TEST_F(NetCanvasTest, BoundingRect) {
  // Arbitrary values, so that any write to the rectangle would be noticed.
  CRect rect(1, 2, 3, 4);
  m_canvas.GetBoundingRect(rect);
  EXPECT_EQ(rect, CRect(1, 2, 3, 4)); // nothing visible: unchanged

  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(1000, 500);
  AddLink(a, b);           // links do not count
  AddGroup(5000, 5000, 0); // not collapsed: not visible
  CRect ra, rb;
  a->GetRect(ra);
  b->GetRect(rb);
  // A rectangle larger than the expected result: a union with the old value would leave it this
  // large.
  rect = CRect(-9999, -9999, 99999, 99999); // replaced, not united
  m_canvas.GetBoundingRect(rect);
  // a lies above and to the left of b, so a supplies left and top and b supplies right and bottom.
  // If the expanded group counted, the area would reach out to 5000.
  EXPECT_EQ(rect, CRect(ra.left, ra.top, rb.right, rb.bottom));
}

TEST_F(NetCanvasTest, DrawOrders) {
  g_showLinks = false; // no connection marks: only bodies are rectangles
  g_showLayerInfo = false;
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(100, 300);
  a->m_inputFunc = b->m_inputFunc = IF_MAX; // symbols draw no MoveTo
  CLink *link = AddLink(a, b);
  // The weight label is switched off to keep the link's drawing down to its line.
  link->m_displayWeight = false;

  // Reduces the recording to its order: RoundRect stands for a neuron body and MoveTo for a link
  // line, with a 2 appended for a pen of width 2, which marks transport. Other records are
  // dropped. It reads everything recorded so far, hence the Clear before each new drawing.
  auto kinds = [this]() {
    std::vector<std::string> out;
    for (const SDrawRecord &r : m_dc.GetRecords())
      if (r.kind == "RoundRect" || r.kind == "MoveTo")
        out.push_back(r.kind + (r.pen.width == 2 ? "2" : ""));
    return out;
  };

  m_net.m_displayFlags = CNeuronNet::kShowLinks;
  m_canvas.DrawLinksInFront(m_dc);
  // Whatever is drawn later covers what came before, so links in front come after both bodies and
  // links behind come before them.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"RoundRect", "RoundRect", "MoveTo"}));
  m_dc.Clear();
  m_canvas.DrawLinksBehind(m_dc);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"MoveTo", "RoundRect", "RoundRect"}));

  // Transport marks only while values are on the way (countdown above 1).
  link->Transport(1.0);
  // ASSERT_ because the next comparisons mean nothing unless the countdown is really above 1.
  ASSERT_GT(link->GetActivityCountdown(), 1);
  m_net.m_displayFlags = CNeuronNet::kShowLinks | CNeuronNet::kShowLinkTransport;
  m_dc.Clear();
  m_canvas.DrawLinksBehind(m_dc);
  // The transport mark follows its link's line directly and, like it, lies behind the bodies.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"MoveTo", "MoveTo2", "RoundRect", "RoundRect"}));

  // The two flags work independently: the transport mark is drawn even though the link's own line
  // is not.
  m_net.m_displayFlags = CNeuronNet::kShowLinkTransport; // links hidden
  m_dc.Clear();
  m_canvas.DrawLinksInFront(m_dc);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"RoundRect", "RoundRect", "MoveTo2"}));

  // Two transports of zero bring the countdown down to 1 or less, at which point the mark
  // disappears although its flag is still set.
  link->Transport(0.0);
  link->Transport(0.0);
  ASSERT_LE(link->GetActivityCountdown(), 1);
  m_dc.Clear();
  m_canvas.DrawLinksInFront(m_dc);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"RoundRect", "RoundRect"}));

  m_net.m_displayFlags = 0;
  m_dc.Clear();
  m_canvas.DrawLinksBehind(m_dc);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"RoundRect", "RoundRect"}));
}

//===----------------------------------------------------------------------===//
// Selection
//===----------------------------------------------------------------------===//

TEST_F(NetCanvasTest, ClickSelection) {
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(300, 100);
  CGroup *g = AddGroup(1000, 1000, 1);
  g->SetCollapsed(true, false);
  CProxyPort *port = g->GetProxyPorts()[0];
  // These are set directly on the elements, so the click has something to deselect.
  b->m_selected = true;
  port->m_selected = true;

  CGraphObjList changed;
  // The return value tells whether any selection changed, and the list names the elements
  // concerned.
  EXPECT_TRUE(m_canvas.SelectElementAtPoint(CPoint(100, 100), m_dc, &changed, false));
  EXPECT_TRUE(a->m_selected);
  EXPECT_FALSE(b->m_selected);
  EXPECT_FALSE(port->m_selected); // ports are deselected even when not hit-tested
  // The element hit comes first, then the deselected ones in walk order, where ports precede
  // neurons.
  EXPECT_EQ(changed, (CGraphObjList{a, port, b}));

  // A click on a selected element keeps a multiple selection.
  b->m_selected = true;
  changed.clear();
  // Nothing changes here, so the result is false and the list stays empty.
  EXPECT_FALSE(m_canvas.SelectElementAtPoint(CPoint(100, 100), m_dc, &changed, false));
  EXPECT_TRUE(a->m_selected);
  EXPECT_TRUE(b->m_selected);
  EXPECT_TRUE(changed.empty());

  // An empty spot deselects everything visible.
  EXPECT_TRUE(m_canvas.SelectElementAtPoint(CPoint(5000, 5000), m_dc, &changed, true));
  EXPECT_FALSE(a->m_selected);
  EXPECT_FALSE(b->m_selected);
  // Only elements that were selected are reported; the group and its port were not.
  EXPECT_EQ(changed, (CGraphObjList{a, b}));
  // The second click finds nothing left to deselect and returns false. The list may be null when
  // the caller does not need it.
  EXPECT_FALSE(m_canvas.SelectElementAtPoint(CPoint(5000, 5000), m_dc, nullptr, true));

  // The port is hit first when ports are included.
  CPoint portCentre = port->GetPosition();
  // The port and the group's box both cover this point, so the last argument alone decides which
  // of them is selected.
  EXPECT_TRUE(m_canvas.SelectElementAtPoint(portCentre, m_dc, nullptr, true));
  EXPECT_TRUE(port->m_selected);
  EXPECT_FALSE(g->m_selected);
  EXPECT_TRUE(m_canvas.SelectElementAtPoint(portCentre, m_dc, nullptr, false));
  EXPECT_TRUE(g->m_selected);
  EXPECT_FALSE(port->m_selected);
}

TEST_F(NetCanvasTest, ClickCyclingThroughOverlappingElements) {
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(105, 100);
  CNeuron *c = AddNeuron(110, 100);
  CNeuron *far = AddNeuron(900, 900);
  // The neurons are 45 wide and centred at 100, 105 and 110, so all three contain x = 106, while
  // far is well away.
  CPoint click(106, 100);
  b->m_selected = true;
  far->m_selected = true;

  // Expected selection of the three overlapping neurons after each click.
  struct SStep {
    bool a, b, c;
  };
  // b starts out selected, so the first click moves on to c, the next wraps round to a, and then b
  // and c follow.
  const SStep steps[] = {
      {false, false, true}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const SStep &s : steps) {
    CGraphObjList changed;
    EXPECT_TRUE(m_canvas.SelectNextElementAtPoint(click, m_dc, &changed));
    EXPECT_EQ(a->m_selected, s.a);
    EXPECT_EQ(b->m_selected, s.b);
    EXPECT_EQ(c->m_selected, s.c);
    EXPECT_FALSE(far->m_selected);
    // The first click reports three changes, far, b and c, with far at the front because it was
    // selected outside the hit elements. Each later click reports two: the element left and the
    // one taken.
    EXPECT_EQ(changed.size(), far == changed.front() ? 3u : 2u);
  }

  // Several selected hit elements: the last becomes current and the next
  // one takes over; the rest are deselected.
  a->m_selected = b->m_selected = true;
  c->m_selected = false;
  // b is the last selected element in hit order, so c takes over and both a and b are deselected.
  EXPECT_TRUE(m_canvas.SelectNextElementAtPoint(click, m_dc, nullptr));
  EXPECT_FALSE(a->m_selected);
  EXPECT_FALSE(b->m_selected);
  EXPECT_TRUE(c->m_selected);

  // Nothing hit: only the deselection of the others.
  EXPECT_TRUE(m_canvas.SelectNextElementAtPoint(CPoint(5000, 5000), m_dc, nullptr));
  EXPECT_FALSE(c->m_selected);
  // Everything is already deselected, so a repeat of the same click reports no change.
  EXPECT_FALSE(m_canvas.SelectNextElementAtPoint(CPoint(5000, 5000), m_dc, nullptr));

  // A single hit element that is selected stays so.
  far->m_selected = true;
  // With one hit element the next one is that element again, so nothing changes.
  EXPECT_FALSE(m_canvas.SelectNextElementAtPoint(CPoint(900, 900), m_dc, nullptr));
  EXPECT_TRUE(far->m_selected);
}

TEST_F(NetCanvasTest, SelectByActivation) {
  struct SCase {
    double act;
    bool inside, outside;
  };
  // 0.8 and 0.2 lie exactly on the limits and count as inside; 0.81 and 0.19 fall just outside.
  const SCase cases[] = {{0.8, true, false},
                         {0.81, false, true},
                         {0.2, true, false},
                         {0.19, false, true},
                         {0.5, true, false}};
  std::vector<CNeuron *> neurons;
  for (const SCase &c : cases)
    neurons.push_back(AddNeuron(100 + 100 * int(neurons.size()), 100, c.act));

  CGraphObjList changed;
  EXPECT_TRUE(m_canvas.SelectByActivation(0.2, 0.8, true, &changed));
  for (size_t i = 0; i < neurons.size(); ++i)
    EXPECT_EQ(neurons[i]->m_selected, cases[i].inside) << cases[i].act;
  // 0.8, 0.2 and 0.5 are inside. The others were unselected before and are not reported.
  EXPECT_EQ(changed.size(), 3u);
  // The same range again changes nothing, hence false.
  EXPECT_FALSE(m_canvas.SelectByActivation(0.2, 0.8, true, nullptr));
  // With false the selection is turned round: neurons outside the range are selected and those
  // inside, selected until now, are deselected.
  EXPECT_TRUE(m_canvas.SelectByActivation(0.2, 0.8, false, nullptr));
  for (size_t i = 0; i < neurons.size(); ++i)
    EXPECT_EQ(neurons[i]->m_selected, cases[i].outside) << cases[i].act;
}

//===----------------------------------------------------------------------===//
// Connection-point highlights
//===----------------------------------------------------------------------===//

TEST_F(NetCanvasTest, AnchorHighlightFollowsThePointer) {
  CNeuron *a = AddNeuron(100, 100); // input mark 97..103 x 75..81, output 97..103 x 119..125
  CNeuron *b = AddNeuron(300, 100);
  // Collects the areas the canvas asks to have redrawn, so the tests can check both how many there
  // are and how large.
  std::vector<CRect> invalidated;
  CNetCanvas::InvalidateFn invalidate = [&](const CRect &r) { invalidated.push_back(r); };

  // Links hidden: nothing.
  m_net.m_displayFlags = 0;
  EXPECT_FALSE(m_canvas.UpdateAnchorHighlight(CPoint(100, 78), invalidate, m_dc, 0));
  EXPECT_FALSE(a->IsInputAnchorHighlighted());

  m_net.m_displayFlags = CNeuronNet::kShowLinks;
  EXPECT_TRUE(m_canvas.UpdateAnchorHighlight(CPoint(100, 78), invalidate, m_dc, 0));
  EXPECT_TRUE(a->IsInputAnchorHighlighted());
  // The area is the input mark grown by 4 on each side: 97 - 4 = 93, 75 - 4 = 71, 103 + 4 = 107,
  // 81 + 4 = 85.
  EXPECT_EQ(invalidated, std::vector<CRect>{CRect(93, 71, 107, 85)});
  EXPECT_EQ(m_canvas.FindHighlightedNeuron(), a);
  // The pointer moved but is still within the same mark, so nothing changes and the highlight
  // stays.
  EXPECT_FALSE(m_canvas.UpdateAnchorHighlight(CPoint(101, 79), invalidate, m_dc, 0));

  // The edge of the mark is not inside: the highlight goes.
  invalidated.clear();
  // x = 97 is the mark's left edge, which does not count as a hit. Removing the highlight also
  // needs a redraw, hence the single area below.
  EXPECT_TRUE(m_canvas.UpdateAnchorHighlight(CPoint(97, 78), invalidate, m_dc, 2));
  EXPECT_FALSE(a->IsInputAnchorHighlighted());
  EXPECT_EQ(invalidated.size(), 1u);
  EXPECT_EQ(m_canvas.FindHighlightedNeuron(), nullptr);

  // Output anchors only in modes 1 and 2.
  EXPECT_FALSE(m_canvas.UpdateAnchorHighlight(CPoint(300, 122), invalidate, m_dc, 0));
  EXPECT_FALSE(b->IsOutputAnchorHighlighted());
  // The same point as just before; only the mode differs.
  EXPECT_TRUE(m_canvas.UpdateAnchorHighlight(CPoint(300, 122), invalidate, m_dc, 1));
  EXPECT_TRUE(b->IsOutputAnchorHighlighted());
  EXPECT_EQ(m_canvas.FindHighlightedNeuron(), b);

  // An input neuron has no input point to highlight.
  a->m_neuronType = NT_INPUT;
  // The call may return true here because b's highlight is removed. The condition therefore fails
  // only if a change is reported and a is highlighted as well.
  EXPECT_FALSE(m_canvas.UpdateAnchorHighlight(CPoint(100, 78), invalidate, m_dc, 2) &&
               a->IsInputAnchorHighlighted());
  EXPECT_FALSE(a->IsInputAnchorHighlighted());
  // ... and once a's anchor was found, b's highlight was cleared.
  EXPECT_FALSE(b->IsOutputAnchorHighlighted());
}

TEST_F(NetCanvasTest, ClearAnchorHighlights) {
  CNeuron *a = AddNeuron(100, 100);
  CNeuron *b = AddNeuron(300, 100);
  // The highlights are set on the neurons directly, so clearing must find them by looking at the
  // elements and not by remembering an earlier pointer move.
  a->SetInputAnchorHighlight(true);
  b->SetOutputAnchorHighlight(true);
  std::vector<CRect> invalidated;
  CNetCanvas::InvalidateFn invalidate = [&](const CRect &r) { invalidated.push_back(r); };
  EXPECT_TRUE(m_canvas.ClearAnchorHighlights(invalidate, m_dc));
  EXPECT_FALSE(a->IsInputAnchorHighlighted());
  EXPECT_FALSE(b->IsOutputAnchorHighlighted());
  // One area per highlight, in the order the neurons were added. For b the output mark 297..303 x
  // 119..125 grows by 4 to 293..307 x 115..129.
  EXPECT_EQ(invalidated, (std::vector<CRect>{CRect(93, 71, 107, 85), CRect(293, 115, 307, 129)}));
  // A second call has nothing to clear and returns false.
  EXPECT_FALSE(m_canvas.ClearAnchorHighlights(invalidate, m_dc));
  EXPECT_EQ(m_canvas.FindHighlightedNeuron(), nullptr);
}

TEST_F(NetCanvasTest, HiddenNeuronsHighlightThroughTheirPorts) {
  CNeuron *a = AddNeuron(100, 100);
  CGroup *g = AddGroup(1000, 1000, 0);
  auto *port = new CProxyPort;
  // The port names its neuron by ID. ConnectProxyPorts is called only once the ID, the port and
  // the membership are all in place, and the collapse follows last.
  port->m_targetID = a->m_id;
  g->AddProxyPort(port);
  a->SetOwnerGroup(g);
  g->m_members.push_back(a);
  g->ConnectProxyPorts();
  g->SetCollapsed(true, false);
  ASSERT_FALSE(a->IsVisible());
  // The rest of the test relies on this port being the one that stands for the hidden neuron, so
  // it stops here otherwise.
  ASSERT_EQ(port->GetRepresentingPort(), port);

  m_net.m_displayFlags = CNeuronNet::kShowLinks;
  std::vector<CRect> invalidated;
  CNetCanvas::InvalidateFn invalidate = [&](const CRect &r) { invalidated.push_back(r); };
  // The point is that of the port at the group, far from the neuron's own position at 100, 100.
  EXPECT_TRUE(m_canvas.UpdateAnchorHighlight(port->GetPosition(), invalidate, m_dc, 0));
  EXPECT_TRUE(port->m_highlighted);
  // The highlight sits on the port, yet the search returns the neuron behind it.
  EXPECT_EQ(m_canvas.FindHighlightedNeuron(), a);
  CRect portArea;
  port->GetDeviceRect(portArea, m_dc);
  ASSERT_EQ(invalidated.size(), 1u);
  // For a port the area to redraw is exactly its device rectangle.
  EXPECT_EQ(invalidated[0], portArea);

  // The visible neuron's own anchor under the point no longer matters.
  EXPECT_TRUE(m_canvas.ClearAnchorHighlights(invalidate, m_dc));
  EXPECT_FALSE(port->m_highlighted);
  // Takes the membership apart on both sides before the net is destroyed.
  g->m_members.clear();
  a->SetOwnerGroup(nullptr);
}
