//===- CommandStates.cpp - The states the command sweep runs commands in --===//

#include "fuzz/sweeps/CommandStates.h"

#include "fuzz/sweeps/SweepProgram.h"

#include "app/common/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "core/Grid.h"
#include "document/KelvanorDoc.h"
#include "document/io/NetFile.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sweep {

namespace {

// The position of a name is its state number, so the order must match EState: index 7 is
// "thinking" and kThinking is 7. Count() takes the number of states from this list. The list is a
// function-local static, so the references that Name() hands out stay valid.
const std::vector<std::string> &StateNames() {
  static const std::vector<std::string> names = {
      "no net",          "net",           "neurons selected", "links selected",
      "group selected",  "everything selected", "lesson loaded", "thinking",
      "teaching",        "WebLink on",    "script running",   "modal box open"};
  return names;
}

// The values are indices into StateNames(), and kNet must stay equal to CCommandStates::kNetState
// (1), where the sequences start.
enum EState {
  kNoNet,
  kNet,
  kNeuronsSelected,
  kLinksSelected,
  kGroupSelected,
  kEverythingSelected,
  kLessonLoaded,
  kThinking,
  kTeaching,
  kWebLinkOn,
  kScriptRunning,
  kModalBox,
};

/// The small net and its lesson, built with the program's script API.
std::string BuildScript(const std::string &net, const std::string &lesson) {
  // Links are made in two passes: the source neurons go into the extra selection, the targets are
  // selected, then ConnectFromExtra joins them, first inputs to hidden, then hidden to output.
  // Patterns are numbered from 1 while p starts at 0. The lesson is exclusive-or: p = 1 gives
  // inputs 1, 0 and output 1; p = 3 gives inputs 1, 1 and output 0.
  return "void main()\n{\n"
         "  AddInput(100, 100, \"in1\");\n"
         "  AddInput(100, 300, \"in2\");\n"
         "  AddHidden(400, 100, \"h1\");\n"
         "  AddHidden(400, 300, \"h2\");\n"
         "  AddOutput(700, 200, \"out\");\n"
         "  ClearSelection();\n"
         "  SelectNeuronsByName(\"in1\", false);\n"
         "  SelectNeuronsByName(\"in2\", true);\n"
         "  ExtraSelection();\n"
         "  ClearSelection();\n"
         "  SelectNeuronsByName(\"h1\", false);\n"
         "  SelectNeuronsByName(\"h2\", true);\n"
         "  ConnectFromExtra();\n"
         "  ClearExtraSelection();\n"
         "  ExtraSelection();\n"
         "  ClearSelection();\n"
         "  SelectNeuronsByName(\"out\", false);\n"
         "  ConnectFromExtra();\n"
         "  ClearExtraSelection();\n"
         "  ClearSelection();\n"
         "  SaveNet(\"" + net + "\");\n"
         "  SetLessonInputCount(2);\n"
         "  SetLessonOutputCount(1);\n"
         "  NamesFromNet();\n"
         "  SetLessonSize(4);\n"
         "  for (uint p = 0; p < 4; ++p)\n"
         "  {\n"
         "    SelectPattern(p + 1);\n"
         "    SetPatternInput(1, double(p & 1));\n"
         "    SetPatternInput(2, double((p >> 1) & 1));\n"
         "    SetPatternOutput(1, double((p & 1) ^ ((p >> 1) & 1)));\n"
         "  }\n"
         "  SaveLesson(\"" + lesson + "\");\n"
         "}\n";
}

// Keeps the window's event loop turning while it waits, because some conditions only come true
// once the window has handled a message. The condition is tested before the time, so one that
// already holds returns true without processing any events.
bool WaitFor(const std::function<bool()> &condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A think or teach thread counts as at rest when it is either idle or disabled; the script has
// only its idle flag.
bool RunsIdle() {
  return g_scriptIdle.load() && (g_thinkThreadIdle.load() || g_thinkDisabled.load()) &&
         (g_teachThreadIdle.load() || g_teachDisabled.load());
}

} // namespace

CCommandStates::CCommandStates(CSweepProgram &program, const std::string &scratch)
    : m_program(program), m_scratch(scratch) {}

// Defined here because the header only forward-declares QMessageBox, and the unique_ptr needs the
// complete type to delete it.
CCommandStates::~CCommandStates() = default;

int CCommandStates::Count() const { return int(StateNames().size()); }

// There is no range check: state must lie between 0 and Count() - 1.
const std::string &CCommandStates::Name(int state) const { return StateNames()[size_t(state)]; }

// Returns false so that a caller can record the reason and leave in one statement.
bool CCommandStates::Fail(const std::string &why) {
  m_failure = why;
  return false;
}

bool CCommandStates::RunScript(const std::string &name, const std::string &text, bool wait) {
  const std::string path = m_scratch + "/" + name;
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before ExecuteScript gets the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  CScriptRunCommands &runs = m_program.Wiring().ScriptRuns();
  if (!runs.ExecuteScript(path))
    return false;
  if (!wait)
    return WaitFor([] { return !g_scriptIdle.load(); }, 10000);
  const uint64_t run = GetScriptEngine().GetRunNumber();
  // The idle flag alone is not enough: the handled run number must also reach this run, which
  // shows that its end has been dealt with.
  return WaitFor([&] { return g_scriptIdle.load() && runs.GetHandledRun() >= run; }, 60000);
}

std::string CCommandStates::TraceText() {
  CTraceDlg *trace = m_program.Wiring().ScriptWindows().GetTraceWindow();
  return trace ? trace->Text() : std::string();
}

// Success and failure are both remembered. After a failed build the script is not tried again, and
// each later Enter fails with the same text.
bool CCommandStates::MakeFiles() {
  if (m_filesMade || !m_filesFailure.empty())
    return m_filesMade || Fail(m_filesFailure);
  const std::string net = m_scratch + "/base.kvn";
  const std::string lesson = m_scratch + "/base.kvl";
  const bool ran = RunScript("build.as", BuildScript(net, lesson), true);
  m_program.Doc().SetModifiedFlag(false);
  // A script can come to its end without having saved, so both files must also exist.
  m_filesMade = ran && std::filesystem::exists(net) && std::filesystem::exists(lesson);
  if (!m_filesMade)
    m_filesFailure = "the script that builds the net and the lesson failed: " + TraceText();
  return m_filesMade || Fail(m_filesFailure);
}

// Starts from an empty selection, so nothing selected earlier mixes with the given names.
void CCommandStates::SelectNeurons(const std::vector<std::string> &names) {
  CKelvanorDoc &doc = m_program.Doc();
  doc.ClearSelection();
  for (const std::string &name : names)
    doc.SelectNeuronsByName(name, true, false);
}

bool CCommandStates::Enter(int state) {
  m_failure.clear();
  if (!MakeFiles())
    return false;
  CMainFrame &frame = m_program.Frame();
  CKelvanorDoc &doc = m_program.Doc();
  // Cleared before the net is replaced below, so that leftover changes do not count as unsaved
  // work.
  doc.SetModifiedFlag(false);
  if (state == kNoNet) {
    frame.RunCommand(cmd::kFileNew);
    return true;
  }
  // Reading the net from the file again discards whatever the previous case did to it.
  if (!frame.OpenNetFile(m_scratch + "/base.kvn"))
    return Fail("the net did not open");
  switch (EState(state)) {
  case kNet:
  // Already handled above; listed so that the switch covers each state.
  case kNoNet:
    break;
  case kNeuronsSelected:
    SelectNeurons({"in1", "in2", "h1", "h2", "out"});
    break;
  case kLinksSelected:
    SelectNeurons({"in1", "in2"});
    frame.RunCommand(cmd::kSelectOutputLinks);
    break;
  case kGroupSelected:
    SelectNeurons({"h1", "h2"});
    frame.RunCommand(cmd::kGroupElements);
    break;
  case kEverythingSelected:
    frame.RunCommand(cmd::kEditSelectAll);
    break;
  case kLessonLoaded:
  case kThinking:
  case kTeaching:
    // The three states share the loading, which must come first because the think and teach runs
    // start with this lesson.
    if (!doc.LessonEditor().LoadLessonFile(m_scratch + "/base.kvl"))
      return Fail("the lesson did not load");
    if (state == kThinking && !frame.RunCommand(cmd::kStartThinking))
      return Fail("the think run did not start");
    if (state == kTeaching && !frame.RunCommand(cmd::kStartTeacher))
      return Fail("the teach run did not start");
    break;
  case kWebLinkOn:
    if (CExtInterface *webLink = CExtInterface::GetInstance()) {
      webLink->m_serverAddress.m_ipAddress = "127.0.0.1";
      // Derives the port from the process number, so that sweeps running side by side are unlikely
      // to collide. The result lies in 20000 to 39999: process 45678 gives 25678.
      webLink->m_serverAddress.m_port = 20000 + int(::getpid() % 20000);
    }
    if (!frame.RunCommand(cmd::kActivateWebLink))
      return Fail("WebLink did not start");
    break;
  case kScriptRunning:
    // Started without waiting for its end, since the loop never finishes by itself; StopRuns
    // aborts it.
    if (!RunScript("loop.as", "void main()\n{\n  while (true)\n    Sleep(20);\n}\n", false))
      return Fail("the script did not start");
    break;
  case kModalBox:
    m_box = std::make_unique<QMessageBox>(QMessageBox::Information, "Sweep", "A box held open",
                                          QMessageBox::Ok, &frame);
    m_box->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, where exec() would block here until the box closed.
    m_box->show();
    // Must come before events are processed, so that the box answerer leaves this box open.
    m_program.Boxes().SetIgnored(m_box.get());
    QApplication::processEvents();
    break;
  }
  PumpFor(10);
  return true;
}

void CCommandStates::StopRuns() {
  CMainFrame &frame = m_program.Frame();
  if (!g_scriptIdle.load()) {
    // The abort is followed by a wait for the same two signs as in RunScript: the idle flag and
    // the handled run number.
    GetScriptEngine().AbortScript(SAR_USER, "The sweep leaves the state");
    const uint64_t run = GetScriptEngine().GetRunNumber();
    WaitFor([&] { return g_scriptIdle.load() && m_program.Wiring().ScriptRuns().GetHandledRun() >= run; },
            15000);
  }
  frame.UpdateAllCommands();
  // The stop commands are run only where their rules enable them, so this can be called when
  // nothing is running.
  if (frame.Router().Update(cmd::kStopThinking).enabled)
    frame.RunCommand(cmd::kStopThinking);
  if (frame.Router().Update(cmd::kStopTeacher).enabled)
    frame.RunCommand(cmd::kStopTeacher);
  // The result is not used: after 15 seconds the caller goes on even if a run has not ended.
  WaitFor(RunsIdle, 15000);
  // The end of a run reaches the window as a message, which closes the
  // run's undo record.
  PumpFor(50);
}

void CCommandStates::Leave() {
  // The box goes first, even when the program has ended. The answerer's pointer is reset before
  // the box is destroyed, so it never refers to a deleted box.
  if (m_box) {
    m_program.Boxes().SetIgnored(nullptr);
    m_box->close();
    m_box.reset();
  }
  if (!m_program.IsRunning())
    return;
  // Runs end before WebLink is switched off and before the modified flag is cleared, so changes
  // made by a run are covered by that clearing.
  StopRuns();
  CMainFrame &frame = m_program.Frame();
  frame.UpdateAllCommands();
  if (frame.Router().Update(cmd::kDeactivateWebLink).enabled)
    frame.RunCommand(cmd::kDeactivateWebLink);
  m_program.Doc().SetModifiedFlag(false);
}

// Writes the net to a scratch file and reads it back, so that two nets can be compared byte by
// byte. A failed write gives an empty vector.
std::vector<uint8_t> CCommandStates::NetBytes() {
  CKelvanorDoc &doc = m_program.Doc();
  const std::string path = m_scratch + "/bytes.kvn";
  // The grid the file also keeps is the view's setting, which no edit
  // changes and no undo gives back: a fixed one stands for it (not the
  // default grid, which "Show Grid", "Snap To Grid" and "Set Grid Width..."
  // change).
  CGrid grid;
  grid.m_spacing = CGrid::kBuiltInSpacing;
  grid.m_shown = false;
  grid.m_snapOn = false;
  std::error_code ignored;
  // Removes the file of the previous call, so that old bytes cannot be taken for the current net.
  // The error_code overload reports failure without throwing.
  std::filesystem::remove(path, ignored);
  if (WriteNetFile(path, doc.Net(), grid, SNetFileEncryption{}) != ENetFileResult::ok)
    return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace sweep
