//===- WeblinkSyncWait.h - Waiting for the WebLink peers' sync --*- C++ -*-===//
//
// The think and teach runs wait after a step until every WebLink peer that
// provides synchronisation has acknowledged it. The server signals the run's
// event when the last acknowledgement arrives, and also when a connection
// drops (a lost peer owes nothing any more). The wait therefore re-checks the
// completion after every signal and every round: a signal that leaves the
// sync incomplete (one of several peers lost) only clears the event, and a
// lost peer delays the step by one round at most.
//
// A peer that lets a whole wait run out (a stopped or stuck process) is told
// to the server (IWeblinkServerPort::OnWaitRanOut), which waits for it no
// more until it sends something: a frozen peer costs a run one wait, not one
// wait per step.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Sync.h"
#include "training/TeachRunState.h"

/// Waits on the manual-reset \p event for at most \p rounds rounds of
/// \p roundMs milliseconds until \p complete() holds; ends early when
/// \p stop() holds. \returns whether the sync completed.
template <typename Complete, typename Stop>
bool WaitForWeblinkSyncRounds(CEvent &event, int rounds, unsigned roundMs, Complete complete,
                              Stop stop) {
  for (int round = 0; round < rounds; ++round) {
    if (complete())
      return true;
    if (stop())
      return false;
    // Cleared before the next check: a signal that comes after it is seen
    // by that check or by the next wait.
    if (event.Wait(roundMs))
      event.Reset();
  }
  return complete();
}

/// The runs' wait for the WebLink peers: at most kWeblinkWaitRounds rounds
/// of g_weblinkWaitRoundMs (see WaitForWeblinkSyncRounds). A wait that ran
/// out without a stop is reported to \p port as \p wait.
template <typename Complete, typename Stop>
bool WaitForWeblinkPeers(CEvent &event, IWeblinkServerPort &port, EWeblinkWait wait,
                         Complete complete, Stop stop) {
  if (WaitForWeblinkSyncRounds(event, kWeblinkWaitRounds, g_weblinkWaitRoundMs.load(), complete,
                               stop))
    return true;
  if (!stop())
    port.OnWaitRanOut(wait);
  return false;
}
