//===- CommandSweep.cpp - Every command of the program in every state -----===//
//
// The command sweep of the main program (command_sweep). The commands are
// those of the program's own tables: the menu bar, the accelerators, the
// tool bars and the canvas's context menu (FrameMenus.h, ViewContextMenu.h),
// less those not built yet. The states are the table below (CommandStates):
// no net, a net without selection, neurons, links, a group or everything
// selected, a lesson loaded, a think run and a teach run going, WebLink on,
// a script running, a modal box open. For each state and command, a case:
//
// - the state is made afresh in the running program (SweepProgram.h);
// - the command's action in the main window must show the state its update
//   function (its rule) gives, and a disabled command must refuse to run;
// - an enabled command is triggered as the menu triggers it, every box it
//   opens answered with the first button; when the first box had more
//   buttons, the case is run again (state made afresh) for each of them;
// - the command must not crash (the driver sees that), nor hold the
//   window's thread longer than the hold bound (1 s by default), nor change
//   a file outside the scratch folder.
//
// Then the sequence cases: from the saved small net, a random sequence of
// enabled commands (seeded), each followed by Undo and Redo, which must give
// back the bytes the command left; at the end "Undo" as often as it goes must
// give back the bytes saved at the start (or at the last point the undo list
// was emptied, by a command that replaced the net).
//
// Usage: command_sweep [--short] [--seed=N] [--filter=TEXT] [--hold-ms=N]
//        [--expected=FILE] [--scratch=DIR] [--keep] [--list]
//
//===----------------------------------------------------------------------===//

#include "fuzz/sweeps/CommandStates.h"
#include "fuzz/sweeps/SweepDriver.h"
#include "fuzz/sweeps/SweepFileGuard.h"
#include "fuzz/sweeps/SweepProgram.h"

#include "app/canvas/ViewContextMenu.h"
#include "app/common/CommandIds.h"
#include "app/frame/CommandsNotBuilt.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/MainFrame.h"
#include "document/KelvanorDoc.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>

namespace {

using namespace sweep;

/// Sequences, and steps of a sequence.
constexpr size_t kSequences = 40;
constexpr size_t kShortSequences = 3;
constexpr size_t kSequenceSteps = 25;

void CollectMenu(const std::vector<SMenuEntry> &entries, std::set<int> &ids) {
  for (const SMenuEntry &entry : entries) {
    if (entry.kind == SMenuEntry::EKind::Item)
      ids.insert(entry.id);
    else if (entry.kind == SMenuEntry::EKind::Popup)
      CollectMenu(entry.entries, ids);
  }
}

/// Every command number of the program's tables, less those not built yet.
std::vector<int> CommandTable() {
  std::set<int> ids;
  CollectMenu(MainMenu(), ids);
  for (const SAccelerator &accelerator : MainAccelerators())
    ids.insert(accelerator.id);
  for (const SToolbarInfo &bar : MainToolbars())
    for (int id : bar.buttons)
      if (id != 0)
        ids.insert(id);
  // The context menu over the states that show each of its items.
  SContextMenuState everything;
  everything.netHasNeurons = everything.selAny = everything.pasteEnabled = true;
  everything.selNeurons = everything.selGroups = everything.selLinks = true;
  everything.selectedNeuronCount = 3;
  everything.selectedLinkCount = 2;
  everything.extraNeurons = true;
  everything.extraNeuronCount = 2;
  everything.canAddToExtraGroup = everything.groupMemberSelected = true;
  everything.selectedGroupHasPorts = everything.sharedWeightsSelected = true;
  SContextMenuState teaching = everything;
  teaching.idle = false;
  teaching.teaching = true;
  SContextMenuState thinking = everything;
  thinking.idle = false;
  thinking.thinking = true;
  for (const SContextMenuState &state : {everything, teaching, thinking, SContextMenuState{}})
    for (const SContextMenuItem &item : BuildContextMenu(state))
      ids.insert(item.command);
  for (int id : cmd::kCommandsNotBuilt)
    ids.erase(id);
  ids.erase(0);
  return std::vector<int>(ids.begin(), ids.end());
}

std::string CommandName(int id) {
  std::string text = MenuTextOf(id);
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  const size_t tab = text.find('\t');
  if (tab != std::string::npos)
    text.erase(tab);
  return (text.empty() ? std::string("command") : text) + " (" + std::to_string(id) + ")";
}

/// One case: a command in a state, or a sequence.
struct SCommandCase {
  std::string label;
  int state = -1;
  int command = 0;
  /// The sequence's number (cases of sequences only).
  int sequence = -1;
};

class CCommandWorker {
public:
  CCommandWorker(const SSweepOptions &options, CSweepProgram &program, CProgress &progress,
                 std::vector<int> commands, unsigned holdMs)
      : m_options(options), m_program(program), m_progress(progress), m_commands(std::move(commands)),
        m_states(program, options.scratch), m_holdMs(holdMs) {}

  std::vector<SCommandCase> MakeCases() const;
  /// Runs the cases from options.from on; false when the worker must end
  /// (the main window closed).
  bool Run(const std::vector<SCommandCase> &cases);

private:
  void RunCommandCase(size_t number, const SCommandCase &c);
  void RunSequence(size_t number, const SCommandCase &c);
  /// Triggers \p id as the menu does, the boxes answered with \p button;
  /// reports a hold over the bound. \returns the buttons of its first box.
  int Trigger(size_t number, int id, int button);
  /// Checks that \p id shows its rule's state; \returns whether enabled.
  bool CheckRule(size_t number, int id);
  /// Keeps the bytes of a net that differs from the one expected in the
  /// scratch folder; \returns where.
  std::string KeepBytes(size_t number, size_t step, const std::vector<uint8_t> &expected,
                        const std::vector<uint8_t> &found);
  void ReportViolations(size_t number) {
    for (const std::string &violation : TakeViolations())
      m_progress.Fault(number, "changed a file outside the scratch folder: " + violation);
  }

  const SSweepOptions &m_options;
  CSweepProgram &m_program;
  CProgress &m_progress;
  std::vector<int> m_commands;
  CCommandStates m_states;
  unsigned m_holdMs;
};

std::vector<SCommandCase> CCommandWorker::MakeCases() const {
  std::vector<SCommandCase> cases;
  const int stateCount = m_states.Count();
  if (m_options.shortForm) {
    // Every command once, in a state chosen by the seed, and every state
    // with the commands that fall to it.
    std::mt19937_64 random(m_options.seed);
    for (int id : m_commands) {
      const int state = int(random() % uint64_t(stateCount));
      cases.push_back({m_states.Name(state) + " / " + CommandName(id), state, id});
    }
  } else {
    for (int state = 0; state < stateCount; ++state)
      for (int id : m_commands)
        cases.push_back({m_states.Name(state) + " / " + CommandName(id), state, id});
  }
  const size_t sequences = m_options.shortForm ? kShortSequences : kSequences;
  for (size_t i = 0; i < sequences; ++i)
    cases.push_back({"sequence " + std::to_string(i) + " with undo and redo", -1, 0, int(i)});
  return cases;
}

bool CCommandWorker::CheckRule(size_t number, int id) {
  CMainFrame &frame = m_program.Frame();
  frame.UpdateAllCommands();
  const bool enabled = frame.Router().Update(id).enabled;
  QAction *action = frame.Action(id);
  if (!action) {
    m_progress.Fault(number, "the main window has no action for the command");
    return false;
  }
  if (action->isEnabled() != enabled)
    m_progress.Fault(number, std::string("the menu shows it ") + (action->isEnabled() ? "enabled" : "disabled") +
                                 ", its rule says " + (enabled ? "enabled" : "disabled"));
  if (!enabled && frame.RunCommand(id))
    m_progress.Fault(number, "ran although its rule disables it");
  return enabled;
}

int CCommandWorker::Trigger(size_t number, int id, int button) {
  CBoxAnswerer &boxes = m_program.Boxes();
  boxes.Reset();
  boxes.SetButton(button);
  m_program.Frame().Action(id)->trigger();
  const qint64 held = boxes.LongestHoldMs();
  // What the command posted runs, then the boxes it opened later close.
  PumpFor(30);
  QElapsedTimer closing;
  closing.start();
  while (boxes.IsBoxOpen() && closing.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (held > qint64(m_holdMs))
    m_progress.Fault(number, "held the window's thread for " + std::to_string(held) + " ms (button " +
                                 std::to_string(button) + ", " + std::to_string(boxes.BoxCount()) +
                                 " boxes)");
  return boxes.FirstBoxButtons();
}

void CCommandWorker::RunCommandCase(size_t number, const SCommandCase &c) {
  int buttons = 1;
  for (int button = 0; button < buttons && m_program.IsRunning(); ++button) {
    if (button > 0)
      m_progress.Beat();
    if (!m_states.Enter(c.state)) {
      m_progress.Fault(number, "the state could not be made: " + m_states.Failure());
      return;
    }
    const bool enabled = CheckRule(number, c.command);
    if (enabled) {
      const int first = Trigger(number, c.command, button);
      if (button == 0)
        buttons = std::max(1, first);
    }
    m_states.Leave();
    ReportViolations(number);
    if (!enabled)
      return;
  }
}

void CCommandWorker::RunSequence(size_t number, const SCommandCase &c) {
  std::mt19937_64 random(m_options.seed * 1000003u + uint64_t(c.sequence));
  CMainFrame &frame = m_program.Frame();
  if (!m_states.Enter(CCommandStates::kNetState)) {
    m_progress.Fault(number, "the state could not be made: " + m_states.Failure());
    return;
  }
  std::vector<uint8_t> start = m_states.NetBytes();
  std::string trail;
  for (size_t step = 0; step < kSequenceSteps && m_program.IsRunning(); ++step) {
    m_progress.Beat();
    frame.UpdateAllCommands();
    std::vector<int> enabled;
    for (int id : m_commands)
      if (id != cmd::kAppExit && frame.Router().Update(id).enabled)
        enabled.push_back(id);
    if (enabled.empty())
      break;
    const int id = enabled[random() % enabled.size()];
    trail += (trail.empty() ? "" : ", ") + CommandName(id);
    Trigger(number, id, int(random() % 3));
    m_states.StopRuns();
    if (!m_program.IsRunning())
      break;
    frame.UpdateAllCommands();
    const bool canUndo = frame.Router().Update(cmd::kEditUndo).enabled;
    if (!canUndo) {
      // Nothing to undo (the command replaced the net, or nothing was done
      // yet): from here on, Undo all gives back what there is now.
      start = m_states.NetBytes();
      continue;
    }
    const std::vector<uint8_t> done = m_states.NetBytes();
    frame.RunCommand(cmd::kEditUndo);
    PumpFor(10);
    frame.UpdateAllCommands();
    if (!frame.Router().Update(cmd::kEditRedo).enabled) {
      m_progress.Fault(number, "after " + trail + ": Undo left nothing to redo");
      continue;
    }
    frame.RunCommand(cmd::kEditRedo);
    PumpFor(10);
    const std::vector<uint8_t> redone = m_states.NetBytes();
    if (redone != done)
      m_progress.Fault(number, "after " + trail + ": Undo and Redo did not give back the command's net (" +
                                   KeepBytes(number, step, done, redone) + ")");
  }
  if (m_program.IsRunning()) {
    frame.UpdateAllCommands();
    for (int undo = 0; undo < 1000 && frame.Router().Update(cmd::kEditUndo).enabled; ++undo) {
      frame.RunCommand(cmd::kEditUndo);
      PumpFor(5);
      frame.UpdateAllCommands();
    }
    const std::vector<uint8_t> undone = m_states.NetBytes();
    if (undone != start)
      m_progress.Fault(number, "after " + trail + ": Undo all did not give back the first saved net (" +
                                   KeepBytes(number, kSequenceSteps, start, undone) + ")");
  }
  m_states.Leave();
  ReportViolations(number);
}

std::string CCommandWorker::KeepBytes(size_t number, size_t step, const std::vector<uint8_t> &expected,
                                      const std::vector<uint8_t> &found) {
  const std::string stem = m_options.scratch + "/case-" + std::to_string(number) + "-step-" + std::to_string(step);
  std::ofstream(stem + "-expected.kvn", std::ios::binary)
      .write(reinterpret_cast<const char *>(expected.data()), std::streamsize(expected.size()));
  std::ofstream(stem + "-found.kvn", std::ios::binary)
      .write(reinterpret_cast<const char *>(found.data()), std::streamsize(found.size()));
  return "the nets are " + stem + "-expected.kvn and -found.kvn";
}

bool CCommandWorker::Run(const std::vector<SCommandCase> &cases) {
  for (size_t number = m_options.from; number < cases.size(); ++number) {
    const SCommandCase &c = cases[number];
    if (!m_options.filter.empty() && c.label.find(m_options.filter) == std::string::npos)
      continue;
    m_progress.Case(number, c.label);
    if (c.sequence >= 0)
      RunSequence(number, c);
    else
      RunCommandCase(number, c);
    if (!m_program.IsRunning())
      return false;
  }
  return true;
}

int RunWorker(const SSweepOptions &options, unsigned holdMs, int argc, char **argv) {
  EnterScratch(options.scratch);
  CProgress progress(options.progress);
  GuardFiles(options.scratch);
  QApplication qtApp(argc, argv);
  CSweepProgram program;
  if (!program.IsRunning()) {
    std::cerr << "command_sweep: the program did not start\n";
    return 2;
  }
  program.Boxes().SetOnBox([&progress] { progress.Beat(); });
  CCommandWorker worker(options, program, progress, CommandTable(), holdMs);
  const std::vector<SCommandCase> cases = worker.MakeCases();
  if (options.list) {
    for (size_t i = 0; i < cases.size(); ++i)
      std::cout << i << "\t" << cases[i].label << "\n";
    ::_exit(0);
  }
  if (options.from == 0)
    progress.Note(std::to_string(CommandTable().size()) + " commands, " +
                  std::to_string(CCommandStates(program, options.scratch).Count()) + " states, " +
                  std::to_string(cases.size()) + " cases");
  if (worker.Run(cases))
    progress.Done();
  else
    progress.Restart();
  std::cout.flush();
  ::_exit(0);
}

} // namespace

int main(int argc, char **argv) {
  // --hold-ms is this sweep's own option.
  unsigned holdMs = 1000;
  std::vector<char *> rest;
  std::string holdOption;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--hold-ms=", 0) == 0) {
      holdMs = unsigned(std::stoul(argument.substr(10)));
      holdOption = argument;
      continue;
    }
    rest.push_back(argv[i]);
  }
  SSweepOptions options;
  if (!ParseOptions(int(rest.size()), rest.data(), options))
    return 2;
  if (!holdOption.empty())
    options.passOn.push_back(holdOption);
  if (options.worker || options.list) {
    if (options.scratch.empty()) {
      char pattern[] = "/tmp/kv_command_sweep_XXXXXX";
      options.scratch = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    return RunWorker(options, holdMs, argc, argv);
  }
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return 2;
  self[length] = '\0';
  return RunDriver("command_sweep", self, options);
}
