//===- LockKeyPanesTest.cpp - The lock-key panes on an X server -----------===//
//
// The test starts its own X server (Xvfb) and a fresh process of this
// program on it (RunLockKeyChild), which shows the main window, locks and
// unlocks Caps Lock and Num Lock through the server's keyboard extension and
// watches the panes follow.
//
//===----------------------------------------------------------------------===//

#include "qtcommon/LockKeyPanes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/frame/WiredFrame.h"
#include "tests/qtsupport/LockKeysOnXServer.h"

#include <gtest/gtest.h>

int RunLockKeyChild() {
  SWiredFrame f;
  f.frame->show();
  std::vector<LockKeyPane> panes;
  for (ELockKey key : {LK_CAPS, LK_NUM})
    panes.emplace_back(key, f.frame->StatusPane(CLockKeyPanes::PaneId(key)));
  return CheckLockKeyPanesFollow(panes);
}

namespace {

TEST(LockKeyPanesTest, FollowTheKeysSetThroughTheXServer) {
  RunChildOnOwnXServer("--lock-key-child");
}

} // namespace
