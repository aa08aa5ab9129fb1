//===- LogindStandbyInhibitorTest.cpp - Standby locks over D-Bus ----------===//
//
// The inhibitor talks to a stand-in for the login manager on a private bus
// daemon that the test starts: the stand-in records the Inhibit calls and
// answers each with one end of a pipe, so that the test sees the lock end
// when the other end is closed.
//
//===----------------------------------------------------------------------===//

#include "app/frame/LogindStandbyInhibitor.h"
#include "training/System.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kStandbyWaitMs = 20000;

/// Spins the event loop until \p done holds or the time-out passes.
bool SpinUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > kStandbyWaitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

/// Runs \p call on a thread of its own, as the runs do, and returns its
/// result; the event loop turns meanwhile.
bool OnRunThread(const std::function<bool()> &call) {
  std::future<bool> result = std::async(std::launch::async, call);
  EXPECT_TRUE(SpinUntil([&] {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  })) << "the call did not come back";
  return result.get();
}

/// Whether the write ends of the pipe whose read end is \p fd are all closed.
bool PipeClosed(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
}

/// The login manager's stand-in: answers Inhibit with a pipe's write end.
class CFakeLoginManager : public QDBusVirtualObject {
public:
  struct SCall {
    std::vector<QString> arguments; ///< what, who, why, mode
    int readEnd;                    ///< the pipe's read end, kept here
  };

  ~CFakeLoginManager() override {
    for (const SCall &call : m_calls)
      ::close(call.readEnd);
  }

  QString introspect(const QString &) const override { return {}; }

  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.member() != "Inhibit" || message.interface() != "org.freedesktop.login1.Manager")
      return false;
    if (m_refuse) {
      connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied",
                                               "Permission denied"));
      return true;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return false;
    SCall call{{}, ends[0]};
    for (const QVariant &argument : message.arguments())
      call.arguments.push_back(argument.toString());
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls.push_back(call);
    }
    // The reply carries a copy of the write end; this one is closed.
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    ::close(ends[1]);
    return true;
  }

  std::vector<SCall> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

  /// Answers every call with an error, as a manager that refuses.
  std::atomic<bool> m_refuse{false};

private:
  std::mutex m_lock;
  std::vector<SCall> m_calls;
};

/// A private bus daemon for one test, optionally with the login manager's
/// stand-in on it.
class LogindStandbyInhibitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the login manager";
    m_daemon.start(daemon, {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(m_daemon.waitForStarted(kStandbyWaitMs)) << "dbus-daemon did not start";
    ASSERT_TRUE(SpinUntil([this] {
      m_daemon.waitForReadyRead(20);
      return m_daemon.canReadLine() || m_daemon.state() != QProcess::Running;
    }));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    ASSERT_FALSE(m_address.isEmpty()) << "dbus-daemon printed no address";
  }

  void TearDown() override {
    if (m_serving) {
      QDBusConnection::disconnectFromBus("fake-login-manager");
    }
    if (m_daemon.state() != QProcess::NotRunning) {
      m_daemon.terminate();
      m_daemon.waitForFinished(kStandbyWaitMs);
    }
  }

  /// Puts the login manager's stand-in on the bus.
  void ServeLoginManager() {
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, "fake-login-manager");
    ASSERT_TRUE(bus.isConnected());
    m_serving = true;
    ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/login1", &m_manager));
  }

  QProcess m_daemon;
  QString m_address;
  bool m_serving = false;
  CFakeLoginManager m_manager;
};

TEST_F(LogindStandbyInhibitorTest, TakesTheLockAndEndsItOnRelease) {
  ServeLoginManager();
  CLogindStandbyInhibitor inhibitor({}, m_address);
  struct SCase {
    bool display;
    const char *what;
  };
  for (const SCase &c : {SCase{false, "sleep"}, SCase{true, "sleep:idle"}}) {
    const size_t before = m_manager.Calls().size();
    EXPECT_TRUE(OnRunThread([&] {
      std::string failure;
      const bool taken = inhibitor.Inhibit(SA_TEACH, c.display, "Kelvanor Teach Process running", failure);
      EXPECT_EQ(failure, "");
      return taken;
    }));
    const std::vector<CFakeLoginManager::SCall> calls = m_manager.Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().arguments,
              (std::vector<QString>{c.what, "Kelvanor", "Kelvanor Teach Process running", "block"}));
    // The lock is held until it is released.
    EXPECT_FALSE(PipeClosed(calls.back().readEnd));
    inhibitor.Release(SA_TEACH);
    EXPECT_TRUE(SpinUntil([&] { return PipeClosed(calls.back().readEnd); }))
        << "the lock's descriptor stayed open after the release";
  }
}

TEST_F(LogindStandbyInhibitorTest, ARunHoldsItsActivitysLockUntilItEnds) {
  ServeLoginManager();
  CLogindStandbyInhibitor inhibitor({}, m_address);
  CSystem &system = CSystem::GetInstance();
  system.SetInhibitor(&inhibitor);
  system.m_modes[SA_THINK].store(SM_DISPLAY_REQUIRED);
  system.m_modes[SA_SCRIPT].store(SM_NONE);
  std::promise<void> endRun;
  std::shared_future<void> runEnds = endRun.get_future().share();
  // A think run: the lock from its start to its end.
  std::future<void> run = std::async(std::launch::async, [runEnds] {
    const CStandbySuppressionScope scope(SA_THINK);
    runEnds.wait();
  });
  ASSERT_TRUE(SpinUntil([&] { return m_manager.Calls().size() == 1; }));
  const CFakeLoginManager::SCall call = m_manager.Calls().front();
  EXPECT_EQ(call.arguments,
            (std::vector<QString>{"sleep:idle", "Kelvanor", "Kelvanor Think Process running", "block"}));
  EXPECT_FALSE(PipeClosed(call.readEnd));
  endRun.set_value();
  EXPECT_TRUE(SpinUntil([&] { return PipeClosed(call.readEnd); }))
      << "the lock outlived the run";
  run.get();
  // "None" takes no lock.
  EXPECT_TRUE(OnRunThread([&] { return system.ApplyStandbySuppression(SA_SCRIPT); }));
  EXPECT_EQ(m_manager.Calls().size(), 1u);
  system.SetInhibitor(nullptr);
  system.m_modes[SA_THINK].store(SM_SYSTEM_REQUIRED);
  system.m_modes[SA_SCRIPT].store(SM_SYSTEM_REQUIRED);
}

TEST_F(LogindStandbyInhibitorTest, WithoutTheLoginManagerTheFailureIsShownOnce) {
  struct SCase {
    const char *name;
    QString address;
    /// How the reason begins.
    const char *reason;
  };
  // A bus without the login manager, and no bus at all.
  for (const SCase &c : {SCase{"no login manager", m_address, "The login manager (systemd-logind) does not run on the system bus."},
                         SCase{"no bus", QString("unix:path=/nonexistent/kelvanor-bus"), "The system bus cannot be reached: "}}) {
    std::vector<QString> shown;
    CLogindStandbyInhibitor inhibitor([&shown](const QString &text) { shown.push_back(text); },
                                      c.address);
    CSystem system;
    system.SetInhibitor(&inhibitor);
    EXPECT_FALSE(OnRunThread([&] { return system.ApplyStandbySuppression(SA_SCRIPT); })) << c.name;
    EXPECT_FALSE(OnRunThread([&] { return system.ApplyStandbySuppression(SA_TEACH); })) << c.name;
    EXPECT_TRUE(SpinUntil([&] { return !shown.empty(); })) << c.name << ": nothing was shown";
    // Whatever else is queued is delivered before the count is taken.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    const QString first = "The standby suppression could not be activated for: Kelvanor Script running";
    EXPECT_TRUE(shown[0].startsWith(first + "\n\n" + c.reason)) << c.name << ": " << shown[0].toStdString();
  }
}

TEST_F(LogindStandbyInhibitorTest, AManagerThatRefusesIsNamedWithItsReason) {
  ServeLoginManager();
  m_manager.m_refuse = true;
  std::vector<QString> shown;
  CLogindStandbyInhibitor inhibitor([&shown](const QString &text) { shown.push_back(text); },
                                    m_address);
  CSystem system;
  system.SetInhibitor(&inhibitor);
  EXPECT_FALSE(OnRunThread([&] { return system.ApplyStandbySuppression(SA_TEACH); }));
  ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown[0].toStdString(),
            "The standby suppression could not be activated for: Kelvanor Teach Process running\n\n"
            "The login manager refused the lock: Permission denied "
            "(org.freedesktop.DBus.Error.AccessDenied).");
  system.SetInhibitor(nullptr);
}

} // namespace
