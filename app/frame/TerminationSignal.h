//===- TerminationSignal.h - Ending the program on SIGTERM ------*- C++ -*-===//
//
// A desktop session (or a user's kill) asks a program to end with SIGTERM or
// SIGINT; the closing terminal of a run started from it sends SIGHUP.
// CatchTerminationSignals takes the three from the first moments of the
// program's start on and keeps each until CTerminationSignal turns it into a
// call on the GUI thread, so that the program ends as if its main window had
// been closed: the settings are saved and the document is closed in order.
// A signal that a parent left ignored (SIGHUP under nohup, SIGINT of a
// background job) stays ignored; SIGTERM is always taken.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

/// Takes SIGTERM, SIGINT and SIGHUP from now on; each is kept until a
/// CTerminationSignal hands it on. Call it first in main; later calls do
/// nothing.
void CatchTerminationSignals();

/// Calls a function on the GUI thread when SIGTERM, SIGINT or SIGHUP arrives
/// (also for one that came before this object was made). One object at a
/// time.
class CTerminationSignal : public QObject {
  Q_OBJECT

public:
  explicit CTerminationSignal(std::function<void()> onSignal, QObject *parent = nullptr);
  /// Puts the default signal handling back.
  ~CTerminationSignal() override;

private:
  void OnReadable();

  std::function<void()> m_onSignal;
  QSocketNotifier *m_notifier = nullptr;
};
