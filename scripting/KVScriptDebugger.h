//===- KVScriptDebugger.h - The script debugger host ------------*- C++ -*-===//
//
// CKVScriptDebugger lets the script debugger program halt a running script,
// step through it, keep breakpoints and read variables. It is built on the
// AngelScript add-on's CDebugger, whose console talk it replaces with the
// debugger link: it owns the link's three objects (the socket server, the
// frame layer and the dispatcher CRemoteDebugger) and is the script engine
// host's IScriptDebugHooks.
//
// Threads:
// - the script thread enters through LineCallback before every line of a
//   debugged run; it decides whether to halt and, while halted, waits in
//   TakeCommands for a command;
// - the dispatcher hands commands over (Continue, PostCommand,
//   BreakAtNextLine, RequestValue) and adds and removes breakpoints;
// - the GUI thread starts sessions, aborts runs and sends reports.
//
// The command mailbox holds one command. Continue and the steps are taken
// only while the script is halted (otherwise they are refused), a sender
// waits for the slot only while the script is halted, and a session's end
// empties the slot and releases every waiting sender: the dispatcher never
// blocks for good. A sender returns once the script thread took its command.
// The halt, resume and session-end messages are sent under the mailbox's
// lock (lock order: mailbox, then the dispatcher's send lock, then the frame
// layer's), so none of them follows the end of the session.
//
// Every session is announced (RKC_SESSION_STARTED) before its first halt:
// by BeginRun for a run started debugged, by the script thread for a
// session started during a run, so that the debugger program sends its
// breakpoints again.
//
// Sections: breakpoint sections and script positions pass one
// normalisation (NormalizeScriptSection: '/' for every '\', no doubled
// '/'), so a breakpoint sent with either separator is hit. Messages carry
// the section as the debugger program sent it (breakpoint answers) or the
// normalised position (halts).
//
// Continue leaves the halted line before a breakpoint on it counts again (a
// line may call back more than once).
//
// Value texts are formatted without the C locale: a float with at most 9
// significant digits (0.1f is "0.100000001"), a double with 17, an enum as
// "2, B", a script object as "{address}" with one "-->" line per property.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/NamedPipeServer.h"
#include "debuglink/SerialLinkLayer.h"
#include "platform/Sync.h"
#include "scripting/RemoteDebugger.h"
#include "scripting/ScriptDebugHooks.h"

#include <angelscript.h>
#include <angelscript/debugger.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CMessageChannel;
class CScriptEngine;

/// The report (after the section and line) for a breakpoint in a section
/// that runs without the debugger.
inline constexpr const char *kUndebuggedBreakpointText =
    "INFO : Scripted elements run in their own contexts, without the debugger: this breakpoint never halts.";

/// A script section name with '/' for every '\' and no doubled '/'.
std::string NormalizeScriptSection(const std::string &section);

/// The script debugger host (see the file comment).
class CKVScriptDebugger : public AngelScript::CDebugger, public IScriptDebugHooks {
public:
  /// Commands of the mailbox.
  enum ECommand : uint32_t {
    CMD_NONE = 0,
    CMD_CONTINUE = 1,
    CMD_STEP_INTO = 2,
    CMD_STEP_OVER = 3,
    CMD_STEP_OUT = 4,
    CMD_EVALUATE = 14,
  };

  /// A host whose commands reach \p engine; the link is wired with the
  /// socket named \p pipeName but not opened.
  explicit CKVScriptDebugger(CScriptEngine &engine, const std::string &pipeName = kDebuggerPipeName);
  ~CKVScriptDebugger() override;

  CKVScriptDebugger(const CKVScriptDebugger &) = delete;
  CKVScriptDebugger &operator=(const CKVScriptDebugger &) = delete;

  /// The view's channel for the halt notices and the debugger program's run
  /// and compile requests (null: the default channel).
  void SetChannel(CMessageChannel *channel);

  /// Opens the socket and starts the link (start-up). False when the socket
  /// cannot be made (another program owns the name): the link then never
  /// connects.
  bool StartLink();
  /// Stops the link and closes the socket (shut-down).
  void StopLink();
  /// Whether a debugger program is connected.
  bool IsConnected() const { return m_dispatcher.IsConnected(); }

  CRemoteDebugger &Dispatcher() { return m_dispatcher; }
  CNamedPipeServer &PipeServer() { return m_pipe; }

  //===--------------------------------------------------------------------===//
  // IScriptDebugHooks (the script engine host)
  //===--------------------------------------------------------------------===//

  AngelScript::CDebugger &GetDebugger() override { return *this; }
  /// Installs the host's own line callback, which reaches LineCallback
  /// without a virtual call.
  void InstallLineCallback(AngelScript::asIScriptContext *context) override;
  void StartSession() override;
  void BeginRun(const std::string &scriptPath) override;
  void EndSession() override;
  bool IsHalted() override { return m_halted.load(); }
  /// Calls \p send with whether the script is halted, under the lock where
  /// halts and resumes are announced: a state sent from there comes in
  /// order with them, never a stale one after them.
  void WithHaltState(const std::function<void(bool halted)> &send);
  void Continue() override;
  /// Sends a trace text of the session's run (RKC_TRACE) while the session
  /// lasts: never after its end.
  void SendTrace(const std::string &text) override;

  //===--------------------------------------------------------------------===//
  // Commands of the dispatcher
  //===--------------------------------------------------------------------===//

  /// Hands a step command (CMD_STEP_INTO, CMD_STEP_OVER, CMD_STEP_OUT) or
  /// CMD_CONTINUE to the halted script. False, doing nothing, when the
  /// script is not halted or the session ends first.
  bool PostCommand(uint32_t command);
  /// Makes a running script halt at its next new position.
  void BreakAtNextLine();
  /// Asks the halted script to evaluate \p expression and answer RKC_VALUE
  /// with \p tag. Nothing (no answer) unless it is halted.
  bool RequestValue(const std::string &expression, uint8_t tag);
  /// Adds a breakpoint and answers RKC_BREAKPOINT_ADDED. Any line and
  /// section are accepted, duplicates too. A breakpoint in a section that
  /// runs without the debugger (SetUndebuggedSections) is answered with a
  /// report (RKC_OUTPUT) that says it never halts.
  void AddFileBreakPoint(const std::string &section, int line) override;
  /// What tells the script sections (normalised) whose code runs without
  /// the debugger: the scripted elements'. Set before the link starts.
  void SetUndebuggedSections(std::function<bool(const std::string &normalized)> check) {
    m_undebugged = std::move(check);
  }
  /// Removes every breakpoint at \p section and \p line, answering
  /// RKC_BREAKPOINT_REMOVED for each.
  void RemoveFileBreakPoint(const std::string &section, int line);
  /// Removes every breakpoint; no answer.
  void RemoveAllBreakPoints();
  /// The number of breakpoints (for tests and the state).
  size_t GetBreakPointCount();

  /// The dispatcher's link-state callback: a lost link while debugging is on
  /// aborts the run ("Remote Debugger disconnected") and switches debugging
  /// off.
  void OnLinkStateChanged(bool connected);
  /// Sends a compile or start report to the debugger program (RKC_OUTPUT).
  void SendOutput(const std::string &text) { m_dispatcher.SendOutput(text); }
  /// While held, the script thread announces no halt (it waits before it);
  /// the end of the session lets it go too. The run the debugger program
  /// asked for holds its halts until its start report went, so that the
  /// report comes before the first halt.
  void HoldHalts(bool hold);

  //===--------------------------------------------------------------------===//
  // The add-on's operations (script thread)
  //===--------------------------------------------------------------------===//

  void LineCallback(AngelScript::asIScriptContext *ctx) override;
  void TakeCommands(AngelScript::asIScriptContext *ctx) override;
  bool CheckBreakPoint(AngelScript::asIScriptContext *ctx) override;
  /// Discards the add-on's console texts.
  void Output(const std::string &text) override;
  void AddFuncBreakPoint(const std::string &function) override;
  void ListBreakPoints() override;

  /// The value text of \p value of type \p typeId (see the file comment);
  /// "{no engine}" for an application type without \p engine.
  std::string ToString(void *value, AngelScript::asUINT typeId, int expandMembersLevel,
                       AngelScript::asIScriptEngine *engine) override;
  /// ToString with the host's engine.
  std::string ToStringWithEngine(void *value, AngelScript::asUINT typeId, int expandMembersLevel);
  /// ToString of a value whose type is given by its declaration; "ERROR"
  /// when no such type exists.
  std::string ToStringByDecl(void *value, const std::string &declaration, int expandMembersLevel);

  /// Evaluates \p expression in the halted context (the text of RKC_VALUE,
  /// with a line feed); false when the name is not found.
  bool Evaluate(AngelScript::asIScriptContext *ctx, const std::string &expression, std::string &text);

private:
  /// A breakpoint: the section as received, its normalised form, the line
  /// and whether it may still move to the next line with code.
  struct SBreakPoint {
    std::string section;
    std::string normalized;
    int line;
    bool needsAdjusting;
  };

  /// The script thread's copy of a breakpoint.
  struct SLocalPoint {
    std::string normalized;
    int line;
    bool needsAdjusting;
  };
  /// The breakpoint lines of one script section, found by the engine's
  /// pointer to the section's name (script thread).
  struct SSectionPoints {
    const char *name = nullptr;
    std::string normalized;
    std::vector<int> lines; ///< sorted
    bool needsAdjusting = false;
  };

  /// The breakpoint lines inside one function (script thread).
  struct SFunctionPoints {
    AngelScript::asIScriptFunction *function = nullptr;
    const char *section = nullptr; ///< the engine's name of its section
    std::vector<int> lines;        ///< sorted
  };

  static void LinkStateThunk(void *host, bool connected);
  /// The line callback the engine calls (a plain function).
  static void LineThunk(AngelScript::asIScriptContext *ctx, void *host);
  /// Whether a breakpoint is on the line \p ctx is at (CheckBreakPoint,
  /// without the virtual call on every line).
  bool IsBreakpointLine(AngelScript::asIScriptContext *ctx);
  /// The index in m_functionCache of \p function's breakpoint lines
  /// (adjusting its section's breakpoints when they need it).
  size_t FindFunctionPoints(AngelScript::asIScriptFunction *function);
  /// Takes the script thread's copy of the breakpoints (under the lock, or
  /// with it held).
  void TakePoints();
  void TakePointsLocked();
  /// The breakpoint lines of the section named \p name (the engine's text).
  SSectionPoints *FindSectionPoints(const char *name);
  /// Moves the breakpoints of \p section that need it to the next line
  /// with code of \p function (see CheckBreakPoint).
  void AdjustPoints(AngelScript::asIScriptFunction *function, const std::string &section);
  /// Applies the requests of other threads (new session, break) on the
  /// script thread.
  void ApplyRequests(AngelScript::asIScriptContext *ctx);
  /// Announces the session (RKC_SESSION_STARTED) unless BeginRun did.
  void AnnounceSession(AngelScript::asIScriptContext *ctx);
  /// Carries out \p command on the script thread; true when the script
  /// runs on.
  bool CarryOut(AngelScript::asIScriptContext *ctx, uint32_t command, const std::string &text, uint8_t tag);
  /// Marks the halt's position as the one the script leaves now.
  void LeaveHalt();
  /// Whether the script, at call-stack depth \p depth, is still at the
  /// position of the halt it left (LeaveHalt); a breakpoint there does not
  /// count. Once it is elsewhere, false from then on.
  bool IsLeavingHalt(AngelScript::asIScriptContext *ctx, AngelScript::asUINT depth);
  /// Waits for the slot and stores \p command, while the script is halted.
  bool Hand(uint32_t command, const std::string &text, uint8_t tag);
  void PostToView(unsigned id);
  std::string FormatScriptObject(void *value, AngelScript::asUINT typeId, int expandMembersLevel,
                                 AngelScript::asIScriptEngine *engine);

  CScriptEngine &m_engineHost;
  CMessageChannel *m_channel;
  std::function<bool(const std::string &)> m_undebugged;

  // Breakpoints (under m_breakpointLock). Each change counts up the
  // version, which the script thread compares with that of its copy.
  CCriticalSection m_breakpointLock;
  std::vector<SBreakPoint> m_points;
  std::atomic<uint64_t> m_pointsVersion{0};

  // The script thread's copy of the breakpoints and of their sections.
  uint64_t m_pointsSeen = ~uint64_t(0);
  std::vector<SLocalPoint> m_localPoints;
  std::vector<SSectionPoints> m_sectionPoints;
  SSectionPoints *m_lastSection = nullptr;
  std::vector<SFunctionPoints> m_functionCache;
  size_t m_functionPoints = 0; ///< m_lastFunction's entry
  bool m_breakpointsChanged = false;

  // The mailbox (under m_mailboxMutex).
  std::mutex m_mailboxMutex;
  std::condition_variable m_mailboxChanged;
  uint32_t m_pending = CMD_NONE;
  std::string m_commandText;
  uint8_t m_commandByte = 0;
  /// Commands stored and taken so far: a sender waits until its own is taken.
  uint64_t m_storedCount = 0;
  uint64_t m_takenCount = 0;
  bool m_sessionEnded = true;
  /// Counts the sessions started: a halt of an earlier session that is
  /// still waiting when a new one starts ends without a command.
  uint64_t m_sessionNumber = 0;
  /// Set while HoldHalts holds the halts back.
  bool m_haltsHeld = false;
  /// Whether the debugger program was told of the current session.
  bool m_sessionAnnounced = false;
  std::atomic<bool> m_halted{false};

  // Requests of other threads, applied by the script thread. A session
  // request is set under the mailbox's lock, with the session's number.
  std::atomic<bool> m_sessionRequest{false};
  std::atomic<bool> m_breakRequest{false};

  // The script thread's.
  int m_haltLine = 0;
  std::string m_haltSection;
  int m_valueDepth = 0;
  /// Set by a continue or a step out until the script leaves the position
  /// of the halt it left (line, section, call-stack depth).
  bool m_leavingHalt = false;
  int m_leftLine = 0;
  std::string m_leftSection;
  AngelScript::asUINT m_leftLevel = 0;

  CNamedPipeServer m_pipe;
  CSerialLinkLayer m_layer{CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve};
  CRemoteDebugger m_dispatcher;
};

/// The program's script debugger host, over GetScriptEngine(), created on
/// first use.
CKVScriptDebugger &GetScriptDebugger();
