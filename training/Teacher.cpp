//===- Teacher.cpp - The base of every training algorithm ----------------===//

#include "training/Teacher.h"

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/Archive.h"
#include "platform/MessageChannel.h"
#include "training/NetErrorFunction.h"
#include "training/TeachRunState.h"
#include "training/WeblinkSyncWait.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

KV_IMPLEMENT_SERIAL(CTeacher, CObject, VERSIONABLE_SCHEMA | CTeacher::kSchema)

std::atomic<unsigned> g_teacherSchemaRead{CTeacher::kSchema};

namespace {
/// The error text of CheckNet for a net without neurons.
constexpr const char kNoNeuronsText[] = "- There are no neurons in the net!\r\n\r\n";

/// Whether \p schema is one whose numbers are float64 (schema 8 alone: an
/// unknown later schema is read like the oldest records).
bool HasDoubleNumbers(unsigned schema) { return schema == CTeacher::kSchema; }

/// Writes \p flag as a byte or reads a byte into it (nonzero = true).
void SerializeFlag(CArchive &ar, bool &flag) {
  if (ar.IsStoring()) {
    ar << uint8_t(flag ? 1 : 0);
    return;
  }
  uint8_t value = 0;
  ar >> value;
  flag = value != 0;
}

} // namespace

void SerializeTeacherReal(CArchive &ar, double &value) {
  if (ar.IsStoring()) {
    ar << value;
    return;
  }
  value = ReadReal(ar, !HasDoubleNumbers(g_teacherSchemaRead.load()));
}

//===----------------------------------------------------------------------===//
// Construction and record
//===----------------------------------------------------------------------===//

CTeacher::CTeacher() = default;

CTeacher::~CTeacher() {
  // A WebLink peer's sync after the teacher went must not set its event.
  GetWeblinkServerPort().ForgetSyncEvent(&m_teachSyncEvent);
}

void CTeacher::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    g_teacherSchemaRead.store(kSchema);
    ar << m_name << m_patternReps << m_lessonReps << m_learnRate << m_targetNetError;
    SerializeFlag(ar, m_batch);
    SerializeFlag(ar, m_reapplyPattern);
    SerializeFlag(ar, m_useLesson);
    SerializeFlag(ar, m_weblinkRemoteControl);
    SerializeFlag(ar, m_weblinkSync);
    SerializeFlag(ar, m_waitForWeblinkData);
    ar << m_patternSelect;
    SerializeFlag(ar, m_resetNetBeforeLesson);
    SerializeFlag(ar, m_renameWinners);
    SerializeFlag(ar, m_onTheFlyNetError);
    return;
  }

  unsigned schema = ar.GetObjectSchema();
  if (schema == unsigned(-1))
    schema = 0; // read outside an object record: the oldest form
  g_teacherSchemaRead.store(schema);
  const bool known = schema >= 2 && schema <= kSchema;
  const bool doubles = schema == kSchema;

  ar >> m_name >> m_patternReps >> m_lessonReps;
  m_learnRate = ReadReal(ar, !doubles);
  m_targetNetError = ReadReal(ar, !doubles);
  SerializeFlag(ar, m_batch);
  if (!known)
    return;
  SerializeFlag(ar, m_reapplyPattern);
  SerializeFlag(ar, m_useLesson);
  SerializeFlag(ar, m_weblinkRemoteControl);
  SerializeFlag(ar, m_weblinkSync);
  SerializeFlag(ar, m_waitForWeblinkData);
  if (schema >= 3)
    ar >> m_patternSelect;
  if (schema >= 5)
    SerializeFlag(ar, m_resetNetBeforeLesson);
  if (schema >= 6)
    SerializeFlag(ar, m_renameWinners);
  if (schema >= 7)
    SerializeFlag(ar, m_onTheFlyNetError);
}

void CTeacher::CopySettings(const CTeacher &from) {
  m_patternReps = from.m_patternReps;
  m_lessonReps = from.m_lessonReps;
  m_learnRate = from.m_learnRate;
  m_name = from.m_name;
  m_targetNetError = from.m_targetNetError;
  m_batch = from.m_batch;
  m_reapplyPattern = from.m_reapplyPattern;
  m_useLesson = from.m_useLesson;
  m_patternSelect = from.m_patternSelect;
  m_weblinkRemoteControl = from.m_weblinkRemoteControl;
  m_weblinkSync = from.m_weblinkSync;
  m_waitForWeblinkData = from.m_waitForWeblinkData;
  m_resetNetBeforeLesson = from.m_resetNetBeforeLesson;
  m_renameWinners = from.m_renameWinners;
  m_onTheFlyNetError = from.m_onTheFlyNetError;
  m_currentPatternIndex = from.m_currentPatternIndex;
}

//===----------------------------------------------------------------------===//
// Base behaviours of the virtual interface
//===----------------------------------------------------------------------===//

void CTeacher::ApplyBatchChangesToList(CNeuronList &) {}

void CTeacher::ApplyBatchChanges() {
  if (!m_net)
    return;
  m_net->SyncTeachState(); // what the compiled plan keeps
  ApplyBatchChangesToList(m_net->GetInputLayer());
  ApplyBatchChangesToList(m_net->GetContextList());
  for (size_t i = 0; i < m_net->GetHiddenLayerCount(); ++i)
    ApplyBatchChangesToList(m_net->GetHiddenLayer(i));
  ApplyBatchChangesToList(m_net->GetOutputLayer());
}

std::string CTeacher::GetTypeName() const { return "undefined"; }
bool CTeacher::HasExtendedProperties() const { return false; }
void CTeacher::EditExtendedProperties() {}
bool CTeacher::IsSupervised() const { return true; }
void CTeacher::PrepareTeaching() {}
bool CTeacher::SupportsContinuousMode() const { return true; }
void CTeacher::OnTeachEnd() {}
double CTeacher::GetBestCandidateCorrelation() const { return 0.0; }
int CTeacher::GetErrorGraphKind() const { return IsSupervised() ? 1 : 0; }
bool CTeacher::SupportsOnlineLearning() const { return true; }
bool CTeacher::UsesLearnRate() const { return true; }
bool CTeacher::SupportsMultithreading() const { return true; }
bool CTeacher::SupportsLessonBasedMT() const { return false; }
bool CTeacher::NeedsNetErrorEachRepetition() const { return false; }
std::unique_ptr<CTeacher> CTeacher::Clone() const { return nullptr; }
int CTeacher::GetAlgorithmFamily() const { return 0; }
int CTeacher::OnLessonRunDone(int) { return TR_OK; }

bool CTeacher::CheckNet(uint32_t structureFlags) {
  m_errorText.clear();
  if (structureFlags & NSF_NO_NEURONS) {
    m_errorText += kNoNeuronsText;
    return false;
  }
  return true;
}

int CTeacher::TeachPattern(int64_t) { return TR_OK; }

int CTeacher::ProcessNeuronList(CNeuronList &list, bool flag) {
  if (list.IsEmpty())
    return TR_OK;
  CMultiThreadedObListProcessor &pool = GetTeachNeuronPool();
  if (pool.IsRunning()) {
    if (pool.GetProcessor() != this)
      pool.SetProcessor(this);
    if (pool.GetContinueValue() != TR_OK)
      pool.SetContinueValue(TR_OK);
    return int(pool.Process(&list, nullptr, flag ? 1 : 0, list.GetTeachThreadCount()));
  }
  for (CObject *element : list) {
    int result = ProcessNeuron(static_cast<CNeuron *>(element), flag);
    if (result != TR_OK)
      return result;
  }
  return TR_OK;
}

int CTeacher::ProcessLayer(CNeuronList &list, bool flag, bool writesShared) {
  if (!(writesShared && m_net && !m_net->GetSharedWeights().empty()))
    return ProcessNeuronList(list, flag);
  for (CObject *element : list) {
    int result = ProcessNeuron(static_cast<CNeuron *>(element), flag);
    if (result != TR_OK)
      return result;
  }
  return TR_OK;
}

int CTeacher::ProcessNeuron(CNeuron *, bool) { return TR_NOT_COMPATIBLE; }

void CTeacher::ResetNeuronTemporaries() {
  if (!m_net)
    return;
  m_net->ResetFastWalks(); // the plan's accumulators go back into the links
  for (CNeuron *neuron : m_net->GetNeurons())
    neuron->m_thresDeltaSum = 0.0;
  for (CLink *link : m_net->GetLinks()) {
    link->SetWeightDeltaSum(0.0);
    link->m_inputBlocked = false;
  }
}

bool CTeacher::AsksToBePrepared() const {
  return !m_net || m_net->GetElementStamp() != m_taughtNetStamp;
}

void CTeacher::NoteTaughtNet() { m_taughtNetStamp = m_net ? m_net->GetElementStamp() : 0; }

int64_t CTeacher::ProcessObject(CObject *element, CGraphObjList *, int64_t kind) {
  return ProcessNeuron(static_cast<CNeuron *>(element), kind != 0);
}

//===----------------------------------------------------------------------===//
// Lesson pass
//===----------------------------------------------------------------------===//

int CTeacher::TeachLesson() {
  m_summandCount = 0;
  if (!m_net)
    return CheckNet(NSF_NO_NEURONS) ? TR_OK : TR_NOT_COMPATIBLE;

  NetStructureFlags flags = m_net->IsStructureValid() ? m_net->GetStructureFlags()
                                                      : m_net->AnalyseStructure(nullptr, false);
  if (!m_net->m_teachPrepared) {
    m_net->UpdateLayerActiveFlags();
    m_net->UpdateLayerLockFlags();
    m_net->m_teachPrepared = true;
  }
  if (!CheckNet(flags))
    return TR_NOT_COMPATIBLE;
  if (int code = CheckLessons(); code != TR_OK)
    return code;

  {
    std::lock_guard guard(m_net->GetLock());
    m_net->m_trainErrorSum = 0.0;
    m_net->m_trainErrorCount = 0;
    m_net->m_netErrorSum = 0.0;
    m_net->m_netErrorCount = 0;
  }

  int result = TR_OK;
  if (!m_useLesson) {
    result = TeachPattern(0);
  } else {
    if (m_resetNetBeforeLesson)
      m_net->ResetActivations();
    result = TeachPatternRange();
    if (result != TR_OK)
      return result;
    if (m_netErrLesson)
      m_netErrLesson->SetCurrentOutputsValid(true);
    if (m_lesson)
      m_lesson->SetCurrentOutputsValid(true);
  }
  if (m_stopRequest.load())
    return TR_TEACH_ABORTED;
  return result;
}

int CTeacher::TeachPatternRange() {
  const int64_t size = m_lesson ? m_lesson->GetSize() : 0;
  const int64_t first = m_trainFirst;
  const int64_t last = m_trainLast;
  // Every index of the range must name a pattern of the lesson.
  if (first < 0 || first > size - 1 || last < first || last > size - 1)
    return TR_PATTERN_MISSING;

  // Teaches one index with the result, stop and notify handling of a pass;
  // returns the code that ends the pass, or TR_OK to go on.
  auto teachOne = [this](int64_t index) {
    int code = TeachPattern(index);
    if (code != TR_OK)
      return code;
    if (m_stopRequest.load())
      return int(TR_TEACH_ABORTED);
    NotifyPatternTaught(index);
    return int(TR_OK);
  };

  // The next index of the pass in the order of the pattern selection.
  const int64_t count = last - first + 1;
  int64_t nextOrdered = first;
  std::vector<int64_t> remaining;
  if (m_patternSelect == RAND_ORDER) {
    remaining.reserve(size_t(count));
    for (int64_t i = first; i <= last; ++i)
      remaining.push_back(i);
  }
  auto draw = [&]() -> int64_t {
    switch (m_patternSelect) {
    case RAND_SELECT:
      return first + UniformRandomInt(count - 1);
    case RAND_ORDER: {
      const size_t position = size_t(UniformRandomInt(int64_t(remaining.size()) - 1));
      const int64_t index = remaining[position];
      remaining[position] = remaining.back();
      remaining.pop_back();
      return index;
    }
    default:
      return nextOrdered++;
    }
  };
  // A stop during a pass in random order leaves no batch changes behind.
  auto end = [this](int code) {
    if (code == TR_TEACH_ABORTED && m_batch && m_patternSelect == RAND_ORDER)
      ApplyBatchChanges();
    return code;
  };

  // In pattern blocks where the teacher takes them, in the order drawn (a
  // batch teacher sums each pattern's changes as it would one by one), else
  // one by one. The indices of a block are drawn only when the teacher
  // takes a block: one by one, each is drawn just before it is taught.
  for (int64_t taught = 0; taught < count;) {
    const size_t n = size_t(std::min<int64_t>(count - taught, int64_t(GetPatternBlockSize())));
    if (n <= 1 || m_stopRequest.load()) {
      if (int code = teachOne(draw()); code != TR_OK)
        return end(code);
      ++taught;
      continue;
    }
    m_blockIndices.resize(n);
    int64_t *const indices = m_blockIndices.data();
    for (size_t k = 0; k < n; ++k)
      indices[k] = draw();
    taught += int64_t(n);
    int code = TR_OK;
    if (!TeachPatternBlock(indices, n, code)) {
      for (size_t k = 0; k < n; ++k)
        if (code = teachOne(indices[k]); code != TR_OK)
          return end(code);
      continue;
    }
    if (code == TR_OK && m_stopRequest.load())
      code = TR_TEACH_ABORTED;
    if (code != TR_OK)
      return end(code);
    for (size_t k = 0; k < n; ++k)
      NotifyPatternTaught(indices[k]);
  }
  return TR_OK;
}

bool CTeacher::TeachPatternBlock(const int64_t *, size_t, int &) { return false; }

size_t CTeacher::GetPatternBlockSize() { return 1; }

//===----------------------------------------------------------------------===//
// Net error evaluation
//===----------------------------------------------------------------------===//

int CTeacher::EvaluateNetErrLesson() { return EvaluateLesson(false); }

int CTeacher::EvaluateTrainingLesson() { return EvaluateLesson(true); }

int CTeacher::EvaluateLesson(bool training) {
  if (!m_net)
    return training ? TR_LESSON_EMPTY : TR_NET_ERR_LESSON_EMPTY;
  CLesson *lesson = training ? m_lesson : m_netErrLesson;
  const int64_t first = training ? m_trainFirst : m_netErrFirst;
  const int64_t last = training ? m_trainLast : m_netErrLast;
  double &sumField = training ? m_net->m_trainErrorSum : m_net->m_netErrorSum;
  int32_t &countField = training ? m_net->m_trainErrorCount : m_net->m_netErrorCount;

  if (training && m_resetNetBeforeLesson)
    m_net->ResetActivations();
  const int64_t size = lesson ? lesson->GetSize() : 0;
  {
    std::lock_guard guard(m_net->GetLock());
    sumField = 0.0;
    countField = 0;
  }
  m_summandCount = 0;
  if (size == 0)
    return TR_NET_ERR_LESSON_EMPTY;

  double sum = 0.0;
  // In pattern blocks where the net allows them: tried first and, when the
  // net's plan was not ready for them, once more after the first pattern
  // (which readies it).
  bool blocks = true;
  for (int64_t i = first; i <= last; ++i) {
    if (blocks) {
      const int64_t before = i;
      if (int code = EvaluateInBlocks(*lesson, i, last, sum); code != TR_OK)
        return code;
      blocks = before == first && i == first;
      if (i > last)
        break;
    }
    CInOutSet *pattern = nullptr;
    if (m_useLesson) {
      if (i < 0 || i > size - 1)
        return TR_PATTERN_MISSING;
      uint32_t syncFlags = 0;
      if (!lesson->SyncWithNet(m_net, syncFlags, nullptr, LSM_KEEP, LSS_ALL))
        return training ? TR_LESSON_FORMAT : TR_NET_ERR_LESSON_FORMAT;
      if (!CheckNet(m_net->GetStructureFlags()))
        return TR_NOT_COMPATIBLE;
      pattern = lesson->GetPattern(i);
      lesson->ApplyPattern(m_net, i, nullptr);
      m_net->ThinkStep(nullptr, true);
      lesson->StoreCurrentOutputs(i);
    }
    double error = 0.0;
    if (int code = CalcPatternError(lesson, pattern, error); code != TR_OK)
      return code;
    sum += error;
    if (m_stopRequest.load())
      return TR_TEACH_ABORTED;
  }

  {
    std::lock_guard guard(m_net->GetLock());
    sumField = sum;
    countField = m_summandCount;
  }
  lesson->SetCurrentOutputsValid(true);
  return TR_OK;
}

int CTeacher::EvaluateInBlocks(CLesson &lesson, int64_t &next, int64_t last, double &sum) {
  // The patterns are thought as a lesson thinks them in pattern blocks
  // (CNeuronNet::ThinkInBlocks), with the results of thinking them one by
  // one; a chunk of blocks at a time, so that a stop is seen soon.
  constexpr int64_t kChunkPatterns = 64 * int64_t(CFastLayerPlan::kBlockPatterns);
  if (!m_useLesson || IsWeblinkActive())
    return TR_OK;
  // Only where this teacher teaches the net and this lesson in blocks:
  // that checks the lesson's neurons against the net's layers as well.
  if (&lesson != m_lesson || GetPatternBlockSize() <= 1)
    return TR_OK;
  const int64_t size = lesson.GetSize();
  std::vector<int64_t> indices;
  while (last - next + 1 > 1) {
    if (next < 0 || next > size - 1)
      return TR_OK; // the pattern-by-pattern pass reports it
    uint32_t syncFlags = 0;
    if (!lesson.SyncWithNet(m_net, syncFlags, nullptr, LSM_KEEP, LSS_ALL) ||
        !CheckNet(m_net->GetStructureFlags()))
      return TR_OK;
    CFastLayerPlan *plan = m_net->PrepareBlockPlan();
    if (!plan)
      return TR_OK;
    const int64_t count = std::min({last - next + 1, size - next, kChunkPatterns});
    indices.resize(size_t(count));
    for (int64_t k = 0; k < count; ++k)
      indices[size_t(k)] = next + k;
    int result = TR_OK;
    const bool ran = m_net->ThinkInBlocks(
        size_t(count), [&](size_t p) { lesson.ApplyPattern(m_net, indices[p], nullptr); },
        [&](size_t p) {
          if (result != TR_OK)
            return;
          lesson.StoreCurrentOutputs(indices[p]);
          double error = 0.0;
          result = CalcPatternError(&lesson, lesson.GetPattern(indices[p]), error);
          if (result != TR_OK)
            return;
          sum += error;
          if (m_stopRequest.load())
            result = TR_TEACH_ABORTED;
        },
        [&](size_t start, size_t n, CBlockInputs &inputs) {
          return lesson.ApplyPatternBlock(m_net, indices.data() + start, n, inputs);
        },
        plan);
    if (!ran)
      return TR_OK;
    if (result != TR_OK)
      return result;
    next += count;
  }
  return TR_OK;
}

int CTeacher::CalcPatternError(CLesson *lesson, CInOutSet *pattern, double &error) {
  error = 0.0;
  if (!m_net)
    return TR_OK;
  if (!m_useLesson) {
    for (CNeuron *neuron : m_net->GetExternalList()) {
      if (neuron->m_neuronType == NT_INPUT)
        continue;
      error += neuron->m_errorSignal * neuron->m_errorSignal;
      ++m_summandCount;
    }
    return TR_OK;
  }
  if (!lesson || !pattern)
    return TR_PATTERN_MISSING;

  CNetErrorFunction &function = GetNetErrorFunction();
  const bool normalized = function.m_useNormalized.load(std::memory_order_relaxed);
  const bool scripted = function.IsSummandScripted();
  {
    std::lock_guard lessonGuard(lesson->GetLock());
    std::lock_guard patternGuard(pattern->GetLock());
    const std::vector<CNeuron *> &outputs = lesson->GetOutputNeurons();
    m_summandArgs.clear();
    for (size_t i = 0; i < outputs.size(); ++i) {
      const CNeuron *neuron = outputs[i];
      double target = pattern->GetOutput(int64_t(i)); // 0.0 past the pattern's outputs
      if (neuron->m_useActIgnoreVal && target == neuron->m_actIgnoreVal)
        continue;
      double actual = neuron->m_act;
      if (normalized)
        target = neuron->NormalizeValue(target);
      else
        actual = neuron->DenormalizeValue(actual);
      if (scripted) {
        m_summandArgs.push_back({actual, target, uint32_t(i)});
        continue;
      }
      double summand = 0.0;
      if (!function.CalculateSummand(actual, target, uint32_t(i), summand))
        return TR_SUMMAND_SCRIPT_FAILED;
      error += summand;
      ++m_summandCount;
    }
  }
  // The script's function may never return: it runs without the locks.
  for (const SSummandArgs &args : m_summandArgs) {
    double summand = 0.0;
    if (!function.CalculateSummand(args.actual, args.target, args.index, summand))
      return TR_SUMMAND_SCRIPT_FAILED;
    error += summand;
    ++m_summandCount;
  }
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// Checks
//===----------------------------------------------------------------------===//

namespace {
/// Whether every output column of \p lesson is bound to a neuron (and
/// there is one): what a teacher that compares outputs with targets needs.
bool BindsEveryOutputColumn(CLesson &lesson) {
  std::lock_guard guard(lesson.GetLock());
  const size_t bound = lesson.GetOutputNeurons().size();
  return bound > 0 && bound == lesson.GetOutputCount();
}
} // namespace

int CTeacher::CheckLessons() {
  if (!m_useLesson)
    return TR_OK;
  if (!m_lesson || m_lesson->GetSize() == 0)
    return TR_LESSON_EMPTY;
  if (!m_netErrLesson || m_netErrLesson->GetSize() == 0)
    return TR_NET_ERR_LESSON_EMPTY;

  uint32_t flags = 0;
  if (!m_lesson->SyncWithNet(m_net, flags, nullptr, LSM_KEEP, LSS_ALL)) {
    if (IsSupervised() || m_lesson->IsOutDataDisabled())
      return TR_LESSON_FORMAT;
    // An unsupervised teacher needs no targets: try again without them.
    m_lesson->SetOutDataDisabled(true);
    if (!m_lesson->SyncWithNet(m_net, flags, nullptr, LSM_KEEP, LSS_ALL))
      return TR_LESSON_FORMAT;
  }
  if (IsSupervised() && m_netErrLesson != m_lesson &&
      !m_netErrLesson->SyncWithNet(m_net, flags, nullptr, LSM_KEEP, LSS_ALL))
    return TR_NET_ERR_LESSON_FORMAT;
  // Without targets bound to outputs a pass would change nothing and count
  // no error: that is no teaching, whatever left the binding so.
  if (IsSupervised() && !BindsEveryOutputColumn(*m_lesson))
    return TR_LESSON_FORMAT;
  if (IsSupervised() && !BindsEveryOutputColumn(*m_netErrLesson))
    return TR_NET_ERR_LESSON_FORMAT;
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// View and WebLink helpers
//===----------------------------------------------------------------------===//

void CTeacher::NotifyPatternTaught(int64_t index) {
  if (!m_viewLesson || m_viewLesson->GetCurrentPattern() != index)
    return;
  if (!g_screenUpdateEnabled.load() || !g_updateViewDuringTeach.load())
    return;
  // A worker of a multi-threaded step: its teach thread holds the step
  // lock, which no wait here can let go of, and the GUI thread may be
  // waiting for that lock (a script command between two steps), so the
  // hand-shake would only run out its time-out. Nor may the view draw
  // while the step goes on: it reads the lesson, whose lock the step may
  // hold in a scripted function. The step's end is drawn by the run.
  if (IsRunStepHeldElsewhere()) {
    m_viewUpdateOwed.store(true);
    return;
  }
  ShowNetToView();
}

void CTeacher::ShowNetToView() {
  if (m_net)
    m_net->SyncLinkStates(); // the view shows the links
  SAppMessage message;
  message.id = WM_APP_UPDATE_VIEW;
  message.wParam = 2;
  message.lParam = kUpdateValuesOnly;
  CRunStepPause pause; // the view reads the net meanwhile
  CMessageChannel::Default().PostAndWait(std::move(message), g_teachViewAckEvent,
                                         kViewAckTimeoutMs, true);
}

void CTeacher::WaitForWeblinkSync() {
  if (!IsWeblinkActive() || !m_weblinkSync)
    return;
  IWeblinkServerPort &port = GetWeblinkServerPort();
  if (port.IsTeachSyncComplete())
    return;
  CRunStepPause pause; // the peers' answers arrive on the GUI thread
  WaitForWeblinkPeers(
      m_teachSyncEvent, port, EWeblinkWait::teachSync,
      [&port] { return port.IsTeachSyncComplete(); },
      [this] { return m_stopRequest.load() || !IsWeblinkActive(); });
}

void CTeacher::ResetTeachSyncAcks() {
  if (IsWeblinkActive())
    GetWeblinkServerPort().ResetTeachSyncAcks();
}

void CTeacher::SendTeachSync() {
  if (IsWeblinkActive())
    GetWeblinkServerPort().SendNotice(WRN_TEACH_SYNC);
}

void CTeacher::RenameWinnerNeuron(int64_t index) {
  if (!m_net || !m_net->GetWinner() || !m_lesson || index < 0)
    return;
  CInOutSet *pattern = m_lesson->GetPattern(index);
  if (pattern)
    m_net->SetWinnerName(pattern->GetName());
}
