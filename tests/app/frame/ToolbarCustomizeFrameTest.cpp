//===- ToolbarCustomizeFrameTest.cpp - Customising the main window's bars -===//
//
// "Customize..." as a user reaches it in the main window, the boxes that
// stand for three buttons moving with their commands, and the layout coming
// back with the next window.
//
//===----------------------------------------------------------------------===//

#include "app/common/CommandIds.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/frame/Profile.h"
#include "document/KelvanorDoc.h"
#include "qtcommon/ToolbarCustomizeDialog.h"
#include "qtcommon/ToolbarCustomizer.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

/// A shown main window; the bars' customisation is forgotten at the end.
struct SCustomizedFrame {
  CKelvanorDoc doc;
  std::unique_ptr<CMainFrame> frame;
  SCustomizedFrame() {
    doc.OnNewDocument();
    frame = std::make_unique<CMainFrame>(doc);
    frame->showNormal();
    frame->resize(1600, 900);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QCoreApplication::processEvents();
  }
  CToolbarCustomizer &Customizer() { return frame->Customizer(); }
  /// The position of \p id on bar \p bar, -1 when it is not there.
  int PositionOf(size_t bar, int id) {
    const std::vector<int> &buttons = Customizer().Layout().Bar(bar).buttons;
    auto found = std::find(buttons.begin(), buttons.end(), id);
    return found == buttons.end() ? -1 : int(found - buttons.begin());
  }
};

/// Runs the event loop until \p condition holds (true) or 10 s passed.
bool CustomizedBarsUntil(const std::function<bool()> &condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 10000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void ForgetCustomisation() {
  OpenProfile()->remove("Toolbars");
}

class ToolbarCustomizeFrameTest : public ::testing::Test {
protected:
  ToolbarCustomizeFrameTest() { ForgetCustomisation(); }
  ~ToolbarCustomizeFrameTest() override { ForgetCustomisation(); }
};

TEST_F(ToolbarCustomizeFrameTest, CustomizeIsReachedFromTheViewMenuAndTheBarsContextMenu) {
  SCustomizedFrame f;
  QAction *customize = f.frame->Action(cmd::kCustomize);
  ASSERT_NE(customize, nullptr);
  EXPECT_EQ(customize->text(), "Customize...");
  // View > "Toolbars and Docking Windows" lists the bars, then "Customize...".
  QMenu *view = f.frame->menuBar()->actions()[2]->menu();
  QMenu *bars = nullptr;
  for (QAction *action : view->actions())
    if (action->menu() && action->text() == "&Toolbars and Docking Windows")
      bars = action->menu();
  ASSERT_NE(bars, nullptr);
  Q_EMIT bars->aboutToShow();
  ASSERT_FALSE(bars->actions().isEmpty());
  EXPECT_EQ(bars->actions().last(), customize);
  EXPECT_TRUE(customize->isEnabled());
  std::unique_ptr<QMenu> context(static_cast<QMainWindow &>(*f.frame).createPopupMenu());
  EXPECT_EQ(context->actions().last(), customize);

  customize->trigger();
  CToolbarCustomizeDialog *dialog = f.Customizer().Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  CheckWindowLook(dialog, "app_customize.png");
  dialog->close();
}

TEST_F(ToolbarCustomizeFrameTest, ABoxMovesWithItsCommandAndTheLayoutIsKept) {
  {
    SCustomizedFrame f;
    const size_t operate = kToolbarOperate;
    const int relation = f.PositionOf(operate, cmd::kRelationCombo);
    ASSERT_GE(relation, 0);
    const int mine = f.Customizer().CreateUserBar("Mine");
    ASSERT_EQ(mine, kToolbarCount);
    ASSERT_TRUE(f.Customizer().MoveButton(operate, size_t(relation), size_t(mine), 0));
    ASSERT_TRUE(f.Customizer().InsertButton(size_t(mine), 1, cmd::kZoomIn));
    QToolBar *user = f.Customizer().Bar(size_t(mine));
    EXPECT_EQ(f.frame->RelationCombo()->parentWidget(), user);
    EXPECT_TRUE(CustomizedBarsUntil([&] { return f.frame->RelationCombo()->isVisible(); }));
    // The user's bar is listed with the program's.
    std::unique_ptr<QMenu> context(static_cast<QMainWindow &>(*f.frame).createPopupMenu());
    EXPECT_TRUE(context->actions().contains(user->toggleViewAction()));
    f.frame->SaveBarState();
  }
  {
    SCustomizedFrame f;
    ASSERT_EQ(f.Customizer().Layout().Count(), size_t(kToolbarCount) + 1);
    QToolBar *user = f.Customizer().Bar(kToolbarCount);
    EXPECT_EQ(user->windowTitle(), "Mine");
    EXPECT_EQ(f.Customizer().Layout().Bar(kToolbarCount).buttons,
              (std::vector<int>{cmd::kRelationCombo, cmd::kZoomIn}));
    EXPECT_EQ(f.frame->RelationCombo()->parentWidget(), user);
    EXPECT_EQ(f.PositionOf(kToolbarOperate, cmd::kRelationCombo), -1);
    // Reset puts the box back on its bar; the user's bar keeps the command.
    f.Customizer().ResetAll();
    EXPECT_GE(f.PositionOf(kToolbarOperate, cmd::kRelationCombo), 0);
    EXPECT_EQ(f.frame->RelationCombo()->parentWidget(), f.frame->Toolbar(kToolbarOperate));
    EXPECT_TRUE(CustomizedBarsUntil([&] { return f.frame->RelationCombo()->isVisible(); }));
  }
}

} // namespace
