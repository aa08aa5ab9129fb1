//===- ScriptApiSweep.cpp - Every script function with extreme arguments --===//
//
// The script API sweep (script_api_sweep): every function, method, factory
// and property the script engine has registered, called with the argument
// table's values one argument at a time (ScriptSweepCases.h), and every
// type made three million times. The cases run in the main program as it
// starts (SweepProgram.h), as scripts of the Scripting menu, a batch of
// cases a script, each case in a try block of its own behind a call of
// SweepCase(n) that tells the progress file which case begins.
//
// A case passes when it returns, fails with a script error, or ends the run
// with a reason (a failed command). It fails when the worker dies (a crash,
// a sanitizer's report, an abort), when it changes a file outside the
// scratch folder, or when it is still running after its time bound and does
// not end when the run is aborted as a user aborts it. A case that waits
// until the abort (a pause of the largest length) is listed among the
// waits. A case that ends the run goes on with the next case in a new run;
// one that closes the main window, in a new worker.
//
// Usage: script_api_sweep [--short] [--seed=N] [--filter=TEXT]
//        [--expected=FILE] [--case-ms=N] [--scratch=DIR] [--keep] [--list]
//
//===----------------------------------------------------------------------===//

#include "fuzz/sweeps/ScriptSweepCases.h"
#include "fuzz/sweeps/SweepDriver.h"
#include "fuzz/sweeps/SweepFileGuard.h"
#include "fuzz/sweeps/SweepProgram.h"

#include "app/frame/MainFrameWiring.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "training/TeachRunState.h"

#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <limits.h>
#include <map>
#include <memory>
#include <set>

using namespace AngelScript;

namespace {

using namespace sweep;

/// Cases in one script.
constexpr size_t kBatchSize = 40;
/// How long an aborted run may take to end.
constexpr int kAbortBoundMs = 15000;

// What the script thread's SweepCase shares with the window's thread.
std::unique_ptr<CProgress> g_progress;
std::vector<SScriptCase> g_cases;
std::string g_scratch;
std::atomic<size_t> g_current{SIZE_MAX};
std::atomic<int64_t> g_caseStartMs{0};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Reports the files changed outside the scratch folder as faults of the
/// current case.
void ReportViolations() {
  const size_t current = g_current.load();
  for (const std::string &violation : TakeViolations())
    g_progress->Fault(current, "changed a file outside the scratch folder: " + violation);
}

void SweepCaseNative(unsigned number) {
  ReportViolations();
  g_current.store(number);
  g_caseStartMs.store(NowMs());
  g_progress->Case(number, number < g_cases.size() ? g_cases[number].label : std::string());
}

std::string SweepTextNative(unsigned index) { return SweepText(index, g_scratch); }

void RegisterSweepPart(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  asIScriptEngine &engine = registrar.GetEngine();
  registrar.Check(engine.RegisterGlobalFunction("void SweepCase(uint number)", asFUNCTION(SweepCaseNative),
                                                asCALL_CDECL),
                  "SweepCase");
  registrar.Check(engine.RegisterGlobalFunction("string SweepText(uint index)", asFUNCTION(SweepTextNative),
                                                asCALL_CDECL),
                  "SweepText");
}

std::string ScriptOf(const std::vector<size_t> &numbers) {
  std::string text = "void main()\n{\n";
  for (size_t number : numbers) {
    text += "  SweepCase(" + std::to_string(number) + ");\n";
    text += "  try " + g_cases[number].statement + " catch {}\n";
  }
  return text + "}\n";
}

/// Whether \p text builds (in a module of its own, on the window's thread
/// while no script runs).
bool Builds(const std::string &text) {
  CScriptEngine &host = GetScriptEngine();
  asIScriptModule *module = host.GetEngine()->GetModule("SweepCheck", asGM_ALWAYS_CREATE);
  // As the host's module, it sees the library and the program's API.
  module->SetAccessMask(0xFFFFFFFF);
  const bool built = module->AddScriptSection("sweep", text.c_str(), text.size()) >= 0 && module->Build() >= 0;
  module->Discard();
  host.ClearMessages();
  return built;
}

/// The worker: the program, then the cases from options.from on.
class CScriptWorker {
public:
  CScriptWorker(const SSweepOptions &options, CSweepProgram &program)
      : m_options(options), m_program(program) {}

  int Run();

private:
  /// Runs the cases \p numbers as one script. \returns the last case that
  /// began (SIZE_MAX: none), or false in \p goOn when the worker must end.
  size_t RunBatch(const std::vector<size_t> &numbers, bool &goOn);
  unsigned BoundOf(size_t number) const {
    return g_cases[number].scale ? 20 * m_options.caseBoundMs : m_options.caseBoundMs;
  }

  const SSweepOptions &m_options;
  CSweepProgram &m_program;
  int m_batch = 0;
  std::vector<std::string> m_unbuilt;
};

size_t CScriptWorker::RunBatch(const std::vector<size_t> &numbers, bool &goOn) {
  goOn = true;
  MakeSweepFiles(g_scratch);
  const std::string path = g_scratch + "/work/sweep-" + std::to_string(++m_batch % 4) + ".as";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << ScriptOf(numbers);
  g_current.store(SIZE_MAX);
  CScriptEngine &host = GetScriptEngine();
  CScriptRunCommands &runs = m_program.Wiring().ScriptRuns();
  m_program.Boxes().SetButton(int(numbers.front()));
  if (!runs.ExecuteScript(path)) {
    g_progress->Fault(numbers.front(), "the batch's script did not start: " + host.GetMessageText());
    return numbers.back();
  }
  const uint64_t run = host.GetRunNumber();
  QElapsedTimer held;
  while (!g_scriptIdle.load() || runs.GetHandledRun() < run) {
    held.start();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (held.elapsed() > m_options.caseBoundMs)
      g_progress->Fault(g_current.load(), "held the window's thread for " + std::to_string(held.elapsed()) +
                                              " ms");
    if (g_scriptIdle.load())
      continue;
    if (!m_program.IsRunning()) {
      // The case closed the main window (ExitKelvanor): the program would
      // end here. The run ends, and a new worker goes on.
      host.AbortScript(SAR_USER, "The main window closed");
      QElapsedTimer ending;
      ending.start();
      while (!g_scriptIdle.load() && ending.elapsed() < kAbortBoundMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
      goOn = false;
      return g_current.load();
    }
    const size_t current = g_current.load();
    if (current == SIZE_MAX || NowMs() - g_caseStartMs.load() <= int64_t(BoundOf(current)))
      continue;
    // Over its time: aborted as a user aborts a run.
    host.AbortScript(SAR_USER, "The sweep's case took longer than its bound");
    QElapsedTimer aborting;
    aborting.start();
    while ((!g_scriptIdle.load() || runs.GetHandledRun() < run) && aborting.elapsed() < kAbortBoundMs)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!g_scriptIdle.load()) {
      g_progress->Fault(current, "still running " + std::to_string(BoundOf(current) / 1000) +
                                     " s after it began, and did not end when the run was aborted");
      goOn = false;
      return current;
    }
    g_progress->Note("wait: ran over " + std::to_string(BoundOf(current) / 1000) +
                     " s until aborted: " + g_cases[current].label);
  }
  ReportViolations();
  if (!m_program.IsRunning())
    goOn = false;
  return g_current.load();
}

int CScriptWorker::Run() {
  size_t next = m_options.from;
  while (next < g_cases.size() && !m_options.filter.empty() &&
         g_cases[next].label.find(m_options.filter) == std::string::npos)
    ++next;
  while (next < g_cases.size()) {
    std::vector<size_t> numbers;
    size_t end = next;
    while (end < g_cases.size() && numbers.size() < kBatchSize) {
      const SScriptCase &candidate = g_cases[end];
      if (!m_options.filter.empty() && candidate.label.find(m_options.filter) == std::string::npos) {
        ++end;
        continue;
      }
      // A scale case runs alone.
      if (candidate.scale && !numbers.empty())
        break;
      numbers.push_back(end++);
      if (candidate.scale)
        break;
    }
    if (numbers.empty())
      break;
    if (!Builds(ScriptOf(numbers))) {
      std::vector<size_t> built;
      for (size_t number : numbers) {
        if (Builds(ScriptOf({number})))
          built.push_back(number);
        else
          g_progress->Note("not built: " + g_cases[number].label + " :: " + g_cases[number].statement);
      }
      numbers = built;
      if (numbers.empty()) {
        next = end;
        continue;
      }
    }
    bool goOn = true;
    const size_t last = RunBatch(numbers, goOn);
    if (!goOn) {
      // The window closed (ExitKelvanor) or a run was left behind: a new
      // worker goes on after the last case that began.
      g_progress->Restart();
      return 0;
    }
    if (last == SIZE_MAX || last >= numbers.back())
      next = end;
    else
      next = last + 1;
  }
  g_progress->Done();
  return 0;
}

/// The counts of the summary.
void NoteCounts(const std::vector<SScriptCase> &all, const std::vector<SScriptCase> &run) {
  std::set<std::string> callables;
  std::map<std::string, size_t> kinds;
  size_t scale = 0;
  for (const SScriptCase &c : run) {
    if (c.scale) {
      ++scale;
      continue;
    }
    callables.insert(c.callable);
  }
  std::set<std::string> allCallables;
  for (const SScriptCase &c : all)
    if (!c.scale)
      allCallables.insert(c.callable);
  g_progress->Note(std::to_string(callables.size()) + " of " + std::to_string(allCallables.size()) +
                   " registered functions, methods, constructors and properties swept; " +
                   std::to_string(run.size() - scale) + " argument cases (of " +
                   std::to_string(all.size()) + "), " + std::to_string(scale) + " scale cases");
}

int RunWorker(const SSweepOptions &options, int argc, char **argv) {
  g_scratch = options.scratch;
  EnterScratch(g_scratch);
  MakeSweepFiles(g_scratch);
  g_progress = std::make_unique<CProgress>(options.progress);
  GuardFiles(g_scratch);
  QApplication qtApp(argc, argv);
  CSweepProgram program(RegisterSweepPart);
  if (!program.IsRunning()) {
    std::cerr << "script_api_sweep: the program did not start\n";
    return 2;
  }
  asIScriptEngine &engine = *GetScriptEngine().GetEngine();
  const std::vector<SScriptCase> all = MakeScriptCases(engine);
  const std::vector<SScriptCase> scale = MakeScaleCases(engine);
  if (options.shortForm) {
    g_cases = SampleCases(all, scale, options.seed);
  } else {
    g_cases = all;
    g_cases.insert(g_cases.end(), scale.begin(), scale.end());
  }
  if (options.list) {
    for (size_t i = 0; i < g_cases.size(); ++i)
      std::cout << i << "\t" << g_cases[i].label << "\n\t" << g_cases[i].statement << "\n";
    return 0;
  }
  if (options.from == 0) {
    std::vector<SScriptCase> everything = all;
    everything.insert(everything.end(), scale.begin(), scale.end());
    NoteCounts(everything, g_cases);
  }
  CScriptWorker worker(options, program);
  const int status = worker.Run();
  // What the last case left (a stuck thread, an open window) is not waited
  // for: the progress file has everything.
  std::cout.flush();
  ::_exit(status);
}

} // namespace

int main(int argc, char **argv) {
  SSweepOptions options;
  if (!ParseOptions(argc, argv, options))
    return 2;
  if (options.worker || options.list) {
    if (options.scratch.empty()) {
      char pattern[] = "/tmp/kv_script_api_sweep_XXXXXX";
      options.scratch = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    return RunWorker(options, argc, argv);
  }
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return 2;
  self[length] = '\0';
  return RunDriver("script_api_sweep", self, options);
}
