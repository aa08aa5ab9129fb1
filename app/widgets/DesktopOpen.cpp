//===- DesktopOpen.cpp - Opening documents and addresses ------------------===//

#include "app/widgets/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <thread>

// Starts the desktop's opener as a separate process and leaves a detached thread to collect its
// exit status, so the caller returns at once. A true result means only that the process started,
// not that the target opened.
extern char **environ;

std::vector<std::string> GetOpenArguments(const std::string &target, const std::string &opener) {
  std::string argument = target;
  if (!argument.empty() && argument.front() == '-')
    argument = "./" + argument;
  return {opener, argument};
}

bool OpenWithDesktop(const std::string &target, const std::string &opener) {
  if (target.empty() || opener.empty() || target.find('\0') != std::string::npos)
    return false;
  std::vector<std::string> arguments = GetOpenArguments(target, opener);
  std::vector<char *> argv;
  // These pointers refer into the strings of arguments, which must stay unchanged until the spawn
  // call returns.
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // Only the process started here is waited for.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
