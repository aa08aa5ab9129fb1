//===- AppLiveBench.cpp - Whether the program's window stays live ---------===//
//
// kv_app_live drives a big dense net as a user of the program does, through
// the program's own document and canvas view (Qt's offscreen platform unless
// another is set), and times what the window's thread does:
//
//   open         File > Open of the net (saved beforehand by a child process),
//                up to the first repaint; the resident size over the empty
//                program after it; the processor time the window's thread
//                takes until it shows the exact picture of the net, and
//                until it shows it again after a move of one neuron;
//   Select All, Delete, Undo, Redo
//                each command with the view attached, up to its repaint and
//                the status panes' texts (as the status bar's idle update
//                asks for them);
//   open again   after everything was deleted: the resident size against the
//                first open's;
//   wheel notch  one notch of the mouse wheel with its repaint, at fit zoom
//                (the whole net in view) and scrolled so that no element is
//                in view;
//   think run    a think run over a lesson of 300 patterns with the view
//                following it: the longest time the window's thread did not
//                come round to a 10 ms timer (its longest stall), from the
//                command that starts the run to its end;
//   teach run    the same for a five-epoch RPROP run, and the resident size
//                per link after it;
//   undo, redo   Edit > Undo of that run and Edit > Redo: the longest stall
//                from each command until the window has drawn its exact
//                picture again;
//   during a run wheel notches at fit zoom while Net > Start Thinking (Auto)
//                runs, each with the run's own view updates going on; then
//                Net > Stop Thinking (Auto): the longest stall from the
//                command until the run has ended and the window settled;
//                the same for Teach > Stop Teacher (Auto) of a running
//                RPROP run, watched a while past the run's end;
//   from the menu
//                Teach > Start Teacher (Auto) of RPROP as a user starts it
//                (the randomisation request answered Yes, no step limit,
//                lesson-parallel teaching as the processors allow) and
//                Teach > Stop Teacher (Auto) after three epochs: how long the
//                run prepared its lesson chunks ("Preparing Multi
//                Threading..."), the peak resident size over the empty
//                program from the start to the stop, the resident size once
//                the run has ended against that before its start (the undo
//                history of the stages before dropped), with the run's own
//                undo records and without them, and the longest stall of the
//                window's thread from the start until the run has ended and
//                the window settled, with the stalls over 200 ms.
//
//   the lesson editor
//                with a lesson of 100,000 patterns of 100 inputs: the memory
//                given back, a 50 MB comment and saving (LessonEditorStage.cpp)
//
//   kv_app_live [--links=N] [--big-nets] [--lessons] [--help]
//
// By default the net has about 1 M links (1000-900-111); --links picks
// another size (the three layers keep their proportions); --big-nets runs the
// 1 M net and then a 4 M one (2000-1800-222: a minute or two more, and about
// 3 GB). Each size runs in a process of its own, so that the memory figures
// of one do not carry into the next.
//
//===----------------------------------------------------------------------===//

#include "bench/BigNetFile.h"
#include "bench/EventLoop.h"
#include "bench/ProcessMemory.h"
#include "bench/StallMeter.h"

#include "app/canvas/KelvanorView.h"
#include "app/common/QtFileTaskRunner.h"
#include "app/canvas/ViewContextMenu.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "document/KelvanorDoc.h"
#include "document/undo/CmdManager.h"
#include "lessons/LessonEditor.h"
#include "platform/AppMessages.h"
#include "platform/FreeMemory.h"
#include "platform/MessageChannel.h"
#include "qtcommon/MessagePump.h"
#include "training/RPropTeacher.h"
#include "training/TeachRunState.h"
#include "training/TeacherManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <time.h>

namespace {

constexpr int kPatterns = 300;
constexpr int kEpochs = 5;
/// The longest any stage may take before the bench gives up.
constexpr qint64 kStageTimeoutMs = 30 * 60 * 1000;

size_t ResidentBytes() { return ProcessStatusBytes("VmRSS:"); }

double MiB(size_t bytes) { return double(bytes) / 1048576.0; }

void Row(const char *what, double value, const char *unit, const char *note = "") {
  std::printf("  %-44s %10.1f %-6s %s\n", what, value, unit, note);
  std::fflush(stdout);
}

/// Fills the lesson editor's lesson with the patterns of the runs for the
/// net of \p doc.
void FillLesson(CKelvanorDoc &doc) {
  std::vector<CNeuron *> inputs, outputs;
  for (CNeuron *neuron : doc.Net().GetNeurons()) {
    if (neuron->m_neuronType == NT_INPUT)
      inputs.push_back(neuron);
    if (neuron->m_neuronType == NT_OUTPUT)
      outputs.push_back(neuron);
  }
  std::mt19937 random(7);
  FillRunsLesson(doc.Net(), inputs, outputs, kPatterns, random,
                 *doc.LessonEditor().GetCurrentLesson());
}

/// The document and its view, with the message pump of the program's window.
class CLiveProgram {
public:
  explicit CLiveProgram(const std::filesystem::path &folder)
      : m_doc(std::make_unique<CKelvanorDoc>(BenchDocumentSetup(folder))),
        m_view(std::make_unique<CKelvanorView>(*m_doc)),
        m_pump(CMessageChannel::Default(), [this](SAppMessage &message) {
          if (message.id == WM_APP_THINK_DONE)
            ++m_thinkDone;
          if (message.id == WM_APP_TEACH_DONE)
            ++m_teachDone;
          if (message.id == WM_APP_UPDATE_VIEW)
            ++m_viewUpdates;
          m_view->HandleMessage(message);
        }) {
    m_view->resize(1200, 900);
    m_view->show();
    // As the program's frame wires them: big net files, and long changes of
    // a big net, run beside the event loop, the view showing a still
    // picture meanwhile.
    m_fileTasks = std::make_unique<CQtFileTaskRunner>(m_view.get());
    CKelvanorView *view = m_view.get();
    QObject::connect(m_fileTasks.get(), &CQtFileTaskRunner::Started, view,
                     [view] { view->FreezePicture(true); });
    QObject::connect(m_fileTasks.get(), &CQtFileTaskRunner::Finished, view,
                     [view] { view->FreezePicture(false); });
    m_doc->SetFileTaskRunner(m_fileTasks.get());
    Settle();
  }
  ~CLiveProgram() {
    m_doc->SetFileTaskRunner(nullptr);
    m_fileTasks.reset();
    m_view.reset();
    m_doc.reset();
  }

  CKelvanorDoc &Doc() { return *m_doc; }
  CKelvanorView &View() { return *m_view; }
  int ThinkRunsDone() const { return m_thinkDone; }
  int TeachRunsDone() const { return m_teachDone; }
  int ViewUpdates() const { return m_viewUpdates; }

  /// What the window does after a command: the posted messages, the
  /// repaint and the status panes' texts of the idle update.
  void Settle() {
    QCoreApplication::processEvents();
    m_view->repaint();
    StatusTexts();
    QCoreApplication::processEvents();
  }

  /// Milliseconds that \p command and the window's answer to it take.
  double TimeCommand(const std::function<void()> &command) {
    QElapsedTimer clock;
    clock.start();
    command();
    Settle();
    return double(clock.nsecsElapsed()) / 1e6;
  }

private:
  void StatusTexts() {
    const size_t length = m_doc->OnUpdateNetErrorPane().size() + m_doc->OnUpdateStepPane().size() +
                    m_doc->OnUpdateStockPane().size() + m_doc->OnUpdateNetContentPane().size() +
                    m_doc->OnUpdatePositionPane().size() + m_doc->OnUpdateSpeedPane().size();
    m_statusLength += length;
  }

  std::unique_ptr<CKelvanorDoc> m_doc;
  std::unique_ptr<CKelvanorView> m_view;
  std::unique_ptr<CQtFileTaskRunner> m_fileTasks;
  CMessagePump m_pump;
  int m_thinkDone = 0;
  int m_teachDone = 0;
  int m_viewUpdates = 0;
  size_t m_statusLength = 0;
};

/// A wheel notch (one step down) on \p view, with its repaint, in ms.
double WheelNotch(CLiveProgram &program, int direction) {
  CKelvanorView &view = program.View();
  const QPointF at(600, 450);
  QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, direction * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  return program.TimeCommand([&] { QCoreApplication::sendEvent(&view, &wheel); });
}

/// The longest of a few wheel notches, down and back up, in ms.
double WheelNotches(CLiveProgram &program) {
  double longest = 0.0;
  for (int notch = 0; notch < 6; ++notch)
    longest = std::max(longest, WheelNotch(program, notch % 2 == 0 ? -1 : 1));
  return longest;
}

/// Runs the event loop for \p ms, as a window does between a user's actions.
void Idle(qint64 ms) {
  LoopUntil([] { return false; }, ms);
}

/// Waits until the running program has shown \p count more view updates of
/// a run (false when none came in time).
bool AwaitViewUpdates(CLiveProgram &program, int count) {
  const int wanted = program.ViewUpdates() + count;
  return LoopUntil([&] { return program.ViewUpdates() >= wanted; }, kStageTimeoutMs);
}

/// Prints the row of the longest stall \p stalls saw since its start, with
/// the time \p ms the stage took.
void StallRow(const char *what, CStallMeter &stalls, double ms) {
  const double stall = stalls.Stop();
  char note[128];
  std::snprintf(note, sizeof note, "(from %.0f ms; %d over 200 ms; until settled %.0f ms)",
                stalls.LongestStart(), stalls.StallsOver200(), ms);
  Row(what, stall, "ms", note);
}

int Fail(const char *what) {
  std::fprintf(stderr, "kv_app_live: %s\n", what);
  return 1;
}

/// The window used while runs go on: wheel notches during a think run, and
/// the stop of a think and of a teach run.
int RunWhileUsed(CLiveProgram &program) {
  CKelvanorDoc &doc = program.Doc();
  program.View().OnCommand(viewcmd::kZoomFit);
  program.Settle();
  const int thinkRuns = program.ThinkRunsDone();
  doc.StartThink();
  if (!CKelvanorDoc::IsThinking() || !AwaitViewUpdates(program, 2))
    return Fail("the think run did not start");
  double longest = 0.0;
  for (int notch = 0; notch < 6; ++notch) {
    Idle(300);
    longest = std::max(longest, WheelNotch(program, notch % 2 == 0 ? -1 : 1));
  }
  Row("wheel notch during a think run (longest of 6)", longest, "ms");
  Idle(300);
  CStallMeter stalls;
  QElapsedTimer clock;
  clock.start();
  stalls.Start();
  doc.RequestThinkStop();
  if (!LoopUntil([&] { return program.ThinkRunsDone() > thinkRuns; }, kStageTimeoutMs))
    return Fail("the think run did not stop");
  program.Settle();
  Idle(500);
  StallRow("stopping a think run", stalls, double(clock.elapsed()) - 500.0);

  const int teachRuns = program.TeachRunsDone();
  if (!doc.StartTeacher(false, false, 0))
    return Fail("the second teach run did not start");
  if (!AwaitViewUpdates(program, 3))
    return Fail("the second teach run showed nothing");
  Idle(300);
  clock.start();
  stalls.Start();
  doc.StopTeacher();
  if (!LoopUntil([&] { return program.TeachRunsDone() > teachRuns; }, kStageTimeoutMs))
    return Fail("the second teach run did not stop");
  program.Settle();
  const double settled = double(clock.elapsed());
  // The exact picture and whatever else the window does after a run.
  Idle(3000);
  StallRow("stopping an RPROP run (3 s past its end)", stalls, settled);
  return 0;
}

/// The processor time the window's thread has taken, in ms.
double WindowThreadMs() {
  timespec spent{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) * 1e-6;
}

/// The processor time the window's thread takes from before \p command
/// until the view shows its exact picture again (or a minute has passed:
/// negative then), in ms.
double ProcessorMsUntilExact(CLiveProgram &program, const std::function<void()> &command) {
  const double before = WindowThreadMs();
  command();
  program.Settle();
  const bool exact = LoopUntil([&] { return program.View().ShowsExactPicture(); }, 60000);
  const double spent = WindowThreadMs() - before;
  return exact ? spent : -spent;
}

/// The exact picture of the net just opened (\p openMs the open took on the
/// window's thread, with its processor time before the picture), and
/// after a move of one hidden neuron (undone again): the processor time
/// the window's thread takes until it shows it.
int ExactPictureRows(CLiveProgram &program, double openMs) {
  CKelvanorDoc &doc = program.Doc();
  const double opened = ProcessorMsUntilExact(program, [] {});
  char note[96];
  std::snprintf(note, sizeof note, "(after the open's %.0f ms%s)", openMs,
                opened < 0.0 ? "; no exact picture within a minute" : "");
  Row("exact picture after the open: processor time", std::abs(opened), "ms", note);
  CNeuron *hidden = nullptr;
  for (CNeuron *neuron : doc.Net().GetNeurons())
    if (neuron->m_neuronType == NT_HIDDEN) {
      hidden = neuron;
      break;
    }
  if (!hidden)
    return Fail("the net has no hidden neuron");
  doc.SetSelection(CGraphObjList{hidden});
  program.Settle();
  LoopUntil([&] { return program.View().ShowsExactPicture(); }, 60000);
  const double moved = ProcessorMsUntilExact(program, [&] { doc.MoveSelectionBy(CSize(0, 150)); });
  Row("exact picture after moving one neuron: processor time", std::abs(moved), "ms",
      moved < 0.0 ? "(no exact picture within a minute)" : "");
  doc.OnUndo();
  doc.SetSelection(CGraphObjList{});
  program.Settle();
  return 0;
}

/// Edit > Undo of the teach run just ended, then Edit > Redo: the longest
/// stall of the window's thread from each command until the window has
/// settled (its exact picture drawn again), and the time to settled.
int UndoAndRedoTheRun(CLiveProgram &program) {
  CKelvanorDoc &doc = program.Doc();
  CNeuronNet &net = doc.Net();
  const double before = net.GetLinks().empty() ? 0.0 : net.GetLinks().front()->GetOwnWeight();
  for (const bool undo : {true, false}) {
    CStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    if (undo)
      doc.OnUndo();
    else
      doc.OnRedo();
    program.Settle();
    // Until the window has drawn its exact picture again, or a while.
    LoopUntil([&] { return program.View().ShowsExactPicture(); }, 60000);
    const double settled = double(clock.elapsed());
    Idle(200);
    StallRow(undo ? "Edit > Undo of the RPROP run" : "Edit > Redo of the RPROP run", stalls,
             settled);
    if (stalls.StallsOver200() > 0)
      std::printf("    stalls over 200 ms (at ms: ms): %s\n", stalls.DescribeStallsOver200().c_str());
  }
  if (!net.GetLinks().empty() && net.GetLinks().front()->GetOwnWeight() != before)
    return Fail("the teach run was not undone and redone");
  return 0;
}

/// The peak resident size from Start on: the kernel's own peak, reset at
/// the start where the kernel allows (/proc/self/clear_refs), else the
/// largest resident size seen by Sample.
class CResidentPeak {
public:
  void Start() {
    std::FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    m_reset = refs && std::fputs("5", refs) >= 0;
    if (refs)
      m_reset = std::fclose(refs) == 0 && m_reset;
    m_sampled = ResidentBytes();
  }
  void Sample() { m_sampled = std::max(m_sampled, ResidentBytes()); }
  size_t Peak() {
    Sample();
    return m_reset ? std::max(m_sampled, ProcessStatusBytes("VmHWM:")) : m_sampled;
  }

private:
  bool m_reset = false;
  size_t m_sampled = 0;
};

/// Watches, on a thread of its own, how long a run prepares its lesson
/// chunks: from the first moment the teacher manager says it prepares to the
/// moment it no longer does.
class CPreparationWatch {
public:
  explicit CPreparationWatch(CTeacherManager &manager)
      : m_thread([this, &manager] {
          using Clock = std::chrono::steady_clock;
          Clock::time_point began;
          bool preparing = false;
          while (!m_stop.load()) {
            const bool now = manager.m_preparing.load();
            if (now && !preparing)
              began = Clock::now();
            if (!now && preparing)
              m_ms.store(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            preparing = now;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
        }) {}
  ~CPreparationWatch() {
    m_stop.store(true);
    m_thread.join();
  }
  CPreparationWatch(const CPreparationWatch &) = delete;
  CPreparationWatch &operator=(const CPreparationWatch &) = delete;
  /// The preparation's length in ms; negative while none ended.
  double Ms() const { return m_ms.load(); }

private:
  std::atomic<bool> m_stop{false};
  std::atomic<double> m_ms{-1.0};
  std::thread m_thread;
};

/// Teach > Start Teacher (Auto) of the selected RPROP teacher as a user
/// starts it, and Teach > Stop Teacher (Auto) after three epochs (see the
/// file comment); \p base is the resident size of the empty program.
int RunFromTheMenu(CLiveProgram &program, size_t base) {
  CKelvanorDoc &doc = program.Doc();
  CTeacherManager &manager = doc.TeacherManager();
  // The hint boxes (the randomisation request among them), answered Yes.
  doc.SetHintHandler([](int) { return IDOK; });
  doc.Net().SetRandomizeRequest(true);
  // The undo history of the stages before goes, as after File > Open.
  GetCmdManager().Clear();
  ReturnFreeMemory();
  program.Settle();
  Idle(1000);
  const size_t before = ResidentBytes() - base;
  const int teachRuns = program.TeachRunsDone();
  const uint32_t epochsBefore = g_lessonRepCounter.load();

  CResidentPeak peak;
  CStallMeter stalls;
  QTimer sampler;
  sampler.setInterval(10);
  QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak.Sample(); });
  double stall = 0.0, preparation = -1.0;
  {
    CPreparationWatch watch(manager);
    peak.Start();
    sampler.start();
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    doc.OnStartTeacher();
    if (!CKelvanorDoc::IsTeaching())
      return Fail("the teach run from the menu did not start");
    if (!LoopUntil([&] { return g_lessonRepCounter.load() >= epochsBefore + 3; }, kStageTimeoutMs))
      return Fail("the teach run from the menu taught no epochs");
    doc.StopTeacher();
    if (!LoopUntil([&] { return program.TeachRunsDone() > teachRuns; }, kStageTimeoutMs))
      return Fail("the teach run from the menu did not stop");
    program.Settle();
    Idle(1000);
    stall = stalls.Stop();
    sampler.stop();
    preparation = watch.Ms();
    char note[128];
    std::snprintf(note, sizeof note, "(from %.0f ms; %d over 200 ms; start to settled %.0f ms)",
                  stalls.LongestStart(), stalls.StallsOver200(), double(clock.elapsed()));
    Row("from the menu: preparation of the chunks", preparation, "ms",
        preparation < 0.0 ? "(not split)" : "");
    Row("from the menu: peak resident, start to stop", MiB(peak.Peak() - base), "MiB");
    const size_t after = ResidentBytes() - base;
    char against[64];
    std::snprintf(against, sizeof against, "(%+.0f %% of before the start)",
                  100.0 * (double(after) - double(before)) / double(before));
    Row("from the menu: resident after the stop", MiB(after), "MiB", against);
    // The run's own undo records (the randomisation's and the run's) stay.
    GetCmdManager().Clear();
    ReturnFreeMemory();
    const size_t withoutUndo = ResidentBytes() - base;
    std::snprintf(against, sizeof against, "(%+.0f %% of before the start)",
                  100.0 * (double(withoutUndo) - double(before)) / double(before));
    Row("  without the run's undo records", MiB(withoutUndo), "MiB", against);
    Row("from the menu: longest stall, start to stop", stall, "ms", note);
    if (stalls.StallsOver200() > 0)
      std::printf("    stalls over 200 ms (at ms: ms): %s\n", stalls.DescribeStallsOver200().c_str());
  }
  doc.SetHintHandler({});
  return 0;
}

/// Every stage on a net of \p layers, in this process.
int RunSize(int argc, char **argv, const SBigNetLayers &layers) {
  const CBenchFolder scratch("kv_app_live");
  const std::filesystem::path &folder = scratch.Path();
  const std::string netFile = (folder / "big.kvn").string();
  if (!BuildBigNetFile(layers, folder, netFile))
    return Fail("the net was not built and saved");

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  CLiveProgram program(folder);
  CKelvanorDoc &doc = program.Doc();
  const size_t base = ResidentBytes();
  double ms = program.TimeCommand([&] { doc.OnOpenDocument(netFile); });
  const size_t links = doc.Net().GetLinks().size();
  if (links != layers.Links())
    return Fail("the net was not opened");
  std::printf("%zu-%zu-%zu net: %zu neurons, %zu links\n", layers.inputs, layers.hidden,
              layers.outputs, doc.Net().GetNeurons().size(), links);
  Row("File > Open", ms, "ms");
  const size_t firstOpen = ResidentBytes() - base;
  Row("resident after the open", MiB(firstOpen), "MiB");
  if (const int failed = ExactPictureRows(program, ms))
    return failed;

  Row("Select All", program.TimeCommand([&] { doc.OnSelectAll(); }), "ms");
  Row("Delete", program.TimeCommand([&] { doc.OnEditDelete(); }), "ms");
  if (!doc.Net().GetLinks().empty())
    return Fail("the net was not deleted");
  Row("Undo", program.TimeCommand([&] { doc.OnUndo(); }), "ms");
  Row("Redo", program.TimeCommand([&] { doc.OnRedo(); }), "ms");
  if (!doc.Net().GetLinks().empty())
    return Fail("the delete was not redone");

  ms = program.TimeCommand([&] { doc.OnOpenDocument(netFile); });
  if (doc.Net().GetLinks().size() != links)
    return Fail("the net was not opened again");
  Row("File > Open again, after deleting everything", ms, "ms");
  const size_t secondOpen = ResidentBytes() - base;
  char note[128];
  std::snprintf(note, sizeof note, "(%+.0f %% of the first open)",
                100.0 * (double(secondOpen) - double(firstOpen)) / double(firstOpen));
  Row("resident after the second open", MiB(secondOpen), "MiB", note);

  program.View().OnCommand(viewcmd::kZoomFit);
  program.Settle();
  Row("wheel notch at fit zoom (longest of 6)", WheelNotches(program), "ms");
  SViewPosition away = program.View().Position();
  away.centred = false;
  away.centre.y += 200000;
  program.View().SetPosition(away);
  program.Settle();
  Row("wheel notch at fit zoom, nothing in view", WheelNotches(program), "ms");
  program.View().OnCommand(viewcmd::kZoomFit);
  program.Settle();

  FillLesson(doc);
  CLesson &lesson = *doc.LessonEditor().GetCurrentLesson();
  g_screenUpdateEnabled.store(true);
  g_updateViewDuringThink.store(true);
  g_updateViewDuringTeach.store(true);
  g_thinkWaitTime.store(0);
  g_teachWaitTime.store(0);

  CStallMeter stalls;
  for (int run = 1; run <= 2; ++run) {
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    doc.ThinkOnLesson(&lesson, false, false);
    if (!LoopUntil([&] { return program.ThinkRunsDone() == run; }, kStageTimeoutMs))
      return Fail("a think run did not end");
    program.Settle();
    const double stall = stalls.Stop();
    std::snprintf(note, sizeof note, "(from %.0f ms; %d over 200 ms; the run took %.0f ms)",
                  stalls.LongestStart(), stalls.StallsOver200(), double(clock.elapsed()));
    Row(run == 1 ? "longest stall, first think run" : "longest stall, second think run", stall,
        "ms", note);
  }

  auto owned = std::make_unique<CRPropTeacher>();
  owned->m_targetNetError = 0.0;
  CTeacherManager &manager = doc.TeacherManager();
  manager.AppendTeacher(std::move(owned));
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
  QElapsedTimer clock;
  clock.start();
  stalls.Start();
  if (!doc.StartTeacher(false, false, kEpochs))
    return Fail("the teach run did not start");
  if (!LoopUntil([&] { return program.TeachRunsDone() == 1; }, kStageTimeoutMs))
    return Fail("the teach run did not end");
  program.Settle();
  const double stall = stalls.Stop();
  std::snprintf(note, sizeof note, "(from %.0f ms; %d over 200 ms; the run took %.0f ms)",
                stalls.LongestStart(), stalls.StallsOver200(), double(clock.elapsed()));
  Row("longest stall, five-epoch RPROP run", stall, "ms", note);
  const size_t taught = ResidentBytes() - base;
  Row("resident after five RPROP epochs", MiB(taught), "MiB");
  Row("  per link", double(taught) / double(links), "bytes");
  if (const int failed = UndoAndRedoTheRun(program))
    return failed;
  if (const int failed = RunWhileUsed(program))
    return failed;
  return RunFromTheMenu(program, base);
}

bool HasArgument(int argc, char **argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == wanted)
      return true;
  return false;
}

/// Runs this program again for \p links links; false when that run failed.
bool RunChild(const char *self, size_t links) {
  const std::string command = std::string("'") + self + "' --links=" + std::to_string(links);
  return std::system(command.c_str()) == 0;
}

/// Runs this program again for the lesson editor's stage.
bool RunLessonsChild(const char *self) {
  const std::string command = std::string("'") + self + "' --lessons";
  return std::system(command.c_str()) == 0;
}

} // namespace

// LessonEditorStage.cpp
int RunLessonEditorStage(int argc, char **argv);

int main(int argc, char **argv) {
  if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
    std::printf("usage: kv_app_live [--links=N] [--big-nets] [--help]\n"
                "  times what the window's thread does on a dense net of about 1 M links\n"
                "  (1000-900-111) opened in the program's document and view\n"
                "  --links=N   one net of about N links instead\n"
                "  --big-nets  then a net of 4 M links (2000-1800-222) as well\n"
                "  --lessons   only the lesson editor with a lesson of 100,000 x 100\n"
                "  --help      this text\n");
    return 0;
  }
  if (HasArgument(argc, argv, "--lessons"))
    return RunLessonEditorStage(argc, argv);
  if (const size_t links = LinksArgument(argc, argv); links > 0)
    return RunSize(argc, argv,
                   links == SBigNetLayers().Links() ? SBigNetLayers() : BigNetLayersFor(links));
  std::printf("kv_app_live: the program's document and view (times in ms on the window's thread)\n");
  std::fflush(stdout);
  bool done = RunChild(argv[0], SBigNetLayers().Links());
  if (HasArgument(argc, argv, "--big-nets"))
    done &= RunChild(argv[0], SBigNetLayers{2000, 1800, 222}.Links());
  done &= RunLessonsChild(argv[0]);
  return done ? 0 : 1;
}
