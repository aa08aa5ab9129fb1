//===- QtFileTaskRunnerTest.cpp - Net file reads and writes with progress -===//

#include "app/common/QtFileTaskRunner.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "document/DocTestSupport.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/FileBytes.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// A shown window that counts the paints that happen while \p busy says so.
class CPaintCounter : public QWidget {
public:
  explicit CPaintCounter(std::function<bool()> busy) : m_busy(std::move(busy)) {
    resize(200, 100);
  }
  int m_busyPaints = 0;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (m_busy())
      ++m_busyPaints;
  }

private:
  std::function<bool()> m_busy;
};

/// The progress dialog while one is shown.
QProgressDialog *ShownProgressDialog() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->objectName() == CQtFileTaskRunner::kDialogName && widget->isVisible())
      return qobject_cast<QProgressDialog *>(widget);
  return nullptr;
}

/// Waits on the calling thread, at most \p limit, for \p done.
bool WaitOnThread(const std::function<bool()> &done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class QtFileTaskRunnerTest : public doctest::DocumentTest {
protected:
  /// A dense two-layer net of \p inputs x \p outputs links, linked without
  /// the checks of single edits.
  void BuildDenseNet(int inputs, int outputs) {
    CNetBuilder build(Net());
    std::vector<CNeuron *> sources, targets;
    for (int i = 0; i < inputs; ++i)
      sources.push_back(build.Neuron(NT_INPUT, "i" + std::to_string(i), CPoint(100 + 10 * i, 100)));
    for (int i = 0; i < outputs; ++i)
      targets.push_back(build.Neuron(NT_OUTPUT, "o" + std::to_string(i), CPoint(100 + 10 * i, 900)));
    double weight = 0.25;
    for (CNeuron *source : sources)
      for (CNeuron *target : targets) {
        auto *link = new CLink;
        link->SetOwnWeight(weight = -weight * 1.001);
        AttachNewLink(*source, *target, *link);
        Net().AddElement(link, false);
      }
  }
  std::string Path(const std::string &name) const { return (m_folder / name).string(); }
};

TEST_F(QtFileTaskRunnerTest, TheWindowPaintsDuringTheSaveOfAMillionLinks) {
  BuildDenseNet(1000, 1000);
  ASSERT_EQ(Net().GetLinks().size(), 1000000u);
  // The bytes a save on this thread writes (kept in memory: a second save of
  // 75 MB to the disk would only add its wait for the disk).
  CMemFile written;
  {
    CArchive ar(&written, CArchive::store);
    ASSERT_EQ(WriteNetFileTo(ar, Net(), Doc().m_grid, {}), ENetFileResult::ok);
    ar.Close();
  }

  CPaintCounter window([this] { return Doc().IsFileTaskRunning(); });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  CQtFileTaskRunner runner(&window);
  int started = 0, finished = 0;
  QObject::connect(&runner, &CQtFileTaskRunner::Started, [&] { ++started; });
  QObject::connect(&runner, &CQtFileTaskRunner::Finished, [&] { ++finished; });
  Doc().SetFileTaskRunner(&runner);
  // A timer that asks for a repaint: it fires, and the window paints, while
  // the net is written on the runner's thread.
  int busyTicks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!Doc().IsFileTaskRunning())
      return;
    ++busyTicks;
    window.update();
  });
  ticker.start(1);
  const bool saved = Doc().OnSaveDocument(Path("runner.kvn"));
  ticker.stop();
  Doc().SetFileTaskRunner(nullptr);
  ASSERT_TRUE(saved);
  EXPECT_GT(busyTicks, 0) << "no timer fired during the save";
  EXPECT_GT(window.m_busyPaints, 0) << "the window did not paint during the save";
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(ReadFileBytes(Path("runner.kvn")) == written.GetData())
      << "the save on the runner's thread writes other bytes";
}

TEST_F(QtFileTaskRunnerTest, TheDialogShowsTheFileAndItsCancelStopsAnOpen) {
  QWidget window;
  window.show();
  CQtFileTaskRunner runner(&window);
  SFileTask task;
  task.reading = true;
  task.path = "/nets/big net.kvn";
  task.size = 5u << 20;
  task.stoppable = true;
  CFileProgress progress;
  QString shownText;
  bool cancelShown = false;
  bool clicked = false;
  // Cancel as soon as the dialog is there, once: until the work sees the stop
  // the dialog stays, now saying "Cancelling...".
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QProgressDialog *dialog = ShownProgressDialog();
    if (!dialog || clicked)
      return;
    clicked = true;
    shownText = dialog->labelText();
    QPushButton *cancel = dialog->findChild<QPushButton *>();
    cancelShown = cancel && cancel->isVisible();
    if (cancel)
      cancel->click();
  });
  user.start(10);
  bool stopSeen = false;
  runner.Run(task, progress, [&] {
    progress.AddDone(1u << 20);
    // The work goes on until the user cancels (or the test gives up).
    stopSeen = WaitOnThread([&] { return progress.IsStopRequested(); }, std::chrono::seconds(30));
  }, {});
  user.stop();
  EXPECT_TRUE(stopSeen) << "Cancel did not reach the work";
  EXPECT_TRUE(cancelShown);
  EXPECT_EQ(shownText, QString("Opening big net.kvn (5.0 MB)..."));
  EXPECT_EQ(ShownProgressDialog(), nullptr) << "the dialog outlives the work";
}

TEST_F(QtFileTaskRunnerTest, TheDialogShowsTheWorksShareAndStaysThroughTheFinish) {
  QWidget window;
  window.show();
  CQtFileTaskRunner runner(&window);
  SFileTask task;
  task.path = "/nets/big.kvn";
  task.size = 4u << 20;
  task.stoppable = true;
  CFileProgress progress;
  progress.PlanReading(task.size, 600);
  std::atomic<bool> dialogSeen{false};
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (ShownProgressDialog())
      dialogSeen = true;
  });
  user.start(10);
  int readValue = -1, finishValue = -1;
  bool shownInFinish = false;
  runner.Run(
      task, progress,
      [&] {
        // Every byte read is only the reading's share of the whole.
        progress.AddDone(task.size);
        WaitOnThread([&] { return dialogSeen.load(); }, std::chrono::seconds(30));
        readValue = int(progress.GetWorkDone());
        progress.ReachWork(900); // the elements are built
      },
      [&] {
        QProgressDialog *dialog = ShownProgressDialog();
        shownInFinish = dialog != nullptr;
        finishValue = dialog ? dialog->value() : -1;
        progress.ReachWork(CFileProgress::kWholeWork);
      });
  user.stop();
  EXPECT_TRUE(dialogSeen.load()) << "no dialog appeared";
  EXPECT_EQ(readValue, 600);
  EXPECT_TRUE(shownInFinish) << "the dialog went before the finish";
  EXPECT_EQ(finishValue, 900) << "the finish does not show where the work stands";
  EXPECT_EQ(ShownProgressDialog(), nullptr) << "the dialog outlives the finish";
}

TEST_F(QtFileTaskRunnerTest, ASaveCannotBeCancelled) {
  QWidget window;
  window.show();
  CQtFileTaskRunner runner(&window);
  SFileTask task;
  task.reading = false;
  task.path = "/nets/saved.kvn";
  CFileProgress progress;
  std::atomic<bool> release{false};
  bool hadCancel = true;
  QString shownText;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QProgressDialog *dialog = ShownProgressDialog();
    if (!dialog || release)
      return;
    hadCancel = dialog->findChild<QPushButton *>() != nullptr;
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    shownText = dialog->labelText();
    release = true;
  });
  user.start(10);
  bool stopped = true;
  runner.Run(task, progress, [&] {
    progress.AddDone(3u << 20);
    WaitOnThread([&] { return release.load(); }, std::chrono::seconds(30));
    stopped = progress.IsStopRequested();
  }, {});
  user.stop();
  EXPECT_TRUE(release.load()) << "no dialog appeared";
  EXPECT_FALSE(hadCancel);
  EXPECT_FALSE(stopped) << "Escape or closing stopped a save";
  EXPECT_EQ(shownText, QString("Saving saved.kvn: 3.0 MB written..."));
}

} // namespace
