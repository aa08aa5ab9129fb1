//===- KelvanorDocTeach.cpp - The document's side of a teach run ----------===//
//
// Everything between a request to teach and the end of the run: the checks of
// a start, the recorded teach command, a relation's pre-training, the hand-
// over to the teacher manager, stop and abort, the end of the run with its
// report, the release of its copies of the net and the best-net offer, the
// net error evaluation and the pre-teach hints. The runs work the same with
// or without a view: without one the boxes are skipped and
// CompleteFinishedRuns closes what the done messages would have closed.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/MultiThreadingConfig.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/NetAnalyser.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdManager.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdTeach.h"
#include "document/display/StatusTexts.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/Exceptions.h"
#include "platform/FreeMemory.h"
#include "platform/UiService.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

/// The refusal texts of a teach start (box, caption, script).
constexpr const char kScriptedElementsBox[] =
    "Unable to compile scripted elements file.\r\nSee Script Trace window for details!";
constexpr const char kScriptedElementsScript[] =
    "Teach process error: Unable to compile scripted elements file!";
constexpr const char kTeachProcessError[] = "Teach process error";
constexpr const char kTeacherError[] = "Teacher Error";
constexpr const char kEvaluateCaption[] = "Unable to evaluate net error";

/// The last index of \p lesson's patterns (-1 for none or no lesson).
int64_t LastIndex(const CLesson *lesson) { return lesson ? lesson->GetSize() - 1 : -1; }

/// The box text of teach result \p code (codes 4 and above) and its script
/// text; "other" for codes outside the table.
struct SResultText {
  const char *box;
  const char *caption;
  const char *script;
};

SResultText TeachErrorText(uint64_t code) {
  switch (code) {
  case TR_LESSON_FORMAT:
    return {"Lesson is not in correct format for net!", kTeacherError,
            "Teacher Error: Lesson is not in correct format for net!"};
  case TR_ACT_FUNC_NOT_SUPPORTED:
    return {"The teacher is not capable of at least one neuron activation function!",
            kTeacherError,
            "Teacher Error: The teacher is not capable of at least one neuron activation "
            "function!"};
  case TR_PATTERN_MISSING:
    return {"The currently active IO set seems to be not present in the\r\ncurrent lesson!",
            "Software Error",
            "Software Error: The currently active IO set seems to be not present in the "
            "current lesson!"};
  case TR_LESSON_EMPTY:
    return {"The currently active lesson is empty!\nUse Lesson Editor first!", kTeacherError,
            "Teacher Error: The currently active lesson is empty!"};
  case TR_NET_ERR_LESSON_EMPTY:
    return {"The selected net error lesson is empty!\nUse Lesson Editor first!", kTeacherError,
            "Teacher Error: The selected net error lesson is empty!"};
  case TR_NET_ERR_LESSON_FORMAT:
    return {"Net error lesson is not in correct format for net!", kTeacherError,
            "Teacher Error: Net error lesson is not in correct format for net!"};
  case TR_SUMMAND_SCRIPT_FAILED:
    return {"Scripted function to calculate a net error summand failed\r\nor is unavailable!",
            kTeacherError,
            "Teacher Error: Scripted function to calculate a net error summand "
            "failed\r\nor is unavailable!"};
  case TR_NET_ERROR_SCRIPT_FAILED:
    return {"Scripted function to calculate the net error failed\r\nor is unavailable!",
            kTeacherError,
            "Teacher Error: Scripted function to calculate the net error failed\r\nor is "
            "unavailable!"};
  default:
    return {"Unknown Teacher Error!", kTeacherError, "Teacher Error: Reason unknown!"};
  }
}

/// The box text of a failed net error evaluation with result \p code (not 0
/// and not 7).
std::string EvaluationErrorText(int code) {
  switch (code) {
  case TR_PATTERN_MISSING:
    return "The currently active IO set seems to be not present in the\ncurrent lesson!";
  case TR_NET_ERR_LESSON_FORMAT:
    return "Net Error Lesson is not in correct format for net!";
  case TR_SUMMAND_SCRIPT_FAILED:
    return "Scripted function to calculate a net error summand failed!";
  case TR_NET_ERROR_SCRIPT_FAILED:
    return "Scripted function to calculate the net error failed!";
  default:
    if (code >= TR_LESSON_FORMAT && code <= TR_NET_ERROR_SCRIPT_FAILED)
      return TeachErrorText(uint64_t(code)).box;
    return "Unknown Error!";
  }
}

/// The reason a scripted function failed with, as a line to add to the
/// report of result \p code; empty for other results or without a reason.
std::string ScriptedFailureText(uint64_t code) {
  if (code != TR_SUMMAND_SCRIPT_FAILED && code != TR_NET_ERROR_SCRIPT_FAILED)
    return std::string();
  const std::string why = GetScriptedElementsPort().GetLastFailure();
  return why.empty() ? std::string() : "\r\nReason: " + why;
}

/// The box text of a net error evaluation with result \p code whose scripted
/// function was aborted because it did not return (CScriptedCallBound).
std::string EvaluationCutShortText(int code) {
  const char *function = code == TR_NET_ERROR_SCRIPT_FAILED
                             ? "Scripted function to calculate the net error"
                             : "Scripted function to calculate a net error summand";
  return std::string(function) + " did not return within " +
         std::to_string(g_stuckScriptedCallMs.load()) + " ms and was aborted!";
}

/// Whether the analysis of \p net says it is time variant.
bool IsTimeVariant(CNeuronNet &net) {
  CNetAnalyser &analyser = net.GetAnalyser();
  analyser.Analyse();
  if (analyser.m_maxLinkLength > 1 || analyser.m_maxRecoveryTime > 1 ||
      net.GetLoopBackLinkCount() > 0)
    return true;
  for (const CNeuron *neuron : net.GetNeurons()) {
    const bool keeps = neuron->m_neuronType == NT_INPUT ? neuron->m_actSustain < 1.0
                                                        : neuron->m_actSustain > 0.0;
    if (keeps)
      return true;
  }
  return false;
}

/// Both multithreading switches are on.
bool LessonBasedMultithreadingOn() {
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  return config.m_enabled && config.m_lessonBasedEnabled;
}

} // namespace

//===----------------------------------------------------------------------===//
// Recorded runs
//===----------------------------------------------------------------------===//

CLesson *CKelvanorDoc::NetErrLesson() const {
  try {
    return m_lessonEditor.GetNetErrLesson();
  } catch (const CInvalidArgException &) {
    return nullptr;
  }
}

bool CKelvanorDoc::BeginTeachCommand(const std::string &name, bool captureOnRun) {
  if (m_cmdInProgress)
    return false;
  auto command = std::make_unique<CCmdTeach>(m_cmdContext);
  if (!name.empty())
    command->SetName(name);
  command->Open(Net(), captureOnRun);
  CTeachTimeChanges *changes = &command->GetChanges();
  CCmdThink *record = command.get();
  if (!BeginRecording(ERecording::teach, std::move(command), changes))
    return false;
  if (captureOnRun)
    m_runRecord.store(record);
  return true;
}

void CKelvanorDoc::EndTeachCommand(bool cancel) { EndRecording(ERecording::teach, cancel); }

bool CKelvanorDoc::BeginThinkCommand(CNeuronNet &net, const std::string &name,
                                     bool captureOnRun) {
  if (m_cmdInProgress)
    return false;
  auto command = std::make_unique<CCmdThink>(m_cmdContext);
  if (!name.empty())
    command->SetName(name);
  command->Open(net, captureOnRun);
  CCmdThink *record = command.get();
  if (!BeginRecording(ERecording::think, std::move(command)))
    return false;
  if (captureOnRun)
    m_runRecord.store(record);
  return true;
}

void CKelvanorDoc::BeginRunRecord() {
  // A randomisation the start asked for comes first: the run's record
  // holds the values the run starts from.
  RandomizeOnRun();
  // Only the run reads the elements meanwhile, and the window's thread
  // leaves the record alone until the run's end.
  if (CCmdThink *record = m_runRecord.load())
    record->Capture();
}

void CKelvanorDoc::EndRunRecord() {
  if (CCmdThink *record = m_runRecord.exchange(nullptr))
    record->CloseRecord();
}

void CKelvanorDoc::EndThinkCommand() { EndRecording(ERecording::think, false); }

void CKelvanorDoc::CloseRunCommand(ERecording kind) {
  if (!m_cmdInProgress || !IsRecording(kind))
    return;
  m_cmdInProgress->Execute();
  auto *run = dynamic_cast<CCmdThink *>(m_cmdInProgress.get());
  const bool changed = !run || run->HasChanges();
  // A run that changed the net stays undoable whatever its end; one that
  // changed nothing leaves no empty entry behind.
  EndCommand(changed);
}

bool CKelvanorDoc::CompleteFinishedRuns() {
  bool closed = false;
  if (m_teachRunPending && !IsTeachRunning()) {
    OnTeacherFinished(uint64_t(uint32_t(g_teachLastResult.load())));
    closed = true;
  }
  if (m_thinkRunPending && !IsThinkRunning()) {
    OnThinkDone();
    closed = true;
  }
  return closed;
}

bool CKelvanorDoc::WaitForRuns(unsigned timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (m_channel.IsReceiverThread())
      m_channel.Pump();
    if (!IsTeachRunning() && !IsThinkRunning()) {
      if (m_channel.IsReceiverThread())
        m_channel.Pump(); // the done messages, when a view takes them
      CompleteFinishedRuns();
      return !m_teachRunPending && !m_thinkRunPending;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

//===----------------------------------------------------------------------===//
// Hints
//===----------------------------------------------------------------------===//

int CKelvanorDoc::ShowHint(int hint) {
  if (!HasView() || !m_hintHandler)
    return kHintSuppressed;
  return m_hintHandler(hint);
}

void CKelvanorDoc::HintRandomizationRequest(bool atRunStart) {
  m_randomizeAtRunStart = false;
  if (!Net().IsRandomizeRequested())
    return;
  const int answer = ShowHint(DH_RANDOMIZATION_REQUEST);
  if (answer == kHintSuppressed)
    return;
  if (answer != IDOK)
    Net().SetRandomizeRequest(false);
  else if (atRunStart)
    m_randomizeAtRunStart = true;
  else
    OnRandomizeNet();
}

bool CKelvanorDoc::HintTimeVariantNet() {
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher || !teacher->m_useLesson)
    return false;
  const bool ordered = teacher->m_patternSelect == ORDERED;
  const bool lessonMT = ordered && teacher->SupportsLessonBasedMT() && LessonBasedMultithreadingOn();
  if (ordered && !lessonMT)
    return false;
  // The analysis runs once for both hints.
  if (!IsTimeVariant(Net()))
    return false;
  if (!ordered) {
    const int answer = ShowHint(DH_TIME_VARIANT_UNORDERED);
    return answer != kHintSuppressed && answer != IDOK;
  }
  ShowHint(DH_TIME_VARIANT_LESSON_MT);
  return false;
}

bool CKelvanorDoc::HintWinnerRenaming() {
  CTeacher *teacher = GetSelectedTeacher();
  if (teacher && teacher->m_renameWinners && teacher->SupportsLessonBasedMT() &&
      LessonBasedMultithreadingOn())
    ShowHint(DH_WINNER_RENAMING_LESSON_MT);
  return false;
}

void CKelvanorDoc::OnStartTeacher() {
  HintRandomizationRequest(true);
  if (HintTimeVariantNet()) {
    if (std::exchange(m_randomizeAtRunStart, false))
      OnRandomizeNet(); // asked for before the start was cancelled
    return;
  }
  HintWinnerRenaming();
  StartTeacher(true, true, 0);
}

//===----------------------------------------------------------------------===//
// Starting a run
//===----------------------------------------------------------------------===//

void CKelvanorDoc::AssignTeacher(CTeacher &teacher, CNeuronNet &net, CLesson *lesson,
                                 CLesson *netErrLesson) {
  teacher.m_net = &net;
  teacher.m_lesson = lesson;
  teacher.m_netErrLesson = netErrLesson;
  teacher.PrepareTeaching();
  teacher.m_trainFirst = 0;
  teacher.m_trainLast = LastIndex(lesson);
  teacher.m_netErrFirst = 0;
  teacher.m_netErrLast = LastIndex(netErrLesson);
}

bool CKelvanorDoc::StartTeacher(bool checkNormRange, bool continuous, int stepCount) {
  bool randomize = std::exchange(m_randomizeAtRunStart, false);
  if (randomize && GetCurrentRelation()) {
    OnRandomizeNet(); // the relation's lessons are made from the randomised net
    randomize = false;
  }
  const bool started = StartTeacherRun(checkNormRange, continuous, stepCount, randomize);
  if (randomize && !started)
    OnRandomizeNet();
  return started;
}

bool CKelvanorDoc::StartTeacherRun(bool checkNormRange, bool continuous, int stepCount,
                                   bool randomize) {
  m_lastTeachResult = 0;
  CRelation *relation = GetCurrentRelation();
  if (RefuseTeachStart())
    return false;
  if (checkNormRange && CheckLessonNormRange(true)) {
    ReportError("Teach process error: Data in Lesson Editor out of range with respect to "
                "Normalization Settings!",
                "Data in Lesson Editor out of range with respect to Normalization Settings!",
                kTeachProcessError);
    return false;
  }
  GetScriptedElementsPort().ResumeCalls(); // a stop of an earlier run is over
  if (m_prepareScriptedElements && !m_prepareScriptedElements()) {
    ReportError(kScriptedElementsScript, kScriptedElementsBox, kTeachProcessError);
    return false;
  }
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher) {
    ReportError("Unknown error in starting teacher!", "Teacher cannot be enabled! Reason: unknown",
                "Fatal Error!");
    return false;
  }
  if (continuous && !teacher->SupportsContinuousMode()) {
    ReportError("Unable to start teacher because the active teacher does notsupport continuous "
                "mode!",
                "The active teacher does not support continuous mode!",
                "Error in starting teacher");
    return false;
  }

  // Only now that no run goes on: a refused start leaves the running one's
  // choice of the whole net or a relation's sub-net alone.
  m_teacherManager.m_fullNet = relation == nullptr;
  EndCommand(true);
  if (!Net().IsStructureValid()) {
    {
      std::lock_guard<CCriticalSection> guard(m_elementLock);
      Net().AnalyseStructure(nullptr, false);
    }
    if (g_showLayerInfo.load()) {
      const CGraphObjList neurons(Net().GetNeurons().begin(), Net().GetNeurons().end());
      UpdateAllViews(kHintRedrawElements, &neurons);
    }
  }
  if (m_lessonEditorCreated) {
    m_lessonEditor.DisableEditing();
    m_lessonEditor.ResetRecordStepCounter();
  }
  SetTeachHost(this);
  SetTeachRecording(this);
  CLesson *current = m_lessonEditor.GetCurrentLesson();
  teacher->m_viewLesson = current;

  // A relation's training changes the net before the run starts: its record
  // is taken at once.
  BeginTeachCommand(kUndoTeach, relation == nullptr);
  if (continuous) {
    Net().ResetThinkStepCount();
    m_stepPaneMode = 0;
  }

  CNeuronNet *trained = &Net();
  CLesson *lesson = current;
  CLesson *netErrLesson = NetErrLesson();
  if (relation) {
    if (!PrepareRelationTraining(*relation))
      return false;
    trained = &relation->GetSubNet();
    const bool same = netErrLesson == current;
    lesson = &relation->m_teachInfo.m_trainingLesson;
    netErrLesson = same ? lesson : &relation->m_teachInfo.m_netErrorLesson;
  }
  AssignTeacher(*teacher, *trained, lesson, netErrLesson);

  GetWeblinkServerPort().SetAllTeachSyncAcks();
  teacher->m_stoppedRemotely.store(false);
  g_teachStepsToRun.store(uint32_t(std::max(stepCount, 0)));

  if (randomize)
    HandRandomizationToRun();
  const bool started = m_teacherManager.StartTeaching();
  if (started) {
    m_teachRunPending = true;
  } else {
    m_runRandomizationPending.store(nullptr);
    m_runRandomization.reset();
    if (m_lessonEditorCreated)
      m_lessonEditor.EnableEditing();
    ReportError("Unknown error in starting teacher!", "Teacher cannot be enabled! Reason: unknown",
                "Fatal Error!");
    // Nothing has run: the unchanged command leaves no entry.
    CloseRunCommand(ERecording::teach);
  }
  m_modified = true;
  return started;
}

bool CKelvanorDoc::PrepareRelationTraining(CRelation &relation) {
  auto fail = [this](const std::string &text) {
    ReportError(text, text, kTeachProcessError);
    if (m_lessonEditorCreated)
      m_lessonEditor.EnableEditing();
    // The opened command is still unchanged: it leaves no entry.
    CloseRunCommand(ERecording::teach);
    return false;
  };
  bool warnings = false;
  std::string report;
  if (!relation.CheckFeasibility(Net(), warnings, report))
    return fail("Unable to start teacher because selected sub net/relation has errors!\r\n" +
                report);

  m_thinkProcessor.UpdateThinkMultithreading(Net(), true);
  CSubNet &subNet = relation.GetSubNet();
  // Builds \p target from \p source for the relation's kind.
  auto prepare = [&](CLesson &source, CLesson &target, std::string &reason) {
    if (!Net().IsStructureValid() || !subNet.IsStructureValid()) {
      reason = "Unknown reason";
      return false;
    }
    switch (relation.m_type) {
    case REL_AUTOENCODER:
    case REL_NOISY_AUTOENCODER:
      return relation.PrepareAutoEncoderLesson(Net(), source, target, reason);
    case REL_LESSON_OUTPUTS:
    case REL_NOISY_LESSON_OUTPUTS:
      return relation.PrepareLessonOutputsLesson(Net(), source, target, reason);
    default:
      reason = "Not implemented relation type!";
      return true;
    }
  };
  CLesson *current = m_lessonEditor.GetCurrentLesson();
  std::string reason = "Reason unknown";
  if (!prepare(*current, relation.m_teachInfo.m_trainingLesson, reason)) {
    GetThinkLayerPool().StopWorkers();
    return fail("Teach process error : Unable to collect training data for pre-training: " +
                reason);
  }
  CLesson *netErr = NetErrLesson();
  if (netErr && netErr != current &&
      !prepare(*netErr, relation.m_teachInfo.m_netErrorLesson, reason)) {
    GetThinkLayerPool().StopWorkers();
    return fail("Teach process error : Unable to collect net error data for pre-training: " +
                reason);
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Stop and abort
//===----------------------------------------------------------------------===//

void CKelvanorDoc::StopTeacher() {
  if (!IsTeachRunning())
    return;
  CTeacher *active = GetSelectedTeacher();
  // Until the run has set its instances up, the active teacher is the one
  // that is going to run.
  CTeacher *running = m_teacherManager.GetTeachInstance(0);
  if (!running)
    running = active;
  if (active && active->SupportsContinuousMode() && running && running->m_useLesson) {
    g_teachStopRequest.store(true);
    g_teachViewAckEvent.Set();
    g_teachPointAckEvent.Set();
    g_teachResumeEvent.Set();
    GetScriptedElementsPort().StopRunningCalls();
    return;
  }
  m_teacherManager.RequestInstanceStop();
}

void CKelvanorDoc::OnAbortTeacher() {
  CTeacher *active = GetSelectedTeacher();
  if (active && active->SupportsContinuousMode() &&
      ShowMessage("Really Abort Teacher?", "Request", MB_YESNO) != IDYES)
    return;
  if (!IsTeachRunning())
    return;
  m_teacherManager.RequestInstanceStop();
}

//===----------------------------------------------------------------------===//
// End of a run
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnTeacherFinished(uint64_t resultCode) {
  if (!m_teachRunPending)
    return; // its end was handled already (without a view)
  m_teachRunPending = false;
  // Recorded before the run; committed before the memory goes back, since
  // the record may let go of a big list of links.
  CommitRunRandomization();
  // The run's copies of the net and its lesson views go with it: nothing
  // reads them after the run, and a big net's copies hold much memory.
  if (!IsTeachRunning()) {
    // Deleting full copies of a big net takes a second, and giving the
    // pages back tens of milliseconds on a big heap: a thread of its own
    // does both (the one before is waited for).
    CTeacherManager::SReleasedInstances released = m_teacherManager.DetachTeachInstances();
    try {
      m_memoryReturn =
          std::async(std::launch::async, [released = std::move(released)]() mutable {
            { CTeacherManager::SReleasedInstances gone = std::move(released); }
            ReturnFreeMemory();
          });
    } catch (const std::system_error &) {
      ReturnFreeMemory(); // no thread to be had: the copies went already
    }
  }
  DrawQueuedNetErrorPoints();
  m_lastTeachResult = int32_t(resultCode);
  if (m_lessonEditorCreated)
    m_lessonEditor.EnableEditing();
  if (resultCode <= TR_TEACH_ABORTED)
    EndTeachCommand(false);
  else
    CloseRunCommand(ERecording::teach);
  ReportTeachResult(resultCode);
  if (m_lessonEditorCreated)
    m_lessonEditor.EndAutoThink();
  if (!g_scriptIdle.load()) {
    if (m_runIdleNotifier)
      m_runIdleNotifier();
    return;
  }
  const int32_t slot = g_teachCaptureSlot.load();
  if (!IsCaptureBestNetOn() || slot < 0)
    return;
  const std::string text = "The best net (minimum net error) during this training cycle\r\n"
                           "has been captured at stock slot No. " +
                           std::to_string(slot + 1) + ".\r\n\r\nReload this net from stock now?";
  if (ShowMessage(text, "Reload minimum error net from stock?", MB_YESNO) == IDYES &&
      m_stockLoader && m_stockLoader(slot))
    EvaluateNetError();
}

void CKelvanorDoc::WaitForRunMemoryReturn() {
  if (m_memoryReturn.valid())
    m_memoryReturn.wait();
}

void CKelvanorDoc::RefreshAfterRun() {
  m_modified = true;
  UpdateSelection();
  // A run changes values, not places (a teacher's structural changes are
  // counted apart).
  RedrawValues();
}

void CKelvanorDoc::ReportTeachResult(uint64_t resultCode) {
  RefreshAfterRun();
  switch (resultCode) {
  case TR_OK:
    return;
  case TR_TARGET_NET_ERROR_REACHED:
    if (g_scriptIdle.load())
      ShowMessage("The target net error has been reached!\n", "Teacher terminated successfully!",
                  MB_OK);
    return;
  case TR_MAX_NEURONS_ADDED:
    ShowMessage("The maximum number of added neurons has been reached!\n", "Teacher terminated!",
                MB_OK | MB_ICONWARNING);
    return;
  case TR_TEACH_ABORTED:
    RefreshAfterRun();
    ShowMessage("The teaching process has been aborted!\n\nNet error viewer may show incorrect "
                "data!",
                "Teacher aborted!", MB_OK);
    return;
  case TR_NOT_COMPATIBLE: {
    CTeacher *teacher = GetSelectedTeacher();
    std::string text = "The teacher is not compatible with the net!\r\nThe reasons are:\r\n\r\n";
    text += teacher ? teacher->m_errorText : std::string();
    text += "Use net analysis to get more details on the findings!";
    if (!m_registeredRelations.empty()) {
      if (!GetCurrentRelation())
        text += "\r\n\r\nNote: There are trainable group relations defined for this net. You "
                "might want to select one of them for training instead of choosing the full net.";
      else if (m_registeredRelations.size() <= 1)
        text += "\r\n\r\nNote: You have currently selected a group relation for training. You "
                "might want to select the full net for training instead.";
      else
        text += "\r\n\r\nNote: There are other trainable group relations defined for this net. "
                "You might want to select one of them or the full net for training instead.";
    }
    ReportError("Teacher Error: The teacher is not compatible with the net!", text, kTeacherError);
    return;
  }
  default: {
    const SResultText texts = TeachErrorText(resultCode);
    ReportError(texts.script + ScriptedFailureText(resultCode),
                texts.box + ScriptedFailureText(resultCode), texts.caption);
    return;
  }
  }
}

//===----------------------------------------------------------------------===//
// Net error evaluation
//===----------------------------------------------------------------------===//

void CKelvanorDoc::EvaluateNetError() {
  CWaitCursor wait;
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher)
    return;
  CLesson *current = m_lessonEditor.GetCurrentLesson();
  CLesson *netErrLesson = NetErrLesson();
  teacher->m_viewLesson = current;
  teacher->m_lesson = current;
  teacher->m_netErrLesson = netErrLesson;
  teacher->m_net = &Net();
  teacher->m_trainFirst = 0;
  teacher->m_trainLast = LastIndex(current);
  teacher->m_netErrFirst = 0;
  teacher->m_netErrLast = LastIndex(netErrLesson);

  if (!teacher->m_useLesson) {
    ReportError(std::string(kEvaluateCaption) +
                    ": The currently active teacher does not use a lesson!",
                "The currently active teacher does not use a lesson!", kEvaluateCaption);
    return;
  }
  if (IsThinkRunning() || m_recThink || m_cmdInProgress) {
    ReportError(std::string(kEvaluateCaption) + ": Another operation is currently active!",
                "Another operation is currently active!", kEvaluateCaption);
    return;
  }
  GetScriptedElementsPort().ResumeCalls(); // a stop of an earlier run is over
  if (m_prepareScriptedElements && !m_prepareScriptedElements()) {
    ReportError(kScriptedElementsScript, kScriptedElementsBox, kTeachProcessError);
    return;
  }
  if (m_lessonEditorCreated)
    m_lessonEditor.DisableEditing();
  BeginThinkCommand(Net(), kUndoEvaluateNetError);
  m_thinkProcessor.UpdateThinkMultithreading(Net(), true);

  int result = TR_OK;
  // An empty net-error lesson gives no error: "not computed", never 0.
  double error = -1.0;
  // The evaluation runs on the window's thread, which must never wait for
  // ever: a scripted function that has not returned after a second is
  // aborted, and the evaluation fails.
  const CScriptedCallBound bound(g_stuckScriptedCallMs.load());
  if (netErrLesson && netErrLesson->GetSize() > 0) {
    result = teacher->EvaluateNetErrLesson();
    if (result == TR_OK) {
      int32_t summands = 0;
      double sum = 0.0;
      {
        std::lock_guard<CCriticalSection> guard(Net().GetLock());
        summands = Net().m_netErrorCount;
        sum = Net().m_netErrorSum;
      }
      if (summands != 0 && !GetNetErrorFunction().CalculateNetError(sum, uint32_t(summands), error))
        result = TR_NET_ERROR_SCRIPT_FAILED;
      if (summands == 0 || result != TR_OK)
        error = -1.0;
      netErrLesson->SetCurrentOutputsValid(true);
    }
  }
  Net().SetNetError(error);
  GetThinkLayerPool().StopWorkers();
  CloseRunCommand(ERecording::think);

  if (result == TR_OK) {
    AddNetErrorPoint(1);
    m_modified = true;
    RefreshAfterRun();
  } else if (result == TR_NOT_COMPATIBLE) {
    const std::string text = "The net error can not be evaluated!\r\nThe reasons are:\r\n\r\n" +
                             teacher->m_errorText +
                             "Use net analysis to get more details on the findings!";
    ReportError(text, text, kEvaluateCaption);
  } else {
    const std::string text = bound.CutShort()
                                 ? EvaluationCutShortText(result)
                                 : EvaluationErrorText(result) + ScriptedFailureText(uint64_t(result));
    ReportError(std::string(kEvaluateCaption) + ": " + text, text, kEvaluateCaption);
  }
  if (m_lessonEditorCreated)
    m_lessonEditor.EnableEditing();
}

//===----------------------------------------------------------------------===//
// Update rules
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateEvaluateNetError() const {
  return !IsTeachRunning() && !IsThinkRunning() && g_scriptIdle.load() &&
         !Net().GetNeurons().empty();
}

bool CKelvanorDoc::OnUpdateTeacherManager() const {
  return !IsTeachRunning() && g_scriptIdle.load();
}

bool CKelvanorDoc::OnUpdateStartTeacher() const {
  if (!IsIdle() || !m_pendingLinks.empty() || m_floatingNeuron)
    return false;
  CRelation *relation = m_currentRelation.load();
  CNeuronNet &trained = relation ? relation->GetSubNet() : Net();
  CTeacher *teacher = GetSelectedTeacher();
  return !trained.GetNeurons().empty() && teacher && teacher->SupportsContinuousMode();
}

bool CKelvanorDoc::OnUpdateStopTeacher() const { return IsTeachRunning(); }

void CKelvanorDoc::OnStartPreTraining() {
  if (m_currentRelation.load())
    OnStartTeacher();
}

void CKelvanorDoc::OnPreTrainingTeachStep() {
  if (m_currentRelation.load())
    OnTeachStep();
}

bool CKelvanorDoc::OnUpdateStartPreTraining() const {
  return m_currentRelation.load() && OnUpdateStartTeacher();
}

bool CKelvanorDoc::OnUpdatePreTrainingTeachStep() {
  return m_currentRelation.load() && OnUpdateTeachStep();
}
