//===- ScriptAppHandles.h - The programs that scripts start -----*- C++ -*-===//
//
// CScriptAppHandles keeps the programs that scripts start with StartApp and
// hands out their handles: a handle is a number of this table (never a
// process id, never used twice), so that IsAppRunning, GetAppExitCode,
// TerminateApp and SleepAppExit reach only a program a script started here,
// and never a process that got the same id later (each program is held by
// its pidfd, CChildProcess). A handle stays valid for the life of the
// program, as the scripts expect; once its program has ended only its exit
// code is kept.
//
// Exit codes as scripts see them: the program's exit status, 128 + the
// signal that ended it, or, after TerminateApp, the code given there;
// 259 (STILL_ACTIVE) while it runs.
//
// Any thread; the table has its own lock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CChildProcess;

/// The programs started by scripts (see the file comment).
class CScriptAppHandles {
public:
  /// The exit code of a program that still runs.
  static constexpr uint32_t kStillActive = 259;

  CScriptAppHandles();
  ~CScriptAppHandles();
  CScriptAppHandles(const CScriptAppHandles &) = delete;
  CScriptAppHandles &operator=(const CScriptAppHandles &) = delete;

  /// Starts \p fileName (a path, or a name looked up in PATH; one pair of
  /// enclosing double quotes is taken off) with the arguments of \p params
  /// split as SplitLaunchArguments does, without a shell and without
  /// cutting anything. The new handle, or 0 when it could not be started.
  uint64_t Start(const std::string &fileName, const std::string &params);

  /// Whether \p handle names a started program that still runs.
  bool IsRunning(uint64_t handle);
  /// The exit code of \p handle's program (kStillActive while it runs);
  /// false, \p code unchanged, for 0 and unknown handles.
  bool QueryExitCode(uint64_t handle, uint32_t &code);
  /// Ends \p handle's program (SIGKILL through its pidfd); its exit code is
  /// then \p exitCode. False for 0, unknown handles and programs that have
  /// ended already.
  bool Terminate(uint64_t handle, uint32_t exitCode);
  /// Waits up to \p timeoutMs for \p handle's program to end; true when it
  /// has ended (or the handle is unknown).
  bool WaitForExit(uint64_t handle, int timeoutMs);

private:
  struct SApp;
  std::shared_ptr<SApp> Find(uint64_t handle);

  std::mutex m_lock;
  std::unordered_map<uint64_t, std::shared_ptr<SApp>> m_apps;
  uint64_t m_lastHandle = 0;
};

/// The process-wide table of the scripts' programs.
CScriptAppHandles &GetScriptAppHandles();
