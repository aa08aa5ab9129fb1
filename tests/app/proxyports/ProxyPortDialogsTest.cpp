// The proxy port dialogs: the candidates a group offers, the list dialog on
// its own copy driven as a user drives it, and the neurons' port references
// after every way out of the dialogs and of the group page.

#include "tests/app/AppTestSupport.h"
#include "tests/app/ChildWidget.h"

#include "app/proxyports/AddProxyPortsDlg.h"
#include "app/proxyports/EditProxyPortDlg.h"
#include "app/proxyports/EditProxyPortsDlg.h"
#include "app/properties/GroupPageEditor.h"
#include "app/proxyports/ProxyPortEditing.h"
#include "core/Group.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "support/NetBuilder.h"
#include "support/RelationBuilder.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// A net with group G of an input, two hidden and an output neuron; H1
/// carries the IN port "p1" of G.
struct SPortNet {
  CNeuronNet net;
  CNetBuilder build{net};
  CNeuron *input = build.Neuron(NT_INPUT, "I");
  CNeuron *hidden1 = build.Neuron(NT_HIDDEN, "H1");
  CNeuron *hidden2 = build.Neuron(NT_HIDDEN, "H2");
  CNeuron *output = build.Neuron(NT_OUTPUT, "O");
  CGroup *group = AddGroup(net, "G", {input, hidden1, hidden2, output});
  CProxyPort *p1 = nullptr;

  SPortNet() {
    auto *port = new CProxyPort;
    port->m_name = "p1";
    port->m_targetID = hidden1->GetID();
    p1 = group->AddProxyPort(port);
    group->ConnectProxyPort(p1);
  }

  /// Every member neuron's sides point at ports of G itself (or at none),
  /// and every port of G is bound to the neuron that points at it.
  void ExpectOwnPorts() const {
    for (const CNeuron *neuron : {input, hidden1, hidden2, output}) {
      for (const CProxyPort *side : {neuron->m_inputProxyPort, neuron->m_outputProxyPort}) {
        if (side) {
          EXPECT_TRUE(group->GetProxyPorts().Contains(side)) << neuron->GetName();
        }
      }
    }
    for (const CProxyPort *port : group->GetProxyPorts()) {
      ASSERT_TRUE(port->m_bound) << port->GetName();
      const CNeuron *neuron = port->GetBoundNeuron();
      ASSERT_NE(neuron, nullptr);
      EXPECT_EQ(port->m_isOutput ? neuron->m_outputProxyPort : neuron->m_inputProxyPort, port);
    }
  }
};

std::vector<std::string> Names(const SPortCandidates &candidates) {
  std::vector<std::string> names;
  for (size_t i = 0; i < candidates.Size(); ++i)
    names.push_back(candidates.NameOf(i));
  return names;
}

TEST(ProxyPortCandidatesTest, InputNeuronsAreOfferedForOutPortsOnly) {
  SPortNet s;
  EXPECT_EQ(Names(CollectPortCandidates(*s.group, false)), (std::vector<std::string>{"H2", "O"}));
  EXPECT_EQ(Names(CollectPortCandidates(*s.group, true)),
            (std::vector<std::string>{"I", "H1", "H2", "O"}));
  // The edited port's own neuron stays a candidate of its direction.
  EXPECT_EQ(Names(CollectPortCandidates(*s.group, false, s.p1)),
            (std::vector<std::string>{"H1", "H2", "O"}));
}

TEST(ProxyPortCandidatesTest, NestedPortsWithoutOuterPortAreOffered) {
  SPortNet s;
  CNeuron *inner = s.build.Neuron(NT_HIDDEN, "N");
  CGroup *nested = AddGroup(s.net, "Sub", {inner});
  auto *port = new CProxyPort;
  port->m_name = "sp";
  port->m_isOutput = true;
  port->m_targetID = inner->GetID();
  nested->ConnectProxyPort(nested->AddProxyPort(port));
  nested->SetOwnerGroup(s.group);
  s.group->m_members.push_back(nested);
  SPortCandidates out = CollectPortCandidates(*s.group, true);
  ASSERT_EQ(out.nestedPorts.size(), 1u);
  EXPECT_EQ(AddDialogEntries(out).back(), "sp [Proxy Port of Group <Sub>]");
  EXPECT_EQ(EditDialogEntries(out).back(), "sp [Proxy Port]");
  EXPECT_EQ(AddDialogEntries(out).front(), "I [Neuron]");
  EXPECT_TRUE(CollectPortCandidates(*s.group, false).nestedPorts.empty());
  // Once re-exported, the nested port is taken.
  std::unique_ptr<CProxyPort> outer = MakePortFor(out, out.Size() - 1, true, nullptr);
  EXPECT_EQ(port->m_outerPort, outer.get());
  EXPECT_TRUE(outer->m_isNested);
  EXPECT_EQ(outer->m_targetID, nested->GetID());
  EXPECT_TRUE(CollectPortCandidates(*s.group, true).nestedPorts.empty());
  outer.reset();
  EXPECT_EQ(port->m_outerPort, nullptr);
}

TEST(ProxyPortCandidatesTest, TurningAPortRoundOnItsNeuronFreesTheOldSide) {
  SPortNet s;
  SPortCandidates out = CollectPortCandidates(*s.group, true, s.p1);
  const size_t h1 = 1;
  ASSERT_EQ(out.NameOf(h1), "H1");
  BindEditedPort(*s.p1, out, h1, true, "renamed");
  EXPECT_EQ(s.p1->GetName(), "renamed");
  EXPECT_TRUE(s.p1->m_isOutput);
  EXPECT_EQ(s.hidden1->m_outputProxyPort, s.p1);
  EXPECT_EQ(s.hidden1->m_inputProxyPort, nullptr);
}

/// The list dialog over the page's working copy, as the page opens it.
struct SListDialog {
  SPortNet s;
  std::unique_ptr<CGroupPageEditor> page =
      std::make_unique<CGroupPageEditor>(std::vector<CGroup *>{s.group}, &s.net,
                                         GroupPageFlagsFor({s.group}, s.net));
  std::unique_ptr<CEditProxyPortsDlg> dialog =
      std::make_unique<CEditProxyPortsDlg>(*page->WorkingCopy());

  /// "New..." with the add dialog answered: entries \p rows selected, the
  /// name \p name typed (when given), OK.
  void AddPorts(std::vector<int> rows, const char *name = nullptr) {
    AnswerNextDialog([rows, name](QWidget *add) {
      auto *list = Child<QListWidget>(add, "targets");
      for (int row : rows)
        list->item(row)->setSelected(true);
      if (name)
        Child<QLineEdit>(add, "proxyName")->setText(name);
      static_cast<QDialog *>(add)->accept();
    });
    dialog->OnNew();
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < dialog->Grid()->rowCount(); ++row)
      texts.push_back(dialog->Grid()->item(row, column)->text().toStdString());
    return texts;
  }
};

TEST(EditProxyPortsDlgTest, ThreePickedNeuronsGiveThreePortsNamedAfterThem) {
  SListDialog d;
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"p1"}));
  d.AddPorts({0, 1}); // the preset is IN, whose candidates are H2 and O
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"p1", "H2", "O"}));
  // No IN candidate is left: OUT is preset (I, H1, H2, O); with three
  // entries picked the typed name is not used.
  d.AddPorts({0, 1, 2}, "ignored");
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"p1", "H2", "O", "I", "H1", "H2"}));
  EXPECT_EQ(d.Column(2), (std::vector<std::string>{"IN", "IN", "IN", "OUT", "OUT", "OUT"}));
  EXPECT_EQ(d.Column(4)[3], "Neuron");
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // Nothing reaches the group before the page's OK.
  EXPECT_EQ(d.s.group->GetProxyPorts().size(), 1u);
  d.dialog->accept();
  d.page->Apply(std::nullopt, std::nullopt);
  EXPECT_EQ(d.s.group->GetProxyPorts().size(), 6u);
  d.s.ExpectOwnPorts();
  EXPECT_EQ(d.s.input->m_outputProxyPort->GetName(), "I");
}

TEST(EditProxyPortsDlgTest, OneEntryTakesTheTypedName) {
  SListDialog d;
  d.AddPorts({1}, "typed");
  EXPECT_EQ(d.Column(1).back(), "typed");
}

TEST(EditProxyPortsDlgTest, NewPresetsOutWithoutInCandidateAndIsDisabledWithNone) {
  SListDialog d;
  d.AddPorts({0, 1});
  QString direction;
  AnswerNextDialog([&direction](QWidget *add) {
    direction = Child<QComboBox>(add, "direction")->currentText();
    static_cast<QDialog *>(add)->reject();
  });
  d.dialog->OnNew();
  EXPECT_EQ(direction, "OUT");
  d.AddPorts({0, 1, 2, 3});
  EXPECT_FALSE(Child<QPushButton>(d.dialog.get(), "new")->isEnabled());
}

TEST(EditProxyPortsDlgTest, DeletingTwoSelectedRowsDeletesBothPorts) {
  SListDialog d;
  d.AddPorts({0, 1});
  QTableWidget *grid = d.dialog->Grid();
  grid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 0, 1), true);
  grid->setRangeSelected(QTableWidgetSelectionRange(2, 1, 2, 1), true);
  EXPECT_FALSE(Child<QPushButton>(d.dialog.get(), "edit")->isEnabled());
  ASSERT_TRUE(Child<QPushButton>(d.dialog.get(), "delete")->isEnabled());
  Child<QPushButton>(d.dialog.get(), "delete")->click();
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"H2"}));
}

TEST(EditProxyPortsDlgTest, AutoArrangeOrdersTheRowsByName) {
  SListDialog d;
  d.AddPorts({1, 0}); // O, H2 appended in list order: H2, O
  d.AddPorts({0}, "a");
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"p1", "H2", "O", "a"}));
  Child<QPushButton>(d.dialog.get(), "autoArrange")->click();
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"H2", "O", "a", "p1"}));
}

TEST(EditProxyPortsDlgTest, SelectAllAndNoneDriveTheButtons) {
  SListDialog d;
  d.AddPorts({0});
  Child<QPushButton>(d.dialog.get(), "selectAll")->click();
  EXPECT_EQ(d.dialog->SelectedRows(), (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(Child<QPushButton>(d.dialog.get(), "delete")->isEnabled());
  Child<QPushButton>(d.dialog.get(), "selectNone")->click();
  EXPECT_TRUE(d.dialog->SelectedRows().empty());
  EXPECT_FALSE(Child<QPushButton>(d.dialog.get(), "delete")->isEnabled());
}

TEST(EditProxyPortsDlgTest, EditDialogRetargetsAPort) {
  SListDialog d;
  d.dialog->Grid()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 0, 1), true);
  AnswerNextDialog([](QWidget *edit) {
    auto *target = Child<QComboBox>(edit, "target");
    EXPECT_EQ(target->currentText(), "H1 [Neuron]");
    target->setCurrentIndex(1); // H2
    EXPECT_EQ(Child<QLineEdit>(edit, "proxyName")->text(), "H2");
    static_cast<QDialog *>(edit)->accept();
  });
  d.dialog->OnEdit();
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"H2"}));
  EXPECT_EQ(d.Column(3), (std::vector<std::string>{"H2"}));
  // The copy's port took H2; the group's own port is untouched.
  EXPECT_EQ(d.s.p1->m_targetID, d.s.hidden1->GetID());
}

/// The ways out of the list dialog and the page.
enum class EWayOut { cancel, escape, closeBox, destroyed, exception };

class ProxyPortWayOutTest : public ::testing::TestWithParam<EWayOut> {};

TEST_P(ProxyPortWayOutTest, EveryWayOutLeavesTheNeuronsOnTheGroupsOwnPorts) {
  SPortNet *net = nullptr;
  auto body = [&](SListDialog &d) {
    net = &d.s;
    d.AddPorts({0, 1});
    EXPECT_NE(d.s.hidden2->m_inputProxyPort, nullptr);
    switch (GetParam()) {
    case EWayOut::cancel:
      d.dialog->reject();
      break;
    case EWayOut::escape: {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(d.dialog.get(), &escape);
      break;
    }
    case EWayOut::closeBox:
      d.dialog->show();
      d.dialog->close();
      break;
    case EWayOut::destroyed:
      break;
    case EWayOut::exception:
      throw std::runtime_error("page failed");
    }
    d.dialog.reset();
    d.page.reset();
  };
  auto d = std::make_unique<SListDialog>();
  try {
    body(*d);
  } catch (const std::runtime_error &) {
    d->dialog.reset();
    d->page.reset();
  }
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->group->GetProxyPorts().size(), 1u);
  EXPECT_EQ(net->hidden1->m_inputProxyPort, net->p1);
  EXPECT_EQ(net->hidden2->m_inputProxyPort, nullptr);
  EXPECT_EQ(net->output->m_inputProxyPort, nullptr);
  net->ExpectOwnPorts();
}

INSTANTIATE_TEST_SUITE_P(AllWays, ProxyPortWayOutTest,
                         ::testing::Values(EWayOut::cancel, EWayOut::escape, EWayOut::closeBox,
                                           EWayOut::destroyed, EWayOut::exception));

TEST(ProxyPortWayOutTest, ListOkThenPageCancelRestoresTheGroupsPorts) {
  SListDialog d;
  d.AddPorts({0});
  d.dialog->accept();
  // The page's working copy now holds the ports the neurons point at.
  EXPECT_TRUE(d.page->WorkingCopy()->GetProxyPorts().Contains(d.s.hidden1->m_inputProxyPort));
  d.dialog.reset();
  d.page->Cancel();
  EXPECT_EQ(d.s.hidden1->m_inputProxyPort, d.s.p1);
  EXPECT_EQ(d.s.hidden2->m_inputProxyPort, nullptr);
  d.s.ExpectOwnPorts();
}

} // namespace
