//===- ScriptControlCommands.cpp - Script control, trace and timer --------===//

#include "scripting/commands/ScriptControlCommands.h"

#include "core/Delay.h"
#include "document/KelvanorDoc.h"
#include "lessons/LessonEditor.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptWindows.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <limits>
#include <string>

using namespace AngelScript;

namespace {

constexpr int kStopThink = ScriptApiCode("void StopThink()");
constexpr int kStopTeaching = ScriptApiCode("void StopTeaching()");
constexpr int kExitKelvanor = ScriptApiCode("void ExitKelvanor()");
constexpr int kStartTimer = ScriptApiCode("void StartTimer(uint timeMs)");
constexpr int kTrace = ScriptApiCode("void Trace(const string &in text)");
constexpr int kClearTraceWin = ScriptApiCode("void ClearTraceWin()");
constexpr int kShowTraceWin = ScriptApiCode("void ShowTraceWin(bool show)");
constexpr int kSuspendScript = ScriptApiCode("void SuspendScript()");
constexpr int kAbortScript = ScriptApiCode("void AbortScript()");

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

void ScriptStopThink() { WaitForRunEnd(kStopThink); }
void ScriptStopTeaching() { WaitForRunEnd(kStopTeaching); }
void ScriptExitKelvanor() { PostScriptCommand(kExitKelvanor); }

void ScriptStartTimer(uint32_t timeMs) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host || timeMs == 0)
    return;
  host->SetTimerExpired(false);
  PostScriptCommand(kStartTimer, timeMs);
}

void ScriptTrace(const std::string &text) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return;
  // A debugged run's trace goes to the debugger program from here, in step
  // with its halts (this thread sends them too); the window takes its lines
  // in batches without the script waiting for it (see QueueTrace).
  host->SendDebuggerTrace(text);
  host->QueueTrace(text);
}
void ScriptClearTraceWin() { PostScriptCommand(kClearTraceWin); }
void ScriptShowTraceWin(bool show) { PostScriptCommand(kShowTraceWin, show); }
void ScriptSuspendScript() { PostScriptCommand(kSuspendScript); }
void ScriptAbortScript() { PostScriptCommand(kAbortScript); }

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

void StopThink(CScriptCommandDispatcher &d) {
  if (CKelvanorDoc::IsThinking())
    d.Doc().StopThink();
}

void StopTeaching(CScriptCommandDispatcher &d) {
  if (CKelvanorDoc::IsTeaching())
    d.Doc().StopTeacher();
}

void ExitKelvanor(CScriptCommandDispatcher &d) {
  // Nothing asks anything on the way out. The think and teach runs stop
  // first: one still going would change the net after this. A run that
  // failed (ExitKelvanor from its OnAbortScript) ends the program as failed.
  CKelvanorDoc &doc = d.Doc();
  CScriptEngine &engine = d.Engine();
  doc.EndWithoutQuestions(engine.IsRunFailed() ? 1 : 0);
  doc.StopAllRuns();
  doc.SetModifiedFlag(false);
  engine.AbortScript(SAR_USER, std::string());
  if (CScriptRunCommands *runs = d.Runs())
    runs->OnScriptFinished(engine.GetRunResult(), true);
  doc.GetChannel().Post(WM_CLOSE);
}

void StartTimer(CScriptCommandDispatcher &d) {
  d.Timer().Start(ScriptTimerDelay(d.UIntArg(0)));
  // An expiry of the wait this one replaced was delivered before this
  // command (the channel keeps the order): it does not count.
  d.Engine().SetTimerExpired(false);
}

void ShowTrace(CScriptCommandDispatcher &d) {
  if (IScriptWindows *windows = d.Windows())
    windows->ShowTraceWindow(false);
}

void Trace(CScriptCommandDispatcher &d) {
  const std::string text = d.StringArg(0);
  ShowTrace(d);
  if (IScriptWindows *windows = d.Windows())
    windows->AppendTrace(text);
  d.SendDebuggerTrace(text);
}

void ClearTraceWin(CScriptCommandDispatcher &d) {
  ShowTrace(d);
  if (IScriptWindows *windows = d.Windows())
    windows->ClearTrace();
}

void ShowTraceWin(CScriptCommandDispatcher &d) {
  if (d.BoolArg(0))
    ShowTrace(d);
  else
    d.CommandWindows().HideTraceWindow();
}

void SuspendScript(CScriptCommandDispatcher &d) {
  if (g_scriptIdle.load())
    return;
  // Nobody would resume an unattended run: it goes on, as its boxes are
  // answered, with a note.
  if (d.PassOver("the pause of SuspendScript", "Resume"))
    return;
  d.Engine().SuspendScript();
  CLessonEditor &editor = d.Doc().LessonEditor();
  if (!editor.IsUpdateEnabled())
    editor.EnableUpdate(true);
}

void AbortScript(CScriptCommandDispatcher &d) {
  if (!g_scriptIdle.load())
    d.Engine().AbortScript(SAR_USER, kScriptAbortCommandText);
}

} // namespace

int32_t ScriptTimerDelay(uint32_t timeMs) {
  return int32_t(std::min<uint32_t>(timeMs, uint32_t(std::numeric_limits<int32_t>::max())));
}

void RegisterScriptControlFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  registrar.BindApiFunction(kStopThink, asFUNCTION(ScriptStopThink));
  registrar.BindApiFunction(kStopTeaching, asFUNCTION(ScriptStopTeaching));
  registrar.BindApiFunction(kExitKelvanor, asFUNCTION(ScriptExitKelvanor));
  registrar.BindApiFunction(kStartTimer, asFUNCTION(ScriptStartTimer));
  registrar.BindApiFunction(kTrace, asFUNCTION(ScriptTrace));
  registrar.BindApiFunction(kClearTraceWin, asFUNCTION(ScriptClearTraceWin));
  registrar.BindApiFunction(kShowTraceWin, asFUNCTION(ScriptShowTraceWin));
  registrar.BindApiFunction(kSuspendScript, asFUNCTION(ScriptSuspendScript));
  registrar.BindApiFunction(kAbortScript, asFUNCTION(ScriptAbortScript));
}

void AddScriptControlCommands(CScriptCommandTable &table) {
  table.Add(kStopThink, StopThink, EScriptCommandEnd::runEnd);
  table.Add(kStopTeaching, StopTeaching, EScriptCommandEnd::runEnd);
  table.Add(kExitKelvanor, ExitKelvanor, EScriptCommandEnd::none);
  table.Add(kStartTimer, StartTimer);
  table.Add(kTrace, Trace);
  table.Add(kClearTraceWin, ClearTraceWin);
  table.Add(kShowTraceWin, ShowTraceWin);
  table.Add(kSuspendScript, SuspendScript);
  table.Add(kAbortScript, AbortScript);
}
