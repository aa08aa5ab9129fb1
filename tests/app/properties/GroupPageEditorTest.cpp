// The group page without its window: name and width across groups, the
// relations of the working copy (new, refused, edited, renamed, deleted),
// the feasibility report, and what reaches the group on OK and on Cancel.

#include "app/properties/GroupPageEditor.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "platform/UiService.h"
#include "support/NetBuilder.h"
#include "support/RelationBuilder.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

namespace {

/// Inputs in A feed hidden neurons in B, which feed the output in C; D is
/// an empty group.
struct SRelationNet {
  // Members initialise in declaration order, so the net comes first, then the builder that refers
  // to it, then the neurons, and last the groups that take those neurons.
  CNeuronNet net;
  CNetBuilder build{net};
  CNeuron *i1 = build.Neuron(NT_INPUT, "I1", CPoint(100, 100));
  CNeuron *i2 = build.Neuron(NT_INPUT, "I2", CPoint(150, 100));
  CNeuron *h1 = build.Neuron(NT_HIDDEN, "H1", CPoint(100, 1000));
  CNeuron *h2 = build.Neuron(NT_HIDDEN, "H2", CPoint(150, 1000));
  CNeuron *o = build.Neuron(NT_OUTPUT, "O", CPoint(100, 3000));
  CGroup *A = AddGroup(net, "A", {i1, i2});
  CGroup *B = AddGroup(net, "B", {h1, h2});
  CGroup *C = AddGroup(net, "C", {o});
  CGroup *D = AddGroup(net, "D", {});

  SRelationNet() {
    for (CNeuron *hidden : {h1, h2}) {
      build.Link(i1, hidden, 0.3);
      build.Link(i2, hidden, 0.3);
      build.Link(hidden, o, 0.4);
    }
    // Called once all six links are in place (three for each of the two hidden neurons), so that
    // the analysis works on the finished structure.
    net.AnalyseStructure(nullptr, false);
  }
};

/// A relation editor that picks the target named \p target and names the
/// relation \p name; \p accept false cancels.
GroupRelationEditor Pick(const std::string &target, const std::string &name, bool accept = true) {
  // Captures by copy, because the returned callable outlives the two string arguments, which are
  // temporaries at the call sites.
  return [=](CRelation &relation, CGroup &, const std::vector<CGroup *> &targets) {
    // If no target bears the name, the relation keeps the target it came with and the editor
    // reports nothing.
    for (CGroup *group : targets)
      if (group->GetName() == target) {
        // Pointer and ID are set together so that they keep naming the same group.
        relation.m_targetGroup = group;
        relation.m_targetGroupID = group->GetID();
      }
    // Written even when accept is false, so a cancelling editor leaves a changed relation behind
    // and the page has to discard it.
    relation.m_name = name;
    return accept;
  };
}

// Collects one text column over the relation rows, in row order. The tests read column 1 as the
// relation type, 2 as the target's name and 3 as the relation's name.
std::vector<std::string> Column(const CGroupPageEditor &page, size_t column) {
  std::vector<std::string> texts;
  for (const SRelationRowTexts &row : page.RelationRows())
    texts.push_back(row[column]);
  return texts;
}

TEST(GroupPageEditorTest, NamesAndWidthsAgreeOrNot) {
  SRelationNet s;
  // Makes the widths differ, and 120 is the value that must survive the name-only Apply below.
  s.B->m_size = 120;
  CGroupPageEditor two({s.A, s.B}, &s.net, GroupPageFlagsFor({s.A, s.B}, s.net));
  EXPECT_EQ(two.Name(), "A");
  EXPECT_FALSE(two.NamesAgree());
  EXPECT_FALSE(two.WidthsAgree());
  // With two groups on the page there is no working copy, so the relation and port buttons have
  // nothing to act on and stay off.
  EXPECT_EQ(two.WorkingCopy(), nullptr);
  const SGroupPageButtons buttons = two.Buttons(0, 0);
  EXPECT_FALSE(buttons.newRelation || buttons.editRelation || buttons.deleteRelation ||
               buttons.checkFeasibility || buttons.proxyPorts);
  // An empty optional means "leave this property alone": the name goes to both groups while B
  // keeps its width of 120.
  two.Apply(std::string("Same"), std::nullopt);
  EXPECT_EQ(s.A->m_name, "Same");
  EXPECT_EQ(s.B->m_name, "Same");
  EXPECT_EQ(s.B->m_size, 120);
}

TEST(GroupPageEditorTest, AloneInTheNetAGroupHasNoRelationButtons) {
  CNeuronNet net;
  // With no second group there is no possible target, so a new relation is ruled out, yet ports
  // remain available.
  CGroup *only = AddGroup(net, "Only", {});
  CGroupPageEditor page({only}, &net, GroupPageFlagsFor({only}, net));
  const SGroupPageButtons buttons = page.Buttons(-1, -1);
  EXPECT_FALSE(buttons.newRelation);
  EXPECT_TRUE(buttons.proxyPorts);
}

TEST(GroupPageEditorTest, ASecondRelationToTheSameTargetIsRefused) {
  SRelationNet s;
  CScriptedUiService ui;
  // One answer for the one box expected, the error raised by the second relation.
  ui.QueueAnswer(IDOK);
  CGroupPageEditor page({s.A}, &s.net, GroupPageFlagsFor({s.A}, s.net));
  // An empty string reports success; a refusal comes back as the message text.
  EXPECT_EQ(page.NewRelation(Pick("B", "first")), "");
  EXPECT_EQ(Column(page, 2), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Column(page, 1), (std::vector<std::string>{"AUTOENC. 1:1"}));
  const std::string refusal = page.NewRelation(Pick("B", "second"));
  EXPECT_EQ(refusal, "Unable to attach the new relation to the group:\r\n"
                     "Relation to same target group already in place.");
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  // The refused relation is gone from the copy as well, so "first" is still the one row.
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"first"}));
  // Nothing reached the net: B knows no relation before OK.
  EXPECT_TRUE(s.A->GetRelations().empty());
  EXPECT_TRUE(s.B->GetIncomingRelations().empty());
}

TEST(GroupPageEditorTest, RenameKeptOnOkDroppedOnCancel) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Built anew in each pass, since OK changes the group that the Cancel pass needs untouched.
    SRelationNet s;
    CRelation *held = AddRelation(s.net, s.A, s.B, REL_AUTOENCODER, "old");
    CGroupPageEditor page({s.A}, &s.net, GroupPageFlagsFor({s.A}, s.net));
    EXPECT_EQ(Column(page, 2), (std::vector<std::string>{"B"}));
    page.SetRelationTexts(0, "new", "note");
    // The texts go into the working copy; the relation held by the net keeps its name until OK.
    EXPECT_EQ(held->m_name, "old");
    if (ok)
      page.Apply(std::nullopt, std::nullopt);
    else
      page.Cancel();
    ASSERT_EQ(s.A->GetRelations().size(), 1u);
    // Read again from the group instead of through held, so the checks apply to whatever object
    // the group holds after the page closes.
    const CRelation *relation = s.A->GetRelations()[0];
    EXPECT_EQ(relation->m_name, ok ? "new" : "old");
    EXPECT_EQ(relation->m_comment, ok ? "note" : "");
    // Both ends must list the same relation object, once. A leftover or doubled entry at the
    // target would show here.
    ASSERT_EQ(s.B->GetIncomingRelations().size(), 1u);
    EXPECT_EQ(s.B->GetIncomingRelations()[0], relation);
    EXPECT_TRUE(relation->m_registered);
    // After Cancel this is false, although the copy's texts had been edited.
    EXPECT_EQ(page.RelationsChanged(), ok);
  }
}

TEST(GroupPageEditorTest, EditAndDeleteWorkOnTheWorkingCopy) {
  SRelationNet s;
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  AddRelation(s.net, s.A, s.B, REL_AUTOENCODER, "ab");
  CGroupPageEditor page({s.A}, &s.net, GroupPageFlagsFor({s.A}, s.net));
  EXPECT_EQ(page.NewRelation(Pick("C", "ac")), "");
  // Retargeting "ac" onto B is refused; the relation ends up last.
  EXPECT_NE(page.EditRelation(1, Pick("B", "ac2")), "");
  // The name "ac2" is dropped together with the refused target, so a refused edit is undone as a
  // whole.
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"ab", "ac"}));
  // An accepted edit also moves the relation to the end: row 0, "ab", becomes "ad" behind "ac".
  EXPECT_EQ(page.EditRelation(0, Pick("D", "ad")), "");
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"ac", "ad"}));
  EXPECT_EQ(Column(page, 2), (std::vector<std::string>{"C", "D"}));
  // Cancelling returns an empty string too, but keeps the row where it was, unlike an accepted
  // edit.
  EXPECT_EQ(page.EditRelation(0, Pick("B", "never", false)), "");
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"ac", "ad"}));
  page.DeleteRelation(1);
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"ac"}));
  EXPECT_TRUE(page.Buttons(0, 0).editRelation);
  EXPECT_FALSE(page.Buttons(0, 1).editRelation);
  page.Apply(std::nullopt, std::nullopt);
  ASSERT_EQ(s.A->GetRelations().size(), 1u);
  EXPECT_EQ(s.A->GetRelations()[0]->m_targetGroup, s.C);
  // The net began with a relation from A to B. It was retargeted and then deleted in the copy, so
  // OK must also clear B's incoming entry.
  EXPECT_TRUE(s.B->GetIncomingRelations().empty());
  ASSERT_EQ(s.C->GetIncomingRelations().size(), 1u);
  EXPECT_EQ(s.C->GetIncomingRelations()[0]->m_sourceGroup, s.A);
}

TEST(GroupPageEditorTest, FeasibilityReportShowsEverySectionWithTheWorstIcon) {
  SRelationNet s;
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  ui.QueueAnswer(IDOK);
  CGroupPageEditor page({s.A}, &s.net, GroupPageFlagsFor({s.A}, s.net));
  page.NewRelation(Pick("B", "good"));
  SFeasibilityReport one = page.CheckFeasibility();
  // rfind with start position 0 matches at the beginning or not at all, so this tests for a
  // prefix.
  EXPECT_EQ(one.text.rfind("--- OK", 0), 0u) << one.text;
  page.NewRelation(Pick("D", "bad"));
  SFeasibilityReport two = page.CheckFeasibility();
  EXPECT_EQ(two.icon, MB_ICONERROR);
  // The blank line before the heading shows that the error section follows another one instead of
  // replacing it.
  const size_t gap = two.text.find("\r\n\r\n--- ERROR ---\r\n");
  EXPECT_NE(gap, std::string::npos) << two.text;
  ASSERT_EQ(ui.GetBoxes().size(), 2u);
  EXPECT_EQ(ui.GetBoxes()[1].caption, "Relation feasibility check result");
  // The mask strips the button bits so that the icon alone is compared.
  EXPECT_EQ(ui.GetBoxes()[1].type & MB_ICONMASK, MB_ICONERROR);
  // The check leaves the copies' source as it was.
  EXPECT_EQ(page.WorkingCopy()->GetRelations()[0]->m_sourceGroup, page.WorkingCopy());
}

TEST(GroupPageEditorTest, PortsGoToTheGroupOnOkAndCountsArrangeThem) {
  SRelationNet s;
  auto *port = new CProxyPort;
  port->m_name = "in";
  port->m_targetID = s.h1->GetID();
  s.B->ConnectProxyPort(s.B->AddProxyPort(port));
  CGroupPageEditor page({s.B}, &s.net, GroupPageFlagsFor({s.B}, s.net));
  auto *added = new CProxyPort;
  added->m_name = "in2";
  added->m_targetID = s.h2->GetID();
  // The new port goes into the copy and names its neuron by ID; the link from h2 to a port is
  // checked after OK.
  page.WorkingCopy()->AddProxyPort(added);
  page.Apply(std::nullopt, std::nullopt);
  ASSERT_EQ(s.B->GetProxyPorts().size(), 2u);
  // The neurons must point at the ports the group itself holds, in list order, not at those of the
  // working copy.
  EXPECT_EQ(s.h1->m_inputProxyPort, s.B->GetProxyPorts()[0]);
  EXPECT_EQ(s.h2->m_inputProxyPort, s.B->GetProxyPorts()[1]);
  // Two input ports now: arranged at x -1/6 and 1/6.
  EXPECT_NEAR(s.B->GetProxyPorts()[0]->GetRelativePosition().m_x, -1.0 / 6.0, 1e-12);
  EXPECT_EQ(s.B->GetLastPortID(), 2);
}

} // namespace
