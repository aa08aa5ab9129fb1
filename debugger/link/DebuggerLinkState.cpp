//===- DebuggerLinkState.cpp - What the main program reported -------------===//

#include "debugger/link/DebuggerLinkState.h"

#include <mutex>

SDebuggerLinkData CDebuggerLinkState::GetCopy() const {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_data;
}

std::string ConnectionPaneText(bool connected, const SDebuggerLinkData &data) {
  if (!connected)
    return "No Connection";
  const char *status = data.identityStatus == 0   ? "Checking..."
                       : data.identityStatus == 1 ? "OK"
                                                  : "Error!";
  return "Connected: " + data.identity + ": " + status;
}
