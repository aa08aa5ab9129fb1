//===- DebuggerTestSupport.h - Helpers of the script debugger's tests -*- C++ -*-===//
#pragma once

#include "support/EnvironmentVariable.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>

/// The child process of the lock-key pane test: shows the main window on
/// the X server of DISPLAY and checks that its lock-key panes follow the
/// keys (CheckLockKeyPanesFollow); answers the exit code.
int RunDebuggerLockKeyChild();

namespace dbgtest {

using ::CEnvironmentVariable;

/// Waits up to \p seconds (by default until a hang is certain) for
/// \p condition, calling \p between (an event loop, a pump) while it waits;
/// answers whether it came true.
inline bool WaitUntil(const std::function<bool()> &condition, double seconds = kHangBoundSeconds,
                      const std::function<void()> &between = {}) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(seconds * 1000));
  for (;;) {
    if (between)
      between();
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// Writes a stand-in for the main program to \p folder/Kelvanor: a shell
/// script that writes "started" into \p marker. Executable unless
/// \p executable is false.
inline std::string WriteKelvanorStandIn(const std::string &folder, const std::string &marker,
                                        bool executable = true) {
  const std::string path = folder + "/Kelvanor";
  std::ofstream(path) << "#!/bin/sh\necho started > '" << marker << "'\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
  return path;
}

/// Whether \p path holds "started" (the stand-in ran).
inline bool StandInRan(const std::string &path) {
  std::ifstream in(path);
  std::string text;
  return bool(std::getline(in, text)) && text == "started";
}

} // namespace dbgtest
