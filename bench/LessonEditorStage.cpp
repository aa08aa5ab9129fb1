//===- LessonEditorStage.cpp - The lesson editor with a big lesson --------===//
//
// kv_app_live --lessons: the program's lesson editor window over its
// document, offscreen, with a lesson of 100,000 patterns of 100 inputs (a
// lesson file of 82 MB), as a user works with it:
//
//   memory given back  the resident size over the program with the window
//                      open, after Delete All Patterns of the lesson; after
//                      SetLessonSize(2000000) of a 10 x 10 lesson, then
//                      SetLessonSize(1), ClearLesson() and SetLessonCount(1);
//                      and after the inputs went 90 -> 200 -> 90;
//   a 50 MB comment    Lesson Comment with 50 MB of text pasted into it, OK,
//                      and the dialog opened again: the longest stall of the
//                      window's thread each, and the resident size once the
//                      dialog has closed against that before it opened;
//   saving             Save Current Lesson of the 82 MB lesson: the longest
//                      stall and the peak resident size over that before.
//
//===----------------------------------------------------------------------===//

#include "bench/BigNetFile.h"
#include "bench/EventLoop.h"
#include "bench/ProcessMemory.h"
#include "bench/StallMeter.h"

#include "app/common/QtFileTaskRunner.h"
#include "app/lessons/LessonEditorDlg.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int64_t kPatterns = 100000;
constexpr qint64 kTimeoutMs = 10 * 60 * 1000;

/// Answers every question as a user who goes ahead does.
class CGoAheadUiService : public CNoWindowUiService {
public:
  int MessageBox(const std::string &, const std::string &, unsigned type) override {
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }
};

double MiB(double bytes) { return bytes / 1048576.0; }
double Resident() { return double(ProcessStatusBytes("VmRSS:")); }

/// The peak resident size from now on: resets the process's high-water mark.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double Peak() { return double(ProcessStatusBytes("VmHWM:")); }

void Row(const char *what, double value, const char *unit, const std::string &note = "") {
  std::printf("  %-52s %10.1f %-4s %s\n", what, value, unit, note.c_str());
  std::fflush(stdout);
}

/// \p lesson with \p patterns patterns of \p inputs inputs, every value
/// different.
void Fill(CLesson &lesson, size_t inputs, int64_t patterns) {
  lesson.Clear();
  lesson.SetOutputCount(0);
  lesson.SetInputCount(inputs);
  lesson.SetSize(patterns);
  for (int64_t p = 0; p < patterns; ++p) {
    CInOutSet &pattern = *lesson.GetPattern(p);
    for (size_t i = 0; i < inputs; ++i)
      pattern.SetInput(int64_t(i), double(p) + double(i) / 128.0);
  }
  lesson.SetCurrentPattern(0);
}

/// 50 MB of comment text in lines.
QString FiftyMegabytes() {
  QString text;
  text.reserve(50 << 20);
  for (int line = 0; text.size() < (50 << 20); ++line)
    text += QString("Comment line %1: what the patterns of this lesson were recorded from, and "
                    "when.\n")
                .arg(line);
  return text;
}

/// Runs \p inside once the next modal dialog is open.
void InTheDialog(const std::function<void(QWidget &dialog)> &inside) {
  QTimer::singleShot(0, [inside] {
    if (QWidget *dialog = QApplication::activeModalWidget())
      inside(*dialog);
  });
}

/// Waits until the comment field has taken or given back its text (it is
/// read-only meanwhile).
void AwaitField(QWidget &dialog) {
  auto *field = dialog.findChild<QPlainTextEdit *>("comment");
  LoopUntil([field] { return !field->isReadOnly(); }, kTimeoutMs);
}

std::string StallNote(const CStallMeter &stalls, double ms) {
  char note[96];
  std::snprintf(note, sizeof note, "(%d over 200 ms; took %.0f ms)", stalls.StallsOver200(), ms);
  return note;
}

} // namespace

int RunLessonEditorStage(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  CGoAheadUiService user;
  const CScopedUiService answers(user);
  const CBenchFolder scratch("kv_app_live_lessons");
  auto doc = std::make_unique<CKelvanorDoc>(BenchDocumentSetup(scratch.Path()));
  CLessonEditor &editor = doc->LessonEditor();
  CLessonEditorDlg window(editor, doc.get());
  window.m_showHint = [](int) {};
  window.InitWindow();
  window.show();
  CQtFileTaskRunner runner(&window);
  doc->SetFileTaskRunner(&runner);
  LoopUntil([] { return true; }, kTimeoutMs);
  CLesson &lesson = *editor.GetCurrentLesson();
  std::printf("the lesson editor with a lesson of 100,000 patterns of 100 inputs:\n");
  const double base = Resident();

  // Memory given back.
  Fill(lesson, 100, kPatterns);
  window.UpdateView();
  Row("resident with the lesson", MiB(Resident() - base), "MiB");
  window.OnDeleteAllPatterns();
  Row("resident after Delete All Patterns", MiB(Resident() - base), "MiB");
  lesson.SetInputCount(10);
  lesson.SetOutputCount(10);
  lesson.SetSize(2000000);
  lesson.SetSize(1);
  lesson.Clear();
  editor.SetLessonCount(1, false);
  window.UpdateView();
  Row("resident after SetLessonSize(2000000), then (1),", MiB(Resident() - base), "MiB");
  Row("  ClearLesson() and SetLessonCount(1)", 0.0, "");
  Fill(lesson, 90, kPatterns);
  window.UpdateView();
  const double at90 = Resident() - base;
  lesson.SetInputCount(200);
  const double at200 = Resident() - base;
  lesson.SetInputCount(90);
  window.UpdateView();
  char note[96];
  std::snprintf(note, sizeof note, "(90 inputs: %.0f MiB, 200 inputs: %.0f MiB)", MiB(at90),
                MiB(at200));
  Row("resident after inputs 90 -> 200 -> 90", MiB(Resident() - base), "MiB", note);

  // A 50 MB comment.
  QApplication::clipboard()->setText(FiftyMegabytes());
  CStallMeter stalls;
  QElapsedTimer clock;
  double pasteStall = 0.0, pasteMs = 0.0;
  std::string pasteNote;
  const double beforeComment = Resident();
  InTheDialog([&](QWidget &dialog) {
    auto *field = dialog.findChild<QPlainTextEdit *>("comment");
    clock.start();
    stalls.Start();
    field->selectAll();
    field->paste();
    AwaitField(dialog);
    pasteMs = double(clock.elapsed());
    pasteStall = stalls.Stop();
    pasteNote = StallNote(stalls, pasteMs);
    clock.start();
    stalls.Start();
    dialog.findChild<QPushButton *>("ok")->click();
  });
  window.OnLessonComment();
  const double okStall = stalls.Stop();
  const double okMs = double(clock.elapsed());
  Row("paste of 50 MB into Lesson Comment: longest stall", pasteStall, "ms", pasteNote);
  Row("OK: longest stall", okStall, "ms", StallNote(stalls, okMs));
  QApplication::clipboard()->clear();
  LoopUntil([] { return true; }, kTimeoutMs);
  Row("resident after the dialog closed, over before", MiB(Resident() - beforeComment), "MiB");
  if (lesson.GetComment().size() < (50u << 20))
    std::printf("  (the comment was not kept: %zu bytes)\n", lesson.GetComment().size());
  InTheDialog([&](QWidget &dialog) {
    AwaitField(dialog);
    static_cast<QDialog &>(dialog).reject();
  });
  clock.start();
  stalls.Start();
  window.OnLessonComment();
  const double reopenStall = stalls.Stop();
  Row("Lesson Comment opened again: longest stall", reopenStall, "ms",
      StallNote(stalls, double(clock.elapsed())));
  lesson.SetComment("---");

  // Saving.
  Fill(lesson, 100, kPatterns);
  window.UpdateView();
  const std::string path = (scratch.Path() / "lesson.kvl").string();
  lesson.SetFilePath(path);
  const double beforeSave = Resident();
  ResetPeak();
  clock.start();
  stalls.Start();
  window.OnSaveLesson();
  const double saveStall = stalls.Stop();
  const double saveMs = double(clock.elapsed());
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  std::snprintf(note, sizeof note, "(%.1f MB written; %d over 200 ms; took %.0f ms)",
                double(bytes) / 1e6, stalls.StallsOver200(), saveMs);
  Row("Save Current Lesson: longest stall", saveStall, "ms", note);
  Row("  peak resident over before", MiB(Peak() - beforeSave), "MiB");

  doc->SetFileTaskRunner(nullptr);
  return 0;
}
