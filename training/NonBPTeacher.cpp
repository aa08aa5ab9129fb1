//===- NonBPTeacher.cpp - The base of the non-gradient teachers -------------===//

#include "training/NonBPTeacher.h"

#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "lessons/Lesson.h"
#include "platform/Sync.h"
#include "training/TeachRunState.h"

#include <chrono>
#include <mutex>
#include <thread>

// Teaches one pattern at a time for teachers that adapt a net without back-propagated error terms.
// CheckNet first refuses nets whose neuron names or outputs do not suit the teacher. TeachPattern
// then applies the pattern, lets the net think, adds a supervised teacher's error to the net's
// running sums and calls AdaptToPattern, the hook in which a derived teacher changes the net. The
// first result code other than TR_OK ends the repetitions.
KV_IMPLEMENT_SERIAL(CNonBPTeacher, CTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)

CNonBPTeacher::CNonBPTeacher() = default;
CNonBPTeacher::~CNonBPTeacher() = default;

void CNonBPTeacher::Serialize(CArchive &ar) { CTeacher::Serialize(ar); }

void CNonBPTeacher::ApplyBatchChangesToList(CNeuronList &list) { (void)list; }

std::string CNonBPTeacher::GetTypeName() const { return "undefined"; }

std::unique_ptr<CTeacher> CNonBPTeacher::Clone() const { return nullptr; }

int CNonBPTeacher::AdaptToPattern() { return TR_OK; }

bool CNonBPTeacher::CheckNet(uint32_t structureFlags) {
  if (!CTeacher::CheckNet(structureFlags))
    return false;
  if ((structureFlags & NSF_DUPLICATE_INPUT_NAMES) && m_useLesson) {
    m_errorText += "- There are input neurons with duplicate names!\r\n\r\n";
    return false;
  }
  // Only a supervised teacher takes a pattern error, so the others skip the checks on output
  // neurons.
  if (!IsSupervised())
    return true;
  if (structureFlags & NSF_DUPLICATE_OUTPUT_NAMES) {
    m_errorText += "- There are output neurons with duplicate names!\r\n\r\n";
    return false;
  }
  if ((structureFlags & NSF_NO_OUTPUT_NEURONS) && m_useLesson) {
    m_errorText += "- There are no output neurons in the net!\r\n\r\n";
    return false;
  }
  return true;
}

int CNonBPTeacher::TeachPattern(int64_t index) {
  if (!m_net)
    return TR_NOT_COMPATIBLE;
  // The current pattern index stays as it was. A pattern that does not
  // exist is a result code, never a null dereference.
  m_currentPattern = m_lesson && index >= 0 ? m_lesson->GetPattern(index) : nullptr;
  // With use lesson off the pattern may be null and the net still thinks.
  if (m_useLesson && !m_currentPattern)
    return TR_PATTERN_MISSING;
  if (m_useLesson && !m_reapplyPattern)
    m_lesson->ApplyPattern(m_net, index, nullptr);

  int result = TR_OK;
  // A stop request ends the loop with TR_OK, and a repetition count of 0 or less returns TR_OK
  // without a think step.
  for (int32_t r = 0; r < m_patternReps && result == TR_OK && !m_stopRequest.load(); ++r) {
    WaitForWeblinkSync();
    ResetTeachSyncAcks();
    if (m_useLesson && m_reapplyPattern)
      m_lesson->ApplyPattern(m_net, index, nullptr);
    m_net->ThinkStep(nullptr, false);
    // Lesson-parallel teaching is never set up with renaming on, so only the
    // selected teacher renames.
    if (m_useLesson && m_renameWinners)
      RenameWinnerNeuron(index);

    const bool lastRepetition = r == m_patternReps - 1;
    // With 3 repetitions only r = 2 takes the error, and it does so before AdaptToPattern, so the
    // sum shows the net ahead of its last change. A stop in an earlier repetition leaves the
    // pattern out of the sums.
    if (IsSupervised() && lastRepetition && (!m_useLesson || m_onTheFlyNetError)) {
      // The pattern's summands count as the evaluation counts them.
      const int32_t summandsBefore = m_summandCount;
      double error = 0.0;
      result = CalcPatternError(m_lesson, m_currentPattern, error);
      if (result == TR_OK) {
        std::lock_guard<CCriticalSection> lock(m_net->GetLock());
        m_net->m_trainErrorSum += error;
        m_net->m_trainErrorCount += m_summandCount - summandsBefore;
      }
      if (m_useLesson)
        m_lesson->StoreCurrentOutputs(index);
    }
    if (result == TR_OK)
      result = AdaptToPattern();

    // Sync and flush also run after a failed repetition, because the loop tests the result only
    // afterwards.
    SendTeachSync();
    INetWeblinkService &weblink = GetNetWeblinkService();
    if (weblink.HasClientConnections())
      weblink.FlushAllClients();
  }

  uint32_t wait = g_teachWaitTime.load();
  if (wait != 0 && result == TR_OK)
    SleepInRunStep(wait, m_stopRequest);
  return result;
}
