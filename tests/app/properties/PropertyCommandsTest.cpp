// The document's property commands: the requests the property sheet gets,
// one recorded change per sheet, Cancel leaving no trace, the refusal of
// "Edit Owning Group(s)...", the quick activation and "Neuron Matrix...".

#include "app/common/AppSettings.h"
#include "app/common/AuxAppSettings.h"
#include "app/properties/PropertyCommands.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NeuronArrayDefinition.h"
#include "document/display/StatusTexts.h"
#include "document/undo/CmdManager.h"
#include "document/DocEditSupport.h"
#include "support/RelationBuilder.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

// The net is a chain A -> B -> C with B and C in group G, plus an empty second group. Tests pass
// Sheet() where the real sheet would run and then look at the collected requests, the undo list
// and the net.
class PropertyCommandsTest : public DocEditTest {
protected:
  PropertyCommandsTest() {
    CNetBuilder build(Net());
    a = build.Neuron(NT_INPUT, "A", CPoint(100, 100));
    b = build.Neuron(NT_HIDDEN, "B", CPoint(200, 100));
    c = build.Neuron(NT_OUTPUT, "C", CPoint(300, 100));
    ab = build.Link(a, b, 0.5, 2);
    bc = build.Link(b, c, 0.25, 5);
    group = AddGroup(Net(), "G", {b, c});
    other = AddGroup(Net(), "Other", {});
  }

  /// A sheet that records its request and ends as \p accept says, after
  /// \p edit ran.
  PropertySheetRunner Sheet(bool accept, std::function<void()> edit = {}) {
    // The runner holds a pointer to the fixture but its own copy of the edit, so a temporary
    // lambda may be passed in.
    return [this, accept, edit](const SPropertySheetRequest &request) {
      requests.push_back(request);
      if (edit)
        edit();
      // The second value reports a structural change. Sheet() always denies one; AcceptedSheet()
      // below covers both answers.
      return SPropertySheetResult{accept, false};
    };
  }

  CNeuron *a, *b, *c;
  CLink *ab, *bc;
  CGroup *group, *other;
  std::vector<SPropertySheetRequest> requests;
};

TEST_F(PropertyCommandsTest, LinksAloneGiveALinksOnlyRequest) {
  Select({ab, bc});
  EditProperties(Doc(), Sheet(true));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].neurons.empty());
  EXPECT_EQ(requests[0].links, (std::vector<CLink *>{ab, bc}));
  EXPECT_TRUE(requests[0].groups.empty());
}

TEST_F(PropertyCommandsTest, NothingSelectedOpensNoSheet) {
  Select({});
  EditProperties(Doc(), Sheet(true));
  EXPECT_TRUE(requests.empty());
}

TEST_F(PropertyCommandsTest, OkRecordsOneChangeAndCancelLeavesNoTrace) {
  Select({ab});
  const int before = GetCmdManager().GetCount();
  // The check runs inside the sheet, since the recording is open only between the request and the
  // sheet's end.
  EditProperties(Doc(), Sheet(false, [this] { EXPECT_TRUE(Doc().IsRecording(ERecording::properties)); }));
  EXPECT_EQ(GetCmdManager().GetCount(), before);
  EXPECT_FALSE(Doc().IsRecording(ERecording::properties));
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);

  // Cancel came first on the same selection, so this also shows that a dropped recording does not
  // block the next one. The link goes from 0.5 to 0.75, and undo must bring back 0.5.
  EditProperties(Doc(), Sheet(true, [this] { ab->SetValue(0.75); }));
  EXPECT_EQ(GetCmdManager().GetCount(), before + 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "EDIT PROPERTIES");
  EXPECT_FALSE(Doc().IsRecording(ERecording::properties));
  Doc().OnUndo();
  EXPECT_EQ(ab->GetValue(), 0.5);
}

TEST_F(PropertyCommandsTest, OneGroupInATwoGroupNetMayEditRelations) {
  // Only groups shown as boxes can be selected.
  group->SetCollapsed(true, false);
  other->SetCollapsed(true, false);
  Select({group});
  EditProperties(Doc(), Sheet(false));
  ASSERT_EQ(requests.size(), 1u);
  // Relations can be edited for exactly one selected group; with both groups selected further
  // down, the flag is off.
  EXPECT_TRUE(requests[0].groupFlags.relationsEditable);
  EXPECT_TRUE(requests[0].groupFlags.newRelationsAllowed);
  EXPECT_TRUE(requests[0].groupFlags.singleGroup);
  Select({group, other});
  EditProperties(Doc(), Sheet(false));
  EXPECT_FALSE(requests[1].groupFlags.relationsEditable);
  EXPECT_FALSE(requests[1].groupFlags.singleGroup);
}

TEST_F(PropertyCommandsTest, OwningGroupsComeOnceInSelectionOrder) {
  CGroup *outer = AddGroup(Net(), "Outer", {});
  // Ownership is kept on both sides, as the owner pointer in the member and as the member list in
  // the owner, so both are set by hand.
  other->SetOwnerGroup(outer);
  outer->m_members.push_back(other);
  // c and b both belong to G, which is listed once, at the place where c brings it in. The owner
  // of the passed group follows.
  EXPECT_EQ(OwningGroups({c, b}, {other}), (std::vector<CGroup *>{group, outer}));
  Select({b, c});
  // A paste still being placed is ended when the sheet opens; the last check of this test relies
  // on it.
  Doc().m_placingPaste = true;
  EditOwningGroups(Doc(), Sheet(true, [this] { group->m_name = "Renamed"; }));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].groups, (std::vector<CGroup *>{group}));
  EXPECT_TRUE(requests[0].neurons.empty());
  EXPECT_EQ(GetCmdManager().GetUndoName(), kCmdNameEditOwningGroups);
  EXPECT_FALSE(Doc().m_placingPaste);
}

TEST_F(PropertyCommandsTest, OwningGroupsAreRefusedWhileAnotherActionIsRecorded) {
  Select({b});
  // The test opens a recording of its own, which is the state that makes the command refuse.
  ASSERT_TRUE(Doc().BeginChangeProperties({b}, {}, {}, "other"));
  m_ui.QueueAnswer(IDOK);
  Doc().m_placingPaste = true;
  EditOwningGroups(Doc(), Sheet(true));
  EXPECT_TRUE(requests.empty());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Another action is currently in progress!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Edit Owning Groups error");
  // The refusal comes before anything is touched, so the paste being placed goes on.
  EXPECT_TRUE(Doc().m_placingPaste);
  // The recording belongs to the test, so the test has to close it.
  Doc().EndChangeProperties(true);
}

/// A sheet that ends with OK and reports \p structuralChange.
PropertySheetRunner AcceptedSheet(bool structuralChange) {
  return [structuralChange](const SPropertySheetRequest &) {
    return SPropertySheetResult{true, structuralChange};
  };
}

TEST_F(PropertyCommandsTest, OkResetsTheStructureOnlyWhenAPageChangedIt) {
  struct SCase {
    bool structuralChange;
  } cases[] = {{false}, {true}};
  for (const SCase &row : cases) {
    // The structure is analysed anew in each round, because a structural change reported by the
    // sheet makes it invalid.
    Net().AnalyseStructure(nullptr, false);
    ASSERT_TRUE(Net().IsStructureValid());
    Net().m_teachPrepared = true;
    Net().m_teacherStateValid = true;
    // Stale marks, both the wrong way round: a link from an input neuron is
    // never backward; B's output anchor (its bottom) lies below C's input
    // anchor (its top), so B -> C is.
    ab->m_isBackward = true;
    bc->m_isBackward = false;
    Select({b});
    EXPECT_TRUE(EditProperties(Doc(), AcceptedSheet(row.structuralChange)));
    // The prepared teaching state is dropped after every OK, whatever the sheet reports, while the
    // structure is dropped only when a page changed it.
    EXPECT_FALSE(Net().m_teachPrepared) << "the next teach run prepares the net again";
    EXPECT_FALSE(Net().m_teacherStateValid);
    EXPECT_EQ(Net().IsStructureValid(), !row.structuralChange) << row.structuralChange;
    // Without a structural change the wrong marks must survive, which shows that they were not
    // worked out again. With one, ab turns to false and bc to true.
    EXPECT_EQ(ab->m_isBackward, !row.structuralChange) << row.structuralChange;
    EXPECT_EQ(bc->m_isBackward, row.structuralChange) << row.structuralChange;
  }
}

TEST_F(PropertyCommandsTest, OkForgetsTheWinnerOnlyWhileItIsShown) {
  // The setting is a global shared with other tests, so it is saved here and put back at the end.
  const bool shown = g_showWinner;
  Net().AnalyseStructure(nullptr, false);
  struct SCase {
    bool showWinner;
    bool accept;
    bool forgotten;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const SCase &row : cases) {
    a->SetActivation(1.0, true);
    // A round may have cleared the winner, so each one computes it again before the sheet runs.
    ASSERT_TRUE(Net().ThinkStep(nullptr, false));
    ASSERT_EQ(Net().GetWinner(), c) << "the lone output neuron wins";
    g_showWinner = row.showWinner;
    Select({b});
    EditProperties(Doc(), Sheet(row.accept));
    // The winner goes only when both conditions hold: a cancelled sheet keeps it, and so does an
    // OK while the winner is not shown.
    EXPECT_EQ(Net().GetWinner() == nullptr, row.forgotten) << row.showWinner << row.accept;
  }
  g_showWinner = shown;
}

TEST_F(PropertyCommandsTest, AnotherRecordedActionIsNeitherEndedNorDropped) {
  Select({b});
  ASSERT_TRUE(Doc().BeginChangeProperties({b}, {}, {}, "other"));
  const int before = GetCmdManager().GetCount();
  // The sheet runs inside the foreign recording. It returns its own result as usual, but neither
  // OK nor Cancel may end that recording or add an entry to the list.
  for (bool accept : {false, true}) {
    EXPECT_EQ(EditProperties(Doc(), Sheet(accept)), accept);
    EXPECT_TRUE(Doc().IsRecording(ERecording::properties)) << accept;
    EXPECT_NE(Doc().GetCmdInProgress(), nullptr) << accept;
    EXPECT_EQ(GetCmdManager().GetCount(), before) << accept;
  }
  EXPECT_EQ(requests.size(), 2u);
  Doc().EndChangeProperties(false);
  // Closing the outer recording gives one entry under its own name, not under that of the property
  // sheet.
  EXPECT_EQ(GetCmdManager().GetCount(), before + 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "other");
}

TEST_F(PropertyCommandsTest, NoSheetOpensDuringARun) {
  Select({b, ab});
  Doc().m_placingPaste = true;
  {
    // The script counts as running for as long as this object lives, so the closing brace ends the
    // run.
    CScriptRunning script;
    EXPECT_FALSE(OnUpdateEditProperties(Doc()));
    EXPECT_FALSE(OnUpdateEditOwningGroups(Doc()));
    EXPECT_FALSE(EditProperties(Doc(), Sheet(true)));
    EditOwningGroups(Doc(), Sheet(true));
    EXPECT_TRUE(requests.empty());
    // During a run the commands do nothing and stay silent, unlike the refusal while another
    // action is recorded, which shows a message.
    EXPECT_TRUE(m_ui.GetBoxes().empty());
  }
  EXPECT_TRUE(OnUpdateEditProperties(Doc()));
  EXPECT_TRUE(OnUpdateEditOwningGroups(Doc()));
  // Even a cancelled sheet ends the placing of a paste, as the last check shows.
  EditOwningGroups(Doc(), Sheet(false));
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_FALSE(Doc().m_placingPaste);
}

TEST_F(PropertyCommandsTest, DefaultsAndTemplatesGetTheirPagesAndRecordNothing) {
  // Both objects live on the stack outside the net. The sheet gets their addresses, and there is
  // no document change to record.
  CNeuron neuron;
  CLink link;
  const int before = GetCmdManager().GetCount();
  EXPECT_TRUE(EditDefaultProperties(neuron, link, Sheet(true)));
  EXPECT_FALSE(EditTemplateNeuron(neuron, Sheet(false)));
  // The call is repeated after the template's sheet, which has no link, to show that the defaults
  // still bring their link page.
  EXPECT_TRUE(EditDefaultProperties(neuron, link, Sheet(true)));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].neurons, std::vector<CNeuron *>{&neuron});
  EXPECT_EQ(requests[0].links, std::vector<CLink *>{&link});
  EXPECT_EQ(requests[1].neurons, std::vector<CNeuron *>{&neuron});
  EXPECT_TRUE(requests[1].links.empty());
  EXPECT_EQ(requests[2].links, std::vector<CLink *>{&link});
  for (const SPropertySheetRequest &request : requests)
    EXPECT_TRUE(request.groups.empty());
  EXPECT_EQ(GetCmdManager().GetCount(), before);
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
}

// The value is what the user enters, and the expected number is the activation stored in the
// neuron.
struct SQuickCase {
  bool normalise;
  double value;
  double expected;
};

/// Names a case in test output (gtest would otherwise print its bytes,
/// padding included).
void PrintTo(const SQuickCase &q, std::ostream *out) {
  *out << (q.normalise ? "normalised " : "plain ") << q.value;
}

class QuickActivationTest : public PropertyCommandsTest,
                            public ::testing::WithParamInterface<SQuickCase> {};

// With normalisation the value is read in the range 0..10 and mapped to the tanh range -1..1: 1
// gives -1 + 2 * 1/10 = -0.8, and 10 gives 1. Without it the value is taken as it is but held
// within the range, so 5 ends as 1.
TEST_P(QuickActivationTest, EachNeuronTakesTheValueInItsOwnRange) {
  const SQuickCase &q = GetParam();
  b->m_actFunc = AF_TAN_H;
  b->m_useNormalization = q.normalise;
  b->m_normRangeLow = 0.0;
  b->m_normRangeHigh = 10.0;
  Select({b});
  const int before = GetCmdManager().GetCount();
  Doc().ApplyQuickActivation(q.value);
  EXPECT_NEAR(b->m_act, q.expected, 1e-12);
  EXPECT_EQ(GetCmdManager().GetCount(), before + 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoSetActivation);
  Doc().OnUndo();
  EXPECT_EQ(b->m_act, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickActivationTest,
                         ::testing::Values(SQuickCase{true, 1.0, -0.8}, SQuickCase{false, 1.0, 1.0},
                                           SQuickCase{false, 5.0, 1.0}, SQuickCase{true, 10.0, 1.0}));

TEST_F(PropertyCommandsTest, QuickActivationWithoutSelectionRecordsNothing) {
  // An empty selection must not leave an empty entry in the undo list.
  Select({});
  const int before = GetCmdManager().GetCount();
  Doc().ApplyQuickActivation(1.0);
  EXPECT_EQ(GetCmdManager().GetCount(), before);
}

TEST_F(PropertyCommandsTest, NeuronMatrixAddsTheDialogsMatrixAndKeepsItsDefinition) {
  CNeuronArrayDefinition saved;
  // The definition lives in application-wide settings, so a copy is kept and restored at the end
  // for the tests that follow.
  saved.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  const size_t neurons = Net().GetNeurons().size();
  std::string caption;
  // The callback plays the dialog: it changes the definition in place, and true stands for OK.
  OnNeuronMatrix(Doc(), [&caption](CNeuronArrayDefinition &definition, const std::string &title) {
    caption = title;
    definition.m_dimX = 3;
    definition.m_dimY = 2;
    definition.m_distX = 50;
    definition.m_distY = 40;
    return true;
  });
  EXPECT_EQ(caption, "Create Neuron Matrix");
  // A matrix of 3 by 2 adds six neurons.
  EXPECT_EQ(Net().GetNeurons().size(), neurons + 6);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Add Neuron Matrix");
  EXPECT_EQ(GetAuxAppSettings().m_arrayDefinition.m_dimX, 3);
  EXPECT_EQ(GetAuxAppSettings().m_arrayDefinition.m_distY, 40);
  // The new matrix is left in the placing state, just like a paste.
  EXPECT_TRUE(Doc().m_placingPaste);
  // Cancel adds nothing and keeps the definition.
  OnNeuronMatrix(Doc(), [](CNeuronArrayDefinition &definition, const std::string &) {
    // The 9 is written to the definition handed to the dialog, yet the stored one must still say 3
    // afterwards, so edits may reach the settings only after OK.
    definition.m_dimX = 9;
    return false;
  });
  EXPECT_EQ(Net().GetNeurons().size(), neurons + 6);
  EXPECT_EQ(GetAuxAppSettings().m_arrayDefinition.m_dimX, 3);
  GetAuxAppSettings().m_arrayDefinition.CopyFrom(saved);
}

} // namespace
