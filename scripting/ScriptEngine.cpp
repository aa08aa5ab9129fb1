//===- ScriptEngine.cpp - The script engine host: set-up and run control --===//
//
// Life cycle, builds, starting, stopping, suspending and aborting runs, the
// run report and the argument slots. The script thread itself is in
// ScriptEngineRun.cpp, the registration of the script API in
// ScriptApiRegistration.cpp.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptEngine.h"

#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/Exceptions.h"
#include "scripting/ScriptDebugHooks.h"
#include "scripting/StringHistory.h"
#include "scripting/ScriptTrialBuild.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

using namespace AngelScript;

namespace {

/// The access mask of the user's script module: the library (1) and the
/// program's own API (2).
constexpr asDWORD kScriptModuleAccess = 3;

/// The engine's user data slot that holds its host.
constexpr asPWORD kHostUserData = 0x4B56;

/// Element \p index of \p values into \p value; false past the end.
template <class T, class U> bool GetArg(const std::vector<T> &values, int index, U &value) {
  if (index < 0)
    throw CInvalidArgException("negative script argument index");
  if (size_t(index) >= values.size())
    return false;
  value = U(values[size_t(index)]);
  return true;
}

/// Writes element \p index of \p values.
template <class T, class U> void SetArg(std::vector<T> &values, int index, const U &value) {
  if (index < 0 || size_t(index) >= values.size())
    throw CInvalidArgException("script argument index out of range");
  values[size_t(index)] = T(value);
}

/// Runaway recursion ends with "Stack overflow" at kMaxCallDepth calls.
/// The call stack is given that size at once: grown a few calls at a time
/// (the engine's way) it is copied at every step, and deep recursion would
/// take minutes before it reaches the limit. Untouched, the space costs
/// nothing.
void LimitCallStack(asIScriptEngine &engine) {
  engine.SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, CScriptEngine::kMaxCallDepth);
  engine.SetEngineProperty(asEP_INIT_CALL_STACK_SIZE, CScriptEngine::kMaxCallDepth);
}

/// An exception that a native function of a script's call let through ends
/// the script with its own text: "Out of memory" for a failed allocation,
/// else what the exception says (the engine's text was "Caught an exception
/// from the application", whatever it was).
void TranslateAppException(asIScriptContext *context, void *) {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    context->SetException("Out of memory");
  } catch (const std::exception &error) {
    context->SetException(error.what());
  } catch (...) {
    context->SetException("Caught an exception from the application");
  }
}

} // namespace

CScriptEngine::CScriptEngine(CStringHistory &recentScripts)
    : m_recentScripts(recentScripts), m_channel(&CMessageChannel::Default()) {
  // The slots are there before the first run: the dispatcher runs commands
  // without a script too.
  m_stringArgs.resize(kArgumentSlots);
  m_intArgs.resize(kArgumentSlots);
  m_uintArgs.resize(kArgumentSlots);
  m_uint64Args.resize(kArgumentSlots);
  m_boolArgs.resize(kArgumentSlots);
  m_doubleArgs.resize(kArgumentSlots);
}

CScriptEngine::~CScriptEngine() {
  StopThread();
  if (m_abortHandlerInstalled)
    SetScriptAbortHandler(std::move(m_previousAbortHandler));
  if (m_context)
    m_context->Release();
  if (m_engine)
    m_engine->ShutDownAndRelease();
}

CScriptEngine *CScriptEngine::GetCallingHost() {
  asIScriptContext *context = asGetActiveContext();
  if (!context || !context->GetEngine())
    return nullptr;
  return static_cast<CScriptEngine *>(context->GetEngine()->GetUserData(kHostUserData));
}

CKelvanorDoc *CScriptEngine::GetCallingDocument() {
  CScriptEngine *host = GetCallingHost();
  return host ? host->GetDocument() : nullptr;
}

void CScriptEngine::SetChannel(CMessageChannel *channel) {
  m_channel = channel ? channel : &CMessageChannel::Default();
}

bool CScriptEngine::Initialize(std::span<const ScriptApiPart> parts) {
  if (m_engine)
    return m_context != nullptr;
  if (!m_abortHandlerInstalled) {
    m_previousAbortHandler = SetScriptAbortHandler(
        [this](int reason, const std::string &text) { AbortScript(reason, text); });
    m_abortHandlerInstalled = true;
  }
  m_engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
  if (!m_engine) {
    m_runResult.store(SR_NO_ENGINE);
    return false;
  }
  m_engine->SetUserData(this, kHostUserData);
  // Global variables are initialised on the script thread at each run.
  m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
  LimitCallStack(*m_engine);
  m_engine->SetTranslateAppExceptionCallback(asFUNCTION(TranslateAppException), nullptr,
                                             asCALL_CDECL);
  m_engine->SetMessageCallback(asFUNCTION(MessageCallback), this, asCALL_CDECL);
  if (!RegisterScriptApi(parts)) {
    if (m_debugHooks)
      m_debugHooks->GetDebugger().SetEngine(nullptr);
    m_engine->ShutDownAndRelease();
    m_engine = nullptr;
    return false;
  }
  m_context = m_engine->CreateContext();
  return m_context != nullptr;
}

//===----------------------------------------------------------------------===//
// Compiler messages
//===----------------------------------------------------------------------===//

void CScriptEngine::MessageCallback(const asSMessageInfo *message, void *host) {
  auto &self = *static_cast<CScriptEngine *>(host);
  if (message->type == asMSGTYPE_WARNING)
    ++self.m_warningCount;
  else if (message->type != asMSGTYPE_INFORMATION)
    ++self.m_errorCount;
  self.AppendMessage(CompilerMessageLine(*message));
}

void CScriptEngine::AppendMessage(const std::string &line) {
  std::lock_guard<std::mutex> guard(m_textMutex);
  m_messageText += line;
}

std::string CScriptEngine::GetMessageText() const {
  std::lock_guard<std::mutex> guard(m_textMutex);
  return m_messageText;
}

void CScriptEngine::ClearMessages() {
  m_warningCount.store(0);
  m_errorCount.store(0);
  std::lock_guard<std::mutex> guard(m_textMutex);
  m_messageText.clear();
}

std::string CScriptEngine::GetDetails() const {
  std::lock_guard<std::mutex> guard(m_textMutex);
  return m_details;
}

//===----------------------------------------------------------------------===//
// Scripts
//===----------------------------------------------------------------------===//

void CScriptEngine::Reset() {
  StopThread();
  m_pendingCommand.store(kNoScriptCommand);
  m_runResult.store(SR_OK);
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    m_details.clear();
  }
  m_interactiveRun.store(false);
  m_waitingForRunEnd.store(false);
  m_warningCount.store(0);
  m_errorCount.store(0);
}

void CScriptEngine::SelectScriptFile(const std::string &path) {
  if (path.empty())
    return;
  const int64_t found = m_recentScripts.Find(path);
  if (found >= 0) {
    m_recentScripts.m_current = found;
    return;
  }
  m_recentScripts.Add(path, GetPathFileName(path, false));
  m_recentScripts.m_current = 0;
}

std::string CScriptEngine::GetCurrentScript() const {
  return m_recentScripts.GetAt(m_recentScripts.m_current);
}

bool CScriptEngine::ExecuteScript(bool start) {
  const bool paused = m_userSuspended.exchange(false);
  if (start && m_recentScripts.m_current >= 0) {
    // The started script moves to the front, keeping its text.
    m_recentScripts.Add(GetCurrentScript(), std::string());
    m_recentScripts.m_current = 0;
  }
  if (IsRunning()) {
    // Resumes a paused run. A run that is not paused may wait for a command
    // that the GUI thread has not run yet: that wait must not end early.
    if (paused)
      m_completion.Set();
    return true;
  }
  if (!start)
    return false;

  UpdateNeuronLists();
  m_stringArgs.resize(kArgumentSlots);
  m_intArgs.resize(kArgumentSlots);
  m_uintArgs.resize(kArgumentSlots);
  m_uint64Args.resize(kArgumentSlots);
  m_boolArgs.resize(kArgumentSlots);
  m_doubleArgs.resize(kArgumentSlots);
  m_abortHandled.store(false);
  m_handlingFailure.store(false);
  TakeTraces(); // nothing of an earlier run's trace is left to show
  m_abortLine.store(0);
  m_abortColumn.store(0);
  m_abortPositionKept.store(false);
  m_completion.Reset();
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    m_messageText.clear();
    m_details.clear();
    m_abortSection.clear();
    m_runScript = GetCurrentScript();
  }

  int result = Build(true);
  if (result == SR_OK)
    result = PrepareContext();
  m_runResult.store(result);
  if (result != SR_OK)
    return false;
  if (!StartThread()) {
    m_runResult.store(SR_THREAD_FAILED);
    return false;
  }
  return true;
}

bool CScriptEngine::CheckSyntax() {
  if (IsRunning())
    return false;
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    m_messageText.clear();
    m_details.clear();
  }
  const int result = Build(false);
  m_runResult.store(result);
  return result == SR_OK;
}

int CScriptEngine::Build(bool requireMain) {
  m_mainFunction = nullptr;
  m_abortFunction.store(nullptr);
  if (!m_context) {
    ++m_errorCount;
    return SR_NO_CONTEXT;
  }
  m_warningCount.store(0);
  m_errorCount.store(0);

  if (!BuildModuleSafely(kModuleName, kScriptModuleAccess, GetCurrentScript())) {
    // The program's module ends as a failed build leaves it: new and empty.
    if (asIScriptModule *module = m_engine->GetModule(kModuleName, asGM_ALWAYS_CREATE))
      module->SetAccessMask(kScriptModuleAccess);
    return SR_BUILD_FAILED;
  }
  asIScriptModule *module = m_engine->GetModule(kModuleName, asGM_ONLY_IF_EXISTS);
  if (!module)
    return SR_BUILD_FAILED;
  m_abortFunction.store(module->GetFunctionByDecl(kAbortDeclaration));
  m_mainFunction = module->GetFunctionByDecl(kMainDeclaration);
  if (requireMain && !m_mainFunction) {
    ++m_errorCount;
    return SR_NO_MAIN;
  }
  return SR_OK;
}

bool CScriptEngine::BuildModuleSafely(const char *moduleName, asDWORD accessMask,
                                      const std::string &path) {
  if (!m_engine)
    return false;
  // A script the compiler crashes, aborts or hangs on ends the child only
  // (ScriptTrialBuild.h).
  const STrialBuildResult trial =
      TrialBuild({m_engine, moduleName, accessMask, path, m_buildTimeLimit});
  if (trial.outcome != ETrialBuild::built) {
    ReportFailedTrial(trial, path);
    return false;
  }
  return BuildScriptModule(m_engine, moduleName, accessMask, path) >= 0;
}

void CScriptEngine::ReportFailedTrial(const STrialBuildResult &trial, const std::string &path) {
  if (trial.outcome == ETrialBuild::failed) {
    m_errorCount += trial.errorCount;
    m_warningCount += trial.warningCount;
    AppendMessage(trial.messageText);
    return;
  }
  asSMessageInfo message{};
  message.section = path.c_str();
  message.type = asMSGTYPE_ERROR;
  message.message = trial.reason.c_str();
  MessageCallback(&message, this);
}

int CScriptEngine::PrepareContext() {
  if (!m_context || !m_mainFunction || m_context->Prepare(m_mainFunction) < 0) {
    ++m_errorCount;
    m_suspendRequested.store(false);
    return SR_PREPARE_FAILED;
  }
  if (m_debugging.load() && m_debugHooks) {
    m_debugHooks->StartSession();
    m_debugHooks->BeginRun(GetCurrentScript());
    InstallLineCallback();
  } else {
    m_context->ClearLineCallback();
  }
  m_suspendRequested.store(false);
  return SR_OK;
}

//===----------------------------------------------------------------------===//
// The script thread's start and stop
//===----------------------------------------------------------------------===//

bool CScriptEngine::IsRunning() const { return !g_scriptIdle.load(); }

bool CScriptEngine::IsScriptThread() const {
  return m_scriptThreadId.load() == std::this_thread::get_id();
}

bool CScriptEngine::StartThread() {
  m_stopRequest.store(false);
  if (IsRunning())
    return false;
  StopThread(); // the ended thread of the last run
  m_completion.Reset();

  {
    std::lock_guard<std::mutex> guard(m_commandMutex);
    m_runFirstCommand = m_commandSequence + 1;
    m_waitingCommand = 0;
    m_executingCommand = 0;
    m_deferredRelease = 0;
  }
  std::lock_guard<std::mutex> guard(m_threadMutex);
  g_scriptIdle.store(false);
  const uint64_t runNumber = ++m_runNumber;
  m_threadEnded.Reset();
  try {
    m_thread = std::thread([this, runNumber] {
      ScriptThreadProc(runNumber);
      m_threadEnded.Set();
    });
  } catch (const std::system_error &) {
    m_threadEnded.Set();
    g_scriptIdle.store(true);
    return false;
  }
  return true;
}

bool CScriptEngine::StopThread(unsigned timeoutMs) {
  if (IsScriptThread()) {
    // A thread cannot wait for itself: the run ends at its next statement.
    m_stopRequest.store(true);
    if (m_context)
      m_context->Abort();
    ReleaseWaits();
    return false;
  }
  std::lock_guard<std::mutex> guard(m_threadMutex);
  if (!m_thread.joinable())
    return true;
  if (IsRunning()) {
    // Aborting the context too ends a script that runs without waiting (a
    // loop), which the stop request alone would never reach.
    m_stopRequest.store(true);
    if (m_context)
      m_context->Abort();
    ReleaseWaits();
    // A script halted in the debugger waits for the debugger program: the
    // end of the session lets it go.
    if (m_debugging.load() && m_debugHooks)
      m_debugHooks->EndSession();
  }
  // A thread stuck in a call that never returns is left to the end of the
  // process, which would otherwise wait for it for ever.
  if (!m_threadEnded.Wait(timeoutMs))
    return false;
  m_thread.join();
  return true;
}

bool CScriptEngine::HasStuckThread() const {
  std::lock_guard<std::mutex> guard(m_threadMutex);
  return m_thread.joinable() && !m_threadEnded.IsSet();
}

//===----------------------------------------------------------------------===//
// Run control
//===----------------------------------------------------------------------===//

void CScriptEngine::AbortScript(int reason, const std::string &detail, bool runHandler) {
  if (!IsRunning())
    return;
  m_runResult.store(m_handlingFailure.load() ? SR_COMMAND_ABORT : SR_USER_ABORT + reason);
  {
    std::lock_guard<std::mutex> guard(m_textMutex);
    if (m_details.empty())
      m_details = detail;
  }
  // Before the abort reaches the script thread, which looks at it.
  if (!runHandler)
    m_abortHandled.store(true);
  if (m_context)
    m_context->Abort();
  const bool debugging = m_debugging.load() && m_debugHooks;
  if (debugging && m_debugHooks->IsHalted())
    m_debugHooks->Continue();
  if (!m_abortHandled.load() && m_abortFunction.load()) {
    // The script thread wakes, sees the abort and runs OnAbortScript.
    ReleaseWaits();
    return;
  }
  if (debugging)
    m_debugHooks->EndSession();
  StopThread(runHandler ? INFINITE : kEndingStopWaitMs);
}

bool CScriptEngine::IsRunFailed() const {
  const int result = m_runResult.load();
  return m_handlingFailure.load() || (result != SR_OK && result != SR_USER_ABORT);
}

void CScriptEngine::SuspendScript() {
  if (!IsRunning() || m_userSuspended.load())
    return;
  m_suspendRequested.store(true);
  if (m_context)
    m_context->Suspend();
  std::lock_guard<CCriticalSection> guard(m_runLock);
  if (m_waitingForRunEnd.load()) {
    m_waitingForRunEnd.store(false);
    m_completion.Set();
  }
}

void CScriptEngine::ResumeScript() {
  if (!IsRunning() || !m_userSuspended.load())
    return;
  m_userSuspended.store(false);
  m_completion.Set();
}

void CScriptEngine::EnableDebugging(bool on) {
  if (m_debugging.exchange(on) == on)
    return;
  if (on && IsRunning() && m_debugHooks) {
    // The callback goes in first: starting the session lets go of a halt
    // of the session before that the script thread may not have left yet,
    // and the thread must find the callback at its next line. The session
    // is announced now, not at that line: a script that waits (SleepExec)
    // can be stopped or broken into from the debugger program at once.
    InstallLineCallback();
    m_debugHooks->StartSession();
    std::string script;
    {
      std::lock_guard<std::mutex> guard(m_textMutex);
      script = m_runScript;
    }
    m_debugHooks->BeginRun(script);
    return;
  }
  if (m_context)
    m_context->ClearLineCallback();
  // Switched off during a run: the session ends, which lets a script that
  // is halted in the debugger run on (nobody would continue it any more).
  if (!on && IsRunning() && m_debugHooks)
    m_debugHooks->EndSession();
}

namespace {

/// The line callback of debugged runs: a plain function, which the engine
/// calls more cheaply than a method, hands the line to the debugger.
void DebuggerLineCallback(asIScriptContext *context, void *debugger) {
  static_cast<CDebugger *>(debugger)->LineCallback(context);
}

} // namespace

void IScriptDebugHooks::InstallLineCallback(asIScriptContext *context) {
  context->SetLineCallback(asFUNCTION(DebuggerLineCallback), &GetDebugger(), asCALL_CDECL);
}

void CScriptEngine::InstallLineCallback() {
  if (m_context && m_debugHooks)
    m_debugHooks->InstallLineCallback(m_context);
}

void CScriptEngine::SendDebuggerTrace(const std::string &text) {
  if (m_debugging.load() && m_debugHooks)
    m_debugHooks->SendTrace(text);
}

void CScriptEngine::NotifyRunIdle() {
  std::lock_guard<CCriticalSection> guard(m_runLock);
  if (m_waitingForRunEnd.load() && IsRunning())
    m_completion.Set();
}

void CScriptEngine::AddWaiter(CEvent *event) {
  std::lock_guard<CCriticalSection> guard(m_runLock);
  m_waiters.push_back(event);
}

void CScriptEngine::RemoveWaiter(CEvent *event) {
  std::lock_guard<CCriticalSection> guard(m_runLock);
  m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), event), m_waiters.end());
}

//===----------------------------------------------------------------------===//
// Commands and waits of the script thread
//===----------------------------------------------------------------------===//

bool CScriptEngine::PostCommandAndWait(bool reset) {
  if (!IsRunning())
    return false;
  intptr_t sequence = 0;
  {
    std::lock_guard<std::mutex> guard(m_commandMutex);
    sequence = ++m_commandSequence;
    m_waitingCommand = sequence;
    if (reset)
      m_completion.Reset();
  }
  const bool posted = m_channel->Post(WM_APP_SCRIPT_COMMAND, m_pendingCommand.load(), sequence);
  if (posted)
    WaitForCompletion(INFINITE);
  {
    std::lock_guard<std::mutex> guard(m_commandMutex);
    if (m_waitingCommand == sequence)
      m_waitingCommand = 0;
  }
  if (!posted) {
    // Nobody would ever complete it: the run ends here.
    AbortScript(SAR_COMMAND_ERROR, kPostRefusedText);
  }
  return posted;
}

void CScriptEngine::QueueTrace(const std::string &text) {
  if (!IsRunning())
    return;
  bool post = false;
  {
    std::unique_lock<std::mutex> lock(m_traceMutex);
    // A GUI thread that falls behind holds the script back, not the memory.
    while (m_queuedTraceBytes > kMaxQueuedTraceBytes && !m_stopRequest.load() &&
           m_runResult.load() == SR_OK)
      m_traceTaken.wait_for(lock, std::chrono::milliseconds(50));
    post = m_queuedTraces.empty();
    m_queuedTraces.push_back(text);
    m_queuedTraceBytes += text.size();
  }
  if (post && !m_channel->Post(WM_APP_SCRIPT_TRACE))
    AbortScript(SAR_COMMAND_ERROR, kPostRefusedText);
}

std::vector<std::string> CScriptEngine::TakeTraces() {
  std::vector<std::string> traces;
  {
    std::lock_guard<std::mutex> lock(m_traceMutex);
    traces.swap(m_queuedTraces);
    m_queuedTraceBytes = 0;
  }
  m_traceTaken.notify_all();
  return traces;
}

void CScriptEngine::CompleteCommand(intptr_t sequence) {
  std::lock_guard<std::mutex> guard(m_commandMutex);
  if (sequence == 0 || sequence != m_waitingCommand)
    return; // its wait has ended already
  m_waitingCommand = 0;
  m_completion.Set();
}

bool CScriptEngine::BeginCommand(intptr_t sequence) {
  std::lock_guard<std::mutex> guard(m_commandMutex);
  if (sequence == 0 || sequence != m_waitingCommand || !IsRunning())
    return false;
  m_executingCommand = sequence;
  return true;
}

void CScriptEngine::EndCommand(intptr_t sequence, bool complete) {
  std::lock_guard<std::mutex> guard(m_commandMutex);
  if (m_executingCommand == sequence)
    m_executingCommand = 0;
  if (m_deferredRelease == sequence) {
    m_deferredRelease = 0;
    complete = true;
  }
  if (!complete || sequence == 0 || sequence != m_waitingCommand)
    return;
  m_waitingCommand = 0;
  m_completion.Set();
}

bool CScriptEngine::IsCommandOfCurrentRun(intptr_t sequence) {
  std::lock_guard<std::mutex> guard(m_commandMutex);
  return IsRunning() && sequence >= m_runFirstCommand && sequence <= m_commandSequence;
}

void CScriptEngine::ReleaseWaits() {
  {
    // Script objects that block the script thread on events of their own.
    std::lock_guard<CCriticalSection> guard(m_runLock);
    for (CEvent *waiter : m_waiters)
      waiter->Set();
  }
  std::lock_guard<std::mutex> guard(m_commandMutex);
  if (m_executingCommand != 0 && m_executingCommand == m_waitingCommand && !m_stopRequest.load()) {
    // The GUI thread is running the awaited command (which reported an
    // error): the script goes on (into OnAbortScript) once the command is
    // done with the slots.
    m_deferredRelease = m_executingCommand;
    return;
  }
  m_waitingCommand = 0; // a later completion of that command is stale
  m_completion.Set();
}

bool CScriptEngine::WaitForCompletion(unsigned timeoutMs) {
  const bool signalled = m_stopRequest.load() || m_completion.Wait(timeoutMs);
  // A wait inside a script function that an abort or a stop ended: the
  // position is the call's line now, which the context leaves behind once
  // the call returns.
  if (signalled && (m_stopRequest.load() || m_runResult.load() != SR_OK))
    KeepAbortPositionOfCall();
  return signalled;
}

void CScriptEngine::KeepAbortPositionOfCall() {
  if (!m_context || asGetActiveContext() != m_context || m_abortPositionKept.load())
    return;
  RecordAbortPosition();
  m_abortPositionKept.store(true);
}

//===----------------------------------------------------------------------===//
// Neuron snapshots
//===----------------------------------------------------------------------===//

bool CScriptEngine::AnalyseNetWhenInvalid() {
  if (!m_document)
    return true;
  CNeuronNet &net = m_document->Net();
  {
    // Between two steps of a run: a teacher that grows the net analyses it
    // inside its step, and its next step goes through the layer lists that
    // analysis made. The mark is read under the same locks.
    const CRunStepWait step;
    if (!step.IsHeld())
      return false;
    std::lock_guard<CCriticalSection> guard(m_document->GetElementLock());
    if (net.IsStructureValid())
      return true;
    net.AnalyseStructure(nullptr, false);
  }
  UpdateNeuronLists();
  return true;
}

void CScriptEngine::UpdateNeuronLists() {
  if (!m_document) {
    UpdateNeuronLists(nullptr);
    return;
  }
  std::lock_guard<CCriticalSection> elements(m_document->GetElementLock());
  UpdateNeuronLists(m_document->GetNet());
}

void CScriptEngine::UpdateNeuronLists(CNeuronNet *net) {
  std::vector<CNeuron *> inputs, outputs, contexts, isolated;
  std::vector<std::vector<CNeuron *>> hidden;
  if (net) {
    net->GetInputLayer().SortIntoGrid(inputs);
    net->GetOutputLayer().SortIntoGrid(outputs);
    net->GetContextList().SortIntoGrid(contexts);
    net->GetIsolatedList().SortIntoGrid(isolated);
    hidden.resize(net->GetHiddenLayerCount());
    for (size_t i = 0; i < hidden.size(); ++i)
      net->GetHiddenLayer(i).SortIntoGrid(hidden[i]);
  }
  std::lock_guard<std::mutex> guard(m_snapshotLock);
  m_inputNeurons.swap(inputs);
  m_outputNeurons.swap(outputs);
  m_contextNeurons.swap(contexts);
  m_unresolvedNeurons.swap(isolated);
  m_hiddenNeurons.swap(hidden);
}

void CScriptEngine::ForgetNeurons(const std::vector<CNeuron *> &neurons) {
  auto drop = [&neurons](std::vector<CNeuron *> &snapshot) {
    std::erase_if(snapshot, [&neurons](CNeuron *n) {
      return std::find(neurons.begin(), neurons.end(), n) != neurons.end();
    });
  };
  std::lock_guard<std::mutex> guard(m_snapshotLock);
  drop(m_inputNeurons);
  drop(m_outputNeurons);
  drop(m_contextNeurons);
  drop(m_unresolvedNeurons);
  for (std::vector<CNeuron *> &layer : m_hiddenNeurons)
    drop(layer);
}

//===----------------------------------------------------------------------===//
// The run report
//===----------------------------------------------------------------------===//

std::string CScriptEngine::GetResultCodeText(int result) {
  switch (result) {
  case SR_OK:
    return "No Errors.";
  case SR_NO_ENGINE:
    return "Fatal internal Error (Creating the script engine failed)!";
  case SR_NO_CONTEXT:
    return "Fatal internal Error (Creating the script context failed)!";
  case SR_NO_MAIN:
    return std::string("Function ") + kMainDeclaration + " is missing!";
  case SR_PREPARE_FAILED:
    return "Fatal internal Error (Preparing script context failed)!";
  case SR_BUILD_FAILED:
    return "Error(s) during compilation!";
  case SR_LIBRARY_ERROR:
    return "Fatal internal Error (scripting library function announced internal error)!";
  case SR_EXCEPTION:
    return "Exception occurred during script execution!";
  case SR_UNEXPECTED:
    return "Fatal internal Error (Unknown scripting library function return value)!";
  case SR_THREAD_FAILED:
    return "Fatal internal Error (Unable to start scripting thread)!";
  case SR_USER_ABORT:
    return "User Abort";
  case SR_COMMAND_ABORT:
    return "Abortion due to command execution error";
  default:
    return "Unknown scripting error.";
  }
}

std::string CScriptEngine::GetResultText() const {
  // The abort position names the file of its line (an included one too).
  const int line = m_abortLine.load();
  const int column = m_abortColumn.load();
  const bool atPosition = line > 0 && column > 0;
  std::string section;
  if (atPosition) {
    std::lock_guard<std::mutex> guard(m_textMutex);
    section = m_abortSection;
  }
  std::string text = "Kelvanor Script Engine Message:\n\n" + (section.empty() ? GetCurrentScript() : section);
  if (atPosition)
    text += " (" + std::to_string(line) + ", " + std::to_string(column) + ")";
  text += " :\n\n" + GetResultCodeText(m_runResult.load()) + "\n\n";
  const std::string details = GetDetails();
  if (!details.empty())
    text += "Details: " + details + "\n";
  return text;
}

//===----------------------------------------------------------------------===//
// Argument slots
//===----------------------------------------------------------------------===//

bool CScriptEngine::GetStringArg(int index, std::string &value) const {
  return GetArg(m_stringArgs, index, value);
}
bool CScriptEngine::GetIntArg(int index, int32_t &value) const {
  return GetArg(m_intArgs, index, value);
}
bool CScriptEngine::GetUIntArg(int index, uint32_t &value) const {
  return GetArg(m_uintArgs, index, value);
}
bool CScriptEngine::GetUInt64Arg(int index, uint64_t &value) const {
  return GetArg(m_uint64Args, index, value);
}
bool CScriptEngine::GetBoolArg(int index, bool &value) const {
  return GetArg(m_boolArgs, index, value);
}
bool CScriptEngine::GetDoubleArg(int index, double &value) const {
  return GetArg(m_doubleArgs, index, value);
}

void CScriptEngine::SetStringArg(int index, const std::string &value) {
  SetArg(m_stringArgs, index, value);
}
void CScriptEngine::SetIntArg(int index, int32_t value) { SetArg(m_intArgs, index, value); }
void CScriptEngine::SetUIntArg(int index, uint32_t value) { SetArg(m_uintArgs, index, value); }
void CScriptEngine::SetUInt64Arg(int index, uint64_t value) { SetArg(m_uint64Args, index, value); }
void CScriptEngine::SetBoolArg(int index, bool value) { SetArg(m_boolArgs, index, value); }
void CScriptEngine::SetDoubleArg(int index, double value) { SetArg(m_doubleArgs, index, value); }

CScriptEngine &GetScriptEngine() {
  static CScriptEngine host(GetRecentScripts());
  return host;
}
