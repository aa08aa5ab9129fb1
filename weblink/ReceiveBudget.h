//===- ReceiveBudget.h - The GUI thread's time for peers' frames -*- C++ -*-===//
//
// CReceiveBudget shares out how long the GUI thread may handle what peers
// send. Time is cut into periods of kPeriodUs; in each, the peers together
// may take kBudgetUs, a fifth of it, shared evenly among the peers read in
// the period (or in the period before, when more were read then). So one
// peer that floods valid frames takes at most a fifth of the thread, and
// twenty take no more than one; the window, the run threads that share the
// process's processor time and the other peers keep the rest.
//
// The budget only counts: each peer keeps its account (SAccount), the caller
// measures the time and stops reading a peer whose share is spent until
// the period ends (CReceivePacer). Times are microseconds of the steady
// clock, passed in, so the sharing can be followed without a clock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The GUI thread's time for received frames, shared among the peers (see
/// the file comment). GUI thread only.
class CReceiveBudget {
public:
  /// The length of a period, and the time all peers together may take in
  /// one, in microseconds.
  static constexpr int64_t kPeriodUs = 10000;
  static constexpr int64_t kBudgetUs = 2000;

  /// A budget of \p budgetUs per period (tests make it smaller).
  explicit CReceiveBudget(int64_t budgetUs = kBudgetUs) : m_budgetUs(budgetUs) {}

  /// What one peer has spent, and in which period.
  struct SAccount {
    int64_t period = -1;
    int64_t spentUs = 0;
  };

  /// How long the peer of \p account may still take in the period of
  /// \p nowUs; 0 when its share is spent.
  int64_t GetAllowance(SAccount &account, int64_t nowUs);
  /// Books \p spentUs to \p account. \returns whether its share of the
  /// period of \p nowUs is spent (the peer waits for the next period).
  bool Charge(SAccount &account, int64_t spentUs, int64_t nowUs);
  /// When the period of \p nowUs ends.
  static int64_t GetPeriodEnd(int64_t nowUs) { return (nowUs / kPeriodUs + 1) * kPeriodUs; }
  /// The peers read in the period of the last call so far.
  int GetReaderCount() const { return m_readers; }

private:
  /// Moves to the period of \p nowUs and opens \p account in it.
  void Enter(SAccount &account, int64_t nowUs);
  /// One peer's share of the current period.
  int64_t GetShare() const;

  int64_t m_budgetUs;
  int64_t m_period = -1;
  int m_readers = 0;
  int m_readersBefore = 0;
};
