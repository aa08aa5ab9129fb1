//===- ScriptEngine.h - The script engine host --------------------*- C++ -*-===//
//
// CScriptEngine hosts the script language (AngelScript). It owns the engine
// with the whole script API and the one context that every run uses; it
// builds the current script file into the module "MainScript", runs its
// "void main()" on a thread of its own, and lets the GUI thread suspend,
// resume and abort the run (an abort gives the script one last chance through
// its optional "void OnAbortScript()"). It counts the compiler's messages,
// keeps the result of the last build or run and writes the run report.
//
// The program has one host (GetScriptEngine). Its life:
//
//   Initialize()                  engine, script API, context (start-up)
//   SelectScriptFile(path)        the recent scripts' current entry
//   ExecuteScript(true)           build, prepare and start a run
//     ... the script thread runs; commands and the end arrive as messages
//   WM_APP_SCRIPT_FINISHED        wParam = run result, lParam = run number;
//                                 GetResultText(), Reset()
//
// Runs are controlled from the GUI thread: SuspendScript (halts at the next
// statement), ResumeScript or ExecuteScript (go on), AbortScript (user abort
// or a failed command; the document's error reports reach it through the
// abort handler that Initialize installs), StopThread. Only one run exists at
// a time; g_scriptIdle (training/TeachRunState.h) is false exactly while it
// lasts.
//
// Script API functions (parts registered through ScriptRegistrar.h) reach
// the host on the script thread (GetCallingHost finds the host of the
// engine that calls them):
// - A function that hands its work to the GUI thread writes its arguments
//   into the argument slots (the Set...Arg accessors), sets the pending
//   command code (its row in ScriptApiTable.h) and calls PostCommandAndWait,
//   which posts WM_APP_SCRIPT_COMMAND (wParam: the code, lParam: the
//   command's sequence number) and waits. The dispatcher on the GUI thread
//   (scripting/commands/ScriptCommandDispatcher.h) takes the command with
//   BeginCommand (a command whose wait has ended is dropped), reads the
//   slots, writes the results back and ends it with EndCommand.
// - A function that waits (a pause, the end of a think or teach run) waits
//   with WaitForCompletion, so that a stop, an abort or a resume ends its
//   wait.
// - The neuron snapshots (UpdateNeuronLists) give neurons by number.
//
// Messages go to the channel of the document's first view
// (CMessageChannel::Default unless SetChannel says otherwise). Without a
// receiver nothing waits for it: a command that cannot be posted is not
// waited for, and stopping and aborting never need the GUI thread to pump.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/MessageChannel.h"
#include "platform/Sync.h"
#include "scripting/ScriptApiTable.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptRegistrar.h"
#include "scripting/ScriptTrialBuild.h"

#include <angelscript.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class CKelvanorDoc;
class CNeuron;
class CNeuronNet;
class CStringHistory;
class IScriptDebugHooks;

/// Result codes of a build or run (GetRunResult); GetResultText names them.
enum EScriptResult : int {
  SR_OK = 0,             ///< no error
  SR_NO_ENGINE = 1,      ///< creating the engine failed
  SR_NO_CONTEXT = 2,     ///< there is no context
  SR_NO_MAIN = 3,        ///< "void main()" is missing
  SR_PREPARE_FAILED = 4, ///< preparing the context failed
  SR_BUILD_FAILED = 5,   ///< compile errors, or the file cannot be read
  SR_LIBRARY_ERROR = 6,  ///< the library reported an internal error
  SR_EXCEPTION = 7,      ///< a script exception ended the run
  SR_UNEXPECTED = 8,     ///< execution ended in a state the host does not know
  SR_THREAD_FAILED = 9,  ///< the script thread could not be started
  SR_USER_ABORT = 10,    ///< aborted by the user (10 + reason 0)
  SR_COMMAND_ABORT = 11, ///< aborted after a failed command (10 + reason 1)
};

/// Reasons of AbortScript.
enum EScriptAbortReason : int {
  SAR_USER = 0,          ///< the user (or the program) ended the run
  SAR_COMMAND_ERROR = 1, ///< a command of the script failed
};

/// The script engine host (see the file comment).
class CScriptEngine {
public:
  /// Elements of each argument array during a run.
  static constexpr size_t kArgumentSlots = 5;
  /// Names the host builds and calls.
  static constexpr const char *kModuleName = "MainScript";
  static constexpr const char *kMainDeclaration = "void main()";
  static constexpr const char *kAbortDeclaration = "void OnAbortScript()";
  /// The configuration group of the program's own API.
  static constexpr const char *kConfigGroup = "MAIN_SCRIPTING_CONFIG_GROUP";
  /// The deepest nesting of script function calls: one call more ends the
  /// run with the script exception "Stack overflow" (runaway recursion).
  static constexpr unsigned kMaxCallDepth = 100000;

  /// A host whose recent scripts are \p recentScripts (not owned).
  explicit CScriptEngine(CStringHistory &recentScripts);
  /// Stops a run that still goes on, then releases context and engine.
  ~CScriptEngine();

  CScriptEngine(const CScriptEngine &) = delete;
  CScriptEngine &operator=(const CScriptEngine &) = delete;

  //===--------------------------------------------------------------------===//
  // Set-up (GUI thread, before the first run)
  //===--------------------------------------------------------------------===//

  /// The channel of the document's first view (null: CMessageChannel::Default).
  void SetChannel(CMessageChannel *channel);
  /// The document whose net the neuron snapshots are taken from (null: none).
  void SetDocument(CKelvanorDoc *document) { m_document = document; }
  /// The document set by SetDocument (null: none).
  CKelvanorDoc *GetDocument() const { return m_document; }
  /// The script debugger host (null: runs are not debugged). Set it before
  /// Initialize so that it gets the engine and the value formatters.
  void SetDebugHooks(IScriptDebugHooks *hooks) { m_debugHooks = hooks; }
  IScriptDebugHooks *GetDebugHooks() const { return m_debugHooks; }

  /// Creates the engine (the property that initialises global variables
  /// after a build off, the message callback on), registers the script API
  /// with \p parts and creates the context; installs the document's script
  /// abort handler. False when the engine cannot be created (run result 1)
  /// or the registration fails (the engine is released again: every run then
  /// ends with run result 2; GetRegistrationError says why).
  bool Initialize(std::span<const ScriptApiPart> parts = GetScriptApiParts());
  /// Why the registration failed (names the refused declaration); "" else.
  const std::string &GetRegistrationError() const { return m_registrationError; }

  AngelScript::asIScriptEngine *GetEngine() const { return m_engine; }
  AngelScript::asIScriptContext *GetContext() const { return m_context; }
  /// The host whose engine runs the script function being called on this
  /// thread (the engine's user data); null outside a call from a script.
  static CScriptEngine *GetCallingHost();
  /// The document of the calling host (GetCallingHost); null outside a call
  /// from a script or when the host has none.
  static CKelvanorDoc *GetCallingDocument();

  //===--------------------------------------------------------------------===//
  // Scripts and runs (GUI thread)
  //===--------------------------------------------------------------------===//

  /// Stops the script thread and clears the last run: no pending command,
  /// result 0, no details, not interactive, not waiting, both counts 0.
  void Reset();

  /// Makes \p path the current script: a new path is put first in the recent
  /// scripts with its file name as text; a known path only becomes current.
  /// An empty path changes nothing.
  void SelectScriptFile(const std::string &path);
  /// The current script's path ("" when there is none).
  std::string GetCurrentScript() const;

  /// Builds and starts the current script (with \p start; the script moves
  /// to the front of the recent scripts). While a run goes on it resumes the
  /// run if it is paused, and answers true. True when a run was started.
  bool ExecuteScript(bool start);
  /// Builds the current script without running it and without requiring
  /// main; false at once while a script runs. True when it built.
  bool CheckSyntax();

  /// Builds the current script into "MainScript" (mask 3) and binds main and
  /// OnAbortScript: 0, 2 (no context), 3 (main required and missing) or 5.
  /// The script is compiled in a child process first (ScriptTrialBuild.h):
  /// a script that crashes, aborts or outlasts the compiler there is result
  /// 5 with the reason as an error line of the message text.
  int Build(bool requireMain);
  /// The time the child process may take for a build.
  void SetBuildTimeLimit(std::chrono::milliseconds limit) { m_buildTimeLimit = limit; }
  std::chrono::milliseconds GetBuildTimeLimit() const { return m_buildTimeLimit; }
  /// Builds module \p moduleName (access mask \p accessMask) from the script
  /// file \p path as Build does: in a child process first, then, when the
  /// child built it, here. A build that failed there leaves its messages (or
  /// the reason it broke off, as an error line) in the message text and
  /// counts, and builds nothing here. True when the module is built.
  bool BuildModuleSafely(const char *moduleName, AngelScript::asDWORD accessMask,
                         const std::string &path);
  /// Prepares the context on main (and a debug session when debugging is
  /// on): 0 or 4.
  int PrepareContext();
  /// Starts the script thread; false while a script runs or when no thread
  /// can be created. Each started thread is a run with the next run number.
  bool StartThread();
  /// The number of the run started last (0 before the first). The run's
  /// WM_APP_SCRIPT_FINISHED carries it in lParam, so that the end of a run
  /// can be told from the end of an earlier one.
  uint64_t GetRunNumber() const { return m_runNumber.load(); }
  /// Stops a running script (aborting its context and waking its waits) and
  /// waits for the thread to end, at most \p timeoutMs. Answers whether no
  /// thread is left: a thread stuck in a call that never returns (a read
  /// that waits for ever) stays behind after the time-out, and only the end
  /// of the process ends it (HasStuckThread). Not to be called on the script
  /// thread (there it only asks the run to stop).
  bool StopThread(unsigned timeoutMs = INFINITE);
  /// Whether a thread stopped with a time-out has not ended yet.
  bool HasStuckThread() const;
  /// How long AbortScript waits for the thread when the program ends.
  static constexpr unsigned kEndingStopWaitMs = 2000;

  /// Ends the running script with result 10 + \p reason. The first detail
  /// text of a run is kept. A script that has OnAbortScript and has not yet
  /// reacted to an abort runs it (once) unless \p runHandler is false (the
  /// program is ending: then the thread gets kEndingStopWaitMs to end, see
  /// HasStuckThread); otherwise the thread is stopped. Nothing happens
  /// while no script runs. GUI thread or the debugger link's thread. A run
  /// that failed before its OnAbortScript stays failed: a user abort from
  /// the handler (ExitKelvanor) keeps result 11.
  void AbortScript(int reason, const std::string &detail, bool runHandler = true);
  /// Whether the run failed: a command failed (OnAbortScript may be running
  /// for it), or its result is neither 0 nor a user abort.
  bool IsRunFailed() const;
  /// Asks the running, not paused script to pause at its next statement; a
  /// wait for the end of a think or teach run ends at once.
  void SuspendScript();
  /// Lets a paused run go on.
  void ResumeScript();
  /// Switches debugging of runs on or off (see IScriptDebugHooks). Off
  /// during a run ends the debug session, so that a halted script runs on.
  void EnableDebugging(bool on);
  bool IsDebuggingEnabled() const { return m_debugging.load(); }
  /// The end of a think or teach run: wakes a script waiting for it.
  void NotifyRunIdle();
  /// Sends the script's trace \p text to the debugger program while
  /// debugging is on (through the debug hooks). Script thread: the text
  /// keeps its order with the run's halts.
  void SendDebuggerTrace(const std::string &text);

  /// Takes the neuron snapshots from the document's net (empty without a
  /// document), under the document's element lock: a teacher growing the
  /// net changes its lists under that lock. GUI thread, or the teach thread
  /// at the end of a structural change.
  void UpdateNeuronLists();
  /// Takes the neuron snapshots from \p net, each in reading order; null
  /// empties them. The new snapshots replace the old ones under the
  /// snapshot lock.
  void UpdateNeuronLists(CNeuronNet *net);
  /// Drops \p neurons from every snapshot, under the snapshot lock: a
  /// teacher has taken them out of the net and frees them next. Any thread.
  void ForgetNeurons(const std::vector<CNeuron *> &neurons);
  /// Guards the snapshots' contents: held while they are replaced or
  /// changed, and by every reader on another thread than the GUI thread
  /// (CScriptSnapshotLock, ScriptSnapshotLock.h). A leaf lock.
  std::mutex &GetSnapshotLock() const { return m_snapshotLock; }

  /// The run report: header, script path, abort position, result text and
  /// details.
  std::string GetResultText() const;
  /// The text of a result code, as the report names it.
  static std::string GetResultCodeText(int result);

  //===--------------------------------------------------------------------===//
  // State
  //===--------------------------------------------------------------------===//

  int GetRunResult() const { return m_runResult.load(); }
  int GetErrorCount() const { return m_errorCount.load(); }
  int GetWarningCount() const { return m_warningCount.load(); }
  /// The compiler messages of the last build, one line each.
  std::string GetMessageText() const;
  /// Zeroes both counts and empties the message text, before a build whose
  /// messages are read on their own (the scripted elements).
  void ClearMessages();
  /// The first detail of an abort, and the exception report of the run.
  std::string GetDetails() const;
  /// Where the last abort took effect (0 when none did): the line that ran,
  /// in the script section (file) it belongs to.
  int GetAbortLine() const { return m_abortLine.load(); }
  int GetAbortColumn() const { return m_abortColumn.load(); }
  /// Whether the running script is paused by the user.
  bool IsUserSuspended() const { return m_userSuspended.load(); }
  /// Clears the paused mark (the dispatcher does so after every command).
  void ClearUserSuspended() { m_userSuspended.store(false); }
  /// Runs started by a user command, the start-up script or the debugger.
  bool IsInteractiveRun() const { return m_interactiveRun.load(); }
  void SetInteractiveRun(bool interactive) { m_interactiveRun.store(interactive); }

  //===--------------------------------------------------------------------===//
  // The script thread's side
  //===--------------------------------------------------------------------===//

  /// The code of the command handed to the GUI thread; kNoScriptCommand
  /// while none is.
  int GetPendingCommand() const { return m_pendingCommand.load(); }
  void SetPendingCommand(int code) { m_pendingCommand.store(code); }
  /// Posts WM_APP_SCRIPT_COMMAND with the pending code in wParam and the
  /// command's sequence number in lParam (resetting the completion event
  /// first when \p reset) and waits until the command is completed, the run
  /// is aborted or stopped, or the event is set otherwise. Returns false at
  /// once while no script runs. A message that the channel refuses (no
  /// receiver, a full queue) is never waited for: the run ends as a command
  /// error with kPostRefusedText, and the result is false. Script thread.
  bool PostCommandAndWait(bool reset);
  /// The detail text of a run ended by a command that could not be posted.
  static constexpr const char *kPostRefusedText =
      "Script command error: The command could not be passed to the main window!";
  /// Queues the script's trace \p text for the GUI thread without waiting
  /// for it to be shown: the first text queued after the GUI thread took
  /// the queue posts WM_APP_SCRIPT_TRACE, so that a script tracing in a
  /// loop costs the GUI thread one message per batch. The texts keep their
  /// order with the commands (the message goes before any later command).
  /// While more than kMaxQueuedTraceBytes wait, the script waits for the GUI
  /// thread (or the run's end). A refused message ends the run as a refused
  /// command does. Script thread.
  void QueueTrace(const std::string &text);
  /// Takes the queued trace texts, in order (GUI thread).
  std::vector<std::string> TakeTraces();
  /// Trace bytes that may wait for the GUI thread before the script waits.
  static constexpr size_t kMaxQueuedTraceBytes = size_t(4) << 20;
  /// The GUI thread has run the command with \p sequence (the lParam of its
  /// message): ends its wait. A command whose wait has ended already (the
  /// run was aborted or stopped meanwhile) sets nothing, so that it cannot
  /// end the wait of a later command.
  void CompleteCommand(intptr_t sequence);
  /// The GUI thread is about to run the command with \p sequence. True when
  /// its script function still waits for it: the command may then read and
  /// write the argument slots until EndCommand. False for a command whose
  /// wait has ended (the run is over, or an abort released it): such a
  /// command is dropped, since its slots may already belong to a later one.
  bool BeginCommand(intptr_t sequence);
  /// The command begun with BeginCommand is done. \p complete ends its wait
  /// (as CompleteCommand); without it the wait goes on (a wait for the end of
  /// a think or teach run). An abort that asked to release the wait while the
  /// command ran releases it now: the script thread never runs on while the
  /// GUI thread still works with the slots.
  void EndCommand(intptr_t sequence, bool complete);
  /// Whether the command with \p sequence was posted by the run that goes
  /// on now (its wait may have ended already).
  bool IsCommandOfCurrentRun(intptr_t sequence);
  /// The one wait of the script thread: until the completion event is set
  /// or \p timeoutMs pass (INFINITE: no limit). Returns at once, true, once
  /// the run is asked to stop. True when the event ended the wait.
  bool WaitForCompletion(unsigned timeoutMs);
  /// Sets the completion event (something a script function waits for
  /// happened).
  void SignalCompletion() { m_completion.Set(); }
  /// Clears the completion event.
  void ResetCompletion() { m_completion.Reset(); }

  /// The run lock: guards the waiting-for-run-end flag, the waiter list and
  /// the end of a run.
  CCriticalSection &GetRunLock() { return m_runLock; }
  /// Whether a script function waits for a think or teach run to end (read
  /// and written under the run lock).
  bool IsWaitingForRunEnd() const { return m_waitingForRunEnd.load(); }
  void SetWaitingForRunEnd(bool waiting) { m_waitingForRunEnd.store(waiting); }
  /// The script timer's expired mark: cleared when a script starts the
  /// timer, set when the timer's WM_APP_TIMER_EXPIRED arrives. Any thread.
  bool IsTimerExpired() const { return m_timerExpired.load(); }
  void SetTimerExpired(bool expired) { m_timerExpired.store(expired); }

  /// Analyses the document's net when its structure is not valid (under the
  /// document's element lock) and then retakes the neuron snapshots. Nothing
  /// without a document. GUI thread, while no script function runs on the
  /// snapshots (before a run, or while the script waits for a command). The
  /// net is read between two steps of a run (LockRunStepWithoutHanging: a
  /// step held in a scripted function that never returns has that call
  /// aborted). \returns false, with nothing done, when a step still did not
  /// end.
  bool AnalyseNetWhenInvalid();

  /// Events of script objects on which the script thread may block; an abort
  /// or a stop of the run sets each. Not owned; added and removed by their
  /// owners.
  void AddWaiter(CEvent *event);
  void RemoveWaiter(CEvent *event);

  //===--------------------------------------------------------------------===//
  // Argument slots (script thread before a post and after the wait; GUI
  // thread while it runs the command)
  //===--------------------------------------------------------------------===//

  /// Each returns false, leaving \p value as it is, when \p index is not
  /// below the array's size; a negative index throws CInvalidArgException.
  bool GetStringArg(int index, std::string &value) const;
  bool GetIntArg(int index, int32_t &value) const;
  bool GetUIntArg(int index, uint32_t &value) const;
  bool GetUInt64Arg(int index, uint64_t &value) const;
  bool GetBoolArg(int index, bool &value) const;
  bool GetDoubleArg(int index, double &value) const;
  /// Each writes one element; an index outside the array throws
  /// CInvalidArgException.
  void SetStringArg(int index, const std::string &value);
  void SetIntArg(int index, int32_t value);
  void SetUIntArg(int index, uint32_t value);
  void SetUInt64Arg(int index, uint64_t value);
  void SetBoolArg(int index, bool value);
  void SetDoubleArg(int index, double value);
  /// Write element 0 (CInvalidArgException when the array is empty).
  void SetUIntResult(uint32_t value) { SetUIntArg(0, value); }
  void SetStringResult(const std::string &value) { SetStringArg(0, value); }

  /// The transfer records of the property commands.
  SNeuronProp &GetNeuronRecord() { return m_neuronRecord; }
  SLinkProp &GetLinkRecord() { return m_linkRecord; }

  //===--------------------------------------------------------------------===//
  // Neuron snapshots (written on the GUI thread while the script thread
  // waits or does not run, and on the teach thread when a teacher grows or
  // prunes the net; read by the script functions under CScriptSnapshotLock)
  //===--------------------------------------------------------------------===//

  const std::vector<CNeuron *> &GetInputNeurons() const { return m_inputNeurons; }
  const std::vector<CNeuron *> &GetOutputNeurons() const { return m_outputNeurons; }
  /// One array per hidden layer, first hidden layer first.
  const std::vector<std::vector<CNeuron *>> &GetHiddenNeurons() const { return m_hiddenNeurons; }
  /// Neurons without input links (the net's layer -2).
  const std::vector<CNeuron *> &GetContextNeurons() const { return m_contextNeurons; }
  /// Isolated neurons (the net's layer -4).
  const std::vector<CNeuron *> &GetUnresolvedNeurons() const { return m_unresolvedNeurons; }

  /// The recent scripts.
  CStringHistory &GetRecentScripts() { return m_recentScripts; }

private:
  /// Registers the script API on the new engine, once (see
  /// ScriptApiRegistration.cpp): false when a registration was refused.
  bool RegisterScriptApi(std::span<const ScriptApiPart> parts);

  static void MessageCallback(const AngelScript::asSMessageInfo *message, void *host);
  void AppendMessage(const std::string &line);
  /// Takes the messages (or the reason) of a trial build that did not build.
  void ReportFailedTrial(const STrialBuildResult &trial, const std::string &path);

  void ScriptThreadProc(uint64_t runNumber);
  /// Executes the context until the run ends, setting the run result.
  void RunLoop();
  /// Resets the module's global variables; false (with result 7) when an
  /// initialiser fails.
  bool InitializeGlobals();
  /// Stores where an abort took effect, read from the stopped context,
  /// unless the wait that the abort ended kept it.
  void RecordAbortPosition();
  /// Called on the script thread, inside a script function's wait that an
  /// abort or a stop ended: keeps the call's position as the abort's.
  void KeepAbortPositionOfCall();
  /// Appends the report of the current script exception to the details.
  void AppendExceptionText();
  bool IsRunning() const;
  bool IsScriptThread() const;
  void InstallLineCallback();
  /// Ends the script thread's wait, whatever it waits for, and forgets the
  /// command it may wait for.
  void ReleaseWaits();

  CStringHistory &m_recentScripts;
  CMessageChannel *m_channel;
  CKelvanorDoc *m_document = nullptr;
  IScriptDebugHooks *m_debugHooks = nullptr;

  AngelScript::asIScriptEngine *m_engine = nullptr;
  AngelScript::asIScriptContext *m_context = nullptr;
  AngelScript::asIScriptFunction *m_mainFunction = nullptr;
  std::atomic<AngelScript::asIScriptFunction *> m_abortFunction{nullptr};
  std::string m_registrationError;
  std::chrono::milliseconds m_buildTimeLimit{STrialBuildRequest::kDefaultTimeLimit};
  bool m_abortHandlerInstalled = false;
  std::function<void(int, const std::string &)> m_previousAbortHandler;

  mutable std::mutex m_threadMutex; // guards m_thread
  std::thread m_thread;
  std::atomic<std::thread::id> m_scriptThreadId{};
  CEvent m_threadEnded{CEvent::manualReset, true}; // reset while a thread runs

  CEvent m_completion{CEvent::autoReset};
  // Commands in flight: the mutex guards both numbers and orders every set
  // and reset of the completion event that concerns a command.
  std::mutex m_commandMutex;
  intptr_t m_commandSequence = 0;
  intptr_t m_waitingCommand = 0; // the sequence waited for; 0: none
  intptr_t m_executingCommand = 0; // the sequence the GUI thread runs; 0: none
  intptr_t m_deferredRelease = 0;  // released by EndCommand of this sequence
  intptr_t m_runFirstCommand = 1;  // the first sequence of the current run
  CCriticalSection m_runLock;
  std::vector<CEvent *> m_waiters; // under m_runLock

  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_userSuspended{false};
  std::atomic<bool> m_suspendRequested{false};
  std::atomic<bool> m_waitingForRunEnd{false};
  std::atomic<bool> m_abortHandled{false};
  /// OnAbortScript runs after a failed command: the run has failed.
  std::atomic<bool> m_handlingFailure{false};
  std::atomic<bool> m_debugging{false};
  std::atomic<bool> m_interactiveRun{false};
  std::atomic<bool> m_timerExpired{false};
  std::atomic<int> m_runResult{SR_OK};
  std::atomic<uint64_t> m_runNumber{0};
  std::atomic<int> m_pendingCommand{kNoScriptCommand};
  std::atomic<int> m_warningCount{0};
  std::atomic<int> m_errorCount{0};
  std::atomic<int> m_abortLine{0};
  std::atomic<int> m_abortColumn{0};
  /// Set while the abort position was kept by a wait (KeepAbortPositionOfCall).
  std::atomic<bool> m_abortPositionKept{false};

  /// The trace texts that wait for the GUI thread, their bytes, and the
  /// signal that the GUI thread took them (QueueTrace).
  std::mutex m_traceMutex;
  std::condition_variable m_traceTaken;
  std::vector<std::string> m_queuedTraces;
  size_t m_queuedTraceBytes = 0;

  mutable std::mutex m_textMutex; // guards the texts below
  std::string m_messageText;
  std::string m_details;
  /// The script section of the abort position.
  std::string m_abortSection;
  /// The script of the run that goes on (set when it starts).
  std::string m_runScript;

  std::vector<std::string> m_stringArgs;
  std::vector<int32_t> m_intArgs;
  std::vector<uint32_t> m_uintArgs;
  std::vector<uint64_t> m_uint64Args;
  std::vector<uint8_t> m_boolArgs;
  std::vector<double> m_doubleArgs;
  SNeuronProp m_neuronRecord{};
  SLinkProp m_linkRecord{};

  mutable std::mutex m_snapshotLock; // guards the snapshots' contents
  std::vector<CNeuron *> m_inputNeurons;
  std::vector<CNeuron *> m_outputNeurons;
  std::vector<std::vector<CNeuron *>> m_hiddenNeurons;
  std::vector<CNeuron *> m_contextNeurons;
  std::vector<CNeuron *> m_unresolvedNeurons;
};

/// The program's script engine host, created on first use with the recent
/// scripts of GetRecentScripts.
CScriptEngine &GetScriptEngine();
