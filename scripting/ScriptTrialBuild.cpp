//===- ScriptTrialBuild.cpp - A script build tried in a child process -----===//

#include "scripting/ScriptTrialBuild.h"

#include "platform/TerminationRequest.h"
#include "scripting/ScriptSourceBuilder.h"

#include <alloca.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

using namespace AngelScript;

namespace {

/// The record the child writes once it has read the script, before it
/// compiles.
struct SSizeRecord {
  char magic[4] = {'K', 'V', 'S', 'Z'};
  uint32_t unused = 0;
  uint64_t sourceBytes = 0;
};

/// The record the child writes before its message text.
struct SChildRecord {
  char magic[4] = {'K', 'V', 'T', 'B'};
  int32_t buildResult = 0;
  int32_t errorCount = 0;
  int32_t warningCount = 0;
  uint64_t textSize = 0;
};

/// The child's compiler messages.
struct SChildMessages {
  std::string text;
  int32_t errors = 0;
  int32_t warnings = 0;
};

void ChildMessageCallback(const asSMessageInfo *message, void *param) {
  auto &messages = *static_cast<SChildMessages *>(param);
  if (message->type == asMSGTYPE_WARNING)
    ++messages.warnings;
  else if (message->type != asMSGTYPE_INFORMATION)
    ++messages.errors;
  messages.text += CompilerMessageLine(*message);
}

/// Writes all of \p size bytes; false when the pipe is gone.
bool WriteAll(int fd, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

/// Stops the child (SIGXCPU) a second after it has used \p limit of
/// processor time, should the parent not have stopped it. Only the soft
/// limit is set: the limit grows once the script's size is known, and a
/// process cannot raise its hard limit again.
void LimitProcessorTime(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count() + 1;
  rlimit cpu{};
  if (::getrlimit(RLIMIT_CPU, &cpu) != 0)
    return;
  cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? rlim_t(seconds)
                                               : std::min(rlim_t(seconds), cpu.rlim_max);
  ::setrlimit(RLIMIT_CPU, &cpu);
}

/// Builds below a reserve of unused stack (see kStackReserve), telling
/// through \p fd how much script it compiles.
__attribute__((noinline)) int BuildBelowReserve(const STrialBuildRequest &request, int fd) {
  volatile char *reserve = static_cast<volatile char *>(alloca(kStackReserve));
  // Touching the far end makes a stack too short for the reserve fail here.
  reserve[0] = 0;
  reserve[kStackReserve - 1] = 0;
  return BuildScriptModule(request.engine, request.moduleName, request.accessMask, request.path,
                           [&request, fd](uint64_t sourceBytes) {
                             LimitProcessorTime(request.TimeLimitFor(sourceBytes));
                             SSizeRecord size;
                             size.sourceBytes = sourceBytes;
                             WriteAll(fd, &size, sizeof size);
                           });
}

/// Ends the child with \p status at once, as _exit does, but past the
/// sanitizers' end-of-process checks, which _exit runs under ThreadSanitizer:
/// the child carries the records of the parent's threads, which it neither
/// owns nor can join, and the check would report them as leaked threads and
/// end the child with the sanitizer's status instead of its own.
[[noreturn]] void EndChild(int status) {
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

/// The child: lives alone, compiles, reports through \p fd and ends.
[[noreturn]] void RunChild(const STrialBuildRequest &request, pid_t parent, int fd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    EndChild(3);
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGFPE,
                     SIGILL, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU})
    ::signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  LimitProcessorTime(request.TimeLimitFor(0));
  std::set_new_handler(nullptr);
  asReleaseSharedLock();

  SChildMessages messages;
  request.engine->SetMessageCallback(asFUNCTION(ChildMessageCallback), &messages, asCALL_CDECL);
  SChildRecord record;
  record.buildResult = BuildBelowReserve(request, fd) < 0 ? -1 : 0;
  record.errorCount = messages.errors;
  record.warningCount = messages.warnings;
  record.textSize = messages.text.size();
  const bool sent = WriteAll(fd, &record, sizeof record) &&
                    WriteAll(fd, messages.text.data(), messages.text.size());
  EndChild(sent ? 0 : 4);
}

/// How the wait for the child ended.
enum class EChildWait {
  ended,         ///< its output is complete (or cannot be read any more)
  processorTime, ///< it used up its processor time
  wallTime,      ///< it did not end within the far longer wall-clock limit
  terminated,    ///< the program is asked to end
};

/// Seconds of \p limit, rounded up.
int64_t WholeSeconds(std::chrono::milliseconds limit) { return (limit.count() + 999) / 1000; }

/// \p bytes as a size for people.
std::string SizeText(uint64_t bytes) {
  if (bytes < 10 * 1024)
    return std::to_string(bytes) + " bytes";
  if (bytes < 10 * 1024 * 1024)
    return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

/// What the wait for the child measured.
struct SChildWatch {
  EChildWait wait = EChildWait::ended;
  std::chrono::milliseconds limit{0};         ///< the processor time allowed
  std::chrono::milliseconds processorTime{0}; ///< the processor time used
  std::chrono::milliseconds wallTime{0};      ///< the time waited
  uint64_t sourceBytes = 0;                   ///< the script's size, as the child told it
  bool sizeKnown = false;
};

/// The reason for a child that ended without a complete record.
std::string DeathReason(int status, const SChildWatch &watch) {
  const std::string script =
      watch.sizeKnown ? " for " + SizeText(watch.sourceBytes) + " of script" : std::string();
  if (watch.wait == EChildWait::processorTime)
    return "Compilation stopped: it took longer than " + std::to_string(WholeSeconds(watch.limit)) +
           " seconds of processor time, the most a compile may take" +
           (watch.sizeKnown ? script : std::string(" while it read the script")) + ".";
  if (watch.wait == EChildWait::terminated)
    return "Compilation stopped: the program is ending.";
  if (watch.wait == EChildWait::wallTime)
    return "Compilation stopped: it did not end within " +
           std::to_string(WholeSeconds(watch.wallTime)) + " seconds, in which it used " +
           std::to_string(WholeSeconds(watch.processorTime)) + " seconds of processor time" +
           script + ".";
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char *name = ::sigdescr_np(number);
    const std::string what =
        "signal " + std::to_string(number) + (name ? std::string(", ") + name : std::string());
    switch (number) {
    case SIGSEGV:
    case SIGBUS:
      return "The script compiler crashed (" + what +
             "): the script is probably nested too deeply.";
    case SIGABRT:
      return "The script compiler stopped on an internal error (" + what +
             "): the script uses a construct the compiler cannot handle.";
    case SIGXCPU:
    case SIGKILL:
      return "Compilation stopped (" + what + "): it used too much processor time or memory.";
    default:
      return "The script compiler ended unexpectedly (" + what + ").";
    }
  }
  if (WIFEXITED(status))
    return "The script compiler ended unexpectedly (exit status " +
           std::to_string(WEXITSTATUS(status)) + ").";
  return "The script compiler ended unexpectedly.";
}

/// The processor time \p clock (a process's clock) has counted.
std::chrono::milliseconds ProcessorTime(clockid_t clock) {
  timespec used{};
  if (::clock_gettime(clock, &used) != 0)
    return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
}

/// Reads the child \p pid's output from \p fd until its end, until it has
/// used the processor time allowed for its script or until its wall-clock
/// limit. The size record at the output's start sets the limits; it is taken
/// out of \p out.
SChildWatch ReadUntilEnd(int fd, pid_t pid, const STrialBuildRequest &request, std::string &out) {
  // Looked at a few times a second: a child that computes is stopped close
  // to its limit.
  constexpr int kSliceMs = 50;
  clockid_t clock{};
  const bool counted = ::clock_getcpuclockid(pid, &clock) == 0;
  const auto start = std::chrono::steady_clock::now();
  SChildWatch watch;
  watch.limit = request.TimeLimitFor(0);
  auto deadline = start + STrialBuildRequest::WallTimeLimit(watch.limit);
  auto end = [&](EChildWait wait) {
    watch.wait = wait;
    watch.wallTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (counted)
      watch.processorTime = ProcessorTime(clock);
    return watch;
  };
  char buffer[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return end(EChildWait::wallTime);
    if (counted && ProcessorTime(clock) >= watch.limit)
      return end(EChildWait::processorTime);
    if (IsTerminationRequested())
      return end(EChildWait::terminated);
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count(), kSliceMs)));
    if (ready < 0 && errno != EINTR)
      return end(EChildWait::ended); // nothing more can be read: judged by what arrived
    if (ready <= 0)
      continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got <= 0)
      return end(EChildWait::ended);
    out.append(buffer, size_t(got));
    SSizeRecord size;
    if (!watch.sizeKnown && out.size() >= sizeof size &&
        std::memcmp(out.data(), size.magic, sizeof size.magic) == 0) {
      std::memcpy(&size, out.data(), sizeof size);
      out.erase(0, sizeof size);
      watch.sizeKnown = true;
      watch.sourceBytes = size.sourceBytes;
      watch.limit = request.TimeLimitFor(size.sourceBytes);
      deadline = start + STrialBuildRequest::WallTimeLimit(watch.limit);
    }
  }
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return status;
}

} // namespace

std::string CompilerMessageLine(const asSMessageInfo &message) {
  const char *level = "ERR ";
  if (message.type == asMSGTYPE_WARNING)
    level = "WARN";
  else if (message.type == asMSGTYPE_INFORMATION)
    level = "INFO";
  return std::string(message.section ? message.section : "") + " (" +
         std::to_string(message.row) + ", " + std::to_string(message.col) + ") : " + level +
         " : " + (message.message ? message.message : "") + "\n";
}

int BuildScriptModule(asIScriptEngine *engine, const char *moduleName, asDWORD accessMask,
                      const std::string &path,
                      const std::function<void(uint64_t sourceBytes)> &beforeCompile) {
  CScriptSourceBuilder builder;
  if (builder.StartNewModule(engine, moduleName) < 0)
    return -1;
  builder.GetModule()->SetAccessMask(accessMask);
  if (builder.AddScriptFile(path) < 0)
    return -1;
  if (beforeCompile)
    beforeCompile(builder.GetSourceBytes());
  return builder.BuildModule() < 0 ? -1 : 0;
}

STrialBuildResult TrialBuild(const STrialBuildRequest &request) {
  STrialBuildResult result;
  if (!request.engine) {
    result.reason = "There is no script engine.";
    return result;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.reason = std::string("The script could not be compiled apart: ") + std::strerror(errno);
    return result;
  }
  const pid_t parent = ::getpid();
  // No other thread holds the library's lock for writing at the fork (file
  // comment). Held for reading: a lock held for writing would stay the
  // parent thread's in the child, which the child (another thread id) could
  // not release.
  asAcquireSharedLock();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(request, parent, fds[1]);
  }
  const int forkError = errno;
  asReleaseSharedLock();
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    result.reason = std::string("The script could not be compiled apart: ") + std::strerror(forkError);
    return result;
  }

  std::string output;
  const SChildWatch watch = ReadUntilEnd(fds[0], pid, request, output);
  const bool ended = watch.wait == EChildWait::ended;
  if (!ended)
    ::kill(pid, SIGKILL);
  ::close(fds[0]);
  const int status = WaitForChild(pid);

  SChildRecord record;
  const bool complete = ended && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        output.size() >= sizeof record &&
                        (std::memcpy(&record, output.data(), sizeof record), true) &&
                        std::memcmp(record.magic, SChildRecord().magic, 4) == 0 &&
                        output.size() - sizeof record == record.textSize;
  if (!complete) {
    result.reason = DeathReason(status, watch);
    return result;
  }
  result.outcome = record.buildResult < 0 ? ETrialBuild::failed : ETrialBuild::built;
  result.errorCount = record.errorCount;
  result.warningCount = record.warningCount;
  result.messageText = output.substr(sizeof record);
  return result;
}
