//===- DebuggerLiveBench.cpp - Whether the script debugger's window stays live ===//
//
// kv_debugger_live drives the script debugger program's own windows (Qt's
// offscreen platform unless another is set, as on an X server) as a user
// does, and measures the longest time its window's thread did not come
// round to a 10 ms timer (the longest stall) for each step:
//
//   a script with a 10 MB line
//                File > Open up to the first repaint; two idle seconds;
//                Ctrl+End and Ctrl+Home; ten Page Down; twenty characters
//                typed on a short line and five on the long one; File > Save
//                (and whether the file is the same byte for byte);
//   a 50 MB script
//                the same, with Ctrl+End right after the open;
//   the Debug pane
//                60,000 traced lines of 1,000 characters arriving as the
//                link's notices do, then the pane's tab shown; the resident
//                size over the empty program after it.
//
//   kv_debugger_live [--line-mb=N] [--script-mb=N]
//
//===----------------------------------------------------------------------===//

#include "bench/ProcessMemory.h"

#include "debugger/editor/ChildFrame.h"
#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/output/OutputList.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "platform/AppMessages.h"
#include "support/EnvironmentVariable.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace {

/// The processor time of the calling thread, in nanoseconds.
qint64 ThreadNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The longest gap between the ticks of a 10 ms timer on the window's
/// thread while a step runs, and the most processor time the thread spent
/// in one gap (which a busy machine does not stretch).
class CStallMeter {
public:
  CStallMeter() {
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    m_longest = 0;
    m_mostBusy = 0;
    m_clock.start();
    m_last = 0;
    m_lastBusy = ThreadNanoseconds();
    m_timer.start();
  }
  double Stop() {
    Tick();
    m_timer.stop();
    return double(m_longest) / 1e6;
  }
  /// The most processor time of one gap in the last step, in ms.
  double MostBusy() const { return double(m_mostBusy) / 1e6; }

private:
  void Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 busy = ThreadNanoseconds();
    m_longest = std::max(m_longest, now - m_last);
    m_mostBusy = std::max(m_mostBusy, busy - m_lastBusy);
    m_last = now;
    m_lastBusy = busy;
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  qint64 m_lastBusy = 0;
  qint64 m_mostBusy = 0;
};

void Row(const char *what, double value, const char *unit, const std::string &note = {}) {
  std::printf("  %-46s %10.1f %-3s %s\n", what, value, unit, note.c_str());
  std::fflush(stdout);
}

/// A step's row: its longest stall, and the most processor time in one.
void StallRow(const char *what, double stall, const CStallMeter &meter, const std::string &note = {}) {
  char busy[64];
  std::snprintf(busy, sizeof busy, "(busy %.1f ms)", meter.MostBusy());
  Row(what, stall, "ms", busy + (note.empty() ? "" : " " + note));
}

/// Runs \p step, then the event loop for \p settleMs: the longest stall.
double Stall(CStallMeter &meter, const std::function<void()> &step, int settleMs = 300) {
  meter.Start();
  // The step runs from the event loop, as a user's input does.
  QTimer::singleShot(0, step);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < settleMs)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  return meter.Stop();
}

/// Runs \p key \p count times, 50 ms apart as a quick typist does, each from
/// the event loop: the longest stall.
double Typed(CStallMeter &meter, int count, const std::function<void()> &key) {
  meter.Start();
  for (int i = 0; i < count; ++i)
    QTimer::singleShot(50 * i, key);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 50 * count + 300)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  return meter.Stop();
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A script of about \p bytes in lines of code, with comments, strings and
/// blocks the editor colours and outlines.
std::string BigScript(size_t bytes) {
  std::string text;
  text.reserve(bytes + 200);
  for (int f = 0; text.size() < bytes; ++f) {
    text += "// function " + std::to_string(f) + "\nint F" + std::to_string(f) + "(int x)\n{\n";
    text += "  /* a comment over\n     two lines */\n  string s = \"text {\";\n";
    text += "  for (int i = 0; i < x; ++i)\n    x += i * 2;\n  return x;\n}\n";
  }
  return text;
}

class CDebuggerLive {
public:
  CDebuggerLive(size_t lineMb, size_t scriptMb)
      : m_dataHome("XDG_DATA_HOME", m_temp.Path() + "/data"),
        m_configHome("XDG_CONFIG_HOME", m_temp.Path() + "/config"),
        m_runtime("XDG_RUNTIME_DIR", m_temp.Path() + "/runtime"), m_lineMb(lineMb),
        m_scriptMb(scriptMb) {}

  int Run() {
    std::filesystem::create_directories(m_temp.Path() + "/runtime");
    std::filesystem::permissions(m_temp.Path() + "/runtime", std::filesystem::perms::owner_all);
    const size_t empty = ProcessStatusBytes("VmRSS:");
    if (!m_app.InitInstance({}))
      return 1;
    m_app.GetMainFrame()->show();
    QApplication::processEvents();

    if (m_lineMb > 0) {
    std::printf("A script with a %zu MB line:\n", m_lineMb);
    std::string longLine = "void main()\n{\n  int a = 1;\n  string s = \"";
    longLine.append(m_lineMb << 20, 'x');
    longLine += "\";\n  a = 2;\n}\n";
    Edit(Write("longline.as", longLine), false);
    }

    std::printf("A %zu MB script:\n", m_scriptMb);
    Edit(Write("big.as", BigScript(m_scriptMb << 20)), true);

    std::printf("The Debug pane:\n");
    TracePane(empty);
    m_app.ExitInstance();
    return 0;
  }

private:
  std::string Write(const std::string &name, const std::string &text) {
    const std::string path = m_temp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  CCustomEditCtrl &Editor() { return m_app.GetMainFrame()->ActiveView()->Editor(); }
  double Typed(int count, const std::function<void()> &key) { return ::Typed(m_meter, count, key); }
  void Keys(const QKeySequence &keys) { QTest::keySequence(&Editor(), keys); }

  void Edit(const std::string &path, bool endFirst) {
    const std::string before = ReadFile(path);
    QElapsedTimer open;
    open.start();
    double stall = Stall(m_meter, [&] { m_app.OpenDocumentFile(path); }, 50);
    Row("open, up to the first repaint", double(open.elapsed()), "ms",
        "longest stall " + std::to_string(int(stall)) + " ms, busy " +
            std::to_string(int(m_meter.MostBusy())) + " ms");
    if (endFirst)
      StallRow("Ctrl+End right after the open", Stall(m_meter, [&] { Keys(QKeySequence("Ctrl+End")); }), m_meter);
    StallRow("two idle seconds", Stall(m_meter, [] {}, 2000), m_meter);
    StallRow("Ctrl+End", Stall(m_meter, [&] { Keys(QKeySequence("Ctrl+End")); }), m_meter);
    StallRow("Ctrl+Home", Stall(m_meter, [&] { Keys(QKeySequence("Ctrl+Home")); }), m_meter);
    StallRow("ten Page Down", Typed(10, [&] { Keys(QKeySequence(Qt::Key_PageDown)); }), m_meter);
    Editor().SetCaretOffset(Editor().GetLineStart(2));
    StallRow("twenty characters typed on a short line", Typed(20, [&] { QTest::keyClick(&Editor(), Qt::Key_A); }), m_meter);
    Editor().SetCaretOffset(Editor().GetLineStart(3) + 20);
    StallRow("five characters typed on the longest line", Typed(5, [&] { QTest::keyClick(&Editor(), Qt::Key_B); }), m_meter);
    StallRow("five Backspace", Typed(5, [&] { QTest::keyClick(&Editor(), Qt::Key_Backspace); }), m_meter);
    Editor().SetCaretOffset(Editor().GetLineStart(Editor().lines() - 2));
    StallRow("five characters typed near the end", Typed(5, [&] { QTest::keyClick(&Editor(), Qt::Key_C); }), m_meter);
    StallRow("five Backspace near the end", Typed(5, [&] { QTest::keyClick(&Editor(), Qt::Key_Backspace); }), m_meter);
    Editor().SetCaretOffset(Editor().GetLineStart(2));
    StallRow("twenty Delete (the text as it was)", Typed(20, [&] { QTest::keyClick(&Editor(), Qt::Key_Delete); }), m_meter);
    CKelvanorScriptDebuggerDoc &doc = m_app.GetMainFrame()->ActiveView()->GetDocument();
    doc.SetModifiedFlag(true);
    const double saving = Stall(m_meter, [&] { m_app.SaveDocument(doc, false); });
    StallRow("File > Save", saving, m_meter, ReadFile(path) == before ? "the same bytes" : "THE FILE CHANGED");
    StallRow("closing the window", Stall(m_meter, [&] { m_app.GetMainFrame()->ActiveChild()->close(); }), m_meter);
  }

  void TracePane(size_t empty) {
    const std::string padding(990, '.');
    COutputWnd &pane = m_app.GetMainFrame()->OutputPane();
    pane.ShowTab(COutputWnd::kBuildTab);
    // The lines arrive as the link's notices: one posted message each.
    const double adding = Stall(m_meter, [&] {
      for (int i = 0; i < 60000; ++i)
        m_app.FrameChannel().Post(WM_APP_DBG_TRACE, 0, 0,
                                  std::make_unique<TMessageValue<std::string>>(
                                      "trace " + std::to_string(i) + padding + "\n"));
    }, 3000);
    const int traced = pane.DebugList().count();
    StallRow("60,000 lines of 1,000 characters traced", adding, m_meter,
             std::to_string(traced) + " lines kept");
    StallRow("the Debug tab shown", Stall(m_meter, [&] { pane.ShowTab(COutputWnd::kDebugTab); }), m_meter);
    StallRow("scrolled to the end", Stall(m_meter, [&] { pane.DebugList().scrollToBottom(); }), m_meter);
    Row("resident size over the empty program", double(ProcessStatusBytes("VmRSS:") - empty) / 1048576.0, "MiB");
  }

  CTempFolder m_temp;
  CEnvironmentVariable m_dataHome;
  CEnvironmentVariable m_configHome;
  CEnvironmentVariable m_runtime;
  size_t m_lineMb;
  size_t m_scriptMb;
  CStallMeter m_meter;
  CKelvanorScriptDebuggerApp m_app;
};

size_t Option(int argc, char **argv, std::string_view name, size_t fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(name))
      return size_t(std::strtoul(argv[i] + name.size(), nullptr, 10));
  }
  return fallback;
}

} // namespace

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CDebuggerLive live(Option(argc, argv, "--line-mb=", 10), Option(argc, argv, "--script-mb=", 50));
  return live.Run();
}
