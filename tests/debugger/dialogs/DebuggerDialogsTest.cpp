//===- DebuggerDialogsTest.cpp - The about box and the connection set-up --===//

#include "debugger/dialogs/AboutDlg.h"
#include "debugger/dialogs/SetupConnectionDlg.h"

#include "qtcommon/MyHyperLink.h"
#include "tests/qtsupport/ChildWidget.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A choice pairs the location (0 this computer, 1 remote) with the host. Starting from "pc" gives
// {1, "pc"}; choosing 0 empties the host, and choosing 1 again gives {1, ""}, so the old name does
// not come back.
TEST(SetupConnectionTest, TheChoiceRules) {
  EXPECT_EQ(StartConnectionChoice(""), (SConnectionChoice{0, ""}));
  EXPECT_EQ(StartConnectionChoice("pc"), (SConnectionChoice{1, "pc"}));
  SConnectionChoice choice = StartConnectionChoice("pc");
  ChooseConnectionLocation(choice, 0);
  EXPECT_EQ(choice, (SConnectionChoice{0, ""}));
  ChooseConnectionLocation(choice, 1);
  EXPECT_EQ(choice, (SConnectionChoice{1, ""}));
  // No remote host can be typed: the link is a local socket.
  EXPECT_FALSE(IsHostEditEnabled(SConnectionChoice{1, "pc"}));
  EXPECT_FALSE(IsHostEditEnabled(SConnectionChoice{0, ""}));
}

// The host field is disabled but still filled, and OK must hand the stored name back unchanged
// even though the user could not edit it.
TEST(SetupConnectionTest, AStoredHostShowsAndIsKeptOnOk) {
  CSetupConnectionDlg dialog("buildserver");
  EXPECT_EQ(dialog.windowTitle(), "Dialog");
  EXPECT_TRUE(dialog.RemoteHost()->isChecked());
  EXPECT_FALSE(dialog.ThisComputer()->isChecked());
  EXPECT_EQ(dialog.HostEdit()->text(), "buildserver");
  EXPECT_FALSE(dialog.HostEdit()->isEnabled());
  // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also be false
  // while the dialog has not been shown.
  EXPECT_FALSE(dialog.Reason()->isHidden());
  CheckWindowLook(&dialog, "SetupConnectionDlg.png");
  // The dialog is not run through exec(), so the click closes it directly and the outcome is read
  // from result() afterwards.
  dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetHost(), "buildserver");
}

// Leaving the remote host is one-way within the dialog: the name is dropped at once, before OK,
// and the remote button is disabled.
TEST(SetupConnectionTest, ChoosingThisComputerEmptiesTheHost) {
  CSetupConnectionDlg dialog("buildserver");
  dialog.show();
  QTest::mouseClick(dialog.ThisComputer(), Qt::LeftButton);
  EXPECT_TRUE(dialog.ThisComputer()->isChecked());
  EXPECT_EQ(dialog.HostEdit()->text(), "");
  EXPECT_EQ(dialog.GetHost(), "");
  // The remote choice cannot be made again.
  EXPECT_FALSE(dialog.RemoteHost()->isEnabled());
  // A disabled button ignores mouse input, so this click must leave the selection where it was.
  QTest::mouseClick(dialog.RemoteHost(), Qt::LeftButton);
  EXPECT_TRUE(dialog.ThisComputer()->isChecked());
}

// An empty stored host starts in the state that the test above reaches by clicking, with the
// reason text explaining why.
TEST(SetupConnectionTest, WithoutAHostOnlyThisComputerIsOffered) {
  CSetupConnectionDlg dialog("");
  EXPECT_TRUE(dialog.ThisComputer()->isChecked());
  EXPECT_FALSE(dialog.RemoteHost()->isEnabled());
  EXPECT_FALSE(dialog.HostEdit()->isEnabled());
  EXPECT_EQ(dialog.Reason()->text().toStdString(), kRemoteHostReason);
}

TEST(DebuggerAboutTest, ShowsTheVersionAndLinksTheDocumentation) {
  CAboutDlg about("/usr/share/doc/kelvanor/README.md");
  EXPECT_EQ(about.windowTitle(), "About KelvanorScriptDebugger");
  EXPECT_EQ(about.Version()->text(), "Kelvanor Script Debugger V03.00.00.00\n(Dec 15 2023)");
  EXPECT_EQ(about.Link()->GetTarget(), "/usr/share/doc/kelvanor/README.md");
  EXPECT_EQ(about.Link()->toolTip(), "Click Here to go to the Kelvanor homepage");
  EXPECT_FALSE(about.Link()->isHidden());
  CheckWindowLook(&about, "DebuggerAboutDlg.png");

  // With no documentation path there is nothing to open, so the link is hidden instead of leading
  // nowhere.
  CAboutDlg without("");
  EXPECT_TRUE(without.Link()->isHidden());
}

} // namespace
