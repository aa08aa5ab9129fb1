//===- SweepDriver.cpp - A sweep's cases run in worker processes ----------===//

#include "fuzz/sweeps/SweepDriver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. RunDriver hands it to posix_spawn, so a worker
// starts with the driver's environment.
extern char **environ;

namespace sweep {

namespace fs = std::filesystem;

namespace {

// Matches "--seed=5" and gives "5"; the "=" is part of the prefix, so a bare "--seed" does not
// match. On a mismatch value is left as it was, which lets ParseOptions try one name after
// another.
bool TakeValue(const std::string &argument, const char *name, std::string &value) {
  const std::string prefix = std::string(name) + "=";
  if (argument.compare(0, prefix.size(), prefix) != 0)
    return false;
  value = argument.substr(prefix.size());
  return true;
}

/// An expected fault: a part of a case label and why it is expected.
struct SExpected {
  std::string part;
  std::string why;
  bool seen = false;
};

// Reads one entry per line, the label part before the first "#" and the reason after it: "Foo::Bar
// # known" gives "Foo::Bar" and " known". The reason keeps its leading space, which the report
// prints after "expected:".
std::vector<SExpected> ReadExpected(const std::string &path) {
  std::vector<SExpected> expected;
  if (path.empty())
    return expected;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    std::string part = line.substr(0, hash);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
      part.pop_back();
    // Skips blank lines and lines that hold only a remark. An empty part would be found in every
    // label and turn every fault into an expected one.
    if (part.empty())
      continue;
    expected.push_back({part, hash == std::string::npos ? std::string() : line.substr(hash + 1)});
  }
  return expected;
}

/// The last \p count lines of \p path, the sanitizers' summaries first.
std::string LogTail(const std::string &path, size_t count) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  std::string summary;
  while (std::getline(in, line)) {
    // These lines are also collected separately, since they may lie far above the last lines that
    // the tail shows.
    if (line.find("SUMMARY:") != std::string::npos || line.find("runtime error:") != std::string::npos ||
        line.find("Assertion") != std::string::npos)
      summary += "    " + line + "\n";
    lines.push_back(line);
  }
  std::string text = summary;
  // With 100 lines and a count of 40 the tail starts at line index 60. The comparison comes first
  // because the unsigned subtraction would wrap for a shorter log.
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    text += "    | " + lines[i] + "\n";
  return text;
}

// Takes a status that waitpid gave for a process that has ended, so it is either a signal or an
// exit.
std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status))
    return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

/// What one worker's progress file said.
struct SWorkerRun {
  bool started = false;
  // The case the driver blames when the worker dies, and the one after which the next worker goes
  // on.
  size_t lastCase = 0;
  std::string lastLabel;
  bool done = false;
  /// The worker asked to be started again after its last case (the case
  /// closed the program's window, or left a run behind).
  bool restart = false;
  std::vector<std::pair<size_t, std::string>> faults;
  std::vector<std::string> notes;
  // Gives a fault line, which carries only a number, its label back. Its size is also the number
  // of cases the driver counts for this worker.
  std::map<size_t, std::string> labels;
};

// Reads back the lines CProgress writes, a kind followed by its fields. A kind not handled here,
// such as "beat", is passed over: it matters only because writing it changes the file's time.
SWorkerRun ReadProgress(const std::string &path) {
  SWorkerRun run;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    std::string rest;
    if (kind == "case" || kind == "fault") {
      size_t number = 0;
      fields >> number;
      std::getline(fields, rest);
      // Reading the number stops at the blank after it, so exactly that one separator is removed
      // and the rest of the label stays as written.
      if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
      if (kind == "case") {
        run.started = true;
        run.lastCase = number;
        run.lastLabel = rest;
        run.labels[number] = rest;
      } else {
        run.faults.emplace_back(number, rest);
      }
    } else if (kind == "note") {
      std::getline(fields, rest);
      run.notes.push_back(rest.empty() ? rest : rest.substr(1));
    } else if (kind == "done") {
      run.done = true;
    } else if (kind == "restart") {
      run.restart = true;
    }
  }
  return run;
}

/// Seconds since the file at \p path last changed (large when it is missing).
double SecondsSinceChange(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return 1e9;
  // The file's time is wall-clock time, so the present has to come from the same clock and not
  // from the steady one used elsewhere.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec - info.st_mtim.tv_sec) + double(now.tv_nsec - info.st_mtim.tv_nsec) / 1e9;
}

} // namespace

// Options that decide which cases there are and how they run are also put in passOn, so that a
// case number means the same case in every worker. The driver gives --worker, --scratch,
// --progress and --from to each worker itself.
bool ParseOptions(int argc, char **argv, SSweepOptions &options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::string value;
    if (argument == "--worker") {
      options.worker = true;
    } else if (argument == "--short") {
      options.shortForm = true;
      options.passOn.push_back(argument);
    } else if (argument == "--keep") {
      // Not passed on: only the driver decides whether the scratch folder stays.
      options.keep = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (TakeValue(argument, "--seed", value)) {
      options.seed = std::stoull(value);
      options.passOn.push_back(argument);
    } else if (TakeValue(argument, "--from", value)) {
      options.from = std::stoull(value);
    } else if (TakeValue(argument, "--filter", value)) {
      options.filter = value;
      options.passOn.push_back(argument);
    } else if (TakeValue(argument, "--scratch", value)) {
      options.scratch = value;
    } else if (TakeValue(argument, "--progress", value)) {
      options.progress = value;
    } else if (TakeValue(argument, "--expected", value)) {
      options.expected = value;
    } else if (TakeValue(argument, "--case-ms", value)) {
      options.caseBoundMs = unsigned(std::stoul(value));
      options.passOn.push_back(argument);
    } else {
      std::cerr << "unknown option " << argument
                << " (--short, --seed=N, --filter=TEXT, --scratch=DIR, --expected=FILE, --case-ms=N, "
                   "--keep, --list)\n";
      return false;
    }
  }
  return true;
}

// Appending puts each line at the file's end whichever thread writes it, and close-on-exec keeps
// the descriptor out of programs a case starts. An empty path opens nothing.
CProgress::CProgress(const std::string &path) {
  if (!path.empty())
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

CProgress::~CProgress() {
  if (m_fd >= 0)
    ::close(m_fd);
}

// Line breaks inside the text become blanks, because ReadProgress takes each line as a record of
// its own.
void CProgress::Write(const std::string &line) {
  if (m_fd < 0)
    return;
  std::string text = line;
  for (char &ch : text)
    if (ch == '\n' || ch == '\r')
      ch = ' ';
  text += '\n';
  // One write per line: lines of several threads do not mix.
  const ssize_t written = ::write(m_fd, text.data(), text.size());
  (void)written;
}

// Has to be written before the case runs: if the worker dies, the driver blames the last case line
// it finds.
void CProgress::Case(size_t number, const std::string &label) {
  Write("case " + std::to_string(number) + " " + label);
}

// The number should be that of a case line in the same progress file; otherwise the driver reports
// the fault with an empty label.
void CProgress::Fault(size_t number, const std::string &text) {
  Write("fault " + std::to_string(number) + " " + text);
}

void CProgress::Note(const std::string &text) { Write("note " + text); }

// Carries no data. It renews the file's modification time, so a long case that is still alive is
// not taken for a hung one.
void CProgress::Beat() { Write("beat"); }

// Says that no cases are left. The driver ends its loop on it, and an exit status other than 0
// afterwards is reported as a fault at the end of the worker.
void CProgress::Done() { Write("done"); }

// With exit status 0, makes the driver start a new worker at the following case without reporting
// a fault.
void CProgress::Restart() { Write("restart"); }

// Points the home, configuration, cache and temporary folders of this process into scratch and
// cuts it off from the user's display and session bus. It has to run before the Qt application
// object is made, which picks its platform from the environment. The path should be absolute,
// since the working folder changes at the end.
void EnterScratch(const std::string &scratch) {
  const fs::path root(scratch);
  for (const char *folder : {"home", "home/.config", "home/.local/share", "home/.cache", "home/Documents",
                             "work", "tmp", "runtime"})
    fs::create_directories(root / folder);
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
  ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  fs::current_path(root / "work");
}

// Runs workers one after another until one reports that all cases are done, then prints the
// result. Returns 0 without unexpected faults, 1 with some, and 2 when the scratch folder or a
// worker could not be set up.
int RunDriver(const std::string &name, const char *program, const SSweepOptions &options) {
  std::string scratch = options.scratch;
  bool madeScratch = false;
  if (scratch.empty()) {
    std::string pattern = (fs::temp_directory_path() / ("kv_" + name + "_XXXXXX")).string();
    // Replaces the X characters in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      return 2;
    }
    scratch = pattern;
    madeScratch = true;
  }
  // Made absolute because the workers receive this path and a relative one would change its
  // meaning with the working folder.
  scratch = fs::absolute(scratch).lexically_normal().string();
  fs::create_directories(scratch);
  std::vector<SExpected> expected = ReadExpected(options.expected);

  const auto started = std::chrono::steady_clock::now();
  // The driver stops a worker that has written nothing for this long: the
  // worker's own bounds (a case, the abort of a run) have all passed.
  const double hangSeconds = 30.0 * options.caseBoundMs / 1000.0 + 60.0;
  size_t from = options.from;
  int workers = 0;
  size_t casesRun = 0;
  std::vector<std::string> unexpected;
  std::vector<std::string> expectedSeen;
  std::vector<std::string> notes;
  auto report = [&](size_t number, const std::string &label, const std::string &text) {
    const std::string line = "case " + std::to_string(number) + " [" + label + "]: " + text;
    // The first entry whose part occurs in the label takes the fault, which then does not affect
    // the return value.
    for (SExpected &entry : expected) {
      if (label.find(entry.part) != std::string::npos) {
        entry.seen = true;
        expectedSeen.push_back(line + "\n    expected:" + entry.why);
        return;
      }
    }
    unexpected.push_back(line);
  };

  while (true) {
    ++workers;
    // Each worker has files of its own. Progress is appended, so a shared file would mix in the
    // case and "done" lines of earlier workers.
    const std::string progress = scratch + "/progress-" + std::to_string(workers) + ".txt";
    const std::string log = scratch + "/worker-" + std::to_string(workers) + ".log";
    std::vector<std::string> arguments = {program, "--worker", "--scratch=" + scratch,
                                          "--progress=" + progress, "--from=" + std::to_string(from)};
    arguments.insert(arguments.end(), options.passOn.begin(), options.passOn.end());
    // Holds pointers into the strings of arguments, so that vector must not change before the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added: standard output has to be the log file before standard
    // error is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno, hence strerror(spawned) below.
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      std::cerr << name << ": cannot start the worker: " << std::strerror(spawned) << "\n";
      return 2;
    }
    int status = 0;
    bool hung = false;
    const auto workerStarted = std::chrono::steady_clock::now();
    while (true) {
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid)
        break;
      const double running =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - workerStarted).count();
      // Takes the smaller of the two times. A worker that has run 500 s but wrote 3 s ago counts
      // as 3 s idle; one that has no progress file yet is measured from its start, as the missing
      // file gives 1e9.
      if (std::min(running, SecondsSinceChange(progress)) > hangSeconds) {
        hung = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Read only after the worker has ended, so nothing more is added to the file.
    const SWorkerRun run = ReadProgress(progress);
    for (const auto &[number, text] : run.faults) {
      const auto label = run.labels.find(number);
      report(number, label == run.labels.end() ? std::string() : label->second, text);
    }
    casesRun += run.labels.size();
    notes.insert(notes.end(), run.notes.begin(), run.notes.end());
    // A "done" line alone is not enough: a worker that crashes or fails while shutting down falls
    // through to the reports below.
    if (run.done && !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      break;
    if (run.restart && !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      from = run.lastCase + 1;
      continue;
    }
    // Without a case there is nothing to blame and nothing to step over, so starting another
    // worker would meet the same failure.
    if (!run.started) {
      // Nothing ran: the worker cannot start at all.
      std::cerr << name << ": the worker ended before its first case (" << DescribeStatus(status)
                << "):\n"
                << LogTail(log, 40);
      return 2;
    }
    if (run.done) {
      // Every case ran; the end itself failed (a leak report, a crash in
      // the shut-down).
      report(run.lastCase, "end of the worker",
             (hung ? std::string("hung") : DescribeStatus(status)) + "\n" + LogTail(log, 30));
      break;
    }
    // Reached after a crash, a hang or an exit without "done" or "restart", even one with status
    // 0. The last case started gets the blame.
    report(run.lastCase, run.lastLabel,
           (hung ? "no progress for " + std::to_string(int(hangSeconds)) + " s: killed"
                 : DescribeStatus(status)) +
               "\n" + LogTail(log, 30));
    // Steps over the blamed case so that it cannot stop the sweep again: after a crash in case 41
    // the next worker starts at 42.
    from = run.lastCase + 1;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << name << ": " << casesRun << " cases in " << workers << " worker"
            << (workers == 1 ? "" : "s") << ", " << int(seconds) << " s\n";
  for (const std::string &note : notes)
    std::cout << "  " << note << "\n";
  for (const std::string &line : expectedSeen)
    std::cout << "EXPECTED FAULT " << line << "\n";
  for (const std::string &line : unexpected)
    std::cout << "FAULT " << line << "\n";
  std::cout << name << ": " << unexpected.size() << " fault" << (unexpected.size() == 1 ? "" : "s")
            << ", " << expectedSeen.size() << " expected\n";
  // Removes only a folder made here, and only when there is no unexpected fault, so that the logs
  // of a failed sweep can still be read. A folder given with --scratch stays.
  if (madeScratch && !options.keep && unexpected.empty())
    fs::remove_all(scratch);
  else
    std::cout << name << ": scratch folder " << scratch << "\n";
  return unexpected.empty() ? 0 : 1;
}

} // namespace sweep
