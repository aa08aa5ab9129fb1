//===- ScriptCommandDispatcher.cpp - Script commands on the GUI thread ----===//

#include "scripting/commands/ScriptCommandDispatcher.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "platform/MemoryFit.h"
#include "platform/MessageChannel.h"
#include "platform/UiService.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptWindows.h"
#include "scripting/commands/ScriptRunControlCommands.h"

#include <new>
#include <string>

CScriptCommandDispatcher::CScriptCommandDispatcher(CKelvanorDoc &doc, CScriptEngine &engine,
                                                   std::span<const ScriptCommandFamily> families)
    : m_doc(doc), m_engine(engine) {
  for (ScriptCommandFamily family : families)
    family(m_table);
  CScriptEngine *host = &engine;
  m_doc.SetRunIdleNotifier([host] {
    ReleaseHeldScriptLesson();
    host->NotifyRunIdle();
  });
  // A teacher that grows or prunes the net keeps the script's neuron
  // snapshots away from the neurons it frees, and up to date.
  CKelvanorDoc *document = &m_doc;
  m_doc.SetTeachStructureHooks(
      {[host](const std::vector<CNeuron *> &neurons) { host->ForgetNeurons(neurons); },
       [host, document] {
         if (document->Net().IsStructureValid())
           host->UpdateNeuronLists();
       }});
}

CScriptCommandDispatcher::~CScriptCommandDispatcher() {
  m_doc.SetTeachStructureHooks({});
  m_doc.SetRunIdleNotifier({});
  ReleaseHeldScriptLesson();
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

void CScriptCommandDispatcher::OnScriptCommandMessage(const SAppMessage &message) {
  // What a script asks is the script's (it answers itself while nobody
  // watches the run), also inside a box of the person's own command.
  const CQuestionOriginScope origin(EQuestionOrigin::program);
  const int code = int(message.wParam);
  const intptr_t sequence = message.lParam;
  const SScriptCommandRow *row = m_table.Find(code);
  if (row && row->end == EScriptCommandEnd::runEnd) {
    // A stop that the run asked for is carried out even when the wait for
    // the run's end is over already.
    if (!m_engine.IsCommandOfCurrentRun(sequence))
      return;
    const bool awaited = m_engine.BeginCommand(sequence);
    RunCommand(code);
    if (awaited)
      m_engine.EndCommand(sequence, false);
    return;
  }
  if (!m_engine.BeginCommand(sequence))
    return; // nobody waits for it any more
  const bool common = RunCommand(code) == EScriptCommandEnd::common;
  if (common)
    BeginCommonEnd();
  m_engine.EndCommand(sequence, common);
  if (common)
    FinishCommonEnd();
}

void CScriptCommandDispatcher::ExecuteScriptCommand(int code) {
  if (RunCommand(code) != EScriptCommandEnd::common)
    return;
  BeginCommonEnd();
  FinishCommonEnd();
}

EScriptCommandEnd CScriptCommandDispatcher::RunCommand(int code) {
  ++m_executed;
  const SScriptCommandRow *row = m_table.Find(code);
  if (!row) {
    ReportError(kUnknownCommandText, kUnknownCommandText, kUnknownCommandCaption);
    return EScriptCommandEnd::common;
  }
  try {
    row->run(*this);
  } catch (const std::bad_alloc &error) {
    // The command could not get its memory; the operations it called have
    // left their data as it was. The run ends as after any failed command,
    // with the reason when the size was refused before it was allocated.
    const std::string reason = DescribeMemoryFailure(error);
    ReportError(reason.empty() ? std::string(kOutOfMemoryText) : kOutOfMemoryText + (" " + reason),
                reason.empty() ? std::string(kOutOfMemoryBoxText)
                               : kOutOfMemoryBoxText + ("\r\n\r\n" + reason),
                kOutOfMemoryCaption);
    return EScriptCommandEnd::common;
  }
  return row->end;
}

void CScriptCommandDispatcher::BeginCommonEnd() {
  if (!m_engine.AnalyseNetWhenInvalid())
    ReportError(kStepHeldText, kStepHeldBoxText, kStepHeldCaption);
  m_engine.ClearUserSuspended();
}

void CScriptCommandDispatcher::FinishCommonEnd() {
  if (m_windows)
    m_windows->UpdateScriptCombo();
}

void CScriptCommandDispatcher::OnTimerExpiredMessage() { m_engine.SetTimerExpired(true); }

void CScriptCommandDispatcher::OnScriptTraceMessage() {
  const std::vector<std::string> traces = m_engine.TakeTraces();
  if (traces.empty())
    return;
  size_t bytes = 0;
  for (const std::string &trace : traces)
    bytes += trace.size();
  std::string text;
  text.reserve(bytes);
  for (const std::string &trace : traces)
    text += trace;
  // A debugged run's lines went to the debugger program as they were traced.
  if (m_windows) {
    m_windows->ShowTraceWindow(false);
    m_windows->AppendTrace(text);
  }
}

//===----------------------------------------------------------------------===//
// For the rows
//===----------------------------------------------------------------------===//

CDelay &CScriptCommandDispatcher::Timer() { return m_doc.ScriptTimer(); }

void CScriptCommandDispatcher::SendDebuggerTrace(const std::string &text) {
  if (m_debuggerTrace && m_engine.IsDebuggingEnabled())
    m_debuggerTrace(text);
}

bool CScriptCommandDispatcher::PassOver(const std::string &what, const std::string &answer) {
  if (!m_runs || !m_runs->IsUnattendedRunActive())
    return false;
  m_runs->NoteUnattendedAnswer("Unattended run: " + what + " was not shown; answered " + answer +
                               ".");
  return true;
}

void CScriptCommandDispatcher::ReportError(const std::string &scriptText,
                                           const std::string &guiText, const std::string &caption) {
  m_doc.ReportError(scriptText, guiText, caption);
}

std::string CScriptCommandDispatcher::StringArg(int index) {
  std::string value;
  m_engine.GetStringArg(index, value);
  return value;
}

int32_t CScriptCommandDispatcher::IntArg(int index) {
  int32_t value = 0;
  m_engine.GetIntArg(index, value);
  return value;
}

uint32_t CScriptCommandDispatcher::UIntArg(int index) {
  uint32_t value = 0;
  m_engine.GetUIntArg(index, value);
  return value;
}

bool CScriptCommandDispatcher::BoolArg(int index) {
  bool value = false;
  m_engine.GetBoolArg(index, value);
  return value;
}

double CScriptCommandDispatcher::DoubleArg(int index) {
  double value = 0.0;
  m_engine.GetDoubleArg(index, value);
  return value;
}

void CScriptCommandDispatcher::SetBoolResult(bool value) {
  bool old = false;
  if (m_engine.GetBoolArg(0, old))
    m_engine.SetBoolArg(0, value);
}

void CScriptCommandDispatcher::SetIntResult(int index, int32_t value) {
  int32_t old = 0;
  if (m_engine.GetIntArg(index, old))
    m_engine.SetIntArg(index, value);
}

void CScriptCommandDispatcher::SetStringResult(const std::string &value) {
  std::string old;
  if (m_engine.GetStringArg(0, old))
    m_engine.SetStringArg(0, value);
}

void CScriptCommandDispatcher::SetDoubleResult(double value) {
  double old = 0.0;
  if (m_engine.GetDoubleArg(0, old))
    m_engine.SetDoubleArg(0, value);
}
