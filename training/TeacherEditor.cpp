//===- TeacherEditor.cpp - The "Edit Teacher" dialog as a model -----------===//

#include "training/TeacherEditor.h"

#include "training/Teacher.h"
#include "training/TeacherTypes.h"

// Edits one teacher through a set of copied values, so that the teacher's own fields change only
// when OnOK has accepted them. Begin must come first, then OnInitDialog, which fills the values
// and enable states; the change handlers work on these until OnOK or OnCancel sets the result.
// m_editedTeacher points either at the caller's teacher or at the object in m_newTeacher, so the
// two members have to change together. The destructor is defined here because freeing m_newTeacher
// needs the complete CTeacher class.
CTeacherEditor::~CTeacherEditor() = default;

void CTeacherEditor::Begin(CTeacher *teacher) {
  DropNewTeacher();
  m_handedInTeacher = teacher;
  m_editedTeacher = teacher;
  m_result = kOpen;
}

void CTeacherEditor::DropNewTeacher() { m_newTeacher.reset(); }

void CTeacherEditor::LoadValues(bool keepReset) {
  const CTeacher &t = *m_editedTeacher;
  m_name = t.m_name;
  m_learnRate = t.m_learnRate;
  m_patternReps = t.m_patternReps;
  m_lessonReps = t.m_lessonReps;
  m_targetNetError = t.m_targetNetError;
  // The dialog shows the opposite of the stored flag: m_batch true gives 0 here, and OnOK inverts
  // it back.
  m_online = t.m_batch ? 0 : 1;
  m_reapplyPattern = t.m_reapplyPattern;
  m_weblinkRemoteControl = t.m_weblinkRemoteControl;
  m_useLesson = t.m_useLesson;
  m_weblinkSync = t.m_weblinkSync;
  m_waitForWeblinkData = t.m_waitForWeblinkData;
  // A stored order above RAND_ORDER selects no radio button; OnOK then skips the field, so the
  // teacher keeps its stored value.
  m_patternSelect = t.m_patternSelect <= RAND_ORDER ? int32_t(t.m_patternSelect) : -1;
  if (!keepReset)
    m_resetNetBeforeLesson = t.m_resetNetBeforeLesson;
  m_renameWinners = t.m_renameWinners;
  m_supervised = t.IsSupervised();
  m_onTheFlyNetError = m_supervised && t.m_onTheFlyNetError;
}

// Reads m_useLesson and m_supervised from the exchanged values, so LoadValues has to run first. A
// supervised teacher with "Use Lesson" off, for example, gets the on-the-fly box enabled but the
// target edit disabled.
void CTeacherEditor::UpdateEnables(bool withReset) {
  const CTeacher &t = *m_editedTeacher;
  const bool useLesson = m_useLesson != 0;
  m_advancedEnabled = t.HasExtendedProperties();
  m_targetEnabled = m_supervised && useLesson;
  m_patternSelectEnabled = useLesson;
  m_reapplyEnabled = useLesson;
  if (withReset)
    m_resetEnabled = useLesson;
  m_renameEnabled = useLesson;
  m_onTheFlyEnabled = m_supervised != 0;
  m_onlineEnabled = t.SupportsOnlineLearning();
  m_learnRateEnabled = t.UsesLearnRate();
}

void CTeacherEditor::OnInitDialog() {
  if (!m_editedTeacher)
    return;
  LoadValues(false);
  m_typeList.clear();
  for (int type = 0; type < kTeacherTypeCount; ++type)
    m_typeList.push_back(CTeacher::GetTypeDisplayName(type));
  const std::string typeName = m_editedTeacher->GetTypeName();
  m_typeIndex = kTeacherTypeCount; // none selected
  for (int type = 0; type < kTeacherTypeCount; ++type)
    if (m_typeList[size_t(type)] == typeName) {
      m_typeIndex = type;
      break;
    }
  UpdateEnables(true);
}

void CTeacherEditor::OnTypeSelChange(int type) {
  if (!m_editedTeacher || type == m_typeIndex)
    return;
  m_typeIndex = type;
  SetTeacherType(type);
  // Keeping the reset value here lets OnOK carry it over into the new teacher; its enable state is
  // likewise left alone below.
  LoadValues(true);
  UpdateEnables(false);
}

bool CTeacherEditor::SetTeacherType(int type) {
  if (type < 0 || type >= kTeacherTypeCount || !m_editedTeacher)
    return false;
  // Compares with the edited teacher, not the handed-in one: going from type 2 to 5 and back to 2
  // creates a fresh teacher of type 2 instead of returning to the original.
  if (FindTeacherType(*m_editedTeacher) == type)
    return false;
  std::unique_ptr<CTeacher> created = CreateTeacherOfType(type);
  if (!created)
    return false;
  // The edited teacher may be the object freed here, so the pointer must be set anew right after.
  m_newTeacher = std::move(created); // frees an earlier new teacher
  m_editedTeacher = m_newTeacher.get();
  return true;
}

void CTeacherEditor::OnUseLessonClicked() {
  if (m_editedTeacher)
    UpdateEnables(true);
}

void CTeacherEditor::OnAdvanced() {
  if (m_editedTeacher)
    m_editedTeacher->EditExtendedProperties();
}

// All checks come before the first write, so a refused value leaves the teacher untouched and the
// result at kOpen.
bool CTeacherEditor::OnOK(std::string *failedField) {
  auto fail = [failedField](const char *label) {
    if (failedField)
      *failedField = label;
    return false;
  };
  if (!m_editedTeacher)
    return fail("");
  // The checks of the controls, in the order of the dialog's data exchange.
  if (!(m_learnRate >= 0.0 && m_learnRate <= kMaxLearnRate))
    return fail("Learning Rate:");
  if (m_lessonReps < 1 || m_lessonReps > kMaxRepetitions)
    return fail("Repetitions per Lesson:");
  if (m_patternReps < 1 || m_patternReps > kMaxRepetitions)
    return fail("Repetitions per Pattern:");
  if (!(m_targetNetError >= 0.0 && m_targetNetError <= kMaxTargetNetError))
    return fail("Target Net Error (for Auto Teacher):");

  CTeacher &t = *m_editedTeacher;
  t.m_learnRate = m_learnRate;
  // The narrowing loses nothing, since 2147483648 and above were refused by the checks.
  t.m_patternReps = int32_t(m_patternReps);
  t.m_lessonReps = int32_t(m_lessonReps);
  t.m_name = m_name;
  t.m_targetNetError = m_targetNetError;
  t.m_batch = m_online == 0;
  t.m_reapplyPattern = m_reapplyPattern != 0;
  t.m_useLesson = m_useLesson != 0;
  t.m_weblinkRemoteControl = m_weblinkRemoteControl != 0;
  t.m_weblinkSync = m_weblinkSync != 0;
  t.m_waitForWeblinkData = m_waitForWeblinkData != 0;
  if (m_patternSelect >= 0 && m_patternSelect <= RAND_ORDER)
    t.m_patternSelect = uint8_t(m_patternSelect);
  t.m_resetNetBeforeLesson = m_resetNetBeforeLesson != 0;
  t.m_renameWinners = m_renameWinners != 0;
  // An unsupervised teacher keeps its stored flag, because LoadValues showed 0 for it whatever the
  // flag was.
  if (t.IsSupervised())
    t.m_onTheFlyNetError = m_onTheFlyNetError != 0;
  m_result = kOK;
  return true;
}

void CTeacherEditor::OnCancel() {
  DropNewTeacher();
  m_editedTeacher = m_handedInTeacher;
  m_result = kCancel;
}

std::unique_ptr<CTeacher> CTeacherEditor::TakeReplacement() {
  if (m_result != kOK || !m_newTeacher)
    return nullptr;
  // The editor gives up the new object, so it must not go on pointing at it. A second call returns
  // null, as m_newTeacher is then empty.
  m_editedTeacher = m_handedInTeacher;
  return std::move(m_newTeacher);
}
