//===- Delay.h - The script timer's one-shot delay ---------------*- C++ -*-===//
//
// CDelay waits a given number of milliseconds on a worker thread of its own
// and then posts WM_APP_TIMER_EXPIRED to the main program's view, unless it is
// cancelled first. The script timer starts it, the view's handler of the
// message marks the timer expired, and closing the document cancels it. One
// process-wide instance exists (GetDelay).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "platform/Sync.h"

#include <cstdint>
#include <memory>
#include <thread>

class CMessageChannel;

/// A one-shot timer posting WM_APP_TIMER_EXPIRED (see the file comment).
///
/// At most one wait is pending at a time: Start cancels and joins the wait
/// in progress before it starts a new one, and a cancelled wait never posts.
/// Start, Cancel and the destructor belong to one thread (the GUI thread);
/// the wait itself runs on the delay's worker thread.
class CDelay : public CObject {
public:
  /// A delay that posts to \p channel; null: the process-wide channel to the
  /// main program's view (CMessageChannel::Default), looked up when posting.
  explicit CDelay(CMessageChannel *channel = nullptr);
  CDelay(const CDelay &) = delete;
  CDelay &operator=(const CDelay &) = delete;
  /// Cancels and joins a wait in progress (as Cancel).
  ~CDelay() override;

  /// Cancels and joins a wait in progress, then starts a new wait of \p ms
  /// milliseconds; when it runs out, WM_APP_TIMER_EXPIRED (both parameters 0)
  /// is posted. A delay of 0 posts at once; a negative delay counts as 0.
  /// \returns true; false only when the worker thread could not be created
  /// (no wait is pending then).
  bool Start(int32_t ms);

  /// Ends a wait in progress without posting: signals the cancel event and
  /// waits until the worker thread has ended. Nothing when no thread exists.
  void Cancel();

  /// Whether a worker thread exists (waiting, or ended and not yet joined by
  /// Start, Cancel or the destructor).
  bool HasThread() const { return m_thread != nullptr; }

  /// The delay of the current or last wait in milliseconds.
  int32_t GetDelay() const { return m_delayMs; }

private:
  /// The worker thread's body: waits on the cancel event for the stored
  /// delay and posts WM_APP_TIMER_EXPIRED when the wait runs out (at once for
  /// a delay of 0); posts nothing when cancelled. Returns 0.
  unsigned DelayThreadProc();

  /// The receiver's channel; null for the default one.
  CMessageChannel *m_channel;
  /// The thread of the current or last wait; kept after it ends until the
  /// next Start, Cancel or the destruction.
  std::unique_ptr<std::thread> m_thread;
  /// The time the next wait lasts (written by Start before the thread runs).
  int32_t m_delayMs = 0;
  /// Wakes a waiting thread early: auto reset, initially not set.
  CEvent m_cancelEvent{CEvent::autoReset, false};
};

/// The process-wide delay, created on first use and living until the program
/// ends; it posts to CMessageChannel::Default().
CDelay &GetDelay();
