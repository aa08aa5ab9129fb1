//===- LogindStandbyInhibitor.cpp - Standby locks from the login manager --===//

#include "app/frame/LogindStandbyInhibitor.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>

#include <atomic>

namespace {

constexpr const char *kService = "org.freedesktop.login1";
constexpr const char *kPath = "/org/freedesktop/login1";
constexpr const char *kInterface = "org.freedesktop.login1.Manager";
constexpr const char *kWho = "Kelvanor";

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

bool CLogindStandbyInhibitor::Inhibit(int activity, bool display, const std::string &why) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_locks.erase(activity);
  QDBusConnection bus(m_connectionName);
  if (!bus.isConnected()) {
    // Not yet connected, or the bus went away: a new attempt each run.
    QDBusConnection::disconnectFromBus(m_connectionName);
    bus = m_busAddress.isEmpty()
              ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
              : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected())
      return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  call << QString(display ? "sleep:idle" : "sleep") << QString(kWho) << QString::fromStdString(why)
       << QString("block");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return false;
  const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
  if (!descriptor.isValid())
    return false;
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
