//===- TerminationSignal.h - Ending the program on SIGTERM ------*- C++ -*-===//
//
// A desktop session (or a user's kill) asks a program to end with SIGTERM or
// SIGINT. CTerminationSignal turns either signal into a call on the GUI
// thread, so that the program ends as if its main window had been closed:
// the settings are saved and the document is closed in order.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

/// Calls a function on the GUI thread when SIGTERM or SIGINT arrives. One
/// object at a time.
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
