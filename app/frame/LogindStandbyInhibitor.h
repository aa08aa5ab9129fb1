//===- LogindStandbyInhibitor.h - Standby locks from the login manager -*- C++ -*-===//
//
// CLogindStandbyInhibitor takes the standby locks of the runs from the login
// manager (systemd-logind) over D-Bus: the manager's Inhibit call with
// "sleep" (or "sleep:idle" when the display must stay on as well), the
// program's name, the activity's name and the mode "block". The call
// answers with a file descriptor that holds the lock until it is closed;
// Release closes it. Without a system bus or a login manager, or when the
// manager refuses, the request fails and says which.
//
// Failures are shown on the GUI thread through the presenter given to the
// constructor. The members may be called from any thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/StandbyInhibitor.h"

#include <QDBusUnixFileDescriptor>
#include <QString>

#include <functional>
#include <map>
#include <mutex>

/// Standby locks through the login manager's D-Bus interface.
class CLogindStandbyInhibitor : public IStandbyInhibitor {
public:
  /// Shows a failure text to the user (called on the GUI thread).
  using FailurePresenter = std::function<void(const QString &text)>;

  /// Uses the system bus, or the bus at \p busAddress when it is not empty.
  explicit CLogindStandbyInhibitor(FailurePresenter presenter, QString busAddress = {});
  ~CLogindStandbyInhibitor() override;
  CLogindStandbyInhibitor(const CLogindStandbyInhibitor &) = delete;
  CLogindStandbyInhibitor &operator=(const CLogindStandbyInhibitor &) = delete;

  bool Inhibit(int activity, bool display, const std::string &why, std::string &failure) override;
  void Release(int activity) override;
  void ReportFailure(const std::string &text) override;

  /// How long the login manager may take to answer (ms).
  static constexpr int kCallTimeoutMs = 5000;

private:
  FailurePresenter m_presenter;
  QString m_busAddress;
  /// The name of this object's bus connection.
  QString m_connectionName;
  std::mutex m_lock;
  /// The lock of each activity that holds one.
  std::map<int, QDBusUnixFileDescriptor> m_locks;
};
