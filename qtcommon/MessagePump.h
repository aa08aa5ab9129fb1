//===- MessagePump.h - Delivering channel messages in Qt's loop -*- C++ -*-===//
//
// CMessagePump makes the GUI thread the receiver of a message channel: each
// post from any thread wakes Qt's event loop with one posted event, and the
// event delivers every pending message in posting order.
//
// A CHold keeps every pump from delivering while the GUI thread runs an
// event loop of its own in the middle of a piece of work (a net file read on
// another thread): the messages wait in their channels and follow once the
// last hold has gone.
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

  /// Holds back the deliveries of every pump while it lives (GUI thread
  /// only; holds may nest).
  class CHold {
  public:
    CHold();
    ~CHold();
    CHold(const CHold &) = delete;
    CHold &operator=(const CHold &) = delete;
  };
  /// Whether a hold lives.
  static bool IsHeld();

private:
  void RequestPump();

  CMessageChannel &m_channel;
  /// Set while a pump event is on its way, so posts do not flood the loop.
  std::atomic<bool> m_pumpPending{false};
};
