//===- ScriptCommandPost.cpp - Script functions hand commands over --------===//

#include "scripting/commands/ScriptCommandPost.h"

#include "document/KelvanorDoc.h"
#include "training/TeachRunState.h"

// Finds the calling script's host, reads command results back from its slots, and lets StopThink
// and StopTeaching block until a run ends. The idle flag is tested first, so an idle engine yields
// null whatever thread calls.
CScriptEngine *GetRunningScriptHost() {
  if (g_scriptIdle.load())
    return nullptr;
  return CScriptEngine::GetCallingHost();
}

bool BoolResult(CScriptEngine &host) {
  bool value = false;
  host.GetBoolArg(0, value);
  return value;
}

int32_t IntResult(CScriptEngine &host, int index) {
  int32_t value = 0;
  host.GetIntArg(index, value);
  return value;
}

uint32_t UIntResult(CScriptEngine &host) {
  uint32_t value = 0;
  host.GetUIntArg(0, value);
  return value;
}

std::string StringResult(CScriptEngine &host) {
  std::string value;
  host.GetStringArg(0, value);
  return value;
}

double DoubleResult(CScriptEngine &host) {
  double value = 0.0;
  host.GetDoubleArg(0, value);
  return value;
}

bool ScriptRunIsActive(CScriptEngine &host) {
  if (CKelvanorDoc::IsThinking() || CKelvanorDoc::IsTeaching())
    return true;
  CKelvanorDoc *doc = host.GetDocument();
  return doc && doc->HasRunEndPending();
}

void WaitForRunEnd(int code) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return;
  bool active = false;
  {
    // The check and the mark share one lock hold, and the lock is released before the blocking
    // post so other threads can take it during the wait.
    std::lock_guard<CCriticalSection> guard(host->GetRunLock());
    active = ScriptRunIsActive(*host);
    host->SetWaitingForRunEnd(active);
  }
  if (!active)
    return;
  host->SetPendingCommand(code);
  host->PostCommandAndWait(false);
  std::lock_guard<CCriticalSection> guard(host->GetRunLock());
  host->SetWaitingForRunEnd(false);
  // This wait posts without resetting the event first, so a completion left signalled here would
  // end the next such wait at once.
  host->ResetCompletion();
}
