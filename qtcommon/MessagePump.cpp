//===- MessagePump.cpp - Delivering channel messages in Qt's loop ---------===//

#include "qtcommon/MessagePump.h"

#include "platform/UiService.h"

#include <QCoreApplication>
#include <QEvent>

#include <vector>

const int CMessagePump::kPumpEventType = QEvent::registerEventType();

namespace {
/// Counts the pump events made by every pump; every change is a
/// read-modify-write, so that reading it acquires every event made before
/// (see AcquireHandOver).
std::atomic<unsigned> g_eventsMade{0};

/// The holds alive and the pumps they hold back (GUI thread only).
int g_holds = 0;
std::vector<CMessagePump *> &Pumps() {
  static std::vector<CMessagePump *> pumps;
  return pumps;
}
} // namespace

CMessagePump::CHold::CHold() { ++g_holds; }

CMessagePump::CHold::~CHold() {
  if (--g_holds > 0)
    return;
  // What came meanwhile is delivered now, in order.
  for (CMessagePump *pump : Pumps())
    if (pump->m_channel.GetPendingCount() > 0)
      pump->RequestPump();
}

bool CMessagePump::IsHeld() { return g_holds > 0; }

void CMessagePump::AcquireHandOver() { (void)g_eventsMade.load(std::memory_order_acquire); }

CMessagePump::CMessagePump(CMessageChannel &channel, CMessageChannel::Handler handler,
                           QObject *parent)
    : QObject(parent), m_channel(channel) {
  m_channel.Attach(std::move(handler), [this] { RequestPump(); });
  Pumps().push_back(this);
}

CMessagePump::~CMessagePump() {
  std::erase(Pumps(), this);
  m_channel.Detach();
}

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
  if (IsHeld())
    return true; // requested again when the last hold goes
  {
    // Posted messages are the program's doing, also when a box of the
    // person's own command pumps them.
    const CQuestionOriginScope program(EQuestionOrigin::program);
    m_channel.Pump();
  }
  // Messages posted by the handlers (or beyond this round) get their own
  // event, so that other events are not starved.
  if (m_channel.GetPendingCount() > 0)
    RequestPump();
  return true;
}
