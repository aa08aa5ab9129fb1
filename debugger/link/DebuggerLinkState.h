//===- DebuggerLinkState.h - What the main program reported ------*- C++ -*-===//
//
// The debugger program keeps the state the main program reports over the
// link (script debugging on, a script running, halted, the main program's
// identity, where the script halted) together with the user's wish to have
// debugging on. The link's dispatcher thread writes it, the GUI thread reads
// one copy at a time; both hold the lock while they touch it. Lock order:
// this lock before the frame layer's.
//
// It also names the records that the dispatcher posts to the main window
// with its messages (platform/AppMessages.h, WM_APP_DBG_*): each travels as
// the message's owned payload, so the channel frees it whatever becomes of
// the message.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/MessageChannel.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <string>

/// A position in a script: its path, the line (from 1) and a second value
/// (the column of a go-to request; 0 otherwise).
struct SScriptPos {
  std::string section;
  uint32_t line = 0;
  uint32_t second = 0;

  bool operator==(const SScriptPos &) const = default;
};

/// The main program's answer to an evaluation request.
struct SWatchValue {
  std::string name;
  std::string value;
  /// Non-zero when the main program could evaluate the name.
  uint8_t found = 0;
  /// Who asked: 0 the watch grid, 1 an editor's tool tip.
  uint32_t tag = 0;

  bool operator==(const SWatchValue &) const = default;
};

/// A breakpoint the main program moved to the next line with code.
struct SBreakpointMove {
  SScriptPos from;
  SScriptPos to;
};

/// Payloads of WM_APP_DBG_BREAKPOINT_ADDED and _REMOVED, _VALUE,
/// _BREAKPOINT_MOVED, and of _TRACE and _OUTPUT.
using CScriptPosPayload = TMessageValue<SScriptPos>;
using CWatchValuePayload = TMessageValue<SWatchValue>;
using CBreakpointMovePayload = TMessageValue<SBreakpointMove>;
using CTextPayload = TMessageValue<std::string>;

/// The link state (see the file comment).
struct SDebuggerLinkData {
  /// The main program's identity text and status number (0 not yet
  /// checked, 1 OK, other: error).
  std::string identity;
  uint16_t identityStatus = 0;
  /// The script of the debugged run.
  std::string sessionScript;
  /// Where the script halted last.
  SScriptPos haltLocation;
  bool debuggingEnabled = false;
  bool scriptRunning = false;
  bool scriptHalted = false;
  /// The identity arrived: the state is asked for every second.
  bool pollState = false;
  /// The user wants script debugging on ("Enable Debugger").
  bool enableWanted = false;
};

/// The link state with its lock (see the file comment).
class CDebuggerLinkState {
public:
  /// The lock to hold while touching Data().
  CCriticalSection &GetLock() { return m_lock; }
  /// The state; only while holding GetLock().
  SDebuggerLinkData &Data() { return m_data; }
  /// One copy, taken under the lock.
  SDebuggerLinkData GetCopy() const;

  /// "Auto Enable Debugger": set on the GUI thread, read by the dispatcher
  /// when the link comes up or goes down. On at start.
  bool GetAutoEnable() const { return m_autoEnable.load(); }
  void SetAutoEnable(bool on) { m_autoEnable.store(on); }

private:
  mutable CCriticalSection m_lock;
  SDebuggerLinkData m_data;
  std::atomic<bool> m_autoEnable{true};
};

/// The main window's connection pane: "No Connection" while not connected
/// (with the reason when the main program is connected to another debugger
/// program, \p heldByAnother), else "Connected: ", the identity, ": " and
/// "Checking..." (status 0), "OK" (1) or "Error!" (any other).
std::string ConnectionPaneText(bool connected, const SDebuggerLinkData &data,
                               bool heldByAnother = false);

/// The main window's debugging pane: whether the main program reports
/// script debugging on ("Debugging On", "Debugging Off"); "" while not
/// connected.
std::string DebuggingPaneText(bool connected, const SDebuggerLinkData &data);
