//===- KelvanorDocThink.cpp - The document's side of running the net ------===//
//
// Thinking a number of steps, continuously, on one lesson pattern or through
// a lesson, each run recorded as one think command; stopping; resetting and
// randomising the net; the names between the current lesson and the net; the
// think and teach wait times; the single teach step; the busy predicates.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/commands/CmdChangeValues.h"
#include "document/display/StatusTexts.h"
#include "document/undo/CmdManager.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <utility>

namespace {

constexpr const char kThinkOnLessonCaption[] = "Error in 'think on lesson' process";

/// A value drawn by \p definition (clamped to the float range).
double DrawRandomValue(const CRandomizeDefinition &definition) {
  const double value = definition.m_method == RM_GAUSS
                           ? GaussRandom(definition.m_range, definition.m_offset)
                           : (2.0 * UniformRandom() - 1.0) * definition.m_range +
                                 definition.m_offset;
  return std::clamp(value, -double(FLT_MAX), double(FLT_MAX));
}

/// Whether \p neuron is listed in \p layer.
bool InLayer(CNeuronList &layer, const CNeuron *neuron) {
  for (size_t i = 0; i < layer.GetCount(); ++i)
    if (layer.GetNeuron(i) == neuron)
      return true;
  return false;
}

} // namespace

//===----------------------------------------------------------------------===//
// Busy state
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::IsBusy() { return !IsIdle(); }
bool CKelvanorDoc::IsTeaching() { return IsTeachRunning(); }
bool CKelvanorDoc::IsThinking() { return IsThinkRunning(); }

CNeuronNet &CKelvanorDoc::GetOperationTarget() {
  CRelation *relation = GetCurrentRelation();
  return relation ? relation->GetSubNet() : Net();
}

//===----------------------------------------------------------------------===//
// Preparing and starting a think run
//===----------------------------------------------------------------------===//

void CKelvanorDoc::PrepareNetForThink(bool cancelInsert) {
  if (Net().IsStructureValid())
    return;
  if (cancelInsert) {
    CancelInsert();
    AnalyseAndSelect(false);
    return;
  }
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    Net().AnalyseStructure(nullptr, false);
  }
  if (g_showLayerInfo.load()) {
    const CGraphObjList neurons(Net().GetNeurons().begin(), Net().GetNeurons().end());
    UpdateAllViews(kHintRedrawElements, &neurons);
  }
}

bool CKelvanorDoc::RefuseInfeasibleRelation() {
  CRelation *relation = GetCurrentRelation();
  if (!relation)
    return false;
  bool warnings = false;
  std::string report;
  if (relation->CheckFeasibility(Net(), warnings, report))
    return false;
  const std::string text = "Think process error: Selected sub net/relation has errors!\r\n" + report;
  ReportError(text, text, "Error");
  return true;
}

bool CKelvanorDoc::CapturesOnRun() const {
  // A stand-in for the think thread need not call the run's record hooks.
  return !m_thinkThreadStarter;
}

bool CKelvanorDoc::LaunchThinkThread(CLesson *lesson, bool nameWinners) {
  const bool started = m_thinkThreadStarter ? m_thinkThreadStarter(lesson, nameWinners)
                                            : m_thinkProcessor.StartThink(lesson, nameWinners);
  if (started)
    m_thinkRunPending = true;
  return started;
}

bool CKelvanorDoc::StartThinkThread(CLesson *lesson, bool nameWinners) {
  if (LaunchThinkThread(lesson, nameWinners))
    return true;
  ReportError("Fatal Error: Unknown error in enabling think process!",
              "Think process cannot be enabled! Reason: Unknown", "Fatal Error!");
  // Nothing ran: the command does not stay open.
  CloseRunCommand(ERecording::think);
  if (m_lessonEditorCreated)
    m_lessonEditor.EnableEditing();
  return false;
}

void CKelvanorDoc::ThinkSteps(unsigned count, bool notifyPeers) {
  if (IsThinkRunning() || RefuseThinkStart(EThinkStart::steps))
    return;
  EndCommand(true);
  PrepareNetForThink(true);
  if (RefuseInfeasibleRelation())
    return;
  BeginThinkCommand(GetOperationTarget(), kUndoThink, CapturesOnRun());
  if (notifyPeers && IsWeblinkActive())
    GetWeblinkServerPort().SendNotice(WRN_THINK_START);
  SetThinkRunParameters(this, true, count);
  if (m_lessonEditorCreated)
    m_lessonEditor.BeginAutoThink();
  StartThinkThread(nullptr, false);
  m_modified = true;
}

void CKelvanorDoc::StartThink() {
  if (IsThinkRunning() || RefuseThinkStart(EThinkStart::continuous))
    return;
  EndCommand(true);
  if (!g_updateViewDuringThink.load())
    ShowHint(DH_UPDATE_VIEW_DURING_THINK);
  Net().ResetThinkStepCount();
  m_stepPaneMode = 0;
  PrepareNetForThink(false);
  if (RefuseInfeasibleRelation())
    return;
  BeginThinkCommand(GetOperationTarget(), kUndoContinuousThink, CapturesOnRun());
  SetThinkRunParameters(this, false, 1);
  if (m_lessonEditorCreated)
    m_lessonEditor.BeginAutoThink();
  StartThinkThread(nullptr, false);
  m_modified = true;
}

void CKelvanorDoc::StopThink() {
  StopThinking();
  if (!HasView())
    CompleteFinishedRuns();
}

void CKelvanorDoc::RequestThinkStop() {
  if (!HasView()) {
    StopThink();
    return;
  }
  if (!IsThinkRunning())
    return;
  g_thinkStopRequest.store(true);
  // A run that waits out its think speed stops at once; one waiting for
  // the view's answer to an update gets it from the view, which is free to
  // paint now.
  g_thinkResumeEvent.Set();
}

void CKelvanorDoc::ApplyBetweenRunSteps(const std::function<void()> &change) {
  // A run that has made its last changes meanwhile leaves the net alone.
  if (IsThinkRunning() && m_thinkProcessor.ApplyBetweenSteps(change))
    return;
  if (IsTeachRunning() && m_teacherManager.ApplyBetweenSteps(change))
    return;
  change();
}

void CKelvanorDoc::ThinkOnPattern(CLesson *lesson, int64_t pattern) {
  if (!lesson)
    return;
  // A teach run applies its own patterns all the time; one applied here
  // would only meet its steps half done.
  if (IsTeachRunning()) {
    ReportError("Think process error: Teaching is currently in progress!",
                "Teaching is currently in progress!", "Think process error");
    return;
  }
  if (IsThinkRunning() || m_cmdInProgress) {
    // A run owns the recording: only the inputs change, and a think run
    // takes them between two of its steps.
    CGraphObjList changed;
    if (IsThinkRunning()) {
      std::vector<CLesson::SPatternInput> inputs;
      lesson->GetPatternInputs(&Net(), pattern, inputs);
      for (const CLesson::SPatternInput &input : inputs)
        changed.push_back(input.neuron);
      ApplyBetweenRunSteps([inputs] { CLesson::SetPatternInputs(inputs); });
    } else {
      lesson->ApplyPattern(&Net(), pattern, &changed);
    }
    m_modified = true;
    UpdateSelection();
    UpdateAllViews(kHintRedrawElements, &changed);
    return;
  }
  PrepareNetForThink(false);
  BeginThinkCommand(Net(), kUndoThinkOnPattern);
  lesson->ApplyPattern(&Net(), pattern, nullptr);
  if (IsWeblinkActive())
    GetWeblinkServerPort().SendNotice(WRN_THINK_START);
  SetThinkRunParameters(this, true, 1);
  if (!LaunchThinkThread(nullptr, false)) {
    ShowMessage("Think process cannot be enabled! Reason: unknown", "Fatal Error!",
                MB_OK | MB_ICONERROR);
    // The applied pattern stays undoable; the command does not stay open.
    CloseRunCommand(ERecording::think);
  }
  m_modified = true;
}

void CKelvanorDoc::ThinkOnLesson(CLesson *lesson, bool checkNormalisation, bool nameWinners) {
  if (!lesson || RefuseThinkStart(EThinkStart::onLesson))
    return;
  EndCommand(true);
  PrepareNetForThink(false);
  int64_t size = 0;
  {
    std::lock_guard<CCriticalSection> guard(lesson->GetLock());
    size = lesson->GetSize();
  }
  if (size == 0) {
    ReportError("'Think on lesson' process error: The current lesson is empty!",
                "The current lesson is empty!", kThinkOnLessonCaption);
    return;
  }
  uint32_t flags = 0;
  if (!lesson->SyncWithNet(&Net(), flags, nullptr, LSM_KEEP, LSS_ALL)) {
    ReportError("'Think on lesson' process error: The data in the editor is not synchronized "
                "with the net!",
                "The data in the lesson editor is not synchronized with the net!",
                kThinkOnLessonCaption);
    return;
  }
  if (checkNormalisation && CheckLessonNormRange(false)) {
    ReportError("'Think on lesson' process error: Data in Lesson Editor out of range with "
                "respect to Normalization Settings!",
                "Data in Lesson Editor out of range with respect to Normalization Settings!",
                kThinkOnLessonCaption);
    return;
  }
  if (m_lessonEditorCreated)
    m_lessonEditor.DisableEditing();
  BeginThinkCommand(GetOperationTarget(), kUndoThinkOnLesson, CapturesOnRun());
  SetThinkRunParameters(this, false, 1);
  StartThinkThread(lesson, nameWinners);
  m_modified = true;
}

void CKelvanorDoc::OnThinkDone() {
  if (!m_thinkRunPending)
    return; // its end was handled already (without a view)
  m_thinkRunPending = false;
  DrawQueuedNetErrorPoints();
  EndThinkCommand();
  if (m_lessonEditorCreated)
    m_lessonEditor.EndAutoThink();
  UpdatePatternErrorViewer();
  if (!g_scriptIdle.load() && m_runIdleNotifier)
    m_runIdleNotifier();
}

//===----------------------------------------------------------------------===//
// Names between the lesson and the net
//===----------------------------------------------------------------------===//

void CKelvanorDoc::NamesFromNet() {
  CNeuronNet *net = m_lessonEditor.GetNet();
  bool done = false;
  if (net) {
    std::lock_guard guard(m_lessonEditor.GetLock());
    CLesson *lesson = m_lessonEditor.GetCurrentLesson();
    lesson->Unsync();
    uint32_t flags = 0;
    done = lesson->GetSyncMode() == LSM_BY_ORDER ? lesson->NamesFromNetOrdered(net, flags, nullptr)
                                                 : lesson->NamesFromNet(net, flags, nullptr);
    if (done)
      m_lessonEditor.UpdateView();
  }
  if (!done)
    ReportError("Unable to take I//O neuron names from Net!",
                "Unable to take I//O neuron names from Net!", "Error");
}

void CKelvanorDoc::NamesToNet() {
  CNeuronNet *net = m_lessonEditor.GetNet();
  bool done = false;
  if (net) {
    std::lock_guard guard(m_lessonEditor.GetLock());
    if (m_lessonEditor.ApplyEdits() && !net->GetNeurons().empty()) {
      if (!net->IsStructureValid()) {
        std::lock_guard<CCriticalSection> elements(m_elementLock);
        net->AnalyseStructure(nullptr, false);
      }
      const bool empty = (net->GetStructureFlags() & NSF_NO_NEURONS) != 0;
      if (!empty &&
          size_t(m_lessonEditor.GetInputCountField()) == net->GetInputLayer().GetCount() &&
          size_t(m_lessonEditor.GetOutputCountField()) == net->GetOutputLayer().GetCount()) {
        SetNetNamesFromLesson(*m_lessonEditor.GetCurrentLesson());
        done = true;
      }
    }
  }
  if (!done)
    ReportError("Unable to transfer I//O neuron names from Lesson to Net!",
                "Unable to transfer I//O neuron names from Lesson to Net!", "Error");
}

//===----------------------------------------------------------------------===//
// Randomise and reset
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnRandomizeNet() {
  if (!Net().IsStructureValid()) {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    Net().AnalyseStructure(nullptr, false);
  }
  if (GetOperationTarget().IsSubNet()) {
    // The hint box answers IDOK for its "Yes" button.
    const int answer = ShowHint(DH_SUBNET_RANDOMIZATION);
    if (answer != kHintSuppressed && answer != IDOK && answer != IDYES)
      return;
  }
  RandomizeNet();
}

namespace {

/// A "Randomize Net" command, empty.
std::unique_ptr<CCmdChangeCoreProperties> MakeRandomization(ICmdContext &context) {
  auto command = std::make_unique<CCmdChangeCoreProperties>(context);
  command->SetName(kUndoRandomizeNet);
  return command;
}

/// Lists the elements of \p target in \p command and captures their values.
void CaptureRandomization(CCmdChangeCoreProperties &command, CNeuronNet &target) {
  command.AddNeurons(target.GetNeurons());
  command.AddLinks(target.GetLinks());
  command.CaptureBefore();
}

/// Gives every threshold but the input layer's and every weight of
/// \p target a random value (locked ones keep theirs) and clears their
/// RPROP values.
void RandomizeValues(CNeuronNet &target) {
  CNeuronList &inputs = target.GetInputLayer();
  for (CNeuron *neuron : target.GetNeurons()) {
    if (neuron->m_neuronType == NT_INPUT || InLayer(inputs, neuron))
      continue;
    const double value = DrawRandomValue(g_thresholdRandomization);
    if (!neuron->m_locked)
      neuron->SetValue(value);
    neuron->m_rpropGradient = 0.0;
    neuron->m_rpropUpdate = 0.0;
  }
  for (CLink *link : target.GetLinks()) {
    const double value = DrawRandomValue(g_weightRandomization);
    if (!link->m_locked)
      link->SetValue(value);
    if (link->GetRpropGradient() != 0.0)
      link->SetRpropGradient(0.0);
    if (link->GetRpropUpdate() != 0.0)
      link->SetRpropUpdate(0.0);
  }
}

} // namespace

void CKelvanorDoc::RandomizeNet() {
  CNeuronNet &target = GetOperationTarget();
  std::unique_ptr<CCmdChangeCoreProperties> command = MakeRandomization(m_cmdContext);
  CaptureRandomization(*command, target);
  const bool recorded = BeginRecording(ERecording::coreProperties, std::move(command));
  RandomizeValues(target);
  if (recorded)
    EndRecording(ERecording::coreProperties);
  MarkRandomized(target);
}

void CKelvanorDoc::MarkRandomized(CNeuronNet &target) {
  target.SetRandomizeRequest(false);
  target.m_teacherStateValid = false;
  for (CNeuronNet *net : {&target, &Net()}) {
    net->SetTrainError(-1.0);
    net->SetNetError(-1.0);
  }
  ResetTrainingState();
}

void CKelvanorDoc::HandRandomizationToRun() {
  m_runRandomization = MakeRandomization(m_cmdContext);
  m_runRandomizationPending.store(m_runRandomization.get());
  MarkRandomized(Net());
}

void CKelvanorDoc::RandomizeOnRun() {
  // The window's thread leaves the command alone until the run's end.
  CCmdChangeCoreProperties *command = m_runRandomizationPending.exchange(nullptr);
  if (!command)
    return;
  // Readers outside the run (a script's queries) wait for it as for a step.
  CRunStepHold hold;
  CaptureRandomization(*command, Net());
  RandomizeValues(Net());
}

void CKelvanorDoc::CommitRunRandomization() {
  if (m_runRandomizationPending.exchange(nullptr)) {
    // The run ended before it came to the randomisation: the next start
    // asks again.
    m_runRandomization.reset();
    Net().SetRandomizeRequest(true);
    return;
  }
  std::unique_ptr<CCmdChangeCoreProperties> command = std::move(m_runRandomization);
  if (!command)
    return;
  command->Execute();
  GetCmdManager().AddCommand(std::move(command));
}

void CKelvanorDoc::ResetTrainingState() {
  {
    std::lock_guard guard(m_lessonEditor.GetLock());
    m_lessonEditor.GetCurrentLesson()->SetCurrentOutputsValid(false);
  }
  if (CLesson *netErr = NetErrLesson())
    netErr->SetCurrentOutputsValid(false);
  m_netErrorGraph.Reset(true);
  g_lessonRepCounter.store(0);
  m_stepPaneMode = 1;
  UpdatePatternErrorViewer();
}

void CKelvanorDoc::ResetNet() {
  if (IsRunActive()) {
    // The run steps these neurons: it resets them between two of its steps,
    // within its own recording.
    ApplyBetweenRunSteps([this] { Net().ResetActivations(); });
    return;
  }
  CWaitCursor wait;
  auto command = std::make_unique<CCmdChangeProperties>(m_cmdContext);
  command->SetName(kUndoResetNet);
  command->AddNeurons(Net().GetNeurons());
  command->AddLinks(Net().GetLinks());
  command->CaptureBefore();
  const bool recorded = BeginRecording(ERecording::properties, std::move(command));
  Net().ResetActivations();
  if (recorded)
    EndRecording(ERecording::properties);
}

//===----------------------------------------------------------------------===//
// Speeds, counters and the teach step
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SetThinkSpeed(uint32_t ms) {
  if (ms > kMaxThinkWaitMs)
    return false;
  g_thinkWaitTime.store(ms);
  return true;
}

void CKelvanorDoc::SetTeachSpeed(uint32_t ms) { g_teachWaitTime.store(ms); }

void CKelvanorDoc::OnIncreaseThinkSpeed() {
  if (const uint32_t wait = g_thinkWaitTime.load(); wait > 0)
    g_thinkWaitTime.store(wait - 1);
}

void CKelvanorDoc::OnReduceThinkSpeed() {
  if (const uint32_t wait = g_thinkWaitTime.load(); wait < kMaxThinkWaitMs)
    g_thinkWaitTime.store(wait + 1);
}

bool CKelvanorDoc::OnUpdateResetThinkStepCounter() const { return Net().GetThinkStepCount() != 0; }

void CKelvanorDoc::OnResetThinkStepCounter() {
  Net().ResetThinkStepCount();
  m_stepPaneMode = 0;
}

void CKelvanorDoc::OnTeachStep() {
  HintRandomizationRequest(true);
  if (HintTimeVariantNet()) {
    if (std::exchange(m_randomizeAtRunStart, false))
      OnRandomizeNet(); // asked for before the start was cancelled
    return;
  }
  HintWinnerRenaming();
  StartTeacher(true, false, 1);
}

//===----------------------------------------------------------------------===//
// Update rules
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateTeachStep() {
  return IsIdle() && !GetOperationTarget().GetNeurons().empty() && m_pendingLinks.empty() &&
         !m_floatingNeuron;
}

bool CKelvanorDoc::OnUpdateResetNet() const { return !Net().GetNeurons().empty(); }

bool CKelvanorDoc::OnUpdateThinkStep() {
  return !GetOperationTarget().GetNeurons().empty() && IsIdle();
}

bool CKelvanorDoc::OnUpdateStartThink() {
  return IsIdle() && !GetOperationTarget().GetNeurons().empty() && m_pendingLinks.empty() &&
         !m_floatingNeuron;
}

bool CKelvanorDoc::OnUpdateRandomizeNet() const { return !Net().GetNeurons().empty() && IsIdle(); }

bool CKelvanorDoc::OnUpdateIncreaseThinkSpeed() const { return g_thinkWaitTime.load() > 0; }

bool CKelvanorDoc::OnUpdateReduceThinkSpeed() const {
  return g_thinkWaitTime.load() < kMaxThinkWaitMs;
}
