//===- LaunchProgram.cpp - Starting programs named by a net ---------------===//

#include "core/LaunchProgram.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

/// Processes started and not yet reaped.
std::mutex g_launchedLock;
std::vector<pid_t> g_launched;

/// The process-wide consent setting for programs named by loaded nets.
std::atomic<bool> g_loadedNetLaunchConsent{false};

/// The program that opens documents and addresses.
constexpr const char *kOpener = "xdg-open";

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

/// Whether \p path names an executable regular file.
bool IsExecutableFile(const std::string &path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  return ::access(path.c_str(), X_OK) == 0;
}

/// Spawns \p file (a path, or a name searched on PATH when \p search) with
/// \p args. Returns the process id, or -1.
pid_t Spawn(const std::string &file, bool search, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0)
    return -1;
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&attr, &mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Descriptors of this process (files, sockets) stay with this process.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return -1;
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  int rc = search ? posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), environ)
                  : posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

} // namespace

std::string FindExecutable(const std::string &program) {
  if (program.find('/') != std::string::npos)
    return IsExecutableFile(program) ? program : std::string();
  const char *path = std::getenv("PATH");
  if (!path)
    return std::string();
  std::string_view folders(path);
  while (!folders.empty()) {
    size_t end = folders.find(':');
    std::string_view folder = folders.substr(0, end);
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    if (folder.empty())
      continue;
    std::string candidate(folder);
    candidate += '/';
    candidate += program;
    if (IsExecutableFile(candidate))
      return candidate;
  }
  return std::string();
}

std::vector<std::string> SplitLaunchArguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      current += '"';
      inArgument = true;
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument)
        args.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    current += c;
    inArgument = true;
  }
  if (inArgument)
    args.push_back(std::move(current));
  return args;
}

size_t ReapLaunchedPrograms() {
  std::lock_guard<std::mutex> guard(g_launchedLock);
  auto ended = [](pid_t pid) {
    int status = 0;
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    // Ended, or already reaped by whoever holds the id (ECHILD).
    return rc == pid || (rc < 0 && errno == ECHILD);
  };
  g_launched.erase(std::remove_if(g_launched.begin(), g_launched.end(), ended), g_launched.end());
  return g_launched.size();
}

bool LaunchExternalProgram(const std::string &program, const std::string &arguments,
                           pid_t *processId) {
  if (program.empty() || HasNul(program) || HasNul(arguments))
    return false;
  ReapLaunchedPrograms();

  pid_t pid = -1;
  std::string executable = FindExecutable(program);
  if (!executable.empty()) {
    std::vector<std::string> args = SplitLaunchArguments(arguments);
    args.insert(args.begin(), program);
    pid = Spawn(executable, false, args);
  } else {
    // A name that starts like an option is passed as a relative path.
    std::string target = program[0] == '-' ? "./" + program : program;
    pid = Spawn(kOpener, true, {kOpener, target});
  }
  if (pid <= 0)
    return false;
  {
    std::lock_guard<std::mutex> guard(g_launchedLock);
    g_launched.push_back(pid);
  }
  if (processId)
    *processId = pid;
  return true;
}

void SetLoadedNetLaunchConsent(bool allowed) {
  g_loadedNetLaunchConsent.store(allowed, std::memory_order_relaxed);
}

bool GetLoadedNetLaunchConsent() { return g_loadedNetLaunchConsent.load(std::memory_order_relaxed); }
