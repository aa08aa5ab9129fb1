//===- ScriptLesson.cpp - The script type Lesson --------------------------===//
//
// A string a script hands over lies on the script engine's stack, at 4-byte
// alignment: it is copied before it goes on to the lessons.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptLesson.h"

#include "core/Encryption.h"
#include "document/KelvanorDoc.h"
#include "lessons/AveragedLesson.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFFT.h"
#include "scripting/ScriptEngine.h"

#include <mutex>

using namespace AngelScript;

namespace {

/// The lesson editor of the document whose script calls (null: none).
CLessonEditor *CallingLessonEditor() {
  // The calling document is looked up anew at each call and nothing is kept, so a script lesson
  // holds no tie to a document. Both helpers can give null, which the callers test first.
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? &document->LessonEditor() : nullptr;
}

/// The net of the document whose script calls (null: none).
CNeuronNet *CallingNet() {
  // Null covers two cases, no calling document and a document whose GetNet gives null.
  // PatternFromNetOf and NamesFromNet turn both into false.
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? document->GetNet() : nullptr;
}

} // namespace

//===----------------------------------------------------------------------===//
// Life
//===----------------------------------------------------------------------===//

CScriptLesson::CScriptLesson() : m_lesson(std::make_unique<CLesson>()) {}

// Defined here, where CLesson is a complete type: the header only declares that class, and the
// unique_ptr member needs the full definition to delete it.
CScriptLesson::~CScriptLesson() = default;

// The count starts at 1, so the returned pointer already carries the caller's reference. The
// caller owes one Release and must not call AddRef for that first reference.
CScriptLesson *CScriptLesson::Create() { return new CScriptLesson(); }

// Goes through the setters and so follows their limit: a count above kMaxCount is dropped, not
// reported. With inCount 3000000000 and outCount 2 the script still gets a lesson, with two
// outputs and the input columns of an empty lesson.
CScriptLesson *CScriptLesson::Create(uint32_t inCount, uint32_t outCount) {
  CScriptLesson *lesson = Create();
  lesson->SetInputCount(inCount);
  lesson->SetOutputCount(outCount);
  return lesson;
}

// The columns are set before the patterns are added. A size above kMaxCount is ignored, which
// leaves a lesson with its columns but no patterns.
CScriptLesson *CScriptLesson::Create(uint32_t inCount, uint32_t outCount, uint32_t size) {
  CScriptLesson *lesson = Create(inCount, outCount);
  lesson->SetSize(size);
  return lesson;
}

void CScriptLesson::AddRef() { m_refCount.fetch_add(1); }

void CScriptLesson::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means that this was the last
  // reference. Deciding on that value, and not on a second read of m_refCount, lets just one of
  // several concurrent callers delete. No member may be touched after this statement.
  if (m_refCount.fetch_sub(1) == 1)
    delete this;
}

//===----------------------------------------------------------------------===//
// Size and columns
//===----------------------------------------------------------------------===//

void CScriptLesson::SetSize(uint32_t size) {
  // The script gets no sign of a refused size: 2147483647 is passed on, while 2147483648 leaves
  // the lesson as it is. The column setters below follow the same rule.
  if (size <= kMaxCount)
    m_lesson->SetSize(int64_t(size));
}

uint32_t CScriptLesson::GetSize() const { return uint32_t(m_lesson->GetSize()); }

void CScriptLesson::SetInputCount(uint32_t count) {
  if (count <= kMaxCount)
    m_lesson->SetInputCount(count);
}

uint32_t CScriptLesson::GetInputCount() const { return uint32_t(m_lesson->GetInputCount()); }

void CScriptLesson::SetOutputCount(uint32_t count) {
  if (count <= kMaxCount)
    m_lesson->SetOutputCount(count);
}

uint32_t CScriptLesson::GetOutputCount() const { return uint32_t(m_lesson->GetOutputCount()); }

//===----------------------------------------------------------------------===//
// Copies from other lessons
//===----------------------------------------------------------------------===//

bool CScriptLesson::Append(CScriptLesson *source) {
  // Takes over the reference before anything can return. The guard goes only after the return
  // expression has been evaluated, so the source stays alive for the whole copy; a null handle
  // ends the expression before it is dereferenced.
  CScriptLessonArg arg(source);
  return arg && m_lesson->Append(arg->GetLesson());
}

bool CScriptLesson::CopyPatterns(CScriptLesson *source, uint32_t sourceStartIdx,
                                 uint32_t targetStartIdx, uint32_t count) {
  CScriptLessonArg arg(source);
  return arg && m_lesson->CopyPatterns(arg->GetLesson(), sourceStartIdx, targetStartIdx, count);
}

void CScriptLesson::Clone(CScriptLesson *source) {
  CScriptLessonArg arg(source);
  if (arg)
    m_lesson->Clone(arg->GetLesson());
}

void CScriptLesson::CloneFromLessonEditor() {
  CLessonEditor *editor = CallingLessonEditor();
  if (!editor)
    return;
  // The editor's lesson is copied under the editor's lock, so that it cannot
  // be deleted meanwhile (lock order: editor, then the lessons).
  std::lock_guard lock(editor->GetLock());
  m_lesson->Clone(*editor->GetCurrentLesson());
}

bool CScriptLesson::CloneFromLessonEditorNumber(uint32_t sourceNum) {
  CLessonEditor *editor = CallingLessonEditor();
  // Numbers start at 1 here, unlike the 0-based indexes of the other methods. The upper bound is
  // the largest int, so the cast in the lookup below cannot turn a number negative.
  if (!editor || sourceNum == 0 || sourceNum > kMaxCount)
    return false;
  // Held from the lookup to the end of the copy, because the pointer that GetLesson returns
  // belongs to the editor.
  std::lock_guard lock(editor->GetLock());
  const CLesson *source = editor->GetLesson(int(sourceNum));
  if (!source)
    return false;
  m_lesson->Clone(*source);
  return true;
}

//===----------------------------------------------------------------------===//
// Names and values
//===----------------------------------------------------------------------===//

bool CScriptLesson::SetInputName(uint32_t idx, const std::string &name) {
  // One lock spans the index check and the write, so the column count cannot change between them.
  // The other accessors of names and values do the same.
  std::lock_guard lock(m_lesson->GetLock());
  if (idx >= m_lesson->GetInputCount())
    return false;
  // Called only once the index is accepted and before the names change, so a refused call leaves
  // the lesson untouched.
  m_lesson->Unsync();
  m_lesson->GetNames().SetInputName(idx, std::string(name));
  return true;
}

bool CScriptLesson::SetOutputName(uint32_t idx, const std::string &name) {
  std::lock_guard lock(m_lesson->GetLock());
  if (idx >= m_lesson->GetOutputCount())
    return false;
  m_lesson->Unsync();
  m_lesson->GetNames().SetOutputName(idx, std::string(name));
  return true;
}

bool CScriptLesson::GetInputName(uint32_t idx, std::string &name) const {
  std::lock_guard lock(m_lesson->GetLock());
  // On failure the caller's string keeps its old content, unlike the value getters, which reset
  // their result first.
  if (idx >= m_lesson->GetInputCount())
    return false;
  name = m_lesson->GetNames().GetInputName(idx);
  return true;
}

bool CScriptLesson::GetOutputName(uint32_t idx, std::string &name) const {
  std::lock_guard lock(m_lesson->GetLock());
  if (idx >= m_lesson->GetOutputCount())
    return false;
  name = m_lesson->GetNames().GetOutputName(idx);
  return true;
}

bool CScriptLesson::SetInput(uint32_t patternIdx, uint32_t inIdx, double value) {
  std::lock_guard lock(m_lesson->GetLock());
  // Null means that there is no pattern at this index. Both indexes are checked before the write:
  // with 3 inputs, inIdx 0 to 2 is accepted and 3 gives false.
  CInOutSet *pattern = m_lesson->GetPattern(patternIdx);
  if (!pattern || inIdx >= m_lesson->GetInputCount())
    return false;
  pattern->SetInput(inIdx, value);
  return true;
}

bool CScriptLesson::SetOutput(uint32_t patternIdx, uint32_t outIdx, double value) {
  std::lock_guard lock(m_lesson->GetLock());
  CInOutSet *pattern = m_lesson->GetPattern(patternIdx);
  if (!pattern || outIdx >= m_lesson->GetOutputCount())
    return false;
  pattern->SetOutput(outIdx, value);
  return true;
}

bool CScriptLesson::GetInput(uint32_t patternIdx, uint32_t inIdx, double &value) const {
  value = 0.0; // what a failed query leaves
  std::lock_guard lock(m_lesson->GetLock());
  const CInOutSet *pattern = m_lesson->GetPattern(patternIdx);
  if (!pattern || inIdx >= m_lesson->GetInputCount())
    return false;
  value = pattern->GetInput(inIdx);
  return true;
}

bool CScriptLesson::GetOutput(uint32_t patternIdx, uint32_t outIdx, double &value) const {
  // Reset before the checks, so both refusals leave 0.0. Only the returned bool tells a failed
  // query from a stored zero.
  value = 0.0;
  std::lock_guard lock(m_lesson->GetLock());
  const CInOutSet *pattern = m_lesson->GetPattern(patternIdx);
  if (!pattern || outIdx >= m_lesson->GetOutputCount())
    return false;
  value = pattern->GetOutput(outIdx);
  return true;
}

//===----------------------------------------------------------------------===//
// Header
//===----------------------------------------------------------------------===//

void CScriptLesson::SetName(const std::string &name) { m_lesson->SetName(std::string(name)); }

void CScriptLesson::SetComment(const std::string &comment) {
  m_lesson->SetComment(std::string(comment));
}

std::string CScriptLesson::GetName() const { return m_lesson->GetName(); }

std::string CScriptLesson::GetComment() const { return m_lesson->GetComment(); }

void CScriptLesson::EnableOutData(bool enable) {
  std::lock_guard lock(m_lesson->GetLock());
  // Reads the old setting, so it has to come before the assignment below. Only a real change from
  // disabled to enabled calls Unsync; switching off, or enabling twice, does not.
  if (enable && m_lesson->IsOutDataDisabled())
    m_lesson->Unsync();
  // The lesson stores the opposite sense, "disabled", hence the negation here and in
  // IsOutDataEnabled.
  m_lesson->SetOutDataDisabled(!enable);
}

bool CScriptLesson::IsOutDataEnabled() const { return !m_lesson->IsOutDataDisabled(); }

//===----------------------------------------------------------------------===//
// Patterns and password
//===----------------------------------------------------------------------===//

bool CScriptLesson::DeletePatterns(uint32_t idx, uint32_t count) {
  // Both are taken as signed 32-bit values: those above kMaxCount fail.
  return m_lesson->DeletePatterns(int32_t(idx), int32_t(count));
}

void CScriptLesson::Clear() { m_lesson->Clear(); }

void CScriptLesson::RemovePwd() {
  // The flag and the password are reset together. Load hands the stored password to the file
  // reader, so clearing the flag alone would leave the old one in use there.
  m_lesson->SetEncrypted(false);
  m_lesson->SetPassword(std::string());
}

bool CScriptLesson::SetPwd(const std::string &pwd) {
  // Checked before anything is set: a refused password leaves the previous one and the encrypted
  // flag in force.
  if (!CEncryption::IsValidApiPassword(pwd))
    return false;
  m_lesson->SetPassword(std::string(pwd));
  m_lesson->SetEncrypted(true);
  return true;
}

//===----------------------------------------------------------------------===//
// Transforms
//===----------------------------------------------------------------------===//

bool CScriptLesson::CreateFftLesson(CScriptLesson *target, bool complex, bool inputAreColumns,
                                    uint32_t minFreqIdx, uint32_t maxFreqPoints) {
  CScriptLessonArg arg(target);
  if (!arg)
    return false;
  const int64_t size = m_lesson->GetSize();
  const size_t inputs = m_lesson->GetInputCount();
  // The transform needs at least two points along its direction and one series across it. One
  // input with 8 patterns passes by columns but fails by rows, where each pattern would offer a
  // single point. The target is still unchanged when this fails.
  if (inputAreColumns ? inputs < 1 || size < 2 : inputs < 2 || size < 1)
    return false;
  // A lesson transformed into itself reads a copy of its old self.
  std::unique_ptr<CLesson> copy;
  CLesson *source = m_lesson.get();
  if (arg.Get() == this) {
    copy = std::make_unique<CLesson>();
    copy->Clone(*source);
    source = copy.get();
  }
  // The target takes over the source's output data setting before the transform is built, so it
  // has changed even if Prepare then fails.
  arg->EnableOutData(!source->IsOutDataDisabled());
  // The transform is given plain pointers, so both the local copy and the guarded target must
  // outlive it. Prepare has to succeed before either transform is run.
  CLessonFFT fft(source, &arg->GetLesson(), complex, inputAreColumns, minFreqIdx, maxFreqPoints);
  if (!fft.Prepare())
    return false;
  if (inputAreColumns)
    fft.TransformColumns();
  else
    fft.TransformRows();
  return true;
}

bool CScriptLesson::CreateFftLessonFrom(CScriptLesson *target, bool complex, bool inputAreColumns,
                                        uint32_t minFreqIdx) {
  // The handle is passed on unwrapped, since CreateFftLesson releases the reference. A guard here
  // as well would release it twice.
  return CreateFftLesson(target, complex, inputAreColumns, minFreqIdx, CLessonFFT::kNoBinLimit);
}

bool CScriptLesson::CreateFftLessonAll(CScriptLesson *target, bool complex, bool inputAreColumns) {
  return CreateFftLesson(target, complex, inputAreColumns, 0, CLessonFFT::kNoBinLimit);
}

bool CScriptLesson::CreateInputAverageLesson(CScriptLesson *target, uint32_t newInputCount) {
  CScriptLessonArg arg(target);
  if (!arg)
    return false;
  std::unique_ptr<CLesson> copy;
  CLesson *source = m_lesson.get();
  // As in CreateFftLesson, the target may be this lesson itself; its columns are changed below, so
  // the old values must then come from a copy.
  if (arg.Get() == this) {
    copy = std::make_unique<CLesson>();
    copy->Clone(*source);
    source = copy.get();
  }
  const size_t outputs = source->GetOutputCount();
  const int64_t size = source->GetSize();
  // Without any column or any pattern there is nothing to average. This and the next check come
  // before the target is changed; later failures leave it with new columns and the patterns
  // appended so far.
  if (source->GetInputCount() + outputs == 0 || size == 0)
    return false;
  // No lesson has that many inputs to average.
  if (newInputCount > kMaxCount)
    return false;

  CLesson &result = arg->GetLesson();
  arg->SetInputCount(newInputCount);
  result.SetOutputCount(outputs);
  // Outputs are carried over one to one, so their names go along. Source input names are not
  // copied, as an averaged input no longer stands for one source column.
  for (size_t o = 0; o < outputs; ++o)
    result.GetNames().SetOutputName(int64_t(o), source->GetNames().GetOutputName(int64_t(o)));
  for (int64_t p = 0; p < size; ++p) {
    const CInOutSet *from = source->GetPattern(p);
    if (!from)
      return false;
    auto pattern = std::make_unique<CInOutSet>();
    // The pattern is given the result's column counts before it is appended.
    pattern->SetInputCount(result.GetInputCount());
    pattern->SetOutputCount(outputs);
    // Remembered because AppendPattern receives the owning pointer by reference and may empty it;
    // the pattern is filled through this plain pointer afterwards.
    CInOutSet *added = pattern.get();
    if (!result.AppendPattern(pattern))
      return false;
    if (!AverageInputBlocks(*from, *added))
      return false;
    for (size_t o = 0; o < outputs; ++o)
      added->SetOutput(int64_t(o), from->GetOutput(int64_t(o)));
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Pictures and the net
//===----------------------------------------------------------------------===//

bool CScriptLesson::ReadInputsFromImageFile(const std::string &fileName, uint32_t resampleCols,
                                            uint32_t resampleRows, uint32_t patternIdx,
                                            uint32_t inputStartIdx, double grayDark,
                                            double grayBright) {
  if (patternIdx >= m_lesson->GetSize())
    return false;
  return m_lesson->ReadInputsFromImageFile(std::string(fileName), resampleCols, resampleRows,
                                           patternIdx, inputStartIdx, grayDark, grayBright);
}

bool CScriptLesson::ReadInputsFromImageFileAt(const std::string &fileName, uint32_t resampleCols,
                                              uint32_t resampleRows, uint32_t patternIdx,
                                              uint32_t inputStartIdx) {
  // The defaults map dark to 0.0 and bright to 1.0.
  return ReadInputsFromImageFile(fileName, resampleCols, resampleRows, patternIdx, inputStartIdx,
                                 0.0, 1.0);
}

bool CScriptLesson::ReadInputsFromImageFileOf(const std::string &fileName, uint32_t resampleCols,
                                              uint32_t resampleRows, uint32_t patternIdx) {
  return ReadInputsFromImageFile(fileName, resampleCols, resampleRows, patternIdx, 0, 0.0, 1.0);
}

bool CScriptLesson::PatternFromNetOf(CNeuronNet *net, uint32_t idx) {
  if (!net)
    return false;
  std::lock_guard lock(m_lesson->GetLock());
  if (idx >= m_lesson->GetSize())
    return false;
  // The call needs a flags variable; what it holds afterwards is not used.
  uint32_t flags = 0;
  return m_lesson->PatternFromNet(net, flags, nullptr, idx, false);
}

bool CScriptLesson::PatternFromNet(uint32_t idx) { return PatternFromNetOf(CallingNet(), idx); }

bool CScriptLesson::AddPatternFromNet() {
  // Held across the whole sequence, so that the index still names the new pattern when it is
  // filled. PatternFromNetOf takes the same lock again on this thread, which requires a recursive
  // mutex.
  std::lock_guard lock(m_lesson->GetLock());
  // The old size is the index of the pattern about to be added: with 4 patterns the size becomes 5
  // and index 4 is filled.
  const int64_t index = m_lesson->GetSize();
  m_lesson->SetSize(index + 1);
  m_lesson->SetCurrentPattern(index);
  return PatternFromNetOf(CallingNet(), uint32_t(index));
}

bool CScriptLesson::NamesFromNet() {
  CNeuronNet *net = CallingNet();
  uint32_t flags = 0;
  return net && m_lesson->NamesFromNet(net, flags, nullptr);
}

//===----------------------------------------------------------------------===//
// The debugger's text
//===----------------------------------------------------------------------===//

std::string LessonToString(void *value, int, CDebugger *) {
  const CScriptLesson &lesson = *static_cast<const CScriptLesson *>(value);
  std::string text = "name: \"" + lesson.GetName() + "\" \r\n";
  text += "Size: " + std::to_string(lesson.GetSize()) + " \r\n";
  text += "Inputs: " + std::to_string(lesson.GetInputCount()) + " \r\n";
  text += "Outputs: " + std::to_string(lesson.GetOutputCount()) + " \r\n";
  text += "comment: \"" + lesson.GetComment() + "\"";
  // A text of exactly 200 bytes is cut too: it loses nothing but gains the dots, so the longest
  // result has 203 bytes. The comment stands last and is therefore the first to lose text.
  if (text.size() >= kLessonTextLimit)
    text = text.substr(0, kLessonTextLimit) + "...";
  return text;
}
