//===- ScriptCommandSupport.h - Script commands on a test's GUI thread -*- C++ -*-===//
//
// The document's script runs (ScriptRunSupport.h) with the command
// dispatcher as the view's handler of the scripts' commands and of the
// script timer, and with recording stand-ins of the windows the commands
// drive. The channel's receiver also plays the view for think and teach
// runs: it hands their ends to the document and acknowledges their view
// updates at once.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "ScriptRunSupport.h"

#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandWindows.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scriptcmd {

/// The windows of the commands, recording what is asked and answering as
/// the test sets them up.
class CRecordingCommandWindows : public IScriptCommandWindows {
public:
  bool IsMainWindowMinimized() override { return m_mainState == EScriptWindowState::minimized; }
  void SetMainWindowState(EScriptWindowState state) override {
    m_mainState = state;
    m_calls.push_back("main " + std::to_string(int(state)));
  }
  void ShowLessonEditor() override { m_calls.push_back("show editor"); }
  void HideLessonEditor() override { m_calls.push_back("hide editor"); }
  bool MinimizeLessonEditor() override {
    m_calls.push_back("minimize editor");
    return true;
  }
  void RestoreLessonEditor() override { m_calls.push_back("restore editor"); }
  void HideNetErrorViewer() override { m_calls.push_back("hide net error viewer"); }
  void SetNetErrorLogScale(bool logarithmic) override {
    m_calls.push_back(std::string("log scale ") + (logarithmic ? "on" : "off"));
  }
  bool ExportNetErrorGraph(const std::string &path) override {
    m_calls.push_back("export net error " + path);
    return m_exportResult;
  }
  void ShowPatternErrorViewer() override { m_calls.push_back("show pattern viewer"); }
  void HidePatternErrorViewer() override { m_calls.push_back("hide pattern viewer"); }
  bool SelectPatternErrorOutput(uint32_t index) override {
    m_calls.push_back("output " + std::to_string(index));
    return index < m_outputCount;
  }
  int64_t GetPatternErrorLessonSize() override { return m_lessonSize; }
  void SetPatternErrorRange(int64_t from, int64_t to) override {
    m_calls.push_back("range " + std::to_string(from) + ".." + std::to_string(to));
  }
  void FitPatternErrorYScale() override { m_calls.push_back("fit y"); }
  void SelectPatternErrorLesson(uint32_t lesson) override {
    m_calls.push_back("lesson " + std::to_string(lesson));
  }
  bool ExportPatternErrorGraph(const std::string &path) override {
    m_calls.push_back("export pattern graph " + path);
    return m_exportResult;
  }
  bool ExportPatternErrorValidation(const std::string &path) override {
    m_calls.push_back("export validation " + path);
    return m_exportResult;
  }
  void ZoomFit() override { m_calls.push_back("zoom fit"); }
  void ZoomBy(double factor) override { m_zooms.push_back(factor); }
  void EnableScreenUpdate(bool on) override {
    m_calls.push_back(std::string("screen update ") + (on ? "on" : "off"));
  }
  bool IsViewSwitchOn(EScriptViewSwitch viewSwitch) override { return m_switches[viewSwitch]; }
  void SetViewSwitch(EScriptViewSwitch viewSwitch, bool on) override {
    m_switches[viewSwitch] = on;
    m_calls.push_back("switch " + std::to_string(int(viewSwitch)) + (on ? " on" : " off"));
  }
  /// A context of the view's mapping (m_viewMapping).
  std::unique_ptr<IDrawContext> MakeViewContext() override {
    auto context = std::make_unique<CRecordingDrawContext>();
    context->SetMapping(m_viewMapping);
    return context;
  }
  void CopySelection(const std::function<void()> &copy) override {
    m_calls.push_back("copy");
    copy();
  }
  void HideTraceWindow() override { m_calls.push_back("hide trace"); }
  int InputDouble(const std::string &explanation, double &value) override {
    m_explanations.push_back(explanation);
    if (m_doubleInput)
      value = m_doubleInput(value);
    return m_answer;
  }
  int InputInt(const std::string &explanation, int32_t &value) override {
    m_explanations.push_back(explanation);
    if (m_intInput)
      value = m_intInput(value);
    return m_answer;
  }
  int InputString(const std::string &explanation, std::string &value) override {
    m_explanations.push_back(explanation);
    value = m_stringInput;
    return m_answer;
  }

  std::vector<std::string> m_calls;
  std::vector<double> m_zooms;
  std::vector<std::string> m_explanations;
  EScriptWindowState m_mainState = EScriptWindowState::normal;
  SMapping m_viewMapping;
  std::map<EScriptViewSwitch, bool> m_switches;
  uint32_t m_outputCount = 0;
  int64_t m_lessonSize = 0;
  bool m_exportResult = true;
  int m_answer = IDOK;
  std::function<double(double)> m_doubleInput;
  std::function<int32_t(int32_t)> m_intInput;
  std::string m_stringInput;
};

/// Puts a layered logistic net of \p sizes (weights from \p seed in
/// -\p spread..\p spread, see CLayeredNet) into \p doc and the XOR problem
/// into its current lesson, named after the net's inputs and output.
inline void LoadXorProblem(CKelvanorDoc &doc, const std::vector<int> &sizes, uint32_t seed,
                           double spread) {
  CLayeredNet layered(sizes, AF_LOGISTIC, seed, spread);
  doc.Net().CopyFrom(layered.m_net, true);
  doc.Net().AnalyseStructure(nullptr, false);
  doc.UpdateSelection();
  CLesson &lesson = *doc.LessonEditor().GetCurrentLesson();
  lesson.Clear();
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.NamesFromNet(doc.GetNet(), flags, nullptr));
  lesson.SetSize(4);
  for (int p = 0; p < 4; ++p) {
    lesson.GetPattern(p)->SetInput(0, double(p & 1));
    lesson.GetPattern(p)->SetInput(1, double(p >> 1));
    lesson.GetPattern(p)->SetOutput(0, double((p & 1) ^ (p >> 1)));
  }
}

/// Appends \p teacher to \p doc's teacher list and selects it.
inline void AppendSelectedTeacher(CKelvanorDoc &doc, std::unique_ptr<CTeacher> teacher) {
  CTeacherManager &manager = doc.TeacherManager();
  manager.AppendTeacher(std::move(teacher));
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
}

/// XOR on a 2-2-1 net with an RPROP teacher whose target is never reached:
/// a continuous teach run goes on until it is stopped.
inline void PrepareEndlessTeaching(CKelvanorDoc &doc) {
  LoadXorProblem(doc, {2, 2, 1}, 7, 1.0);
  auto teacher = std::make_unique<CRPropTeacher>();
  teacher->m_targetNetError = -1.0;
  AppendSelectedTeacher(doc, std::move(teacher));
}

/// The fixture (see the file comment).
class ScriptCommandTest : public scriptrun::DocScriptRunTest {
protected:
  ScriptCommandTest() {
    m_dispatcher = std::make_unique<CScriptCommandDispatcher>(*m_doc, *m_engine);
    m_dispatcher->SetWindows(&m_windows);
    m_dispatcher->SetCommandWindows(&m_commandWindows);
    m_dispatcher->SetRunCommands(m_runs.get());
    m_channel.Attach([this](SAppMessage &message) { OnViewMessage(message); });
    g_updateViewDuringTeach.store(false);
    g_updateViewDuringThink.store(false);
  }
  ~ScriptCommandTest() override {
    m_engine->StopThread();
    m_doc->StopAllRuns();
    m_doc->CompleteFinishedRuns();
    m_dispatcher.reset();
    g_updateViewDuringTeach.store(true);
    g_updateViewDuringThink.store(true);
  }

  void OnViewMessage(SAppMessage &message) {
    switch (message.id) {
    case WM_APP_SCRIPT_COMMAND:
      m_dispatcher->OnScriptCommandMessage(message);
      return;
    case WM_APP_TIMER_EXPIRED:
      m_dispatcher->OnTimerExpiredMessage();
      return;
    case WM_APP_SCRIPT_TRACE:
      m_dispatcher->OnScriptTraceMessage();
      return;
    case WM_APP_SCRIPT_FINISHED:
      m_results.push_back(int(message.wParam));
      break;
    case WM_APP_TEACH_DONE:
      m_doc->OnTeacherFinished(uint64_t(message.wParam));
      return;
    case WM_APP_THINK_DONE:
      m_doc->OnThinkDone();
      return;
    case WM_APP_UPDATE_VIEW:
    case WM_APP_ERROR_GRAPH:
      g_teachViewAckEvent.Set();
      g_teachPointAckEvent.Set();
      g_thinkViewAckEvent.Set();
      return;
    default:
      break;
    }
    OnMessage(message);
  }

  /// Runs \p text as the script \p name and waits for its end; the run's
  /// result, or -1 when it did not end (or not start).
  int Run(const std::string &text, const std::string &name = "test.as") {
    if (!Start(text, name))
      return -1;
    return WaitForEnd() && !m_results.empty() ? m_results.back() : -1;
  }
  /// Starts \p text as the script \p name.
  bool Start(const std::string &text, const std::string &name = "test.as") {
    if (!m_initialized) {
      m_initialized = Initialize();
      if (!m_initialized)
        return false;
    }
    m_path = WriteScript(name, text);
    return m_runs->ExecuteScript(m_path);
  }
  /// Whether the trace window got \p text.
  bool Traced(const std::string &text) const {
    return m_windows.m_trace.find(text) != std::string::npos;
  }
  /// What the last run wrote to the trace window itself: the text between
  /// its start report and its end report.
  std::string RunTrace() const {
    const std::string &trace = m_windows.m_trace;
    const std::string started = CScriptRunCommands::kStartedText;
    size_t from = trace.rfind(started);
    from = from == std::string::npos ? 0 : from + started.size();
    const size_t to = trace.find("Kelvanor Script Engine Message:", from);
    return trace.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  /// Runs command \p code without a script, its slots first filled by
  /// \p slots, and expects it to show one box, \p text under \p caption.
  void ExpectBoxWithoutScript(int code, const std::function<void(CScriptEngine &)> &slots,
                              const std::string &text, const std::string &caption) {
    const size_t before = m_ui.GetBoxes().size();
    m_ui.QueueAnswer(IDOK);
    if (slots)
      slots(*m_engine);
    m_dispatcher->ExecuteScriptCommand(code);
    const auto boxes = m_ui.GetBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, text);
    EXPECT_EQ(boxes.back().caption, caption);
  }

  /// The texts between '[' and ']' in the trace window, in order (what a
  /// script's tracing helper wrote).
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    const std::string &trace = m_windows.m_trace;
    for (size_t open = trace.find('['); open != std::string::npos;
         open = trace.find('[', open + 1)) {
      const size_t close = trace.find(']', open);
      if (close == std::string::npos)
        break;
      values.push_back(trace.substr(open + 1, close - open - 1));
      open = close;
    }
    return values;
  }

  CRecordingCommandWindows m_commandWindows;
  std::unique_ptr<CScriptCommandDispatcher> m_dispatcher;
  std::vector<int> m_results;
  std::string m_path;
  bool m_initialized = false;
};

} // namespace scriptcmd
