// The link and group pages in the element property sheet, on real widgets:
// the pages a selection gets, the link page's "Change" handling of lengths,
// and the group page's relations and proxy ports with every way out.

#include "tests/app/AppTestSupport.h"
#include "tests/app/ChildWidget.h"

#include "app/common/AuxAppSettings.h"
#include "core/NeuronArrayDefinition.h"

#include "app/properties/PropPageGroups.h"
#include "app/properties/PropPageLinks.h"
#include "app/properties/PropSheetEditGraphObjects.h"
#include "app/properties/PropertySheetRunner.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "document/undo/CmdManager.h"
#include "document/DocEditSupport.h"
#include "support/RelationBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace doctest;

namespace {

// The current value is checked besides the slots, so a link whose slots are all zero but which
// still carries a value does not count as clear.
bool DelayLineIsClear(const CLink &link) {
  for (double slot : link.GetDelayLine())
    if (slot != 0.0)
      return false;
  return link.GetCurrentValue() == 0.0;
}

class PropertyPagesTest : public DocEditTest {
protected:
  // Builds the chain A to B to C to D. The weights and the lengths 2, 5 and 1 all differ, so a
  // selection of ab and bc gives the link page mixed values, which the tests of the greyed length
  // rely on.
  PropertyPagesTest() {
    CNetBuilder build(Net());
    a = build.Neuron(NT_INPUT, "A", CPoint(100, 100));
    b = build.Neuron(NT_HIDDEN, "B", CPoint(200, 100));
    c = build.Neuron(NT_HIDDEN, "C", CPoint(300, 100));
    d = build.Neuron(NT_OUTPUT, "D", CPoint(400, 100));
    ab = build.Link(a, b, 0.5, 2);
    bc = build.Link(b, c, 0.25, 5);
    cd = build.Link(c, d, 0.75, 1);
    // Feeds 1.0 three times into ab and bc, so that a delay line cleared later can be told from
    // one that was empty all along; cd gets nothing.
    for (int step = 0; step < 3; ++step)
      for (CLink *link : {ab, bc})
        link->Transport(1.0);
  }

  CNeuron *a, *b, *c, *d;
  CLink *ab, *bc, *cd;
};

/// Drives the link page of the next sheet: \p change ticks "Change" of the
/// length and enters \p length; then OK.
void AnswerLinkSheet(bool change, const char *length, int *pages, bool *labelGreyed) {
  // Registered before the sheet opens and run while it is open. The handler writes through the
  // copied pointers, so what they point at must live until the sheet is closed.
  AnswerNextDialog([=](QWidget *window) {
    auto *sheet = qobject_cast<CPropSheetEditGraphObjects *>(window);
    // A failed ASSERT leaves only this handler, not the test, and the accept() at its end is then
    // skipped.
    ASSERT_NE(sheet, nullptr);
    *pages = sheet->GetPageCount();
    auto *page = dynamic_cast<CPropPageLinks *>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet->GetTabs()->tabText(0), "Edit Link Properties");
    *labelGreyed = !Child<QLabel>(page, "lengthLabel")->isEnabled() && !page->LengthEdit()->isEnabled();
    // The greyed state is read before this tick, so it tells how the page opens.
    if (change) {
      page->LengthChange()->setChecked(true);
      page->LengthEdit()->setText(length);
    }
    sheet->accept();
  });
}

TEST_F(PropertyPagesTest, LinksAloneShowTheLinkPageAndTickedLengthClearsTheDelayLines) {
  Select({ab, bc});
  // Without this precondition the checks for clear lines below could pass although nothing was
  // cleared.
  ASSERT_FALSE(DelayLineIsClear(*ab));
  int pages = 0;
  bool greyed = false;
  const int before = GetCmdManager().GetCount();
  AnswerLinkSheet(true, "3", &pages, &greyed);
  EditProperties(Doc(), MakePropertySheetRunner({}));
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(greyed);
  EXPECT_EQ(ab->GetLength(), 3);
  EXPECT_EQ(bc->GetLength(), 3);
  EXPECT_TRUE(DelayLineIsClear(*ab));
  EXPECT_TRUE(DelayLineIsClear(*bc));
  EXPECT_EQ(ab->GetValue(), 0.5); // the mixed weight was not written
  // Two links changed, but one command stands for both.
  EXPECT_EQ(GetCmdManager().GetCount(), before + 1);
}

TEST_F(PropertyPagesTest, UntickedLengthLeavesLengthsAndDelayLines) {
  Select({ab, bc});
  // A copy of the slots, so that the comparison at the end is with the values from before the
  // sheet.
  const std::vector<double> lineBefore(bc->GetDelayLine().begin(), bc->GetDelayLine().end());
  int pages = 0;
  bool greyed = false;
  AnswerLinkSheet(false, "", &pages, &greyed);
  EditProperties(Doc(), MakePropertySheetRunner({}));
  EXPECT_EQ(ab->GetLength(), 2);
  EXPECT_EQ(bc->GetLength(), 5);
  EXPECT_EQ(std::vector<double>(bc->GetDelayLine().begin(), bc->GetDelayLine().end()), lineBefore);
}

TEST_F(PropertyPagesTest, ARefusedLengthKeepsTheSheetOpenAndWritesNothing) {
  Select({ab});
  m_ui.QueueAnswer(IDOK);
  SPropertySheetRequest request;
  request.links = {ab};
  // Built and shown directly instead of through the runner: the test owns the sheet and goes on
  // after accept(), so it can look at a sheet that refused to close.
  std::unique_ptr<CPropSheetEditGraphObjects> sheet = BuildPropertySheet(request, {});
  sheet->show();
  auto *page = dynamic_cast<CPropPageLinks *>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->LengthChange()->isEnabled()) << "one link: the value is shared";
  page->LengthEdit()->setText("10001");
  // The page refuses 10001, so accept() must leave the sheet visible, show one box (answered by
  // the queued IDOK) and keep the length at 2.
  sheet->accept();
  EXPECT_TRUE(sheet->isVisible());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ab->GetLength(), 2);
  sheet->reject();
}

TEST_F(PropertyPagesTest, NeuronMatrixRunsTheArrayDialogAndAddsItsMatrix) {
  // The accepted dialog changes the array definition in the application settings, which outlive
  // this test; the copy is put back at the end.
  CNeuronArrayDefinition saved;
  saved.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  const size_t before = Net().GetNeurons().size();
  m_ui.QueueAnswer(IDOK); // the refused first try
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Create Neuron Matrix");
    // 100 columns at a distance of 301 come to 30100, just over the 30000 that the box names.
    Child<QLineEdit>(dialog, "countX")->setText("100");
    Child<QLineEdit>(dialog, "distX")->setText("301");
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_TRUE(dialog->isVisible()) << "a refused value keeps the dialog open";
    // Only the counts are entered again. Two columns of three neurons give the six new neurons
    // expected below, and the 2 is also what the settings must hold afterwards.
    Child<QLineEdit>(dialog, "countX")->setText("2");
    Child<QLineEdit>(dialog, "countY")->setText("3");
    static_cast<QDialog *>(dialog)->accept();
  });
  OnNeuronMatrix(Doc(), MakeNeuronMatrixDialog({}));
  EXPECT_EQ(Net().GetNeurons().size(), before + 6);
  EXPECT_EQ(GetAuxAppSettings().m_arrayDefinition.m_dimX, 2);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "The maximum X-Coordinate is exceeded (30000)!");
  GetAuxAppSettings().m_arrayDefinition.CopyFrom(saved);
}

/// A net of four groups for the group page: G holds B and C (B carries the
/// IN port "pb"), H holds D, and two empty groups T and U.
class GroupPageTest : public PropertyPagesTest {
protected:
  // B and C go to G and D to H, while T stays without members or relations and so is free as a
  // second target.
  GroupPageTest() {
    G = AddGroup(Net(), "G", {b, c});
    H = AddGroup(Net(), "H", {d});
    T = AddGroup(Net(), "T", {});
    auto *port = new CProxyPort;
    port->m_name = "pb";
    // The port names its neuron by ID, so this must be set before ConnectProxyPort() binds the
    // two; from then on B's input side points at pb.
    port->m_targetID = b->GetID();
    pb = G->AddProxyPort(port);
    G->ConnectProxyPort(pb);
    // The one relation G starts with: the first row of the grid, and the reason why H is refused
    // as a target for a second one.
    relation = AddRelation(Net(), G, H, REL_AUTOENCODER, "old");
  }

  /// The sheet of G alone, shown (not modal), on its group page.
  CPropPageGroups *Open() {
    SPropertySheetRequest request;
    request.groups = {G};
    request.net = &Net();
    request.groupFlags = GroupPageFlagsFor({G}, Net());
    // The page belongs to the sheet, so the pointer returned here is good only until the sheet
    // member is reset or replaced by another Open().
    sheet = BuildPropertySheet(request, {});
    sheet->show();
    auto *page = dynamic_cast<CPropPageGroups *>(sheet->GetActivePage());
    // EXPECT instead of ASSERT, since an ASSERT cannot leave a function that returns a value.
    EXPECT_NE(page, nullptr);
    return page;
  }

  /// The relation editor of the next "New Relation" picks target \p target.
  static void AnswerRelation(const char *target) {
    AnswerNextDialog([target](QWidget *dialog) {
      auto *targets = Child<QComboBox>(dialog, "target");
      // A name that is not in the list gives index -1, which leaves the box without a choice.
      targets->setCurrentIndex(targets->findText(target));
      static_cast<QDialog *>(dialog)->accept();
    });
  }

  /// Opens "Proxy Ports...", adds ports for \p rows of "New..." and leaves
  /// the list dialog with OK (\p ok) or Cancel.
  static void AnswerProxyPorts(std::vector<int> rows, bool ok) {
    AnswerNextDialog([rows, ok](QWidget *list) {
      // The inner handler has to be in place before "new" is clicked: the click opens the add
      // dialog and comes back only when that dialog is closed.
      AnswerNextDialog([rows](QWidget *add) {
        auto *targets = Child<QListWidget>(add, "targets");
        // Rows count within the entries offered for the preset direction, so the same row can mean
        // another neuron in the next call.
        for (int row : rows)
          targets->item(row)->setSelected(true);
        static_cast<QDialog *>(add)->accept();
      });
      Child<QPushButton>(list, "new")->click();
      if (ok)
        static_cast<QDialog *>(list)->accept();
      else
        static_cast<QDialog *>(list)->reject();
    });
  }

  // Reads column 3, the relation's name; column 2 holds the target group.
  std::vector<std::string> NamesInGrid(QTableWidget *grid) {
    std::vector<std::string> names;
    for (int row = 0; row < grid->rowCount(); ++row)
      names.push_back(grid->item(row, 3)->text().toStdString());
    return names;
  }

  CGroup *G, *H, *T;
  CProxyPort *pb;
  CRelation *relation;
  // As a member of the derived class the sheet is destroyed before the net in the base, which it
  // still needs to give the neurons their ports back.
  std::unique_ptr<CPropSheetEditGraphObjects> sheet;
};

TEST_F(GroupPageTest, ASecondRelationToTheSameTargetIsRefusedAndTheGridStays) {
  CPropPageGroups *page = Open();
  EXPECT_EQ(NamesInGrid(page->Grid()), (std::vector<std::string>{"old"}));
  m_ui.QueueAnswer(IDOK);
  AnswerRelation("H");
  Child<QPushButton>(page, "newRelation")->click();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to attach the new relation to the group:\r\n"
                                     "Relation to same target group already in place.");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(page->Grid()->rowCount(), 1);
  // The same steps with a free target: now the row appears, which shows that the refusal came from
  // the target and did not block the page.
  AnswerRelation("T");
  Child<QPushButton>(page, "newRelation")->click();
  EXPECT_EQ(page->Grid()->rowCount(), 2);
  EXPECT_EQ(page->Grid()->item(1, 2)->text(), "T");
  EXPECT_TRUE(T->GetIncomingRelations().empty()) << "nothing reaches the net before OK";
  sheet->reject();
  sheet.reset();
  EXPECT_EQ(G->GetRelations().size(), 1u);
}

TEST_F(GroupPageTest, TypedNameSurvivesRelationEdits) {
  CPropPageGroups *page = Open();
  page->NameEdit()->setText("Typed");
  AnswerRelation("T");
  Child<QPushButton>(page, "newRelation")->click();
  // Selecting a row must not reload the name field either, or the typed text would be lost before
  // OK.
  page->Grid()->selectRow(0);
  EXPECT_EQ(page->NameEdit()->text(), "Typed");
  sheet->accept();
  sheet.reset();
  EXPECT_EQ(G->m_name, "Typed");
  EXPECT_EQ(G->GetRelations().size(), 2u);
  EXPECT_EQ(T->GetIncomingRelations().size(), 1u);
}

TEST_F(GroupPageTest, AGridRenameIsKeptOnOkAndDroppedOnCancel) {
  // Cancel comes first, because the OK round leaves the relation renamed and a Cancel after it
  // would no longer find "old".
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    CPropPageGroups *page = Open();
    page->Grid()->item(0, 3)->setText("renamed");
    if (ok)
      sheet->accept();
    else
      sheet->reject();
    sheet.reset();
    ASSERT_EQ(G->GetRelations().size(), 1u);
    EXPECT_EQ(G->GetRelations()[0]->m_name, ok ? "renamed" : "old");
    ASSERT_EQ(H->GetIncomingRelations().size(), 1u);
    // Both ends are compared, since G's list and H's incoming list must hold the same object after
    // either way out.
    EXPECT_EQ(H->GetIncomingRelations()[0], G->GetRelations()[0]);
  }
}

TEST_F(GroupPageTest, PickedNeuronsGivePortsNamedAfterThemOnOk) {
  CPropPageGroups *page = Open();
  // IN is preset while C can take an IN port; then only OUT is left.
  AnswerProxyPorts({0}, true);
  // B already has its IN port, so C is the only IN candidate and row 0 means C. In the second call
  // the OUT candidates are B and C, rows 0 and 1.
  Child<QPushButton>(page, "proxyPorts")->click();
  AnswerProxyPorts({0, 1}, true);
  Child<QPushButton>(page, "proxyPorts")->click();
  EXPECT_EQ(G->GetProxyPorts().size(), 1u) << "nothing reaches the group before OK";
  sheet->accept();
  sheet.reset();
  std::vector<std::string> names;
  for (const CProxyPort *port : G->GetProxyPorts())
    names.push_back(port->GetName() + (port->m_isOutput ? "/OUT" : "/IN"));
  EXPECT_EQ(names, (std::vector<std::string>{"pb/IN", "C/IN", "B/OUT", "C/OUT"}));
  // Compared with G's own list: after OK the neurons must point at the ports of the group, not at
  // those of the page's working copy.
  EXPECT_EQ(c->m_inputProxyPort, G->GetProxyPorts()[1]);
  EXPECT_EQ(b->m_outputProxyPort, G->GetProxyPorts()[2]);
  EXPECT_EQ(c->m_outputProxyPort, G->GetProxyPorts()[3]);
}

TEST_F(GroupPageTest, EveryWayOutOfTheSheetRestoresTheNeuronsPorts) {
  // Each round opens the sheet on what the round before left, so a port not restored would also
  // upset the next one.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    CPropPageGroups *page = Open();
    AnswerProxyPorts({0}, true);
    Child<QPushButton>(page, "proxyPorts")->click();
    EXPECT_NE(c->m_inputProxyPort, nullptr);
    EXPECT_NE(b->m_inputProxyPort, pb) << "the working copy's port stands for B now";
    if (way == 0)
      sheet->reject();
    else if (way == 1)
      sheet->close();
    sheet.reset(); // way 2: the sheet goes without an answer
    EXPECT_EQ(b->m_inputProxyPort, pb);
    EXPECT_EQ(c->m_inputProxyPort, nullptr);
    EXPECT_TRUE(pb->m_bound);
    EXPECT_EQ(G->GetProxyPorts().size(), 1u);
  }
}

TEST_F(GroupPageTest, CancelOfTheListDialogKeepsThePagesPorts) {
  CPropPageGroups *page = Open();
  AnswerProxyPorts({0}, false);
  Child<QPushButton>(page, "proxyPorts")->click();
  // The port added for C was dropped with the list dialog, so the page's copy still has just the
  // one it opened with.
  EXPECT_EQ(page->Editor().WorkingCopy()->GetProxyPorts().size(), 1u);
  EXPECT_EQ(c->m_inputProxyPort, nullptr);
  sheet->accept();
  sheet.reset();
  EXPECT_EQ(G->GetProxyPorts().size(), 1u);
  // Looked up in G's list instead of compared with pb, so the check holds whether or not OK keeps
  // the port object.
  EXPECT_EQ(b->m_inputProxyPort, G->GetProxyPorts()[0]);
}

TEST_F(GroupPageTest, OwningGroupsSheetShowsTheGroupPageOnly) {
  // Only the neuron B is selected; the command finds G through it and must show no page for the
  // neuron itself.
  Select({b});
  int pages = 0;
  AnswerNextDialog([&pages](QWidget *window) {
    auto *shown = qobject_cast<CPropSheetEditGraphObjects *>(window);
    ASSERT_NE(shown, nullptr);
    pages = shown->GetPageCount();
    auto *page = dynamic_cast<CPropPageGroups *>(shown->GetActivePage());
    ASSERT_NE(page, nullptr);
    page->NameEdit()->setText("Renamed");
    shown->accept();
  });
  EditOwningGroups(Doc(), MakePropertySheetRunner({}));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(G->m_name, "Renamed");
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Edit Owning Group(s)");
  // The rename is one command under its own name, and a single undo takes it back.
  Doc().OnUndo();
  EXPECT_EQ(G->m_name, "G");
}

} // namespace
