//===- ConnectLayoutTest.cpp - Connect, layout, naming and convolutions ----===//
//
// The document's commands that join the selection and the extra selection,
// lay out the selection, name it in reading order, and share weights: the
// edge cases as tables, each checked through the net and the undo stack.
//
//===----------------------------------------------------------------------===//

#include "DocTestSupport.h"
#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/commands/CmdAdd.h"
#include "document/display/CommandNotice.h"
#include "document/undo/CmdContext.h"
#include "document/CmdTestSupport.h"

#include <gtest/gtest.h>

namespace {

using doctest::CTestView;
using doctest::DocumentTest;

// The fixture marks elements through Mark, calls a command handler on the document, then checks
// the net and the undo stack. The handlers read their operands from the marks, so a test must call
// Mark again whenever it needs a different selection. Googletest builds a new fixture for each
// test, so nets and stacks do not carry over.
class ConnectLayoutTest : public DocumentTest {
protected:
  ConnectLayoutTest() { Net().m_displayFlags |= CNeuronNet::kShowLinks; }

  /// Sets the selected and extra-selected marks to exactly \p selected and
  /// \p extra.
  void Mark(const CGraphObjList &selected, const CGraphObjList &extra = {}) {
    // The parameter is generic because the lists hold different pointer types; each element only
    // has to convert to CGraphObj.
    auto clearAll = [](auto &list) {
      for (CGraphObj *element : list)
        element->m_selected = element->m_extraSelected = false;
    };
    clearAll(Net().GetNeurons());
    clearAll(Net().GetLinks());
    clearAll(Net().GetGroups());
    // Proxy ports hang on their group, not on a list of the net, so they need their own pass.
    // Otherwise a port marked by an earlier call would stay marked.
    for (CGroup *group : Net().GetGroups())
      clearAll(group->GetProxyPorts());
    // An element may stand in both lists and then carries both marks, which the align and
    // self-connect tests rely on.
    for (CGraphObj *element : selected)
      element->m_selected = true;
    for (CGraphObj *element : extra)
      element->m_extraSelected = true;
    // The marks were written straight into the elements, so the document has to bring its own
    // selection lists into line. This must come after the last mark is set.
    Doc().UpdateSelection();
  }
  /// \p count hidden neurons named by their column, \p step apart in x.
  std::vector<CNeuron *> Row(int count, int y, int x = 1000, int step = 100) {
    // All neurons get the same name "n", so tests tell them apart by index. Row(3, 1000) puts them
    // at x 1000, 1100 and 1200 with y 1000.
    std::vector<CNeuron *> row;
    for (int i = 0; i < count; ++i)
      row.push_back(AddNeuron("n", CPoint(x + step * i, y)));
    return row;
  }
  /// A \p columns x \p rows grid of neurons 100 apart.
  std::vector<CNeuron *> Grid(int columns, int rows, int x, int y) {
    // The result is row by row: the neuron in column c of row r has index r * columns + c. Grid
    // takes x before y, while Row takes y before x, hence the swapped arguments in the call below.
    std::vector<CNeuron *> grid;
    for (int r = 0; r < rows; ++r)
      for (CNeuron *neuron : Row(columns, y + 100 * r, x))
        grid.push_back(neuron);
    return grid;
  }
  static CGraphObjList List(const std::vector<CNeuron *> &neurons) {
    // The order of the neurons is kept, which matters to tests that depend on the order of the
    // selection.
    return CGraphObjList(neurons.begin(), neurons.end());
  }
  /// Whether a link from \p source to \p target exists.
  static bool Linked(const CNeuron *source, const CNeuron *target) {
    // Only the output links of the source are searched, so the direction counts. The search stops
    // at the first hit and does not notice duplicates; tests that care also compare the number of
    // links.
    for (const CLink *link : source->m_outputLinks)
      if (link->m_targetNeuron == target)
        return true;
    return false;
  }
  const std::string &LastCommandName() {
    // Reads the command at the current index, not the last one stored, so it names the latest
    // command only while nothing has been undone.
    return GetCmdManager().GetAt(GetCmdManager().GetCurrentIndex())->GetName();
  }

  // The builders change the net directly and record no command, so what they make is not counted
  // on the undo stack and survives an undo. They can take Net() here because the base class is
  // constructed before the members.
  CNetBuilder m_build{Net()};
  CGroupBuilder m_groups{Net()};
};

//===----------------------------------------------------------------------===//
// Align, equal spaces, snap
//===----------------------------------------------------------------------===//

TEST_F(ConnectLayoutTest, AlignMovesOntoTheReferenceAndUndoes) {
  CNeuron *reference = AddNeuron("r", CPoint(300, 500));
  CNeuron *up = AddNeuron("u", CPoint(1000, 100));
  CNeuron *down = AddNeuron("d", CPoint(2000, 700));
  // The reference is selected and extra-selected at once; the other two selected elements are the
  // ones that move.
  Mark({up, down, reference}, {reference});
  ASSERT_TRUE(Doc().OnUpdateAlign());
  // Aligning vertically takes over the y of the reference and leaves x alone: up goes from (1000,
  // 100) to (1000, 500).
  Doc().OnAlignVertically();
  EXPECT_EQ(up->GetPosition(), CPoint(1000, 500));
  EXPECT_EQ(down->GetPosition(), CPoint(2000, 500));
  EXPECT_EQ(reference->GetPosition(), CPoint(300, 500));
  EXPECT_EQ(LastCommandName(), "Allign Vertically");
  // This starts from the result of the first command, so up lands on (300, 500), exactly on the
  // reference. Overlapping elements are accepted.
  Doc().OnAlignHorizontally();
  EXPECT_EQ(up->GetPosition(), CPoint(300, 500));
  EXPECT_EQ(LastCommandName(), "Allign Horizontally");
  // Both aligns are separate steps, so undoing two brings back the positions from before the first
  // one.
  ASSERT_EQ(GetCmdManager().Undo(2), CCmdManager::CMR_DONE);
  EXPECT_EQ(up->GetPosition(), CPoint(1000, 100));
  EXPECT_EQ(down->GetPosition(), CPoint(2000, 700));
}

TEST_F(ConnectLayoutTest, AlignNeedsExactlyOneReferenceAndSomethingElse) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 100));
  CNeuron *b = AddNeuron("b", CPoint(2000, 700));
  CGroup *g1 = m_groups.Group({AddNeuron("m", CPoint(3000, 300))});
  CGroup *g2 = m_groups.Group({AddNeuron("m", CPoint(4000, 400))});
  for (CGroup *group : {g1, g2})
    group->SetCollapsed(true, false);
  struct SCase {
    const char *name;
    CGraphObjList selected, extra;
  };
  // The first two cases offer two candidates for the reference, whether groups alone or a neuron
  // with a group. The last one has a single reference but nothing left to move.
  const std::vector<SCase> cases = {
      {"two groups extra-selected", {a, b}, {g1, g2}},
      {"a neuron and a group extra-selected", {a, b}, {a, g1}},
      {"only the reference selected", {a}, {a}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    Mark(c.selected, c.extra);
    EXPECT_FALSE(Doc().OnUpdateAlign());
    // The handler is called although the update function has just said no, to show that the
    // command itself also refuses and puts nothing on the stack.
    Doc().OnAlignVertically();
    EXPECT_EQ(GetCmdManager().GetCount(), 0);
    EXPECT_EQ(b->GetPosition(), CPoint(2000, 700));
  }
}

TEST_F(ConnectLayoutTest, EqualSpacesTable) {
  struct SCase {
    const char *name;
    std::vector<int> x;
    std::vector<int> expected; ///< empty: nothing happens
  };
  // The outer elements stay and the inner ones are spread between them, in order of position. With
  // x from 0 to 10 and five elements the inner places are 10 * 1 / 4 = 2, 10 * 2 / 4 = 5 and 10 *
  // 3 / 4 = 7, each truncated on its own; adding up a truncated step of 2 would give 2, 4, 6
  // instead. The unsorted case moves nothing but still counts as a step.
  const std::vector<SCase> cases = {
      {"middle goes halfway", {0, 10, 100}, {0, 50, 100}},
      {"ties keep work-list order", {0, 0, 0, 100}, {0, 33, 66, 100}},
      {"unsorted", {300, 100, 200, 0}, {300, 100, 200, 0}},
      {"truncated steps", {0, 1, 2, 3, 10}, {0, 2, 5, 7, 10}},
      {"all at one place", {500, 500, 500}, {}},
      {"two elements", {0, 100}, {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with an empty net and an empty stack, so the command count at the end
    // belongs to this case alone. The display flag is set again after the net has been emptied.
    Net().DeleteContents();
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    GetCmdManager().Clear();
    std::vector<CNeuron *> neurons;
    // Each neuron gets its own y, 10 below the one before, so the check below can tell that a
    // horizontal layout leaves y untouched.
    for (size_t i = 0; i < c.x.size(); ++i)
      neurons.push_back(AddNeuron("n", CPoint(c.x[i], 1000 + 10 * int(i))));
    Mark(List(neurons));
    Doc().OnEqualSpacesHorizontal();
    for (size_t i = 0; i < neurons.size(); ++i) {
      // Where nothing should happen, the neurons are expected at the x they started from.
      const int want = c.expected.empty() ? c.x[i] : c.expected[i];
      EXPECT_EQ(neurons[i]->GetPosition().x, want) << "neuron " << i;
      EXPECT_EQ(neurons[i]->GetPosition().y, 1000 + 10 * int(i));
    }
    EXPECT_EQ(GetCmdManager().GetCount(), c.expected.empty() ? 0 : 1);
  }
}

TEST_F(ConnectLayoutTest, EqualVerticalSpacesMoveGroupsWithTheirMembers) {
  CNeuron *top = AddNeuron("t", CPoint(1000, 1000));
  CNeuron *bottom = AddNeuron("b", CPoint(1000, 2000));
  CNeuron *member = AddNeuron("m", CPoint(1500, 1100));
  CGroup *group = m_groups.Group({member});
  // The group sits at the same point as its only member, so both must show the same position after
  // the move.
  group->SetPosition(CPoint(1500, 1100));
  group->SetCollapsed(true, false);
  Mark({top, bottom, group});
  // The group lies between y 1000 and 2000 and goes halfway, from 1100 to 1500. Its member has to
  // follow by the same 400, although only the group is selected.
  Doc().OnEqualSpacesVertical();
  EXPECT_EQ(group->GetPosition(), CPoint(1500, 1500));
  EXPECT_EQ(member->GetPosition(), CPoint(1500, 1500));
  EXPECT_EQ(LastCommandName(), "Equal Vertical Spaces");
  // Undoing must bring the member back too, not just the group that was selected.
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(member->GetPosition(), CPoint(1500, 1100));
}

TEST_F(ConnectLayoutTest, SnapTable) {
  CGrid grid;
  grid.m_spacing = 20;
  grid.m_snapOn = false; // not consulted
  Doc().SetViewGrid(&grid);
  struct SCase {
    CPoint from, to;
  };
  // Each coordinate goes to the nearest multiple of 20, and a value exactly halfway goes up: 29
  // becomes 20, 31 becomes 40, and 30 becomes 40, as 10 becomes 20 and 50 becomes 60. The neuron
  // at (0, 0) is already on the grid and stays.
  const std::vector<SCase> cases = {
      {{29, 31}, {20, 40}}, {{30, 10}, {40, 20}}, {{0, 0}, {0, 0}},
      {{29999, 29989}, {30000, 29980}}, {{50, 49}, {60, 40}},
  };
  std::vector<CNeuron *> neurons;
  for (const SCase &c : cases)
    neurons.push_back(AddNeuron("n", c.from));
  Mark(List(neurons));
  Doc().SnapSelectionToGrid();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(neurons[i]->GetPosition(), cases[i].to) << "neuron " << i;
  EXPECT_EQ(LastCommandName(), "Snap Selection to Grid");
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(neurons[i]->GetPosition(), cases[i].from);
  // The document was given the address of a local grid, so it has to be taken back before that
  // grid goes out of scope.
  Doc().SetViewGrid(nullptr);
  // Without a view's grid the grid defaults apply.
  Mark({neurons[0]});
  // The undo above put this neuron back at x 29. The check uses the default spacing itself, so it
  // does not depend on its value.
  Doc().SnapSelectionToGrid();
  EXPECT_EQ(neurons[0]->GetPosition().x % g_gridDefaults.spacing, 0);
}

/// A layout command while another command is being recorded moves nothing
/// (it could not be undone), says so, and leaves the recorded command alone.
TEST_F(ConnectLayoutTest, LayoutWhileACommandIsRecordedMovesNothing) {
  CTestView view;
  CNeuron *reference = AddNeuron("r", CPoint(300, 500));
  CNeuron *a = AddNeuron("a", CPoint(1011, 100));
  CNeuron *b = AddNeuron("b", CPoint(2000, 700));
  CNeuron *member = AddNeuron("m", CPoint(1500, 900));
  CGroup *group = m_groups.Group({member});
  group->SetPosition(CPoint(1500, 900));
  group->SetCollapsed(true, false);
  Mark({a, b, group}, {reference});
  // The bytes are taken after marking, so a later difference can come only from the commands under
  // test.
  const std::vector<uint8_t> before = NetBytes(Net());
  // A command is left open here, and its pointer is kept so that the loop can check it is still
  // the one in progress after each refusal.
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  CCmd *recorded = Doc().GetCmdInProgress();
  const std::vector<std::pair<const char *, std::function<void()>>> commands = {
      {"Align error", [&] { Doc().OnAlignVertically(); }},
      {"Equal spaces error", [&] { Doc().OnEqualSpacesHorizontal(); }},
      {"Snap to grid error", [&] { Doc().SnapSelectionToGrid(); }},
  };
  for (const auto &[caption, run] : commands) {
    // Each refusal shows a message box, so its answer is queued before the command runs.
    m_ui.QueueAnswer(IDOK);
    run();
    EXPECT_EQ(NetBytes(Net()), before) << caption;
    EXPECT_EQ(Doc().GetCmdInProgress(), recorded);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, caption);
    EXPECT_EQ(m_ui.GetBoxes().back().text, "Another action is currently in progress!");
  }
  // Ending with false drops the open command, which is why the stack is still empty afterwards.
  Doc().EndCommand(false);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(ConnectLayoutTest, SelectAllSelectsTheRestOnce) {
  CTestView view;
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1200, 1000));
  CLink *link = m_build.Link(a, b);
  Mark({a});
  Doc().OnSelectAll();
  EXPECT_TRUE(b->m_selected);
  EXPECT_TRUE(link->m_selected);
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 2u);
  // The view's messages are counted only after pumping, so that those still waiting from the first
  // call are not charged to the second.
  view.Pump();
  const size_t updates = view.Count(WM_APP_UPDATE_VIEW);
  // Everything is selected already, so a second call must not ask the view for another update.
  Doc().OnSelectAll();
  view.Pump();
  EXPECT_EQ(view.Count(WM_APP_UPDATE_VIEW), updates);
  // Selecting is not an undoable step.
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(ConnectLayoutTest, SelectAllOfABigNetRedrawsTheWholeCanvasOnce) {
  CTestView view;
  CNetBuilder(Net()).Band(40, 120, 1000, 100, 30); // 4800 links
  // The net must have more links than the limit on single redraw areas, or the test would pass
  // through the ordinary path and prove nothing.
  ASSERT_GT(Net().GetLinks().size(), kMostRedrawAreas);
  // Pumping first clears out the redraws caused by building the net, so the count below starts
  // from a settled view.
  view.Pump();
  const size_t areas = view.GetRedrawAreaCount();
  Doc().OnSelectAll();
  view.Pump();
  EXPECT_EQ(view.GetRedrawAreaCount(), areas + 1) << "one area, not one per element";
  EXPECT_EQ(Doc().m_selectedLinks.size(), Net().GetLinks().size());
  EXPECT_EQ(Doc().m_selectedNeurons.size(), Net().GetNeurons().size());
  // Each link runs between two selected neurons, yet it must be listed once, not once per end.
  EXPECT_EQ(Doc().SelectedNeuronLinks().size(), Net().GetLinks().size());
  for (const CLink *link : Net().GetLinks())
    ASSERT_TRUE(link->m_selected);
}

TEST_F(ConnectLayoutTest, DefaultPropertiesReplaceTheFloatingNeuron) {
  ASSERT_TRUE(Doc().BeginPlaceNeuron(CPoint(700, 800)));
  const int32_t id = Doc().GetFloatingNeuron()->m_id;
  // A freshly made neuron carries the current default, so this saves the threshold before the test
  // changes it.
  const double threshold = CNeuron().m_actThres;
  // A callback that returns false stands for a cancelled dialog: the document reports false too.
  EXPECT_FALSE(Doc().OnDefaultProperties([](CNeuron &, CLink &) { return false; }));
  EXPECT_TRUE(Doc().OnDefaultProperties([](CNeuron &neuron, CLink &link) {
    neuron.m_actThres = 0.375;
    link.SetOwnWeight(0.625);
    return true;
  }));
  // The floating neuron is fetched again, since the change of defaults replaces it. The
  // replacement has to keep the id and the place of the old one while taking the new threshold.
  const CNeuron *floating = Doc().GetFloatingNeuron();
  EXPECT_EQ(floating->m_id, id);
  EXPECT_EQ(floating->GetPosition(), CPoint(700, 800));
  EXPECT_EQ(floating->m_actThres, 0.375);
  // A new link shows whether the link default changed, since no link in the net is involved.
  EXPECT_EQ(CLink().GetOwnWeight(), 0.625);
  // Put the defaults back for the other tests.
  Doc().OnDefaultProperties([threshold](CNeuron &neuron, CLink &link) {
    neuron.m_actThres = threshold;
    link.SetOwnWeight(0.5);
    return true;
  });
  Doc().CancelPlaceNeuron();
}

//===----------------------------------------------------------------------===//
// Connect
//===----------------------------------------------------------------------===//

TEST_F(ConnectLayoutTest, ConnectFromANeuronThatIsBothSidesLinksItToItself) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  Mark({a}, {a});
  ASSERT_TRUE(Doc().OnUpdateConnectFromExtraSelection());
  Doc().OnConnectFromExtraSelection();
  EXPECT_TRUE(Linked(a, a));
  EXPECT_EQ(LastCommandName(), "CONNECT");
}

TEST_F(ConnectLayoutTest, ConnectToAddsOnlyMissingLinksAndAnEmptyStepTheSecondTime) {
  std::vector<CNeuron *> sources = Row(2, 1000);
  std::vector<CNeuron *> targets = Row(2, 2000);
  // One of the four possible pairs is linked in advance, so the first connect adds three and the
  // second none.
  m_build.Link(sources[0], targets[0]);
  Mark(List(sources), List(targets));
  std::vector<std::string> notices;
  SetCommandNoticeSink([&notices](const std::string &text) { notices.push_back(text); });
  Doc().OnConnectToExtraSelection();
  EXPECT_EQ(Net().GetLinks().size(), 4u);
  Doc().OnConnectToExtraSelection();
  // The sink holds a reference to a local vector, so it must be removed before that vector goes
  // away.
  SetCommandNoticeSink({});
  EXPECT_EQ(Net().GetLinks().size(), 4u);
  EXPECT_EQ(notices, (std::vector<std::string>{"3 links added",
                                               "No links to add: the links exist already."}))
      << "the status bar says what each connect did";
  // The second connect added nothing but is still a step of its own.
  EXPECT_EQ(GetCmdManager().GetCount(), 2);
  // The link made by the builder was never a step, so one link remains after both connects are
  // undone.
  ASSERT_EQ(GetCmdManager().Undo(2), CCmdManager::CMR_DONE);
  EXPECT_EQ(Net().GetLinks().size(), 1u);
}

// A connect that adds no link says why: no neurons on a side, targets that
// are input neurons, sides of different sizes one to one, or links that
// exist already. Each is run as a script runs it, whatever the menus' enable
// rules say.
TEST_F(ConnectLayoutTest, AConnectThatAddsNoLinkSaysWhy) {
  using FConnect = void (CKelvanorDoc::*)();
  // From makes the extra selection the source and the selection the target; To is the other way
  // round. The same empty side therefore gives a different notice in the cases below.
  const FConnect from = &CKelvanorDoc::OnConnectFromExtraSelection;
  const FConnect to = &CKelvanorDoc::OnConnectToExtraSelection;
  struct SCase {
    const char *name;
    std::function<void()> mark; ///< builds the neurons and marks them
    FConnect connect;
    std::string notice;
  };
  auto inputs = [this] {
    return std::vector<CNeuron *>{AddNeuron("i1", CPoint(1000, 1000), NT_INPUT),
                                  AddNeuron("i2", CPoint(1100, 1000), NT_INPUT)};
  };
  // Input neurons are skipped as targets, so a mixed target list ends up linked only as far as
  // links are possible.
  auto linked = [this](const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets) {
    for (CNeuron *source : sources)
      for (CNeuron *target : targets)
        if (target->m_neuronType != NT_INPUT)
          m_build.Link(source, target);
  };
  const SCase cases[] = {
      {"InputsExtraSelectedNothingSelected", [&] { Mark({}, List(inputs())); }, from,
       "No links to add: the Selection holds no neurons to link to."},
      {"NothingSelected", [&] { Mark({}, List(Row(2, 2000))); }, to,
       "No links to add: the Selection holds no neurons to link from."},
      {"NothingMarked",
       [&] {
         // These neurons exist but carry no mark, so the notice must depend on the marks and not
         // on an empty net.
         Row(2, 2000);
         Mark({}, {});
       },
       from, "No links to add: neither the Selection nor the Extra Selection holds neurons."},
      {"ToInputNeurons", [&] { Mark(List(Row(2, 2000)), List(inputs())); }, to,
       "No links to add: the Extra Selection holds only input neurons, which take no links."},
      {"FromOntoInputNeurons", [&] { Mark(List(inputs()), List(Row(2, 2000))); }, from,
       "No links to add: the Selection holds only input neurons, which take no links."},
      {"OneToOneOfDifferentSizes", [&] { Mark(List(Row(2, 2000)), List(Row(3, 3000))); },
       &CKelvanorDoc::OnOneToOneConnectToExtraSelection,
       "No links to add: the Selection and the Extra Selection hold different numbers of "
       "neurons."},
      {"LinksExistAlready",
       [&] {
         std::vector<CNeuron *> sources = Row(2, 2000);
         std::vector<CNeuron *> targets = Row(2, 3000);
         linked(sources, targets);
         Mark(List(sources), List(targets));
       },
       to, "No links to add: the links exist already."},
      {"LinksExistAndTheRestAreInputs",
       [&] {
         // One source faces two input neurons and one hidden neuron that it already links to.
         // Neither reason covers all targets, so the notice has to give both.
         std::vector<CNeuron *> sources = Row(1, 2000);
         std::vector<CNeuron *> targets = inputs();
         targets.push_back(AddNeuron("h", CPoint(1500, 1000)));
         linked(sources, targets);
         Mark(List(sources), List(targets));
       },
       to, "No links to add: the links exist already, and input neurons take none."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    c.mark();
    // The cases share one net and some of them build links while marking, so the count is taken
    // after marking and compared, not expected to be zero.
    const size_t linksBefore = Net().GetLinks().size();
    std::vector<std::string> notices;
    SetCommandNoticeSink([&notices](const std::string &text) { notices.push_back(text); });
    (Doc().*c.connect)();
    SetCommandNoticeSink({});
    EXPECT_EQ(notices, std::vector<std::string>{c.notice});
    EXPECT_EQ(Net().GetLinks().size(), linksBefore) << "no link was added";
  }
}

TEST_F(ConnectLayoutTest, ConnectToAnInputNeuronLeavesAnEmptyStep) {
  CNeuron *input = AddNeuron("i", CPoint(1000, 1000), NT_INPUT);
  CNeuron *source = AddNeuron("s", CPoint(1000, 2000));
  Mark({input}, {source});
  EXPECT_FALSE(Doc().OnUpdateConnectFromExtraSelection());
  // The menu rule refuses this connect, but a script can call the handler all the same. It then
  // leaves a CONNECT step that holds no link.
  doctest::CScriptRunning script;
  Doc().OnConnectFromExtraSelection();
  EXPECT_TRUE(Net().GetLinks().empty());
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  EXPECT_EQ(LastCommandName(), "CONNECT");
}

TEST_F(ConnectLayoutTest, ConnectWhileACommandIsRecordedEndsTheScript) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  Mark({a}, {a});
  doctest::CAbortLog aborts;
  doctest::CScriptRunning script;
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  // With a script running, the refusal is expected in the abort log as one text made of caption
  // and message, so no message box answer is queued.
  Doc().OnConnectFromExtraSelection();
  Doc().EndCommand(false);
  EXPECT_TRUE(Net().GetLinks().empty());
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].second,
            "Neuron connect error: Another action is currently in progress!");
}

TEST_F(ConnectLayoutTest, PortsStandForTheirInnermostNeuronOnTheirOwnSide) {
  CNeuron *inner = AddNeuron("inner", CPoint(1000, 1000));
  CNeuron *other = AddNeuron("other", CPoint(1100, 1000));
  CGroup *nested = m_groups.Group({inner}, "nested");
  CProxyPort *innerPort = m_groups.Port(nested, inner, true);
  CGroup *outer = m_groups.Group({nested, other}, "outer");
  // The port of the outer group leads to the port of the nested group, which leads to inner. The
  // link must start at inner, two levels down.
  CProxyPort *outPort = m_groups.NestedPort(outer, nested, innerPort);
  CProxyPort *inPort = m_groups.Port(outer, other, false);
  outer->SetPosition(CPoint(1050, 1000));
  outer->SetCollapsed(true, false);
  Net().ResolveReferences();
  CNeuron *target = AddNeuron("t", CPoint(1000, 3000));
  // The ports are the sources here. Only the output port can be one, so the input port of other
  // contributes nothing and a single link results.
  Mark({target}, {outPort, inPort});
  Doc().OnConnectFromExtraSelection();
  EXPECT_TRUE(Linked(inner, target));
  EXPECT_FALSE(Linked(other, target));
  EXPECT_EQ(Net().GetLinks().size(), 1u);
}

TEST_F(ConnectLayoutTest, RandomConnectDrawsAtMostCountTargetsPerSource) {
  std::vector<CNeuron *> sources = Row(3, 1000);
  std::vector<CNeuron *> targets = Row(5, 2000);
  // With a count of zero, or with no targets, there is nothing to draw, and no step is recorded
  // either.
  Doc().RandomConnect(sources, targets, 0);
  Doc().RandomConnect(sources, {}, 2);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  // Three sources with two different targets each give 6 links.
  Doc().RandomConnect(sources, targets, 2);
  EXPECT_EQ(Net().GetLinks().size(), 6u);
  EXPECT_EQ(LastCommandName(), "RANDOM CONNECTION");
  // The count of 9 is more than the 5 targets, so each source is linked to all of them. Pairs
  // linked by the first call are not doubled: 3 * 5 = 15 links in total.
  Doc().RandomConnect(sources, targets, 9);
  EXPECT_EQ(Net().GetLinks().size(), 15u); // every pair once
}

//===----------------------------------------------------------------------===//
// Naming and one-to-one connection
//===----------------------------------------------------------------------===//

TEST_F(ConnectLayoutTest, AutoNamingTable) {
  struct SCase {
    const char *name;
    std::vector<CPoint> places;
    CKelvanorDoc::SAutoNaming values;
    std::vector<std::string> expected;
  };
  // Neurons are numbered row by row and from left to right within a row. A row takes in neurons up
  // to 11 below its topmost one, measured from that one and not from the previous neuron: with y
  // 1000, 1011 and 1012 the last starts a new row, though it is only 1 below the second. That is
  // why it gets N3 despite lying further left.
  const std::vector<SCase> cases = {
      {"two rows of three",
       {{300, 1005}, {100, 1000}, {200, 1011}, {300, 1040}, {100, 1031}, {200, 1032}},
       {"N", 1},
       {"N3", "N1", "N2", "N6", "N4", "N5"}},
      {"eleven below is the same row, twelve the next",
       {{100, 1000}, {300, 1011}, {200, 1012}},
       {"N", 1},
       {"N1", "N2", "N3"}},
      {"empty prefix from -1", {{100, 1000}, {200, 1000}, {300, 1000}}, {"", -1}, {"-1", "0", "1"}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    Net().DeleteContents();
    GetCmdManager().Clear();
    std::vector<CNeuron *> neurons;
    for (CPoint place : c.places)
      neurons.push_back(AddNeuron("x", place));
    Mark(List(neurons));
    // The callback takes the place of the dialog and returns the prefix and the first number.
    Doc().OnNeuronAutoNaming([&c] { return c.values; });
    for (size_t i = 0; i < neurons.size(); ++i)
      EXPECT_EQ(neurons[i]->m_name, c.expected[i]) << "neuron " << i;
    EXPECT_EQ(LastCommandName(), "Neuron Auto Naming");
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    for (CNeuron *neuron : neurons)
      EXPECT_EQ(neuron->m_name, "x");
  }
}

TEST_F(ConnectLayoutTest, AutoNamingLeavesANeuronWithItsNameOutButCountsIt) {
  std::vector<CNeuron *> row = Row(3, 1000);
  // This neuron already has the name it would be given, so it is left out of the command, but it
  // still uses up number 1 and the next one becomes N2.
  row[0]->m_name = "N1";
  row[2]->m_name = "zz";
  Mark(List(row));
  Doc().OnNeuronAutoNaming([] { return CKelvanorDoc::SAutoNaming{"N", 1}; });
  EXPECT_EQ(row[1]->m_name, "N2");
  EXPECT_EQ(row[2]->m_name, "N3");
  // The command is inspected directly, because the names alone would not show whether the
  // unchanged neuron was recorded as well.
  auto *command = dynamic_cast<CNeuronLinkCmd *>(GetCmdManager().GetAt(0));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetNeurons(), (std::vector<CNeuron *>{row[1], row[2]}));
  // Cancel changes nothing.
  Doc().OnNeuronAutoNaming([] { return std::optional<CKelvanorDoc::SAutoNaming>(); });
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
}

TEST_F(ConnectLayoutTest, OneToOneLinksAColumnToARowInReadingOrder) {
  // The column neurons are 100 apart in y, so each is a row of its own and reading order runs from
  // top to bottom. The marks are given in another order on purpose.
  CNeuron *top = AddNeuron("top", CPoint(100, 100));
  CNeuron *middle = AddNeuron("middle", CPoint(100, 200));
  CNeuron *bottom = AddNeuron("bottom", CPoint(100, 300));
  std::vector<CNeuron *> row = Row(3, 1000);
  // The row is selected right to left; reading order decides.
  Mark({row[2], row[0], row[1]}, {bottom, top, middle});
  ASSERT_TRUE(Doc().OnUpdateOneToOneConnectFrom());
  Doc().OnOneToOneConnectFromExtraSelection();
  EXPECT_TRUE(Linked(top, row[0]));
  EXPECT_TRUE(Linked(middle, row[1]));
  EXPECT_TRUE(Linked(bottom, row[2]));
  EXPECT_EQ(Net().GetLinks().size(), 3u);
}

TEST_F(ConnectLayoutTest, OneToOneWithAPortForAnExtraSelectedNeuronLinksNothing) {
  CNeuron *a = AddNeuron("a", CPoint(100, 100));
  CNeuron *b = AddNeuron("b", CPoint(200, 100));
  CGroup *group = m_groups.Group({a, b});
  CProxyPort *port = m_groups.Port(group, a, true);
  group->m_visible = true; // its ports are shown
  std::vector<CNeuron *> row = Row(2, 1000);
  // The port stands for a, which is extra-selected itself, so the two entries name the same
  // neuron. The enable rule counts entries and sees 2 against 2, but the command links nothing and
  // leaves an empty step.
  Mark(List(row), {a, port});
  ASSERT_TRUE(Doc().OnUpdateOneToOneConnectFrom()); // 2 entries each
  Doc().OnOneToOneConnectFromExtraSelection();
  EXPECT_TRUE(Net().GetLinks().empty());
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
}

//===----------------------------------------------------------------------===//
// Matrix connection
//===----------------------------------------------------------------------===//

TEST_F(ConnectLayoutTest, MatrixConnectTable) {
  struct SCase {
    const char *name;
    int xselColumns, xselRows, selColumns, selRows;
    CKelvanorDoc::SMatrixConnectChoice choice;
    size_t links;
    size_t sharedWeights;
  };
  using Choice = CKelvanorDoc::SMatrixConnectChoice;
  // Blocks are paired one to one, and each source in a block links to each target in its partner.
  // Four 2x2 blocks against single neurons give 4 * 4 = 16 links; against blocks of two, 4 * 4 * 2
  // = 32. A 3x3 grid with blocks overlapping by one also holds four blocks, and sharing needs one
  // weight for each of the 4 places in a block. Four blocks against nine cannot be paired, so
  // nothing is linked.
  const std::vector<SCase> cases = {
      {"4x4 in 2x2 blocks to 2x2", 4, 4, 2, 2, Choice{1, 1, 0, 2, 2, 0, false}, 16, 0},
      {"3x3 in overlapping 2x2 blocks, shared", 3, 3, 2, 2, Choice{1, 1, 0, 2, 2, 1, true}, 16, 4},
      {"2x2 blocks against 4x1 blocks", 4, 4, 4, 2, Choice{2, 1, 0, 2, 2, 0, false}, 32, 0},
      {"block counts differ", 4, 4, 3, 3, Choice{1, 1, 0, 2, 2, 0, false}, 0, 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    Net().DeleteContents();
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    GetCmdManager().Clear();
    std::vector<CNeuron *> xsel = Grid(c.xselColumns, c.xselRows, 1000, 1000);
    std::vector<CNeuron *> sel = Grid(c.selColumns, c.selRows, 5000, 5000);
    Mark(List(sel), List(xsel));
    CKelvanorDoc::SMatrixConnectQuery asked;
    Doc().OnMatrixConnectFromExtraSelection([&](const CKelvanorDoc::SMatrixConnectQuery &query) {
      // The query is copied out, so the sizes the command worked out from the positions can be
      // checked after it returns.
      asked = query;
      return std::optional<Choice>(c.choice);
    });
    EXPECT_EQ(asked.xselDimX, uint32_t(c.xselColumns));
    EXPECT_EQ(asked.xselDimY, uint32_t(c.xselRows));
    EXPECT_EQ(asked.selDimX, uint32_t(c.selColumns));
    EXPECT_EQ(asked.selDimY, uint32_t(c.selRows));
    EXPECT_TRUE(asked.from);
    EXPECT_EQ(Net().GetLinks().size(), c.links);
    EXPECT_EQ(Net().GetSharedWeights().size(), c.sharedWeights);
    EXPECT_EQ(GetCmdManager().GetCount(), 1); // also when nothing was linked
    if (c.sharedWeights > 0) {
      // The top-left member of every source block uses the first weight
      // for its link to the block's target.
      CSharedWeight *first = Net().GetSharedWeights()[0];
      // The blocks start at columns 0 and 1 of rows 0 and 1. In a grid 3 wide these are the
      // indexes 0, 1, 3 and 4.
      const std::vector<CNeuron *> topLefts = {xsel[0], xsel[1], xsel[3], xsel[4]};
      for (size_t block = 0; block < topLefts.size(); ++block) {
        for (const CLink *link : topLefts[block]->m_outputLinks) {
          // Overlapping blocks share neurons, so a source also links to the targets of other
          // blocks, where it has another place and another weight. Only the link to this block's
          // own target is compared.
          if (link->m_targetNeuron == sel[block]) {
            EXPECT_EQ(link->GetSharedWeight(), first) << "block " << block;
          }
        }
      }
      EXPECT_EQ(first->GetSharers().size(), 4u);
    }
    // Undoing one step must remove the shared weights together with the links.
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    EXPECT_TRUE(Net().GetLinks().empty());
    EXPECT_TRUE(Net().GetSharedWeights().empty());
  }
}

TEST_F(ConnectLayoutTest, MatrixConnectRefusesARaggedSelection) {
  CTestView view;
  // Two full rows of three and a third row of only two, added below, make the shape not
  // rectangular.
  std::vector<CNeuron *> ragged = Grid(3, 2, 1000, 1000);
  for (CNeuron *neuron : Row(2, 1200))
    ragged.push_back(neuron);
  std::vector<CNeuron *> other = Grid(2, 2, 5000, 5000);
  bool asked = false;
  // The callback only notes that it was called. The shape has to be checked before the dialog
  // opens, so it must never run.
  auto dialog = [&](const CKelvanorDoc::SMatrixConnectQuery &) {
    asked = true;
    return std::optional<CKelvanorDoc::SMatrixConnectChoice>();
  };
  m_ui.QueueAnswer(IDOK);
  Mark(List(ragged), List(other));
  Doc().OnMatrixConnectToExtraSelection(dialog);
  m_ui.QueueAnswer(IDOK);
  // The sides are swapped so that the extra selection is now the ragged one, which has its own
  // caption.
  Mark(List(other), List(ragged));
  Doc().OnMatrixConnectToExtraSelection(dialog);
  EXPECT_FALSE(asked);
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Invalid Selection");
  EXPECT_EQ(boxes[0].text, "The current Selection does not represent a rectangular matrix!");
  EXPECT_EQ(boxes[1].caption, "Invalid Extra Selection");
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

//===----------------------------------------------------------------------===//
// Convolutions
//===----------------------------------------------------------------------===//

TEST_F(ConnectLayoutTest, EstablishAsksBeforeMixingNeuronsAndLinks) {
  CTestView view;
  std::vector<CNeuron *> row = Row(2, 1000);
  CLink *link = m_build.Link(row[0], row[1], 0.25);
  Mark({row[1], link});
  ASSERT_TRUE(Doc().OnUpdateEstablishConvolution());
  // Selecting a neuron together with a link brings up a question first. Answering no must leave
  // the net and the stack as they were.
  m_ui.QueueAnswer(IDNO);
  Doc().OnEstablishConvolution();
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Warning");
  // Nothing is shared yet, so one answer is enough this time.
  m_ui.QueueAnswer(IDYES);
  Doc().OnEstablishConvolution();
  ASSERT_EQ(Net().GetSharedWeights().size(), 1u);
  // The count checked above rules out that the two are equal merely because both are null.
  EXPECT_EQ(link->GetSharedWeight(), row[1]->GetSharedWeight());
  EXPECT_EQ(LastCommandName(), "Convolutionalize Elements (Share Weights)");
  // Already shared: the second question, then a new share replaces it.
  Mark({link, row[1]});
  m_ui.QueueAnswer(IDYES);
  // The first answer accepts the mix, the second declines replacing the existing share, so the
  // stack still holds just the first step.
  m_ui.QueueAnswer(IDNO);
  Doc().OnEstablishConvolution();
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
}

TEST_F(ConnectLayoutTest, SelectAndRemoveConvolutions) {
  std::vector<CNeuron *> row = Row(4, 1000);
  CLink *ab = m_build.Link(row[0], row[1], 0.1);
  CLink *ac = m_build.Link(row[0], row[2], 0.2);
  CLink *other = m_build.Link(row[0], row[3], 0.3);
  CSharedWeight *shared = m_build.Shared(0.75);
  // Two links and a neuron share the weight, so selecting by convolution has to reach across both
  // kinds of element.
  shared->AddSharer(ab);
  shared->AddSharer(ac);
  shared->AddSharer(row[3]);
  Mark({ab});
  ASSERT_TRUE(Doc().OnUpdateSelectConvolutions());
  // Starting from ab, everything that uses the same shared weight becomes selected. The link to
  // row[3] stays out, although row[3] itself is a sharer.
  Doc().OnSelectConvolutions();
  EXPECT_TRUE(ab->m_selected && ac->m_selected && row[3]->m_selected);
  EXPECT_FALSE(other->m_selected);
  EXPECT_FALSE(row[0]->m_selected);

  // The previous command widened the selection, so it is narrowed to ab again; otherwise the
  // removal would reach all three sharers.
  Mark({ab});
  ASSERT_TRUE(Doc().OnUpdateRemoveConvolutions());
  Doc().OnRemoveConvolutions();
  EXPECT_EQ(ab->GetSharedWeight(), nullptr);
  // On leaving the share, the link keeps the value it had through it, 0.75, and does not fall back
  // to its own earlier 0.1.
  EXPECT_EQ(ab->GetValue(), 0.75);
  EXPECT_EQ(shared->GetSharers().size(), 2u);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(ab->GetSharedWeight(), shared);
  // The undo has to restore the link's own weight as well as the share, since the removal gave it
  // the shared value.
  EXPECT_EQ(ab->GetOwnWeight(), 0.1);
}

} // namespace
