//===- ScriptedElements.h - The scripted-elements object ---------*- C++ -*-===//
//
// CScriptedElements is the one process-wide object behind the scripted
// elements: the user names a script file and switches the feature on; the
// file is compiled into its own module "Scripted Elements" (access mask 1:
// the library only) of the script engine host's engine, and two functions
// with fixed declarations are looked up in it, each with an execution
// context of its own:
//
//   double CalculateNetErrorSummand(double activation, double targetActivation,
//                                   uint outNeuronNum)
//   double CalculateNetError(double errorSum, uint summandCount)
//
// The net error function (training/NetErrorFunction.h) calls them through
// IScriptedElementsPort, which this object implements and
// InstallScriptedElements installs. The settings file keeps the path and
// the switch (Serialize); the compiled state is rebuilt at start-up and
// before every net error evaluation and teach start (PrepareScriptedElements,
// the document's preparer).
//
// Threads: compiling (and releasing) runs on the GUI thread and is refused
// while a think or teach run is active, since it frees the contexts that the
// run's threads call. The calls run on the thread that computes the net
// error (teach, pool and GUI threads), one at a time (the net error
// function's lock). A thread that has run a function cleans up the script
// library's data of the thread when it ends (asThreadCleanup). When a run
// is stopped (a teach run's stop or abort, the program's end, a termination
// signal), a function that has not returned a second after the stop is
// aborted (its call fails), and so is every call after that until the next
// run begins (ResumeCalls): a function that never returns cannot hold the
// run, nor the evaluation of the net error, nor the program's end. The
// window's thread, on which "Evaluate Net Error" runs, bounds its own calls
// (CScriptedCallBound): a call there that has not returned after a second is
// aborted, and so are the thread's later calls of that evaluation. The
// contexts' line callback reads a thread-local and one atomic flag while no
// bound and no stop is pending.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "training/ScriptedElements.h"

#include <angelscript.h>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>
#include <mutex>
#include <vector>

class CArchive;
class CScriptEngine;
class IScriptWindows;

/// The scripted elements (see the file comment).
class CScriptedElements : public CObject, public IScriptedElementsPort {
  KV_DECLARE_SERIAL(CScriptedElements)

public:
  static constexpr int32_t kRecordVersion = 1;
  /// The module the file is compiled into.
  static constexpr const char *kModuleName = "Scripted Elements";
  /// How long a running function may go on after a run's stop.
  static constexpr int64_t kStopGraceMs = 1000;
  /// The message text of a compilation refused during a run.
  static constexpr const char *kRunActiveText =
      "Scripted elements cannot be compiled while a teach or think process is running!\n";

  CScriptedElements();
  /// Releases the functions' contexts.
  ~CScriptedElements() override;
  CScriptedElements(const CScriptedElements &) = delete;
  CScriptedElements &operator=(const CScriptedElements &) = delete;

  /// The record: int32 version 1, the path as an archive string, the enabled
  /// flag as int32 1 or 0. Reading empties the path first; another version
  /// ends the reading there (enabled unchanged); a record that ends early
  /// or fails leaves the path empty and the feature disabled, and the
  /// failure goes no further.
  void Serialize(CArchive &ar) override;

  /// The script engine host whose engine compiles and runs the functions
  /// (null: none; nothing compiles). Releases the bound functions and
  /// discards the module of the host set before. GUI thread.
  void SetHost(CScriptEngine *host);
  CScriptEngine *GetHost() const { return m_host; }
  /// Where a failed compilation is reported (null: nowhere).
  void SetWindows(IScriptWindows *windows) { m_windows = windows; }
  IScriptWindows *GetWindows() const { return m_windows; }

  /// Compiles the file into the module "Scripted Elements" and binds the
  /// functions it defines (a missing one stays unbound; the file still
  /// compiles). The compiler's messages go through the host (its counts and
  /// message text are cleared first) into the message text, which ends with
  /// the counts. On failure nothing is bound. Refused (false, nothing
  /// changed but the message text) while a think or teach run is active.
  bool Compile();
  /// Releases both functions' contexts; no function is bound afterwards.
  void ReleaseFunctions();
  /// The report of the last compilation.
  const std::string &GetMessageText() const { return m_messageText; }
  /// Whether the compiled functions come from the script section (file)
  /// \p normalized (NormalizeScriptSection): breakpoints there never halt,
  /// since the functions run in contexts of their own, without the
  /// debugger. Any thread.
  bool RunsSection(const std::string &normalized) const;

  // IScriptedElementsPort.
  bool IsEnabled() const override { return m_enabled.load(); }
  bool HasSummandFunction() const override { return m_summand.function != nullptr; }
  bool HasNetErrorFunction() const override { return m_netError.function != nullptr; }
  bool CallSummand(double activation, double targetActivation, uint32_t outNeuronNum,
                   double &result) override;
  bool CallNetError(double errorSum, uint32_t summandCount, double &result) override;
  /// Async-signal-safe (atomics and the monotonic clock only).
  void StopRunningCalls() override;
  void ResumeCalls() override;
  uint64_t GetRunningCall() const override { return m_runningCall.load(); }
  std::string GetLastFailure() const override;
  /// The bound is the calling thread's own (thread-local), whichever object
  /// it is set on.
  void BoundCallsOfThisThread(unsigned ms) override;
  bool WasCallOfThisThreadCutShort() const override;

  /// The script file (GUI thread).
  std::string m_path;
  /// Whether the user-defined functions are in use.
  std::atomic<bool> m_enabled{false};

private:
  /// One function of the file: its declaration, the function found for it
  /// and the context that runs it (both null when the file lacks it).
  struct SFunction {
    std::string_view declaration;
    AngelScript::asIScriptFunction *function = nullptr;
    AngelScript::asIScriptContext *context = nullptr;
  };

  /// Runs \p function with the arguments \p setArgs sets; true with the
  /// returned double in \p result when it finished normally.
  template <class SetArgs> bool Call(SFunction &function, SetArgs setArgs, double &result);
  /// The contexts' line callback: aborts a call that outlived a stop or the
  /// bound of its thread.
  void LineCallback(AngelScript::asIScriptContext *context);
  /// Whether a stop is pending and its grace is over: calls are aborted.
  bool IsStopDue() const;

  CScriptEngine *m_host = nullptr;
  IScriptWindows *m_windows = nullptr;
  /// The sections of the compiled functions, normalised (under
  /// m_sectionsMutex).
  mutable std::mutex m_sectionsMutex;
  std::vector<std::string> m_sections;
  std::string m_messageText;
  SFunction m_summand;
  SFunction m_netError;
  /// A stop is pending (until ResumeCalls), and when its grace ends
  /// (steady clock, ms). The deadline is written before the flag is set.
  std::atomic<bool> m_stopping{false};
  std::atomic<int64_t> m_stopDeadlineMs{0};
  /// The number of the last call begun, and of the call that runs (0: none);
  /// see GetRunningCall.
  std::atomic<uint64_t> m_callCount{0};
  std::atomic<uint64_t> m_runningCall{0};
  /// GetLastFailure's text.
  mutable std::mutex m_failureLock;
  std::string m_lastFailure;
};

/// The process-wide object, created on first use.
CScriptedElements &GetScriptedElements();

/// Makes \p host's engine the one of \p elements (null: none) and installs
/// \p elements as the net error function's scripted elements (null host:
/// the null port again).
void InstallScriptedElements(CScriptEngine *host, CScriptedElements &elements = GetScriptedElements());

/// The document's compilation: \p elements compiles; when it does not, its
/// windows' trace window is shown and emptied and "Errors in compiling
/// scripted elements:\n" + the message text + "\n" is written there.
/// \returns whether it compiled.
bool CompileScriptedElements(CScriptedElements &elements);

/// The preparation before an evaluation or a teach start (the document's
/// preparer) and at start-up: compiles when the feature is on and a file is
/// set; true otherwise.
bool PrepareScriptedElements(CScriptedElements &elements = GetScriptedElements());

/// What the OK of the scripted elements' settings dialog did.
enum class EScriptedElementsApply {
  applied,       ///< taken (compiled when switched on)
  compileFailed, ///< taken, but the file did not compile (reported in the trace)
  refused,       ///< a think or teach run is active: nothing changed
};

/// The refusal text of ApplyScriptedElementsSettings.
inline constexpr const char *kScriptedElementsBusyText =
    "Scripted elements cannot be changed while a teach or think process is running!";

/// The settings dialog's OK: while a think or teach run is active nothing
/// changes (its functions may be running); otherwise \p elements' path
/// becomes \p path, it is compiled when \p enabled (CompileScriptedElements)
/// and its switch becomes \p enabled whether or not it compiled.
EScriptedElementsApply ApplyScriptedElementsSettings(CScriptedElements &elements,
                                                     const std::string &path, bool enabled);
