//===- MessagePump.cpp - Delivering channel messages in Qt's loop ---------===//

#include "qtcommon/MessagePump.h"

#include <QCoreApplication>
#include <QEvent>

const int CMessagePump::kPumpEventType = QEvent::registerEventType();

namespace {
/// Counts the pump events made by every pump; every change is a
/// read-modify-write, so that reading it acquires every event made before
/// (see AcquireHandOver).
std::atomic<unsigned> g_eventsMade{0};
} // namespace

void CMessagePump::AcquireHandOver() { (void)g_eventsMade.load(std::memory_order_acquire); }

CMessagePump::CMessagePump(CMessageChannel &channel, CMessageChannel::Handler handler,
                           QObject *parent)
    : QObject(parent), m_channel(channel) {
  m_channel.Attach(std::move(handler), [this] { RequestPump(); });
}

CMessagePump::~CMessagePump() { m_channel.Detach(); }

void CMessagePump::RequestPump() {
  if (m_pumpPending.exchange(true))
    return;
  auto *pump = new QEvent(QEvent::Type(kPumpEventType));
  g_eventsMade.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(this, pump);
}

bool CMessagePump::event(QEvent *event) {
  AcquireHandOver();
  if (event->type() != kPumpEventType)
    return QObject::event(event);
  m_pumpPending = false;
  m_channel.Pump();
  // Messages posted by the handlers (or beyond this round) get their own
  // event, so that other events are not starved.
  if (m_channel.GetPendingCount() > 0)
    RequestPump();
  return true;
}
