//===- LockKeysOnXServer.h - Lock keys set through an X server --*- C++ -*-===//
//
// For the tests of the status bars' lock-key panes on a real X server: the
// test (RunChildOnOwnXServer) starts an X server of its own (Xvfb) and runs
// its test program again on it as a child process; the child shows its
// window and checks (CheckLockKeyPanesFollow) that each pane follows its key
// while the key is set on and off through the server's keyboard extension.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/LockKeyIndicators.h"

#include <utility>
#include <vector>

class QLabel;
class QString;

/// A lock key and the pane that shows it.
using LockKeyPane = std::pair<ELockKey, QLabel *>;

/// In the child: sets each key of \p panes on, then off, through the X
/// server and waits until its pane shows "CAP", "NUM" or "SCRL", then
/// nothing. Tells on stderr what went wrong. Answers the child's exit code:
/// 0 every pane followed, 1 one did not (or was not shown), 2 no X server
/// with the keyboard extension.
int CheckLockKeyPanesFollow(const std::vector<LockKeyPane> &panes);

/// In the test: starts Xvfb, runs this test program with \p childArgument on
/// it and expects the child to end with exit code 0. Skips the test where
/// Xvfb is not installed.
void RunChildOnOwnXServer(const QString &childArgument);
