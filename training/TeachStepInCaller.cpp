//===- TeachStepInCaller.cpp - Teaching on the caller's thread -------------===//
//
// The teach step of TeachRun.cpp for a host without teach thread or worker
// pools: the selected teacher is the only teach instance, every pass and
// evaluation runs in the calling thread, and after the step the net's links
// hold what the step computed, so that the host may read or save the net
// between steps.
//
//===----------------------------------------------------------------------===//

#include "training/TeacherManager.h"

#include "core/FastLayerPlan.h"
#include "core/NeuronNet.h"
#include "platform/File.h"

#include <exception>

bool CTeacherManager::LoadTeacherFileAt(const std::string &path) {
  ForgetTeachInstances();
  m_teachers.clear();
  CFile file;
  if (!file.Open(path, CFile::modeRead)) {
    SetFallbackList();
    return false;
  }
  return ReadTeachers(file);
}

int CTeacherManager::TeachStepInCaller(bool startRun) {
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher || !teacher->m_net)
    return TR_NOT_COMPATIBLE;
  CNeuronNet &net = *teacher->m_net;
  // The teacher alone, over its whole training and net-error lessons.
  ReleaseTeachInstances();
  int code = TR_OK;
  try {
    if (startRun) {
      teacher->PrepareTeaching();
      net.ResetFastWalks();
      teacher->m_stopRequest.store(false);
      teacher->ResetNeuronTemporaries();
    }
    const bool separate =
        teacher->IsSupervised() && teacher->m_useLesson && !teacher->m_onTheFlyNetError;
    const bool other = teacher->IsSupervised() && teacher->m_useLesson &&
                       teacher->m_netErrLesson != teacher->m_lesson;
    for (int32_t passes = 0; passes < teacher->m_lessonReps;) {
      net.SetLinkStateDeferral(FD_WALKED);
      m_evaluationMode = 0;
      code = teacher->TeachLesson();
      ++passes;
      if (code >= TR_LESSON_FORMAT || code == TR_TARGET_NET_ERROR_REACHED)
        break;
      if (teacher->m_batch)
        CommitBatch(); // one net: nothing to refuse
      if (teacher->NeedsNetErrorEachRepetition()) {
        if (separate)
          teacher->EvaluateTrainingLesson();
        if (const int d = ComputeNetErrors(); d != TR_OK)
          code = d;
      }
      const int r = teacher->OnLessonRunDone(passes + 1);
      if (r != TR_OK && code == TR_OK)
        code = r;
      if (code != TR_OK)
        break;
    }
    if (separate)
      teacher->EvaluateTrainingLesson();
    if (other) {
      teacher->EvaluateNetErrLesson();
    } else {
      std::lock_guard<CCriticalSection> guard(net.GetLock());
      net.m_netErrorSum = net.m_trainErrorSum;
      net.m_netErrorCount = net.m_trainErrorCount;
    }
    if (const int d = ComputeNetErrors(); d != TR_OK)
      code = d;
  } catch (const std::exception &error) {
    teacher->m_errorText = std::string("- ") + error.what() + "\r\n\r\n";
    code = TR_NOT_COMPATIBLE;
  }
  // The host reads the links between steps.
  net.SetLinkStateDeferral(FD_NONE);
  net.ReleaseTeachState();
  return code;
}

void CTeacherManager::EndTeachingInCaller() {
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher)
    return;
  if (teacher->m_net)
    teacher->m_net->SetLinkStateDeferral(FD_NONE);
  // Elements the run holds (a growing teacher's candidates) may have left
  // a net that changed since the last step.
  if (teacher->AsksToBePrepared())
    teacher->m_net = nullptr;
  teacher->OnTeachEnd();
}

void CTeacherManager::ForgetNetInCaller(const CNeuronNet &net) {
  for (const std::unique_ptr<CTeacher> &teacher : m_teachers)
    if (teacher->m_net == &net)
      teacher->m_net = nullptr;
}
