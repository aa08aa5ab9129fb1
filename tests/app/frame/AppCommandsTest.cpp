// The application's commands in the wired main window: the settings reset,
// the update commands, the stock commands and the check mark of "Capture
// Best Net on Stock...".

#include "app/common/CommandIds.h"
#include "app/frame/KelvanorApp.h"
#include "app/stock/StockManagerDlg.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/frame/WiredFrame.h"
#include "tests/qtsupport/QtTestSupport.h"
#include "training/TeachRunState.h"

#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Compared with the whole box text, so the \r\n and the exact wording count.
constexpr const char *kResetQuestion =
    "Really reset Kelvanor to default settings?\r\nThe action cannot be undone. A restart of the "
    "application will be required for the changes to take effect.";

// Runs the command twice in one frame, first answered No, then Yes, so the box list grows across
// both runs: index 0 is the refused question, 1 the accepted question and 2 the report that
// follows it.
TEST(AppCommandsTest, ResetDeletesTheSettingsFileAndNothingIsSavedAtExit) {
  CScriptedUiService ui;
  SWiredFrame wired;
  CKelvanorApp &app = wired.folders.app;
  CCommandRouter &router = wired.frame->Router();
  // The reset needs a file to delete; without one it ends in an error box, as the next test shows.
  ASSERT_TRUE(app.SaveSettings());
  ASSERT_TRUE(std::filesystem::exists(wired.folders.UserFile()));
  ASSERT_TRUE(router.Update(cmd::kResetToDefaultSettings).enabled);

  // Answers are queued before the command runs, because its boxes take them while RunCommand is
  // still working.
  ui.QueueAnswer(IDNO);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kResetToDefaultSettings));
  EXPECT_TRUE(std::filesystem::exists(wired.folders.UserFile()));
  EXPECT_FALSE(app.m_settingsReset);

  // Yes answers the question and OK the report after it, which brings the total from one box to
  // three.
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDOK);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kResetToDefaultSettings));
  ASSERT_EQ(ui.GetBoxes().size(), 3u);
  EXPECT_EQ(ui.GetBoxes()[1].text, kResetQuestion);
  EXPECT_EQ(ui.GetBoxes()[1].caption, "Confirmation");
  EXPECT_EQ(ui.GetBoxes()[1].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(ui.GetBoxes()[2].text.starts_with("Saved settings have been deleted."));
  EXPECT_FALSE(std::filesystem::exists(wired.folders.UserFile()));
  EXPECT_TRUE(app.m_settingsReset);
  EXPECT_FALSE(router.Update(cmd::kResetToDefaultSettings).enabled) << "offered once per run";

  // The end of the program writes no settings file now.
  wired.wiring.reset();
  // Without a reset this same call writes the settings file, so the missing file below shows that
  // the reset holds until the end of the run.
  app.ExitInstance();
  EXPECT_FALSE(std::filesystem::exists(wired.folders.UserFile()));
}

TEST(AppCommandsTest, AResetWithoutASettingsFileReportsAndChangesNothing) {
  CScriptedUiService ui;
  SAppFolders folders;
  ASSERT_FALSE(std::filesystem::exists(folders.UserFile()));
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDOK);
  // The handler is called directly on the application, with no main window or router involved.
  folders.app.OnResetToDefaultSettings();
  ASSERT_EQ(ui.GetBoxes().size(), 2u);
  EXPECT_EQ(ui.GetBoxes()[1].caption, "Error");
  EXPECT_NE(ui.GetBoxes()[1].text.find("Settings.cfg"), std::string::npos);
  // The flag must stay false after a failed deletion, since the exit below still has to save.
  EXPECT_FALSE(folders.app.m_settingsReset);
  // Without the reset the end of the program writes the file.
  folders.app.ExitInstance();
  EXPECT_TRUE(std::filesystem::exists(folders.UserFile()));
}

TEST(AppCommandsTest, UpdateCommandsSayThereIsNoFeedAndKeepTheSwitchInTheProfile) {
  // Declared first and so destroyed last: the profile object outlives the frame that reads and
  // writes the switch.
  const CTestSettingsProfile profile;
  CScriptedUiService ui;
  SWiredFrame wired;
  CCommandRouter &router = wired.frame->Router();

  ui.QueueAnswer(IDOK);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kCheckForUpdates));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_NE(ui.GetBoxes()[0].text.find("No update feed is configured"), std::string::npos);
  // The flag is global to the process, so it is set back to true right after the check; otherwise
  // later tests would find commands greyed.
  g_scriptIdle.store(false);
  EXPECT_FALSE(router.Update(cmd::kCheckForUpdates).enabled);
  g_scriptIdle.store(true);

  // Off at first; switching on asks nothing.
  ASSERT_TRUE(router.Update(cmd::kAutomaticUpdateSearch).checked.has_value());
  EXPECT_FALSE(*router.Update(cmd::kAutomaticUpdateSearch).checked);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kAutomaticUpdateSearch));
  EXPECT_TRUE(*router.Update(cmd::kAutomaticUpdateSearch).checked);
  // Still the one box from the update check, so switching on showed none.
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
  // A missing key would give 0 here, so 1 proves that the command stored the switch.
  EXPECT_EQ(QSettings("Dorvik ANN Software Project", "Kelvanor").value("WinSparkle/CheckForUpdates").toInt(), 1);

  // Switching off asks; No keeps them on, Yes confirms.
  ui.QueueAnswer(IDNO);
  // No leaves the question as the last box, so back() is the question; after Yes a confirmation
  // follows and back() is that instead.
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kAutomaticUpdateSearch));
  EXPECT_TRUE(*router.Update(cmd::kAutomaticUpdateSearch).checked);
  EXPECT_EQ(ui.GetBoxes().back().text,
            "Do you really want to disable automatic checking for Kelvanor software updates?\r\n");
  EXPECT_EQ(ui.GetBoxes().back().caption, "Request");
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDOK);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kAutomaticUpdateSearch));
  EXPECT_FALSE(*router.Update(cmd::kAutomaticUpdateSearch).checked);
  EXPECT_TRUE(ui.GetBoxes().back().text.starts_with("Automatic checking for updates is disabled now."));
}

TEST(AppCommandsTest, StockCommandsCaptureAndOpenTheManager) {
  CScriptedUiService ui;
  SWiredFrame wired;
  CNetStock stock;
  wired.doc.SetNetStock(&stock);
  CCommandRouter &router = wired.frame->Router();
  CNetBuilder(wired.doc.Net()).Neuron(NT_HIDDEN, "n");

  EXPECT_TRUE(router.Update(cmd::kCaptureNetOnStock).enabled);
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kCaptureNetOnStock));
  ASSERT_EQ(stock.GetCount(), 1);
  EXPECT_EQ(stock.GetNet(0)->m_name, "User capture 1");

  // The start value -1 cannot be a row count, so the check after the command also fails if no
  // dialog was opened.
  int rows = -1;
  // Set up before the command runs, because the dialog is handled while RunCommand is in progress;
  // rows is captured by reference and read once it returns.
  AnswerNextDialog([&rows](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Neural Net Stock Manager");
    rows = dialog->findChild<QTableWidget *>("grid")->rowCount();
    QTest::mouseClick(dialog->findChild<QPushButton *>("close"), Qt::LeftButton);
  });
  EXPECT_TRUE(wired.frame->RunCommand(cmd::kStockManager));
  EXPECT_EQ(rows, 1);

  // The manager waits while a script runs; capturing does not.
  g_scriptIdle.store(false);
  EXPECT_FALSE(router.Update(cmd::kStockManager).enabled);
  EXPECT_TRUE(router.Update(cmd::kCaptureNetOnStock).enabled);
  g_scriptIdle.store(true);
  // The stock is declared after the frame and so is destroyed before it; detaching it keeps the
  // document from pointing to a dead object during teardown.
  wired.doc.SetNetStock(nullptr);
}

TEST(AppCommandsTest, CaptureBestNetShowsItsCheckMark) {
  SWiredFrame wired;
  CCommandRouter &router = wired.frame->Router();
  // Off comes first, so the second pass also covers the change from off to on in the same window.
  for (bool on : {false, true}) {
    wired.doc.SetCaptureBestNet(on);
    const SCommandState state = router.Update(cmd::kCaptureBestNetOnStock);
    ASSERT_TRUE(state.checked.has_value());
    EXPECT_EQ(*state.checked, on);
    // The router works out the state on request, but the QAction keeps its own check mark, which
    // has to be refreshed before it is read.
    wired.frame->UpdateAllCommands();
    QAction *action = wired.frame->Action(cmd::kCaptureBestNetOnStock);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isChecked(), on);
  }
}

} // namespace
