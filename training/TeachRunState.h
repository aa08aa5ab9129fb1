//===- TeachRunState.h - Process-wide state of teach and think runs -*- C++ -*-===//
//
// The plain variables that the GUI thread, the teach thread, the think thread
// and the script thread share: the busy flags, the stop and exit requests, the
// step counts and wait times, the view options the runs read, and the events
// through which the threads and the first view hand over. They are atomics so
// that every thread may read and write them without a lock.
//
// The WebLink server's side of the runs (teach-sync and think-sync
// acknowledgements, the one-byte notices to subscribers) is reached through
// IWeblinkServerPort below; WebLink networking installs its implementation,
// until then the null port answers (every sync is complete, nothing is sent).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Sync.h"

#include <atomic>
#include <cstdint>

class CLesson;

//===----------------------------------------------------------------------===//
// Teach run
//===----------------------------------------------------------------------===//

/// No teach run is in progress on an existing teach thread (initially true).
extern std::atomic<bool> g_teachThreadIdle;
/// No teach thread exists (initially true).
extern std::atomic<bool> g_teachDisabled;
/// Ends the run after the current step; the thread then parks.
extern std::atomic<bool> g_teachStopRequest;
/// Ends the run and the teach thread.
extern std::atomic<bool> g_teachExitRequest;
/// Steps of the run; 0 = continuous.
extern std::atomic<uint32_t> g_teachStepsToRun;
/// Wait between two teach steps in ms (0 = none); the teachers also sleep this
/// long after every successful pattern step.
extern std::atomic<uint32_t> g_teachWaitTime;
/// Number of best-net capture series started.
extern std::atomic<int32_t> g_teachCaptureCount;
/// Stock slot of the current capture series; -1 = none.
extern std::atomic<int32_t> g_teachCaptureSlot;
/// The result code of the teach run that ended last (set before the run
/// reports idle), for callers that get no WM_APP_TEACH_DONE (no view).
extern std::atomic<int32_t> g_teachLastResult;
/// Lesson passes done by teaching (+1 per pass).
extern std::atomic<uint32_t> g_lessonRepCounter;
/// Counts steps run without a wait time.
extern std::atomic<uint32_t> g_teachSleepCounter;

/// The view's acknowledgement of a hand-shake view update (auto reset).
extern CEvent g_teachViewAckEvent;
/// The view's acknowledgement of drawn net error points (auto reset).
extern CEvent g_teachPointAckEvent;
/// Wakes the teach thread (auto reset).
extern CEvent g_teachResumeEvent;
/// Signalled at the end of every teach run (auto reset).
extern CEvent g_teachRunDoneEvent;

/// Held by the teach thread while a teach step (and the check of its
/// result) changes the net's values and structure, and by the think thread
/// while a think step does. A thread outside the runs that reads neuron
/// values or copies the net while a run may go on (a script's queries and
/// captures) takes it, and so reads between two steps. The runs never wait
/// for another thread without a time-out while they hold it, and never for
/// the GUI thread, which may be waiting for it (CRunStepPause; a worker
/// of a multi-threaded step does not hand-shake with the view). Lock order: this
/// lock, the document's element lock, the net lock.
extern CCriticalSection g_runStepLock;

/// Holds g_runStepLock on this thread for its life: a run's step.
class CRunStepHold {
public:
  CRunStepHold();
  ~CRunStepHold();
  CRunStepHold(const CRunStepHold &) = delete;
  CRunStepHold &operator=(const CRunStepHold &) = delete;
};

/// Whether another thread holds g_runStepLock now: a worker of a
/// multi-threaded step, whose teach thread holds it (a moment's answer).
bool IsRunStepHeldElsewhere();

/// How long one scripted call (IScriptedElementsPort) of a step may run
/// while a thread waits for the step's end (LockRunStepWithoutHanging)
/// before it counts as one that never returns (tests shorten it).
inline constexpr unsigned kStuckScriptedCallMs = 1000;
extern std::atomic<unsigned> g_stuckScriptedCallMs;
/// How long such a thread waits for the step's end once it has started the
/// abort of a stuck call, before it gives up (tests shorten it).
inline constexpr unsigned kStuckStepWaitMs = 10000;
extern std::atomic<unsigned> g_stuckStepWaitMs;

/// Takes g_runStepLock on a thread that must never wait without bound for a
/// run's thread (the window's thread, whose commands need the net between
/// two steps). It waits while the step goes on; when the step is held in a
/// scripted call that has not returned for g_stuckScriptedCallMs, that call
/// is aborted as a stop aborts it (StopRunningCalls: after the stop's grace,
/// and every scripted call of the run after it), so that the step ends.
/// \returns true with the lock held (once more), or false, holding nothing,
/// when the step still had not ended g_stuckStepWaitMs after that.
bool LockRunStepWithoutHanging();

/// g_runStepLock taken by LockRunStepWithoutHanging for the object's life.
class CRunStepWait {
public:
  CRunStepWait() : m_held(LockRunStepWithoutHanging()) {}
  ~CRunStepWait() {
    if (m_held)
      g_runStepLock.Unlock();
  }
  CRunStepWait(const CRunStepWait &) = delete;
  CRunStepWait &operator=(const CRunStepWait &) = delete;

  /// Whether the lock is held (the step ended).
  bool IsHeld() const { return m_held; }

private:
  bool m_held;
};

/// Lets go of the holds of g_runStepLock that this thread has through
/// CRunStepHold for its life, and takes them again at its end: a run's
/// wait in the middle of a step (for the view, the WebLink peers, its wait
/// time) never holds up a reader, and never the GUI thread that the wait
/// may be for. Nothing on a thread without a hold.
class CRunStepPause {
public:
  CRunStepPause();
  ~CRunStepPause();
  CRunStepPause(const CRunStepPause &) = delete;
  CRunStepPause &operator=(const CRunStepPause &) = delete;

private:
  int m_holds;
};

/// Sleeps \p ms without holding g_runStepLock (CRunStepPause), or until
/// \p stop is set or a stop of the teach run is requested
/// (IsTeachStopRequested), whichever comes first.
void SleepInRunStep(uint32_t ms, const std::atomic<bool> &stop);

/// Whether a stop or an exit of the teach run is requested.
inline bool IsTeachStopRequested() {
  return g_teachStopRequest.load() || g_teachExitRequest.load();
}

/// Whether a teach run is in progress (a teach thread exists and is not idle).
inline bool IsTeachRunning() { return !g_teachThreadIdle.load() && !g_teachDisabled.load(); }

//===----------------------------------------------------------------------===//
// Think run
//===----------------------------------------------------------------------===//

/// No think run is in progress on an existing think thread (initially true).
extern std::atomic<bool> g_thinkThreadIdle;
/// No think thread exists (initially true).
extern std::atomic<bool> g_thinkDisabled;
/// Ends the think run after the current step; the thread parks.
extern std::atomic<bool> g_thinkStopRequest;
/// Ends the think run and the think thread.
extern std::atomic<bool> g_thinkExitRequest;
/// A fixed-count think run, and its step count.
extern std::atomic<bool> g_thinkFixedSteps;
extern std::atomic<uint32_t> g_thinkStepsToRun;
/// A think run over a lesson, and whether it renames the winner neuron after
/// each pattern.
extern std::atomic<bool> g_thinkOnLesson;
extern std::atomic<bool> g_thinkNameWinners;
/// The lesson of a lesson run (not owned), its size, the next pattern, the
/// start pattern and the end-of-pass flag.
extern std::atomic<CLesson *> g_thinkLesson;
extern std::atomic<int64_t> g_thinkLessonSize;
extern std::atomic<int64_t> g_thinkPatternIndex;
extern std::atomic<int64_t> g_thinkStartPattern;
extern std::atomic<bool> g_thinkLessonDone;
/// Wait between two think steps in ms.
extern std::atomic<uint32_t> g_thinkWaitTime;
/// Wait for the WebLink think-sync acknowledgements after each think step.
extern std::atomic<bool> g_weblinkSyncDuringThink;

/// Wake-up, end of run and view acknowledgement of the think thread (auto
/// reset).
extern CEvent g_thinkResumeEvent;
extern CEvent g_thinkRunDoneEvent;
extern CEvent g_thinkViewAckEvent;
/// Signalled by the WebLink server when every think-sync subscriber has
/// acknowledged (manual reset).
extern CEvent g_thinkSyncEvent;

/// Whether a stop or an exit of the think run is requested.
inline bool IsThinkStopRequested() {
  return g_thinkStopRequest.load() || g_thinkExitRequest.load();
}

/// Whether a think run is in progress.
inline bool IsThinkRunning() { return !g_thinkThreadIdle.load() && !g_thinkDisabled.load(); }

//===----------------------------------------------------------------------===//
// Scripts and view options
//===----------------------------------------------------------------------===//

/// No script runs (initially true).
extern std::atomic<bool> g_scriptIdle;
/// The screen-update switch (initially true).
extern std::atomic<bool> g_screenUpdateEnabled;
/// View option "Update View during Teach" (initially true).
extern std::atomic<bool> g_updateViewDuringTeach;
/// View option "Update View during Think" (initially true).
extern std::atomic<bool> g_updateViewDuringThink;

/// Posts the view update of a teach run to the first view: nothing while the
/// screen update is off; WM_APP_UPDATE_VIEW with 3 (no hand-shake) while the
/// view is not updated during teaching; otherwise g_teachViewAckEvent is
/// reset and WM_APP_UPDATE_VIEW with 2 posted. \returns true when that
/// hand-shake was posted to a receiver (the caller then waits for the
/// acknowledgement), false in every other case.
bool PostTeachViewUpdate();

//===----------------------------------------------------------------------===//
// WebLink as the runs see it
//===----------------------------------------------------------------------===//

/// True while WebLink is off (initially true); every WebLink action of the
/// training and document code is skipped then.
extern std::atomic<bool> g_weblinkInactive;
/// Server operation allowed (from the settings file; initially true).
extern std::atomic<bool> g_serverOperationEnabled;
/// WebLink peers may start and stop think runs and think steps here
/// ("Enable Remote Think"; from the settings file; initially true).
extern std::atomic<bool> g_remoteThinkEnabled;

/// The one-byte notices the runs send to subscribed WebLink peers.
enum EWeblinkRunNotice : uint8_t {
  WRN_TEACH_SYNC = 5,
  WRN_TEACH_STARTED = 7,
  WRN_TEACH_STOPPED = 8,
  WRN_THINK_STARTED = 9,
  WRN_THINK_STOPPED = 10,
  WRN_THINK_START = 11,
  WRN_THINK_SYNC = 12,
};

/// The WebLink waits of the runs (a think step's or a teach step's sync,
/// the peers' step values) wait at most kWeblinkWaitRounds rounds of
/// g_weblinkWaitRoundMs milliseconds.
inline constexpr int kWeblinkWaitRounds = 10;
inline constexpr unsigned kWeblinkWaitRoundMs = 1000;
/// The length of one round of the WebLink waits (tests shorten it).
extern std::atomic<unsigned> g_weblinkWaitRoundMs;
/// The whole of one WebLink wait in milliseconds.
inline unsigned GetWeblinkWaitMs() { return kWeblinkWaitRounds * g_weblinkWaitRoundMs.load(); }

/// What a WebLink wait of a run waits for.
enum class EWeblinkWait : uint8_t { thinkSync, teachSync, stepValues };

/// The WebLink server publisher's operations that the teach and think runs
/// use. Every operation takes the server's lock itself; callers hold none.
class IWeblinkServerPort {
public:
  virtual ~IWeblinkServerPort() = default;

  /// Whether every teach-sync subscriber has acknowledged the step's sync
  /// (a peer that was not there when the sync went out owes nothing).
  virtual bool IsTeachSyncComplete() = 0;
  /// Whether every think-sync subscriber has acknowledged.
  virtual bool IsThinkSyncComplete() = 0;
  /// Clears every connection's teach-sync acknowledgement and resets the
  /// current teach-sync event.
  virtual void ResetTeachSyncAcks() = 0;
  /// Sets every connection's teach-sync acknowledgement (start of a run).
  virtual void SetAllTeachSyncAcks() = 0;
  /// Clears every connection's think-sync acknowledgement and resets the
  /// current think-sync event.
  virtual void ResetThinkSyncAcks() = 0;
  /// Makes \p event (not owned; null for none) the event the server signals
  /// when every teach-sync subscriber has acknowledged.
  virtual void SetTeachSyncEvent(CEvent *event) = 0;
  /// The same for the think-sync subscribers.
  virtual void SetThinkSyncEvent(CEvent *event) = 0;
  /// Stops signalling \p event, which its owner is about to delete: once
  /// this returns the server no longer touches it. Nothing when the server
  /// signals other events.
  virtual void ForgetSyncEvent(CEvent *event) = 0;
  /// Sends the one-byte \p notice (EWeblinkRunNotice) to every connection
  /// subscribed to it. WRN_TEACH_SYNC and WRN_THINK_SYNC are the step's
  /// sync: the step then waits for the peers present now.
  virtual void SendNotice(uint8_t notice) = 0;
  /// A whole \p wait ran out (not stopped): the peers it still waited for
  /// are not waited for again until they send something, and the user is
  /// told once about each of them.
  virtual void OnWaitRanOut(EWeblinkWait wait) = 0;
};

/// The port without WebLink: every sync is complete, nothing is sent.
class CNullWeblinkServerPort final : public IWeblinkServerPort {
public:
  bool IsTeachSyncComplete() override { return true; }
  bool IsThinkSyncComplete() override { return true; }
  void ResetTeachSyncAcks() override {}
  void SetAllTeachSyncAcks() override {}
  void ResetThinkSyncAcks() override {}
  void SetTeachSyncEvent(CEvent *) override {}
  void SetThinkSyncEvent(CEvent *) override {}
  void ForgetSyncEvent(CEvent *) override {}
  void SendNotice(uint8_t) override {}
  void OnWaitRanOut(EWeblinkWait) override {}
};

/// The installed server port, else the null port.
IWeblinkServerPort &GetWeblinkServerPort();
/// Installs \p port (not owned; it must outlive its use), or the null port
/// for null. Returns the port installed before (null for the null port).
IWeblinkServerPort *SetWeblinkServerPort(IWeblinkServerPort *port);

/// Whether WebLink is active (g_weblinkInactive clear).
inline bool IsWeblinkActive() { return !g_weblinkInactive.load(); }
