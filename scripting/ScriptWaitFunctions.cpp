//===- ScriptWaitFunctions.cpp - Waiting, time, programs and run state ----===//

#include "scripting/ScriptWaitFunctions.h"

#include "core/LaunchProgram.h"
#include "document/KelvanorDoc.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptAppHandles.h"
#include "scripting/ScriptEngine.h"
#include "scripting/commands/ScriptCommandPost.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <mutex>

using namespace AngelScript;

namespace {

/// The slice in which the waits for a program look at the completion event.
constexpr int kAppWaitSliceMs = 10;

/// The text of the script exception of TimeToString.
constexpr const char *kInvalidTimeText = "Invalid argument: the time cannot be converted";

//===----------------------------------------------------------------------===//
// Pauses and run state
//===----------------------------------------------------------------------===//

void ScriptSleep(uint32_t timeMs) {
  // The result is dropped, so the script cannot tell a pause that ended early from a full one.
  // Without a running host there is nothing to wait on and the call returns at once.
  if (CScriptEngine *host = GetRunningScriptHost())
    host->WaitForCompletion(timeMs);
}

void ScriptSleepExec() {
  if (CScriptEngine *host = GetRunningScriptHost())
    WaitForRunIdle(*host, INFINITE);
}

bool ScriptSleepExecFor(uint32_t maxTimeMs) {
  CScriptEngine *host = GetRunningScriptHost();
  // Having no host counts as idle, so the script gets true without waiting.
  return !host || WaitForRunIdle(*host, maxTimeMs);
}

bool ScriptIsTeaching() { return CKelvanorDoc::IsTeaching(); }
bool ScriptIsThinking() { return CKelvanorDoc::IsThinking(); }

int32_t ScriptGetLastTeachResult() {
  CKelvanorDoc *doc = CScriptEngine::GetCallingDocument();
  // Without a calling document the result is 0, the same value a document may return itself.
  return doc ? doc->GetLastTeachResult() : 0;
}

bool ScriptIsTimerExpired() {
  CScriptEngine *host = CScriptEngine::GetCallingHost();
  return host && host->IsTimerExpired();
}

//===----------------------------------------------------------------------===//
// Time
//===----------------------------------------------------------------------===//

int32_t ScriptNow() {
  // The count is taken in whole seconds and only its low 32 bits are kept, since the script's int
  // has 32. A count of 2147483647 passes unchanged, while 2147483648 becomes -2147483648, which
  // FormatTimeForScript refuses.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return int32_t(uint32_t(uint64_t(seconds) & 0xFFFFFFFFu));
}

void ScriptTimeToString(int32_t time, std::string &text) {
  if (FormatTimeForScript(time, text))
    return;
  // SetException only marks the context; control comes back here, and the script stops once this
  // function has returned. The text is left as it was.
  if (asIScriptContext *context = asGetActiveContext())
    context->SetException(kInvalidTimeText);
}

//===----------------------------------------------------------------------===//
// Other programs
//===----------------------------------------------------------------------===//

bool ScriptShellExecute(const std::string &operation, const std::string &fileName,
                        const std::string &params) {
  std::string verb = operation;
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(verb.begin(), verb.end(), verb.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  // The comparison ignores case, so "Open" and "" go on to the launch, while "print" gives false
  // and starts nothing.
  if (!verb.empty() && verb != "open")
    return false;
  return LaunchExternalProgram(fileName, params);
}

uint64_t ScriptStartApp(const std::string &fileName, const std::string &params) {
  return GetScriptAppHandles().Start(fileName, params);
}

bool ScriptIsAppRunning(uint64_t handle) { return GetScriptAppHandles().IsRunning(handle); }

bool ScriptGetAppExitCode(uint64_t handle, uint32_t &exitCode) {
  exitCode = 0; // what a failed query leaves
  uint32_t code = 0;
  if (!GetScriptAppHandles().QueryExitCode(handle, code))
    return false;
  exitCode = code;
  // For a program that still runs the script gets false, yet exitCode then holds kStillActive
  // rather than 0.
  return code != CScriptAppHandles::kStillActive;
}

bool ScriptTerminateApp(uint64_t handle, uint32_t exitCode) {
  return GetScriptAppHandles().Terminate(handle, exitCode);
}

/// Waits until \p handle's program ends (true), the completion event is set
/// (false) or \p timeoutMs pass (false; INFINITE: no limit).
bool WaitForApp(uint64_t handle, unsigned timeoutMs) {
  CScriptAppHandles &handles = GetScriptAppHandles();
  CScriptEngine *host = GetRunningScriptHost();
  // The steady clock keeps the limit independent of changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int slice = kAppWaitSliceMs;
    if (timeoutMs != INFINITE) {
      const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      // Once the time is up, one last look without waiting decides, so a program that ended just
      // now still gives true. A limit of 0 comes here on the first pass and is a plain poll.
      if (passed >= int64_t(timeoutMs))
        return handles.WaitForExit(handle, 0);
      // The last slice is cut to the time left: with a limit of 25 ms and no delays, the slices
      // are 10, 10 and 5.
      slice = int(std::min<int64_t>(slice, int64_t(timeoutMs) - passed));
    }
    // The program's end is looked at before the event, so true wins when both have happened.
    if (handles.WaitForExit(handle, slice))
      return true;
    // A zero timeout only polls, so the event is noticed about one slice late at most. Without a
    // host, only the program's end or the time limit leaves the loop.
    if (host && host->WaitForCompletion(0))
      return false;
  }
}

void ScriptSleepAppExit(uint64_t handle) {
  if (GetScriptAppHandles().IsRunning(handle))
    WaitForApp(handle, INFINITE);
}

bool ScriptSleepAppExitFor(uint64_t handle, uint32_t maxTimeMs) {
  CScriptAppHandles &handles = GetScriptAppHandles();
  if (!handles.IsRunning(handle)) {
    // A program that has ended: true; a handle that names no program: false.
    uint32_t code = 0;
    return handles.QueryExitCode(handle, code);
  }
  return WaitForApp(handle, maxTimeMs);
}

} // namespace

bool WaitForRunIdle(CScriptEngine &host, unsigned timeoutMs) {
  bool active = false;
  {
    // The state is read and the waiting flag set under one lock, so a run end reported under that
    // lock cannot fall between them and go unnoticed.
    std::lock_guard<CCriticalSection> guard(host.GetRunLock());
    active = ScriptRunIsActive(host);
    host.SetWaitingForRunEnd(active);
  }
  if (!active)
    return true;
  // The wait is made with the lock released; holding it would block a thread that needs it to
  // report the run's end.
  const bool signalled = host.WaitForCompletion(timeoutMs);
  // A notice that came between the time-out and here is dropped with it.
  std::lock_guard<CCriticalSection> guard(host.GetRunLock());
  // The flag is cleared before the event is reset, both under the lock, so a notifier that checks
  // the flag there cannot signal again after the reset.
  host.SetWaitingForRunEnd(false);
  host.ResetCompletion();
  return signalled;
}

bool FormatTimeForScript(int32_t time, std::string &text) {
  // On refusal the caller's text is not touched.
  if (time < 0)
    return false;
  text = FormatScriptTime(time);
  return true;
}

void RegisterScriptWaitFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Binding in a single stage keeps each declaration from being registered twice. ETeachResult
  // must already be known to the engine by then, as a declaration below returns it.
  if (stage != EScriptApiStage::functions)
    return;
  registrar.BindApiFunction(ScriptApiCode("void Sleep(uint timeMs)"), asFUNCTION(ScriptSleep));
  registrar.BindApiFunction(ScriptApiCode("void SleepExec()"), asFUNCTION(ScriptSleepExec));
  // The script sees two overloads of one name, but the C++ functions have different names because
  // asFUNCTION cannot choose between overloads.
  registrar.BindApiFunction(ScriptApiCode("bool SleepExec(uint maxTimeMs)"),
                            asFUNCTION(ScriptSleepExecFor));
  registrar.BindApiFunction(ScriptApiCode("bool IsTeaching()"), asFUNCTION(ScriptIsTeaching));
  registrar.BindApiFunction(ScriptApiCode("bool IsThinking()"), asFUNCTION(ScriptIsThinking));
  // Script enums are 32-bit integers, which is why the bound function returns int32_t.
  registrar.BindApiFunction(ScriptApiCode("ETeachResult GetLastTeachResult()"),
                            asFUNCTION(ScriptGetLastTeachResult));
  registrar.BindApiFunction(
      ScriptApiCode("bool ShellExecute(const string &in operation, const string &in fileName, "
                    "const string &in params)"),
      asFUNCTION(ScriptShellExecute));
  registrar.BindApiFunction(
      ScriptApiCode("uint64 StartApp(const string &in fileName, const string &in params)"),
      asFUNCTION(ScriptStartApp));
  registrar.BindApiFunction(ScriptApiCode("bool IsAppRunning(uint64 appHandle)"),
                            asFUNCTION(ScriptIsAppRunning));
  // An &out argument reaches the function as a reference to a temporary, which the engine assigns
  // to the script's variable after the return.
  registrar.BindApiFunction(ScriptApiCode("bool GetAppExitCode(uint64 appHandle, uint &out exitCode)"),
                            asFUNCTION(ScriptGetAppExitCode));
  registrar.BindApiFunction(ScriptApiCode("bool TerminateApp(uint64 appHandle, uint exitCode)"),
                            asFUNCTION(ScriptTerminateApp));
  registrar.BindApiFunction(ScriptApiCode("void SleepAppExit(uint64 appHandle)"),
                            asFUNCTION(ScriptSleepAppExit));
  registrar.BindApiFunction(ScriptApiCode("bool SleepAppExit(uint64 appHandle, uint maxTimeMs)"),
                            asFUNCTION(ScriptSleepAppExitFor));
  registrar.BindApiFunction(ScriptApiCode("bool IsTimerExpired()"), asFUNCTION(ScriptIsTimerExpired));
  registrar.BindApiFunction(ScriptApiCode("int Now()"), asFUNCTION(ScriptNow));
  registrar.BindApiFunction(ScriptApiCode("void TimeToString(int time, string &out timeStr)"),
                            asFUNCTION(ScriptTimeToString));
}
