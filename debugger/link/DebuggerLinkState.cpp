//===- DebuggerLinkState.cpp - What the main program reported -------------===//

#include "debugger/link/DebuggerLinkState.h"

#include <mutex>

// Hands out the link data as a copy made under the lock, and turns such data into status bar
// texts. The text functions take no lock, so callers should pass them a copy.
SDebuggerLinkData CDebuggerLinkState::GetCopy() const {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_data;
}

std::string ConnectionPaneText(bool connected, const SDebuggerLinkData &data,
                               bool heldByAnother) {
  // The identity outlives a lost link, so the connection is tested first.
  if (!connected)
    return heldByAnother ? "No Connection: Kelvanor is connected to another debugger program"
                         : "No Connection";
  // Any status besides 0 and 1 reads as an error: identity "X" with status 2 gives "Connected: X:
  // Error!".
  const char *status = data.identityStatus == 0   ? "Checking..."
                       : data.identityStatus == 1 ? "OK"
                                                  : "Error!";
  return "Connected: " + data.identity + ": " + status;
}

std::string DebuggingPaneText(bool connected, const SDebuggerLinkData &data) {
  if (!connected)
    return std::string();
  return data.debuggingEnabled ? "Debugging On" : "Debugging Off";
}
