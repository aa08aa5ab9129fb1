//===- EventLoop.h - Waiting on Qt's event loop in the benchmarks -*- C++ -*-===//
//
// The benchmarks that drive the program's document and view wait for a run's
// end with the window's event loop running, as the program does.
//
//===----------------------------------------------------------------------===//

#ifndef KELVANOR_BENCH_EVENTLOOP_H
#define KELVANOR_BENCH_EVENTLOOP_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

/// Runs Qt's event loop until \p done holds, then once more for the repaints
/// the last messages asked for; false when \p done did not hold within
/// \p timeoutMs.
inline bool LoopUntil(const std::function<bool()> &done, qint64 timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  QCoreApplication::processEvents();
  return true;
}

#endif // KELVANOR_BENCH_EVENTLOOP_H
