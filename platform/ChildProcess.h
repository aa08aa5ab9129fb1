//===- ChildProcess.h - A started program and its exit status ---*- C++ -*-===//
//
// CChildProcess starts a program the way LaunchProcess.h does (an argument
// vector, never a shell, nothing cut) and keeps it as its own child: it
// holds a pidfd of the process, so that it can wait for it, learn its exit
// status and end it without ever reaching another process that got the same
// id later. Once the process has ended and its status is collected, the
// pidfd is closed and only the status is kept.
//
// A child still running when its object goes is handed to the launcher's
// reaping (ReapLaunchedPrograms): it is neither waited for nor ended.
//
// The members may be called from any thread; one lock guards the state.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

/// One started program (see the file comment).
class CChildProcess {
public:
  CChildProcess() = default;
  ~CChildProcess();
  CChildProcess(const CChildProcess &) = delete;
  CChildProcess &operator=(const CChildProcess &) = delete;

  /// Starts \p file with the argument vector \p arguments (the first is the
  /// name the program sees as its own); \p file is a path, or a name looked
  /// up in PATH when it holds no '/'. False when it could not be started (or
  /// this object holds a process already).
  bool Start(const std::string &file, const std::vector<std::string> &arguments);

  /// Whether a process was started and has not ended.
  bool IsRunning();
  /// The exit code of the ended process: its exit status, or 128 + the
  /// signal that ended it. False while it runs or when none was started.
  bool GetExitCode(int &code);
  /// Whether the ended process was ended by signal \p signal.
  bool EndedBySignal(int signal);
  /// Sends \p signal to the process while it has not been collected. False
  /// when there is none, or it has ended and been collected.
  bool Signal(int signal);
  /// Waits up to \p timeoutMs (negative: without limit) for the process to
  /// end. True when it has ended (or none was started). The object's lock is
  /// held meanwhile: a caller that must also watch something else waits in
  /// short slices.
  bool WaitForExit(int timeoutMs);

  /// The process id (-1 before a start).
  pid_t GetId() const { return m_pid; }

private:
  /// Collects the exit status when the process has ended (lock held).
  void Collect();
  /// Closes the pidfd (lock held).
  void CloseHandle();

  std::mutex m_lock;
  pid_t m_pid = -1;
  int m_pidfd = -1;
  bool m_ended = false;
  int m_status = 0; ///< the exit code of the ended process (-1: unknown)
  int m_signal = 0; ///< the signal that ended it (0: none)
};
