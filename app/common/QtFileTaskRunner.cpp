//===- QtFileTaskRunner.cpp - Net file reads and writes with progress -----===//

#include "app/common/QtFileTaskRunner.h"

#include "qtcommon/MessagePump.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

/// The progress bar's steps for a read of known size: the parts of the
/// whole work, of which reading the bytes is only the first share.
constexpr int kSteps = int(CFileProgress::kWholeWork);
/// How often the dialog shows the progress.
constexpr int kTickMs = 50;

/// The progress dialog: a stoppable task stops at Cancel, Escape or the
/// window's close button; another one cannot be closed.
class CFileTaskDialog : public QProgressDialog {
public:
  CFileTaskDialog(const SFileTask &task, CFileProgress &progress, QWidget *parent)
      : QProgressDialog(parent), m_task(task), m_progress(progress) {
    setObjectName(CQtFileTaskRunner::kDialogName);
    setWindowTitle(!task.work.empty() ? QString::fromStdString(task.work)
                   : task.reading     ? QString("Open")
                                      : QString("Save"));
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    if (task.stoppable)
      setCancelButtonText("Cancel");
    else
      setCancelButton(nullptr);
    // Cancel asks the work to stop; the dialog stays (modal) until it has.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    connect(this, &QProgressDialog::canceled, this, [this] { Stop(); });
    // A file of unknown size shows a busy bar.
    setRange(0, task.size > 0 ? kSteps : 0);
    Show(0);
  }

  void Show(uint64_t done) {
    if (m_task.size > 0)
      setValue(int(std::min<uint32_t>(kSteps, m_progress.GetWorkDone())));
    setLabelText(m_progress.IsStopRequested() ? QString("Cancelling...")
                                              : CQtFileTaskRunner::ProgressText(m_task, done));
  }

  void reject() override { Stop(); }

protected:
  void closeEvent(QCloseEvent *event) override {
    event->ignore();
    Stop();
  }

private:
  void Stop() {
    if (!m_task.stoppable)
      return;
    m_progress.RequestStop();
    Show(m_progress.GetDone());
  }

  const SFileTask &m_task;
  CFileProgress &m_progress;
};

/// Emits Finished when the work is over, however it ends.
struct SFinishSignal {
  CQtFileTaskRunner &runner;
  ~SFinishSignal() { Q_EMIT runner.Finished(); }
};

} // namespace

CQtFileTaskRunner::CQtFileTaskRunner(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window) {}

QString CQtFileTaskRunner::ProgressText(const SFileTask &task, uint64_t done) {
  const QLocale locale;
  const auto size = [&](uint64_t bytes) {
    return locale.formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
  };
  if (!task.work.empty())
    return QString("%1: changing the net's values...").arg(QString::fromStdString(task.work));
  const QString name = QFileInfo(QString::fromStdString(task.path)).fileName();
  if (task.reading)
    return QString("Opening %1 (%2)...").arg(name, size(task.size));
  return QString("Saving %1: %2 written...").arg(name, size(done));
}

void CQtFileTaskRunner::Run(const SFileTask &task, CFileProgress &progress,
                            const std::function<void()> &work,
                            const std::function<void()> &finish) {
  Q_EMIT Started();
  const SFinishSignal finished{*this};
  const CMessagePump::CHold hold;
  std::atomic<bool> done{false};
  // The work's end wakes the loop below at once.
  QObject waker;
  std::thread worker([&] {
    work();
    done.store(true);
    QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
  });
  QTimer tick;
  tick.start(kTickMs);
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<CFileTaskDialog> dialog;
  while (!done.load()) {
    if (!dialog && clock.elapsed() >= (task.work.empty() ? kDialogDelayMs : kWorkDialogDelayMs)) {
      dialog = std::make_unique<CFileTaskDialog>(task, progress, m_window);
      dialog->show();
    }
    if (dialog)
      dialog->Show(progress.GetDone());
    // Until the modal dialog takes the user's input, the input waits.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
    if (!dialog)
      flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
  }
  worker.join();
  // The wake-up may still be queued for the waker that goes now.
  QCoreApplication::removePostedEvents(&waker);
  if (!finish)
    return;
  // The finish holds this thread: the dialog shows where the work stands
  // before it, and is closed after it.
  if (dialog) {
    dialog->Show(progress.GetDone());
    dialog->repaint();
  }
  finish();
}
