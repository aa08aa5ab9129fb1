//===- ReceivePacer.h - Peers read within their share of time ---*- C++ -*-===//
//
// CReceivePacer keeps the reading of the peers' connections within the
// GUI thread's budget for them (CReceiveBudget). A connection asks it how
// long it may handle frames before it reads, and tells it how long it took.
// One whose share of the period is spent stops being watched for reading
// until the period ends: its bytes wait in its socket (and in the
// connection, when the share ran out in the middle of what was read), the
// peer's sends wait for room, and nothing is lost. A timer descriptor, which
// the socket notifier watches like a socket, ends the period: the waiting
// connections are watched again, and those that hold bytes already read go
// on with them.
//
// Everything here runs on the GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/ReceiveBudget.h"
#include "weblink/SocketNotifier.h"

#include <cstdint>
#include <vector>

class CKelvanorClient;

/// Paces the reading of the connections (see the file comment).
class CReceivePacer final : public ISocketEventSink {
public:
  CReceivePacer();
  ~CReceivePacer() override;
  CReceivePacer(const CReceivePacer &) = delete;
  CReceivePacer &operator=(const CReceivePacer &) = delete;

  /// Watches the timer on the installed socket notifier. False when there
  /// is none, or no timer.
  bool Start();
  /// Stops watching the timer. The connections forget it first.
  void Stop();

  /// How long \p client may handle frames from \p nowUs on (steady clock,
  /// microseconds); 0 when its share is spent, and it waits for the next
  /// period then; INT64_MAX, unpaced, while the timer is not watched.
  int64_t GetAllowance(CKelvanorClient *client, int64_t nowUs);
  /// Books \p spentUs to \p client at \p nowUs; when its share is spent, it
  /// is read no more until the period ends.
  void Charge(CKelvanorClient *client, int64_t spentUs, int64_t nowUs);
  /// Whether \p client waits for the next period.
  bool IsWaiting(const CKelvanorClient *client) const;
  /// Forgets \p client, which is being deleted.
  void Forget(CKelvanorClient *client);
  /// Sets the time all peers together may take in a period (default
  /// CReceiveBudget::kBudgetUs; tests make it smaller).
  void SetBudget(int64_t budgetUs) { m_budget = CReceiveBudget(budgetUs); }
  /// How often a connection has had to wait for a period's end so far.
  uint64_t GetWaitCount() const { return m_waitCount; }

  /// The steady clock in microseconds.
  static int64_t NowUs();

  // ISocketEventSink: the timer.
  void OnSocketReadable() override;
  void OnSocketWritable() override {}

private:
  /// Stops reading \p client until the period of \p nowUs ends.
  void Hold(CKelvanorClient *client, int64_t nowUs);
  /// Watches every waiting connection again.
  void ReleaseAll();

  CReceiveBudget m_budget;
  std::vector<CKelvanorClient *> m_waiting;
  int m_timerFd = -1;
  bool m_watched = false;
  uint64_t m_waitCount = 0;
};
