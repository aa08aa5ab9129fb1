//===- ScriptTrialBuild.cpp - A script build tried in a child process -----===//

#include "scripting/ScriptTrialBuild.h"

#include "platform/TerminationRequest.h"
#include "scripting/ScriptSourceBuilder.h"

#include <angelscript/scripthelper.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>

extern char **environ;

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

/// The request the parent writes to the child's standard input, followed by
/// the module name, the script's path and the engine's configuration.
struct SRequestHeader {
  char magic[4] = {'K', 'V', 'R', 'Q'};
  uint32_t accessMask = 0;
  int32_t parent = 0;
  uint32_t unused = 0;
  uint64_t stackBytes = 0;
  int64_t timeLimitMs = 0;
  uint64_t moduleNameSize = 0;
  uint64_t pathSize = 0;
  uint64_t configSize = 0;
};

/// Reads \p fd to its end; false on a read error.
bool ReadAll(int fd, std::string &out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    out.append(buffer, size_t(got));
  }
}

/// The string constants of the child's engine: the compiler keeps each one
/// until the module goes, nothing runs them.
class CChildStringFactory final : public asIStringFactory {
public:
  const void *GetStringConstant(const char *data, asUINT length) override {
    return new std::string(data, length);
  }
  int ReleaseStringConstant(const void *str) override {
    delete static_cast<const std::string *>(str);
    return asSUCCESS;
  }
  int GetRawStringData(const void *str, char *data, asUINT *length) const override {
    const auto &text = *static_cast<const std::string *>(str);
    if (length)
      *length = asUINT(text.size());
    if (data)
      std::memcpy(data, text.data(), text.size());
    return asSUCCESS;
  }
};

/// The errors of the engine's configuration (its warnings, about the template
/// callbacks it cannot have, are expected).
void ConfigMessageCallback(const asSMessageInfo *message, void *param) {
  if (message->type == asMSGTYPE_ERROR)
    *static_cast<std::string *>(param) += CompilerMessageLine(*message);
}

/// What the child's compile thread works on.
struct SChildBuild {
  STrialBuildRequest request;
  int out = -1;
  int result = -1;
};

void *CompileOnThread(void *param) {
  auto &build = *static_cast<SChildBuild *>(param);
  build.result = BuildScriptModule(build.request.engine, build.request.moduleName,
                                   build.request.accessMask, build.request.path,
                                   [&build](uint64_t sourceBytes) {
                                     LimitProcessorTime(build.request.TimeLimitFor(sourceBytes));
                                     SSizeRecord size;
                                     size.sourceBytes = sourceBytes;
                                     WriteAll(build.out, &size, sizeof size);
                                   });
  return nullptr;
}

/// Ends the child with \p status at once, past the sanitizers' end-of-process
/// checks: its engine is left to the system, which LeakSanitizer would report.
[[noreturn]] void EndChild(int status) {
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

/// The stack the calling thread has left below its current depth.
size_t StackLeft() {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
    return 0;
  void *low = nullptr;
  size_t size = 0;
  const int got = ::pthread_attr_getstack(&attributes, &low, &size);
  ::pthread_attr_destroy(&attributes);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const auto bottom = reinterpret_cast<uintptr_t>(low);
  if (got != 0 || here <= bottom || here - bottom > size)
    return 0;
  return here - bottom;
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
  if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
    return "The script compiler could not take the program's script API (exit status 5).";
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

int RunTrialBuildChild(int in, int out) {
  std::string input;
  SRequestHeader header;
  if (!ReadAll(in, input) || input.size() < sizeof header)
    return 2;
  std::memcpy(&header, input.data(), sizeof header);
  if (std::memcmp(header.magic, SRequestHeader().magic, sizeof header.magic) != 0 ||
      input.size() - sizeof header !=
          header.moduleNameSize + header.pathSize + header.configSize)
    return 2;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != pid_t(header.parent))
    return 3;
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  SChildBuild build;
  build.out = out;
  build.request.timeLimit = std::chrono::milliseconds(header.timeLimitMs);
  LimitProcessorTime(build.request.TimeLimitFor(0));
  std::set_new_handler(nullptr);

  size_t at = sizeof header;
  const std::string moduleName = input.substr(at, header.moduleNameSize);
  at += header.moduleNameSize;
  build.request.path = input.substr(at, header.pathSize);
  at += header.pathSize;
  std::istringstream config(input.substr(at, header.configSize));
  input = std::string();

  asIScriptEngine *engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
  if (!engine)
    return 5;
  std::string configErrors;
  engine->SetMessageCallback(asFUNCTION(ConfigMessageCallback), &configErrors, asCALL_CDECL);
  static CChildStringFactory strings;
  if (ConfigEngineFromStream(engine, config, "script API", &strings) < 0 || !configErrors.empty()) {
    WriteAll(STDERR_FILENO, configErrors.data(), configErrors.size());
    engine->ShutDownAndRelease();
    return 5;
  }
  SChildMessages messages;
  engine->SetMessageCallback(asFUNCTION(ChildMessageCallback), &messages, asCALL_CDECL);
  build.request.engine = engine;
  build.request.moduleName = moduleName.c_str();
  build.request.accessMask = header.accessMask;

  // The compile's stack is the caller's (file comment).
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  // (A main thread without a stack limit reports more than a thread can
  // be given; a compile that needs more than the most is a failed one.)
  constexpr size_t kMostStack = size_t(256) << 20;
  const size_t stack =
      std::clamp<size_t>(size_t(header.stackBytes), size_t(PTHREAD_STACK_MIN), kMostStack);
  pthread_t thread;
  if (::pthread_attr_setstacksize(&attributes, stack) != 0 ||
      ::pthread_create(&thread, &attributes, CompileOnThread, &build) != 0)
    return 6;
  ::pthread_attr_destroy(&attributes);
  ::pthread_join(thread, nullptr);

  SChildRecord record;
  record.buildResult = build.result < 0 ? -1 : 0;
  record.errorCount = messages.errors;
  record.warningCount = messages.warnings;
  record.textSize = messages.text.size();
  const bool sent = WriteAll(out, &record, sizeof record) &&
                    WriteAll(out, messages.text.data(), messages.text.size());
  EndChild(sent ? 0 : 4);
}

std::string ScriptCompilerPath() {
  static const std::string path = [] {
    constexpr const char *kName = "KelvanorScriptCompiler";
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
      const auto beside = self.parent_path() / kName;
      if (::access(beside.c_str(), X_OK) == 0)
        return beside.string();
    }
#ifdef KV_SCRIPT_COMPILER
    if (::access(KV_SCRIPT_COMPILER, X_OK) == 0)
      return std::string(KV_SCRIPT_COMPILER);
#endif
    return std::string();
  }();
  return path;
}

namespace {

/// The request for \p request's build (SRequestHeader and what follows it).
/// Empty when the engine's configuration cannot be written.
std::string RequestText(const STrialBuildRequest &request, size_t stackBytes) {
  std::ostringstream config;
  if (WriteConfigToStream(request.engine, config) < 0)
    return std::string();
  const std::string configText = std::move(config).str();
  SRequestHeader header;
  header.accessMask = request.accessMask;
  header.parent = int32_t(::getpid());
  header.stackBytes = stackBytes;
  header.timeLimitMs = request.timeLimit.count();
  header.moduleNameSize = std::strlen(request.moduleName);
  header.pathSize = request.path.size();
  header.configSize = configText.size();
  std::string text(reinterpret_cast<const char *>(&header), sizeof header);
  text.append(request.moduleName, header.moduleNameSize);
  text += request.path;
  text += configText;
  return text;
}

/// Sends \p text to the child through the socket \p fd and ends it there;
/// false when the child has gone. (A socket: a file of memory counts against
/// a file size limit of the program, and a send to a child that has gone
/// fails without SIGPIPE.)
bool SendRequest(int fd, const std::string &text) {
  const char *bytes = text.data();
  size_t size = text.size();
  while (size > 0) {
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    bytes += sent;
    size -= size_t(sent);
  }
  return ::shutdown(fd, SHUT_WR) == 0;
}

/// Starts the script compiler with \p in as its standard input and \p out as
/// its standard output; the child's pid, or -1 with errno set.
pid_t StartCompiler(const std::string &program, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  // Signals the program ignores (SIGPIPE) stay ignored across exec.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGFPE,
                     SIGILL, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU})
    sigaddset(&defaults, number);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

} // namespace

STrialBuildResult TrialBuild(const STrialBuildRequest &request) {
  STrialBuildResult result;
  if (!request.engine) {
    result.reason = "There is no script engine.";
    return result;
  }
  const std::string program = ScriptCompilerPath();
  if (program.empty()) {
    result.reason = "The script could not be compiled apart: the script compiler program "
                    "KelvanorScriptCompiler is missing beside the program.";
    return result;
  }
  const size_t stackLeft = StackLeft();
  if (stackLeft <= kStackReserve + PTHREAD_STACK_MIN) {
    result.reason = "The script could not be compiled: the thread has too little stack left.";
    return result;
  }
  const std::string requestText = RequestText(request, stackLeft - kStackReserve);
  if (requestText.empty()) {
    result.reason = "The script could not be compiled apart: the script API cannot be written.";
    return result;
  }
  int in[2] = {-1, -1};
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
      ::pipe2(fds, O_CLOEXEC) != 0) {
    result.reason = std::string("The script could not be compiled apart: ") + std::strerror(errno);
    for (int fd : {in[0], in[1]})
      if (fd >= 0)
        ::close(fd);
    return result;
  }
  const pid_t pid = StartCompiler(program, in[1], fds[1]);
  const int startError = errno;
  ::close(in[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(in[0]);
    ::close(fds[0]);
    result.reason = "The script could not be compiled apart: " + program + ": " +
                    std::strerror(startError);
    return result;
  }
  // A child that has gone reads as such below.
  SendRequest(in[0], requestText);
  ::close(in[0]);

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
