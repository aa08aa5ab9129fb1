//===- LessonEditor.cpp - The owner of a document's lessons ---------------===//

#include "lessons/LessonEditor.h"

#include "lessons/LessonCSV.h"
#include "lessons/LessonEditorHost.h"
#include "lessons/LessonFile.h"
#include "lessons/RawLessonCSV.h"

#include "core/Encryption.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/MemoryFit.h"
#include "platform/UiService.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

// Keeps a document's lessons, tracks which one is being edited and which one is the net-error
// lesson, and carries out edits, recording from the net, CSV exchange, loading and saving. Changes
// go into the CLesson objects in m_lessons first and are then announced to the view and the host,
// both of which may be null. The shared state is guarded by m_lock, which has to be re-entrant
// because methods holding it call others that take it again; the file choosers run without it. The
// constructor makes the first lesson, so later calls can rely on a current one. A digest stored
// per lesson tells whether it has changed since it was made, loaded or saved.
ILessonEditorView::~ILessonEditorView() = default;
ILessonEditorHost::~ILessonEditorHost() = default;

namespace {

using Lock = std::lock_guard<CLessonEditorLock>;

void ShowError(const char *text) { GetUiService().MessageBox(text, "Error", MB_OK | MB_ICONERROR); }

} // namespace

CLessonEditor::CLessonEditor(ILessonEditorHost *host) : m_host(host) {
  Lock lock(m_lock);
  // Makes the first lesson with the counts of the two count fields and one pattern, and points
  // m_currentLesson at it. Many methods dereference that pointer without a test.
  SetLessonCount(1, false);
}

CLessonEditor::~CLessonEditor() {
  Lock lock(m_lock);
  // Cleared before the list destroys the lesson it points at.
  m_currentLesson = nullptr;
  m_lessons.clear();
}

// The host is borrowed, not deleted here. With a null host, GetNet returns null and the calls to
// the pattern error viewer are skipped.
void CLessonEditor::SetHost(ILessonEditorHost *host) {
  Lock lock(m_lock);
  m_host = host;
}

// With a null view the editor works without a window: refreshes do nothing and ApplyEdits reports
// success.
void CLessonEditor::SetView(ILessonEditorView *view) {
  Lock lock(m_lock);
  m_view = view;
}

//===----------------------------------------------------------------------===//
// Accessors
//===----------------------------------------------------------------------===//

CLesson *CLessonEditor::GetCurrentLesson() const {
  Lock lock(m_lock);
  return m_currentLesson;
}

int CLessonEditor::GetLessonCount() const {
  Lock lock(m_lock);
  return int(m_lessons.size());
}

// Throws where GetLesson would return null, so a caller can use the result without testing it.
CLesson *CLessonEditor::GetNetErrLesson() const {
  Lock lock(m_lock);
  CLesson *lesson = GetLesson(m_netErrLessonNumber);
  if (!lesson)
    throw CInvalidArgException("net-error lesson number out of range");
  return lesson;
}

// Lesson numbers start at 1 while the list starts at 0. With three lessons, 3 gives the element at
// index 2, and 0 or 4 gives null. The pointer stays owned by m_lessons and dies when
// SetLessonCount drops that lesson.
CLesson *CLessonEditor::GetLesson(int n) const {
  Lock lock(m_lock);
  if (n < 1 || size_t(n) > m_lessons.size())
    return nullptr;
  return m_lessons[size_t(n) - 1].get();
}

int CLessonEditor::GetCurrentLessonNumber() const {
  Lock lock(m_lock);
  return m_currentLessonNumber;
}

int CLessonEditor::GetNetErrLessonNumber() const {
  Lock lock(m_lock);
  return m_netErrLessonNumber;
}

bool CLessonEditor::IsNetErrLessonSetManually() const {
  Lock lock(m_lock);
  return m_netErrLessonSetManually;
}

int CLessonEditor::GetRecordInterval() const {
  Lock lock(m_lock);
  return m_recordInterval;
}

int CLessonEditor::GetRecordStepCounter() const {
  Lock lock(m_lock);
  return m_recordStepCounter;
}

int CLessonEditor::GetRecordToLessonNumber() const {
  Lock lock(m_lock);
  return m_recordToLessonNumber;
}

int CLessonEditor::GetRecordingType() const {
  Lock lock(m_lock);
  return m_recordingType;
}

bool CLessonEditor::GetOutputDataSwitch() const {
  Lock lock(m_lock);
  return m_outputDataSwitch;
}

int CLessonEditor::GetInputCountField() const {
  Lock lock(m_lock);
  return m_inputCountField;
}

int CLessonEditor::GetOutputCountField() const {
  Lock lock(m_lock);
  return m_outputCountField;
}

bool CLessonEditor::IsAutoThink() const {
  Lock lock(m_lock);
  return m_autoThink;
}

bool CLessonEditor::IsUpdateEnabled() const {
  Lock lock(m_lock);
  return m_displayUpdate;
}

bool CLessonEditor::IsEditingEnabled() const {
  Lock lock(m_lock);
  return m_editingEnabled;
}

std::string CLessonEditor::GetCsvPath() const {
  Lock lock(m_lock);
  return m_csvPath;
}

void CLessonEditor::SetCsvPath(const std::string &path) {
  Lock lock(m_lock);
  m_csvPath = path;
}

//===----------------------------------------------------------------------===//
// State set by the window
//===----------------------------------------------------------------------===//

void CLessonEditor::FollowCurrentNumber() {
  // Needs m_currentLessonNumber to be between 1 and the lesson count, as there is no check here.
  // Callers hold m_lock and set the number first; the output switch is then re-read because it
  // mirrors the current lesson.
  m_currentLesson = m_lessons[size_t(m_currentLessonNumber) - 1].get();
  m_outputDataSwitch = !m_currentLesson->IsOutDataDisabled();
}

// For use after a change to the current lesson: the viewer is told to refresh just when that
// lesson is also the net-error lesson.
void CLessonEditor::UpdateViewerIfNetErrCurrent() {
  Lock lock(m_lock);
  if (m_host && m_netErrLessonNumber == m_currentLessonNumber)
    m_host->UpdatePatternErrorViewer();
}

void CLessonEditor::SelectLesson(int n) {
  Lock lock(m_lock);
  // With three lessons, 0 selects lesson 1 and 9 selects lesson 3. The range is valid because the
  // list holds at least one lesson; std::clamp must not be given an upper bound below the lower
  // one.
  n = std::clamp(n, 1, int(m_lessons.size()));
  if (n == m_currentLessonNumber)
    return;
  m_currentLessonNumber = n;
  // Unless the user has set the net-error lesson by hand, it moves along with the current one.
  if (!m_netErrLessonSetManually)
    m_netErrLessonNumber = n;
  FollowCurrentNumber();
  UpdateView();
  UpdateTitle();
  if (m_host)
    m_host->UpdatePatternErrorViewer();
}

void CLessonEditor::SetNetErrLessonNumber(int n) {
  Lock lock(m_lock);
  n = std::clamp(n, 1, int(m_lessons.size()));
  if (n == m_netErrLessonNumber)
    return;
  m_netErrLessonNumber = n;
  UpdateView();
  if (m_host)
    m_host->UpdatePatternErrorViewer();
}

// Going back to automatic makes the net-error lesson follow the current one again at once: with
// lesson 2 current and 5 as the net-error lesson, it becomes 2 and the viewer is refreshed.
// Switching to manual leaves the number as it is.
void CLessonEditor::SetNetErrLessonManually(bool manual) {
  Lock lock(m_lock);
  m_netErrLessonSetManually = manual;
  if (!manual && m_netErrLessonNumber != m_currentLessonNumber) {
    m_netErrLessonNumber = m_currentLessonNumber;
    UpdateView();
    if (m_host)
      m_host->UpdatePatternErrorViewer();
  }
  if (m_view)
    m_view->UpdateControlStates();
}

void CLessonEditor::SetRecording(bool on) {
  Lock lock(m_lock);
  // Atomic because RecordThinkStepWithoutWindow reads it before taking the lock.
  m_recordingSwitch.store(on);
  if (m_view)
    m_view->UpdateControlStates();
}

void CLessonEditor::SetRecordInterval(int interval) {
  Lock lock(m_lock);
  // An interval of 1 records at each step; zero and negative values are raised to it.
  m_recordInterval = std::max(interval, 1);
}

void CLessonEditor::SetRecordToLessonNumber(int n) {
  Lock lock(m_lock);
  // SetLessonCount lowers this number again if the list later becomes shorter than it.
  m_recordToLessonNumber = std::clamp(n, 1, int(m_lessons.size()));
}

void CLessonEditor::SetInputCountField(int n) {
  Lock lock(m_lock);
  m_inputCountField = std::clamp(n, 0, kMaxCountField);
}

void CLessonEditor::SetOutputCountField(int n) {
  Lock lock(m_lock);
  m_outputCountField = std::clamp(n, 0, kMaxCountField);
}

void CLessonEditor::SetOutputDataSwitch(bool on) {
  Lock lock(m_lock);
  m_outputDataSwitch = on;
  // The lesson stores the opposite sense, disabled instead of on. If it already agrees with the
  // switch, it is neither unsynced nor changed, and the controls are not refreshed.
  if (on == !m_currentLesson->IsOutDataDisabled())
    return;
  if (on)
    m_currentLesson->Unsync();
  m_currentLesson->SetOutDataDisabled(!on);
  if (m_view)
    m_view->UpdateControlStates();
}

// Works out the control states from the editor's flags without touching the window. While editing
// is disabled, namesUnlocked has no effect and both grids get two fixed rows.
SLessonEditorControlStates CLessonEditor::GetControlStates(bool namesUnlocked) const {
  Lock lock(m_lock);
  SLessonEditorControlStates states;
  states.recordingTypeButtons = m_recordingSwitch.load();
  if (!m_editingEnabled) {
    // While editing is disabled the net-error lesson can still be changed, unless the host is
    // capturing the best net. The spin control also needs the manual setting, as it does during
    // normal editing.
    bool capture = m_host && m_host->IsCaptureBestNetOn();
    states.editControls = false;
    states.outputCountControls = false;
    states.thinkOnLessonButtons = false;
    states.setManuallyCheckBox = !capture;
    states.netErrLessonSpin = !capture && m_netErrLessonSetManually;
    states.lessonFileCommands = false;
    states.inputGridFixedRows = 2;
    states.outputGridFixedRows = 2;
    return states;
  }
  states.editControls = true;
  states.outputCountControls = m_outputDataSwitch;
  states.thinkOnLessonButtons = !m_autoThink;
  states.setManuallyCheckBox = true;
  states.netErrLessonSpin = m_netErrLessonSetManually;
  states.lessonFileCommands = true;
  states.inputGridFixedRows = namesUnlocked ? 0 : 1;
  // The output grid follows the input grid (0 fixed rows with names unlocked, 1 otherwise) as long
  // as output data is on. With output data off it gets 2, the same as when editing is disabled.
  states.outputGridFixedRows = m_outputDataSwitch ? states.inputGridFixedRows : 2;
  return states;
}

//===----------------------------------------------------------------------===//
// Window refresh
//===----------------------------------------------------------------------===//

void CLessonEditor::UpdateView() {
  Lock lock(m_lock);
  // A refresh asked for while updates are off is dropped, not queued. EnableUpdate makes up for it
  // with one refresh of view and title when updates come back on.
  if (m_displayUpdate && m_view)
    m_view->UpdateView();
}

void CLessonEditor::UpdateTitle() {
  Lock lock(m_lock);
  if (m_displayUpdate && m_view)
    m_view->UpdateTitle();
}

bool CLessonEditor::ApplyEdits() {
  Lock lock(m_lock);
  // Without a window, or with its updates off, there is nothing to take over, and that counts as
  // success. A false result comes from the view and makes the save methods stop before writing.
  if (!m_displayUpdate || !m_view)
    return true;
  return m_view->ApplyEdits();
}

// Shortens the path to its last part: "/data/sets/a" is shown as ".../a". A path whose last slash
// is its first character, such as "/a", and one without a slash are shown whole. A lesson without
// a path is "unnamed" and gets no encryption mark, because that case returns early.
std::string CLessonEditor::GetTitleText() const {
  Lock lock(m_lock);
  static const std::string prefix = "Lesson Editor: ";
  const std::string &path = m_currentLesson->GetFilePath();
  if (path.empty())
    return prefix + "unnamed";
  std::string shown = path;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0)
    shown = ".../" + path.substr(slash + 1);
  if (m_currentLesson->IsEncrypted())
    shown += " [Encrypted]";
  return prefix + shown;
}

//===----------------------------------------------------------------------===//
// Run support
//===----------------------------------------------------------------------===//

void CLessonEditor::DisableEditing() {
  Lock lock(m_lock);
  // What the window holds goes into the lesson before the run reads it.
  if (m_editingEnabled)
    ApplyEdits();
  // Cleared after ApplyEdits and before the view is told, since GetControlStates reads this flag.
  // A second call while editing is already off does not apply edits again.
  m_editingEnabled = false;
  if (m_view)
    m_view->UpdateControlStates();
}

void CLessonEditor::EnableEditing() {
  Lock lock(m_lock);
  // Re-read from the lesson so that the control states derived from the switch match it when
  // editing resumes.
  m_outputDataSwitch = !m_currentLesson->IsOutDataDisabled();
  m_editingEnabled = true;
  if (m_view)
    m_view->UpdateControlStates();
}

void CLessonEditor::UnsyncAllLessons() {
  Lock lock(m_lock);
  for (const auto &lesson : m_lessons)
    lesson->Unsync();
}

void CLessonEditor::EnableUpdate(bool on) {
  Lock lock(m_lock);
  if (on == m_displayUpdate)
    return;
  // Has to be set before the two refreshes below, which test it and would otherwise do nothing.
  m_displayUpdate = on;
  if (on) {
    UpdateView();
    UpdateTitle();
  }
}

//===----------------------------------------------------------------------===//
// Lessons and patterns
//===----------------------------------------------------------------------===//

void CLessonEditor::SetLessonCount(int count, bool outputDataOn) {
  // Ignoring counts below 1 keeps the list from becoming empty, which the clamping of lesson
  // numbers and m_lessons.front() rely on.
  if (count < 1)
    return;
  Lock lock(m_lock);
  size_t n = size_t(count);
  size_t old = m_lessons.size();
  bool netErrDeleted = false;
  if (n < old) {
    // The current lesson is moved to one that stays before DropLessonsFrom destroys the rest;
    // otherwise m_currentLesson would dangle. Going from five lessons to three with lesson 4
    // current makes lesson 3 current.
    if (m_currentLessonNumber > count) {
      m_currentLessonNumber = count;
      FollowCurrentNumber();
    }
    if (m_netErrLessonNumber > count) {
      m_netErrLessonNumber = count;
      netErrDeleted = true;
    }
    DropLessonsFrom(n);
  }
  if (n > old) {
    // All or nothing: lessons that cannot get their memory leave the
    // lessons as they were (std::bad_alloc reaches the caller); a count that
    // cannot fit fails before one lesson is made.
    RequireFitsInMemory(n - old, sizeof(CLesson));
    // Room for the full count is taken up front, so the push_back calls below do not reallocate,
    // and a list that cannot grow fails before a lesson is made.
    m_lessons.reserve(n);
    ForgetRemovedLessons();
    try {
      while (m_lessons.size() < n) {
        auto lesson = std::make_unique<CLesson>();
        CLesson *added = lesson.get();
        m_lessons.push_back(std::move(lesson));
        // As n is greater than old here, n == 1 means the list was empty: this is the very first
        // lesson. It takes its size from the count fields and gets one pattern, while lessons of a
        // longer list take their names from the net.
        if (n == 1) {
          added->SetInputCount(size_t(m_inputCountField));
          added->SetOutputCount(size_t(m_outputCountField));
          NewPattern(added);
        } else {
          // Outputs are enabled if either the caller or the current output switch asks for them.
          added->SetOutDataDisabled(!(outputDataOn || m_outputDataSwitch));
          NamesFromNet(added);
        }
        // A new lesson holds nothing worth saving until it is changed (the
        // entries of removed lessons are gone already: one pass, not one per
        // lesson).
        m_unmodifiedDigests[added] = LessonDigest(*added);
      }
    } catch (const std::bad_alloc &) {
      // Removes the lessons added so far together with their digests. The former lessons and the
      // current one were not touched by the growth, so the pointer and the numbers are still right
      // when the exception goes on.
      DropLessonsFrom(old);
      m_lessons.shrink_to_fit();
      throw;
    }
  }
  // Keeps the recording target inside a list that has become shorter; growing leaves it unchanged.
  m_recordToLessonNumber = std::min(m_recordToLessonNumber, count);
  // True when the first lesson has just been made, as m_currentLesson is null until then.
  if (!m_currentLesson) {
    m_currentLessonNumber = 1;
    m_netErrLessonNumber = 1;
    m_currentLesson = m_lessons.front().get();
  }
  // Done after the list has its final size, so a host that asks for the net-error lesson gets one
  // that exists.
  if (netErrDeleted && m_host)
    m_host->ResetPatternErrorViewer();
}

// Null stands for the current lesson. The new pattern goes at the end and is selected just when
// none was selected before (a negative index). PatternFromNet and AddPatternFromNet already hold
// the lesson's lock when they call this, so that lock must be re-entrant too. The window is not
// refreshed here.
void CLessonEditor::NewPattern(CLesson *lesson) {
  if (!lesson)
    lesson = GetCurrentLesson();
  std::lock_guard lessonLock(lesson->GetLock());
  lesson->SetSize(lesson->GetSize() + 1);
  if (lesson->GetCurrentPattern() < 0)
    lesson->SetCurrentPattern(0);
}

void CLessonEditor::AddPattern(int64_t count) {
  if (count <= 0)
    return;
  Lock lock(m_lock);
  CLesson &lesson = *m_currentLesson;
  std::lock_guard lessonLock(lesson.GetLock());
  const int64_t size = lesson.GetSize();
  // Written as a subtraction because size + count could itself overflow. With size at INT64_MAX -
  // 5, a count of 5 passes and 6 is refused.
  if (count > INT64_MAX - size)
    throw CMemoryRefusal("The lesson cannot hold that many patterns.");
  // All patterns or none (a count that cannot fit fails before one is
  // made); the last new one becomes current.
  lesson.SetSize(size + count);
  // Pattern indexes start at 0: adding 3 patterns to a lesson of 4 creates indexes 4 to 6 and
  // selects 6.
  lesson.SetCurrentPattern(size + count - 1);
  UpdateView();
  UpdateViewerIfNetErrCurrent();
}

// Replaces the content of lesson n, which need not be the current one, with a clone of the source.
// A null source or a number out of range returns false with nothing changed.
bool CLessonEditor::LoadLesson(const CLesson *source, int n) {
  Lock lock(m_lock);
  CLesson *target = GetLesson(n);
  if (!source || !target)
    return false;
  target->Clone(*source);
  target->SetCurrentPattern(0);
  UpdateView();
  return true;
}

int64_t CLessonEditor::GetLessonSize() const {
  Lock lock(m_lock);
  return m_currentLesson->GetSize();
}

void CLessonEditor::SelectPattern(int64_t n) {
  Lock lock(m_lock);
  // Takes a number counted from 1 and stores an index counted from 0. Unlike SelectLesson, it
  // ignores a number out of range instead of moving it to the nearest valid one.
  if (n < 1 || n > m_currentLesson->GetSize())
    return;
  m_currentLesson->SetCurrentPattern(n - 1);
  UpdateView();
}

// False means that the lesson had no patterns. With patterns but none selected, nothing is deleted
// and the result is still true.
bool CLessonEditor::DeletePattern() {
  Lock lock(m_lock);
  CLesson &lesson = *m_currentLesson;
  if (lesson.GetSize() == 0)
    return false;
  int64_t index = lesson.GetCurrentPattern();
  if (index >= 0) {
    lesson.DeletePatterns(index, 1);
    // The selection moves to the pattern before the deleted one: deleting index 3 selects 2.
    // Deleting index 0 must not select -1 while patterns remain, but deleting the last remaining
    // pattern does, which means that none is selected.
    if (!(index == 0 && lesson.GetSize() > 0))
      lesson.SetCurrentPattern(index - 1);
    UpdateView();
    UpdateViewerIfNetErrCurrent();
  }
  return true;
}

bool CLessonEditor::SetLessonInputName(size_t i, const std::string &name) {
  return SetLessonColumnName(true, i, name);
}

bool CLessonEditor::SetLessonOutputName(size_t i, const std::string &name) {
  return SetLessonColumnName(false, i, name);
}

bool CLessonEditor::SetLessonColumnName(bool input, size_t i, const std::string &name) {
  Lock lock(m_lock);
  // The index is checked against the count of the chosen side, so a bad one returns false before a
  // name is changed or the lesson is unsynced.
  if (i >= (input ? m_currentLesson->GetInputCount() : m_currentLesson->GetOutputCount()))
    return false;
  CInOutNameSet &names = m_currentLesson->GetNames();
  input ? names.SetInputName(int64_t(i), name) : names.SetOutputName(int64_t(i), name);
  UpdateView();
  m_currentLesson->Unsync();
  return true;
}

// Takes no lock itself; the two pattern setters call it with m_lock held. No selected pattern
// gives null, which they turn into a false result.
CInOutSet *CLessonEditor::GetCurrentPatternObject() const {
  int64_t index = m_currentLesson->GetCurrentPattern();
  return index >= 0 ? m_currentLesson->GetPattern(index) : nullptr;
}

bool CLessonEditor::SetPatternInput(size_t i, double value) {
  Lock lock(m_lock);
  CInOutSet *pattern = GetCurrentPatternObject();
  if (!pattern || i >= pattern->GetInputCount())
    return false;
  pattern->SetInput(int64_t(i), value);
  UpdateView();
  return true;
}

bool CLessonEditor::SetPatternOutput(size_t i, double value) {
  Lock lock(m_lock);
  CInOutSet *pattern = GetCurrentPatternObject();
  if (!pattern || i >= pattern->GetOutputCount())
    return false;
  pattern->SetOutput(int64_t(i), value);
  UpdateView();
  return true;
}

//===----------------------------------------------------------------------===//
// Recording and automatic thinking
//===----------------------------------------------------------------------===//

void CLessonEditor::SetRecordingType(int type) {
  Lock lock(m_lock);
  if (type == m_recordingType)
    return;
  // Edits still held by the window go into the lesson before the type changes and the window is
  // refreshed.
  ApplyEdits();
  m_recordingType = type;
  UpdateView();
}

void CLessonEditor::ResetRecordStepCounter() {
  Lock lock(m_lock);
  m_recordStepCounter = 0;
}

// Records nothing until InitWindowState has set m_windowCreated. The variant below goes without
// that condition.
void CLessonEditor::RecordThinkStep() {
  if (m_windowCreated.load())
    RecordThinkStepWithoutWindow();
}

void CLessonEditor::RecordThinkStepWithoutWindow() {
  // Tested before the lock is taken, so a think step costs no locking while recording is off.
  if (!m_recordingSwitch.load())
    return;
  Lock lock(m_lock);
  ++m_recordStepCounter;
  // The first step of each interval is the one recorded. With an interval of 3 the counter runs 1,
  // 2, 3 and back to 0, so steps 1, 4 and 7 are recorded. If the target lesson does not exist, the
  // step is counted all the same.
  if (m_recordStepCounter == 1) {
    if (CLesson *target = GetLesson(m_recordToLessonNumber))
      AddPatternFromNet(target, m_recordingType == RT_OUT);
  }
  // Compares with >= because the interval can be lowered between steps: with the counter at 5 and
  // a new interval of 2, the next step makes it 6 and still resets it.
  if (m_recordStepCounter >= m_recordInterval)
    m_recordStepCounter = 0;
}

void CLessonEditor::BeginAutoThink() {
  Lock lock(m_lock);
  // With editing already disabled, the flag is set but edits are not applied and the window is not
  // refreshed.
  if (!m_editingEnabled) {
    m_autoThink = true;
    return;
  }
  ApplyEdits();
  m_autoThink = true;
  if (m_view)
    m_view->UpdateControlStates();
  UpdateView();
}

void CLessonEditor::EndAutoThink() {
  Lock lock(m_lock);
  m_autoThink = false;
  // With window updates off, just the flag is cleared, and editing stays enabled or disabled as it
  // was.
  if (!m_displayUpdate)
    return;
  // Comes after the flag is cleared, because the think buttons are enabled from it when the view
  // asks for the control states.
  EnableEditing();
  UpdateView();
}

//===----------------------------------------------------------------------===//
// The net
//===----------------------------------------------------------------------===//

CNeuronNet *CLessonEditor::GetNet() const { return m_host ? m_host->GetNet() : nullptr; }

void CLessonEditor::InitWindowState() {
  Lock lock(m_lock);
  CLesson &lesson = *m_currentLesson;
  // What the opening does to an unchanged lesson (the first pattern, the
  // net's counts and names, the name "unnamed") is no change of the user's:
  // closing does not ask to save it.
  const bool unchanged = !IsLessonModified(m_currentLessonNumber);
  // A lesson without patterns gets ten inputs, ten outputs and a first pattern, and the count
  // fields are set to match.
  if (lesson.GetSize() == 0) {
    m_inputCountField = 10;
    m_outputCountField = 10;
    lesson.SetInputCount(10);
    lesson.SetOutputCount(10);
    NewPattern(&lesson);
  }
  m_outputDataSwitch = !lesson.IsOutDataDisabled();
  CNeuronNet *net = GetNet();
  bool netHasNeurons = net && !net->GetNeurons().empty();
  // Done before NamesFromNet reads the net further down.
  if (netHasNeurons && !net->IsStructureValid())
    net->AnalyseStructure(nullptr, false);
  if (lesson.GetFilePath().empty()) {
    // For a teacher that is not supervised, a lesson without a file is rebuilt with no outputs: it
    // is emptied, given the input count of the field and zero outputs, and gets a fresh pattern. A
    // lesson that has a file path keeps its content.
    if (m_host && !m_host->IsSelectedTeacherSupervised()) {
      lesson.SetOutDataDisabled(true);
      m_outputDataSwitch = false;
      lesson.Clear();
      m_outputCountField = 0;
      lesson.SetInputCount(size_t(m_inputCountField));
      lesson.SetOutputCount(0);
      NewPattern(&lesson);
    }
    if (netHasNeurons)
      NamesFromNet(&lesson);
  }
  m_recordingType = RT_ACT;
  m_netErrLessonSetManually = false;
  m_windowCreated.store(true);
  UpdateView();
  UpdateTitle();
  // Comes after the last change to the lesson, so that the new digest covers the setup above. A
  // lesson that was modified beforehand keeps its old digest and still counts as modified.
  if (unchanged)
    MarkUnmodified(lesson);
  m_recordStepCounter = 0;
  if (m_view)
    m_view->UpdateControlStates();
}

// Null stands for the current lesson. The result tells whether the lesson took the names;
// duplicate names cause a warning but do not alter that result. Without a net it returns false
// before the lesson is unsynced.
bool CLessonEditor::NamesFromNet(CLesson *lesson) {
  Lock lock(m_lock);
  CNeuronNet *net = GetNet();
  if (!net)
    return false;
  if (!lesson)
    lesson = m_currentLesson;
  lesson->Unsync();
  uint32_t flags = 0;
  CGraphObjList offending;
  bool taken = lesson->GetSyncMode() == LSM_BY_ORDER
                   ? lesson->NamesFromNetOrdered(net, flags, &offending)
                   : lesson->NamesFromNet(net, flags, &offending);
  bool duplicateInputs = (flags & NSF_DUPLICATE_INPUT_NAMES) != 0;
  // Duplicate output names do not matter while the lesson's outputs are disabled, so they give no
  // warning then.
  bool duplicateOutputs = (flags & NSF_DUPLICATE_OUTPUT_NAMES) != 0 && !lesson->IsOutDataDisabled();
  if (duplicateInputs || duplicateOutputs) {
    std::vector<CNeuron *> neurons;
    // The list holds general graph objects; the cast keeps the neurons, which are what the host
    // can select.
    for (CGraphObj *element : offending)
      if (auto *neuron = dynamic_cast<CNeuron *>(element))
        neurons.push_back(neuron);
    if (m_host)
      m_host->SelectNeurons(neurons);
    const char *text = duplicateInputs && duplicateOutputs
                           ? "Input and output neurons with duplicate names detected!"
                       : duplicateInputs ? "Input neurons with duplicate names detected!"
                                         : "Output neurons with duplicate names detected!";
    // The message is handed to the lock instead of being shown here, where m_lock is held.
    // Capturing the pointer by value is enough because it points at a string literal, which
    // outlives this call.
    m_lock.Defer([text] {
      GetUiService().MessageBox(text, "Net Analysis Warning", MB_OK | MB_ICONERROR);
    });
  }
  return taken;
}

// Overwrites the selected pattern with values from the net, adding one first if none is selected.
// AddPatternFromNet differs in that it appends a new pattern.
bool CLessonEditor::PatternFromNet(CLesson *lesson, bool showError) {
  Lock lock(m_lock);
  CNeuronNet *net = GetNet();
  if (!net)
    return false;
  if (!lesson)
    lesson = m_currentLesson;
  CWaitCursor wait;
  // The editor's lock is taken before the lesson's, as in AddPattern. Taking them in the opposite
  // order elsewhere could deadlock.
  std::lock_guard lessonLock(lesson->GetLock());
  if (lesson->GetCurrentPattern() < 0) {
    NewPattern(lesson);
    lesson->SetCurrentPattern(0);
  }
  int64_t index = lesson->GetCurrentPattern();
  uint32_t flags = 0;
  bool filled =
      index < lesson->GetSize() && lesson->PatternFromNet(net, flags, nullptr, index, false);
  if (!filled && showError)
    m_lock.Defer([] {
      GetUiService().MessageBox("Lesson not in correct format for net!", "Net Analysis Result",
                                MB_OK | MB_ICONERROR);
    });
  return filled;
}

bool CLessonEditor::AddPatternFromNet(CLesson *lesson, bool outputValues) {
  if (!m_host)
    return false;
  CNeuronNet *net = m_host->GetNet();
  if (!lesson)
    lesson = GetCurrentLesson();
  std::lock_guard lessonLock(lesson->GetLock());
  int64_t remembered = lesson->GetCurrentPattern();
  // The old size is the index of the pattern about to be added: a lesson of 4 patterns gets its
  // new one at index 4.
  int64_t index = lesson->GetSize();
  NewPattern(lesson);
  lesson->SetCurrentPattern(index);
  uint32_t flags = 0;
  bool filled = lesson->PatternFromNet(net, flags, nullptr, index, outputValues);
  // Undoes the addition, so a failed recording leaves neither an empty pattern nor a changed
  // selection behind. The remembered index may be negative, meaning that none was selected.
  if (!filled) {
    lesson->DeletePatterns(index, 1);
    lesson->SetCurrentPattern(remembered);
  }
  return filled;
}

//===----------------------------------------------------------------------===//
// Lesson CSV files
//===----------------------------------------------------------------------===//

void CLessonEditor::FollowImportedLesson() {
  Lock lock(m_lock);
  CLesson &lesson = *m_currentLesson;
  // Limited while still a size_t, so that a count too large for an int is cut to kMaxCountField
  // before the conversion.
  SetInputCountField(int(std::min<size_t>(lesson.GetInputCount(), kMaxCountField)));
  SetOutputCountField(int(std::min<size_t>(lesson.GetOutputCount(), kMaxCountField)));
  if (lesson.GetSize() > 0)
    lesson.SetCurrentPattern(0);
  UpdateView();
  UpdateViewerIfNetErrCurrent();
}

namespace {

/// Why a CSV import of \p path was refused: why the file cannot be opened,
/// else the text of the import command's message.
std::string DescribeCsvImportFailure(const std::string &path, int fileResult,
                                     const std::optional<SRawCsvMessage> &message) {
  // Just a file error is looked up by path, as its reason can be more exact than the import's
  // message. If no reason is found, the import's message is used, and then the fixed text.
  if (fileResult == CSV_FILE_ERROR)
    if (std::string reason = DescribeReadOpenFailure(path); !reason.empty())
      return reason;
  return message ? message->text : std::string("The file cannot be read.");
}

} // namespace

bool CLessonEditor::ImportLesson(const std::string &path, std::string *failure) {
  Lock lock(m_lock);
  m_csvPath = path;
  SLessonCsvResult result;
  {
    CWaitCursor wait;
    result = CLessonExportFile::Import(*m_currentLesson, path, CIR_SCRIPT);
  }
  // Runs before the result is judged, so the fields and the window show what the lesson holds even
  // after a refused import.
  FollowImportedLesson();
  if (CLessonExportFile::ImportAccepted(CIR_SCRIPT, result))
    return true;
  if (failure)
    *failure = DescribeCsvImportFailure(path, result.fileResult,
                                        CLessonExportFile::GetImportMessage(result));
  return false;
}

bool CLessonEditor::ImportLessonRaw(const std::string &path, int type, std::string *failure) {
  Lock lock(m_lock);
  m_csvPath = path;
  SRawCsvResult result;
  {
    CWaitCursor wait;
    result = CRawLessonExportFile::Import(*m_currentLesson, path, type, CIR_SCRIPT);
  }
  // As in ImportLesson, the window follows the lesson whether or not the import succeeded.
  FollowImportedLesson();
  if (CRawLessonExportFile::ImportSucceeded(type, result, CIR_SCRIPT))
    return true;
  if (failure)
    *failure = DescribeCsvImportFailure(path, result.fileResult,
                                        CRawLessonExportFile::GetImportMessage(type, result));
  return false;
}

bool CLessonEditor::ExportLesson(const std::string &path, int64_t maxColumnCount,
                                 std::string *failure) {
  Lock lock(m_lock);
  CWaitCursor wait;
  CLesson &lesson = *m_currentLesson;
  const SLessonCsvResult result = CLessonExportFile::Export(
      &lesson, path, CLessonExportFile::ValuesPerLine(lesson, maxColumnCount));
  // Assigned on success as well, so callers should go by the return value and not by whether there
  // is a text.
  if (failure)
    *failure = result.writeFailure;
  return result.Succeeded();
}

bool CLessonEditor::ExportLessonRaw(const std::string &path, int64_t maxColumnCount, int type,
                                    std::string *failure) {
  Lock lock(m_lock);
  CWaitCursor wait;
  CLesson &lesson = *m_currentLesson;
  const SRawCsvResult result = CRawLessonExportFile::Export(
      lesson, path, type, CRawLessonExportFile::ValuesPerLine(lesson, type, maxColumnCount), false);
  if (failure)
    *failure = result.writeFailure;
  // Both parts must be in order: the lesson has to suit the raw type, and the file has to be
  // written.
  return result.lessonResult == RLR_OK && result.fileResult == CSV_OK;
}

//===----------------------------------------------------------------------===//
// Lesson files
//===----------------------------------------------------------------------===//

CLesson *CLessonEditor::GetLessonForSave(int n) const {
  // Throws for a number that does not exist, so callers that may hold an outdated number check it
  // first.
  Lock lock(m_lock);
  if (n == m_currentLessonNumber)
    return m_currentLesson;
  CLesson *lesson = GetLesson(n);
  if (!lesson)
    throw CInvalidArgException("lesson number out of range");
  return lesson;
}

SFileDialogOptions CLessonEditor::LessonFileOptions(const std::string &title,
                                                    const std::string &folder) {
  SFileDialogOptions options;
  options.title = title;
  options.filters = {{kLessonFileFilterText, kLessonFileFilterPattern}};
  options.defaultExtension = kLessonFileExtension;
  options.initialFolder = folder;
  return options;
}

// Prefers the folder of the lesson's own file, then the document's folder, and without a host
// gives an empty string.
std::string CLessonEditor::GetChooserFolder(const CLesson &lesson) const {
  if (!lesson.GetFilePath().empty())
    return GetPathFolder(lesson.GetFilePath());
  return m_host ? m_host->GetDocumentFolder() : std::string();
}

bool CLessonEditor::WriteLesson(CLesson &lesson, std::string *failure) {
  // A password the file cannot take is refused here, on the calling thread:
  // the writing may run on another one.
  if (lesson.IsEncrypted() && lesson.GetPassword().size() > CEncryption::kMaxPasswordLength) {
    GetUiService().MessageBox("Invalid password specified!", "Error", MB_OK | MB_ICONERROR);
    if (failure)
      *failure = "invalid password";
    UpdateTitle();
    return false;
  }
  // The file and then the lesson's fingerprint are written where the
  // document keeps its windows answering meanwhile; neither holds a copy of
  // the lesson in memory.
  const std::string path = lesson.GetFilePath();
  // These locals are filled by the lambda through references and read right after the write.
  // RunFileWrite must therefore not return before the lambda has finished, even if it runs on
  // another thread.
  bool saved = false;
  size_t digest = 0;
  std::exception_ptr error;
  std::string reason;
  const auto write = [&](const FileWriteCounter &written) {
    // An exception must not leave a function that may run on another thread, as that would end the
    // program. It is kept here and thrown again below on the calling thread.
    try {
      saved = WriteLessonFile(path, lesson, &reason, written);
      if (saved)
        digest = LessonDigest(lesson);
    } catch (...) {
      error = std::current_exception();
    }
  };
  {
    CWaitCursor wait;
    if (m_host)
      m_host->RunFileWrite(path, write);
    else
      write(FileWriteCounter());
  }
  // Leaves before the digest is stored, so a lesson that was modified still counts as modified
  // after a failed write.
  if (error)
    std::rethrow_exception(error);
  if (saved)
    SetUnmodifiedDigest(lesson, digest);
  else if (failure)
    *failure = reason;
  UpdateTitle();
  return saved;
}

// A lesson with a path is written there. One without is passed on to SaveLessonNumberAs outside
// the block, so that m_lock is released before the chooser opens.
bool CLessonEditor::SaveLessonNumber(int n, std::string *failure) {
  {
    Lock lock(m_lock);
    CLesson *lesson = GetLessonForSave(n);
    if (!lesson->GetFilePath().empty()) {
      if (!ApplyEdits())
        return false;
      return WriteLesson(*lesson, failure);
    }
  }
  return SaveLessonNumberAs(n, failure);
}

bool CLessonEditor::SaveLessonNumberAs(int n, std::string *failure) {
  // The chooser comes without the lock; the lesson is looked up again after.
  SFileDialogOptions options;
  {
    Lock lock(m_lock);
    CLesson *lesson = GetLessonForSave(n);
    options = LessonFileOptions("Save Lesson #" + std::to_string(n) + " As...",
                                GetChooserFolder(*lesson));
    options.initialName = lesson->GetFilePath();
  }
  options.mustExist = false;
  options.promptOverwrite = true;
  std::optional<std::string> path = GetUiService().ChooseSaveFile(options);
  if (!path)
    return false;
  Lock lock(m_lock);
  // Needed before GetLessonForSave, which would throw for a lesson that is gone instead of
  // returning false.
  if (n < 1 || n > GetLessonCount())
    return false; // the lessons changed while the user chose the file
  CLesson *lesson = GetLessonForSave(n);
  if (!ApplyEdits())
    return false;
  lesson->SetFilePath(*path);
  return WriteLesson(*lesson, failure);
}

// An empty path means the lesson's own file. If it has none either, the result is false and no
// chooser opens, unlike with SaveLessonNumber.
bool CLessonEditor::SaveLesson(const std::string &path, std::string *failure) {
  {
    Lock lock(m_lock);
    if (!path.empty())
      m_currentLesson->SetFilePath(path);
    if (m_currentLesson->GetFilePath().empty())
      return false;
  }
  return SaveLessonNumber(GetCurrentLessonNumber(), failure);
}

// Called with m_lock held. The content moves into the existing CLesson object instead of replacing
// it, so m_currentLesson and the digest stored under its address remain valid.
void CLessonEditor::CommitLoadedLesson(CLesson &read, const std::string &path) {
  CLesson &lesson = *m_currentLesson;
  lesson.TakeRecordOf(read);
  lesson.SetEncrypted(read.IsEncrypted());
  lesson.SetPassword(read.GetPassword());
  lesson.SetFilePath(path);
  // Has to follow the encryption flag and the password, since LessonDigest covers both; marked
  // earlier, a freshly loaded encrypted lesson could count as modified.
  MarkUnmodified(lesson);
  m_outputDataSwitch = !lesson.IsOutDataDisabled();
}

namespace {

/// A file that keeps nothing of what is written to it but a fingerprint:
/// 64-bit words mixed one by one, whatever the runs they arrive in.
class CDigestFile : public CMemFile {
public:
  // Works in three steps: bytes that complete a pending word, then whole words, then the rest kept
  // for later. Writing 3 bytes and then 13 uses 5 of the 13 to finish the first word and 8 for the
  // second, which gives the same digest as 16 bytes at once.
  void Write(const void *data, size_t count) override {
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t i = 0;
    for (; i < count && m_filled != 0; ++i)
      Take(bytes[i]);
    for (; i + 8 <= count; i += 8) {
      uint64_t word = 0;
      // The first byte becomes the lowest one, exactly as in Take. Both must agree, or the digest
      // would depend on how the data was split.
      for (unsigned b = 0; b < 8; ++b)
        word |= uint64_t(bytes[i + b]) << (8 * b);
      m_digest = Mixed(m_digest, word);
    }
    for (; i < count; ++i)
      Take(bytes[i]);
    m_length += count;
  }
  /// The fingerprint of every byte written so far.
  uint64_t GetDigest() const {
    // The pending word is mixed into a copy, so more can be written afterwards. Mixing in the
    // length tells apart data that differs just in trailing zero bytes: 2 bytes and the same 2
    // followed by a zero leave an equal m_word but lengths of 2 and 3.
    const uint64_t digest = m_filled != 0 ? Mixed(m_digest, m_word) : m_digest;
    return Mixed(digest, m_length);
  }

private:
  static uint64_t Mixed(uint64_t digest, uint64_t word) {
    // The product wraps at 64 bits, which is well defined for unsigned types. Multiplication
    // carries changes just towards higher bits, so the shift below brings some of them back down.
    digest = (digest ^ word) * 0x9E3779B97F4A7C15ull;
    return digest ^ (digest >> 29);
  }
  void Take(uint8_t byte) {
    // m_filled is 0 to 7 here, so the shift is at most 56 bits and stays within the word.
    m_word |= uint64_t(byte) << (8 * m_filled);
    if (++m_filled < 8)
      return;
    m_digest = Mixed(m_digest, m_word);
    m_word = 0;
    m_filled = 0;
  }

  uint64_t m_digest = 0xCBF29CE484222325ull;
  // Bytes not yet mixed in: the lowest m_filled bytes are in use and the rest are zero.
  uint64_t m_word = 0;
  unsigned m_filled = 0;
  uint64_t m_length = 0;
};

} // namespace

// Runs the lesson's whole serialization, so the cost grows with its size. The result is meant for
// comparing with other digests made by this same function.
size_t CLessonEditor::LessonDigest(const CLesson &lesson) {
  CDigestFile file;
  {
    CArchive ar(&file, CArchive::store);
    // Storing only reads the lesson.
    const_cast<CLesson &>(lesson).Serialize(ar);
    // Passes on what the archive still buffers, so the lesson's bytes come before the flag and
    // password written straight to the file below.
    ar.Close();
  }
  // The flag and the password are added here so that changing either one makes the lesson count as
  // modified.
  const uint8_t encrypted = lesson.IsEncrypted() ? 1 : 0;
  file.Write(&encrypted, 1);
  file.Write(lesson.GetPassword().data(), lesson.GetPassword().size());
  return size_t(file.GetDigest());
}

void CLessonEditor::MarkUnmodified(const CLesson &lesson) {
  SetUnmodifiedDigest(lesson, LessonDigest(lesson));
}

void CLessonEditor::SetUnmodifiedDigest(const CLesson &lesson, size_t digest) {
  Lock lock(m_lock);
  ForgetRemovedLessons();
  m_unmodifiedDigests[&lesson] = digest;
}

void CLessonEditor::ForgetRemovedLessons() {
  Lock lock(m_lock);
  // Lessons that left the list take their entries with them (a lesson made
  // later at the same address must not inherit one). One pass over a set of
  // the kept lessons, so that many lessons cost time in proportion.
  std::unordered_set<const CLesson *> kept;
  kept.reserve(m_lessons.size());
  for (const auto &lesson : m_lessons)
    kept.insert(lesson.get());
  std::erase_if(m_unmodifiedDigests, [&kept](const auto &entry) { return !kept.contains(entry.first); });
}

// Safe to call from the error path of SetLessonCount because it cannot throw. The caller must hold
// m_lock and must already have moved m_currentLesson off the lessons being dropped; n must not
// exceed the present size.
void CLessonEditor::DropLessonsFrom(size_t n) noexcept {
  // Lessons that leave the list take their entries with them (a lesson made
  // later at the same address must not count as unmodified).
  for (size_t i = n; i < m_lessons.size(); ++i)
    m_unmodifiedDigests.erase(m_lessons[i].get());
  // Destroys the lessons, so it has to come after the loop that uses their addresses as keys.
  m_lessons.resize(n);
}

bool CLessonEditor::IsLessonModified(int n) const {
  Lock lock(m_lock);
  const CLesson *lesson = GetLesson(n);
  if (!lesson)
    return false;
  const auto found = m_unmodifiedDigests.find(lesson);
  // A lesson without a stored digest counts as modified, so in doubt the user is asked. A number
  // that does not exist counted as unmodified above.
  return found == m_unmodifiedDigests.end() || found->second != LessonDigest(*lesson);
}

// Reads into an object of the caller's, so the lessons stay available to other threads during a
// slow read. With likeCurrent, the current lesson's output setting is copied beforehand under a
// brief lock.
ELessonFileResult CLessonEditor::ReadLessonWithoutLock(const std::string &path, CLesson &read,
                                                       bool likeCurrent) {
  if (likeCurrent) {
    Lock lock(m_lock);
    read.SetOutDataDisabled(m_currentLesson->IsOutDataDisabled());
  }
  CWaitCursor wait;
  return ReadLessonFile(path, read);
}

void CLessonEditor::LoadCurrentLesson() {
  SFileDialogOptions options;
  {
    Lock lock(m_lock);
    options = LessonFileOptions("Load Lesson", GetChooserFolder(*m_currentLesson));
  }
  options.mustExist = true;
  std::optional<std::string> path = GetUiService().ChooseOpenFile(options);
  if (!path)
    return;

  // A separate lesson takes the file's content, so a failed read leaves the current lesson as it
  // was.
  CLesson read;
  switch (ReadLessonWithoutLock(*path, read, true)) {
  case ELessonFileResult::ok: {
    Lock lock(m_lock);
    CommitLoadedLesson(read, *path);
    UpdateViewerIfNetErrCurrent();
    break;
  }
  case ELessonFileResult::cannotOpen:
    ShowError("Unable to load lesson!\r\nCannot open file.");
    return;
  // These two outcomes show no message here; the window is still refreshed below.
  case ELessonFileResult::refused:
  case ELessonFileResult::wrongPassword:
    break;
  case ELessonFileResult::damaged:
    ShowError(
        "Unable to load lesson!\r\nThe file does not seem to be a valid Kelvanor lesson file.");
    break;
  }
  Lock lock(m_lock);
  UpdateView();
  UpdateTitle();
}

bool CLessonEditor::LoadLessonFile(const std::string &path, std::string *failure) {
  CLesson read;
  // On failure the current lesson, its path and its digest stay unchanged, because the file went
  // into a separate object.
  if (const ELessonFileResult result = ReadLessonWithoutLock(path, read, true);
      result != ELessonFileResult::ok) {
    if (failure)
      *failure = DescribeLessonFileFailure(result, path);
    return false;
  }
  Lock lock(m_lock);
  CommitLoadedLesson(read, path);
  UpdateView();
  UpdateTitle();
  UpdateViewerIfNetErrCurrent();
  return true;
}

// Adds the file's patterns to the current lesson, which keeps its own path. The stored digest is
// not renewed, so the added patterns count as an unsaved change.
bool CLessonEditor::AppendLessonFile(const std::string &path, std::string *failure) {
  CLesson read;
  const ELessonFileResult result = ReadLessonWithoutLock(path, read, false);
  if (result != ELessonFileResult::ok && failure)
    *failure = DescribeLessonFileFailure(result, path);
  if (result == ELessonFileResult::cannotOpen)
    return false;
  Lock lock(m_lock);
  if (result != ELessonFileResult::ok) {
    UpdateViewerIfNetErrCurrent();
    return false;
  }
  // A file without patterns is a success with nothing to add, and its input and output counts are
  // not compared.
  if (read.GetSize() == 0) {
    UpdateViewerIfNetErrCurrent();
    return true;
  }
  CLesson &lesson = *m_currentLesson;
  bool appended = lesson.Append(read);
  if (!appended && failure)
    *failure = "The file's lesson has other numbers of inputs or outputs than the current "
               "lesson.";
  if (appended) {
    // Patterns from an encrypted file make the whole lesson encrypted with that file's password,
    // replacing one it had. Otherwise they would be saved under the lesson's former setting. An
    // unencrypted file leaves that setting alone.
    if (read.IsEncrypted()) {
      lesson.SetEncrypted(true);
      lesson.SetPassword(read.GetPassword());
    }
    // Appending to a lesson that had no selected pattern selects the first one; an existing
    // selection is kept.
    if (lesson.GetCurrentPattern() < 0 && lesson.GetSize() > 0)
      lesson.SetCurrentPattern(0);
    UpdateView();
    UpdateTitle();
  }
  UpdateViewerIfNetErrCurrent();
  return appended;
}

// Fills inputs of the currently selected pattern, starting at inputStart. The view is refreshed
// whether or not the image could be read.
bool CLessonEditor::ReadPatternInputsFromImageFile(const std::string &path, uint32_t columns,
                                                   uint32_t rows, uint32_t inputStart,
                                                   double dark, double bright) {
  CLesson *lesson = GetCurrentLesson();
  if (!lesson)
    return false;
  bool ok = lesson->ReadInputsFromImageFile(path, columns, rows, lesson->GetCurrentPattern(),
                                            inputStart, dark, bright);
  UpdateView();
  return ok;
}
