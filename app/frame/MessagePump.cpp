//===- MessagePump.cpp - Delivering channel messages in Qt's loop ---------===//

#include "app/frame/MessagePump.h"

#include <QCoreApplication>
#include <QEvent>

const int CMessagePump::kPumpEventType = QEvent::registerEventType();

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
  m_eventsMade.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(this, pump);
}

bool CMessagePump::event(QEvent *event) {
  // Qt's queue hands a posted event over under a lock that ThreadSanitizer
  // cannot see (Debian's Qt is not instrumented); this read pairs with the
  // counting in RequestPump, so that the event made on another thread is
  // seen as handed over.
  (void)m_eventsMade.load(std::memory_order_acquire);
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
