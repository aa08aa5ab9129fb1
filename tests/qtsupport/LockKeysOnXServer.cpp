//===- LockKeysOnXServer.cpp - Lock keys set through an X server ----------===//

#include "tests/qtsupport/LockKeysOnXServer.h"

#include "qtcommon/LockKeyPanes.h"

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
#include <cstring>
#include <functional>

namespace {

// Twenty seconds for a single wait; the child process as a whole is given three times as long.
constexpr int kLockKeyWaitMs = 20000;

/// Spins the event loop until \p done holds; false after the time-out.
bool SpinUntilLockKeys(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so false is returned only when it failed on the last
  // look.
  while (!done()) {
    if (timer.elapsed() > kLockKeyWaitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

/// Whether the request of \p cookie went through.
bool Succeeded(xcb_connection_t *connection, xcb_void_cookie_t cookie) {
  // This waits for the server's answer and works only for requests sent with a "_checked"
  // function. It returns null on success, and otherwise an error that the caller has to free.
  xcb_generic_error_t *error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

/// Locks (or unlocks) the real modifiers \p mask of the server's core
/// keyboard, as the lock keys do.
bool LockModifiers(xcb_connection_t *connection, uint8_t mask, bool locked) {
  // The first mask names the modifiers to change and the second their new state: Caps Lock on
  // sends the bit in both, off sends it in the first only. The zeros leave the group and the
  // latches alone.
  return Succeeded(connection,
                   xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, mask,
                                                    locked ? mask : 0, 0, 0, 0, 0, 0));
}

/// Sets the keyboard's indicator \p name on or off. The server's usual
/// keyboard map binds Scroll Lock to no modifier but lets its light be set.
bool SetIndicator(xcb_connection_t *connection, const char *name, bool on) {
  // The 0 asks the server to create the atom if it does not exist, so a reply alone does not show
  // that an indicator has this name.
  xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  if (!atom)
    return false;
  const xcb_atom_t indicator = atom->atom;
  std::free(atom);
  // The 1 says that the state is to be set and the next value gives it; the zeros leave the
  // indicator's map as it is.
  return Succeeded(connection, xcb_xkb_set_named_indicator_checked(
                                   connection, XCB_XKB_ID_USE_CORE_KBD,
                                   XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID,
                                   indicator, 1, on ? 1 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

/// Sets \p key on or off through the server.
bool SetLockKey(xcb_connection_t *connection, ELockKey key, bool on) {
  switch (key) {
  case LK_CAPS:
    return LockModifiers(connection, XCB_MOD_MASK_LOCK, on);
  case LK_NUM:
    return LockModifiers(connection, XCB_MOD_MASK_2, on);
  case LK_SCROLL:
    return SetIndicator(connection, "Scroll Lock", on);
  }
  return false;
}

} // namespace

int CheckLockKeyPanesFollow(const std::vector<LockKeyPane> &panes) {
  int screen = 0;
  // A null name means the display in the DISPLAY variable. xcb_connect returns an object even on
  // failure, which still has to be disconnected.
  xcb_connection_t *connection = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no connection to the X server\n");
    xcb_disconnect(connection);
    return 2;
  }
  // The server accepts other keyboard extension requests only after the client has announced its
  // version with this one.
  xcb_xkb_use_extension_reply_t *use = xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) {
    std::fprintf(stderr, "the X server has no keyboard extension\n");
    xcb_disconnect(connection);
    return 2;
  }
  // 0 means that the panes followed, 1 that some pane did not, and 2 is returned above when the
  // server cannot be used. A failure does not end the loop, so the remaining panes are reported
  // too.
  int result = 0;
  for (const auto &[key, pane] : panes) {
    const char *text = CLockKeyPanes::PaneText(key);
    if (!pane || pane->isHidden()) {
      std::fprintf(stderr, "the pane of %s is not shown\n", text);
      result = 1;
      continue;
    }
    // On comes before off, so each key is left off for the next pane.
    for (bool on : {true, false}) {
      const QString expected = on ? QString(text) : QString();
      // If the request is refused, the wait is skipped and the failure is reported at once.
      if (!SetLockKey(connection, key, on) ||
          !SpinUntilLockKeys([&] { return pane->text() == expected; })) {
        std::fprintf(stderr, "the pane of %s shows \"%s\", not \"%s\"\n", text,
                     pane->text().toUtf8().constData(), expected.toUtf8().constData());
        result = 1;
      }
    }
  }
  xcb_disconnect(connection);
  return result;
}

void RunChildOnOwnXServer(const QString &childArgument) {
  const QString server = QStandardPaths::findExecutable("Xvfb");
  if (server.isEmpty())
    GTEST_SKIP() << "Xvfb is not installed: no X server to set the lock keys on";
  QProcess xvfb;
  // With -displayfd the server picks a free display number itself and writes it to its standard
  // output once it is ready, so servers running side by side do not collide.
  xvfb.start(server, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.waitForStarted(kLockKeyWaitMs)) << "Xvfb did not start";
  ASSERT_TRUE(SpinUntilLockKeys([&] {
    xvfb.waitForReadyRead(20);
    // The wait also ends if the server exits. No line can be read then, and the test for an empty
    // display name fails.
    return xvfb.canReadLine() || xvfb.state() != QProcess::Running;
  }));
  // The line "99" with its line break becomes "99", which the child gets as DISPLAY ":99".
  const QString display = QString::fromUtf8(xvfb.readLine()).trimmed();
  ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", ":" + display);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  child.setProcessEnvironment(environment);
  // On Linux this link leads to the running program, so the child is the same test program started
  // with another argument.
  child.start("/proc/self/exe", {childArgument});
  ASSERT_TRUE(child.waitForStarted(kLockKeyWaitMs));
  const bool ended = child.waitForFinished(3 * kLockKeyWaitMs);
  const QString errors = QString::fromUtf8(child.readAllStandardError());
  // The child and the server are stopped before the assertions, because a failed ASSERT returns
  // from the function at once.
  if (!ended)
    child.kill();
  xvfb.terminate();
  xvfb.waitForFinished(kLockKeyWaitMs);
  ASSERT_TRUE(ended) << "the child did not end";
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
}
