//===- KVScriptDebugger.cpp - The script debugger host --------------------===//
//
// Sessions, the command mailbox, halting and breakpoints. The value texts
// and the evaluation are in KVScriptDebuggerValues.cpp.
//
//===----------------------------------------------------------------------===//

#include "scripting/KVScriptDebugger.h"

#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptedElements.h"

#include <algorithm>

using namespace AngelScript;

std::string NormalizeScriptSection(const std::string &section) {
  std::string normalized;
  normalized.reserve(section.size());
  for (char ch : section) {
    if (ch == '\\')
      ch = '/';
    if (ch == '/' && !normalized.empty() && normalized.back() == '/')
      continue;
    normalized.push_back(ch);
  }
  return normalized;
}

namespace {

/// The script position of \p ctx at stack level 0: line and normalised
/// section.
int GetPosition(asIScriptContext *ctx, std::string &section) {
  const char *name = nullptr;
  const int line = ctx->GetLineNumber(0, nullptr, &name);
  section = NormalizeScriptSection(name ? name : "");
  return line;
}

} // namespace

CKVScriptDebugger::CKVScriptDebugger(CScriptEngine &engine, const std::string &pipeName)
    : m_engineHost(engine), m_channel(&CMessageChannel::Default()) {
  m_action = CONTINUE;
  m_pipe.SetPipeName(pipeName);
  m_layer.SetLink(&m_pipe);
  m_layer.SetFrameEvent(&m_dispatcher.GetFrameEvent());
  m_layer.SetLinkStateEvent(&m_dispatcher.GetStateEvent());
  m_dispatcher.SetFrameLayer(&m_layer);
  m_dispatcher.SetTargets(&engine, this);
  m_dispatcher.SetLinkStateCallback(&CKVScriptDebugger::LinkStateThunk, this);
}

CKVScriptDebugger::~CKVScriptDebugger() {
  StopLink();
  EndSession();
  if (m_engineHost.GetDebugHooks() == this)
    m_engineHost.SetDebugHooks(nullptr);
}

void CKVScriptDebugger::SetChannel(CMessageChannel *channel) {
  m_channel = channel ? channel : &CMessageChannel::Default();
  m_dispatcher.SetChannel(channel);
}

bool CKVScriptDebugger::StartLink() { return m_dispatcher.StartLink(); }

void CKVScriptDebugger::StopLink() {
  m_dispatcher.Stop();
  m_layer.Stop(); // when the dispatcher never started
}

void CKVScriptDebugger::LinkStateThunk(void *host, bool connected) {
  static_cast<CKVScriptDebugger *>(host)->OnLinkStateChanged(connected);
}

void CKVScriptDebugger::OnLinkStateChanged(bool connected) {
  if (connected || !m_engineHost.IsDebuggingEnabled())
    return;
  // Nobody is left to take the halted script's commands.
  m_engineHost.AbortScript(SAR_USER, "Remote Debugger disconnected");
  m_engineHost.EnableDebugging(false);
}

void CKVScriptDebugger::PostToView(unsigned id) { m_channel->Post(id); }

//===----------------------------------------------------------------------===//
// Sessions
//===----------------------------------------------------------------------===//

void CKVScriptDebugger::StartSession() {
  // Before the session can be announced: the debugger program answers the
  // announcement with its breakpoints, which must not be cleared after.
  RemoveAllBreakPoints();
  {
    std::lock_guard<std::mutex> guard(m_mailboxMutex);
    m_pending = CMD_NONE;
    m_commandText.clear();
    m_sessionEnded = false;
    m_sessionAnnounced = false;
    ++m_sessionNumber;
    m_breakRequest.store(false);
    // The script thread starts the session at its next line: it halts at
    // the first line it executes. A halt of the session before, if the
    // script thread has not left it yet, ends now.
    m_sessionRequest.store(true);
    m_mailboxChanged.notify_all();
  }
}

void CKVScriptDebugger::BeginRun(const std::string &scriptPath) {
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  if (m_sessionEnded || m_sessionAnnounced)
    return;
  m_sessionAnnounced = true;
  m_dispatcher.SendSessionStarted(scriptPath);
}

void CKVScriptDebugger::AnnounceSession(asIScriptContext *ctx) {
  // A session started during a run (debugging switched on) has had no
  // BeginRun: it is announced with the script of the run's outermost
  // function, before its first halt.
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  if (m_sessionEnded || m_sessionAnnounced)
    return;
  m_sessionAnnounced = true;
  const asUINT levels = ctx ? ctx->GetCallstackSize() : 0;
  asIScriptFunction *outermost = levels > 0 ? ctx->GetFunction(levels - 1) : nullptr;
  const char *section = outermost ? outermost->GetScriptSectionName() : nullptr;
  m_dispatcher.SendSessionStarted(section ? section : "");
}

void CKVScriptDebugger::EndSession() {
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  if (m_sessionEnded)
    return;
  m_sessionEnded = true;
  // The run is over: a command still in the slot is dropped and every
  // sender waiting for the slot is let go. Sent under the mailbox's lock, so
  // that no halt or resume of the script thread follows it.
  m_pending = CMD_NONE;
  m_mailboxChanged.notify_all();
  m_dispatcher.SendSessionEnded();
}

void CKVScriptDebugger::SendTrace(const std::string &text) {
  // Under the lock where the session's end is sent: a line traced as an
  // abort ends the session goes before that end, or not at all.
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  if (!m_sessionEnded)
    m_dispatcher.SendTrace(text);
}

void CKVScriptDebugger::HoldHalts(bool hold) {
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  m_haltsHeld = hold;
  m_mailboxChanged.notify_all();
}

void CKVScriptDebugger::ApplyRequests(asIScriptContext *ctx) {
  if (m_sessionRequest.exchange(false)) {
    AnnounceSession(ctx);
    m_action = STEP_INTO;
    m_haltLine = 0;
    m_haltSection.clear();
    m_lastCommandAtStackLevel = 0;
    m_lastFunction = nullptr;
    m_leavingHalt = false;
    // The sections and functions of the last run may be named anew.
    m_sectionPoints.clear();
    m_lastSection = nullptr;
    m_functionCache.clear();
  }
  if (m_breakRequest.exchange(false))
    m_action = STEP_INTO;
}

//===----------------------------------------------------------------------===//
// The mailbox
//===----------------------------------------------------------------------===//

bool CKVScriptDebugger::Hand(uint32_t command, const std::string &text, uint8_t tag) {
  std::unique_lock<std::mutex> lock(m_mailboxMutex);
  auto halted = [this] { return m_halted.load() && !m_sessionEnded; };
  m_mailboxChanged.wait(lock, [&] { return !halted() || m_pending == CMD_NONE; });
  if (!halted())
    return false;
  m_pending = command;
  m_commandText = text;
  m_commandByte = tag;
  const uint64_t ticket = ++m_storedCount;
  m_mailboxChanged.notify_all();
  // The halted script thread takes it at once; waiting for that keeps the
  // order of what follows (an abort's end of session comes after the
  // resume).
  m_mailboxChanged.wait(lock, [&] { return m_takenCount >= ticket || m_sessionEnded; });
  return true;
}

void CKVScriptDebugger::Continue() { Hand(CMD_CONTINUE, std::string(), 0); }

bool CKVScriptDebugger::PostCommand(uint32_t command) {
  if (command < CMD_CONTINUE || command > CMD_STEP_OUT)
    return false;
  return Hand(command, std::string(), 0);
}

void CKVScriptDebugger::WithHaltState(const std::function<void(bool halted)> &send) {
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  send(m_halted.load());
}

void CKVScriptDebugger::BreakAtNextLine() { m_breakRequest.store(true); }

bool CKVScriptDebugger::RequestValue(const std::string &expression, uint8_t tag) {
  return Hand(CMD_EVALUATE, expression, tag);
}

//===----------------------------------------------------------------------===//
// Halting (script thread)
//===----------------------------------------------------------------------===//

[[gnu::always_inline]] inline bool CKVScriptDebugger::IsBreakpointLine(asIScriptContext *ctx) {
  // Every line of a debugged run comes here: in the common case it copies
  // no text and takes no lock. The breakpoints are the script thread's own
  // copy, taken again only when the list changed; each function is looked
  // at once for the breakpoints inside it, and only a function that holds
  // some asks for the line.
  const uint64_t version = m_pointsVersion.load(std::memory_order_acquire);
  if (version != m_pointsSeen)
    TakePoints();
  if (m_localPoints.empty())
    return false;
  asIScriptFunction *function = ctx->GetFunction(0);
  if (function != m_lastFunction || m_breakpointsChanged) {
    m_lastFunction = function;
    m_breakpointsChanged = false;
    m_functionPoints = FindFunctionPoints(function);
  }
  const SFunctionPoints &points = m_functionCache[m_functionPoints];
  if (points.lines.empty())
    return false;
  const char *name = nullptr;
  const int line = ctx->GetLineNumber(0, nullptr, &name);
  if (!name || !*name)
    return false;
  // A line of another section than its function's (code the engine put
  // there from another file) is looked up by its own section.
  const std::vector<int> &lines = name == points.section ? points.lines : FindSectionPoints(name)->lines;
  return std::binary_search(lines.begin(), lines.end(), line);
}

void CKVScriptDebugger::InstallLineCallback(asIScriptContext *context) {
  context->SetLineCallback(asFUNCTION(LineThunk), this, asCALL_CDECL);
}

void CKVScriptDebugger::LineThunk(asIScriptContext *ctx, void *host) {
  auto *self = static_cast<CKVScriptDebugger *>(host);
  // A run that is not stepped and asks for nothing: only the breakpoints.
  if (ctx && self->m_action == CONTINUE && !self->m_leavingHalt &&
      !self->m_sessionRequest.load(std::memory_order_relaxed) &&
      !self->m_breakRequest.load(std::memory_order_relaxed)) {
    if (self->IsBreakpointLine(ctx) && ctx->GetState() == asEXECUTION_ACTIVE)
      self->TakeCommands(ctx);
    return;
  }
  self->CKVScriptDebugger::LineCallback(ctx);
}

void CKVScriptDebugger::LineCallback(asIScriptContext *ctx) {
  if (!ctx)
    return;
  // Most lines ask for nothing: two loads, the breakpoint check and back.
  if (m_sessionRequest.load(std::memory_order_relaxed) || m_breakRequest.load(std::memory_order_relaxed))
    ApplyRequests(ctx);
  const bool hit = IsBreakpointLine(ctx);
  if (m_action == CONTINUE && !m_leavingHalt) {
    // The common case of a run that is not stepped: nothing more to look at.
    if (hit && ctx->GetState() == asEXECUTION_ACTIVE)
      TakeCommands(ctx);
    return;
  }
  if (ctx->GetState() != asEXECUTION_ACTIVE)
    return;
  const asUINT depth = ctx->GetCallstackSize();
  auto isNew = [&] {
    std::string section;
    const int line = GetPosition(ctx, section);
    return line != m_haltLine || section != m_haltSection || depth != m_lastCommandAtStackLevel;
  };
  bool halt = false;
  switch (m_action) {
  case CONTINUE: {
    const bool leaving = IsLeavingHalt(ctx, depth); // on every line: it ends there
    halt = hit && !leaving;
    break;
  }
  case STEP_OVER:
    halt = depth <= m_lastCommandAtStackLevel ? isNew() : hit;
    break;
  case STEP_OUT: {
    const bool leaving = IsLeavingHalt(ctx, depth);
    halt = depth < m_lastCommandAtStackLevel ? isNew() : hit && !leaving;
    break;
  }
  case STEP_INTO:
    halt = isNew();
    break;
  }
  if (halt)
    TakeCommands(ctx);
}

bool CKVScriptDebugger::IsLeavingHalt(asIScriptContext *ctx, asUINT depth) {
  // A line may call back more than once: a continue or a step out from a
  // halt leaves its line before a breakpoint there counts again.
  if (!m_leavingHalt)
    return false;
  std::string section;
  const int line = GetPosition(ctx, section);
  if (line == m_leftLine && section == m_leftSection && depth == m_leftLevel)
    return true;
  m_leavingHalt = false;
  return false;
}

void CKVScriptDebugger::LeaveHalt() {
  m_leavingHalt = true;
  m_leftLine = m_haltLine;
  m_leftSection = m_haltSection;
  m_leftLevel = m_lastCommandAtStackLevel;
}

void CKVScriptDebugger::TakeCommands(asIScriptContext *ctx) {
  // The messages of a halt and of a resume are sent under the mailbox's
  // lock, where the end of the session is decided: none follows the end.
  // The halt belongs to the session current now; when that one ends, or a
  // new one starts before this thread has seen the end (debugging switched
  // off and on quickly), the halt is over: the new session announces itself
  // and halts at the next line.
  uint64_t session = 0;
  {
    std::lock_guard<std::mutex> guard(m_mailboxMutex);
    session = m_sessionNumber;
  }
  auto over = [this, session] {
    return m_sessionEnded || m_sessionNumber != session || m_sessionRequest.load();
  };
  for (;;) {
    std::string section;
    const int line = GetPosition(ctx, section);
    const asUINT depth = ctx->GetCallstackSize();
    const bool isNew = line != m_haltLine || section != m_haltSection || depth != m_lastCommandAtStackLevel;
    {
      std::unique_lock<std::mutex> lock(m_mailboxMutex);
      m_mailboxChanged.wait(lock, [&] { return !m_haltsHeld || over(); });
      if (over())
        break;
      if (isNew && !section.empty()) {
        m_dispatcher.SendHaltedAt(section, uint32_t(line));
        m_haltLine = line;
        m_haltSection = section;
        m_lastCommandAtStackLevel = depth;
      }
      m_halted.store(true);
    }
    PostToView(WM_APP_DEBUGGER_BREAK);
    uint32_t command = CMD_NONE;
    std::string text;
    uint8_t tag = 0;
    bool ended = false;
    {
      std::unique_lock<std::mutex> lock(m_mailboxMutex);
      m_mailboxChanged.wait(lock, [&] { return m_pending != CMD_NONE || over(); });
      ended = over();
      command = ended ? CMD_NONE : m_pending;
      text = m_commandText;
      tag = m_commandByte;
      m_pending = CMD_NONE;
      ++m_takenCount;
      // Only an evaluation keeps the script halted: senders of continue
      // and steps see it running from here on.
      if (ended || command != CMD_EVALUATE)
        m_halted.store(false);
      if (!ended && command >= CMD_CONTINUE && command <= CMD_STEP_OUT)
        m_dispatcher.SendResumed();
      m_mailboxChanged.notify_all();
    }
    PostToView(WM_APP_DEBUGGER_CONTINUE);
    if (ended || CarryOut(ctx, command, text, tag))
      break;
  }
  std::lock_guard<std::mutex> guard(m_mailboxMutex);
  m_halted.store(false);
  m_mailboxChanged.notify_all();
}

bool CKVScriptDebugger::CarryOut(asIScriptContext *ctx, uint32_t command, const std::string &text,
                                 uint8_t tag) {
  switch (command) {
  case CMD_CONTINUE:
    LeaveHalt();
    m_haltLine = 0;
    m_lastCommandAtStackLevel = 0;
    m_haltSection.clear();
    m_action = CONTINUE;
    break;
  case CMD_STEP_INTO:
    m_action = STEP_INTO;
    break;
  case CMD_STEP_OVER: {
    std::string section;
    m_lastCommandAtStackLevel = ctx->GetCallstackSize();
    m_haltLine = GetPosition(ctx, section);
    m_action = STEP_OVER;
    break;
  }
  case CMD_STEP_OUT:
    m_lastCommandAtStackLevel = ctx->GetCallstackSize();
    LeaveHalt();
    // The next halt is announced, also one at this line again (a loop).
    m_haltLine = 0;
    m_haltSection.clear();
    m_action = STEP_OUT;
    break;
  case CMD_EVALUATE: {
    std::string value;
    const bool found = Evaluate(ctx, text, value);
    m_dispatcher.SendValue(text, tag, found, found ? value : std::string());
    return false;
  }
  default:
    return false;
  }
  return true; // RKC_RESUMED went out when the command was taken
}

//===----------------------------------------------------------------------===//
// Breakpoints
//===----------------------------------------------------------------------===//

bool CKVScriptDebugger::CheckBreakPoint(asIScriptContext *ctx) { return ctx && IsBreakpointLine(ctx); }

void CKVScriptDebugger::TakePoints() {
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  TakePointsLocked();
}

void CKVScriptDebugger::TakePointsLocked() {
  m_pointsSeen = m_pointsVersion.load(std::memory_order_relaxed);
  m_localPoints.clear();
  for (const SBreakPoint &point : m_points)
    m_localPoints.push_back({point.normalized, point.line, point.needsAdjusting});
  m_sectionPoints.clear();
  m_lastSection = nullptr;
  m_functionCache.clear();
  // A breakpoint added (or a list changed) is adjusted against the function
  // that runs at the next line, whichever it is.
  m_breakpointsChanged = true;
}

CKVScriptDebugger::SSectionPoints *CKVScriptDebugger::FindSectionPoints(const char *name) {
  if (m_lastSection && m_lastSection->name == name)
    return m_lastSection;
  for (SSectionPoints &section : m_sectionPoints) {
    if (section.name == name)
      return m_lastSection = &section;
  }
  // A section met for the first time since the list changed.
  SSectionPoints section;
  section.name = name;
  section.normalized = NormalizeScriptSection(name);
  for (const SLocalPoint &point : m_localPoints) {
    if (point.normalized != section.normalized)
      continue;
    section.lines.push_back(point.line);
    section.needsAdjusting = section.needsAdjusting || point.needsAdjusting;
  }
  std::sort(section.lines.begin(), section.lines.end());
  m_sectionPoints.push_back(std::move(section));
  return m_lastSection = &m_sectionPoints.back();
}

size_t CKVScriptDebugger::FindFunctionPoints(asIScriptFunction *function) {
  for (size_t i = 0; i < m_functionCache.size(); ++i) {
    if (m_functionCache[i].function == function)
      return i;
  }
  // A function entered for the first time since the list changed.
  const char *name = function ? function->GetScriptSectionName() : nullptr;
  SFunctionPoints points;
  points.function = function;
  points.section = name;
  if (name && *name) {
    const SSectionPoints *section = FindSectionPoints(name);
    if (section->needsAdjusting) {
      // The first function of the section entered since its breakpoints
      // were added: they move to lines with code (the caches start anew).
      AdjustPoints(function, section->normalized);
      section = FindSectionPoints(name);
    }
    // The breakpoints inside the function (the others cannot be hit in it).
    for (int line : section->lines)
      if (function->FindNextLineWithCode(line) >= 0)
        points.lines.push_back(line);
  }
  m_functionCache.push_back(std::move(points));
  return m_functionCache.size() - 1;
}

void CKVScriptDebugger::AdjustPoints(asIScriptFunction *function, const std::string &section) {
  // A breakpoint on a line without code moves to the next line with code
  // of the first function of its section entered after it was added.
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  for (SBreakPoint &point : m_points) {
    if (!point.needsAdjusting || point.normalized != section)
      continue;
    const int next = function ? function->FindNextLineWithCode(point.line) : -1;
    if (next >= 0 && next != point.line) {
      m_dispatcher.SendBreakpointMoved(point.section, uint32_t(point.line), uint32_t(next));
      point.line = next;
    }
    point.needsAdjusting = false;
  }
  m_pointsVersion.fetch_add(1, std::memory_order_release);
  TakePointsLocked();
}

void CKVScriptDebugger::AddFileBreakPoint(const std::string &section, int line) {
  const std::string normalized = NormalizeScriptSection(section);
  {
    std::lock_guard<CCriticalSection> guard(m_breakpointLock);
    m_points.push_back({section, normalized, line, true});
    m_pointsVersion.fetch_add(1, std::memory_order_release);
  }
  m_dispatcher.SendBreakpointAdded(section, uint32_t(line));
  if (m_undebugged && m_undebugged(normalized))
    m_dispatcher.SendOutput(section + " (" + std::to_string(line) + ", 1) : " + kUndebuggedBreakpointText + "\n");
}

void CKVScriptDebugger::RemoveFileBreakPoint(const std::string &section, int line) {
  if (section.empty() || line < 0)
    return;
  const std::string normalized = NormalizeScriptSection(section);
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  for (auto it = m_points.begin(); it != m_points.end();) {
    if (it->line != line || it->normalized != normalized) {
      ++it;
      continue;
    }
    m_dispatcher.SendBreakpointRemoved(it->section, uint32_t(it->line));
    it = m_points.erase(it);
    m_pointsVersion.fetch_add(1, std::memory_order_release);
  }
}

void CKVScriptDebugger::RemoveAllBreakPoints() {
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  m_points.clear();
  m_pointsVersion.fetch_add(1, std::memory_order_release);
}

size_t CKVScriptDebugger::GetBreakPointCount() {
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  return m_points.size();
}

//===----------------------------------------------------------------------===//
// The add-on's console, which the link replaces
//===----------------------------------------------------------------------===//

void CKVScriptDebugger::Output(const std::string &) {}

void CKVScriptDebugger::AddFuncBreakPoint(const std::string &function) {
  Output("Setting break point in function '" + function + "'\n");
}

void CKVScriptDebugger::ListBreakPoints() {
  std::string listing;
  std::lock_guard<CCriticalSection> guard(m_breakpointLock);
  for (const SBreakPoint &point : m_points)
    listing += point.section + ":" + std::to_string(point.line) + "\n";
  Output(listing);
}

CKVScriptDebugger &GetScriptDebugger() {
  static CKVScriptDebugger debugger(GetScriptEngine());
  static const bool wired = [] {
    debugger.SetUndebuggedSections(
        [](const std::string &section) { return GetScriptedElements().RunsSection(section); });
    return true;
  }();
  (void)wired;
  return debugger;
}
