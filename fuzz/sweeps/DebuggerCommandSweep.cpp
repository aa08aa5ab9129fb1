//===- DebuggerCommandSweep.cpp - Every debugger command in every state ---===//
//
// The command sweep of the script debugger (debugger_command_sweep). The
// commands are the actions of the debugger's main window, each carrying its
// command number: the table its menus, keys and tool bar are built from. The
// states:
//
//   0  no script window       every window closed
//   1  empty script           a new script
//   2  script with text       a new script with a few lines
//   3  text selected          the same, all of it selected
//   4  modal box open         the script with text, an application-modal box
//                             shown over the window
//
// For each state and command, a case: the state made afresh; the action must
// show the state its rule (GetDebuggerCommandState over the program's
// inputs) gives, and a disabled command must refuse to run; an enabled one is
// triggered as the menu triggers it, its boxes answered with the first button
// and, when the first box had more, again for each of them; it must not
// crash, hold the window's thread over the hold bound, or change a file
// outside the scratch folder. The link to the main program is not up (no
// main program runs): the link's states are the rule tests' business.
//
// Usage: debugger_command_sweep [--short] [--seed=N] [--filter=TEXT]
//        [--hold-ms=N] [--expected=FILE] [--scratch=DIR] [--keep] [--list]
//
//===----------------------------------------------------------------------===//

#include "fuzz/sweeps/SweepBoxes.h"
#include "fuzz/sweeps/SweepDriver.h"
#include "fuzz/sweeps/SweepFileGuard.h"

#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/shell/DebuggerCommands.h"
#include "debugger/shell/DebuggerConstants.h"
#include "platform/UiService.h"
#include "qtcommon/QtDialogService.h"
#include "qtcommon/RegularProfile.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <memory>
#include <random>
#include <set>

namespace {

using namespace sweep;

const std::vector<std::string> kStates = {"no script window", "empty script", "script with text",
                                          "text selected", "modal box open"};

void Pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The command numbers of the main window's actions.
std::vector<int> CommandTable(CMainFrame &frame) {
  std::set<int> ids;
  for (QAction *action : frame.findChildren<QAction *>()) {
    bool isNumber = false;
    const int id = action->data().toInt(&isNumber);
    if (isNumber && id != 0 && frame.Action(id) == action)
      ids.insert(id);
  }
  return std::vector<int>(ids.begin(), ids.end());
}

std::string CommandName(CMainFrame &frame, int id) {
  std::string text = frame.Action(id)->text().toStdString();
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return (text.empty() ? std::string("command") : text) + " (" + std::to_string(id) + ")";
}

struct SCase {
  std::string label;
  int state;
  int command;
};

class CDebuggerWorker {
public:
  CDebuggerWorker(const SSweepOptions &options, CKelvanorScriptDebuggerApp &app, CProgress &progress,
                  unsigned holdMs)
      : m_options(options), m_app(app), m_progress(progress), m_holdMs(holdMs) {
    m_boxes.SetOnBox([this] { m_progress.Beat(); });
  }

  bool IsRunning() const { return m_app.GetMainFrame() && m_app.GetMainFrame()->isVisible(); }
  std::vector<SCase> MakeCases();
  bool Run(const std::vector<SCase> &cases);

private:
  bool Enter(int state);
  void Leave();
  void RunCase(size_t number, const SCase &c);

  const SSweepOptions &m_options;
  CKelvanorScriptDebuggerApp &m_app;
  CProgress &m_progress;
  unsigned m_holdMs;
  CBoxAnswerer m_boxes;
  std::unique_ptr<QMessageBox> m_box;
};

std::vector<SCase> CDebuggerWorker::MakeCases() {
  CMainFrame &frame = *m_app.GetMainFrame();
  std::vector<SCase> cases;
  std::mt19937_64 random(m_options.seed);
  for (int id : CommandTable(frame)) {
    if (m_options.shortForm) {
      const int state = int(random() % kStates.size());
      cases.push_back({kStates[size_t(state)] + " / " + CommandName(frame, id), state, id});
      continue;
    }
    for (size_t state = 0; state < kStates.size(); ++state)
      cases.push_back({kStates[state] + " / " + CommandName(frame, id), int(state), id});
  }
  std::stable_sort(cases.begin(), cases.end(), [](const SCase &a, const SCase &b) { return a.state < b.state; });
  return cases;
}

bool CDebuggerWorker::Enter(int state) {
  // Every window closed without questions: its script is taken as saved.
  for (int i = 0; i < 50 && m_app.GetMainFrame()->ActiveView(); ++i) {
    CKelvanorScriptDebuggerView *view = m_app.GetMainFrame()->ActiveView();
    view->Editor().setModified(false);
    m_app.RunCommand(dbgcmd::kClose);
    Pump(5);
  }
  if (state == 0)
    return !m_app.GetMainFrame()->ActiveView();
  m_app.RunCommand(dbgcmd::kNew);
  Pump(5);
  CKelvanorScriptDebuggerView *view = m_app.GetMainFrame()->ActiveView();
  if (!view)
    return false;
  if (state >= 2)
    view->Editor().setText("void main()\n{\n  int x = 1;\n  Trace(\"x\");\n}\n");
  if (state == 3)
    view->Editor().selectAll(true);
  if (state == 4) {
    m_box = std::make_unique<QMessageBox>(QMessageBox::Information, "Sweep", "A box held open",
                                          QMessageBox::Ok, m_app.GetMainFrame());
    m_box->setWindowModality(Qt::ApplicationModal);
    m_box->show();
    m_boxes.SetIgnored(m_box.get());
  }
  Pump(5);
  return true;
}

void CDebuggerWorker::Leave() {
  if (m_box) {
    m_boxes.SetIgnored(nullptr);
    m_box->close();
    m_box.reset();
  }
  Pump(5);
}

void CDebuggerWorker::RunCase(size_t number, const SCase &c) {
  int buttons = 1;
  for (int button = 0; button < buttons && IsRunning(); ++button) {
    if (button > 0)
      m_progress.Beat();
    if (!Enter(c.state)) {
      m_progress.Fault(number, "the state could not be made");
      return;
    }
    CMainFrame &frame = *m_app.GetMainFrame();
    frame.UpdateCommandStates();
    const bool enabled = m_app.GetCommandState(c.command).enabled;
    QAction *action = frame.Action(c.command);
    if (!action->isVisible()) {
      // An entry of a list the window fills (a recent file not there): no
      // menu shows it.
      Leave();
      break;
    }
    if (action->isEnabled() != enabled)
      m_progress.Fault(number, std::string("the menu shows it ") + (action->isEnabled() ? "enabled" : "disabled") +
                                   ", its rule says " + (enabled ? "enabled" : "disabled"));
    if (!enabled) {
      if (m_app.RunCommand(c.command))
        m_progress.Fault(number, "ran although its rule disables it");
      Leave();
      break;
    }
    m_boxes.Reset();
    m_boxes.SetButton(button);
    action->trigger();
    const qint64 held = m_boxes.LongestHoldMs();
    Pump(20);
    QElapsedTimer closing;
    closing.start();
    while (m_boxes.IsBoxOpen() && closing.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (held > qint64(m_holdMs))
      m_progress.Fault(number, "held the window's thread for " + std::to_string(held) + " ms");
    if (button == 0)
      buttons = std::max(1, m_boxes.FirstBoxButtons());
    Leave();
  }
  for (const std::string &violation : TakeViolations())
    m_progress.Fault(number, "changed a file outside the scratch folder: " + violation);
}

bool CDebuggerWorker::Run(const std::vector<SCase> &cases) {
  for (size_t number = m_options.from; number < cases.size(); ++number) {
    const SCase &c = cases[number];
    if (!m_options.filter.empty() && c.label.find(m_options.filter) == std::string::npos)
      continue;
    m_progress.Case(number, c.label);
    RunCase(number, c);
    if (!IsRunning())
      return false;
  }
  return true;
}

int RunWorker(const SSweepOptions &options, unsigned holdMs, int argc, char **argv) {
  EnterScratch(options.scratch);
  CProgress progress(options.progress);
  GuardFiles(options.scratch);
  QApplication qtApp(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  CRegularProfile profile(g_profileCompany, g_profileApplication);
  CKelvanorScriptDebuggerApp app;
  CQtDialogService ui(nullptr, g_profileApplication);
  CScopedUiService scopedUi(ui);
  if (!app.InitInstance({})) {
    std::cerr << "debugger_command_sweep: the program did not start\n";
    return 2;
  }
  ui.SetParent(app.GetMainFrame());
  CDebuggerWorker worker(options, app, progress, holdMs);
  const std::vector<SCase> cases = worker.MakeCases();
  if (options.list) {
    for (size_t i = 0; i < cases.size(); ++i)
      std::cout << i << "\t" << cases[i].label << "\n";
    ::_exit(0);
  }
  if (options.from == 0)
    progress.Note(std::to_string(CommandTable(*app.GetMainFrame()).size()) + " commands, " +
                  std::to_string(kStates.size()) + " states, " + std::to_string(cases.size()) + " cases");
  if (worker.Run(cases))
    progress.Done();
  else
    progress.Restart();
  std::cout.flush();
  ::_exit(0);
}

} // namespace

int main(int argc, char **argv) {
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
      char pattern[] = "/tmp/kv_debugger_command_sweep_XXXXXX";
      options.scratch = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    return RunWorker(options, holdMs, argc, argv);
  }
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return 2;
  self[length] = '\0';
  return RunDriver("debugger_command_sweep", self, options);
}
