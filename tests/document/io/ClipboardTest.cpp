//===- ClipboardTest.cpp - Copy, paste, add net, moves and core locks ------===//

#include "tests/document/DocTestSupport.h"
#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/RandomizeDefinition.h"
#include "core/SharedWeight.h"
#include "document/commands/CmdAdd.h"
#include "document/CmdTestSupport.h"
#include "document/io/ElementClipboard.h"
#include "document/io/NetClipboard.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using doctest::CTestView;
using doctest::DocumentTest;

/// The record bytes of \p bytes' elements renumbered from 1 in list order
/// (neurons, groups, shared weights), so that two copies of one part of a
/// net compare equal whatever IDs they had.
std::vector<uint8_t> Renumbered(const std::vector<uint8_t> &bytes) {
  // The part is merged against a net without elements, where no ID is taken, and is itself
  // renumbered by that. It must therefore be encoded after PrepareMerge, not before.
  CNeuronNet part;
  EXPECT_TRUE(DecodeNetRecord(bytes, part));
  CNeuronNet empty;
  empty.PrepareMerge(part, false, true);
  return EncodeNetRecord(part);
}

class ClipboardTest : public DocumentTest {
protected:
  ClipboardTest() { Net().m_displayFlags |= CNeuronNet::kShowLinks; }

  /// Selects exactly \p elements (by their marks).
  void Select(const CGraphObjList &elements) {
    // All marks of neurons, links and groups are cleared first, so repeated calls do not add up.
    // Marks of ports are left as they are.
    for (CNeuron *neuron : Net().GetNeurons())
      neuron->m_selected = false;
    for (CLink *link : Net().GetLinks())
      link->m_selected = false;
    for (CGroup *group : Net().GetGroups())
      group->m_selected = false;
    for (CGraphObj *element : elements)
      element->m_selected = true;
    // The document's selection lists follow the marks only after this call.
    Doc().UpdateSelection();
  }
  /// The bytes on the clipboard port.
  std::vector<uint8_t> PortBytes() { return Doc().GetClipboardPort().GetData(); }

  CGroupBuilder m_groups{Net()};
  CNetBuilder m_build{Net()};
};

/// An input neuron a outside, a collapsed group G with members b and c and a
/// sub-group H with d; ports of G for b's input and c's output and one
/// re-exporting H's port of d; links a->b (delay 3), b->c (delay 2), c->d and
/// d->b, where b->c, c->d and c's threshold share one weight.
struct SGroupPart {
  CNeuron *a, *b, *c, *d;
  CGroup *g, *h;
  CLink *ab, *bc, *cd, *db;
  CSharedWeight *shared;
};

SGroupPart BuildGroupPart(CNeuronNet &net) {
  CNetBuilder build(net);
  CGroupBuilder groups(net);
  SGroupPart p{};
  p.a = build.Neuron(NT_INPUT, "a", CPoint(1000, 1000));
  p.b = build.Neuron(NT_HIDDEN, "b", CPoint(1200, 1000));
  p.c = build.Neuron(NT_HIDDEN, "c", CPoint(1300, 1000));
  p.d = build.Neuron(NT_OUTPUT, "d", CPoint(1400, 1100));
  p.ab = build.Link(p.a, p.b, 0.25, 3);
  p.bc = build.Link(p.b, p.c, 0.5, 2);
  p.cd = build.Link(p.c, p.d, 0.75);
  p.db = build.Link(p.d, p.b, -0.5);
  p.shared = build.Shared(0.125);
  p.shared->AddSharer(p.bc);
  p.shared->AddSharer(p.cd);
  p.shared->AddSharer(p.c);
  // H and its port have to exist before G, which takes H as a member and re-exports that port. The
  // order of the port calls matters as well: the nested port becomes number 2 of G, and the paste
  // test looks it up by that index.
  p.h = groups.Group({p.d}, "H");
  CProxyPort *inner = groups.Port(p.h, p.d, true);
  p.g = groups.Group({p.b, p.c, p.h}, "G");
  groups.Port(p.g, p.b, false);
  groups.Port(p.g, p.c, true);
  groups.NestedPort(p.g, p.h, inner);
  p.g->SetPosition(CPoint(1300, 1050));
  p.g->SetCollapsed(true, false);
  net.ResolveReferences(); // visibility as after loading
  return p;
}

//===----------------------------------------------------------------------===//
// Copy and paste of a whole part
//===----------------------------------------------------------------------===//

TEST_F(ClipboardTest, GroupWithPortsDelaysAndSharedWeightsPastesExactly) {
  SGroupPart p = BuildGroupPart(Net());
  // These two conditions give the test its point: a->b runs from outside to the collapsed group
  // and is visible, while b->c lies inside and is hidden.
  ASSERT_TRUE(p.ab->IsVisible());
  ASSERT_FALSE(p.bc->IsVisible());
  // Only three elements are selected. The copy has to find the rest through the group: b, c, d,
  // the sub-group H and the three inner links.
  Select({p.a, p.g, p.ab});
  Doc().CopyToClipboard();
  const CElementClipboard &clip = Doc().GetElementClipboard();
  EXPECT_EQ(clip.GetNeurons().size(), 4u);
  EXPECT_EQ(clip.GetGroups().size(), 2u);
  EXPECT_EQ(clip.GetLinks().size(), 4u);
  EXPECT_EQ(clip.GetSharedWeights().size(), 1u);
  const std::vector<uint8_t> copied = PortBytes();
  ASSERT_FALSE(copied.empty());

  const std::vector<uint8_t> before = NetBytes(Net());
  const std::string wiringBefore = NetWiring(Net());
  // Taken before the paste, so that a pasted element can be told from its original by an ID above
  // this one.
  const int32_t highest = Net().GetHighestID();
  ASSERT_TRUE(Doc().PasteClipboard());
  EXPECT_EQ(GetCmdManager().GetAt(0)->GetName(), "Insert Elements (PASTE)");
  EXPECT_TRUE(Doc().m_placingPaste);
  ASSERT_EQ(Net().GetNeurons().size(), 8u);
  ASSERT_EQ(Net().GetGroups().size(), 4u);
  ASSERT_EQ(Net().GetLinks().size(), 8u);
  ASSERT_EQ(Net().GetSharedWeights().size(), 2u);

  // The pasted part: fresh IDs above the old highest, the same structure.
  auto pasted = [&](const std::string &name) -> CNeuron * {
    // Names occur twice after the paste, so the name alone would find the original first.
    for (CNeuron *neuron : Net().GetNeurons())
      if (neuron->m_id > highest && neuron->m_name == name)
        return neuron;
    return nullptr;
  };
  CNeuron *b2 = pasted("b");
  ASSERT_NE(b2, nullptr);
  ASSERT_NE(b2->m_inputProxyPort, nullptr);
  // The copied neuron has a port of its own; sharing the original's would tie the two groups
  // together.
  EXPECT_NE(b2->m_inputProxyPort, p.b->m_inputProxyPort);
  EXPECT_EQ(b2->m_inputLinks.front()->GetLength(), 3);
  // Index 0 is the original weight. The copy has its own three sharers: two links and the
  // threshold of c.
  CSharedWeight *shared2 = Net().GetSharedWeights()[1];
  EXPECT_EQ(shared2->GetSharers().size(), 3u);
  // The two original groups come first, so the pasted ones begin at index 2.
  CGroup *g2 = Net().GetGroups()[2];
  EXPECT_EQ(g2->m_name, "G");
  EXPECT_GT(g2->m_id, highest);
  ASSERT_EQ(g2->GetProxyPorts().size(), 3u);
  // The search goes from G's port through the port of H down to the neuron, and must end at the
  // pasted d, not at the original.
  EXPECT_EQ(g2->GetProxyPorts()[2]->FindFinalNeuron(), pasted("d"));
  EXPECT_TRUE(g2->IsVisible());

  // Copying the pasted part (now the selection) gives the same record,
  // renumbered.
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 1u);
  // Only a and the outer group count as selected, as they did for the first copy; members of G are
  // not listed here.
  EXPECT_EQ(Doc().m_selectedGroups.size(), 1u);
  Doc().CopyToClipboard();
  // The IDs of the two copies differ, so the raw bytes would too; renumbering leaves only
  // structure and values to compare.
  EXPECT_EQ(Renumbered(PortBytes()), Renumbered(copied));

  // Undo removes all of it; redo and undo again.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(Net()), before);
  EXPECT_EQ(NetWiring(Net()), wiringBefore);
  ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Net().GetNeurons().size(), 8u);
  // The second undo shows that the redo put back elements which can be removed again without a
  // trace.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(Net()), before);
}

TEST_F(ClipboardTest, PastingTwiceGivesTwoIndependentCopiesSharingTheirOwnWeight) {
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  CNeuron *y = AddNeuron("y", CPoint(1100, 1000));
  CSharedWeight *shared = m_build.Shared(0.5);
  shared->AddSharer(x);
  shared->AddSharer(y);
  Select({x, y});
  Doc().CopyToClipboard();
  ASSERT_TRUE(Doc().PasteClipboard());
  // The second paste works from the same clipboard data and must find new IDs once more, or it
  // would collide with the first copy.
  ASSERT_TRUE(Doc().PasteClipboard());
  ASSERT_EQ(Net().GetNeurons().size(), 6u);
  ASSERT_EQ(Net().GetSharedWeights().size(), 3u);
  std::set<int32_t> ids;
  for (const CNeuron *neuron : Net().GetNeurons())
    ids.insert(neuron->m_id);
  for (const CSharedWeight *weight : Net().GetSharedWeights())
    ids.insert(weight->m_id);
  // Six neurons and three weights make nine. One set serves both kinds because an ID may not occur
  // twice in the net, whatever it belongs to.
  EXPECT_EQ(ids.size(), 9u);
  // Weight 0 and neurons 0 and 1 are the originals. Copy 1 therefore owns neurons 2 and 3, copy 2
  // neurons 4 and 5.
  for (size_t copy = 1; copy <= 2; ++copy) {
    CSharedWeight *pasted = Net().GetSharedWeights()[copy];
    EXPECT_EQ(pasted->GetSharers(), (std::vector<CGraphObj *>{Net().GetNeurons()[2 * copy],
                                                              Net().GetNeurons()[2 * copy + 1]}));
  }
}

//===----------------------------------------------------------------------===//
// Copy rules
//===----------------------------------------------------------------------===//

TEST_F(ClipboardTest, LinksComeAlongOnlyWithBothEnds) {
  SGroupPart p = BuildGroupPart(Net());
  CNeuron *e = AddNeuron("e", CPoint(2000, 1000));
  CLink *ae = m_build.Link(p.a, e);
  CLink *eb = m_build.Link(e, p.b); // e -> hidden b
  struct SRule {
    const char *name;
    CGraphObjList selection;
    size_t links;
  };
  // The 4 in the second row is e->b plus the three links inside G. Its end b is not selected
  // itself but comes along with the group, and a->b stays out because a is missing.
  const std::vector<SRule> rules = {
      {"to an unselected neuron", {p.a, ae}, 0},
      {"to a neuron in a selected collapsed group", {e, p.g, eb}, 4 /* 3 inside G */},
      {"between two selected neurons", {p.a, e, ae}, 1},
      {"unselected link", {p.a, e}, 0},
  };
  for (const SRule &rule : rules) {
    SCOPED_TRACE(rule.name);
    Select(rule.selection);
    // Each copy replaces the one before, so the counts do not add up from rule to rule.
    Doc().CopyToClipboard();
    EXPECT_EQ(Doc().GetElementClipboard().GetLinks().size(), rule.links);
  }
}

TEST_F(ClipboardTest, OnlyLinksSelectedKeepsTheClipboard) {
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  CNeuron *y = AddNeuron("y", CPoint(1100, 1000));
  CLink *link = m_build.Link(x, y);
  Select({x});
  Doc().CopyToClipboard();
  // The serial changes with new data on the port, so an equal serial later means that nothing was
  // published.
  const uint64_t serial = Doc().GetClipboardPort().GetSerial();
  // A link without its ends cannot be copied, and an empty result must not wipe out what was
  // copied before.
  Select({link});
  Doc().CopyToClipboard();
  EXPECT_EQ(Doc().GetClipboardPort().GetSerial(), serial);
  ASSERT_EQ(Doc().GetElementClipboard().GetNeurons().size(), 1u);
  EXPECT_EQ(Doc().GetElementClipboard().GetNeurons()[0]->m_name, "x");
}

TEST_F(ClipboardTest, SelectedNeuronOfASelectedGroupIsCopiedOnceAsMember) {
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  CNeuron *y = AddNeuron("y", CPoint(1100, 1000));
  CGroup *group = m_groups.Group({x, y});
  group->SetPosition(CPoint(1050, 1000));
  group->SetCollapsed(false, false);
  group->m_visible = true; // an expanded group that shows its box
  Select({x, group});
  // Here x is reached twice, by its own mark and as a member of the group.
  ASSERT_EQ(Doc().m_selGroupMembers.size(), 2u);
  Doc().CopyToClipboard();
  const CElementClipboard &clip = Doc().GetElementClipboard();
  // Two and not three: x must not be copied a second time.
  ASSERT_EQ(clip.GetNeurons().size(), 2u);
  EXPECT_EQ(clip.GetGroups().size(), 1u);
  // The copied neuron belongs to the copied group, not to the one in the net.
  EXPECT_EQ(clip.GetNeurons()[0]->GetOwnerGroup(), clip.GetGroups()[0]);
}

//===----------------------------------------------------------------------===//
// Foreign and invalid clipboard data
//===----------------------------------------------------------------------===//

TEST_F(ClipboardTest, DataThatIsNoNetRecordChangesNothingAndSaysSo) {
  CTestView view;
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  Select({x});
  Doc().CopyToClipboard();
  const std::vector<uint8_t> valid = PortBytes();
  // A complete record with one byte after it; a decoder that stops at the end of the record would
  // accept it.
  std::vector<uint8_t> longer = valid;
  longer.push_back(0);
  const std::vector<std::vector<uint8_t>> invalid = {
      {1, 2, 3},
      std::vector<uint8_t>(valid.begin(), valid.begin() + std::ptrdiff_t(valid.size() / 2)),
      longer,
      std::vector<uint8_t>(64, 0xFF),
  };
  const std::vector<uint8_t> before = NetBytes(Net());
  for (const std::vector<uint8_t> &bytes : invalid) {
    // Each refused paste shows one message box, which takes one queued answer.
    m_ui.QueueAnswer(IDOK);
    Doc().GetClipboardPort().Receive(bytes);
    // Paste is offered for any data on the port, even for three stray bytes; the content is judged
    // only when pasting.
    EXPECT_TRUE(Doc().OnUpdatePaste());
    EXPECT_FALSE(Doc().PasteClipboard());
    EXPECT_EQ(NetBytes(Net()), before);
    // A refused paste must not leave an empty command in the undo list.
    EXPECT_EQ(GetCmdManager().GetCount(), 0);
    // The document's own copy is still there.
    ASSERT_EQ(Doc().GetElementClipboard().GetNeurons().size(), 1u);
  }
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), invalid.size());
  EXPECT_EQ(boxes[0].text, "The clipboard does not hold valid net elements!");
  EXPECT_EQ(boxes[0].caption, "Paste error");
}

TEST_F(ClipboardTest, AScriptPastingInvalidDataEndsWithTheScriptText) {
  doctest::CAbortLog aborts;
  doctest::CScriptRunning script;
  // While a script runs, the error ends it instead of opening a box, so no answer is queued. The
  // abort text joins the box's caption and message with a colon.
  Doc().GetClipboardPort().Receive({9, 9, 9});
  EXPECT_FALSE(Doc().PasteClipboard());
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].second,
            "Paste error: The clipboard does not hold valid net elements!");
}

TEST_F(ClipboardTest, ElementsFromAnotherProgramArePastedWithoutItsSettings) {
  CNeuronNet other;
  CNetBuilder build(other);
  CNeuron *p = build.Neuron(NT_HIDDEN, "p", CPoint(500, 500));
  CNeuron *q = build.Neuron(NT_OUTPUT, "q", CPoint(600, 500));
  build.Link(p, q, 0.375);
  const CRandomizeDefinition settings = g_weightRandomization;
  // The offset is -7.0 only while the record is encoded. If the paste took over settings from the
  // record, the global would show -7.0 afterwards.
  g_weightRandomization.m_offset = -7.0;
  const std::vector<uint8_t> bytes = EncodeNetRecord(other);
  g_weightRandomization = settings;

  Doc().GetClipboardPort().Receive(bytes);
  ASSERT_TRUE(Doc().PasteClipboard());
  EXPECT_EQ(g_weightRandomization.m_offset, settings.m_offset);
  ASSERT_EQ(Net().GetLinks().size(), 1u);
  EXPECT_EQ(Net().GetLinks()[0]->GetValue(), 0.375);
  // The neurons keep their order from the other net, so q follows p.
  EXPECT_EQ(Net().GetNeurons()[1]->m_name, "q");
}

TEST_F(ClipboardTest, CopyPublishesTheRecordUnderOurMimeType) {
  std::string type;
  size_t size = 0;
  Doc().GetClipboardPort().SetListener([&](const char *mime, const std::vector<uint8_t> &bytes) {
    // The listener is told the type and bytes; the size is kept to compare it with what the port
    // itself holds.
    type = mime;
    size = bytes.size();
  });
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  Select({x});
  Doc().CopyToClipboard();
  EXPECT_EQ(type, "application/x-kelvanor-net-elements");
  EXPECT_EQ(size, PortBytes().size());
  EXPECT_GT(size, 0u);
}

TEST(NetClipboard, ReceivingTheSameBytesKeepsTheSerial) {
  CNetClipboard port;
  int published = 0;
  port.SetListener([&](const char *, const std::vector<uint8_t> &) { ++published; });
  EXPECT_FALSE(port.HasData());
  EXPECT_EQ(port.GetSerial(), 0u);
  port.Publish({1, 2});
  EXPECT_EQ(port.GetSerial(), 1u);
  port.Receive({1, 2}); // what we published, back from the system clipboard
  // Without this comparison of contents, our own data coming back would look like a new clipboard.
  EXPECT_EQ(port.GetSerial(), 1u);
  port.Receive({3});
  EXPECT_EQ(port.GetSerial(), 2u);
  EXPECT_EQ(port.GetData(), (std::vector<uint8_t>{3}));
  // Only Publish calls the listener. Received data is not sent out again, which could otherwise go
  // round in circles with the system clipboard.
  EXPECT_EQ(published, 1);
}

TEST_F(ClipboardTest, PasteWhileACommandIsRecordedInsertsNothing) {
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  Select({x});
  Doc().CopyToClipboard();
  // The paste would need a command of its own, and one is already open here. It has to refuse
  // before touching the net, so x stays the only neuron.
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  EXPECT_FALSE(Doc().PasteClipboard());
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
  Doc().EndCommand(false);
}

//===----------------------------------------------------------------------===//
// Placement and moves
//===----------------------------------------------------------------------===//

TEST_F(ClipboardTest, PasteWithSnappingPutsTheFirstNeuronOnAGridPoint) {
  CTestView view;
  CGrid grid;
  grid.m_spacing = 60;
  grid.m_snapOn = true;
  Doc().SetViewGrid(&grid);
  // Neither neuron lies on the 60 unit grid, so the snapping has to come from the paste.
  CNeuron *x = AddNeuron("x", CPoint(1013, 1007));
  CNeuron *y = AddNeuron("y", CPoint(1133, 1031));
  Select({x, y});
  Doc().CopyToClipboard();
  // The cursor decides where the part goes and must be set before the paste.
  Doc().ViewState().cursor = CPoint(4021, 3999);
  ASSERT_TRUE(Doc().PasteClipboard());
  const CPoint first = Net().GetNeurons()[2]->GetPosition();
  EXPECT_EQ(first.x % 60, 0);
  EXPECT_EQ(first.y % 60, 0);
  // The tolerance is two grid spacings, since snapping may move the part away from the cursor.
  EXPECT_NEAR(first.x, 4021, 120);
  // The two keep their distance.
  const CPoint second = Net().GetNeurons()[3]->GetPosition();
  // The distances are 1133 - 1013 = 120 and 1031 - 1007 = 24. As 24 is no multiple of 60, the
  // second neuron cannot have been snapped by itself: one offset moves the whole part.
  EXPECT_EQ(second.x - first.x, 120);
  EXPECT_EQ(second.y - first.y, 24);
  // The grid is a local variable, so the document must let go of it before the test returns.
  Doc().SetViewGrid(nullptr);
}

TEST_F(ClipboardTest, MoveThatWouldLeaveTheCanvasMovesNothing) {
  CNeuron *x = AddNeuron("x", CPoint(1000, 1000));
  CNeuron *y = AddNeuron("y", CPoint(29990, 1000));
  CNeuron *member = AddNeuron("m", CPoint(2000, 2000));
  CGroup *group = m_groups.Group({member});
  group->SetPosition(CPoint(2000, 2000));
  group->SetCollapsed(true, false);
  Select({x, group, y});
  // Only y would leave the canvas, at 29990 + 20 = 30010. The whole move is refused, so the limits
  // must be checked for the full selection before the first position changes.
  EXPECT_FALSE(Doc().MoveSelectionBy(CSize(20, 0)));
  EXPECT_EQ(x->GetPosition(), CPoint(1000, 1000));
  EXPECT_EQ(y->GetPosition(), CPoint(29990, 1000));
  EXPECT_EQ(group->GetPosition(), CPoint(2000, 2000));
  EXPECT_EQ(member->GetPosition(), CPoint(2000, 2000));
  EXPECT_TRUE(Doc().MoveSelectionBy(CSize(5, -5)));
  // The member is not selected but goes with its group, from 2000, 2000 by 5, -5.
  EXPECT_EQ(member->GetPosition(), CPoint(2005, 1995));
  EXPECT_EQ(group->GetPosition(), CPoint(2005, 1995));
}

TEST_F(ClipboardTest, APortMovesWithItsGroupOnlyOnce) {
  CNeuron *member = AddNeuron("m", CPoint(2000, 2000));
  CGroup *group = m_groups.Group({member});
  CProxyPort *port = m_groups.Port(group, member, true);
  group->SetPosition(CPoint(2000, 2000));
  group->SetCollapsed(true, false);
  Net().ResolveReferences();
  // A port's place is kept relative to its group, so a plain move of the group must leave it
  // unchanged.
  const CDoublePoint place = port->GetRelativePosition();
  Select({group});
  // Group and port are now both selected. Moving the port as well would shift it by 10 twice.
  port->m_selected = true;
  Doc().UpdateSelection();
  ASSERT_EQ(Doc().m_selectedPorts.size(), 1u);
  EXPECT_TRUE(Doc().MoveSelectionBy(CSize(10, 10)));
  EXPECT_EQ(port->GetRelativePosition().m_x, place.m_x);
  EXPECT_EQ(port->GetRelativePosition().m_y, place.m_y);
  // The absolute place is the group's position plus its size times the relative place, cut to
  // whole units.
  EXPECT_EQ(port->GetPosition().x, group->GetPosition().x + int(group->m_size * place.m_x));
}

TEST_F(ClipboardTest, AddNetPlacesTheNetToTheRightAsOneStep) {
  AddNeuron("x", CPoint(1000, 1000));
  auto other = std::make_unique<CNeuronNet>();
  CNetBuilder build(*other);
  CNeuron *p = build.Neuron(NT_HIDDEN, "p", CPoint(100, 5000));
  CNeuron *q = build.Neuron(NT_HIDDEN, "q", CPoint(300, 5000));
  build.Link(p, q);
  const std::vector<uint8_t> before = NetBytes(Net());
  ASSERT_TRUE(Doc().AddNet(other.get(), "ADD NET"));
  other.reset(); // the caller deletes the net object; the elements stay
  ASSERT_EQ(Net().GetNeurons().size(), 3u);
  // The added net had p at 100, 5000; it is shifted as a whole to lie right of x, with its top at
  // the height of x.
  EXPECT_GT(Net().GetNeurons()[1]->GetPosition().x, 1000);
  EXPECT_EQ(Net().GetNeurons()[1]->GetPosition().y, 1000); // tops aligned
  EXPECT_EQ(Net().GetNeurons()[1]->m_name, "p");
  // Unlike a paste, the added net is not left waiting to be placed with the cursor.
  EXPECT_FALSE(Doc().m_placingPaste);
  EXPECT_EQ(GetCmdManager().GetAt(0)->GetName(), "ADD NET");
  // One undo takes away both neurons and the link between them.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(Net()), before);
}

TEST_F(ClipboardTest, AddNetToAnEmptyNetDoesNotMoveIt) {
  auto other = std::make_unique<CNeuronNet>();
  CNetBuilder(*other).Neuron(NT_HIDDEN, "p", CPoint(100, 5000));
  ASSERT_TRUE(Doc().AddNet(other.get(), "ADD NET"));
  // With nothing to lie beside, the elements keep their own coordinates.
  EXPECT_EQ(Net().GetNeurons()[0]->GetPosition(), CPoint(100, 5000));
}

//===----------------------------------------------------------------------===//
// Activation paste and core locks
//===----------------------------------------------------------------------===//

TEST_F(ClipboardTest, ActivationsReachNeuronsWithinFourUnits) {
  CNeuron *source = AddNeuron("s", CPoint(1000, 1000));
  source->m_act = 0.75;
  Select({source});
  Doc().CopyToClipboard();
  // Cleared after the copy, so that 0.75 can only come back from the clipboard.
  source->m_act = 0.0;
  struct SPlace {
    CPoint at;
    bool matched;
  };
  // The limit holds for x and y separately and includes 4: an offset of 4, -4 matches although the
  // straight distance is about 5.7, while 5, 0 does not.
  const std::vector<SPlace> places = {
      {CPoint(1000, 1000), true}, {CPoint(1004, 996), true},  {CPoint(1005, 1000), false},
      {CPoint(1000, 1005), false}, {CPoint(996, 1004), true},
  };
  for (const SPlace &place : places) {
    SCOPED_TRACE(testing::Message() << place.at.x << "," << place.at.y);
    source->SetPosition(place.at);
    source->m_act = 0.0;
    const int commands = GetCmdManager().GetCount();
    // Pasting activations takes two steps: this starts the placing, and PasteActivations applies
    // the values and ends it, with or without a match.
    Doc().OnPasteActivations();
    EXPECT_TRUE(Doc().m_placingActivationPaste);
    Doc().PasteActivations();
    EXPECT_FALSE(Doc().m_placingActivationPaste);
    EXPECT_EQ(source->m_act, place.matched ? 0.75 : 0.0);
    // A paste that reaches no neuron records no command.
    EXPECT_EQ(GetCmdManager().GetCount(), commands + (place.matched ? 1 : 0));
  }
  EXPECT_EQ(GetCmdManager().GetAt(0)->GetName(), "Set Activation (PASTE)");
  // The last place in the list matched, so the undo has a command to take back, and returns to the
  // 0.0 set just before it.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(source->m_act, 0.0);
}

TEST_F(ClipboardTest, LockCorePropertiesReachesHiddenLinksOfSelectedGroups) {
  SGroupPart p = BuildGroupPart(Net());
  Select({p.a, p.g});
  // Set by hand so that the lock can be seen to clear it.
  Net().m_teachPrepared = true;
  Doc().OnLockCoreProperties();
  EXPECT_TRUE(p.b->m_locked);
  EXPECT_TRUE(p.bc->m_locked);
  // The link d->b starts in the nested group H, so the lock has to reach through both levels.
  EXPECT_TRUE(p.db->m_locked);
  EXPECT_FALSE(p.ab->m_locked); // visible and not selected
  EXPECT_FALSE(Net().m_teachPrepared);
  EXPECT_EQ(GetCmdManager().GetAt(0)->GetName(), "Lock Core Properties");
  Doc().OnUnlockCoreProperties();
  EXPECT_FALSE(p.bc->m_locked);
  // Unlocking is a command of its own. Undoing it brings back the locked state, not the state
  // before the lock.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(p.bc->m_locked);
}

} // namespace
