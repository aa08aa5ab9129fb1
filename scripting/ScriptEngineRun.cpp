//===- ScriptEngineRun.cpp - The script thread ----------------------------===//
//
// The script thread executes the prepared context until the run ends, pauses
// while the run is suspended, runs OnAbortScript once after the first abort,
// and at its end discards the module and posts WM_APP_SCRIPT_FINISHED with
// the run result and the run's number.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptEngine.h"

#include "platform/AppMessages.h"
#include "scripting/ScriptDebugHooks.h"
#include "training/System.h"
#include "training/TeachRunState.h"

using namespace AngelScript;

void CScriptEngine::ScriptThreadProc(uint64_t runNumber) {
  m_scriptThreadId.store(std::this_thread::get_id());
  g_scriptIdle.store(false);
  const CStandbySuppressionScope standby(SA_SCRIPT);

  if (InitializeGlobals())
    RunLoop();

  m_userSuspended.store(false);
  m_suspendRequested.store(false);
  if (m_debugging.load() && m_debugHooks)
    m_debugHooks->EndSession();
  if (m_context)
    m_context->Unprepare(); // releases what the ended run still holds

  std::lock_guard<CCriticalSection> guard(m_runLock);
  if (asIScriptModule *module = m_engine->GetModule(kModuleName, asGM_ONLY_IF_EXISTS))
    module->Discard();
  asThreadCleanup();
  m_scriptThreadId.store(std::thread::id());
  g_scriptIdle.store(true);
  m_channel->Post(WM_APP_SCRIPT_FINISHED, m_runResult.load(), intptr_t(runNumber));
}

bool CScriptEngine::InitializeGlobals() {
  asIScriptModule *module = m_engine->GetModule(kModuleName, asGM_ONLY_IF_EXISTS);
  if (!module) {
    m_runResult.store(SR_UNEXPECTED);
    return false;
  }
  const size_t before = GetMessageText().size();
  if (module->ResetGlobalVars(nullptr) >= 0)
    return true;
  // An initialiser failed: the engine has written which one and why. The
  // script does not run on half-initialised globals.
  const std::string report = GetMessageText().substr(before);
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    m_details += report;
  }
  m_runResult.store(SR_EXCEPTION);
  return false;
}

void CScriptEngine::RunLoop() {
  bool abortedByCommand = false;
  for (;;) {
    m_userSuspended.store(false);
    m_pendingCommand.store(kNoScriptCommand);
    if (!m_context) {
      m_stopRequest.store(true);
      return;
    }
    const int state = m_context->Execute();
    switch (state) {
    case asEXECUTION_FINISHED:
      if (m_abortHandled.load())
        m_runResult.store(abortedByCommand ? SR_COMMAND_ABORT : SR_USER_ABORT);
      else
        m_runResult.store(SR_OK);
      m_stopRequest.store(true);
      return;

    case asEXECUTION_SUSPENDED:
      if (m_suspendRequested.exchange(false))
        m_userSuspended.store(true);
      WaitForCompletion(INFINITE);
      if (m_stopRequest.load() || m_runResult.load() != SR_OK) {
        RecordAbortPosition();
        return;
      }
      break; // executing again resumes the script

    case asEXECUTION_ABORTED: {
      RecordAbortPosition();
      asIScriptFunction *handler = m_abortFunction.load();
      if (!m_abortHandled.load() && handler && m_context->Prepare(handler) >= 0) {
        abortedByCommand = m_runResult.load() == SR_COMMAND_ABORT;
        m_handlingFailure.store(abortedByCommand);
        m_runResult.store(SR_OK);
        m_abortHandled.store(true);
      } else {
        int expected = SR_OK;
        m_runResult.compare_exchange_strong(expected, SR_USER_ABORT);
        m_abortHandled.store(true);
      }
      if (m_stopRequest.load() || m_runResult.load() != SR_OK)
        return;
      break; // executes OnAbortScript
    }

    case asEXECUTION_EXCEPTION:
      AppendExceptionText();
      m_runResult.store(SR_EXCEPTION);
      return;

    case asERROR:
      m_runResult.store(SR_LIBRARY_ERROR);
      m_stopRequest.store(true);
      return;

    default:
      m_runResult.store(SR_UNEXPECTED);
      m_stopRequest.store(true);
      return;
    }
  }
}

void CScriptEngine::RecordAbortPosition() {
  // Kept by the wait that the abort ended (KeepAbortPositionOfCall): that
  // is the line that ran; the context has gone on behind the call since.
  if (m_abortPositionKept.exchange(false))
    return;
  int column = 0;
  const char *section = nullptr;
  const int line = m_context->GetLineNumber(0, &column, &section);
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    m_abortSection = section ? section : "";
  }
  m_abortLine.store(line);
  m_abortColumn.store(column);
}

void CScriptEngine::AppendExceptionText() {
  int column = 0;
  const char *section = nullptr;
  const int line = m_context->GetExceptionLineNumber(&column, &section);
  asIScriptFunction *function = m_context->GetExceptionFunction();
  const char *declaration = function ? function->GetDeclaration(true, false, false) : nullptr;
  if (function && function->GetScriptSectionName())
    section = function->GetScriptSectionName();
  const char *exception = m_context->GetExceptionString();

  std::string report = "\nFunction: ";
  report += declaration ? declaration : "";
  report += "\n";
  report += section ? section : "";
  report += " (" + std::to_string(line) + ", " + std::to_string(column) + ") : EXCEPTION : ";
  report += exception ? exception : "";
  report += "\n";

  std::lock_guard<std::mutex> guard(m_textMutex);
  m_details += report;
}
