//===- TeachRunState.cpp - Process-wide state of teach and think runs -----===//

#include "training/TeachRunState.h"

#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "training/ScriptedElements.h"

#include <chrono>
#include <new>
#include <optional>
#include <thread>

// Defines the shared flags, counters and events of the runs and implements the locking around one
// step. CRunStepHold takes g_runStepLock and counts its holds per thread; CRunStepPause reads that
// count to give up exactly those holds during a wait, as SleepInRunStep does.
// LockRunStepWithoutHanging polls the same lock from outside and can abort a scripted call that
// keeps a step from ending. The remaining functions swap the WebLink port and post view updates
// that may need an acknowledgement.
std::atomic<bool> g_teachThreadIdle{true};
std::atomic<bool> g_teachDisabled{true};
std::atomic<bool> g_teachStopRequest{false};
std::atomic<bool> g_teachExitRequest{false};
std::atomic<uint32_t> g_teachStepsToRun{0};
std::atomic<uint32_t> g_teachWaitTime{0};
std::atomic<int32_t> g_teachCaptureCount{0};
std::atomic<int32_t> g_teachCaptureSlot{-1};
std::atomic<int32_t> g_teachLastResult{0};
std::atomic<uint32_t> g_lessonRepCounter{0};
std::atomic<uint32_t> g_teachSleepCounter{0};

CEvent g_teachViewAckEvent{CEvent::autoReset};
CEvent g_teachPointAckEvent{CEvent::autoReset};
CEvent g_teachResumeEvent{CEvent::autoReset};
CEvent g_teachRunDoneEvent{CEvent::autoReset};
CCriticalSection g_runStepLock;

namespace {
/// How many CRunStepHold objects this thread has.
thread_local int t_runStepHolds = 0;
} // namespace

CRunStepHold::CRunStepHold() {
  g_runStepLock.Lock();
  ++t_runStepHolds;
}

CRunStepHold::~CRunStepHold() {
  --t_runStepHolds;
  g_runStepLock.Unlock();
}

// A hold of the calling thread answers at once; otherwise the lock is probed with TryLock and
// released again, so the caller never blocks.
bool IsRunStepHeldElsewhere() {
  if (t_runStepHolds > 0)
    return false;
  if (!g_runStepLock.TryLock())
    return true;
  g_runStepLock.Unlock();
  return false;
}

// Both limits are loaded again in each polling round, so a new value also applies to a wait
// already going on.
std::atomic<unsigned> g_stuckScriptedCallMs{kStuckScriptedCallMs};
std::atomic<unsigned> g_stuckStepWaitMs{kStuckStepWaitMs};

// A lock taken here is not counted in t_runStepHolds, so CRunStepPause does not release it; each
// true result needs one Unlock by the caller.
bool LockRunStepWithoutHanging() {
  if (g_runStepLock.TryLock())
    return true;
  using Clock = std::chrono::steady_clock;
  IScriptedElementsPort &scripted = GetScriptedElementsPort();
  uint64_t call = scripted.GetRunningCall();
  Clock::time_point callSeen = Clock::now();
  std::optional<Clock::time_point> abortStarted;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Tried before the time checks, so a step that ends just as a limit expires still counts as
    // success.
    if (g_runStepLock.TryLock())
      return true;
    const Clock::time_point now = Clock::now();
    // After the abort only the lock or g_stuckStepWaitMs ends the loop, and StopRunningCalls is
    // not called a second time.
    if (abortStarted) {
      if (now - *abortStarted >= std::chrono::milliseconds(g_stuckStepWaitMs.load()))
        return false;
      continue;
    }
    const uint64_t running = scripted.GetRunningCall();
    // A changed value means another call, which gets the full time again: if call 7 gives way to
    // call 8 after 600 ms, the default 1000 ms limit expires at about 1600 ms. With 0 no limit
    // runs.
    if (running != call) {
      call = running;
      callSeen = now;
    } else if (call != 0 &&
               now - callSeen >= std::chrono::milliseconds(g_stuckScriptedCallMs.load())) {
      scripted.StopRunningCalls();
      abortStarted = now;
    }
  }
}

// The lock is recursive, so two nested holds need two unlocks before another thread can enter. The
// saved count makes the destructor take back the same number.
CRunStepPause::CRunStepPause() : m_holds(t_runStepHolds) {
  for (int i = 0; i < m_holds; ++i)
    g_runStepLock.Unlock();
}

CRunStepPause::~CRunStepPause() {
  for (int i = 0; i < m_holds; ++i)
    g_runStepLock.Lock();
}

void SleepInRunStep(uint32_t ms, const std::atomic<bool> &stop) {
  CRunStepPause pause;
  // In short slices: a stop, an abort or the program's end does not wait
  // for the rest of a long pause (the teach speed is not limited).
  constexpr auto kSlice = std::chrono::milliseconds(10);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The last slice is cut to the time left, so 25 ms is slept as about 10, 10 and 5. With 0 ms the
  // loop is skipped, yet the pause still releases and retakes the lock.
  for (auto now = std::chrono::steady_clock::now(); now < end && !stop.load() && !IsTeachStopRequested();
       now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
}

std::atomic<bool> g_thinkThreadIdle{true};
std::atomic<bool> g_thinkDisabled{true};
std::atomic<bool> g_thinkStopRequest{false};
std::atomic<bool> g_thinkExitRequest{false};
std::atomic<bool> g_thinkFixedSteps{false};
std::atomic<uint32_t> g_thinkStepsToRun{0};
std::atomic<bool> g_thinkOnLesson{false};
std::atomic<bool> g_thinkNameWinners{false};
std::atomic<CLesson *> g_thinkLesson{nullptr};
std::atomic<int64_t> g_thinkLessonSize{0};
std::atomic<int64_t> g_thinkPatternIndex{0};
std::atomic<int64_t> g_thinkStartPattern{0};
std::atomic<bool> g_thinkLessonDone{false};
std::atomic<uint32_t> g_thinkWaitTime{0};
std::atomic<bool> g_weblinkSyncDuringThink{false};

CEvent g_thinkResumeEvent{CEvent::autoReset};
CEvent g_thinkRunDoneEvent{CEvent::autoReset};
CEvent g_thinkViewAckEvent{CEvent::autoReset};
CEvent g_thinkSyncEvent{CEvent::manualReset};

std::atomic<bool> g_scriptIdle{true};
std::atomic<bool> g_screenUpdateEnabled{true};
std::atomic<bool> g_updateViewDuringTeach{true};
std::atomic<bool> g_updateViewDuringThink{true};

std::atomic<bool> g_weblinkInactive{true};
std::atomic<bool> g_serverOperationEnabled{true};
std::atomic<bool> g_remoteThinkEnabled{true};
// GetWeblinkWaitMs multiplies this by kWeblinkWaitRounds: 10 rounds of 1000 ms give 10000 ms by
// default.
std::atomic<unsigned> g_weblinkWaitRoundMs{kWeblinkWaitRoundMs};

namespace {
std::atomic<IWeblinkServerPort *> g_weblinkServerPort{nullptr};
} // namespace

IWeblinkServerPort &GetWeblinkServerPort() {
  // Never destroyed, and no heap block either (a library unloaded would
  // leave it unreachable): teachers that go late in the program's end still
  // call it.
  alignas(CNullWeblinkServerPort) static unsigned char storage[sizeof(CNullWeblinkServerPort)];
  static CNullWeblinkServerPort &nullPort = *new (storage) CNullWeblinkServerPort;
  // The acquire load pairs with the exchange in SetWeblinkServerPort, so a thread that sees a new
  // port also sees its finished construction.
  IWeblinkServerPort *port = g_weblinkServerPort.load(std::memory_order_acquire);
  return port ? *port : nullPort;
}

IWeblinkServerPort *SetWeblinkServerPort(IWeblinkServerPort *port) {
  return g_weblinkServerPort.exchange(port, std::memory_order_acq_rel);
}

bool PostTeachViewUpdate() {
  if (!g_screenUpdateEnabled.load())
    return false;
  CMessageChannel &channel = CMessageChannel::Default();
  if (!g_updateViewDuringTeach.load()) {
    channel.Post(WM_APP_UPDATE_VIEW, 3, kUpdateValuesOnly);
    return false;
  }
  // Reset must come before the post: a leftover acknowledgement would end the next wait too early,
  // and a later reset could erase the new one.
  g_teachViewAckEvent.Reset();
  return channel.Post(WM_APP_UPDATE_VIEW, 2, kUpdateValuesOnly);
}
