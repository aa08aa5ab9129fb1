//===- LaunchProgram.cpp - Starting programs named by a net ---------------===//

#include "core/LaunchProgram.h"

#include "platform/LaunchProcess.h"

#include <atomic>

namespace {

/// The process-wide consent setting for programs named by loaded nets.
std::atomic<bool> g_loadedNetLaunchConsent{false};

// Program arguments are NUL-terminated C strings, so text behind an embedded NUL would be lost on
// the way to the new process.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

} // namespace

// One pass over the text: x "a b"c gives the two arguments x and a bc. inArgument is kept apart
// from current so that "" still counts as an argument.
std::vector<std::string> SplitLaunchArguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Tested before the plain quote, so an escaped quote does not switch quoted.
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
      // A moved-from string has an unspecified value, so it is cleared before reuse.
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

bool LaunchExternalProgram(const std::string &program, const std::string &arguments,
                           pid_t *processId) {
  if (program.empty() || HasNul(program) || HasNul(arguments))
    return false;
  pid_t pid = -1;
  std::string executable = FindExecutable(program);
  if (!executable.empty()) {
    std::vector<std::string> args = SplitLaunchArguments(arguments);
    // The program sees its name as given, not the path that was found.
    args.insert(args.begin(), program);
    pid = SpawnProgram(executable, args);
  } else {
    pid = OpenWithDesktop(program);
  }
  if (pid <= 0)
    return false;
  // On failure *processId keeps its old value.
  if (processId)
    *processId = pid;
  return true;
}

void SetLoadedNetLaunchConsent(bool allowed) {
  // Relaxed order is enough because the flag publishes no other data.
  g_loadedNetLaunchConsent.store(allowed, std::memory_order_relaxed);
}

bool GetLoadedNetLaunchConsent() { return g_loadedNetLaunchConsent.load(std::memory_order_relaxed); }
