// The walk over every command the user can reach in the wired main window:
// the menu bar, the accelerators, the tool bars and the canvas's context
// menu. Each number has a handler unless it is on the one list of commands
// not built yet, and none on that list has one.

#include "app/canvas/ViewContextMenu.h"
#include "app/frame/CommandsNotBuilt.h"
#include "app/frame/FrameMenus.h"
#include "tests/app/frame/WiredFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

/// Where a command number is reachable from, for the failure messages.
using SReach = std::map<int, std::string>;

void Note(SReach &reach, int id, const std::string &where) {
  std::string &text = reach[id];
  if (text.find(where) == std::string::npos)
    text += text.empty() ? where : ", " + where;
}

void CollectMenu(const std::vector<SMenuEntry> &entries, SReach &reach) {
  for (const SMenuEntry &entry : entries) {
    if (entry.kind == SMenuEntry::EKind::Item)
      Note(reach, entry.id, "menu");
    else if (entry.kind == SMenuEntry::EKind::Popup)
      CollectMenu(entry.entries, reach);
  }
}

/// The context menu's items over the selections and run states that show
/// each of them at least once.
void CollectContextMenu(SReach &reach) {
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
      Note(reach, item.command, "context menu");
}

bool NotBuilt(int id) {
  return std::find(std::begin(cmd::kCommandsNotBuilt), std::end(cmd::kCommandsNotBuilt), id) !=
         std::end(cmd::kCommandsNotBuilt);
}

TEST(CommandWalkTest, EveryReachableCommandHasAHandlerUnlessNotBuiltYet) {
  SWiredFrame wired;
  SReach reach;
  CollectMenu(MainMenu(), reach);
  for (const SAccelerator &accelerator : MainAccelerators())
    Note(reach, accelerator.id, std::string("key ") + accelerator.key);
  for (const SToolbarInfo &bar : MainToolbars())
    for (int id : bar.buttons)
      if (id != 0)
        Note(reach, id, std::string("tool bar ") + bar.title);
  CollectContextMenu(reach);
  ASSERT_GT(reach.size(), 150u);

  const CCommandRouter &router = wired.frame->Router();
  for (const auto &[id, where] : reach) {
    if (NotBuilt(id))
      continue;
    EXPECT_TRUE(router.IsHandled(id)) << id << " \"" << MenuTextOf(id) << "\" (" << where
                                      << ") has no handler and is not on the not-built list";
  }
  for (int id : cmd::kCommandsNotBuilt) {
    EXPECT_FALSE(router.IsHandled(id)) << id << " \"" << MenuTextOf(id)
                                       << "\" is handled: take it off the not-built list";
    EXPECT_TRUE(reach.count(id)) << id << " is on the not-built list but nowhere to reach";
  }
}

} // namespace
