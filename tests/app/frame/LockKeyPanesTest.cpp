//===- LockKeyPanesTest.cpp - The lock-key panes on an X server -----------===//
//
// The test starts its own X server (Xvfb) and a fresh process of this
// program on it (RunLockKeyChild), which shows the main window, locks and
// unlocks Caps Lock and Num Lock through the server's keyboard extension and
// watches the panes follow.
//
//===----------------------------------------------------------------------===//

#include "tests/app/AppTestSupport.h"
#include "tests/app/frame/WiredFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The keyboard extension's C header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kLockKeyWaitMs = 20000;

/// Spins the event loop until \p done holds; false after the time-out.
bool SpinUntilLockKeys(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > kLockKeyWaitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

/// Locks (or unlocks) the real modifiers \p mask of the server's core
/// keyboard, as the lock keys do.
bool LockModifiers(xcb_connection_t *connection, uint8_t mask, bool locked) {
  xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
      connection, XCB_XKB_ID_USE_CORE_KBD, mask, locked ? mask : 0, 0, 0, 0, 0, 0);
  xcb_generic_error_t *error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

} // namespace

int RunLockKeyChild() {
  int screen = 0;
  xcb_connection_t *connection = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no connection to the X server\n");
    return 2;
  }
  xcb_xkb_use_extension_reply_t *use = xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) {
    std::fprintf(stderr, "the X server has no keyboard extension\n");
    return 2;
  }
  int result = 0;
  {
    SWiredFrame f;
    f.frame->show();
    struct SKey {
      int pane;
      uint8_t modifier;
      const char *text;
    };
    for (const SKey &key : {SKey{59137, XCB_MOD_MASK_LOCK, "CAP"}, SKey{59138, XCB_MOD_MASK_2, "NUM"}}) {
      QLabel *pane = f.frame->StatusPane(key.pane);
      if (!pane || pane->isHidden()) {
        std::fprintf(stderr, "pane %d is not shown\n", key.pane);
        result = 1;
        continue;
      }
      for (bool locked : {true, false}) {
        const QString expected = locked ? QString(key.text) : QString();
        if (!LockModifiers(connection, key.modifier, locked) ||
            !SpinUntilLockKeys([&] { return pane->text() == expected; })) {
          std::fprintf(stderr, "pane %d shows \"%s\", not \"%s\"\n", key.pane,
                       pane->text().toUtf8().constData(), expected.toUtf8().constData());
          result = 1;
        }
      }
    }
  }
  xcb_disconnect(connection);
  return result;
}

namespace {

TEST(LockKeyPanesTest, FollowTheKeysSetThroughTheXServer) {
  const QString server = QStandardPaths::findExecutable("Xvfb");
  if (server.isEmpty())
    GTEST_SKIP() << "Xvfb is not installed: no X server to set the lock keys on";
  QProcess xvfb;
  xvfb.start(server, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.waitForStarted(kLockKeyWaitMs)) << "Xvfb did not start";
  ASSERT_TRUE(SpinUntilLockKeys([&] {
    xvfb.waitForReadyRead(20);
    return xvfb.canReadLine() || xvfb.state() != QProcess::Running;
  }));
  const QString display = QString::fromUtf8(xvfb.readLine()).trimmed();
  ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", ":" + display);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  child.setProcessEnvironment(environment);
  child.start("/proc/self/exe", {"--lock-key-child"});
  ASSERT_TRUE(child.waitForStarted(kLockKeyWaitMs));
  const bool ended = child.waitForFinished(3 * kLockKeyWaitMs);
  const QString errors = QString::fromUtf8(child.readAllStandardError());
  if (!ended)
    child.kill();
  xvfb.terminate();
  xvfb.waitForFinished(kLockKeyWaitMs);
  ASSERT_TRUE(ended) << "the child did not end";
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
}

} // namespace
