//===- ScriptAppHandles.cpp - The programs that scripts start -------------===//

#include "scripting/ScriptAppHandles.h"

#include "core/LaunchProgram.h"
#include "platform/ChildProcess.h"

#include <atomic>
#include <csignal>
#include <vector>

// Starts programs for scripts and answers later questions about them by number. Start enters a
// program in a locked table only once it runs; the other calls fetch it through Find and then work
// on the shared entry without the table lock. Terminate leaves its code in the entry, where
// QueryExitCode picks it up.
struct CScriptAppHandles::SApp {
  CChildProcess process;
  std::atomic<bool> terminated{false};
  std::atomic<uint32_t> terminateCode{0};
};

CScriptAppHandles::CScriptAppHandles() = default;
CScriptAppHandles::~CScriptAppHandles() = default;

uint64_t CScriptAppHandles::Start(const std::string &fileName, const std::string &params) {
  std::string file = fileName;
  // The size test keeps a lone quote from counting as a pair; two quotes with nothing between give
  // an empty name, hence 0.
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
    file = file.substr(1, file.size() - 2);
  if (file.empty())
    return 0;
  std::vector<std::string> arguments{file};
  for (std::string &argument : SplitLaunchArguments(params))
    arguments.push_back(std::move(argument));
  auto app = std::make_shared<SApp>();
  if (!app->process.Start(file, arguments))
    return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  // Counting up before use makes the first handle 1, so 0 stays free to mean failure.
  const uint64_t handle = ++m_lastHandle;
  m_apps.emplace(handle, std::move(app));
  return handle;
}

std::shared_ptr<CScriptAppHandles::SApp> CScriptAppHandles::Find(uint64_t handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_apps.find(handle);
  // The shared pointer lets a long WaitForExit run without blocking the table.
  return found == m_apps.end() ? nullptr : found->second;
}

bool CScriptAppHandles::IsRunning(uint64_t handle) {
  std::shared_ptr<SApp> app = Find(handle);
  return app && app->process.IsRunning();
}

bool CScriptAppHandles::QueryExitCode(uint64_t handle, uint32_t &code) {
  std::shared_ptr<SApp> app = Find(handle);
  if (!app)
    return false;
  if (app->process.IsRunning()) {
    code = kStillActive;
    return true;
  }
  int exitCode = 0;
  if (!app->process.GetExitCode(exitCode))
    return false; // ended with a status nobody can tell
  // Both tests are needed: after Terminate(h, 7), a program that had already exited with 3 still
  // reports 3.
  if (app->terminated.load() && app->process.EndedBySignal(SIGKILL))
    code = app->terminateCode.load();
  else
    code = uint32_t(exitCode);
  return true;
}

bool CScriptAppHandles::Terminate(uint64_t handle, uint32_t exitCode) {
  std::shared_ptr<SApp> app = Find(handle);
  if (!app)
    return false;
  // Code before flag, and both before the signal, so a query that sees the flag finds the code.
  app->terminateCode.store(exitCode);
  app->terminated.store(true);
  if (app->process.Signal(SIGKILL))
    return true;
  app->terminated.store(false);
  return false;
}

bool CScriptAppHandles::WaitForExit(uint64_t handle, int timeoutMs) {
  std::shared_ptr<SApp> app = Find(handle);
  return !app || app->process.WaitForExit(timeoutMs);
}

CScriptAppHandles &GetScriptAppHandles() {
  static CScriptAppHandles handles;
  return handles;
}
