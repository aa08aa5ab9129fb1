//===- LaunchProcess.cpp - Starting other programs ------------------------===//

#include "platform/LaunchProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts other programs and keeps track of the ones nobody waits for. A start checks its strings,
// builds the argument vector and the signal and descriptor settings, and then calls posix_spawn or
// posix_spawnp. SpawnProgram reaps ended processes first and then records the new id in a list
// guarded by a mutex. SpawnOwnProgram leaves the id with its caller, who can hand it over later
// through AdoptLaunchedProgram.
extern char **environ;

namespace {

/// Processes started and not yet reaped.
std::mutex g_launchedLock;
// Holds positive ids only: waitpid reads 0 and negative values as process groups or any child,
// which would collect processes that belong to others.
std::vector<pid_t> g_launched;

// A C string ends at its first NUL, so such text would reach the new program cut short.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

/// Whether \p path names an executable regular file.
bool IsExecutableFile(const std::string &path) {
  struct stat info;
  // The type test matters because directories usually carry the execute bit too. stat follows
  // symbolic links, so a link to a program counts.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindExecutable(const std::string &program) {
  if (program.empty())
    return std::string();
  if (program.find('/') != std::string::npos)
    return IsExecutableFile(program) ? program : std::string();
  const char *path = std::getenv("PATH");
  if (!path)
    return std::string();
  std::string_view folders(path);
  while (!folders.empty()) {
    size_t end = folders.find(':');
    std::string_view folder = folders.substr(0, end);
    // "/bin:/usr/bin" yields "/bin" and leaves "/usr/bin". The last folder has no colon, so it
    // takes the whole rest and the emptied view ends the loop.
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

pid_t SpawnOwnProgram(const std::string &file, const std::vector<std::string> &arguments,
                      bool searchPath) {
  if (file.empty() || HasNul(file) ||
      std::any_of(arguments.begin(), arguments.end(), [](const std::string &a) { return HasNul(a); }))
    return -1;

  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers borrow the strings of arguments, which stay unchanged until the spawn call
  // returns.
  for (const std::string &arg : arguments)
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
  // Ignored signals stay ignored across exec, so without this list a program started while SIGPIPE
  // is ignored would ignore it too.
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
  int rc = searchPath ? posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), environ)
                      : posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number directly, so success is 0 and errno is not consulted.
  if (rc != 0 || pid <= 0)
    return -1;
  return pid;
}

pid_t SpawnProgram(const std::string &file, const std::vector<std::string> &arguments,
                   bool searchPath) {
  ReapLaunchedPrograms();
  const pid_t pid = SpawnOwnProgram(file, arguments, searchPath);
  if (pid > 0)
    AdoptLaunchedProgram(pid);
  return pid;
}

void AdoptLaunchedProgram(pid_t pid) {
  if (pid <= 0)
    return;
  std::lock_guard<std::mutex> guard(g_launchedLock);
  g_launched.push_back(pid);
}

size_t ReapLaunchedPrograms() {
  std::lock_guard<std::mutex> guard(g_launchedLock);
  auto ended = [](pid_t pid) {
    int status = 0;
    // WNOHANG yields 0 for a process still running, so the lock is never held waiting for one to
    // end.
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    // Ended, or already reaped by whoever holds the id (ECHILD).
    return rc == pid || (rc < 0 && errno == ECHILD);
  };
  g_launched.erase(std::remove_if(g_launched.begin(), g_launched.end(), ended), g_launched.end());
  return g_launched.size();
}

std::vector<std::string> GetOpenArguments(const std::string &target, const std::string &opener) {
  std::string argument = target;
  // "-x.txt" becomes "./-x.txt", while "a.txt" stays as it is.
  if (!argument.empty() && argument.front() == '-')
    argument = "./" + argument;
  return {opener, argument};
}

pid_t OpenWithDesktop(const std::string &target, const std::string &opener) {
  if (target.empty() || opener.empty())
    return -1;
  return SpawnProgram(opener, GetOpenArguments(target, opener), true);
}
