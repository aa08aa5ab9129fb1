// Script commands on the wired main window with the real engine, the Qt
// user interaction and the program's windows, offscreen: message boxes and
// input dialogs answered by a timer as a user answers them, the main window
// and the lesson editor minimised and restored together, the error viewers,
// the view's switches and zoom, and ExitKelvanor closing the window.

#include "app/canvas/KelvanorView.h"
#include "support/HangBound.h"
#include "app/canvas/QtDrawContext.h"
#include "app/canvas/ViewCoordinates.h"
#include "app/common/AppSettings.h"
#include "app/common/QtUiService.h"
#include "qtcommon/MessagePump.h"
#include "app/frame/ViewerWindows.h"
#include "app/scripting/ScriptInputDlg.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "app/viewers/ErrorViewer.h"
#include "app/viewers/PatternErrViewerDlg.h"
#include "core/Grid.h"
#include "document/io/NetClipboard.h"
#include "core/Link.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/StringHistory.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/qtsupport/ChildWidget.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

/// Runs \p answer on the next modal message box once it is open (a modal
/// dialog below it does not count).
void AnswerNextBox(std::function<void(QMessageBox *box)> answer) {
  // The timer fires on each pass of an event loop, also the nested one a modal box runs, and polls
  // until the active modal widget is a message box. It has no parent and deletes itself once the
  // box is found.
  auto *timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    // Stopped before the answer runs, so a second box opened meanwhile is not answered too.
    // deleteLater() is needed because the timer is still inside its own signal and owns the lambda
    // that holds the answer.
    timer->stop();
    timer->deleteLater();
    answer(box);
  });
  timer->start();
}

/// The wired frame with the process's script engine, the Qt user
/// interaction and the view receiving the document's messages.
class ScriptCommandsTest : public ::testing::Test {
protected:
  // The members are built by now, so the wired frame and its temp folder can be used. The working
  // directory is noted here and set again by the destructor.
  ScriptCommandsTest() {
    char cwd[4096];
    m_cwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    GetScriptEngine().Initialize();
    m_folder = m_wired.folders.temp.Path() + "/scripts";
    fs::create_directories(m_folder);
    // Hands the messages of the document's channel to the frame, as the running program needs them
    // for what a script triggers.
    m_pump = std::make_unique<CMessagePump>(
        m_wired.doc.GetChannel(), [this](SAppMessage &m) { m_wired.frame->HandleMessage(m); });
    m_wired.frame->show();
  }
  ~ScriptCommandsTest() override {
    // A test that failed halfway can leave its script running; it is aborted before the windows it
    // works on go away.
    if (!g_scriptIdle.load())
      GetScriptEngine().AbortScript(SAR_USER, std::string());
    m_wired.wiring.reset();
    m_pump.reset();
    // The settings the scripts changed (the viewers store theirs when the
    // wiring goes).
    g_netErrorLogScale.store(m_logScale);
    // Put back only after the wiring is gone, since a viewer closing later would write its own
    // setting over the restored ones.
    g_gridDefaults = m_gridDefaults;
    if (::chdir(m_cwd.c_str()) != 0) {
      // The next test starts where this one ended.
    }
  }

  /// Runs \p text and waits for its end (true when it ended).
  bool Run(const std::string &text) {
    // Every run overwrites the same file. The temporary stream is closed at the end of its
    // statement, so the text is complete on disk before the engine opens it.
    const std::string path = m_folder + "/test.as";
    std::ofstream(path, std::ios::binary) << text;
    // A run that cannot start gives false at once. Otherwise the first wait is for the idle flag
    // and the second for the engine's report in the trace window, because tests read the trace
    // right after this call. Both waits process events, which is what lets the answering timers
    // and the message pump work.
    if (!m_wired.wiring->ScriptRuns().ExecuteScript(path))
      return false;
    // Generous: a sanitizer build on a busy machine runs many times slower.
    return QTest::qWaitFor([] { return g_scriptIdle.load(); }, 90000) &&
           QTest::qWaitFor([this] { return Traced("Kelvanor Script Engine Message"); }, 30000);
  }
  // Without a trace window the text is empty, so Traced() finds nothing instead of failing.
  std::string TraceText() {
    CTraceDlg *trace = m_wired.wiring->ScriptWindows().GetTraceWindow();
    return trace ? trace->Text() : std::string();
  }
  // A plain substring search. The scripts put their results in brackets, so that "[no]" cannot be
  // found inside some longer word.
  bool Traced(const std::string &text) { return TraceText().find(text) != std::string::npos; }
  // Null as long as no lesson editor was opened, so tests check it before use.
  QWidget *LessonEditor() { return m_wired.wiring->Viewers().GetLessonEditorWindow(); }

  std::string m_cwd;
  // Members are initialised in the order of declaration: these copies are taken before the wired
  // frame exists and before a script can change the globals.
  const bool m_logScale = g_netErrorLogScale.load();
  const SGridDefaults m_gridDefaults = g_gridDefaults;
  // Declared before the scoped service that refers to it, and so destroyed after it.
  CQtUiService m_qtUi;
  CScopedUiService m_ui{m_qtUi};
  SWiredFrame m_wired;
  std::string m_folder;
  // Its handler uses the frame in m_wired, so the pump must not outlive that member.
  std::unique_ptr<CMessagePump> m_pump;
};

TEST_F(ScriptCommandsTest, MessageBoxReturnsTheButtonPressedInTheRealBox) {
  // The script traces which code it received, so the test sees the value that reached the script
  // and not just the button that was clicked.
  const std::string script =
      "void main()\n{\n"
      "  EDlgRet answer = MessageBox(\"Go on?\", MB_YESNO);\n"
      "  Trace(answer == IDYES ? \"[yes]\" : answer == IDNO ? \"[no]\" : \"[other]\");\n"
      "}\n";
  std::string title, text;
  // Set up before Run(), which returns only after the script's end and therefore after the box.
  // That also keeps the captured references valid.
  AnswerNextBox([&](QMessageBox *box) {
    title = box->windowTitle().toStdString();
    text = box->text().toStdString();
    box->button(QMessageBox::No)->click();
  });
  ASSERT_TRUE(Run(script));
  EXPECT_TRUE(Traced("[no]")) << TraceText();
  EXPECT_EQ(title, "Script Message");
  EXPECT_EQ(text, "Go on?");

  // The same script with the other button rules out a fixed return value. Each handler serves one
  // box, so the second run needs its own.
  AnswerNextBox([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
  ASSERT_TRUE(Run(script));
  EXPECT_TRUE(Traced("[yes]")) << TraceText();
}

TEST_F(ScriptCommandsTest, UserInputCancelKeepsTheValueAndOkTakesTheTypedOne) {
  // v is both the start value and the variable to fill, so the trace after Cancel shows whether
  // anything was written to it.
  const std::string script =
      "void main()\n{\n"
      "  double v = 1.5;\n"
      "  EDlgRet answer = UserInput(\"\", v, v);\n"
      "  Trace(\"[\" + (answer == IDOK ? \"ok\" : \"cancel\") + \" \" + v + \"]\");\n"
      "}\n";
  std::string caption, label, shown;
  AnswerNextDialog([&](QWidget *dialog) {
    caption = dialog->windowTitle().toStdString();
    label = Child<QLabel>(dialog, "label")->text().toStdString();
    shown = Child<QLineEdit>(dialog, "value")->text().toStdString();
    // Typed before Cancel so that there is something to drop: the trace must still say 1.5, not
    // 99.
    Child<QLineEdit>(dialog, "value")->setText("99");
    Child<QPushButton>(dialog, "cancel")->click();
  });
  ASSERT_TRUE(Run(script));
  EXPECT_TRUE(Traced("[cancel 1.5]")) << TraceText();
  EXPECT_EQ(caption, "Script User Input Request (floating point)");
  EXPECT_EQ(label, "The script requests input of a floating point value:");
  EXPECT_EQ(shown, "1.5");

  AnswerNextDialog([](QWidget *dialog) {
    Child<QLineEdit>(dialog, "value")->setText("2.25");
    Child<QPushButton>(dialog, "ok")->click();
  });
  ASSERT_TRUE(Run(script));
  EXPECT_TRUE(Traced("[ok 2.25]")) << TraceText();
}

TEST_F(ScriptCommandsTest, AnInvalidNumberKeepsTheInputDialogOpen) {
  std::string message;
  bool openAfterRefusal = false;
  AnswerNextDialog([&](QWidget *dialog) {
    Child<QLineEdit>(dialog, "value")->setText("abc");
    // Armed from within the dialog's handler, because the click on "ok" opens the box and returns
    // only once it is closed. The input dialog below is modal as well but is no QMessageBox, so
    // the timer passes over it.
    AnswerNextBox([&](QMessageBox *box) {
      message = box->text().toStdString();
      box->button(QMessageBox::Ok)->click();
    });
    Child<QPushButton>(dialog, "ok")->click(); // refused: the box shows, then closes
    // Read between the two clicks: at this moment the refusal is over and the valid number has not
    // been entered yet.
    openAfterRefusal = dialog->isVisible();
    Child<QLineEdit>(dialog, "value")->setText("-17");
    Child<QPushButton>(dialog, "ok")->click();
  });
  // The answer is traced as a number, and 1 is IDOK. "[1 -17]" thus means that the second click
  // was accepted and that the refused "abc" left no mark on the value.
  ASSERT_TRUE(
      Run("void main()\n{\n  int v = 3;\n  EDlgRet answer = UserInput(\"How many?\", v, v);\n"
          "  Trace(\"[\" + int(answer) + \" \" + v + \"]\");\n}\n"));
  EXPECT_EQ(message, "Enter an integer.");
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_TRUE(Traced("[1 -17]")) << TraceText();
}

TEST_F(ScriptCommandsTest, TheStringDialogReturnsTheText) {
  std::string caption, label;
  AnswerNextDialog([&](QWidget *dialog) {
    caption = dialog->windowTitle().toStdString();
    label = Child<QLabel>(dialog, "label")->text().toStdString();
    EXPECT_EQ(Child<QLineEdit>(dialog, "value")->text(), "start");
    Child<QLineEdit>(dialog, "value")->setText("typed text");
    Child<QPushButton>(dialog, "ok")->click();
  });
  // Here the start text and the variable to fill are separate arguments, so s can get its text
  // only from the dialog.
  ASSERT_TRUE(Run("void main()\n{\n  string s;\n  UserInput(\"Your name:\", \"start\", s);\n"
                  "  Trace(\"[\" + s + \"]\");\n}\n"));
  EXPECT_EQ(caption, "Script User Input Request (String)");
  EXPECT_EQ(label, "Your name:");
  EXPECT_TRUE(Traced("[typed text]")) << TraceText();
}

TEST_F(ScriptCommandsTest, TheLessonEditorFollowsTheMainWindow) {
  // The editor is open and not minimised when the main window goes down, so the frame minimises it
  // too and brings it back with RestoreWin().
  ASSERT_TRUE(Run("void main()\n{\n  ShowLessonEditor(true);\n  MinimizeWin();\n}\n"));
  ASSERT_NE(LessonEditor(), nullptr);
  EXPECT_TRUE(m_wired.frame->isMinimized());
  EXPECT_TRUE(LessonEditor()->isMinimized());
  ASSERT_TRUE(Run("void main()\n{\n  RestoreWin();\n}\n"));
  EXPECT_FALSE(m_wired.frame->isMinimized());
  EXPECT_FALSE(LessonEditor()->isMinimized());

  // A lesson editor minimised before stays minimised.
  ASSERT_TRUE(
      Run("void main()\n{\n  MinimizeLessonEditor();\n  MinimizeWin();\n  MaximizeWin();\n}\n"));
  EXPECT_TRUE(m_wired.frame->isMaximized());
  EXPECT_TRUE(LessonEditor()->isMinimized());

  // Restored on its own, it is not restored again by the main window.
  ASSERT_TRUE(Run("void main()\n{\n  RestoreLessonEditor();\n  ShowLessonEditor(false);\n}\n"));
  EXPECT_FALSE(LessonEditor()->isMinimized());
  EXPECT_FALSE(LessonEditor()->isVisible());
  // The frame must not keep the editor marked as minimised by it, or a later restore of the main
  // window would act on an editor that was already dealt with.
  EXPECT_FALSE(m_wired.frame->IsLessonEditorMinimisedByFrame());
}

TEST_F(ScriptCommandsTest, ViewersAreShownDrivenAndHidden) {
  CLesson &lesson = *m_wired.doc.LessonEditor().GetCurrentLesson();
  // One input, one output and four patterns make the script's limits definite: the range 1 to 3
  // fits and 5 to 5 does not, column 1 is accepted and column 2 refused.
  lesson.SetInputCount(1);
  lesson.SetOutputCount(1);
  lesson.SetSize(4);
  const std::string exported = m_folder + "/graph.csv";
  ASSERT_TRUE(Run("void main()\n{\n"
                  "  ShowErrorViewer(true);\n"
                  "  ErrorViewerLogScale(true);\n"
                  "  ShowPatternErrorViewer(true);\n"
                  "  if (!SetPatternErrorViewerRange(1, 3)) Trace(\"[bad range]\");\n"
                  "  if (SetPatternErrorViewerRange(5, 5)) Trace(\"[bad 5 5]\");\n"
                  "  if (!SelectPatternErrorViewerData(1)) Trace(\"[bad column 1]\");\n"
                  "  if (SelectPatternErrorViewerData(2)) Trace(\"[bad column 2]\");\n"
                  "  PatternErrorViewerFitYScale();\n"
                  "  if (!SelectPatternErrorViewerLesson(TRAIN_LESSON)) Trace(\"[bad lesson]\");\n"
                  "}\n"));
  // The script traces a "[bad ...]" text only when a command answers other than expected, so this
  // one search covers all of its checks.
  EXPECT_FALSE(Traced("[bad")) << TraceText();
  CErrorViewer *netViewer = m_wired.wiring->Viewers().GetErrorViewer();
  ASSERT_NE(netViewer, nullptr);
  EXPECT_TRUE(netViewer->isVisible());
  EXPECT_TRUE(netViewer->IsLogScale());
  CPatternErrViewerDlg *patternViewer = m_wired.wiring->Viewers().GetPatternErrViewer();
  ASSERT_NE(patternViewer, nullptr);
  EXPECT_TRUE(patternViewer->isVisible());
  EXPECT_EQ(patternViewer->GetRange(), (SPatternRange{1, 3}));
  ASSERT_NE(LessonEditor(), nullptr) << "opened with the pattern error viewer";

  ASSERT_TRUE(
      Run("void main()\n{\n  ShowErrorViewer(false);\n  ShowPatternErrorViewer(false);\n}\n"));
  // The viewers are hidden, not destroyed, so the pointers taken after the first run can still be
  // asked.
  EXPECT_FALSE(netViewer->isVisible());
  EXPECT_FALSE(patternViewer->isVisible());
}

TEST_F(ScriptCommandsTest, ViewSwitchesAndZoomChangeTheView) {
  CKelvanorView *view = m_wired.wiring->View();
  // The start state is read instead of assumed: the script gets the opposite grid setting, and the
  // expected zoom is worked out from the present one.
  const bool grid = view->Grid().m_shown;
  const double zoom = view->Position().zoom;
  ASSERT_TRUE(Run(std::string("void main()\n{\n  ViewSetting(SHOW_GRID, ") +
                  (grid ? "false" : "true") + ");\n  ZoomIn();\n}\n"));
  EXPECT_EQ(view->Grid().m_shown, !grid);
  // One step multiplies by 1.5, so a zoom of 1 becomes 1.5; LimitZoom() keeps the expected value
  // within the view's bounds.
  EXPECT_DOUBLE_EQ(view->Position().zoom, LimitZoom(zoom * 1.5));
  // The drawing switch: off while the script runs, on again after it.
  bool drawingDuringScript = true;
  // The message box holds the script between its two ends, which gives a moment to read the switch
  // while the script is still running.
  AnswerNextBox([&](QMessageBox *box) {
    drawingDuringScript = g_screenUpdateEnabled.load();
    box->button(QMessageBox::Ok)->click();
  });
  ASSERT_TRUE(Run("void main()\n{\n  EnableScreenUpdate(false);\n  MessageBox(\"look\");\n}\n"));
  EXPECT_FALSE(drawingDuringScript);
  // The script never turns drawing on again, so this has to come from the end of the run.
  EXPECT_TRUE(g_screenUpdateEnabled.load());
}

TEST_F(ScriptCommandsTest, ExitKelvanorClosesTheWindowWithoutTheSaveQuestion) {
  // A modified document is what would otherwise bring up the save question.
  m_wired.doc.SetModifiedFlag(true);
  // Any box that shows is a question nobody should ask.
  bool asked = false;
  // Unlike AnswerNextBox() this timer keeps running and rejects whatever message box comes, so an
  // unexpected question fails the test instead of holding it up.
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&asked] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      asked = true;
      box->reject();
    }
  });
  watcher.start();
  const std::string path = m_folder + "/exit.as";
  std::ofstream(path, std::ios::binary) << "void main()\n{\n  ExitKelvanor();\n}\n";
  // Started directly, not with Run(), which would wait for a report that this way of ending does
  // not give.
  ASSERT_TRUE(m_wired.wiring->ScriptRuns().ExecuteScript(path));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !m_wired.frame->isVisible(); }, kHangBoundMs));
  // A little more event handling after the window is gone, so that a box arriving late is still
  // noticed by the watcher.
  QTest::qWait(20);
  watcher.stop();
  EXPECT_FALSE(asked);
  EXPECT_FALSE(m_wired.doc.IsModified());
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_FALSE(Traced("Kelvanor Script Engine Message"))
      << "the run's end is handled at once, without a report";
}

TEST_F(ScriptCommandsTest, EditsHitTestWithTheViewAndStayWhereTheyArePut) {
  // Neuron "a" is set aside as the extra selection and then joined to "b", which gives the single
  // link checked below. The 2 by 1 matrix adds neurons but no link.
  ASSERT_TRUE(Run("void main()\n{\n"
                  "  AddHidden(2000, 2000, \"a\");\n"
                  "  AddHidden(2000, 6000, \"b\");\n"
                  "  Select(2000, 2000, false);\n"
                  "  ExtraSelection();\n"
                  "  Select(2000, 6000, false);\n"
                  "  ConnectFromExtra();\n"
                  "  NeuronArrayDefinition m;\n"
                  "  m.dimX = 2; m.dimY = 1;\n"
                  "  Trace(AddNeuronArray(m) ? \"[matrix]\" : \"[no matrix]\");\n"
                  "}\n"));
  EXPECT_TRUE(Traced("[matrix]")) << TraceText();
  EXPECT_FALSE(m_wired.doc.m_placingPaste) << "the script's matrix does not follow the mouse";
  CNeuronNet &net = m_wired.doc.Net();
  ASSERT_EQ(net.GetLinks().size(), 1u);
  CLink *link = net.GetLinks().front();

  // A point beside the link, within the margin the view's zoom gives it: a
  // click there hits the link only through the view's own mapping.
  const CQtDrawContext dc = m_wired.wiring->View()->MakeClientContext();
  const int margin = dc.GetWindowExt().cx / 100;
  // Half the margin is used as the offset in whole numbers. With at least 4 the point lies 2 or
  // more beside the link; a margin of 1 would give 0 and put the click on the line itself.
  ASSERT_GE(margin, 4);
  const CPoint start = link->GetStartPoint();
  const CPoint end = link->GetEndPoint();
  // The neurons share their x coordinate, so the link runs vertically and a shift in x is a shift
  // straight away from it. With a margin of 8, for example, the point lies 4 beside the middle.
  const CPoint beside((start.x + end.x) / 2 + margin / 2, (start.y + end.y) / 2);
  // Confirms the choice of point with the view's own context first, so that a failure after the
  // script points to the script's Select() and not to the geometry.
  ASSERT_TRUE(link->HitTest(beside, dc));
  ASSERT_TRUE(Run("void main()\n{\n  Select(" + std::to_string(beside.x) + ", " +
                  std::to_string(beside.y) + ", false);\n}\n"));
  ASSERT_EQ(m_wired.doc.m_selectedLinks.size(), 1u);
  EXPECT_EQ(m_wired.doc.m_selectedLinks[0], link);

  // Without links between the selections the script ends at the command
  // with the text in its report; no box waits for an answer.
  ASSERT_TRUE(Run("void main()\n{\n  Select(2000, 2000, false);\n  SelectLinksToExtra();\n"
                  "  Trace(\"[went on]\");\n}\n"));
  EXPECT_TRUE(Traced("No links found that route from the current Selection")) << TraceText();
  EXPECT_FALSE(Traced("[went on]")) << TraceText();

  // A script's copy reaches the system clipboard with the selection's picture.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(Run("void main()\n{\n  Select(2000, 2000, false);\n  CopyToClipboard();\n}\n"));
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // Two forms are expected side by side: the net elements in the program's own format and a
  // picture.
  EXPECT_TRUE(data->hasFormat(kNetElementsMimeType));
  EXPECT_TRUE(data->hasImage());
}

TEST(ScriptInputDlgTest, TheDialogsLookRight) {
  CScriptInputDoubleDlg doubleDialog("The script requests input of a floating point value:", 1.5,
                                     nullptr);
  CheckWindowLook(&doubleDialog, "script_input_double.png");
  // The long prompt makes the label wrap, which the short prompts of the other two dialogs do not
  // test.
  CScriptInputIntDlg intDialog("A longer explanation that a script gives, long enough to need a "
                               "second line in the dialog to be read whole.",
                               42, nullptr);
  CheckWindowLook(&intDialog, "script_input_int.png");
  CScriptInputStringDlg stringDialog("The script requests input of a string value:", "text",
                                     nullptr);
  CheckWindowLook(&stringDialog, "script_input_string.png");
  // No dialog was accepted or typed into, so the getters must give back the start values.
  EXPECT_EQ(intDialog.GetIntValue(), 42);
  EXPECT_EQ(stringDialog.GetValue(), "text");
}

} // namespace
