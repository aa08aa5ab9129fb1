//===- KelvanorDocRelationsTest.cpp - The current relation and its sub-net -===//

#include "document/DocEditSupport.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "document/commands/CmdAdd.h"
#include "document/undo/CmdManager.h"
#include "support/RelationBuilder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace doctest;

namespace {

/// Two inputs (group A) feed two hidden neurons (group B), which feed one
/// output neuron (group C).
class RelationCommandTest : public DocEditTest {
protected:
  RelationCommandTest() {
    CNetBuilder build(Net());
    i1 = build.Neuron(NT_INPUT, "I1", CPoint(100, 100));
    i2 = build.Neuron(NT_INPUT, "I2", CPoint(150, 100));
    h1 = build.Neuron(NT_HIDDEN, "H1", CPoint(100, 1000));
    h2 = build.Neuron(NT_HIDDEN, "H2", CPoint(150, 1000));
    o = build.Neuron(NT_OUTPUT, "O", CPoint(100, 3000));
    // The order of the loops fixes inputLinks as I1 -> H1, I2 -> H1, I1 -> H2, I2 -> H2. The links
    // into O are left out, since they are not part of a relation from A to B.
    for (CNeuron *hidden : {h1, h2}) {
      for (CNeuron *input : {i1, i2})
        inputLinks.push_back(build.Link(input, hidden, 0.3));
      build.Link(hidden, o, 0.4);
    }
    A = AddGroup(Net(), "A", {i1, i2});
    B = AddGroup(Net(), "B", {h1, h2});
    C = AddGroup(Net(), "C", {o});
    Net().AnalyseStructure(nullptr, false);
    Doc().UpdateSelection();
  }

  // Adds the relation directly to the net and not through a command, so the undo list stays empty
  // and tests can count commands from zero. UpdateSelection() then brings the document up to date
  // before a test reads the box.
  CRelation *Relate(CGroup *source, CGroup *target, const std::string &name) {
    CRelation *relation = AddRelation(Net(), source, target, REL_AUTOENCODER, name);
    Doc().UpdateSelection();
    return relation;
  }
  std::vector<std::string> Entries() { return Doc().RelationBox().GetEntries(); }
  // Posted messages are pumped first, so that redraws still waiting are counted. The number is a
  // running total, hence the tests compare two readings.
  size_t Redraws() {
    m_view.Pump();
    return m_view.Count(WM_APP_UPDATE_VIEW);
  }
  /// Whether the current relation is one of the net's registered relations.
  bool CurrentIsRegistered() {
    CRelation *current = Doc().GetCurrentRelation();
    const auto &registered = Doc().m_registeredRelations;
    return !current || std::find(registered.begin(), registered.end(), current) != registered.end();
  }

  CNeuron *i1, *i2, *h1, *h2, *o;
  std::vector<CLink *> inputLinks;
  CGroup *A, *B, *C;
};

// The full net takes index 0, so relations begin at index 1. With no relation in the net, index 1
// and any relation name must be refused.
TEST_F(RelationCommandTest, WithoutRelationsTheBoxHoldsTheFullNetOnly) {
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Full Net"}));
  EXPECT_EQ(Doc().RelationBox().GetSelectedIndex(), 0);
  EXPECT_EQ(Doc().GetCurrentRelation(), nullptr);
  EXPECT_FALSE(Doc().OnUpdateRelationBox());
  EXPECT_FALSE(Doc().OnUpdateSelectRelation());
  EXPECT_FALSE(Doc().OnUpdateSelectRelationSubNet());
  EXPECT_FALSE(Doc().OnUpdateEditCurrentRelation());
  EXPECT_FALSE(Doc().ChooseSubNet("R"));
  EXPECT_FALSE(Doc().SelectRelation(1));
}

TEST_F(RelationCommandTest, EqualTextsAreNumberedAndScriptsChooseByName) {
  // Three targets of the same name give three equal texts.
  CGroup *t2 = AddGroup(Net(), "B", {});
  CGroup *t3 = AddGroup(Net(), "B", {});
  // The targets are different groups, so these are three separate relations although all their
  // texts read alike. The first text stays plain and numbering starts at (2) with the second.
  CRelation *first = Relate(A, B, "X");
  Relate(A, t2, "X");
  CRelation *third = Relate(A, t3, "X");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Full Net", "X (A -> B)", "X (A -> B) (2)",
                                                 "X (A -> B) (3)"}));
  int notified = 0;
  // Subscribed only after the relations were added, so that the count covers the choices made
  // below and not the filling of the box.
  const auto id = Doc().RelationBox().Changes().Subscribe([&notified] { ++notified; });

  struct SCase {
    const char *name;
    int index;
    bool chosen;
    CRelation *current;
    bool infeasible; // an empty target group
  };
  // The order matters: the two invalid indices follow the choice of the third relation and must
  // leave it current. Choosing the full net then clears it. Three of the five rows are valid,
  // which gives the three notifications expected below.
  const SCase cases[] = {
      {"last entry", 3, true, third, true},
      {"one past the entries", 4, false, third, false},
      {"negative", -1, false, third, false},
      {"full net", 0, true, nullptr, false},
      {"first relation", 1, true, first, false},
  };
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    // The third relation's target group is empty, so choosing it opens a box that needs an answer.
    // The choice still succeeds.
    if (row.infeasible)
      m_ui.QueueAnswer(IDOK);
    EXPECT_EQ(Doc().SelectRelation(row.index), row.chosen);
    EXPECT_EQ(Doc().GetCurrentRelation(), row.current);
  }
  EXPECT_EQ(notified, 3) << "one notification per chosen entry";

  // An empty name stands for the full net. A name shared by several relations, such as X, picks
  // the first of them.
  EXPECT_TRUE(Doc().ChooseSubNet(""));
  EXPECT_EQ(Doc().GetCurrentRelation(), nullptr);
  EXPECT_FALSE(Doc().ChooseSubNet("X (A -> B) (2)")) << "names, not box texts";
  EXPECT_TRUE(Doc().ChooseSubNet("X"));
  EXPECT_EQ(Doc().GetCurrentRelation(), first);
  // The callback refers to the local counter, while the box lives on after this test body, so the
  // subscription must end here.
  Doc().RelationBox().Changes().Unsubscribe(id);
}

TEST_F(RelationCommandTest, ChoosingARelationSelectsItsSubNet) {
  Relate(A, B, "R");
  ASSERT_TRUE(Doc().SelectRelation(1));
  // Choosing a relation selects the neurons of both groups but no links. Heads are the source
  // neurons, tails the target neurons, and the links come in only through
  // SelectRelationElements(true) below.
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{i1, i2, h1, h2}));
  EXPECT_TRUE(Doc().m_selectedLinks.empty());

  Doc().SelectRelationHeads();
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{i1, i2}));
  Doc().SelectRelationTails();
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{h1, h2}));

  ASSERT_TRUE(Doc().OnUpdateSelectRelationSubNet());
  Doc().SelectRelationElements(true);
  std::vector<CLink *> links = Doc().m_selectedLinks;
  std::vector<CLink *> expected = inputLinks;
  // Both lists are sorted by address because only the set of links is of interest here, not the
  // order in which the sub-net holds them.
  std::sort(links.begin(), links.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(links, expected);
}

TEST_F(RelationCommandTest, FullNetDeselectsAndRedrawsOnlyWhenSomethingWasSelected) {
  Relate(A, B, "R");
  const size_t before = Redraws();
  ASSERT_TRUE(Doc().SelectRelation(0));
  EXPECT_EQ(Redraws(), before) << "nothing selected, nothing redrawn";

  Select({o, inputLinks[0]});
  // Read after Select(), so that redraws caused by selecting are not mistaken for those caused by
  // deselecting.
  const size_t selected = Redraws();
  ASSERT_TRUE(Doc().SelectRelation(0));
  EXPECT_FALSE(Doc().m_selAny);
  EXPECT_GT(Redraws(), selected);
}

TEST_F(RelationCommandTest, NeuronsHiddenInACollapsedGroupSelectTheGroupOnce) {
  Relate(A, B, "R");
  B->SetCollapsed(true, false);
  Doc().UpdateSelection();
  // H1 and H2 are both hidden in B, so B is reached twice but must be selected and marked as
  // changed once. A is open, so its inputs are selected individually.
  ASSERT_TRUE(Doc().SelectRelation(1));
  EXPECT_EQ(Doc().m_selectedGroups, (std::vector<CGroup *>{B}));
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{i1, i2}));
  const auto &changed = Doc().m_changedObjects;
  EXPECT_EQ(std::count(changed.begin(), changed.end(), B), 1);
}

TEST_F(RelationCommandTest, AnInfeasibleRelationSelectsWhatTheCheckBuiltAndSaysSo) {
  // From the output group back to the inputs: no path.
  Relate(C, A, "Back");
  m_ui.QueueAnswer(IDOK);
  // An infeasible relation is still chosen, so the call returns true; the box merely warns about
  // the selection.
  ASSERT_TRUE(Doc().SelectRelation(1));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  // rfind() with position 0 can match only at the start, so this tests the prefix. The reason that
  // follows is left open.
  EXPECT_EQ(m_ui.GetBoxes()[0].text.rfind("Selection may be incorrect!\r\n\r\n", 0), 0u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Kelvanor");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
}

//===----------------------------------------------------------------------===//
// Editing the current relation
//===----------------------------------------------------------------------===//

TEST_F(RelationCommandTest, EditedRelationGoesToTheEndAndRoundTrips) {
  Relate(A, B, "R1");
  CRelation *second = Relate(A, C, "R2");
  ASSERT_TRUE(Doc().SelectRelation(1));
  ASSERT_TRUE(Doc().OnUpdateEditCurrentRelation());
  const std::vector<uint8_t> before = Bytes();
  std::vector<CGroup *> offered;
  // The callback stands in for the dialog: it changes the relation it is given, and its return
  // value accepts or cancels the edit. The offered targets include B, the relation's present
  // target, and C, which R2 already uses.
  Doc().OnEditCurrentRelation([&offered](CRelation &edited, const std::vector<CGroup *> &targets) {
    offered = targets;
    edited.m_name = "R1e";
    edited.m_comment = "edited";
    return true;
  });
  EXPECT_EQ(offered, (std::vector<CGroup *>{B, C}));
  ASSERT_EQ(A->GetRelations().size(), 2u);
  EXPECT_EQ(A->GetRelations()[0], second);
  EXPECT_EQ(A->GetRelations()[1]->m_name, "R1e");
  EXPECT_TRUE(A->GetRelations()[1]->IsInUse());
  // The relations of A go from R1, R2 to R2, R1e. Index 1 in the box, just after the full net, now
  // means R2, so the current relation changes although the index does not.
  EXPECT_EQ(Doc().RelationBox().GetSelectedIndex(), 1) << "the box keeps its index";
  EXPECT_EQ(Doc().GetCurrentRelation(), second);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Edit Active Group Relation");

  ExpectUndoRedoRoundTrip(before);
  // Undo and redo may exchange relation objects, so the current relation must be looked up anew
  // and not kept as an old pointer.
  EXPECT_TRUE(CurrentIsRegistered());
}

TEST_F(RelationCommandTest, AnEditThatClashesIsRefusedAndChangesNothing) {
  CRelation *first = Relate(A, B, "R1");
  Relate(A, C, "R2");
  ASSERT_TRUE(Doc().SelectRelation(1));
  const std::vector<uint8_t> before = Bytes();
  m_ui.QueueAnswer(IDOK);
  Doc().OnEditCurrentRelation([this](CRelation &edited, const std::vector<CGroup *> &) {
    // The target is held both as a pointer and as an ID, and an edit has to change the two
    // together. A already has R2 to C, so this edit would give it a second relation to the same
    // group.
    edited.m_targetGroup = C;
    edited.m_targetGroupID = C->m_id;
    return true;
  });
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to attach the edited relation to the "
                                     "group:\r\nRelation to same target group already in place.");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
  // The refusal must restore everything: the same object at the same place, no undo step and no
  // command left open.
  EXPECT_EQ(A->GetRelations().front(), first) << "in its place";
  EXPECT_EQ(Doc().GetCurrentRelation(), first);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_FALSE(Doc().GetCmdInProgress());
  EXPECT_TRUE(Bytes() == before);
}

TEST_F(RelationCommandTest, ATargetWithAnIncomingRelationFromTheSourceIsRefused) {
  CGroup *D = AddGroup(Net(), "D", {});
  CRelation *first = Relate(A, B, "R1");
  // A relation into D that names A as its source without being A's own.
  CRelation stray;
  stray.m_sourceGroup = A;
  stray.m_sourceGroupID = A->m_id;
  // A itself has no relation to D, so the check of the source's own relations finds nothing. Only
  // D's list of incoming relations reveals the clash, which leads to a different message from that
  // for a repeated target.
  ASSERT_TRUE(D->AddIncomingRelation(&stray));
  Doc().UpdateSelection();
  ASSERT_TRUE(Doc().SelectRelation(1));
  m_ui.QueueAnswer(IDOK);
  Doc().OnEditCurrentRelation([D](CRelation &edited, const std::vector<CGroup *> &) {
    edited.m_targetGroup = D;
    edited.m_targetGroupID = D->m_id;
    return true;
  });
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to attach the edited relation to the "
                                     "group:\r\nRelation from same source group already in place.");
  EXPECT_EQ(Doc().GetCurrentRelation(), first);
  // D outlives this local relation and would otherwise keep a pointer to it.
  D->RemoveIncomingRelation(&stray);
}

TEST_F(RelationCommandTest, CancelledEditRecordsNothing) {
  Relate(A, B, "R1");
  ASSERT_TRUE(Doc().SelectRelation(1));
  const std::vector<uint8_t> before = Bytes();
  Doc().OnEditCurrentRelation([](CRelation &edited, const std::vector<CGroup *> &) {
    // The name is changed before cancelling, to show that a cancelled edit does not reach the net.
    edited.m_name = "changed";
    return false;
  });
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_TRUE(Bytes() == before);
}

//===----------------------------------------------------------------------===//
// No pointer to what an undo removed (run under ASan)
//===----------------------------------------------------------------------===//

TEST_F(RelationCommandTest, CurrentRelationSurvivesTheUndoOfItsEdit) {
  Relate(A, B, "R1");
  ASSERT_TRUE(Doc().SelectRelation(1));
  Doc().OnEditCurrentRelation([](CRelation &edited, const std::vector<CGroup *> &) {
    edited.m_name = "R1e";
    return true;
  });
  // Undo puts copies of A's former relations back and deletes the edited one.
  Doc().OnUndo();
  // The order of the checks counts: first that the pointer is registered, which null would pass,
  // then that it is not null, and only then is its name read.
  ASSERT_TRUE(CurrentIsRegistered());
  ASSERT_NE(Doc().GetCurrentRelation(), nullptr);
  EXPECT_EQ(Doc().GetCurrentRelation()->GetName(), "R1");
  // Clearing the history deletes what it still owned. A pointer kept to the edited relation would
  // now be stale, and the next call would use it.
  GetCmdManager().Clear();
  Doc().SelectRelationElements(true);
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{i1, i2, h1, h2}));
}

TEST_F(RelationCommandTest, UndoingTheAddOfTheCurrentRelationsGroupLeavesNoRelation) {
  Relate(A, B, "R1");
  auto *group = new CGroup;
  group->SetID(Net().GetNextID(), true);
  group->m_name = "N";
  auto *relation = new CRelation;
  relation->m_name = "RN";
  relation->m_targetGroup = C;
  relation->m_targetGroupID = C->m_id;
  ASSERT_TRUE(group->AddRelation(relation));
  auto command = std::make_unique<CCmdAdd>(Doc().GetCmdContext());
  // The group enters the net with its relation already attached, so one undo removes both
  // together. SetFilled() follows once the command has its content and before it runs.
  command->AddGroups({group});
  command->SetFilled();
  ASSERT_TRUE(Doc().RunOneStepCommand(std::move(command)));
  ASSERT_EQ(Entries().size(), 3u);
  m_ui.QueueAnswer(IDOK); // an empty source group is not feasible
  ASSERT_TRUE(Doc().ChooseSubNet("RN"));
  ASSERT_EQ(Doc().GetCurrentRelation(), relation);

  Doc().OnUndo();
  EXPECT_EQ(Doc().GetCurrentRelation(), nullptr);
  // RN was index 2 of three entries. After the undo only the full net and R1 remain, with 1 as the
  // last index, so nothing is selected.
  EXPECT_EQ(Doc().RelationBox().GetSelectedIndex(), -1) << "the index lies beyond the list";
  GetCmdManager().Clear(); // deletes the group and its relation
  // Neither call may reach the relation just deleted; with no current relation they have nothing
  // to select.
  Doc().SelectRelationElements(true);
  Doc().SelectRelationHeads();
  EXPECT_FALSE(Doc().OnUpdateEditCurrentRelation());
}

TEST_F(RelationCommandTest, SubNetKeepsNoNeuronThatARedoRemoved) {
  Relate(A, B, "R1");
  // Choosing the relation builds its sub-net while H2 still exists. That is the state which could
  // hold on to H2 later.
  ASSERT_TRUE(Doc().SelectRelation(1));
  Select({h2});
  Doc().OnEditDelete();
  Doc().OnUndo();
  Doc().OnRedo();
  // After the redo H2 is out of the net and owned by the command alone. A buffer of size 0 drops
  // that command and H2 with it; the default size is then restored.
  GetCmdManager().SetUndoBufferSize(0); // deletes h2 and its links
  GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
  m_ui.QueueAnswer(IDOK); // two sources for one target now
  Doc().SelectRelationElements(true);
  // The sub-net has to be built again from the present net: H2 is missing, and each selected link
  // must end at H1.
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{i1, i2, h1}));
  for (CLink *link : Doc().m_selectedLinks)
    EXPECT_EQ(link->m_targetNeuron, h1);
}

} // namespace
