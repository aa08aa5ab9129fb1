//===- RemoteKelvanorCmd.cpp - One message of the main program ------------===//

#include "debugger/link/RemoteKelvanorCmd.h"

#include "debugger/link/DebuggerLinkState.h"
#include "debugger/link/KelvanorRemote.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"

#include <memory>
#include <mutex>

namespace {

/// The number of flags RKC_STATE carries.
constexpr uint16_t kStateFlagCount = 3;

} // namespace

CRemoteKelvanorCmd::CRemoteKelvanorCmd(const std::vector<uint8_t> &frame, CKelvanorRemote &remote)
    : CRemoteCmdIncoming(frame), m_remote(remote) {}

//===----------------------------------------------------------------------===//
// Decoding
//===----------------------------------------------------------------------===//

bool CRemoteKelvanorCmd::Decode() {
  // m_code is assigned last, so a refused frame leaves it at RKC_COUNT and Execute returns false,
  // even if some argument members were already filled.
  uint16_t direction = 0;
  uint16_t code = 0;
  if (!PeekDirection(m_frame, direction) || direction != RDL_DIR_MAIN || !GetU16(code) ||
      code >= RKC_COUNT)
    return false;
  if (code == RKC_SESSION_STARTED) {
    // The path may end with the frame instead of a NUL.
    if (!GetString(m_strings[0]) && !IsAtEnd())
      return false;
  } else if (!DecodeArguments(code)) {
    return false;
  }
  // Bytes left over make the whole message invalid: an RKC_RESUMED with one extra byte is refused.
  if (!IsAtEnd())
    return false;
  m_code = code;
  return true;
}

bool CRemoteKelvanorCmd::DecodeArguments(uint16_t code) {
  SRemoteArguments arguments;
  if (!ReadArguments(RemoteKelvanorCmdSignature(code), arguments))
    return false;
  // The values are grouped by type, and an index counts within its own type: the second string of
  // RKC_VALUE is s[1], although the message carries bytes as well.
  const auto &s = arguments.strings;
  const auto &b = arguments.bytes;
  const auto &w = arguments.words;
  const auto &l = arguments.longs;
  switch (code) {
  case RKC_IDENTITY:
    m_strings[0] = s[0];
    m_words[0] = w[0];
    return true;
  case RKC_STATE:
    // The count sent with the flags has to match: a message that announces 2 or 4 flags is
    // refused.
    if (w[0] != kStateFlagCount)
      return false;
    for (int i = 0; i < 3; ++i)
      m_stateBytes[i] = b[size_t(i)];
    return true;
  case RKC_HALTED_AT:
  case RKC_BREAKPOINT_MOVED:
    m_strings[0] = s[0];
    m_longs[0] = l[0];
    m_longs[1] = l[1];
    return true;
  case RKC_BREAKPOINT_ADDED:
  case RKC_BREAKPOINT_REMOVED:
    m_strings[0] = s[0];
    m_longs[0] = l[0];
    return true;
  case RKC_TRACE:
  case RKC_OUTPUT:
    m_strings[0] = s[0];
    return true;
  case RKC_VALUE:
    m_strings[0] = s[0];
    m_bytes[0] = b[0];
    // Any non-zero byte counts as found; Execute turns it into exactly 1.
    m_flags[0] = b[1] != 0;
    m_strings[1] = s[1];
    return true;
  default: // RKC_HELLO, RKC_RESUMED, RKC_SESSION_ENDED: no arguments
    return true;
  }
}

//===----------------------------------------------------------------------===//
// Carrying out
//===----------------------------------------------------------------------===//

bool CRemoteKelvanorCmd::Execute() {
  CDebuggerLinkState &state = m_remote.GetState();
  CMessageChannel &frame = m_remote.GetFrameChannel();
  // Held until the return, across the replies and the posts. A main window that gets a notice
  // early and calls GetCopy waits here until the update is complete, so after an identity notice
  // it also sees pollState, which is set after the post.
  std::lock_guard<CCriticalSection> guard(state.GetLock());
  SDebuggerLinkData &data = state.Data();
  switch (m_code) {
  case RKC_HELLO:
    m_remote.SendIdentity();
    return true;
  case RKC_IDENTITY:
    data.identity = m_strings[0];
    data.identityStatus = m_words[0];
    frame.Post(WM_APP_DBG_IDENTITY);
    // The first state request goes out at once; pollState then lets the repeated ones follow.
    m_remote.SendQueryState();
    data.pollState = true;
    return true;
  case RKC_STATE:
    data.debuggingEnabled = m_stateBytes[0] != 0;
    data.scriptRunning = m_stateBytes[1] != 0;
    data.scriptHalted = m_stateBytes[2] != 0;
    // The second message makes the main program's answer come back to this case. With enableWanted
    // set, flags 0, 0, 0 send both messages, and an answer of 1, 0, 0 sends nothing more. As long
    // as the first flag stays 0, each state message repeats the request.
    if (data.enableWanted && !data.debuggingEnabled) {
      m_remote.SendEnable(true);
      m_remote.SendQueryState();
    }
    return true;
  case RKC_SESSION_STARTED:
    data.sessionScript = m_strings[0];
    data.scriptRunning = true;
    frame.Post(WM_APP_DBG_SESSION_STARTED);
    return true;
  case RKC_RESUMED:
    data.scriptRunning = true;
    data.scriptHalted = false;
    frame.Post(WM_APP_DBG_RESUMED);
    return true;
  case RKC_HALTED_AT:
    data.haltLocation = SScriptPos{m_strings[0], m_longs[0], m_longs[1]};
    // A halted script still counts as running, so both flags are set, whatever was reported
    // before.
    data.scriptRunning = true;
    data.scriptHalted = true;
    m_remote.RaiseWindow();
    frame.Post(WM_APP_DBG_HALTED);
    return true;
  case RKC_SESSION_ENDED:
    // sessionScript and haltLocation keep their last values; the flags tell whether a run is still
    // going on.
    data.scriptRunning = false;
    data.scriptHalted = false;
    frame.Post(WM_APP_DBG_SESSION_ENDED);
    return true;
  case RKC_BREAKPOINT_ADDED:
  case RKC_BREAKPOINT_REMOVED:
    // Breakpoints are not kept in the link state, so the payload alone carries the position to the
    // main window.
    frame.Post(m_code == RKC_BREAKPOINT_ADDED ? WM_APP_DBG_BREAKPOINT_ADDED
                                              : WM_APP_DBG_BREAKPOINT_REMOVED,
               0, 0, std::make_unique<CScriptPosPayload>(SScriptPos{m_strings[0], m_longs[0], 0}));
    return true;
  case RKC_TRACE:
  case RKC_OUTPUT:
    frame.Post(m_code == RKC_TRACE ? WM_APP_DBG_TRACE : WM_APP_DBG_OUTPUT, 0, 0,
               std::make_unique<CTextPayload>(m_strings[0]));
    return true;
  case RKC_VALUE:
    // The first byte received becomes the tag and the second becomes found: bytes 1 and 7 give tag
    // 1 and found 1.
    frame.Post(WM_APP_DBG_VALUE, 0, 0,
               std::make_unique<CWatchValuePayload>(
                   SWatchValue{m_strings[0], m_strings[1], uint8_t(m_flags[0] ? 1 : 0), m_bytes[0]}));
    return true;
  case RKC_BREAKPOINT_MOVED:
    frame.Post(WM_APP_DBG_BREAKPOINT_MOVED, 0, 0,
               std::make_unique<CBreakpointMovePayload>(
                   SBreakpointMove{{m_strings[0], m_longs[0], 0}, {m_strings[0], m_longs[1], 0}}));
    return true;
  default:
    // Reached when Decode failed or was not called, as m_code is then still RKC_COUNT.
    return false;
  }
}
