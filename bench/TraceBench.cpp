//===- TraceBench.cpp - Script trace lines into the trace window ----------===//
//
// Trace/Lines: a script that traces N short lines in a loop, run by the
// program's script engine host with the program's command dispatcher, into
// the program's "Script Trace" window (Qt's event loop delivers the host's
// messages, as in the program). Timed from the start of the run until the
// window holds the last line; items_per_second = lines per second.
//
//===----------------------------------------------------------------------===//

#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "qtcommon/MessagePump.h"
#include "scripting/ScriptEngine.h"
#include "scripting/StringHistory.h"
#include "scripting/commands/ScriptCommandDispatcher.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

/// A document, the script engine host and the dispatcher on the document's
/// channel, and the trace window.
class CTraceFixture {
public:
  CTraceFixture() {
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_bench_trace_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    m_engine = std::make_unique<CScriptEngine>(m_history);
    m_engine->SetChannel(&m_doc->GetChannel());
    m_engine->SetDocument(m_doc.get());
    m_initialized = m_engine->Initialize();
    m_windows = std::make_unique<CScriptWindows>(nullptr, nullptr);
    m_dispatcher = std::make_unique<CScriptCommandDispatcher>(*m_doc, *m_engine);
    m_dispatcher->SetWindows(m_windows.get());
    m_pump = std::make_unique<CMessagePump>(m_doc->GetChannel(), [this](SAppMessage &message) {
      if (message.id == WM_APP_SCRIPT_COMMAND)
        m_dispatcher->OnScriptCommandMessage(message);
      else if (message.id == WM_APP_SCRIPT_TRACE)
        m_dispatcher->OnScriptTraceMessage();
      else if (message.id == WM_APP_SCRIPT_FINISHED)
        m_finished = true;
    });
  }
  ~CTraceFixture() {
    m_engine->StopThread();
    m_pump.reset();
    m_dispatcher.reset();
    m_windows.reset();
    m_engine.reset();
    m_doc.reset();
    std::filesystem::remove_all(m_folder);
  }

  bool IsInitialized() const { return m_initialized; }

  /// Runs a script that traces \p lines lines of "trace line <i>" until its
  /// end has reached the window; false when it did not run.
  bool Run(int lines) {
    const std::string path = (m_folder / "trace.as").string();
    std::ofstream(path, std::ios::binary)
        << "void main() { for (uint i = 0; i < " << lines
        << "; ++i) Trace(\"trace line \" + i + \"\\n\"); }\n";
    m_engine->SelectScriptFile(path);
    m_finished = false;
    if (!m_engine->ExecuteScript(true))
      return false;
    while (!m_finished)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    m_engine->Reset();
    CTraceDlg *trace = m_windows->GetTraceWindow();
    return trace && trace->Text().ends_with("trace line " + std::to_string(lines - 1) + "\n");
  }

private:
  std::filesystem::path m_folder;
  CStringHistory m_history;
  std::unique_ptr<CKelvanorDoc> m_doc;
  std::unique_ptr<CScriptEngine> m_engine;
  std::unique_ptr<CScriptWindows> m_windows;
  std::unique_ptr<CScriptCommandDispatcher> m_dispatcher;
  std::unique_ptr<CMessagePump> m_pump;
  bool m_initialized = false;
  bool m_finished = false;
};

void TraceLines(benchmark::State &state) {
  const int lines = int(state.range(0));
  CTraceFixture fixture;
  if (!fixture.IsInitialized()) {
    state.SkipWithError("the script engine did not start");
    return;
  }
  for (auto _ : state) {
    if (!fixture.Run(lines)) {
      state.SkipWithError("the run did not trace every line into the window");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(TraceLines)
    ->Name("Trace/Lines")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
