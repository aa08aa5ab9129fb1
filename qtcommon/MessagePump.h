//===- MessagePump.h - Delivering channel messages in Qt's loop -*- C++ -*-===//
//
// CMessagePump makes the GUI thread the receiver of a message channel: each
// post from any thread wakes Qt's event loop with one posted event, and the
// event delivers every pending message in posting order.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/MessageChannel.h"

#include <QObject>

#include <atomic>

/// Pumps a message channel from Qt's event loop (see the file comment).
class CMessagePump : public QObject {
  Q_OBJECT

public:
  /// The event type that asks for a pump.
  static const int kPumpEventType;

  /// Attaches \p channel with \p handler on the calling (GUI) thread.
  CMessagePump(CMessageChannel &channel, CMessageChannel::Handler handler,
               QObject *parent = nullptr);
  /// Detaches the channel (pending messages are dropped).
  ~CMessagePump() override;

  bool event(QEvent *event) override;

  /// Application-wide event filters read a pump event before the pump gets
  /// it: they call this first. Qt's queue hands a posted event over under a
  /// lock that ThreadSanitizer cannot see (Debian's Qt is not instrumented);
  /// this read pairs with the counting of every pump event made, so that an
  /// event made on another thread is seen as handed over. Costs one load.
  static void AcquireHandOver();

private:
  void RequestPump();

  CMessageChannel &m_channel;
  /// Set while a pump event is on its way, so posts do not flood the loop.
  std::atomic<bool> m_pumpPending{false};
};
