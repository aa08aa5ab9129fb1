//===- SweepDriver.h - A sweep's cases run in worker processes ---*- C++ -*-===//
//
// A sweep runs a long, numbered list of cases; a case may crash the process
// that runs it (that is what the sweep looks for). The driver therefore runs
// the cases in a worker process (the sweep's own program, started again with
// "--worker") and watches it:
//
// - The worker writes one line per event into the progress file: "case N
//   LABEL" before case N runs, "fault N TEXT" for a fault it found itself
//   (a hang, a file changed outside the scratch folder, a state that does
//   not match its rule), "note TEXT" for the summary, "beat" while a long
//   case goes on, "done" at the end,
//   "restart" when it ends to be started again with the next case.
// - A worker that dies (a crash, a sanitizer's report, an abort) or stops
//   writing for longer than the hang bound (killed) is a fault of the case
//   it had begun; the driver keeps the end of its error output and starts a
//   new worker with the next case.
//
// Each worker runs in the scratch folder with HOME, the XDG folders and
// TMPDIR in it, without a display (Qt's offscreen platform).
//
// Faults named in the expected-faults file (one "LABEL-PART # why" a line: a
// fault whose case label contains LABEL-PART is expected) are reported but
// do not fail the sweep.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sweep {

/// What a sweep's program was started with.
struct SSweepOptions {
  /// Run as the worker (else as the driver).
  bool worker = false;
  /// The short form of `make test`: a fixed sample of the cases.
  bool shortForm = false;
  /// Seed of the sample and of random sequences.
  uint64_t seed = 1;
  /// The first case the worker runs.
  size_t from = 0;
  /// Run only the cases whose label contains this text (empty: all).
  std::string filter;
  /// The scratch folder (the driver makes one when empty).
  std::string scratch;
  /// The progress file the worker writes.
  std::string progress;
  /// The expected-faults file (empty: none).
  std::string expected;
  /// Keep the scratch folder after the sweep.
  bool keep = false;
  /// List the cases and end.
  bool list = false;
  /// How long one case may take before it counts as a hang (ms).
  unsigned caseBoundMs = 5000;
  /// The worker's arguments that the driver passes on as they are.
  std::vector<std::string> passOn;
};

/// Reads the options of \p argc and \p argv; false (with a message on
/// stderr) for an unknown one.
bool ParseOptions(int argc, char **argv, SSweepOptions &options);

/// The worker's end of the progress file.
class CProgress {
public:
  /// Opens \p path for appending (empty: the events are dropped).
  explicit CProgress(const std::string &path);
  ~CProgress();
  CProgress(const CProgress &) = delete;
  CProgress &operator=(const CProgress &) = delete;

  /// Case \p number (\p label) begins. Any thread.
  void Case(size_t number, const std::string &label);
  /// The current case has a fault. Any thread.
  void Fault(size_t number, const std::string &text);
  /// A line of the summary.
  void Note(const std::string &text);
  /// The worker is still at work on the current case (a long case shows
  /// the driver it does not hang).
  void Beat();
  /// The worker ran every case.
  void Done();
  /// The worker ends after its last case, to be started again with the
  /// next (its program's window closed, or a run was left behind).
  void Restart();

private:
  void Write(const std::string &line);
  int m_fd = -1;
};

/// The driver: runs \p program (argv[0]) as workers until every case ran;
/// prints the faults and the summary. \returns 0 when no unexpected fault
/// was found. \p name names the sweep in the report.
int RunDriver(const std::string &name, const char *program, const SSweepOptions &options);

/// The folders a worker runs in (the scratch folder's "home", "work",
/// "tmp"): sets HOME, XDG_*, TMPDIR, removes DISPLAY and WAYLAND_DISPLAY,
/// sets QT_QPA_PLATFORM=offscreen, and makes "work" the current folder.
void EnterScratch(const std::string &scratch);

} // namespace sweep
