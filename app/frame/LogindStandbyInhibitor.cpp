//===- LogindStandbyInhibitor.cpp - Standby locks from the login manager --===//

#include "app/frame/LogindStandbyInhibitor.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMetaObject>

#include <atomic>

namespace {

constexpr const char *kService = "org.freedesktop.login1";
constexpr const char *kPath = "/org/freedesktop/login1";
constexpr const char *kInterface = "org.freedesktop.login1.Manager";
constexpr const char *kWho = "Kelvanor";
/// How long the login manager may take to answer, in seconds.
constexpr int kAnswerSeconds = CLogindStandbyInhibitor::kCallTimeoutMs / 1000;

/// Why the system bus cannot be used: \p error, as the bus library tells it.
std::string NoBusText(const QDBusError &error) {
  const QString detail = error.message().isEmpty() ? error.name() : error.message();
  return ("The system bus cannot be reached" + (detail.isEmpty() ? QString() : ": " + detail) + ".")
      .toStdString();
}

/// Why the login manager gave no lock: its error \p reply.
std::string RefusalText(const QDBusMessage &reply) {
  const QString name = reply.errorName();
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return "The login manager (systemd-logind) does not run on the system bus.";
  if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout")
    return "The login manager did not answer within " + std::to_string(kAnswerSeconds) + " seconds.";
  QString text = "The login manager refused the lock";
  if (!reply.errorMessage().isEmpty())
    text += ": " + reply.errorMessage();
  if (!name.isEmpty())
    text += " (" + name + ")";
  return (text + ".").toStdString();
}

/// A connection name no other inhibitor object of the process uses.
QString NewConnectionName() {
  static std::atomic<int> count{0};
  return QString("kelvanor-standby-%1").arg(count.fetch_add(1));
}

} // namespace

CLogindStandbyInhibitor::CLogindStandbyInhibitor(FailurePresenter presenter, QString busAddress)
    : m_presenter(std::move(presenter)), m_busAddress(std::move(busAddress)),
      m_connectionName(NewConnectionName()) {}

CLogindStandbyInhibitor::~CLogindStandbyInhibitor() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_locks.clear();
  QDBusConnection::disconnectFromBus(m_connectionName);
}

bool CLogindStandbyInhibitor::Inhibit(int activity, bool display, const std::string &why,
                                      std::string &failure) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_locks.erase(activity);
  QDBusConnection bus(m_connectionName);
  if (!bus.isConnected()) {
    // Not yet connected, or the bus went away: a new attempt each run.
    QDBusConnection::disconnectFromBus(m_connectionName);
    bus = m_busAddress.isEmpty()
              ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
              : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected()) {
      failure = NoBusText(bus.lastError());
      return false;
    }
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  call << QString(display ? "sleep:idle" : "sleep") << QString(kWho) << QString::fromStdString(why)
       << QString("block");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    failure = RefusalText(reply);
    return false;
  }
  const auto descriptor = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                              ? qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0))
                              : QDBusUnixFileDescriptor();
  if (!descriptor.isValid()) {
    failure = "The login manager answered without a lock.";
    return false;
  }
  m_locks[activity] = descriptor;
  return true;
}

void CLogindStandbyInhibitor::Release(int activity) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The last copy of the descriptor closes it, which ends the lock.
  m_locks.erase(activity);
}

void CLogindStandbyInhibitor::ReportFailure(const std::string &text) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || !m_presenter)
    return;
  QMetaObject::invokeMethod(
      app, [presenter = m_presenter, shown = QString::fromStdString(text)] { presenter(shown); },
      Qt::QueuedConnection);
}
