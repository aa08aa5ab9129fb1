//===- DebuggerDialogWalkTest.cpp - Every dialog of the script debugger ---===//
//
// Every dialog the script debugger opens from its menu items whose text ends
// with "..." (with a script open, so that every menu is there), and every
// one those open in turn, met as a keyboard and screen-reader user meets it
// (CDialogWalk), on a small screen (1024 x 768 at scale 2) and on a large
// one. Each control that
// takes input has a name a screen reader can say, Tab reaches the controls
// before the row of buttons below them, the window fits the screen with
// every button in reach, and Escape closes it. The File menu's recent files
// are only the files there are.
//
//===----------------------------------------------------------------------===//

#include "debugger/frame/DebuggerProfile.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/shell/DebuggerConstants.h"
#include "qtcommon/QtDialogService.h"
#include "qtcommon/ScreenFit.h"
#include "support/EnvironmentVariable.h"
#include "support/RuntimeFolder.h"
#include "support/TempFolder.h"
#include "tests/qtsupport/DialogWalk.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

/// The program with a new script, in folders of the test's own.
struct SDebuggerProgram {
  CTempFolder temp;
  CEnvironmentVariable dataHome{"XDG_DATA_HOME", temp.Path() + "/data"};
  CRuntimeFolder runtime;
  std::unique_ptr<CKelvanorScriptDebuggerApp> app = std::make_unique<CKelvanorScriptDebuggerApp>();
};

/// The items of \p menu and its submenus whose text ends with "...", by the
/// way a user finds them.
void CollectOpeners(QMenu *menu, const std::string &path, std::map<std::string, QAction *> &found) {
  Q_EMIT menu->aboutToShow();
  for (QAction *action : menu->actions()) {
    const std::string text = CDialogWalk::PlainText(action->text());
    if (action->menu())
      CollectOpeners(action->menu(), path + text + " > ", found);
    else if (text.ends_with("...") && action->isVisible())
      found.emplace(path + text, action);
  }
}

/// Runs the walk on \p screen in a child process.
void WalkOn(EWalkScreen screen) {
  if (IsWalkChild())
    GTEST_SKIP() << "the walk itself";
  std::string output;
  EXPECT_TRUE(RunWalkChild("DebuggerDialogWalkChild.*", screen, output)) << output;
  if (const char *show = std::getenv("KV_SHOW_DIALOG_WALK"); show && *show)
    std::cout << output;
}

TEST(DebuggerDialogWalkTest, EveryDialogFitsASmallScreenWithItsControlsNamed) {
  WalkOn(EWalkScreen::Small);
}

TEST(DebuggerDialogWalkTest, EveryDialogIsNamedAndReachedByTabOnALargeScreen) {
  WalkOn(EWalkScreen::Large);
}

TEST(DebuggerDialogWalkChild, EveryMenuDialog) {
  if (!IsWalkChild())
    GTEST_SKIP() << "runs in the processes of DebuggerDialogWalkTest";
  SDebuggerProgram program;
  CQtDialogService ui(nullptr, g_profileApplication);
  CScopedUiService scoped(ui);
  InstallDialogScreenFit();
  ASSERT_TRUE(program.app->InitInstance({}));
  CMainFrame &frame = *program.app->GetMainFrame();
  std::map<std::string, QAction *> openers;
  for (QAction *popup : frame.menuBar()->actions())
    if (popup->menu())
      CollectOpeners(popup->menu(), CDialogWalk::PlainText(popup->text()) + " > ", openers);
  ASSERT_GE(openers.size(), 6u);
  SDialogWalkChecks checks;
  checks.fitsScreen = WalkChildScreen() == EWalkScreen::Small;
  CDialogWalk walk(checks);
  for (const auto &[path, action] : openers)
    walk.Run(path, [action] { action->trigger(); }, {&frame});
  for (const std::string &fault : walk.Faults())
    ADD_FAILURE() << fault;
  std::cout << "debugger: " << openers.size() << " menu items, " << walk.Windows().size()
            << " windows met, " << walk.Faults().size() << " faults\n";
  for (const std::string &window : walk.Windows())
    std::cout << "  " << window << "\n";
  EXPECT_GE(walk.Windows().size(), 6u);
}

TEST(DebuggerRecentFilesTest, TheRecentFileMenuListsOnlyTheFilesThereAre) {
  // Hidden entries would still be read out by assistive tools, as empty
  // items.
  SDebuggerProgram program;
  ASSERT_TRUE(program.app->InitInstance({}));
  CMainFrame &frame = *program.app->GetMainFrame();
  QMenu *recent = nullptr;
  for (QAction *popup : frame.menuBar()->actions())
    if (popup->menu())
      for (QAction *action : popup->menu()->actions())
        if (action->menu() && action->text() == "Recent File")
          recent = action->menu();
  ASSERT_NE(recent, nullptr);
  auto items = [recent] {
    QStringList texts;
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(recent);
    for (int i = 0; menu && i < menu->childCount(); ++i)
      texts << menu->child(i)->text(QAccessible::Name);
    return texts;
  };
  frame.SetRecentFiles({});
  EXPECT_EQ(items(), QStringList());
  EXPECT_FALSE(recent->isEnabled());
  frame.SetRecentFiles({"/s/a.as", "/s/b.as"});
  EXPECT_EQ(items(), (QStringList{"1 /s/a.as", "2 /s/b.as"}));
  EXPECT_TRUE(recent->isEnabled());
}

} // namespace
