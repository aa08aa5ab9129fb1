//===- KelvanorDllAppTeach.cpp - Teachers and teach steps ------------------===//
//
// The library runs no teach thread: every teach step runs on the caller's
// thread, and a run lasts from the step that starts it to the first step
// that returns a nonzero code, a change of teacher, a new teacher file, a
// stop, or a step on a net that is not the one the teacher taught last or
// whose elements changed since (another net selected, a net loaded, emptied
// or edited).
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDllApp.h"

#include "core/NeuronNet.h"
#include "lessons/LessonEditor.h"
#include "training/TeacherManager.h"

int CKelvanorDllApp::LoadTeacherFile(const std::string &fileName) {
  m_prepareAgain = true;
  return m_teacherManager->LoadTeacherFileAt(fileName) ? 0 : -1;
}

int CKelvanorDllApp::GetTeacherCount() const { return int(m_teacherManager->GetTeacherCount()); }

int CKelvanorDllApp::GetTeacherName(int index, char *buf, int len) const {
  if (index < 0 || size_t(index) >= m_teacherManager->GetTeacherCount())
    return -1;
  return CopyText(m_teacherManager->GetTeacher(size_t(index))->m_name, buf, len);
}

int CKelvanorDllApp::SelectTeacher(const std::string &name) {
  std::vector<std::string> names = m_teacherManager->GetTeacherNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name)
      continue;
    if (int32_t(i) != m_teacherManager->GetSelectedIndex()) {
      m_teacherManager->SetSelectedIndex(int32_t(i));
      m_prepareAgain = true;
    }
    return 0;
  }
  return -1;
}

int CKelvanorDllApp::TeachStep() {
  CTeacher *teacher = m_teacherManager->GetSelectedTeacher();
  if (!teacher)
    return TR_NOT_COMPATIBLE;
  CNeuronNet &net = GetSelectedNet();
  // A run on another net ends there, as a stop ends it (a growing teacher
  // takes its candidates out of that net).
  if (teacher->m_net && teacher->m_net != &net)
    m_teacherManager->EndTeachingInCaller();
  CLessonEditor &editor = LessonEditor();
  {
    std::lock_guard lock(editor.GetLock());
    teacher->m_lesson = editor.GetCurrentLesson();
    teacher->m_viewLesson = teacher->m_lesson;
    teacher->m_netErrLesson = editor.GetNetErrLesson();
  }
  teacher->m_net = &net;
  AnalyseIfInvalid();

  // A teacher asks for a new run when its net is another net than the one
  // it taught last, or lost or gained elements since.
  int code = m_teacherManager->TeachStepInCaller(m_prepareAgain || teacher->AsksToBePrepared());
  teacher->NoteTaughtNet();
  m_prepareAgain = false;
  if (code == TR_OK && teacher->m_useLesson && teacher->IsSupervised()) {
    double netError = net.GetNetError();
    if (netError >= 0.0 && netError <= teacher->m_targetNetError)
      code = TR_TARGET_NET_ERROR_REACHED;
  }
  if (code != TR_OK)
    m_prepareAgain = true;
  if (code == TR_OK || code == TR_TARGET_NET_ERROR_REACHED || code == TR_MAX_NEURONS_ADDED)
    net.m_teacherStateValid = true;
  return code;
}

void CKelvanorDllApp::StopTeaching() {
  m_teacherManager->EndTeachingInCaller();
  m_prepareAgain = true;
}

double CKelvanorDllApp::GetLastNetError() { return GetSelectedNet().GetNetError(); }

int CKelvanorDllApp::SelectNetErrLesson(int index) {
  CLessonEditor &editor = LessonEditor();
  std::lock_guard lock(editor.GetLock());
  if (index < 0) {
    editor.SetNetErrLessonManually(false);
    return 0;
  }
  if (index >= editor.GetLessonCount())
    return -1;
  editor.SetNetErrLessonManually(true);
  editor.SetNetErrLessonNumber(index + 1);
  return 0;
}

int CKelvanorDllApp::GetSelectedNetErrLesson() const {
  return m_lessonEditor->GetNetErrLessonNumber() - 1;
}
