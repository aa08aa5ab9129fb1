//===- ThinkProcessor.cpp - Think steps on the think thread ---------------===//

#include "training/ThinkProcessor.h"

#include "core/FastLayerPlan.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "training/System.h"
#include "training/TeachHost.h"
#include "training/TeachRunState.h"
#include "training/WeblinkSyncWait.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

KV_IMPLEMENT_DYNAMIC(CThinkProcessor, CObject)

std::atomic<ITeachHost *> g_thinkDoc{nullptr};

void SetThinkRunParameters(ITeachHost *doc, bool fixedSteps, uint32_t steps) {
  g_thinkDoc.store(doc);
  g_thinkFixedSteps.store(fixedSteps);
  g_thinkStepsToRun.store(steps);
}

namespace {

/// Whether think steps hand their changed neurons to the view.
bool IsViewUpdatedDuringThink() {
  return g_screenUpdateEnabled.load() && g_updateViewDuringThink.load();
}

/// Sends \p notice to the subscribed WebLink peers and flushes every client.
void SendThinkNotice(uint8_t notice) {
  GetWeblinkServerPort().SendNotice(notice);
  GetNetWeblinkService().FlushAllClients();
}

/// Yields the processor (a wait time of 0).
void YieldThread() { std::this_thread::yield(); }

} // namespace

CThinkProcessor::CThinkProcessor() = default;

CThinkProcessor::~CThinkProcessor() {
  g_thinkStopRequest.store(true);
  g_thinkExitRequest.store(true);
  g_thinkResumeEvent.Set();
  g_thinkViewAckEvent.Set();
  if (m_thinkThread) {
    if (m_thinkThread->joinable())
      m_thinkThread->join();
    m_thinkThread.reset();
  }
  GetWeblinkServerPort().SetThinkSyncEvent(nullptr);
}

//===----------------------------------------------------------------------===//
// Starting a run
//===----------------------------------------------------------------------===//

void CThinkProcessor::ReleaseFinishedThread() {
  if (!m_thinkThread)
    return;
  if (m_thinkThread->joinable())
    m_thinkThread->join();
  m_thinkThread.reset();
}

bool CThinkProcessor::StartThink(CLesson *lesson, bool nameWinners) {
  // A run in progress keeps its parameters: nothing below may change them.
  if (IsThinkRunning())
    return false;
  ITeachHost *host = g_thinkDoc.load();
  CNeuronNet *net = host ? host->GetNet() : nullptr;
  if (!net)
    return false;
  if (!net->IsStructureValid() &&
      net->AnalyseStructure(nullptr, false) == NSF_SUBNET_NOT_RESTORED)
    return false;

  g_thinkOnLesson.store(lesson != nullptr);
  g_thinkNameWinners.store(lesson != nullptr && nameWinners);
  g_thinkLesson.store(lesson);
  g_thinkStartPattern.store(0);
  g_thinkPatternIndex.store(0);
  g_thinkLessonDone.store(false);
  g_thinkLessonSize.store(lesson ? lesson->GetSize() : 0);
  if (lesson)
    lesson->SetCurrentOutputsValid(false);

  if (g_thinkDisabled.load()) {
    g_thinkStopRequest.store(false);
    g_thinkExitRequest.store(false);
    ReleaseFinishedThread();
    m_changes.Open();
    g_thinkDisabled.store(false);
    g_thinkThreadIdle.store(false);
    try {
      m_thinkThread = std::make_unique<std::thread>(ThinkThreadProc, this);
    } catch (const std::system_error &) {
      g_thinkThreadIdle.store(true);
      g_thinkDisabled.store(true);
      return false;
    }
    return true;
  }
  if (g_thinkThreadIdle.load()) {
    g_thinkStopRequest.store(false);
    m_changes.Open();
    g_thinkThreadIdle.store(false);
    g_thinkResumeEvent.Set();
    return true;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Changes between steps
//===----------------------------------------------------------------------===//

bool CThinkProcessor::ApplyBetweenSteps(std::function<void()> change) {
  return m_changes.Hand(std::move(change));
}

//===----------------------------------------------------------------------===//
// The think thread
//===----------------------------------------------------------------------===//

void CThinkProcessor::ThinkThreadProc(CThinkProcessor *processor) {
  if (g_thinkExitRequest.load()) {
    g_thinkDisabled.store(true);
    return;
  }
  g_thinkDisabled.store(false);
  for (;;) {
    g_thinkThreadIdle.store(false);
    processor->ThinkLoop();
    for (;;) {
      if (g_thinkExitRequest.load()) {
        g_thinkDisabled.store(true);
        return;
      }
      // StartThink marks the next run before it wakes this thread; a stop
      // request that comes before this thread looks again must end that
      // run, not keep the thread parked while the run counts as started.
      if (!g_thinkThreadIdle.load())
        break;
      g_thinkResumeEvent.Wait(INFINITE);
    }
  }
}

void CThinkProcessor::ThinkLoop() {
  g_thinkRunDoneEvent.Reset();
  const CStandbySuppressionScope standby(SA_THINK);
  g_thinkViewAckEvent.Reset();
  m_viewUpdatePending = false;
  m_lastViewUpdate = {};
  m_nextViewUpdate = {};
  g_thinkSyncEvent.Reset();
  GetWeblinkServerPort().SetThinkSyncEvent(&g_thinkSyncEvent);

  ITeachHost *host = g_thinkDoc.load();
  CNeuronNet *net = host ? host->GetNet() : nullptr;
  if (host) {
    host->SetThinkAckEvent(&g_thinkViewAckEvent);
    host->BeginRunRecord();
  }
  const bool fixed = g_thinkFixedSteps.load();

  if (net) {
    if (!fixed) {
      net->ResetThinkStepCount();
      net->ResetExternalNeurons();
      if (IsWeblinkActive())
        SendThinkNotice(WRN_THINK_STARTED);
    }
    UpdateThinkMultithreading(*net, true);
    // Nothing reads the links of the net's plain parts while the run
    // thinks, so their transport is left to the compiled plan; the links get
    // their states before every view update and when the run ends (or, after
    // the step command, when the host next lets something read them).
    net->SetLinkStateDeferral(FD_ALL);
    uint32_t steps = 0;
    while (!IsThinkStopRequested()) {
      {
        // Readers outside the run (a script's queries) wait for the block's
        // end.
        CRunStepHold step;
        m_changes.Make(false);
        if (ThinkLessonBlock(host, *net, steps))
          continue;
      }
      const bool lastFixedStep = ThinkOneStep(host, *net, steps);
      if (!lastFixedStep) {
        const uint32_t wait = g_thinkWaitTime.load();
        if (wait != 0)
          g_thinkResumeEvent.Wait(wait);
        else
          YieldThread();
      }
      WaitForThinkSync();
    }
    // Single steps stay at the speed of a run where the host brings the
    // links up to date before they are read.
    if (!fixed || !host->KeepsLinkStatesDeferred())
      net->SetLinkStateDeferral(FD_NONE);
  } else {
    // No net to think: the run ends at once.
    g_thinkStopRequest.store(true);
  }

  // What the GUI handed over after the last step still happens, before the
  // run counts as over.
  m_changes.Make(true);
  GetThinkLayerPool().StopWorkers();
  if (host)
    host->EndRunRecord();
  if (!fixed && IsWeblinkActive())
    SendThinkNotice(WRN_THINK_STOPPED);
  CMessageChannel &channel = CMessageChannel::Default();
  // The whole view, so that it shows the last step, which the updates
  // during the run may have skipped.
  if (g_screenUpdateEnabled.load())
    channel.Post(WM_APP_UPDATE_VIEW, kHintWholeView, kUpdateValuesOnly);
  g_thinkThreadIdle.store(true);
  g_thinkRunDoneEvent.Set();
  channel.Post(WM_APP_THINK_DONE, 0, 0);
}

namespace {

/// Pattern blocks per thread that one call of ThinkInBlocks thinks where the
/// pool's threads run blocks side by side: enough that the threads seldom
/// wait for each other at the call's end, few enough that a stop request or
/// a script's query waits a few milliseconds at most.
constexpr int64_t kBlocksPerThread = 8;

} // namespace

bool CThinkProcessor::ThinkOneStep(ITeachHost *host, CNeuronNet &net, uint32_t &steps) {
  // Readers outside the run wait for the step's end (not for the view).
  std::optional<CRunStepHold> step(std::in_place);
  UpdateThinkMultithreading(net, false);
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  if (IsWeblinkActive())
    GetWeblinkServerPort().ResetThinkSyncAcks();

  const int64_t thought = g_thinkOnLesson.load() ? ApplyNextLessonPattern(net) : -1;

  net.ThinkStep(nullptr, true);

  if (thought >= 0)
    FinishLessonStep(net, thought, g_thinkLessonDone.load());
  if (CLessonEditor *editor = host ? host->GetLessonEditor() : nullptr)
    editor->RecordThinkStep();
  if (IsWeblinkActive())
    SendThinkNotice(WRN_THINK_SYNC);

  if (IsViewUpdatedDuringThink() && IsViewUpdateDue())
    PostViewUpdate(net);
  step.reset();
  ++steps;
  const bool lastFixedStep = g_thinkFixedSteps.load() && steps >= g_thinkStepsToRun.load();
  if (lastFixedStep)
    g_thinkStopRequest.store(true);
  return lastFixedStep;
}

std::chrono::steady_clock::duration
CThinkProcessor::ViewUpdateGap(std::chrono::steady_clock::duration answer) {
  const std::chrono::steady_clock::duration interval =
      std::chrono::milliseconds(kViewUpdateIntervalMs);
  return std::max(interval - answer, kViewFreeFactor * answer);
}

bool CThinkProcessor::IsViewUpdateDue() {
  const auto now = std::chrono::steady_clock::now();
  if (m_viewUpdatePending) {
    // The view still paints the last update: the run goes on without it.
    if (!g_thinkViewAckEvent.Wait(0))
      return false;
    m_viewUpdatePending = false;
    m_nextViewUpdate = now + ViewUpdateGap(now - m_lastViewUpdate);
  }
  return now >= m_nextViewUpdate;
}

void CThinkProcessor::PostViewUpdate(CNeuronNet &net) {
  // The view shows the links too; it reads them only after this update,
  // and the next sync waits for its answer.
  net.SyncLinkStates();
  g_thinkViewAckEvent.Reset();
  m_viewUpdatePending = CMessageChannel::Default().Post(WM_APP_UPDATE_VIEW, kHintWholeView,
                                                                kUpdateValuesOnly);
  m_lastViewUpdate = std::chrono::steady_clock::now();
  m_nextViewUpdate = m_lastViewUpdate + std::chrono::milliseconds(kViewUpdateIntervalMs);
}

bool CThinkProcessor::ThinkLessonBlock(ITeachHost *host, CNeuronNet &net, uint32_t &steps) {
  if (!g_thinkOnLesson.load() || g_thinkLessonDone.load() || g_thinkFixedSteps.load() ||
      g_thinkWaitTime.load() != 0 || IsViewUpdatedDuringThink() || IsWeblinkActive() ||
      (host && host->GetLessonEditor()))
    return false;
  UpdateThinkMultithreading(net, false);
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  const int64_t size = g_thinkLessonSize.load();
  if (!g_thinkLesson.load() || size <= 0)
    return false;
  // The patterns left in the pass: one block, or, where the pool's threads
  // run blocks side by side, a few blocks for each thread.
  const CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const int threads = pool.IsRunning() && pool.GetProcessor() == &net ? pool.GetThreadCount() : 1;
  const int64_t most =
      int64_t(CFastLayerPlan::kBlockPatterns) * (threads > 1 ? kBlocksPerThread * threads : 1);
  const int64_t index = g_thinkPatternIndex.load();
  const int64_t start = g_thinkStartPattern.load();
  const int64_t left = index == start ? size : (start - index + size) % size;
  const size_t count = size_t(std::min(left, most));
  std::vector<int64_t> thought(count);
  const bool ran = net.ThinkInBlocks(
      count, [&](size_t p) { thought[p] = ApplyNextLessonPattern(net); },
      [&](size_t p) {
        if (thought[p] >= 0)
          FinishLessonStep(net, thought[p], p + 1 == count && g_thinkLessonDone.load());
      },
      [&](size_t first, size_t n, CBlockInputs &inputs) {
        return ApplyLessonBlock(net, thought.data() + first, n, inputs);
      });
  if (ran)
    steps += uint32_t(count);
  return ran;
}

bool CThinkProcessor::ApplyLessonBlock(CNeuronNet &net, int64_t *thought, size_t count,
                                       CBlockInputs &inputs) {
  CLesson *lesson = g_thinkLesson.load();
  const int64_t size = g_thinkLessonSize.load();
  if (g_thinkLessonDone.load() || !lesson || size <= 0)
    return false;
  // The patterns ApplyNextLessonPattern would apply one after the other; the
  // block never runs past the end of the pass.
  int64_t index = g_thinkPatternIndex.load();
  const int64_t start = g_thinkStartPattern.load();
  for (size_t p = 0; p < count; ++p) {
    if (p > 0 && index == start)
      return false;
    thought[p] = index;
    index = index + 1 >= size ? 0 : index + 1;
  }
  if (!lesson->ApplyPatternBlock(&net, thought, count, inputs))
    return false;
  g_thinkPatternIndex.store(index);
  if (index == start) {
    g_thinkLessonDone.store(true);
    g_thinkStopRequest.store(true);
  }
  return true;
}

int64_t CThinkProcessor::ApplyNextLessonPattern(CNeuronNet &net) {
  CLesson *lesson = g_thinkLesson.load();
  const int64_t size = g_thinkLessonSize.load();
  if (g_thinkLessonDone.load() || !lesson || size <= 0) {
    // A pass already complete, or no usable lesson: this step ends the run.
    g_thinkLessonDone.store(true);
    g_thinkStopRequest.store(true);
    return -1;
  }
  const int64_t index = g_thinkPatternIndex.load();
  lesson->ApplyPattern(&net, index, nullptr);
  int64_t next = index + 1;
  if (next >= size)
    next = 0;
  g_thinkPatternIndex.store(next);
  if (next == g_thinkStartPattern.load()) {
    g_thinkLessonDone.store(true);
    g_thinkStopRequest.store(true);
  }
  return index;
}

void CThinkProcessor::FinishLessonStep(CNeuronNet &net, int64_t thought, bool passDone) {
  CLesson *lesson = g_thinkLesson.load();
  // The lesson cannot be edited during the run; a pattern that is gone all
  // the same is skipped rather than written past the lesson's end.
  if (!lesson || thought >= lesson->GetSize())
    return;
  if (g_thinkNameWinners.load()) {
    if (const CInOutSet *pattern = lesson->GetPattern(thought))
      net.SetWinnerName(pattern->GetName());
  }
  if (lesson->IsOutDataDisabled())
    return;
  lesson->StoreCurrentOutputs(thought);
  if (passDone)
    lesson->SetCurrentOutputsValid(true);
}

void CThinkProcessor::WaitForThinkSync() {
  if (!g_weblinkSyncDuringThink.load() || !IsWeblinkActive())
    return;
  IWeblinkServerPort &port = GetWeblinkServerPort();
  WaitForWeblinkPeers(
      g_thinkSyncEvent, port, EWeblinkWait::thinkSync,
      [&port] { return port.IsThinkSyncComplete(); },
      [] { return IsThinkStopRequested() || !IsWeblinkActive(); });
}

//===----------------------------------------------------------------------===//
// Multithreading
//===----------------------------------------------------------------------===//

void CThinkProcessor::UpdateThinkMultithreading(CNeuronNet &net, bool force) {
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  if (!force && m_configApplied && config == m_appliedConfig)
    return;
  SetThinkThreadCount(net);
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  if (config.m_enabled) {
    pool.SetProcessor(&net);
    pool.StartWorkers(kThreadPriorityHighest);
  } else {
    pool.StopWorkers();
  }
  m_appliedConfig = config;
  m_configApplied = true;
}

void CThinkProcessor::SetThinkThreadCount(CNeuronNet &net) {
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  if (!GetMultiThreadingConfig().m_enabled) {
    pool.SetThreadCount(1);
    return;
  }
  net.UpdateLayerSnapshots();
  int largest = 1;
  auto take = [&largest](const CNeuronList &list) {
    largest = std::max({largest, int(list.GetPass1ThreadCount()), int(list.GetPass2ThreadCount())});
  };
  take(net.GetInputLayer());
  take(net.GetOutputLayer());
  take(net.GetContextList());
  for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
    take(net.GetHiddenLayer(i));
  pool.SetThreadCount(std::min(largest, int(g_processorCount.load())));
}
