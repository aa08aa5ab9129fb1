//===- StandbyNoticeTest.cpp - The notice of a failed standby suppression -===//
//
// Without a login manager every run's standby request fails: the user is
// told once in the program's run, in a box that blocks no window.
//
//===----------------------------------------------------------------------===//

#include "app/frame/LogindStandbyInhibitor.h"
#include "app/frame/StandbyNotice.h"
#include "training/System.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>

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
  EXPECT_EQ(box->text(),
            "The standby suppression could not be activated for: Kelvanor Teach Process running");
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
