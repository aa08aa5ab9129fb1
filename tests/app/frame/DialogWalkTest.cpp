// Every dialog and window the main program opens from its menus and the
// canvas's context menu, and every one those open from their "..." buttons
// and menu items, met as a keyboard and screen-reader user meets it
// (CDialogWalk), on a small screen (1024 x 768 at scale 2), where dialogs
// are fitted, and on a large one, where they are laid out as they are. Each
// control that takes input has a name a screen reader can say, Tab reaches
// the controls before the row of buttons below them, the window fits the
// small screen with every button in reach, F1 opens its help, and Escape
// closes it. The walk goes once over an empty net and once over a net with
// a selection.

#include "app/canvas/ViewContextMenu.h"
#include "app/common/CommandIds.h"
#include "app/common/QtUiService.h"
#include "app/frame/FrameMenus.h"
#include "app/widgets/DialogHelp.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "qtcommon/ScreenFit.h"
#include "support/NetBuilder.h"
#include "tests/app/frame/WiredFrame.h"
#include "tests/qtsupport/DialogWalk.h"
#include "weblink/ExtInterface.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

/// A command and where a user finds it.
struct SOpeningCommand {
  int id;
  std::string path;
};

void CollectOpeners(const std::vector<SMenuEntry> &entries, const std::string &path,
                    std::map<int, std::string> &found) {
  for (const SMenuEntry &entry : entries) {
    const std::string text = CDialogWalk::PlainText(QString::fromStdString(entry.text));
    if (entry.kind == SMenuEntry::EKind::Popup)
      CollectOpeners(entry.entries, path + text + " > ", found);
    else if (entry.kind == SMenuEntry::EKind::Item && text.ends_with("..."))
      found.emplace(entry.id, path + text);
  }
}

/// The commands that open windows: the items of the menu bar and of the
/// canvas's context menu (in every state that shows them) whose text ends
/// with "...", the tool bars' "Customize...", and the commands of the tool
/// windows, which show a window without saying so.
std::vector<SOpeningCommand> OpeningCommands() {
  std::map<int, std::string> found;
  CollectOpeners(MainMenu(), "", found);
  SContextMenuState everything;
  everything.netHasNeurons = everything.selAny = everything.pasteEnabled = true;
  everything.selNeurons = everything.selGroups = everything.selLinks = true;
  everything.selectedNeuronCount = 3;
  everything.selectedLinkCount = 2;
  everything.extraNeurons = true;
  everything.extraNeuronCount = 2;
  everything.canAddToExtraGroup = everything.groupMemberSelected = true;
  everything.selectedGroupHasPorts = everything.sharedWeightsSelected = true;
  for (const SContextMenuItem &item : BuildContextMenu(everything)) {
    const std::string text = CDialogWalk::PlainText(QString::fromStdString(item.text));
    if (text.ends_with("..."))
      found.emplace(item.command, "context menu > " + text);
  }
  found.emplace(cmd::kNetErrorViewer, "Teach > Net Error Viewer");
  found.emplace(cmd::kPatternErrorViewer, "Teach > Pattern Error Viewer");
  found.emplace(cmd::kShowTraceWindow, "Scripting > Show Trace Window");
  // The tool bars' own context menu.
  found.emplace(cmd::kCustomize, "tool bar menu > Customize...");
  std::vector<SOpeningCommand> commands;
  for (const auto &[id, path] : found)
    commands.push_back({id, path});
  return commands;
}

/// Walks every opening command of the wired main window; \p what names the
/// walk in what it prints.
void WalkEveryDialog(SWiredFrame &wired, const char *what) {
  CQtUiService ui(wired.frame.get());
  CScopedUiService scoped(ui);
  InstallDialogScreenFit();
  wired.frame->show();
  SDialogWalkChecks checks;
  checks.fitsScreen = WalkChildScreen() == EWalkScreen::Small;
  checks.helpText = "No help file is installed with Kelvanor.";
  checks.hasHelpId = [](QWidget *window) {
    // The tool bars' customisation is the frame's own dialog, without a
    // resource of the program's.
    return GetDialogHelpId(window) != 0 || window->objectName() == "toolbarCustomizeDialog";
  };
  CDialogWalk walk(checks);
  const std::vector<SOpeningCommand> commands = OpeningCommands();
  ASSERT_GT(commands.size(), 60u);
  // The application object makes the stock at start-up.
  CNetStock stock;
  wired.doc.SetNetStock(&stock);
  std::vector<std::string> silent;
  for (const SOpeningCommand &command : commands)
    if (!walk.Run(command.path, [&] { wired.frame->RunCommand(command.id); }, {wired.frame.get()}))
      silent.push_back(command.path);
  wired.doc.SetNetStock(nullptr);
  for (const std::string &fault : walk.Faults())
    ADD_FAILURE() << fault;
  std::cout << what << ": " << commands.size() << " commands, " << walk.Windows().size()
            << " windows met, " << walk.BoxTexts().size() << " message boxes, "
            << walk.Faults().size() << " faults\n";
  for (const std::string &window : walk.Windows())
    std::cout << "  " << window << "\n";
  std::cout << "opened nothing here (disabled or refused): " << silent.size() << "\n";
  for (const std::string &path : silent)
    std::cout << "  " << path << "\n";
  EXPECT_GT(walk.Windows().size(), 40u);
}

/// Runs the walk \p walk (a test of DialogWalkChild) on \p screen in a
/// child process.
void WalkOn(EWalkScreen screen, const char *walk) {
  if (IsWalkChild())
    GTEST_SKIP() << "the walk itself";
  std::string output;
  EXPECT_TRUE(RunWalkChild(std::string("DialogWalkChild.") + walk, screen, output)) << output;
  if (const char *show = std::getenv("KV_SHOW_DIALOG_WALK"); show && *show)
    std::cout << output;
}

TEST(DialogWalkTest, OnASmallScreenOverAnEmptyNet) { WalkOn(EWalkScreen::Small, "OverAnEmptyNet"); }

TEST(DialogWalkTest, OnASmallScreenOverANetWithASelection) {
  WalkOn(EWalkScreen::Small, "OverANetWithASelection");
}

TEST(DialogWalkTest, OnALargeScreenOverAnEmptyNet) { WalkOn(EWalkScreen::Large, "OverAnEmptyNet"); }

TEST(DialogWalkTest, OnALargeScreenOverANetWithASelection) {
  WalkOn(EWalkScreen::Large, "OverANetWithASelection");
}

TEST(DialogWalkChild, OverAnEmptyNet) {
  if (!IsWalkChild())
    GTEST_SKIP() << "runs in the processes of DialogWalkTest";
  SWiredFrame wired;
  WalkEveryDialog(wired, "empty net");
}

TEST(DialogWalkChild, OverANetWithASelection) {
  if (!IsWalkChild())
    GTEST_SKIP() << "runs in the processes of DialogWalkTest";
  SWiredFrame wired;
  CNetBuilder net(wired.doc.Net());
  CNeuron *in1 = net.Neuron(NT_INPUT, "in1", {10000, 10000});
  CNeuron *in2 = net.Neuron(NT_INPUT, "in2", {10000, 12000});
  CNeuron *hidden = net.Neuron(NT_HIDDEN, "hidden", {12000, 11000});
  CNeuron *out = net.Neuron(NT_OUTPUT, "out", {14000, 11000});
  net.Link(in1, hidden, 0.5);
  net.Link(in2, hidden, -0.5);
  net.Link(hidden, out, 0.25);
  // The inputs in the extra selection (the connect dialogs need one), the
  // hidden and the output neuron selected, and WebLink's interface as the
  // program makes it at start-up.
  wired.doc.SetSelection({in1, in2});
  wired.doc.OnAddToExtraSelection();
  wired.doc.SetSelection({hidden, out});
  CExtInterface webLink;
  WalkEveryDialog(wired, "net with a selection");
}

} // namespace
