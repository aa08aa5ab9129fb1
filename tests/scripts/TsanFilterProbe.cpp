// A Qt program with four planted data races of its own code, each reached
// from Qt: an event handler, a timer slot and a QThread's run(). Under
// ThreadSanitizer, scripts/tsan_filter.py must count all four as ours, so
// that what the filter lets ThreadSanitizer ignore inside Qt never hides a
// race in code Qt calls. One race is between two functions Qt calls on both
// sides (a QThread's run() and a timer slot): both stacks hold Qt's frames
// below ours. Nothing orders the planted accesses: every write below comes
// after the last hand-over between the two threads involved.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int g_readByEvent = 0;
int g_readBySlot = 0;
int g_writtenByQThread = 0;
int g_writtenForTimer = 0;

/// Ends the event loop once both the event and the slot have run (main
/// thread only).
void Handled() {
  static int handled = 0;
  if (++handled == 2)
    QCoreApplication::quit();
}

/// Reads g_readByEvent in an event posted from the other thread.
class CReceiver : public QObject {
public:
  bool event(QEvent *event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    std::printf("event: %d\n", g_readByEvent);
    Handled();
    return true;
  }
};

/// Writes g_writtenByQThread and g_writtenForTimer on a thread Qt starts.
class CWriter : public QThread {
  void run() override {
    g_writtenByQThread = 1;
    g_writtenForTimer = 1;
    msleep(200);
  }
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  CReceiver receiver;
  CWriter writer;
  writer.start();
  std::thread ours([&receiver] {
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    g_readByEvent = 1;
    g_readBySlot = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("thread: %d\n", g_writtenByQThread);
  });
  QTimer::singleShot(150, &receiver, [] {
    std::printf("slot: %d %d\n", g_readBySlot, g_writtenForTimer);
    Handled();
  });
  QTimer::singleShot(20000, &app, &QCoreApplication::quit); // should the event never come
  const int status = app.exec();
  ours.join();
  writer.wait();
  return status;
}
