//===- TeachRun.cpp - The teach run on the teach thread -------------------===//
//
// The teacher manager's run members: starting, pausing and ending the teach
// thread, one run (TeachLoop) of teach steps (TeachStep) with the error
// evaluation, the best-net capture into the net stock and the target test,
// and the messages to the document's first view. Lesson-parallel teaching is
// in LessonParallel.cpp.
//
//===----------------------------------------------------------------------===//

#include "training/TeacherManager.h"

#include "core/FastLayerPlan.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/NetComparison.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/Relation.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/AppMessages.h"
#include "platform/Exceptions.h"
#include "platform/MessageChannel.h"
#include "platform/WorkerThread.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/System.h"
#include "training/TeachHost.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>

namespace {

/// The manager of the run started last.
std::atomic<CTeacherManager *> g_runningTeacherManager{nullptr};

/// Every this many milliseconds StopTeaching wakes the run's waits again
/// while it waits for the run to end.
constexpr int kStopWakeRounds = 20;

/// Sends \p notice to the subscribed WebLink peers and flushes every client.
void SendTeachNotice(uint8_t notice) {
  GetWeblinkServerPort().SendNotice(notice);
  GetNetWeblinkService().FlushAllClients();
}

/// Wakes every wait of the teach run (speed wait, view and point waits).
void WakeTeachRunWaits() {
  g_teachViewAckEvent.Set();
  g_teachPointAckEvent.Set();
  g_teachResumeEvent.Set();
}

/// \p value formatted as printf's "%.15g" does, without the C locale.
std::string FormatNetError(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

} // namespace

CTeacherManager *CTeacherManager::GetRunningManager() { return g_runningTeacherManager.load(); }

//===----------------------------------------------------------------------===//
// Starting and stopping
//===----------------------------------------------------------------------===//

bool CTeacherManager::StartTeaching() {
  // A run in progress keeps its state: a refused start changes nothing.
  if (IsTeachRunning())
    return false;
  g_runningTeacherManager.store(this);
  m_firstStepDone = false;
  {
    std::lock_guard<CCriticalSection> guard(m_lock);
    m_instanceStopRequested.store(false);
  }

  if (g_teachDisabled.load()) {
    g_teachStopRequest.store(false);
    g_teachExitRequest.store(false);
    if (!m_teachThread)
      m_teachThread = std::make_unique<CWorkerThread>();
    // A thread that has just left its procedure is joined before the next.
    if (!m_teachThread->IsIdle())
      m_teachThread->Stop();
    m_teachThread->m_callback = &CTeacherManager::TeachThreadCallback;
    m_teachThread->m_context = this;
    m_runChanges.Open();
    g_teachDisabled.store(false);
    g_teachThreadIdle.store(false);
    if (!m_teachThread->Start(kThreadPriorityNormal)) {
      g_teachThreadIdle.store(true);
      g_teachDisabled.store(true);
      return false;
    }
    return true;
  }
  if (g_teachThreadIdle.load()) {
    g_teachStopRequest.store(false);
    m_runChanges.Open();
    g_teachThreadIdle.store(false);
    g_teachResumeEvent.Set();
    return true;
  }
  return false;
}

bool CTeacherManager::ApplyBetweenSteps(std::function<void()> change) {
  return m_runChanges.Hand(std::move(change));
}

void CTeacherManager::RequestInstanceStop() {
  {
    std::lock_guard<CCriticalSection> guard(m_lock);
    m_instanceStopRequested.store(true);
    for (CObject *object : m_teachInstances)
      static_cast<CTeacher *>(object)->m_stopRequest.store(true);
  }
  GetScriptedElementsPort().StopRunningCalls();
}

void CTeacherManager::StopTeaching(bool terminate) {
  g_teachExitRequest.store(terminate);
  g_teachStopRequest.store(!terminate);
  WakeTeachRunWaits();
  GetScriptedElementsPort().StopRunningCalls();

  // The run may be about to wait for the view again (it resets the
  // acknowledgement event before each hand-shake): wake it until it is over.
  if (terminate) {
    for (int round = 1; m_teachThread && !m_teachThread->IsIdle() && !g_teachDisabled.load();
         ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (round % kStopWakeRounds == 0)
        WakeTeachRunWaits();
    }
    if (m_teachThread) {
      m_teachThread->Stop();
      m_teachThread.reset();
    }
    g_teachDisabled.store(true);
  } else {
    // The done event may still be set from an earlier run: only the idle
    // flag says that this run is over.
    while (IsTeachRunning()) {
      if (!g_teachRunDoneEvent.Wait(kStopWakeRounds))
        WakeTeachRunWaits();
    }
  }

  ReleaseTeachInstances();
  if (CTeacher *teacher = GetSelectedTeacher()) {
    teacher->m_net = nullptr;
    teacher->m_lesson = nullptr;
    teacher->m_viewLesson = nullptr;
    teacher->m_netErrLesson = nullptr;
  }
}

bool CTeacherManager::PostViewUpdate() {
  for (CNeuronNet *net : GetInstanceNets())
    net->SyncLinkStates(); // the view shows the links
  return PostTeachViewUpdate();
}

//===----------------------------------------------------------------------===//
// The thread
//===----------------------------------------------------------------------===//

bool CTeacherManager::TeachThreadCallback(CWorkerThread *worker) {
  static_cast<CTeacherManager *>(worker->m_context)->RunTeachThread(*worker);
  return false;
}

void CTeacherManager::RunTeachThread(CWorkerThread &worker) {
  // The worker's own stop (its owner destroys it) ends the thread like an
  // exit request, so that a parked thread never blocks its owner.
  auto exitRequested = [&worker] {
    return g_teachExitRequest.load() || worker.m_stopRequest.load();
  };
  if (exitRequested()) {
    g_teachDisabled.store(true);
    return;
  }
  g_teachDisabled.store(false);
  for (;;) {
    g_teachThreadIdle.store(false);
    TeachLoop();
    for (;;) {
      if (exitRequested()) {
        g_teachDisabled.store(true);
        return;
      }
      // StartTeaching marks the next run before it wakes this thread; a
      // stop request that comes before this thread looks again must end
      // that run, not keep the thread parked while the run counts as
      // started.
      if (!g_teachThreadIdle.load())
        break;
      CEvent::WaitForAny({&g_teachResumeEvent, &worker.m_wakeEvent});
    }
  }
}

//===----------------------------------------------------------------------===//
// One run
//===----------------------------------------------------------------------===//

void CTeacherManager::TeachLoop() {
  g_teachRunDoneEvent.Reset();
  const CStandbySuppressionScope standby(SA_TEACH);
  GetNetComparison().Reset();
  g_teachPointAckEvent.Reset();
  g_teachViewAckEvent.Reset();

  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher || !teacher->m_net) {
    // Nothing to teach: the document did not set the run up.
    g_teachStopRequest.store(true);
    FinishTeachRun(teacher, TR_NOT_COMPATIBLE);
    return;
  }

  ITeachHost *host = GetTeachHost();
  if (host) {
    host->SetTeachAckEvents(&g_teachViewAckEvent, &g_teachPointAckEvent);
    host->BeginRunRecord();
    if (CNeuronNet *active = host->GetActiveNet()) {
      active->ResetExternalNeurons();
      if (g_teachStepsToRun.load() == 0)
        active->ResetThinkStepCount();
    }
  }

  CNetStock *stock = host ? host->GetNetStock() : nullptr;
  CNeuronNet *docNet = host ? host->GetNet() : nullptr;
  if (host && stock && docNet && host->IsCaptureBestNetOn()) {
    const int32_t count = g_teachCaptureCount.fetch_add(1) + 1;
    g_teachCaptureSlot.store(
        stock->AddNet(docNet, "Initial capture " + std::to_string(count), "Teaching started"));
  } else {
    g_teachCaptureSlot.store(-1);
  }

  if (IsWeblinkActive())
    SendTeachNotice(WRN_TEACH_STARTED);

  // With multithreading on, the run's thread hands work to pools whose
  // workers sit on processors 1 and up: it keeps processor 0, as the pools'
  // other callers do, instead of sharing a worker's (and is not moved away
  // from its cached weights). Without, the system places it.
  std::optional<CScopedThreadPlacement> placement;
  if (GetMultiThreadingConfig().m_enabled)
    placement.emplace(0);
  // Backward walks are built again for this run's teacher, from the links'
  // current lock and direction flags.
  teacher->m_net->ResetFastWalks();
  int result = TR_OK;
  int code = ApplyTeachMultithreading(true);
  if (code != TR_OK) {
    result = code;
    g_teachStopRequest.store(true);
  }
  uint32_t steps = 0;
  while (!IsTeachStopRequested()) {
    if (RunOneTeachStep(*teacher, result)) {
      ++steps;
      const uint32_t toRun = g_teachStepsToRun.load();
      if (toRun != 0 && steps >= toRun)
        g_teachStopRequest.store(true);
      if (const uint32_t wait = g_teachWaitTime.load()) {
        g_teachResumeEvent.Wait(wait);
      } else if ((g_teachSleepCounter.fetch_add(1) + 1) % 1000 == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        std::this_thread::yield();
      }
    }
    m_firstStepDone = true;
  }
  FinishTeachRun(teacher, result);
}

bool CTeacherManager::RunOneTeachStep(CTeacher &teacher, int &result) {
  // Readers outside the run (a script's queries) wait for the step's end.
  CRunStepHold step;
  m_runChanges.Make(false);
  int code = TR_OK;
  try {
    code = CheckNetErrLessonChange();
    if (code == TR_OK) {
      code = TeachStep(IsTeachStopRequested());
      if (code == TR_OK || code == TR_MAX_NEURONS_ADDED)
        teacher.m_net->m_teacherStateValid = true;
    }
  } catch (const std::exception &error) {
    // Teaching reports failures as codes; an exception (a damaged lesson,
    // nets that no longer match) must not take the program down.
    teacher.m_errorText = std::string("- ") + error.what() + "\r\n\r\n";
    code = TR_NOT_COMPATIBLE;
  }

  if (code != TR_OK) {
    if ((code == TR_SUMMAND_SCRIPT_FAILED || code == TR_NET_ERROR_SCRIPT_FAILED) &&
        (m_instanceStopRequested.load() || IsTeachStopRequested())) {
      // A stop aborts a scripted function that does not return: the run
      // ends as stopped (or aborted), not as a failure of the script.
      if (!m_instanceStopRequested.load()) {
        g_teachStopRequest.store(true);
        return false;
      }
      code = TR_TEACH_ABORTED;
    }
    const bool abortCounts = teacher.m_useLesson && !teacher.m_stoppedRemotely.load() &&
                             teacher.IsSupervised();
    result = (!abortCounts && code == TR_TEACH_ABORTED) ? TR_OK : code;
    g_teachStopRequest.store(true);
    return false;
  }
  // The view's pattern taught by a worker: the step's end is shown instead.
  bool owed = false;
  for (CObject *instance : m_teachInstances)
    owed |= static_cast<CTeacher *>(instance)->TakeOwedViewUpdate();
  if (owed && g_screenUpdateEnabled.load() && g_updateViewDuringTeach.load())
    teacher.ShowNetToView();
  if (ITeachHost *host = GetTeachHost())
    host->AddNetErrorPoint(teacher.m_lessonReps);
  if (!teacher.m_weblinkRemoteControl && teacher.m_useLesson && teacher.IsSupervised() &&
      CaptureAndTestTarget(teacher)) {
    result = TR_TARGET_NET_ERROR_REACHED;
    g_teachStopRequest.store(true);
  }
  return true;
}

bool CTeacherManager::CaptureAndTestTarget(CTeacher &teacher) {
  // The errors of the net the step computed govern both (for a relation's
  // sub-net the document's own net keeps its old errors).
  CNeuronNet &judged = *teacher.m_net;
  const double netError = judged.GetNetError();

  ITeachHost *host = GetTeachHost();
  CNetStock *stock = host ? host->GetNetStock() : nullptr;
  CNeuronNet *docNet = host ? host->GetNet() : nullptr;
  if (host && stock && docNet && host->IsCaptureBestNetOn()) {
    CNetComparison &comparison = GetNetComparison();
    if (comparison.IsBetter(judged)) {
      comparison.Store(netError, judged.GetTrainError());
      const std::string name =
          "Minimum net error capture " + std::to_string(g_teachCaptureCount.load());
      const std::string documentation = "Net Error = " + FormatNetError(netError);
      const int32_t slot = g_teachCaptureSlot.load();
      if (slot < 0 || !stock->ReplaceNet(slot, docNet, name, documentation))
        g_teachCaptureSlot.store(stock->AddNet(docNet, name, documentation));
    }
  } else {
    g_teachCaptureSlot.store(-1);
  }
  return netError >= 0.0 && netError <= teacher.m_targetNetError;
}

void CTeacherManager::FinishTeachRun(CTeacher *teacher, int result) {
  ITeachHost *host = GetTeachHost();
  CMessageChannel &channel = CMessageChannel::Default();

  if (!m_fullNet && host) {
    CRelation *relation = host->GetCurrentRelation();
    CLessonEditor *editor = host->GetLessonEditor();
    if (relation && editor) {
      CLesson *current = editor->GetCurrentLesson();
      CLesson *netErr = nullptr;
      try {
        netErr = editor->GetNetErrLesson();
      } catch (const CInvalidArgException &) {
      }
      if (current->CopyCurrentOutputs(relation->m_teachInfo.m_trainingLesson) && netErr &&
          netErr != current)
        netErr->CopyCurrentOutputs(relation->m_teachInfo.m_netErrorLesson);
    }
    channel.Post(WM_APP_PATTERN_ERROR_UPDATE, 3, 0);
  }

  // Only this thread changes the instance list, so it reads it without the
  // lock (the end hooks may wait for the view, which may wait for the lock).
  for (CNeuronNet *net : GetInstanceNets())
    net->SetLinkStateDeferral(FD_NONE); // the links get their states back
  for (size_t i = m_teachInstances.GetCount(); i-- > 0;) {
    static_cast<CTeacher *>(m_teachInstances.GetAt(i))->OnTeachEnd();
    GetTeachNeuronPool().StopWorkers();
  }
  // The links hold the teachers' values now; the plans' copies of them go.
  for (CNeuronNet *net : GetInstanceNets())
    net->ReleaseTeachState();
  GetThinkLayerPool().StopWorkers();
  if (teacher && teacher->m_net) {
    if (CRelation *relation = teacher->m_net->GetRelation()) {
      relation->m_teachInfo.m_trainingLesson.Clear();
      relation->m_teachInfo.m_netErrorLesson.Clear();
    }
  }

  // What the GUI handed over after the last step still happens, after the
  // end hooks and before the run counts as over.
  m_runChanges.Make(true);
  if (host)
    host->EndRunRecord();

  if (IsWeblinkActive())
    SendTeachNotice(WRN_TEACH_STOPPED);
  if (g_screenUpdateEnabled.load())
    channel.Post(WM_APP_UPDATE_VIEW, 3, kUpdateValuesOnly);
  if (host)
    host->SetTeachRunResult(result);
  g_teachLastResult.store(result);
  g_teachThreadIdle.store(true);
  g_teachRunDoneEvent.Set();
  channel.Post(WM_APP_TEACH_DONE, result, 0);
}

//===----------------------------------------------------------------------===//
// One step
//===----------------------------------------------------------------------===//

namespace {
/// A scripted summand that failed in an evaluation (\p evaluated) fails the
/// step whose result so far is \p code; the evaluations' other results are
/// their own.
void KeepScriptFailure(int &code, int64_t evaluated) {
  if (evaluated == TR_SUMMAND_SCRIPT_FAILED && code == TR_OK)
    code = TR_SUMMAND_SCRIPT_FAILED;
}
} // namespace

std::vector<CNeuronNet *> CTeacherManager::GetInstanceNets() {
  std::vector<CNeuronNet *> nets;
  nets.reserve(m_teachInstances.GetCount());
  for (CObject *instance : m_teachInstances)
    nets.push_back(static_cast<CTeacher *>(instance)->m_net);
  return nets;
}

void CTeacherManager::AverageInstanceNets(bool keepOthers) {
  // The averager writes the means into the last net it is given: the
  // first instance's net goes last.
  std::vector<CNeuronNet *> nets = GetInstanceNets();
  for (CNeuronNet *net : nets)
    net->SyncTeachState(); // the weights the compiled plans keep
  std::reverse(nets.begin(), nets.end());
  m_averager.AverageNets(nets, keepOthers);
}

int64_t CTeacherManager::EvaluateInstances(int32_t mode) {
  m_evaluationMode = mode;
  if (m_teachInstances.GetCount() >= 2)
    return GetLessonPool().Process(&m_teachInstances, nullptr, 0, 0);
  return ProcessObject(m_teachInstances.GetHead(), nullptr, 0);
}

int CTeacherManager::TeachStep(bool stopSeen) {
  if (m_teachInstances.IsEmpty())
    return TR_NOT_COMPATIBLE;
  CTeacher &first = *static_cast<CTeacher *>(m_teachInstances.GetHead());
  const bool separate = first.IsSupervised() && first.m_useLesson && !first.m_onTheFlyNetError;
  const bool other =
      first.IsSupervised() && first.m_useLesson && first.m_netErrLesson != first.m_lesson;
  const bool keep = !separate && !other && stopSeen;

  int code = TR_OK;
  for (int32_t passes = 0; passes < first.m_lessonReps;) {
    code = ApplyTeachMultithreading(false);
    if (code != TR_OK)
      break;
    // What the backward walk reads through the compiled plan needs no
    // transport; everything that reads links syncs first.
    for (CNeuronNet *net : GetInstanceNets())
      net->SetLinkStateDeferral(FD_WALKED);
    m_evaluationMode = 0;
    const size_t instances = m_teachInstances.GetCount();
    code = instances > 1
               ? int(GetLessonPool().Process(&m_teachInstances, nullptr, 0, 0))
               : first.TeachLesson();
    ++passes;
    g_lessonRepCounter.fetch_add(1);
    if (code >= TR_LESSON_FORMAT || code == TR_TARGET_NET_ERROR_REACHED)
      break;

    if (first.m_batch) {
      if (const int committed = CommitBatch(); committed != TR_OK) {
        code = committed;
        break;
      }
    } else if (instances > 1) {
      AverageInstanceNets(keep);
    }

    if (first.NeedsNetErrorEachRepetition()) {
      if (separate)
        for (CObject *instance : m_teachInstances)
          KeepScriptFailure(code, static_cast<CTeacher *>(instance)->EvaluateTrainingLesson());
      if (const int d = ComputeNetErrors(); d != TR_OK)
        code = d;
    }
    for (CObject *instance : m_teachInstances) {
      const int r = static_cast<CTeacher *>(instance)->OnLessonRunDone(passes + 1);
      if (r != TR_OK && code == TR_OK)
        code = r;
    }
    if (code != TR_OK)
      break;
  }

  if (separate)
    KeepScriptFailure(code, EvaluateInstances(1));
  if (other) {
    KeepScriptFailure(code, EvaluateInstances(2));
  } else {
    for (CNeuronNet *net : GetInstanceNets()) {
      std::lock_guard<CCriticalSection> guard(net->GetLock());
      net->m_netErrorSum = net->m_trainErrorSum;
      net->m_netErrorCount = net->m_trainErrorCount;
    }
  }
  const int d = ComputeNetErrors();
  return d != TR_OK ? d : code;
}

int CTeacherManager::ComputeNetErrors() {
  const std::vector<CNeuronNet *> nets = GetInstanceNets();
  double trainSum = 0.0;
  double netSum = 0.0;
  uint64_t trainCount = 0;
  uint64_t netCount = 0;
  for (CNeuronNet *net : nets) {
    std::lock_guard<CCriticalSection> guard(net->GetLock());
    trainSum += net->m_trainErrorSum;
    trainCount += uint64_t(std::max<int32_t>(net->m_trainErrorCount, 0));
    netSum += net->m_netErrorSum;
    netCount += uint64_t(std::max<int32_t>(net->m_netErrorCount, 0));
  }
  // A failed or skipped calculation leaves "not computed" (-1) in the nets.
  CNetErrorFunction &function = GetNetErrorFunction();
  double trainError = -1.0;
  double netError = -1.0;
  const bool trainOk = function.CalculateNetError(trainSum, uint32_t(trainCount), trainError);
  const bool netOk = trainOk && function.CalculateNetError(netSum, uint32_t(netCount), netError);
  if (!trainOk)
    trainError = -1.0;
  if (!netOk)
    netError = -1.0;
  for (CNeuronNet *net : nets) {
    net->SetTrainError(trainError);
    net->SetNetError(netError);
  }
  return netOk ? TR_OK : TR_NET_ERROR_SCRIPT_FAILED;
}

int CTeacherManager::CommitBatch() {
  if (m_teachInstances.IsEmpty())
    return TR_OK;
  CTeacher &first = *static_cast<CTeacher *>(m_teachInstances.GetHead());
  const std::vector<CNeuronNet *> nets = GetInstanceNets();
  // The accumulators the compiled plans keep go into the links, and the
  // copies take the new values, one net per thread. A single net's teacher
  // takes them from its plan (ApplyBatchChanges).
  if (nets.size() <= 1) {
    first.ApplyBatchChanges();
  } else if (!CommitBatchInPlans(first, nets)) {
    if (std::any_of(nets.begin(), nets.end(), [](CNeuronNet *net) { return net->SharesLinks(); }))
      return TR_NOT_COMPATIBLE;
    EvaluateInstances(3);
    m_averager.SumBatchChanges(nets);
    first.ApplyBatchChanges();
    m_averager.Capture(*first.m_net);
    EvaluateInstances(4);
  }

  ITeachHost *host = GetTeachHost();
  if (m_fullNet || !host)
    return TR_OK;
  CRelation *relation = host->GetCurrentRelation();
  CLessonEditor *editor = host->GetLessonEditor();
  if (!relation || !editor)
    return TR_OK;
  CLesson *current = editor->GetCurrentLesson();
  current->SetCurrentOutputsValid(relation->m_teachInfo.m_trainingLesson.AreCurrentOutputsValid());
  try {
    CLesson *netErr = editor->GetNetErrLesson();
    if (netErr != current)
      netErr->SetCurrentOutputsValid(
          relation->m_teachInfo.m_netErrorLesson.AreCurrentOutputsValid());
  } catch (const CInvalidArgException &) {
  }
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// The net-error lesson follows the editor
//===----------------------------------------------------------------------===//

int CTeacherManager::CheckNetErrLessonChange() {
  ITeachHost *host = GetTeachHost();
  CLessonEditor *editor = host ? host->GetLessonEditor() : nullptr;
  if (!editor)
    return TR_OK; // no document: the run keeps the lessons it was given

  CLesson *current = editor->GetCurrentLesson();
  CLesson *editorNetErr = nullptr;
  try {
    editorNetErr = editor->GetNetErrLesson();
  } catch (const CInvalidArgException &) {
    return TR_NET_ERR_LESSON_FORMAT;
  }

  CLesson *target = editorNetErr;
  bool failed = false;
  CRelation *relation = m_fullNet ? nullptr : host->GetCurrentRelation();
  if (relation) {
    CRelationTeachInfo &info = relation->m_teachInfo;
    target = current == editorNetErr ? &info.m_trainingLesson : &info.m_netErrorLesson;
    if (target->GetSize() == 0) {
      CNeuronNet *docNet = host->GetNet();
      CSubNet &subNet = relation->GetSubNet();
      if (!docNet || !docNet->IsStructureValid() || !subNet.IsStructureValid()) {
        failed = true;
      } else {
        std::string message;
        switch (relation->m_type) {
        case REL_AUTOENCODER:
        case REL_NOISY_AUTOENCODER:
          failed = !relation->PrepareAutoEncoderLesson(*docNet, *editorNetErr, *target, message);
          break;
        case REL_LESSON_OUTPUTS:
        case REL_NOISY_LESSON_OUTPUTS:
          failed = !relation->PrepareLessonOutputsLesson(*docNet, *editorNetErr, *target, message);
          break;
        default:
          break; // taken as done
        }
      }
    }
  }

  if (!m_firstStepDone) {
    CMessageChannel::Default().Post(WM_APP_PATTERN_ERROR_UPDATE, 3, 0);
  } else if (!failed && UpdateNetErrLesson(target)) {
    CMessageChannel::Default().Post(WM_APP_PATTERN_ERROR_UPDATE, 3, 0);
  }
  return failed ? TR_NET_ERR_LESSON_FORMAT : TR_OK;
}
