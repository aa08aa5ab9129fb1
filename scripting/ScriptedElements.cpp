//===- ScriptedElements.cpp - The scripted-elements object ----------------===//

#include "scripting/ScriptedElements.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptWindows.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <chrono>

using namespace AngelScript;

KV_IMPLEMENT_SERIAL(CScriptedElements, CObject, 1)

namespace {

/// The access mask of the module: the library only.
constexpr asDWORD kModuleAccess = 1;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Cleans up the script library's data of a thread that has run a scripted
/// function, when the thread ends.
struct SThreadCleanup {
  bool used = false;
  ~SThreadCleanup() {
    if (used)
      asThreadCleanup();
  }
};

void MarkThreadUsed() {
  thread_local SThreadCleanup cleanup;
  cleanup.used = true;
}

/// The bound of this thread's calls (BoundCallsOfThisThread; 0: none), when
/// the call that runs on it under that bound is aborted (0: none runs so),
/// and whether the bound aborted a call since it was set.
thread_local unsigned t_callBoundMs = 0;
thread_local int64_t t_callDeadlineMs = 0;
thread_local bool t_callCutShort = false;

} // namespace

CScriptedElements::CScriptedElements() {
  m_summand.declaration = g_scriptedSummandDeclaration;
  m_netError.declaration = g_scriptedNetErrorDeclaration;
}

CScriptedElements::~CScriptedElements() { ReleaseFunctions(); }

//===----------------------------------------------------------------------===//
// The settings record
//===----------------------------------------------------------------------===//

void CScriptedElements::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion << m_path << int32_t(m_enabled.load() ? 1 : 0);
    return;
  }
  m_path.clear();
  try {
    int32_t version = 0;
    ar >> version;
    if (version != kRecordVersion)
      return;
    int32_t enabled = 0;
    std::string path;
    ar >> path >> enabled;
    m_path = std::move(path);
    m_enabled = enabled == 1;
  } catch (const CException &) {
    m_path.clear();
    m_enabled = false;
  }
}

//===----------------------------------------------------------------------===//
// Compiling
//===----------------------------------------------------------------------===//

void CScriptedElements::SetHost(CScriptEngine *host) {
  ReleaseFunctions();
  if (m_host && m_host->GetEngine())
    if (asIScriptModule *module = m_host->GetEngine()->GetModule(kModuleName, asGM_ONLY_IF_EXISTS))
      module->Discard();
  m_host = host;
}

void CScriptedElements::ReleaseFunctions() {
  for (SFunction *record : {&m_summand, &m_netError}) {
    if (record->context)
      record->context->Release();
    record->context = nullptr;
    record->function = nullptr;
  }
  std::lock_guard<std::mutex> guard(m_sectionsMutex);
  m_sections.clear();
}

bool CScriptedElements::RunsSection(const std::string &normalized) const {
  std::lock_guard<std::mutex> guard(m_sectionsMutex);
  return std::find(m_sections.begin(), m_sections.end(), normalized) != m_sections.end();
}

bool CScriptedElements::Compile() {
  if (IsTeachRunning() || IsThinkRunning()) {
    m_messageText = kRunActiveText;
    return false;
  }
  asIScriptEngine *engine = m_host ? m_host->GetEngine() : nullptr;
  ReleaseFunctions();
  if (engine)
    if (asIScriptModule *module = engine->GetModule(kModuleName, asGM_ONLY_IF_EXISTS))
      module->Discard();
  if (m_host)
    m_host->ClearMessages();
  ResumeCalls(); // a new compilation starts afresh

  // Built as the main script is: in a child process first, so that a file
  // the compiler crashes or hangs on fails here (and at the program's start,
  // when the settings name it) rather than ending the program.
  bool built = engine && m_host->BuildModuleSafely(kModuleName, kModuleAccess, m_path);
  asIScriptModule *module = built ? engine->GetModule(kModuleName, asGM_ONLY_IF_EXISTS) : nullptr;
  built = module != nullptr;
  // The module's globals are set up here, on the compiling thread; a file
  // whose initialisers fail does not run on half-set globals.
  if (module && module->ResetGlobalVars(nullptr) < 0)
    built = false;

  const int errors = m_host ? m_host->GetErrorCount() : 0;
  const int warnings = m_host ? m_host->GetWarningCount() : 0;
  m_messageText = (m_host ? m_host->GetMessageText() : std::string()) + "\n" +
                  std::to_string(errors) + " Error(s).\r\n" + std::to_string(warnings) +
                  " Warning(s):\r\n\r\n";
  if (!built) {
    if (module)
      module->Discard();
    return false;
  }
  for (SFunction *record : {&m_summand, &m_netError}) {
    record->function = module->GetFunctionByDecl(std::string(record->declaration).c_str());
    if (!record->function)
      continue;
    record->context = engine->CreateContext();
    if (!record->context) {
      record->function = nullptr;
      continue;
    }
    record->context->SetLineCallback(asMETHOD(CScriptedElements, LineCallback), this,
                                     asCALL_THISCALL);
  }
  std::vector<std::string> sections = {NormalizeScriptSection(m_path)};
  for (asUINT i = 0; i < module->GetFunctionCount(); ++i) {
    const asIScriptFunction *function = module->GetFunctionByIndex(i);
    const char *section = function ? function->GetScriptSectionName() : nullptr;
    if (section && std::find(sections.begin(), sections.end(), NormalizeScriptSection(section)) == sections.end())
      sections.push_back(NormalizeScriptSection(section));
  }
  std::lock_guard<std::mutex> guard(m_sectionsMutex);
  m_sections = std::move(sections);
  return true;
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

template <class SetArgs>
bool CScriptedElements::Call(SFunction &record, SetArgs setArgs, double &result) {
  if (!IsEnabled() || !record.function || !record.context)
    return false;
  if (IsStopDue())
    return false; // the run is being stopped: fail at once
  if (t_callCutShort)
    return false; // the bound of this thread aborted a call: fail at once
  MarkThreadUsed();
  asIScriptContext *context = record.context;
  if (context->Prepare(record.function) < 0 || !setArgs(*context))
    return false;
  // The calls are made one at a time (the net error function's lock).
  m_runningCall.store(m_callCount.fetch_add(1, std::memory_order_relaxed) + 1);
  t_callDeadlineMs = t_callBoundMs != 0 ? NowMs() + t_callBoundMs : 0;
  const int executed = context->Execute();
  t_callDeadlineMs = 0;
  m_runningCall.store(0);
  if (executed == asEXECUTION_EXCEPTION) {
    // The reason goes with the run's error report.
    const char *exception = context->GetExceptionString();
    const asIScriptFunction *function = context->GetExceptionFunction();
    std::string why = exception ? exception : "Exception";
    if (function)
      why += std::string(" in ") + function->GetDeclaration(true, false, false);
    why += " at line " + std::to_string(context->GetExceptionLineNumber());
    std::lock_guard<std::mutex> guard(m_failureLock);
    m_lastFailure = std::move(why);
  }
  if (executed != asEXECUTION_FINISHED)
    return false;
  result = context->GetReturnDouble();
  return true;
}

bool CScriptedElements::CallSummand(double activation, double targetActivation,
                                    uint32_t outNeuronNum, double &result) {
  return Call(
      m_summand,
      [&](asIScriptContext &context) {
        return context.SetArgDouble(0, activation) >= 0 &&
               context.SetArgDouble(1, targetActivation) >= 0 &&
               context.SetArgDWord(2, outNeuronNum) >= 0;
      },
      result);
}

bool CScriptedElements::CallNetError(double errorSum, uint32_t summandCount, double &result) {
  return Call(
      m_netError,
      [&](asIScriptContext &context) {
        return context.SetArgDouble(0, errorSum) >= 0 && context.SetArgDWord(1, summandCount) >= 0;
      },
      result);
}

void CScriptedElements::StopRunningCalls() {
  if (m_stopping.load())
    return; // the first stop's grace counts
  m_stopDeadlineMs.store(NowMs() + kStopGraceMs);
  m_stopping.store(true);
}

void CScriptedElements::ResumeCalls() {
  m_stopping.store(false);
  std::lock_guard<std::mutex> guard(m_failureLock);
  m_lastFailure.clear();
}

std::string CScriptedElements::GetLastFailure() const {
  std::lock_guard<std::mutex> guard(m_failureLock);
  return m_lastFailure;
}

bool CScriptedElements::IsStopDue() const {
  return m_stopping.load() && NowMs() >= m_stopDeadlineMs.load();
}

void CScriptedElements::BoundCallsOfThisThread(unsigned ms) {
  t_callBoundMs = ms;
  t_callCutShort = false;
}

bool CScriptedElements::WasCallOfThisThreadCutShort() const { return t_callCutShort; }

void CScriptedElements::LineCallback(asIScriptContext *context) {
  // Called for every line a scripted function executes: a thread-local and
  // one relaxed load while no bound and no stop is pending.
  if (t_callDeadlineMs != 0 && NowMs() >= t_callDeadlineMs) {
    t_callCutShort = true;
    context->Abort();
    return;
  }
  if (!m_stopping.load(std::memory_order_relaxed))
    return;
  if (IsStopDue())
    context->Abort();
}

//===----------------------------------------------------------------------===//
// The program's object
//===----------------------------------------------------------------------===//

CScriptedElements &GetScriptedElements() {
  static CScriptedElements elements;
  return elements;
}

void InstallScriptedElements(CScriptEngine *host, CScriptedElements &elements) {
  elements.SetHost(host);
  SetScriptedElementsPort(host ? &elements : nullptr);
}

bool CompileScriptedElements(CScriptedElements &elements) {
  if (elements.Compile())
    return true;
  if (IScriptWindows *windows = elements.GetWindows()) {
    windows->ShowTraceWindow(true);
    windows->ClearTrace();
    windows->AppendTrace("Errors in compiling scripted elements:\n" + elements.GetMessageText() +
                         "\n");
  }
  return false;
}

bool PrepareScriptedElements(CScriptedElements &elements) {
  if (elements.m_enabled && !elements.m_path.empty())
    return CompileScriptedElements(elements);
  return true;
}

EScriptedElementsApply ApplyScriptedElementsSettings(CScriptedElements &elements,
                                                     const std::string &path, bool enabled) {
  if (IsTeachRunning() || IsThinkRunning())
    return EScriptedElementsApply::refused;
  elements.m_path = path;
  const bool compiled = !enabled || CompileScriptedElements(elements);
  elements.m_enabled = enabled;
  return compiled ? EScriptedElementsApply::applied : EScriptedElementsApply::compileFailed;
}
