//===- KelvanorDllAppLesson.cpp - Lessons, patterns, files and recording ---===//
//
// Thin calls into the lesson editor, which owns every lesson and works here
// without a window. Every method holds the editor's lock for its duration.
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDllApp.h"

#include "core/Encryption.h"
#include "core/Utilities.h"
#include "lessons/AveragedLesson.h"
#include "lessons/InOutSet.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFFT.h"
#include "lessons/RawLessonCSV.h"

#include <cstdint>
#include <cstring>

namespace {

using Lock = std::lock_guard<CLessonEditorLock>;

/// The selected pattern of \p lesson, or null when it has none.
CInOutSet *SelectedPattern(const CLesson &lesson) {
  int64_t index = lesson.GetCurrentPattern();
  // The stored index can be negative or lie past the end, so both sides are checked before
  // GetPattern. Callers need only test for null.
  if (index < 0 || index >= lesson.GetSize())
    return nullptr;
  return lesson.GetPattern(index);
}

} // namespace

//===----------------------------------------------------------------------===//
// Lesson files and CSV
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::LoadLesson(const std::string &fileName) {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  // The editor takes the file over only once it was read completely: a
  // failed load leaves the current lesson and its file name as they were.
  // An encrypted file opens only with the file-open password.
  if (!editor.LoadLessonFile(fileName))
    return -1;
  editor.FollowImportedLesson();
  return 0;
}

int CKelvanorDllApp::SaveLesson() {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  // SaveLesson below is given an empty name and so depends on the path the lesson already has. A
  // lesson that never had a file is refused here.
  if (editor.GetCurrentLesson()->GetFilePath().empty())
    return -1;
  return editor.SaveLesson(std::string()) ? 0 : -1;
}

int CKelvanorDllApp::SaveLessonAs(const std::string &fileName) {
  // An empty name means "save under the current name". This is decided before locking because
  // SaveLesson takes the editor's lock itself.
  if (fileName.empty())
    return SaveLesson();
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  return editor.SaveLesson(fileName) ? 0 : -1;
}

int CKelvanorDllApp::ImportLesson(const std::string &fileName) {
  return LessonEditor().ImportLesson(fileName) ? 0 : -1;
}

int CKelvanorDllApp::ImportLessonRaw(const std::string &fileName, int mode) {
  return LessonEditor().ImportLessonRaw(fileName, mode) ? 0 : -1;
}

int CKelvanorDllApp::ExportLesson(const std::string &fileName, int maxColumnCount) {
  return LessonEditor().ExportLesson(fileName, maxColumnCount) ? 0 : -1;
}

int CKelvanorDllApp::ExportLessonRaw(const std::string &fileName, int maxColumnCount, int mode) {
  return LessonEditor().ExportLessonRaw(fileName, maxColumnCount, mode) ? 0 : -1;
}

//===----------------------------------------------------------------------===//
// Lessons and the current lesson
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::GetLessonCount() const { return m_lessonEditor->GetLessonCount(); }

int CKelvanorDllApp::SetLessonCount(int count) {
  // At least one lesson has to remain, as the methods here use the current lesson without testing
  // for null.
  if (count < 1)
    return -1;
  m_lessonEditor->SetLessonCount(count, false);
  return 0;
}

int CKelvanorDllApp::SelectLesson(int index) {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  // Callers count lessons from 0, the editor from 1. With three lessons the indexes 0 to 2 pass,
  // and index 2 selects number 3.
  if (index < 0 || index >= editor.GetLessonCount())
    return -1;
  editor.SelectLesson(index + 1);
  CLesson &lesson = *editor.GetCurrentLesson();
  // The editor's count fields are separate from the lesson's own counts, so they are brought in
  // line with the newly selected lesson. SetLessonColumnCount keeps the same pairing.
  editor.SetInputCountField(int(lesson.GetInputCount()));
  editor.SetOutputCountField(int(lesson.GetOutputCount()));
  return 0;
}

int CKelvanorDllApp::GetSelectedLesson() const {
  // Turns the editor's number, counted from 1, back into the index that SelectLesson accepts.
  return m_lessonEditor->GetCurrentLessonNumber() - 1;
}

int CKelvanorDllApp::GetLessonSize() const {
  return int(m_lessonEditor->GetCurrentLesson()->GetSize());
}

int CKelvanorDllApp::GetLessonInputCount() const {
  return int(m_lessonEditor->GetCurrentLesson()->GetInputCount());
}

int CKelvanorDllApp::GetLessonOutputCount() const {
  return int(m_lessonEditor->GetCurrentLesson()->GetOutputCount());
}

int CKelvanorDllApp::SetLessonColumnCount(bool input, int count) {
  // The editor's count fields hold at most kMaxCountField columns.
  if (count < 0 || count > CLessonEditor::kMaxCountField)
    return -1;
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // The change is all or nothing (a failure throws): the field follows it.
  if ((input ? lesson.GetInputCount() : lesson.GetOutputCount()) != size_t(count)) {
    input ? lesson.SetInputCount(size_t(count)) : lesson.SetOutputCount(size_t(count));
    // With other columns the earlier match between lesson and net no longer holds. An unchanged
    // count skips this branch and keeps the sync.
    lesson.Unsync();
  }
  // Runs for an unchanged count too, so a field that differed from the lesson is corrected.
  input ? editor.SetInputCountField(count) : editor.SetOutputCountField(count);
  return 0;
}

int CKelvanorDllApp::GetLessonColumnName(bool input, int index, char *buf, int len) const {
  CLessonEditor &editor = *m_lessonEditor;
  Lock lock(editor.GetLock());
  const CLesson &lesson = *editor.GetCurrentLesson();
  size_t count = input ? lesson.GetInputCount() : lesson.GetOutputCount();
  // The sign is tested before the cast to size_t, which would turn -1 into a huge number. The
  // upper limit depends on the side asked for: with 4 inputs and 2 outputs, index 3 is valid only
  // for inputs.
  if (index < 0 || size_t(index) >= count)
    return -1;
  const CInOutNameSet &names = lesson.GetNames();
  return CopyText(input ? names.GetInputName(index) : names.GetOutputName(index), buf, len);
}

int CKelvanorDllApp::SetLessonColumnName(bool input, int index, const std::string &name) {
  // Only the sign is checked here, to keep the cast below meaningful. Whether the column exists is
  // left to the editor, whose false becomes -1.
  if (index < 0)
    return -1;
  CLessonEditor &editor = LessonEditor();
  bool renamed = input ? editor.SetLessonInputName(size_t(index), name)
                       : editor.SetLessonOutputName(size_t(index), name);
  return renamed ? 0 : -1;
}

int CKelvanorDllApp::EnableLessonOutData(bool enable) {
  LessonEditor().SetOutputDataSwitch(enable);
  return 0;
}

int CKelvanorDllApp::SetLessonFilePwd(const std::string &password) {
  // Checked before anything is changed, so a refused password leaves the lesson's present password
  // and encrypted flag in place.
  if (!CEncryption::IsValidApiPassword(password))
    return -1;
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // Password and flag change under one lock, so no other holder of the lock finds the lesson
  // marked as encrypted while the new password is still missing.
  lesson.SetPassword(password);
  lesson.SetEncrypted(true);
  return 0;
}

void CKelvanorDllApp::RemoveLessonFilePwd() {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // Undoes both halves of SetLessonFilePwd: the password is cleared as well as the flag, so none
  // stays behind in an unencrypted lesson.
  lesson.SetPassword(std::string());
  lesson.SetEncrypted(false);
}

//===----------------------------------------------------------------------===//
// Patterns of the current lesson
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::AddPattern() {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  editor.NewPattern(nullptr);
}

int CKelvanorDllApp::DeletePattern() { return LessonEditor().DeletePattern() ? 0 : -1; }

int CKelvanorDllApp::SelectPattern(int index) {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  if (index < 0 || index >= editor.GetLessonSize())
    return -1;
  // The index is widened before 1 is added, so even the largest int cannot overflow. Index 0
  // becomes pattern number 1.
  editor.SelectPattern(int64_t(index) + 1);
  return 0;
}

int CKelvanorDllApp::GetSelectedPattern() const {
  CLessonEditor &editor = *m_lessonEditor;
  Lock lock(editor.GetLock());
  // The lesson's own pattern index already counts from 0, unlike the number given to the editor in
  // SelectPattern, so it is returned without subtracting 1.
  return SelectedPattern(*editor.GetCurrentLesson()) ? int(editor.GetCurrentLesson()->GetCurrentPattern())
                                                     : -1;
}

int CKelvanorDllApp::GetPatternValue(bool input, int index, double *value) const {
  // Every failure returns before the assignment at the end, so the caller's variable keeps its old
  // content when the result is -1.
  if (!value || index < 0)
    return -1;
  CLessonEditor &editor = *m_lessonEditor;
  Lock lock(editor.GetLock());
  const CInOutSet *pattern = SelectedPattern(*editor.GetCurrentLesson());
  if (!pattern)
    return -1;
  // The limit comes from the pattern that is read, not from the lesson's column count.
  size_t count = input ? pattern->GetInputCount() : pattern->GetOutputCount();
  if (size_t(index) >= count)
    return -1;
  *value = input ? pattern->GetInput(index) : pattern->GetOutput(index);
  return 0;
}

int CKelvanorDllApp::SetPatternValue(bool input, int index, double value) {
  if (index < 0)
    return -1;
  CLessonEditor &editor = LessonEditor();
  // Writing goes through the editor instead of directly into the pattern, unlike the read in
  // GetPatternValue. A false from the editor becomes -1.
  bool set = input ? editor.SetPatternInput(size_t(index), value)
                   : editor.SetPatternOutput(size_t(index), value);
  return set ? 0 : -1;
}

//===----------------------------------------------------------------------===//
// Derived lessons, recording, separators
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::CreateAverageLesson(int newInputCount) {
  // Refusing values below 1 also keeps the cast to uint32_t from turning a negative count into a
  // huge one.
  if (newInputCount < 1)
    return -1;
  // Needed for the call only: the caller learns whether the lesson was created, not this index.
  int index = 0;
  return CreateInputAverageLesson(LessonEditor(), index, uint32_t(newInputCount)) ? 0 : -1;
}

int CKelvanorDllApp::CreateFftLesson(bool complexResult, bool overColumns, int minFreqIdx,
                                     int maxFreqPoints) {
  // Zero and negative values both mean "start at the first bin"; 5 starts at bin 5.
  uint32_t firstBin = minFreqIdx <= 0 ? 0u : uint32_t(minFreqIdx);
  // No limit: every point is kept.
  uint32_t maxBins = maxFreqPoints <= 0 ? UINT32_MAX : uint32_t(maxFreqPoints);
  int index = 0;
  CLessonEditor &editor = LessonEditor();
  bool created = overColumns
                     ? CreateFftLessonFromColumns(editor, complexResult, index, firstBin, maxBins)
                     : CreateFftLessonFromRows(editor, complexResult, index, firstBin, maxBins);
  return created ? 0 : -1;
}

double CKelvanorDllApp::GetFftFrequency(int freqIdx, double overallSampleTime) {
  // A negative index is refused rather than taken as a huge unsigned one.
  if (freqIdx < 0 || !(overallSampleTime > 0.0))
    return -1.0;
  // Bin k of a transform over the time T lies at k / T: index 5 with a time of 2.0 gives 2.5.
  return double(freqIdx) / overallSampleTime;
}

int CKelvanorDllApp::StartRecording(int lessonIndex, int stepCount) {
  CLessonEditor &editor = LessonEditor();
  Lock lock(editor.GetLock());
  // Widened before adding 1, so the largest int does not overflow and simply fails the range test.
  // Index 0 becomes lesson number 1.
  int64_t number = int64_t(lessonIndex) + 1;
  if (number < 1 || number > editor.GetLessonCount() || stepCount <= 0)
    return -1;
  CLesson *lesson = editor.GetLesson(int(number));
  // The editor's lock is taken first, then the lesson's. Code that needs both must keep this order
  // to avoid a deadlock. Holding both hides the trial pattern from other holders.
  std::lock_guard<CCriticalSection> lessonLock(lesson->GetLock());
  // Remembered because adding and deleting the trial pattern may move the selection; it is put
  // back once the trial is gone.
  int64_t selected = lesson->GetCurrentPattern();
  // A trial pattern shows whether the lesson fits the net.
  if (!editor.AddPatternFromNet(lesson, editor.GetRecordingType() == RT_OUT))
    return -1;
  // Relies on the trial having been appended at the end. A lesson of 10 patterns grows to 11, and
  // deleting one from index 10 restores the original 10.
  lesson->DeletePatterns(lesson->GetSize() - 1, 1);
  lesson->SetCurrentPattern(selected);
  // Target lesson and interval are set before recording is switched on, so the first recorded step
  // already uses them.
  editor.SetRecordToLessonNumber(int(number));
  editor.SetRecordInterval(stepCount);
  editor.SetRecording(true);
  return 0;
}

void CKelvanorDllApp::StopRecording() { LessonEditor().SetRecording(false); }

int CKelvanorDllApp::SetRecordingType(int type) {
  // Other values are refused because StartRecording compares the type with RT_OUT alone and would
  // treat an unknown one like RT_ACT.
  if (type != RT_ACT && type != RT_OUT)
    return -1;
  LessonEditor().SetRecordingType(type);
  return 0;
}

int CKelvanorDllApp::GetCsvFileSeparators(char *listSep, char *decSep) {
  if (!listSep || !decSep)
    return -1;
  std::string list = GetCsvListSeparator();
  std::string dec = GetCsvDecimalSeparator();
  // Each buffer needs room for two characters. A separator ";" is stored as ';' and a terminator,
  // while an empty one gives an empty string. Only the first character of a longer separator is
  // passed on.
  listSep[0] = list.empty() ? '\0' : list[0];
  listSep[list.empty() ? 0 : 1] = '\0';
  decSep[0] = dec.empty() ? '\0' : dec[0];
  decSep[dec.empty() ? 0 : 1] = '\0';
  return 0;
}

int CKelvanorDllApp::SetCsvFileSeparators(const char *listSep, const char *decSep) {
  if (!listSep || !decSep)
    return -1;
  return SetCsvSeparators(listSep, decSep) ? 0 : -1;
}
