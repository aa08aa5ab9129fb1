//===- LessonEditorCommands.cpp - Buttons and menu of the lesson editor ---===//
//
// The commands of the lesson editor window. Each takes the editor lock for
// its accesses to the lessons, but never across a message box or a dialog:
// it asks first (or reads, releases and asks), then locks again and checks
// that what it asked about still exists.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/LessonEditorDlg.h"

#include "app/common/CommandMemory.h"
#include "app/widgets/CSVMaxExportColsDlg.h"
#include "app/widgets/EditCommentDlg.h"
#include "app/common/Hints.h"
#include "app/lessons/LessonAveragingDlg.h"
#include "app/lessons/LimitFftDlg.h"
#include "app/lessons/ReadImageFileToLessonDlg.h"
#include "app/lessons/SplitLessonDlg.h"
#include "app/widgets/SetPasswordDlg.h"
#include "core/Encryption.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "lessons/AveragedLesson.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonCSV.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFFT.h"
#include "lessons/LessonFile.h"
#include "lessons/LessonSplit.h"
#include "lessons/PictureToPattern.h"
#include "lessons/RawLessonCSV.h"
#include "platform/FreeMemory.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <QCheckBox>

#include <mutex>

namespace {

using Lock = std::lock_guard<CCriticalSection>;
using EditorLock = std::lock_guard<CLessonEditorLock>;

// Anything but Yes counts as a refusal. The box waits for the user, so callers ask before they
// take the editor lock or after they have released it.
bool Confirm(const char *text, const char *caption, unsigned icon) {
  return GetUiService().MessageBox(text, caption, MB_YESNO | icon) == IDYES;
}

void Error(const char *text, const char *caption) {
  GetUiService().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// Shared by thinking on one pattern and on the whole lesson.
constexpr char kNotSynchronized[] =
    "The currently active lesson is not synchronized with the net!\r\n\r\nUse 'Names to Net' or "
    "'Names from Net' to synchronize the lesson and the net first.";
constexpr char kLessonEmpty[] = "The current lesson is empty!";

/// The open or save chooser of the CSV commands.
SFileDialogOptions CsvChooser(const std::string &title, const std::string &csvPath,
                              const std::string &lessonFolder) {
  SFileDialogOptions options;
  options.title = title;
  options.filters = {{"Kelvanor CSV (*.csv)", "*.csv"}};
  options.defaultExtension = "csv";
  // Without an earlier CSV file the chooser starts in the lesson folder, otherwise in the folder
  // of that file.
  options.initialFolder = csvPath.empty() ? lessonFolder : GetPathFolder(csvPath);
  return options;
}

} // namespace

CNeuronNet *CLessonEditorDlg::GetNet() const { return m_editor.GetNet(); }

void CLessonEditorDlg::RunCommand(const std::function<void()> &command) {
  if (RunCommandWithinMemory(command))
    return;
  // The lessons are as they were; the window shows them so.
  EditorLock lock(m_editor.GetLock());
  // This part is reached only when RunCommandWithinMemory returns false. The command may have
  // stopped halfway through its updates of the window, so the fields and the title are built again
  // from the lessons.
  UpdateView();
  UpdateTitle();
}

// Compares addresses only and never looks into the lesson, so it may be given a pointer to one
// that has been deleted. Callers hold the editor lock, and keep it while they use the lesson
// afterwards. Lesson numbers start at 1.
bool CLessonEditorDlg::IsLessonAlive(const CLesson *lesson) const {
  for (int n = 1; n <= m_editor.GetLessonCount(); ++n)
    if (m_editor.GetLesson(n) == lesson)
      return true;
  return false;
}

//===----------------------------------------------------------------------===//
// Patterns
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnNewPattern() {
  // When ApplyEdits refuses the fields, no pattern is added and the user stays on the current one.
  EditorLock lock(m_editor.GetLock());
  if (!ApplyEdits())
    return;
  m_editor.AddPattern(1);
}

void CLessonEditorDlg::OnDeletePattern() {
  if (!m_editor.DeletePattern())
    Error("Nothing to delete!", "Error");
}

void CLessonEditorDlg::OnDeleteAllPatterns() {
  if (!Confirm("Really delete all patterns in the lesson?\r\nYou will not be able to undo this "
               "action!",
               "Request", MB_ICONQUESTION))
    return;
  // The lock is taken only after the answer, so an open question does not keep the lessons locked.
  EditorLock lock(m_editor.GetLock());
  CWaitCursor wait;
  m_editor.GetCurrentLesson()->Clear();
  m_editor.UpdateViewerIfNetErrCurrent();
  UpdateView();
}

// Sets the number of inputs or outputs from its field. Growing loses nothing and happens at once
// under the first lock; shrinking is confirmed with the lock released and then done under a second
// one. With 8 inputs, a field of 10 is applied directly, a field of 5 asks first, and a field of 8
// changes nothing.
void CLessonEditorDlg::ApplyCount(bool inputs) {
  CLesson *lesson = nullptr;
  size_t wanted = 0;
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
    lesson = m_editor.GetCurrentLesson();
    wanted = size_t(inputs ? m_editor.GetInputCountField() : m_editor.GetOutputCountField());
    size_t have = inputs ? lesson->GetInputCount() : lesson->GetOutputCount();
    if (wanted == have)
      return;
    if (wanted > have) {
      inputs ? lesson->SetInputCount(wanted) : lesson->SetOutputCount(wanted);
      UpdateView();
      // With another count the lesson no longer fits what it was synchronized with, so it has to
      // be matched with the net again before use.
      lesson->Unsync();
      return;
    }
  }
  const bool yes = Confirm("This action will result in loss of entered data!\n Proceed?",
                           "Warning", MB_ICONWARNING);
  EditorLock lock(m_editor.GetLock());
  // The lesson may have been removed while the box was open; the pointer must not be followed
  // before this test.
  if (!IsLessonAlive(lesson))
    return;
  // Being alive is not enough. The wanted count was read while this lesson was the current one, so
  // it is dropped if another has become current.
  if (yes && lesson == m_editor.GetCurrentLesson())
    inputs ? lesson->SetInputCount(wanted) : lesson->SetOutputCount(wanted);
  // This also runs after No, so that the window shows the lesson's real counts.
  UpdateView();
  lesson->Unsync();
}

void CLessonEditorDlg::OnApplyInputCount() { ApplyCount(true); }
void CLessonEditorDlg::OnApplyOutputCount() { ApplyCount(false); }

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnNamesFromNet() {
  if (!Confirm("The number of inputs and outputs and also their names\nwill be taken from the "
               "current net.\nThis action will eventually result in loss of entered "
               "data!\n\nProceed?",
               "Warning", MB_ICONWARNING))
    return;
  // The duplicate-name box of NamesFromNet comes once the editor has
  // released its lock; this command adds none around the call.
  if (!m_editor.NamesFromNet(nullptr))
    return;
  UpdateView();
  m_editor.UpdateViewerIfNetErrCurrent();
}

void CLessonEditorDlg::OnNamesToNet() {
  if (!Confirm("The names currently entered for inputs and outputs\nwill be transferred to the "
               "input and output neurons\nof the current net.\nProceed?",
               "Warning", MB_ICONWARNING))
    return;
  // The reason for a refusal is only noted while the lock is held and shown after it is released.
  // The plain returns inside the block leave without this box.
  const char *refusal = nullptr;
  const char *caption = "Data incompatible";
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
    CNeuronNet *net = GetNet();
    if (!net || !m_doc)
      return;
    CLesson &lesson = *m_editor.GetCurrentLesson();
    if (net->GetNeurons().empty()) {
      refusal = "There are no neurons in net!";
      caption = "Error";
    } else {
      // The layer counts compared below come from the analysis of the net, so it is brought up to
      // date first when it is not valid or has flags set.
      if (!net->IsStructureValid() || net->GetStructureFlags() != 0)
        net->AnalyseStructure(nullptr, false);
      // The inputs must match in any case, the outputs only when the lesson uses its output data.
      // A lesson with 4 inputs and disabled outputs therefore fits a net with 4 inputs and 2
      // outputs. The names are handed over only when neither test refuses.
      if (size_t(m_editor.GetInputCountField()) != net->GetInputLayer().GetCount())
        refusal = "The number of inputs does not match the net!";
      else if (!lesson.IsOutDataDisabled() &&
               size_t(m_editor.GetOutputCountField()) != net->GetOutputLayer().GetCount())
        refusal = "The number of outputs does not match the net!";
      else
        m_doc->SetNetNamesFromLesson(lesson);
    }
  }
  if (refusal)
    Error(refusal, caption);
}

//===----------------------------------------------------------------------===//
// Thinking
//===----------------------------------------------------------------------===//

bool CLessonEditorDlg::PrepareThinkOnInput(CLesson *&lesson) {
  // Called with the editor lock held; the boxes come after it is released.
  if (!ApplyEdits())
    return false;
  lesson = m_editor.GetCurrentLesson();
  // While recording, the outputs must match the net as well. Otherwise the inputs are enough, so
  // that a lesson whose outputs differ from the net's can still be used for thinking.
  const int scope = m_editor.IsRecording() ? LSS_ALL : LSS_INPUTS_ONLY;
  uint32_t flags = 0;
  if (!lesson->SyncWithNetByName(GetNet(), flags, nullptr, scope)) {
    // A lesson that failed to match is not handed out, so the caller cannot go on with it.
    lesson = nullptr;
    return false;
  }
  // The scope is stored only after the match succeeded, so it describes what was really matched.
  lesson->SetSyncScope(scope);
  return true;
}

void CLessonEditorDlg::OnThinkOnInput() { ThinkOnInputAt(0); }
void CLessonEditorDlg::OnThinkOnNextInput() { ThinkOnInputAt(1); }
void CLessonEditorDlg::OnThinkOnPreviousInput() { ThinkOnInputAt(-1); }

// Thinks on the current pattern (step 0), the next one (1) or the previous one (-1). The lesson is
// prepared and the net run under one lock, so the pattern cannot change in between; only the
// refusal box waits until the lock is released.
void CLessonEditorDlg::ThinkOnInputAt(int step) {
  if (!m_doc || (step != 0 && !GetNet()))
    return;
  const char *refusal = nullptr;
  {
    EditorLock lock(m_editor.GetLock());
    CLesson *lesson = nullptr;
    if (!PrepareThinkOnInput(lesson)) {
      // A pending validation message means that ApplyEdits refused the fields and the user will be
      // told so. A second box about synchronization would be misleading.
      if (!m_pendingValidation.empty())
        return;
      refusal = kNotSynchronized;
    } else if (lesson->GetSize() == 0) {
      refusal = kLessonEmpty;
    } else if (step == 0) {
      m_doc->ThinkOnPattern(lesson, lesson->GetCurrentPattern());
    } else {
      const bool forward = step > 0;
      const int64_t last = lesson->GetSize() - 1;
      const int64_t current = lesson->GetCurrentPattern();
      const int64_t next = StepPatternIndex(current, step, lesson->GetSize());
      // Inside the lesson the step is taken only if ApplyEdits succeeds once more; at the end it
      // steps towards, that call is skipped. With 5 patterns and step 1, pattern 2 needs the call
      // and pattern 4, the last, does not. StepPatternIndex alone settles which pattern comes
      // next.
      if ((forward && current >= last) || (!forward && current <= 0) || ApplyEdits()) {
        lesson->SetCurrentPattern(next);
        UpdateView();
        m_doc->ThinkOnPattern(lesson, next);
      }
    }
  }
  if (refusal)
    Error(refusal, "Error");
}

// Does the checks that both whole-lesson commands share and returns true only when the run may
// start. The editor lock is released before the refusal box, the norm range check and the hint,
// and it is not held when the callers start the run.
bool CLessonEditorDlg::PrepareThinkOnLesson() {
  if (!m_doc)
    return false;
  const char *refusal = nullptr;
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return false;
    CLesson &lesson = *m_editor.GetCurrentLesson();
    uint32_t flags = 0;
    // Only the inputs have to match here, whether or not recording is on, unlike in
    // PrepareThinkOnInput.
    if (!lesson.SyncWithNetByName(GetNet(), flags, nullptr, LSS_INPUTS_ONLY)) {
      refusal = kNotSynchronized;
    } else {
      lesson.SetSyncScope(LSS_INPUTS_ONLY);
      // An empty lesson is refused after the match, so a lesson that fails both tests is reported
      // as not synchronized.
      if (lesson.GetSize() == 0)
        refusal = kLessonEmpty;
    }
  }
  if (refusal) {
    Error(refusal, "Error");
    return false;
  }
  if (!m_doc->CheckLessonNormRange(false))
    return false;
  // The hint only informs: the run goes ahead with or without it, and nothing is shown when no
  // hint function is set.
  if (g_updateViewDuringThink.load() && m_showHint)
    m_showHint(HINT_UPDATE_VIEW_DURING_THINK_ON);
  return true;
}

void CLessonEditorDlg::OnThinkOnLesson() {
  if (PrepareThinkOnLesson())
    m_doc->ThinkOnLesson(m_editor.GetCurrentLesson(), false, false);
}

void CLessonEditorDlg::OnThinkOnLessonWinner() {
  if (!PrepareThinkOnLesson())
    return;
  m_doc->ThinkOnLesson(m_editor.GetCurrentLesson(), false, true);
  m_doc->RefreshAfterRun();
}

//===----------------------------------------------------------------------===//
// Patterns from the net
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnPatternFromNet() {
  if (GetUiService().MessageBox("The current input and output data of the net is\ncopied to the "
                                "current pattern.\n\nProceed?",
                                "Request", MB_YESNO) != IDYES)
    return;
  bool filled = false;
  {
    EditorLock lock(m_editor.GetLock());
    // Without a net the command ends silently; the return also skips the error box below.
    if (!GetNet())
      return;
    filled = FillPatternFromNet();
  }
  if (!filled)
    Error("Lesson not in correct format for net!", "Net Analysis Result");
}

// Callers hold the editor lock, so a failure is only returned and they show the box once the lock
// is gone. The views are refreshed only when the pattern was really filled.
bool CLessonEditorDlg::FillPatternFromNet() {
  if (!m_editor.PatternFromNet(nullptr, false))
    return false;
  UpdateView();
  m_editor.UpdateViewerIfNetErrCurrent();
  return true;
}

void CLessonEditorDlg::OnNewPatternFromNet() {
  bool filled = false;
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
    // The pattern is added before the net is looked at, and nothing here takes it back when there
    // is no net or the filling fails.
    m_editor.AddPattern(1);
    if (!GetNet())
      return;
    filled = FillPatternFromNet();
  }
  if (!filled)
    Error("Lesson not in correct format for net!", "Net Analysis Result");
}

//===----------------------------------------------------------------------===//
// Comments
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::EditComment(bool pattern) {
  // Edits a copy of the comment, so that no lock is held while the dialog is open. The lesson, the
  // pattern and its index are remembered, and StoreComment uses them to find out whether the place
  // the text came from still exists.
  CLesson *lesson = nullptr;
  CInOutSet *set = nullptr;
  int64_t index = -1;
  std::string comment;
  {
    EditorLock lock(m_editor.GetLock());
    lesson = m_editor.GetCurrentLesson();
    if (pattern) {
      index = lesson->GetCurrentPattern();
      // The index is tested before the pattern is fetched. An empty lesson, or one without a valid
      // current pattern, ends the command before a dialog opens.
      set = index >= 0 && index < lesson->GetSize() ? lesson->GetPattern(index) : nullptr;
      if (!set)
        return;
      comment = set->GetComment();
    } else {
      comment = lesson->GetComment();
    }
  }
  // The size is taken now because the text is moved into the dialog next. The dialog has a block
  // of its own, so that its memory is already released when ReturnFreeMemoryAfter is called. A
  // comment of 1,000,000 bytes is reported there as 4,000,000.
  const size_t shownBytes = comment.size();
  {
    CEditCommentDlg dlg(pattern ? "Edit Pattern Comment" : "Edit Lesson Comment",
                        std::move(comment), this);
    if (dlg.exec() == QDialog::Accepted)
      StoreComment(lesson, set, index, dlg.TakeComment());
  }
  // What the editor held of a long text goes back to the system.
  ReturnFreeMemoryAfter(uint64_t(shownBytes) * 4);
}

void CLessonEditorDlg::StoreComment(CLesson *lesson, CInOutSet *set, int64_t index,
                                    std::string comment) {
  EditorLock lock(m_editor.GetLock());
  if (!IsLessonAlive(lesson))
    return;
  // No pattern means that the lesson's own comment was edited.
  if (!set) {
    lesson->SetComment(std::move(comment));
    return;
  }
  // The pattern may have moved or gone while the dialog was open.
  Lock lessonLock(lesson->GetLock());
  // The index is tested first, as the lesson may have become shorter. If another pattern now
  // stands there, the new text is dropped; the old pattern is not searched for elsewhere. The
  // lesson's lock is taken inside the editor lock, and other code that needs both should keep that
  // order to avoid a deadlock.
  if (index < lesson->GetSize() && lesson->GetPattern(index) == set)
    set->SetComment(std::move(comment));
}

void CLessonEditorDlg::OnPatternComment() { EditComment(true); }
void CLessonEditorDlg::OnLessonComment() { EditComment(false); }

//===----------------------------------------------------------------------===//
// Recording
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnRecordSwitch() {
  // Switching on is tested at once: a trial pattern is filled from the net and removed again, so
  // that a lesson of the wrong format is noticed now and not during the recording.
  const bool on = m_recordSwitch->isChecked();
  bool trialFailed = false;
  bool haveNet = false;
  {
    EditorLock lock(m_editor.GetLock());
    ApplyEdits();
    m_editor.SetRecording(on);
    // Switching off needs no trial and shows no hint.
    if (!on)
      return;
    // The trial pattern goes behind the existing ones. For a target with 5 patterns and pattern 2
    // current, the trial has index 5; it is filled, deleted, and pattern 2 is made current again.
    // If no lesson has the chosen number, there is no trial and recording stays on.
    if (CLesson *target = m_editor.GetLesson(m_editor.GetRecordToLessonNumber())) {
      const int64_t remembered = target->GetCurrentPattern();
      const int64_t trial = target->GetSize();
      m_editor.NewPattern(target);
      target->SetCurrentPattern(trial);
      haveNet = GetNet() != nullptr;
      // Without a net the right side is not evaluated, so PatternFromNet is called only when there
      // is one.
      trialFailed = !haveNet || !m_editor.PatternFromNet(target, false);
      target->DeletePatterns(trial, 1);
      // Put back after the deletion, since the trial had made itself the current pattern.
      target->SetCurrentPattern(remembered);
      // Recording was switched on before the trial, so a failure has to switch it off again.
      if (trialFailed) {
        m_editor.SetRecording(false);
        UpdateView();
      }
    }
  }
  if (trialFailed) {
    if (haveNet) // without a net the trial fails silently
      Error("Lesson not in correct format for net!", "Net Analysis Result");
    return;
  }
  if (m_showHint)
    m_showHint(HINT_RECORDING_DATA);
}

//===----------------------------------------------------------------------===//
// Lesson files and passwords
//===----------------------------------------------------------------------===//

std::optional<std::string> CLessonEditorDlg::AskLessonSavePath(int n) {
  // The options are filled in under the lock, and the chooser opens after it is released. No path
  // comes back when lesson n does not exist or the user cancels.
  SFileDialogOptions options;
  {
    EditorLock lock(m_editor.GetLock());
    const CLesson *lesson = m_editor.GetLesson(n);
    if (!lesson)
      return std::nullopt;
    options = CLessonEditor::LessonFileOptions("Save Lesson #" + std::to_string(n) + " As...",
                                               m_editor.GetChooserFolder(*lesson));
    options.initialName = lesson->GetFilePath();
  }
  options.mustExist = false;
  options.promptOverwrite = true;
  return GetUiService().ChooseSaveFile(options);
}

// Takes the chooser's result as it is, so that AskLessonSavePath can be passed in directly; no
// path counts as not saved.
bool CLessonEditorDlg::SaveLessonTo(int n, const std::optional<std::string> &path) {
  if (!path)
    return false;
  {
    EditorLock lock(m_editor.GetLock());
    CLesson *lesson = m_editor.GetLesson(n);
    if (!lesson)
      return false; // the lessons changed while the user chose the file
    // The path is set before the writing because SaveLessonNumber knows only the lesson's number
    // and works with the path stored in the lesson. It therefore stays set when the writing fails.
    lesson->SetFilePath(*path);
  }
  return SaveLessonNumber(n);
}

bool CLessonEditorDlg::SaveLessonNumber(int n) {
  std::string failure;
  // The editor lock is not taken around this call, since the saving can bring up boxes or a
  // chooser of its own.
  const bool saved = m_editor.SaveLessonNumber(n, &failure);
  // Only needed for the message, and read under a lock of its own; it stays empty if the lesson is
  // gone by then.
  std::string path;
  {
    EditorLock lock(m_editor.GetLock());
    if (const CLesson *lesson = m_editor.GetLesson(n))
      path = lesson->GetFilePath();
  }
  // A failed write says why; a refused commit or a cancelled chooser has
  // said so already.
  if (!saved && !failure.empty())
    Error(("Unable to save lesson file " + path + " : " + failure).c_str(), "Error");
  return saved;
}

void CLessonEditorDlg::OnSaveAllLessons() {
  // The count is read again on each turn, because lessons may come or go while a chooser is open.
  for (int n = 1; n <= m_editor.GetLessonCount(); ++n) {
    std::string path;
    {
      EditorLock lock(m_editor.GetLock());
      if (CLesson *lesson = m_editor.GetLesson(n))
        path = lesson->GetFilePath();
    }
    const bool saved =
        path.empty() ? SaveLessonTo(n, AskLessonSavePath(n)) : SaveLessonNumber(n);
    // The first failure or cancelled chooser ends the whole command: if lesson 2 of 3 is
    // cancelled, lesson 1 is saved and lesson 3 is not tried.
    if (!saved)
      return;
  }
}

void CLessonEditorDlg::OnSetLessonPassword() {
  CSetPasswordDlg dlg(false, this);
  if (dlg.exec() != QDialog::Accepted)
    return;
  {
    // The lock is taken after the dialog has closed, and the password goes to the lesson that is
    // current then. Password and encryption flag change under the same lock, so no other holder of
    // it sees one without the other.
    EditorLock lock(m_editor.GetLock());
    CLesson &lesson = *m_editor.GetCurrentLesson();
    lesson.SetPassword(dlg.GetPassword());
    lesson.SetEncrypted(true);
  }
  if (dlg.IsSetAsDefault())
    CEncryption::GetInstance()->SetDefaultPassword(dlg.GetPassword());
}

void CLessonEditorDlg::OnRemoveLessonPassword() {
  EditorLock lock(m_editor.GetLock());
  CLesson &lesson = *m_editor.GetCurrentLesson();
  lesson.SetEncrypted(false);
  lesson.SetPassword("");
}

void CLessonEditorDlg::OnLoadLesson() { m_editor.LoadCurrentLesson(); }

void CLessonEditorDlg::OnAppendLesson() {
  SFileDialogOptions options;
  {
    // The lock covers only the choice of the start folder. Both the chooser and the appending run
    // after it is released.
    EditorLock lock(m_editor.GetLock());
    const std::string folder = m_editor.GetChooserFolder(*m_editor.GetCurrentLesson());
    options = CLessonEditor::LessonFileOptions("Append to Current Lesson", folder);
  }
  std::optional<std::string> path = GetUiService().ChooseOpenFile(options);
  if (path)
    AppendLessonToCurrent(m_editor, *path);
}

void CLessonEditorDlg::OnSaveLesson() {
  // The number is taken once, so that the question and the saving concern the same lesson number
  // even if another lesson becomes current while the chooser is open.
  const int n = m_editor.GetCurrentLessonNumber();
  if (m_editor.GetCurrentLesson()->GetFilePath().empty())
    SaveLessonTo(n, AskLessonSavePath(n));
  else
    SaveLessonNumber(n);
}

void CLessonEditorDlg::OnSaveLessonAs() {
  const int n = m_editor.GetCurrentLessonNumber();
  SaveLessonTo(n, AskLessonSavePath(n));
}

//===----------------------------------------------------------------------===//
// CSV files
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnExportLesson() {
  // The edits are applied first, so that the file holds what the window shows. The limit offered
  // for the columns is the number of values in a pattern: 10 inputs and 3 outputs give 13.
  int64_t limit = 0;
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
    const CLesson &lesson = *m_editor.GetCurrentLesson();
    limit = int64_t(lesson.GetInputCount() + lesson.GetOutputCount());
  }
  if (std::optional<SCsvExportTarget> target = AskCsvExport("Export Lesson As...", limit)) {
    SLessonCsvResult result;
    {
      // Locked anew after the dialogs, for the writing alone; the result message follows once the
      // lock is released.
      EditorLock lock(m_editor.GetLock());
      CWaitCursor wait;
      result = CLessonExportFile::Export(m_editor.GetCurrentLesson(), target->path, target->columns);
    }
    ShowCsvMessage(CLessonExportFile::GetExportMessage(result));
  }
  UpdateView();
}

// Asks for the file first and then for the number of columns, both without the editor lock.
// Cancelling the file chooser gives no target and leaves the remembered CSV path as it was.
std::optional<CLessonEditorDlg::SCsvExportTarget> CLessonEditorDlg::AskCsvExport(const char *title,
                                                                               int64_t limit) {
  SFileDialogOptions options = CsvChooser(title, m_editor.GetCsvPath(), m_lessonFolder);
  options.initialName = m_editor.GetCsvPath();
  options.mustExist = false;
  std::optional<std::string> path = GetUiService().ChooseSaveFile(options);
  if (!path)
    return std::nullopt;
  const int32_t columns = CCSVMaxExportColsDlg::Ask(limit, this);
  // Remembered so that the next CSV chooser, for export or import, starts in this file's folder.
  m_editor.SetCsvPath(*path);
  return SCsvExportTarget{*path, columns};
}

void CLessonEditorDlg::OnImportLesson() {
  SFileDialogOptions options = CsvChooser("Import Lesson", m_editor.GetCsvPath(), m_lessonFolder);
  options.initialName = m_editor.GetCsvPath();
  std::optional<std::string> path = GetUiService().ChooseOpenFile(options);
  if (path) {
    // The path is remembered before the reading, so a failed import still leads the next chooser
    // back to this file.
    m_editor.SetCsvPath(*path);
    SLessonCsvResult result;
    {
      EditorLock lock(m_editor.GetLock());
      CWaitCursor wait;
      result = CLessonExportFile::Import(*m_editor.GetCurrentLesson(), *path);
    }
    ShowCsvMessage(CLessonExportFile::GetImportMessage(result));
  }
  // This is called after a cancelled chooser too, whereas the raw import returns before it.
  m_editor.FollowImportedLesson();
}

void CLessonEditorDlg::OnExportLessonRaw(int type) {
  // The type is used as an index, so the titles must stand in the order of the RCS_ values: all,
  // inputs, outputs.
  static const char *const titles[] = {"Export Lesson As (Raw csv)...",
                                       "Export Input Data of Lesson As (Raw csv)...",
                                       "Export Output Data of Lesson As (Raw csv)..."};
  int64_t limit = 0;
  {
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
    const CLesson &lesson = *m_editor.GetCurrentLesson();
    // Only the exported part counts towards the column limit: with 10 inputs and 3 outputs it is
    // 10, 3 or 13.
    limit = int64_t(type == RCS_INPUTS    ? lesson.GetInputCount()
                    : type == RCS_OUTPUTS ? lesson.GetOutputCount()
                                          : lesson.GetInputCount() + lesson.GetOutputCount());
  }
  if (std::optional<SCsvExportTarget> target = AskCsvExport(titles[type], limit)) {
    SRawCsvResult result;
    {
      EditorLock lock(m_editor.GetLock());
      CWaitCursor wait;
      result = CRawLessonExportFile::Export(*m_editor.GetCurrentLesson(), target->path, type,
                                            target->columns, false);
    }
    ShowCsvMessage(CRawLessonExportFile::GetExportMessage(result));
  }
  UpdateView();
}

void CLessonEditorDlg::OnImportLessonRaw(int type) {
  static const char *const titles[] = {"Import Lesson (Raw csv)",
                                       "Import Input Data of Lesson (Raw csv)...",
                                       "Import Output Data of Lesson (Raw csv)..."};
  SFileDialogOptions options = CsvChooser(titles[type], m_editor.GetCsvPath(), m_lessonFolder);
  std::optional<std::string> path = GetUiService().ChooseOpenFile(options);
  if (!path)
    return;
  m_editor.SetCsvPath(*path);
  SRawCsvResult result;
  {
    EditorLock lock(m_editor.GetLock());
    CWaitCursor wait;
    result = CRawLessonExportFile::Import(*m_editor.GetCurrentLesson(), *path, type);
  }
  std::optional<SRawCsvMessage> message = CRawLessonExportFile::GetImportMessage(type, result);
  // A partial import, of inputs or outputs only, may end with a message that has no icon bits set.
  // That is a plain notice and not a warning or an error, and only for it are the editor's updates
  // held back while the box is open.
  const bool partNotice = type != RCS_ALL && message && (message->type & MB_ICONMASK) == 0;
  if (partNotice)
    m_editor.EnableUpdate(false);
  ShowCsvMessage(message);
  // Switched on again before FollowImportedLesson, which thus runs with updates enabled. The
  // condition is the same as above, so the two calls stay paired.
  if (partNotice)
    m_editor.EnableUpdate(true);
  m_editor.FollowImportedLesson();
}

//===----------------------------------------------------------------------===//
// Pictures, split, FFT and averaging
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnReadImage() {
  SFileDialogOptions options;
  options.title = "Read gray scale pixels from image file to current pattern";
  options.filters = {{"Image files", "*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.mng;*.jng;*.ico;*.tif;"
                                     "*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.jp2;*.j2k;*.jpc;"
                                     "*.j2c;*.pgx;*.ras;*.pnm;*.pgm;*.ppm"},
                     {"All Files (*.*)", "*.*"}};
  options.defaultExtension = "jpg";
  {
    // The lock is needed only to read the lesson's folder and is gone before the chooser opens.
    EditorLock lock(m_editor.GetLock());
    options.initialFolder = m_editor.GetChooserFolder(*m_editor.GetCurrentLesson());
  }
  std::optional<std::string> path = GetUiService().ChooseOpenFile(options);
  if (!path)
    return;
  CReadImageFileToLessonDlg dlg({}, this);
  if (dlg.exec() != QDialog::Accepted)
    return;
  bool read = false;
  std::string reason;
  SPictureRead where;
  {
    EditorLock lock(m_editor.GetLock());
    CLesson *lesson = m_editor.GetCurrentLesson();
    CWaitCursor wait;
    // The picture goes into the pattern that is current now, after both dialogs have closed. The
    // reason serves the failure text, and the place read serves the note after a success.
    read = ReadImageFileToPattern(lesson, lesson->GetCurrentPattern(), *path, dlg.GetValues(),
                                  &reason, &where);
    // The window is refreshed after a failed read as well.
    UpdateView();
  }
  if (!read) {
    Error(PictureReadFailureText(*path, reason).c_str(), "Error");
    return;
  }
  if (std::optional<std::string> note = PictureReadNote(where))
    GetUiService().MessageBox(*note, kPictureReadCaption, MB_OK | MB_ICONINFORMATION);
}

void CLessonEditorDlg::OnSplitLesson() {
  // Checked before the dialog, so that the user is not asked for a percentage and a method for a
  // lesson that cannot be split. No lock is taken here, as boxes and dialogs come between the
  // steps.
  if (std::optional<std::string> refusal = CheckSplitSource(m_editor)) {
    GetUiService().MessageBox(*refusal, kSplitFailureCaption, MB_OK | MB_ICONERROR);
    return;
  }
  CSplitLessonDlg dlg(kSplitPresetPercent, PresetSplitMethod(m_editor), this);
  if (dlg.exec() != QDialog::Accepted)
    return;
  RunSplitCommand(m_editor, dlg.GetPercent(), dlg.GetMethod());
}

// The source is checked first, since the highest index offered by the limit dialog is worked out
// from it. The chosen start and end are passed on as the dialog gives them.
void CLessonEditorDlg::OnFft(bool columns, bool complex) {
  if (std::optional<std::string> refusal = CheckFftSource(m_editor, columns)) {
    GetUiService().MessageBox(*refusal, GetFftFailureCaption(complex), MB_OK | MB_ICONERROR);
    return;
  }
  CLimitFftDlg dlg(GetFftMaxIndex(m_editor, columns), this);
  if (dlg.exec() != QDialog::Accepted)
    return;
  RunFftCommand(m_editor, columns, complex, dlg.GetStart(), dlg.GetEnd());
}

void CLessonEditorDlg::OnAverageLesson() {
  {
    // The edits are applied under a short lock of their own, so that the check below sees the
    // fields' values and its refusal box can open without the lock.
    EditorLock lock(m_editor.GetLock());
    if (!ApplyEdits())
      return;
  }
  if (std::optional<std::string> refusal = CheckAveragingSource(m_editor)) {
    GetUiService().MessageBox(*refusal, kAveragingFailureCaption, MB_OK | MB_ICONERROR);
    return;
  }
  uint32_t inputs = 0;
  {
    EditorLock lock(m_editor.GetLock());
    // Read only after the check has passed; it is both the basis of the proposal and the upper
    // limit in the dialog.
    inputs = uint32_t(m_editor.GetInputCountField());
  }
  CLessonAveragingDlg dlg(ProposedAveragedInputs(inputs), inputs, this);
  if (dlg.exec() != QDialog::Accepted)
    return;
  // Reached only with a number that the dialog has checked against the input count read above.
  RunAveragingCommand(m_editor, dlg.GetRemaining());
}
