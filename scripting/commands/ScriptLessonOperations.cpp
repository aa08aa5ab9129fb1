//===- ScriptLessonOperations.cpp - The lesson editor's script operations -===//

#include "scripting/commands/ScriptLessonOperations.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "training/TeachRunState.h"

#include <mutex>

namespace {

/// The same text for the script and the box, captioned "Error".
void ReportFailure(CScriptCommandDispatcher &d, const std::string &text) {
  d.ReportError(text, text, kErrorCaption);
}

/// ReportFailure of \p text followed by what is known of why (\p reason,
/// when there is one).
void ReportFailure(CScriptCommandDispatcher &d, const std::string &text,
                   const std::string &reason) {
  // With a reason, the message becomes "Unable to load lesson file x : reason"; without one, the
  // separator is left out too.
  ReportFailure(d, reason.empty() ? text : text + " : " + reason);
}

/// A script's number as the lesson editor compares it: signed 32-bit.
int32_t Signed(uint32_t number) { return int32_t(number); }

/// Whether lesson \p lesson fits the net for recording: a pattern appended
/// for the trial takes the net's values and goes again; the lesson's
/// patterns and selection stay as they were. Under the editor's lock.
bool FitsNetForRecording(CLessonEditor &editor, CLesson &lesson) {
  // The lesson's lock is taken inside the editor's lock, which the caller already holds. Code that
  // needs both should keep that order to avoid a deadlock.
  std::lock_guard lock(lesson.GetLock());
  const int64_t size = lesson.GetSize();
  const int64_t selected = lesson.GetCurrentPattern();
  // The trial pattern is appended, so its index equals the old size: in a lesson of 10 patterns it
  // is index 10. Selecting it makes the net's values go there and not into a real pattern.
  editor.NewPattern(&lesson);
  lesson.SetCurrentPattern(size);
  const bool fits = editor.PatternFromNet(&lesson, true);
  // The trial pattern is removed whether or not it could be filled. The selection is restored
  // after the deletion, so that the deletion can't disturb it.
  lesson.DeletePatterns(size, 1);
  lesson.SetCurrentPattern(selected);
  return fits;
}

} // namespace

//===----------------------------------------------------------------------===//
// Lesson files
//===----------------------------------------------------------------------===//

void ScriptLoadLesson(CScriptCommandDispatcher &d, const std::string &fileName) {
  // The reason stays empty unless the editor fills it in, and ReportFailure then shortens the
  // message accordingly.
  std::string reason;
  if (!ScriptShowLessonEditor(d).LoadLessonFile(fileName, &reason))
    ReportFailure(d, "Unable to load lesson file " + fileName, reason);
}

void ScriptAppendLesson(CScriptCommandDispatcher &d, const std::string &fileName) {
  std::string reason;
  if (!ScriptShowLessonEditor(d).AppendLessonFile(fileName, &reason))
    ReportFailure(d, "Unable to append lesson file " + fileName, reason);
}

void ScriptSaveLesson(CScriptCommandDispatcher &d, const std::string &fileName) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  std::string reason;
  if (editor.SaveLesson(fileName, &reason))
    return;
  // An empty name stands for the current lesson's own file, so the message shows that path and
  // does not end in a blank.
  const std::string shown =
      fileName.empty() ? editor.GetCurrentLesson()->GetFilePath() : fileName;
  ReportFailure(d, "Unable to save lesson file " + shown, reason);
}

void ScriptImportLesson(CScriptCommandDispatcher &d, const std::string &fileName, bool raw,
                        int columns) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  std::string reason;
  // The column setting is used only for raw import; the ordinary import ignores it.
  if (raw) {
    if (!editor.ImportLessonRaw(fileName, columns, &reason))
      ReportFailure(d, "Unable to import raw csv lesson file " + fileName, reason);
    return;
  }
  if (!editor.ImportLesson(fileName, &reason))
    ReportFailure(d, "Unable to import lesson file " + fileName, reason);
}

void ScriptExportLesson(CScriptCommandDispatcher &d, const std::string &fileName,
                        uint32_t maxColumnCount, bool raw, int columns) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  // The number is read as signed 32-bit before it is widened, so 4294967295 reaches the editor as
  // -1 and not as a large limit.
  const int64_t limit = Signed(maxColumnCount);
  const std::string boxText = "Unable to export lesson file " + fileName;
  std::string reason;
  if (raw) {
    // The script text and the box text differ for a raw export, so the report is put together here
    // instead of through ReportFailure.
    if (!editor.ExportLessonRaw(fileName, limit, columns, &reason)) {
      const std::string why = reason.empty() ? std::string() : " : " + reason;
      d.ReportError("Unable to export lesson file to raw csv" + fileName + why, boxText + why,
                    kErrorCaption);
    }
    return;
  }
  if (!editor.ExportLesson(fileName, limit, &reason))
    ReportFailure(d, boxText, reason);
}

//===----------------------------------------------------------------------===//
// Patterns and the lessons chosen
//===----------------------------------------------------------------------===//

void ScriptAddPatterns(CScriptCommandDispatcher &d, uint32_t count) {
  // A count of 0 is no error: the command ends before the window is shown.
  if (count == 0)
    return;
  ScriptShowLessonEditor(d).AddPattern(count);
}

void ScriptSelectLesson(CScriptCommandDispatcher &d, uint32_t number) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const int count = editor.GetLessonCount();
  const std::string caption = "Error in access to active lesson";
  // The comparison is signed, so numbers from 2^31 on are negative and pass this test. They are
  // stopped by the n > 0 test below, which selects nothing and reports nothing.
  if (Signed(number) > count) {
    d.ReportError("Access to active lesson: The requested lesson number " +
                      std::to_string(number) + " is not available!\r\n" +
                      "Number of lessons in Lesson Editor: " + std::to_string(count),
                  "The requested lesson is not available!", caption);
    return;
  }
  if (number == 0) {
    d.ReportError("Access to active lesson: Lesson number can not be 0!",
                  "Lesson number can not be 0!", caption);
    return;
  }
  // The lock is taken only after the error reports. The count was read without it, so the range is
  // tested again before the selection.
  std::lock_guard lock(editor.GetLock());
  const int n = Signed(number);
  // The editor selects only what changes: the current lesson again changes
  // nothing and refreshes nothing.
  if (n > 0 && n <= editor.GetLessonCount())
    editor.SelectLesson(n);
}

void ScriptSelectNetErrLesson(CScriptCommandDispatcher &d, uint32_t number) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const int count = editor.GetLessonCount();
  const std::string caption = "Error in access to net error lesson";
  // As in ScriptSelectLesson, the signed comparison lets numbers from 2^31 on through. Here they
  // have a meaning of their own, handled at the end.
  if (Signed(number) > count) {
    d.ReportError("Access to net error lesson: The requested lesson is not available!",
                  "The requested lesson is not available!", caption);
    return;
  }
  if (number == 0) {
    d.ReportError("Access to net error lesson: Net error lesson number can not be 0!",
                  "Net error lesson number can not be 0!", caption);
    return;
  }
  // Both conditions are needed for a refusal: while teaching without the capture option, the net
  // error lesson may still be changed.
  if (CKelvanorDoc::IsTeaching() && d.Doc().IsCaptureBestNetOn()) {
    d.ReportError("Not allowed to change net error lesson during teaching: Option "
                  "<Teach><Capture best net on stock> is enabled!",
                  "Option <Teach><Capture Best Net on Stock> is enabled!",
                  "Not allowed to change net error lesson during teaching");
    return;
  }
  std::lock_guard lock(editor.GetLock());
  const int n = Signed(number);
  // Zero was refused above, so the other branch sees only negative values. The count is tested
  // again because it was first read without the lock.
  if (n > 0) {
    if (n > editor.GetLessonCount())
      return;
    editor.SetNetErrLessonManually(true);
    editor.SetNetErrLessonNumber(n);
  } else {
    // From 2^31 on: the net-error lesson follows the training lesson.
    editor.SetNetErrLessonManually(false);
  }
  editor.UpdateView();
}

void ScriptSelectPattern(CScriptCommandDispatcher &d, uint32_t number) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const std::string caption = "Error in access to active pattern";
  // Pattern numbers are widened, not read as signed 32-bit, so 3000000000 stays positive and is
  // refused whenever the lesson is smaller than that.
  if (int64_t(number) > editor.GetLessonSize()) {
    d.ReportError("Access to active pattern: The requested pattern is not available\r\n"
                  "in the currently active lesson!",
                  "The requested pattern is not available!", caption);
    return;
  }
  if (number == 0) {
    d.ReportError("Access to active pattern: Pattern number can not be 0!",
                  "Pattern number can not be 0!", caption);
    return;
  }
  editor.SelectPattern(number);
}

//===----------------------------------------------------------------------===//
// Recording and applying a pattern
//===----------------------------------------------------------------------===//

void ScriptStartRecording(CScriptCommandDispatcher &d, uint32_t lessonNumber,
                          uint32_t stepCount) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const int number = Signed(lessonNumber);
  // Lesson 0 has no entry: it is refused before any lesson is looked at.
  if (number > editor.GetLessonCount() || lessonNumber == 0) {
    d.ReportError("Unable to start lesson recording: The requested lesson is not available!",
                  "The requested lesson is not available!", kErrorCaption);
    return;
  }
  // Stays false for a step count of 0 or from 2^31 on, and for a lesson number that is negative as
  // signed. These cases all end in the message about synchronization.
  bool fits = false;
  if (Signed(stepCount) > 0 && number > 0) {
    // The lock ends with this block, so it is no longer held when the error is reported. Starting
    // the recording takes it again.
    std::lock_guard lock(editor.GetLock());
    if (CLesson *lesson = editor.GetLesson(number))
      fits = FitsNetForRecording(editor, *lesson);
  }
  if (!fits) {
    d.ReportError("Unable to start lesson recording: The lesson is not synchronized with the net!",
                  "The lesson is not synchronized with the net!", kErrorCaption);
    return;
  }
  std::lock_guard lock(editor.GetLock());
  // Target lesson and interval are set before recording is switched on, all under one lock, so
  // recording does not begin with the values of an earlier run.
  editor.SetRecordToLessonNumber(number);
  editor.SetRecordInterval(Signed(stepCount));
  editor.SetRecording(true);
  editor.UpdateView();
}

void ScriptApplyPattern(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  CLesson *lesson;
  int64_t index;
  {
    // Lesson and index are read together under the lock, so the index belongs to that lesson. The
    // lock is released before any error is reported.
    std::lock_guard lock(editor.GetLock());
    lesson = editor.GetCurrentLesson();
    index = lesson->GetCurrentPattern();
  }
  const std::string caption = "Error in applying input pattern";
  // A negative index or one beyond the last pattern is reported as an empty lesson. Past this
  // point the index refers to an existing pattern.
  if (index < 0 || index >= lesson->GetSize()) {
    d.ReportError("Error in applying input pattern: The current lesson is empty!",
                  "The current lesson is empty!", caption);
    return;
  }
  CKelvanorDoc &doc = d.Doc();
  CNeuronNet &net = doc.Net();
  uint32_t flags = 0;
  // The pattern is applied only after the lesson has been matched to the net; a failed match ends
  // the command before the net is given any values. The flags are required by the call but not
  // evaluated.
  if (!lesson->SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_ALL)) {
    d.ReportError(
        "Error in applying input pattern: The data in the editor is not synchronized with the net!",
        "The data in the editor is not synchronized with the net!", caption);
    return;
  }
  doc.ApplyLessonPattern(*lesson, index);
}

// Use this one when a command should work without bringing up the lesson editor window.
CLessonEditor &ScriptLessonEditor(CScriptCommandDispatcher &d) { return d.Doc().LessonEditor(); }

CLessonEditor &ScriptShowLessonEditor(CScriptCommandDispatcher &d) {
  // The window is shown first and the editor fetched afterwards. Commands call this before
  // checking their arguments in most cases, so a refusal also appears with the window open.
  d.CommandWindows().ShowLessonEditor();
  return ScriptLessonEditor(d);
}
