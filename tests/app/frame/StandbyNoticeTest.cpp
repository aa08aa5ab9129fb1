//===- StandbyNoticeTest.cpp - The notice of a failed standby suppression -===//
//
// Without a login manager every run's standby request fails: the user is
// told once in the program's run, in a box that blocks no window.
//
//===----------------------------------------------------------------------===//

#include "app/frame/LogindStandbyInhibitor.h"
#include "app/frame/StandbyNotice.h"
#include "training/System.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace {

/// Runs \p call on a thread of its own, as the runs do; the event loop
/// turns until it has come back.
bool OnRunThread(const std::function<bool()> &call) {
  std::future<bool> result = std::async(std::launch::async, call);
  QElapsedTimer timer;
  timer.start();
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
         timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return result.get();
}

TEST(StandbyNoticeTest, FailuresOfEveryRunGiveOneBoxThatBlocksNoWindow) {
  QMainWindow frame;
  frame.show();
  CStandbyNotice notice([&frame]() -> QWidget * { return &frame; }, {});
  // No bus at all: every request fails.
  CLogindStandbyInhibitor inhibitor([&notice](const QString &text) { notice.Tell(text); },
                                    QString("unix:path=/nonexistent/kelvanor-bus"));
  // The first teach run, then the first think run (each of its own
  // suppression settings, so that each reports its failure).
  for (int activity : {SA_TEACH, SA_THINK, SA_SCRIPT}) {
    CSystem system;
    system.SetInhibitor(&inhibitor);
    EXPECT_FALSE(OnRunThread([&] { return system.ApplyStandbySuppression(activity); }));
  }
  QElapsedTimer timer;
  timer.start();
  while (!notice.Box() && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Whatever else is queued is delivered before the boxes are counted.
  QCoreApplication::processEvents();
  QMessageBox *box = notice.Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(frame.findChildren<QMessageBox *>().size(), 1);
  // What failed, and why.
  EXPECT_TRUE(box->text().startsWith(
      "The standby suppression could not be activated for: Kelvanor Teach Process running\n\n"
      "The system bus cannot be reached"))
      << box->text().toStdString();
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  box->close();
  QCoreApplication::processEvents();
  // Closed, it does not come back for later runs.
  notice.Tell("again");
  EXPECT_EQ(notice.Box(), nullptr);
}

/// Whether the window system's focus is on \p widget's window, within a
/// few seconds.
bool GetsTheFocus(QWidget *widget) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 5000) {
    if (widget && widget->windowHandle() && QGuiApplication::focusWindow() == widget->windowHandle())
      return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return false;
}

TEST(StandbyNoticeTest, TheNoticeTakesTheFocusAndEscapeClosesIt) {
  QMainWindow frame;
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(GetsTheFocus(&frame));
  CStandbyNotice notice([&frame]() -> QWidget * { return &frame; }, {});
  notice.Tell("The standby suppression could not be activated for: Kelvanor Teach Process running");
  QPointer<QMessageBox> box = notice.Box();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(GetsTheFocus(box.data())) << "the main window kept the focus";
  // The key goes where the window system sends it: to the focus window.
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(!box || !box->isVisible()) << "Escape did not close the notice";
}

TEST(StandbyNoticeTest, ANoticeBesideAModalBoxTakesTheFocusOnceTheBoxIsGone) {
  // The notice comes while the teach report (a modal box) is open: when
  // that box is answered, the focus goes to the notice, not back to the
  // main window, so that Escape closes it (and Enter does not run a
  // command of the main window).
  QMainWindow frame;
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(GetsTheFocus(&frame));
  CStandbyNotice notice([&frame]() -> QWidget * { return &frame; }, {});
  QPointer<QMessageBox> box;
  AnswerNextDialog([&](QWidget *report) {
    notice.Tell("The standby suppression could not be activated for: Kelvanor Teach Process running");
    box = notice.Box();
    QApplication::processEvents();
    report->close();
  });
  QMessageBox report(QMessageBox::Information, "Kelvanor", "Teaching done.", QMessageBox::Ok, &frame);
  // As the box goes, the desktop gives the focus back to the main window.
  QObject::connect(&report, &QDialog::finished, &frame, [&frame] { frame.activateWindow(); });
  report.exec();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(GetsTheFocus(box.data())) << "the main window took the focus back";
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(!box || !box->isVisible()) << "Escape did not close the notice";
}

TEST(StandbyNoticeTest, WhileNobodyWatchesTheNoticeIsANote) {
  QStringList notes;
  CStandbyNotice notice([]() -> QWidget * { return nullptr; }, [&notes](const QString &text) {
    notes.push_back(text);
    return true;
  });
  notice.Tell("first");
  notice.Tell("second");
  EXPECT_EQ(notes, QStringList{"first"});
  EXPECT_EQ(notice.Box(), nullptr);
  EXPECT_TRUE(notice.IsTold());
}

} // namespace
