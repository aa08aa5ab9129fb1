// Why remote script requests are kept back, as the main window tells it: the
// status bar and one box that holds nothing up, brought before the windows
// that came over it when a newer reason comes.

#include "app/scripting/RemoteScripting.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QMessageBox *NoticeBox(QMainWindow &window) {
  return window.findChild<QMessageBox *>("remoteRequestNotice", Qt::FindDirectChildrenOnly);
}

// The run a request starts opens its trace window over the box; the next
// reason must not stay behind it.
TEST(RemoteRequestNoticeTest, ANewerReasonBringsTheOpenBoxBeforeTheOtherWindows) {
  QMainWindow window;
  window.show();
  ShowRemoteRequestNotice(window, "first reason", true);
  QMessageBox *box = NoticeBox(window);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));

  QWidget over; // the trace window of the run
  over.show();
  over.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&over));

  ShowRemoteRequestNotice(window, "second reason", true);
  EXPECT_EQ(NoticeBox(window), box) << "one box at a time";
  EXPECT_EQ(box->text(), "second reason");
  EXPECT_EQ(window.statusBar()->currentMessage(), "second reason");
  EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << "the box stayed behind the other window";
}

// Once nothing keeps requests back, the box and the status bar say so no
// longer.
TEST(RemoteRequestNoticeTest, AGoneCauseClosesTheBoxAndLeavesTheStatusBar) {
  QMainWindow window;
  window.show();
  ShowRemoteRequestNotice(window, "a reason", true);
  QPointer<QMessageBox> box = NoticeBox(window);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  ShowRemoteRequestNotice(window, "", true);
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(box.isNull() || !box->isVisible());
}

// Nobody watches an unattended run: the status bar only.
TEST(RemoteRequestNoticeTest, WithoutSomeoneWatchingOnlyTheStatusBarTells) {
  QMainWindow window;
  ShowRemoteRequestNotice(window, "a reason", false);
  EXPECT_EQ(NoticeBox(window), nullptr);
  EXPECT_EQ(window.statusBar()->currentMessage(), "a reason");
}

} // namespace
