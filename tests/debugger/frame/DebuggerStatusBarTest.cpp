//===- DebuggerStatusBarTest.cpp - The debugger's status bar panes --------===//
//
// The panes of the main window's status bar: the message pane, the
// connection pane and the lock-key panes, in this order. Offscreen the
// desktop does not tell the lock keys' state and their panes stay hidden;
// on an X server of the test's own (RunDebuggerLockKeyChild in a child
// process) they follow the keys.
//
//===----------------------------------------------------------------------===//

#include "debugger/frame/MainFrame.h"
#include "qtcommon/LockKeyPanes.h"
#include "tests/debugger/DebuggerTestSupport.h"
#include "tests/qtsupport/LockKeysOnXServer.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr ELockKey kDebuggerLockKeys[] = {LK_CAPS, LK_NUM, LK_SCROLL};

} // namespace

int RunDebuggerLockKeyChild() {
  CMainFrame frame;
  frame.show();
  std::vector<LockKeyPane> panes;
  for (ELockKey key : kDebuggerLockKeys)
    panes.emplace_back(key, frame.LockKeyPane(key));
  return CheckLockKeyPanesFollow(panes);
}

namespace {

TEST(DebuggerStatusBarTest, MessageConnectionAndLockKeyPanesStandInOrder) {
  CMainFrame frame;
  // As wide as the window opens on a screen that leaves it room.
  frame.resize(1000, 720);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QStatusBar *bar = frame.statusBar();
  std::vector<QLabel *> panes = {frame.ConnectionPane()};
  for (ELockKey key : kDebuggerLockKeys) {
    QLabel *pane = frame.LockKeyPane(key);
    ASSERT_NE(pane, nullptr) << CLockKeyPanes::PaneText(key);
    EXPECT_EQ(pane->parentWidget(), bar);
    // The offscreen desktop does not tell the keys' state.
    EXPECT_TRUE(pane->isHidden()) << CLockKeyPanes::PaneText(key);
    EXPECT_TRUE(pane->text().isEmpty()) << CLockKeyPanes::PaneText(key);
    pane->show();
    pane->setText(CLockKeyPanes::PaneText(key));
    panes.push_back(pane);
  }
  // Shown, each pane stands right of the one before; the bar's message
  // takes the room left of them all.
  bar->showMessage("Ready");
  QApplication::processEvents();
  int lastRight = -1;
  for (QLabel *pane : panes) {
    const std::string name = pane->objectName().toStdString();
    EXPECT_GT(pane->geometry().left(), lastRight) << name;
    EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text()))
        << name;
    lastRight = pane->geometry().right();
  }
  EXPECT_EQ(bar->currentMessage(), "Ready");
  EXPECT_GT(frame.ConnectionPane()->geometry().left(), bar->width() / 2);
}

TEST(DebuggerStatusBarTest, LockKeyPanesFollowTheKeysSetThroughTheXServer) {
  RunChildOnOwnXServer("--lock-key-child");
}

} // namespace
