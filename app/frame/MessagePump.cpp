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
  QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kPumpEventType)));
}

bool CMessagePump::event(QEvent *event) {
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
