//===- LinkBench.cpp - What a megabyte of trace costs on the debugger link -===//
//
// Times the debugger link's frame layers of both programs, each over one end
// of a socket pair with the socket ends' byte pump between them, as the main
// program sends a script's trace to the debugger program:
//
//   Link/Trace1MB: 16384 messages of 64 bytes (1 MB) queued at the main
//                  program's layer until the last one is in the debugger
//                  program's received list.
//
//===----------------------------------------------------------------------===//

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/RemoteCmd.h"
#include "debuglink/SerialLinkLayer.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptWindows.h"
#include "scripting/StringHistory.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "tests/debuglink/LinkTestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void BM_LinkTrace1MB(benchmark::State &state) {
  constexpr size_t kMessages = 16384;
  constexpr size_t kSize = 64;
  linktest::SSocketPair pair;
  if (pair.fds[0] < 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  linktest::CSocketPairLink mainLink(pair.fds[0]);
  linktest::CSocketPairLink debuggerLink(pair.fds[1]);
  CSerialLinkLayer main(CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve);
  CSerialLinkLayer debugger(CSerialLinkLayer::kDebuggerReceiveLimit,
                            CSerialLinkLayer::kDebuggerSendReserve);
  CEvent mainFrames, debuggerFrames, mainState, debuggerState;
  main.SetLink(&mainLink);
  main.SetFrameEvent(&mainFrames);
  main.SetLinkStateEvent(&mainState);
  debugger.SetLink(&debuggerLink);
  debugger.SetFrameEvent(&debuggerFrames);
  debugger.SetLinkStateEvent(&debuggerState);
  if (!main.StartLink() || !debugger.StartLink()) {
    state.SkipWithError("the link did not start");
    return;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < kMessages; ++i)
      main.QueueMessage(std::vector<uint8_t>(kSize, uint8_t('a' + i % 26)));
    size_t received = 0;
    while (received < kMessages) {
      debuggerFrames.Wait(1000);
      while (debugger.TakeReceivedFrame())
        ++received;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMessages * kSize));
  debugger.Stop();
  main.Stop();
}
BENCHMARK(BM_LinkTrace1MB)->Name("Link/Trace1MB")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

//===----------------------------------------------------------------------===//
// Debugged runs
//
//   Link/DebuggedLoop:  a tight loop of 20 M passes run without the debugger
//                       and then debugged (one breakpoint set, none hit):
//                       ratio = debugged time / undebugged time (cpu_ratio:
//                       the same in processor time).
//   Link/DebuggedTrace: a debugged run that traces 100,000 lines, with the
//                       debugger program (played by the bench: a frame layer
//                       of its sizes over the link's socket) reading them:
//                       lines_per_s = lines that reached the debugger program
//                       per second of the run; max_busy_ms = the longest the
//                       window's thread was busy with one message (the
//                       program's command dispatcher, with a trace window
//                       that keeps the text).
//
// The bench thread is the main program's window thread: it pumps the
// document's channel, where the script's commands, its trace batches and the
// run's end arrive.
//===----------------------------------------------------------------------===//

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The processor time the process has used, in seconds (all its threads;
/// not the script builds, which run in child processes).
double ProcessSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The trace window of the bench: it keeps the text.
class CKeptTrace : public IScriptWindows {
public:
  void ShowTraceWindow(bool) override {}
  void AppendTrace(const std::string &text) override { m_text += text; }
  void ClearTrace() override { m_text.clear(); }
  void UpdateScriptCombo() override {}
  void EnableScreenUpdate() override {}
  std::string m_text;
};

/// The debugger program as the bench plays it: it connects to the main
/// program's socket, continues every halt and counts the trace lines.
class CBenchDebuggerProgram {
public:
  ~CBenchDebuggerProgram() {
    m_stop.store(true);
    m_frames.Set();
    if (m_reader.joinable())
      m_reader.join();
    m_layer.reset();
    m_link.reset();
  }

  bool Connect(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return false;
    }
    m_link = std::make_unique<linktest::CSocketPairLink>(fd);
    m_layer = std::make_unique<CSerialLinkLayer>(CSerialLinkLayer::kDebuggerReceiveLimit,
                                                 CSerialLinkLayer::kDebuggerSendReserve);
    m_layer->SetLink(m_link.get());
    m_layer->SetFrameEvent(&m_frames);
    m_layer->SetLinkStateEvent(&m_state);
    if (!m_layer->StartLink())
      return false;
    m_reader = std::thread([this] { Read(); });
    return true;
  }
  void Send(CRemoteCmdOutgoing &&command) { m_layer->QueueMessage(command.TakeMessage()); }
  void SendEnable() {
    CRemoteCmdOutgoing command(RDL_DIR_DEBUGGER, RDC_ENABLE);
    command.PutByte(1);
    Send(std::move(command));
  }
  void SendBreakpoint(const std::string &section, uint32_t line) {
    CRemoteCmdOutgoing command(RDL_DIR_DEBUGGER, RDC_ADD_BREAKPOINT);
    command.PutString(section);
    command.PutU32(line);
    Send(std::move(command));
  }

  std::atomic<uint64_t> m_traces{0};
  std::atomic<uint64_t> m_sessionsEnded{0};
  std::atomic<uint64_t> m_added{0};
  /// The breakpoint the debugger program sends at every session's start.
  std::string m_breakpointSection;
  uint32_t m_breakpointLine = 0;

private:
  void Read() {
    while (!m_stop.load()) {
      m_frames.Wait(100);
      while (auto frame = m_layer->TakeReceivedFrame()) {
        if (frame->size() < 4)
          continue;
        const uint16_t code = uint16_t((*frame)[2] | ((*frame)[3] << 8));
        if (code == RKC_TRACE) {
          ++m_traces;
        } else if (code == RKC_SESSION_STARTED && !m_breakpointSection.empty()) {
          SendBreakpoint(m_breakpointSection, m_breakpointLine);
        } else if (code == RKC_HALTED_AT) {
          Send(CRemoteCmdOutgoing(RDL_DIR_DEBUGGER, RDC_CONTINUE));
        } else if (code == RKC_SESSION_ENDED) {
          ++m_sessionsEnded;
        } else if (code == RKC_BREAKPOINT_ADDED) {
          ++m_added;
        }
      }
    }
  }

  std::unique_ptr<linktest::CSocketPairLink> m_link;
  std::unique_ptr<CSerialLinkLayer> m_layer;
  CEvent m_frames{CEvent::autoReset};
  CEvent m_state{CEvent::autoReset};
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
};

/// The main program's side: a document, the script engine host with the
/// debugger host on a socket of its own, the command dispatcher, and the
/// debugger program connected.
class CDebuggedRunFixture {
public:
  CDebuggedRunFixture() {
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_bench_debugged_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    m_engine = std::make_unique<CScriptEngine>(m_history);
    m_engine->SetChannel(&m_doc->GetChannel());
    m_engine->SetDocument(m_doc.get());
    m_pipeName = "KelvanorBench" + std::to_string(::getpid());
    m_debugger = std::make_unique<CKVScriptDebugger>(*m_engine, m_pipeName);
    m_debugger->SetChannel(&m_doc->GetChannel());
    m_engine->SetDebugHooks(m_debugger.get());
    m_ready = m_engine->Initialize() && m_debugger->StartLink();
    m_dispatcher = std::make_unique<CScriptCommandDispatcher>(*m_doc, *m_engine);
    m_dispatcher->SetWindows(&m_window);
    m_dispatcher->SetDebuggerTrace(
        [this](const std::string &text) { m_debugger->Dispatcher().SendTrace(text); });
    m_doc->GetChannel().Attach([this](SAppMessage &message) { Handle(message); });
    if (!m_ready)
      return;
    const std::string path = GetDebuggerPipePath(m_pipeName);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!m_program.Connect(path) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_ready = WaitUntil([this] { return m_debugger->IsConnected(); });
  }
  ~CDebuggedRunFixture() {
    m_engine->StopThread();
    m_doc->GetChannel().Detach();
    m_debugger->StopLink();
    m_engine->SetDebugHooks(nullptr);
    m_dispatcher.reset();
    m_debugger.reset();
    m_engine.reset();
    m_doc.reset();
    std::filesystem::remove_all(m_folder);
  }

  bool IsReady() const { return m_ready; }
  CBenchDebuggerProgram &Program() { return m_program; }
  CScriptEngine &Engine() { return *m_engine; }

  /// Writes \p text as the script \p name; its path.
  std::string Write(const std::string &name, const std::string &text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Pumps the window's thread until \p done (at most a few minutes).
  bool WaitUntil(const std::function<bool()> &done) {
    return m_doc->GetChannel().PumpUntil(done, 300000);
  }

  /// Runs the script at \p path to its end; its seconds, or a negative
  /// value when it did not run. \p processSeconds (may be null) gets the
  /// processor time the run took.
  double Run(const std::string &path, double *processSeconds = nullptr) {
    m_engine->SelectScriptFile(path);
    m_finished = false;
    m_maxBusy = 0.0;
    const Clock::time_point start = Clock::now();
    const double startProcess = ProcessSeconds();
    if (!m_engine->ExecuteScript(true))
      return -1.0;
    if (!WaitUntil([this] { return m_finished; }))
      return -1.0;
    const double seconds = SecondsSince(start);
    if (processSeconds)
      *processSeconds = ProcessSeconds() - startProcess;
    m_engine->Reset();
    return seconds;
  }

  /// The longest the window's thread took for one message in the last run.
  double MaxBusyMs() const { return m_maxBusy * 1000.0; }
  size_t KeptTraceBytes() const { return m_window.m_text.size(); }

private:
  void Handle(SAppMessage &message) {
    const Clock::time_point start = Clock::now();
    switch (message.id) {
    case WM_APP_SCRIPT_COMMAND:
      m_dispatcher->OnScriptCommandMessage(message);
      break;
    case WM_APP_SCRIPT_TRACE:
      m_dispatcher->OnScriptTraceMessage();
      break;
    case WM_APP_SCRIPT_FINISHED:
      m_finished = true;
      break;
    default:
      break;
    }
    m_maxBusy = std::max(m_maxBusy, SecondsSince(start));
  }

  std::filesystem::path m_folder;
  CStringHistory m_history;
  std::unique_ptr<CKelvanorDoc> m_doc;
  std::unique_ptr<CScriptEngine> m_engine;
  std::string m_pipeName;
  std::unique_ptr<CKVScriptDebugger> m_debugger;
  std::unique_ptr<CScriptCommandDispatcher> m_dispatcher;
  CKeptTrace m_window;
  CBenchDebuggerProgram m_program;
  bool m_ready = false;
  bool m_finished = false;
  double m_maxBusy = 0.0;
};

void BM_DebuggedLoop(benchmark::State &state) {
  CDebuggedRunFixture fixture;
  if (!fixture.IsReady()) {
    state.SkipWithError("the debugger link did not come up");
    return;
  }
  const std::string path = fixture.Write(
      "loop.as", "int Unused()\n{\n  return 1;\n}\n"
                 "void main()\n{\n  int a = 0;\n"
                 "  for (int i = 0; i < 20000000; ++i)\n    a += i;\n}\n");
  // One breakpoint, in a function the run never calls.
  fixture.Program().m_breakpointSection = path;
  fixture.Program().m_breakpointLine = 3;
  double undebugged = 0.0;
  double debugged = 0.0;
  double undebuggedProcess = 0.0;
  double debuggedProcess = 0.0;
  for (auto _ : state) {
    fixture.Engine().EnableDebugging(false);
    undebugged = fixture.Run(path, &undebuggedProcess);
    fixture.Program().SendEnable();
    fixture.WaitUntil([&] { return fixture.Engine().IsDebuggingEnabled(); });
    const uint64_t ended = fixture.Program().m_sessionsEnded.load();
    debugged = fixture.Run(path, &debuggedProcess);
    fixture.WaitUntil([&] { return fixture.Program().m_sessionsEnded.load() > ended; });
    if (undebugged <= 0.0 || debugged <= 0.0) {
      state.SkipWithError("a run did not end");
      return;
    }
  }
  state.counters["undebugged_ms"] = undebugged * 1000.0;
  state.counters["debugged_ms"] = debugged * 1000.0;
  state.counters["ratio"] = debugged / undebugged;
  // The same in processor time, which a busy machine does not stretch.
  state.counters["cpu_ratio"] = debuggedProcess / undebuggedProcess;
  state.counters["undebugged_cpu_ms"] = undebuggedProcess * 1000.0;
}
BENCHMARK(BM_DebuggedLoop)->Name("Link/DebuggedLoop")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DebuggedTrace(benchmark::State &state) {
  constexpr uint64_t kLines = 100000;
  CDebuggedRunFixture fixture;
  if (!fixture.IsReady()) {
    state.SkipWithError("the debugger link did not come up");
    return;
  }
  const std::string path = fixture.Write(
      "trace.as", "void main()\n{\n  for (uint i = 0; i < " + std::to_string(kLines) +
                      "; ++i)\n    Trace(\"trace line \" + i + \"\\n\");\n}\n");
  fixture.Program().SendEnable();
  fixture.WaitUntil([&] { return fixture.Engine().IsDebuggingEnabled(); });
  double seconds = 0.0;
  double maxBusy = 0.0;
  uint64_t arrived = 0;
  for (auto _ : state) {
    const uint64_t before = fixture.Program().m_traces.load();
    const uint64_t ended = fixture.Program().m_sessionsEnded.load();
    const Clock::time_point start = Clock::now();
    if (fixture.Run(path) < 0.0) {
      state.SkipWithError("the run did not end");
      return;
    }
    maxBusy = fixture.MaxBusyMs();
    // Until the debugger program has the session's end: every line it gets
    // came before it.
    fixture.WaitUntil([&] { return fixture.Program().m_sessionsEnded.load() > ended; });
    seconds = SecondsSince(start);
    arrived = fixture.Program().m_traces.load() - before;
  }
  state.counters["lines_per_s"] = double(arrived) / seconds;
  state.counters["arrived"] = double(arrived);
  state.counters["max_busy_ms"] = maxBusy;
}
BENCHMARK(BM_DebuggedTrace)->Name("Link/DebuggedTrace")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
