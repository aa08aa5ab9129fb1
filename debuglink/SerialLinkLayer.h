//===- SerialLinkLayer.h - Messages over a byte link ------------*- C++ -*-===//
//
// CSerialLinkLayer turns a non-blocking byte link (CNonBlockingSerialLink)
// into a message link: each queued message leaves as exactly one frame (DLE
// STX, the message with every DLE doubled, DLE ETX; platform/DleFraming.h),
// and each complete frame that arrives becomes one message in the receive
// list. There is no length, checksum or acknowledgement: the link below is
// reliable and ordered, and a frame that cannot be taken is dropped.
//
// The layer is used at both ends of the debugger link. The layer object is
// the receive worker; a member worker sends. Wiring, before the first start:
//
//   layer.SetLink(&link);                 // and the link's data event
//   layer.SetFrameEvent(&dispatcherFrameEvent);
//   layer.SetLinkStateEvent(&dispatcherStateEvent);  // also given to the link
//   layer.StartLink();                    // opens the link, starts both workers
//
// Messages are queued from any thread with QueueMessage (only while the
// layer runs); a consumer reads GetReceivedCount once and then takes that
// many frames with TakeReceivedFrame. Stop() ends both workers, closes the
// link and discards everything queued and received; the layer can be started
// again.
//
// A message belongs to the connection of the link it was queued for: when
// that connection ends (the link counts the ends, GetEndedConnections), the
// message is discarded unsent, and so is the rest of a frame half written, so
// that the next connection gets nothing meant for the one before.
// QueueWhileConnected queues only for a connection that stands. The queue is
// bounded (SetSendQueueLimit): a message that would take it over the bound
// means the other side does not read, and its connection is cut (the queue is
// discarded with it).
//
// Lock order: a caller that holds a lock of its own takes the layer's lock
// (GetLock) inside it, never the other way round.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DleFraming.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class CNonBlockingSerialLink;

/// The frame layer of the debugger link (see the file comment).
class CSerialLinkLayer : public CWorkerThread {
public:
  /// The main program receives messages of at most 4096 bytes and reserves
  /// room for frames of 65536 bytes; the debugger program the other way round.
  static constexpr uint32_t kMainReceiveLimit = 4096;
  static constexpr uint32_t kMainSendReserve = 65536;
  static constexpr uint32_t kDebuggerReceiveLimit = 65536;
  static constexpr uint32_t kDebuggerSendReserve = 4096;
  /// The longest wait, in milliseconds, before the send worker hands the
  /// rest of a frame to a link that took only part of it. A link that says
  /// when its send buffer has room (m_sendRoomEvent) gets the rest at once;
  /// a link that is not connected is tried again after this wait.
  static constexpr unsigned kRetryMs = 100;
  /// The bytes the send queue may hold (each message counted with
  /// kMessageOverhead more, for its storage).
  static constexpr size_t kDefaultSendQueueLimit = size_t(4) << 20;
  static constexpr size_t kMessageOverhead = 64;
  /// The bytes of received frames (counted alike) above which the layer
  /// reads no more until the consumer takes some.
  static constexpr size_t kReceivedListLimit = size_t(4) << 20;

  /// An idle layer that takes received messages of at most \p receiveLimit
  /// bytes and reserves \p sendReserve bytes (plus DLE STX and DLE ETX) for
  /// the frame being sent. All buffers are reserved here.
  CSerialLinkLayer(uint32_t receiveLimit, uint32_t sendReserve);
  /// Stops both workers (closing the link) and frees everything.
  ~CSerialLinkLayer() override;

  /// The link the layer runs over (not owned); also points the link's data
  /// event at the layer's. Set it while the layer is idle.
  void SetLink(CNonBlockingSerialLink *link);
  CNonBlockingSerialLink *GetLink() const { return m_link; }
  /// The consumer's event, set once for every frame added to the received
  /// list (not owned; may be null).
  void SetFrameEvent(CEvent *event) { m_frameEvent = event; }
  /// The consumer's link-state event (not owned); the layer only stores it
  /// and hands it to its link, which sets it when it connects or disconnects.
  void SetLinkStateEvent(CEvent *event);
  CEvent *GetLinkStateEvent() const { return m_linkStateEvent; }

  /// Opens the link and starts the send worker. False, with nothing started,
  /// without a link or when the link does not open.
  bool OnStart() override;
  /// OnStart and then the receive worker, unless the layer runs already.
  /// False when either fails (nothing is left running then).
  bool StartLink();
  /// Whether the receive worker runs (messages are taken).
  bool IsRunning() const { return !IsIdle(); }
  /// Whether the layer runs over a link that is connected now.
  bool IsLinkConnected() const;
  /// How many connections of the link have ended (see
  /// CNonBlockingSerialLink::GetEndedConnections); 0 without a link.
  unsigned GetEndedConnections() const;

  /// Queues \p message to be sent as one frame and wakes the send worker.
  /// False, leaving \p message with the caller, while the layer does not run
  /// or when the message is empty; false too, with the message dropped, when
  /// it would take the queue over its bound (the connection is cut). The
  /// message belongs to the link's current connection. Any thread.
  bool QueueMessage(std::vector<uint8_t> &&message);
  /// QueueMessage while the link is connected; otherwise false, leaving
  /// \p message with the caller: nothing is kept for a later connection.
  bool QueueWhileConnected(std::vector<uint8_t> &&message);
  /// QueueWhileConnected for the connection \p connection only (the one a
  /// received frame came over, TakeReceivedFrame): an answer to a command
  /// never goes to the next connection.
  bool QueueForConnection(std::vector<uint8_t> &&message, unsigned connection);
  /// The bytes of the messages queued and not yet framed (a sender that
  /// may drop what it sends, such as trace lines, bounds the queue with it).
  size_t GetQueuedBytes();
  /// The bound of the send queue (bytes counted as GetQueuedBytes does,
  /// with kMessageOverhead per message). Any thread.
  void SetSendQueueLimit(size_t bytes);
  /// How many connections were cut because their queue was full.
  unsigned GetCutConnections() const { return m_cutConnections.load(); }
  /// The number of frames waiting in the received list.
  size_t GetReceivedCount();
  /// Removes and returns the oldest received frame; nothing when none waits.
  /// \p connection (may be null) gets the connection it came over (counted
  /// as GetEndedConnections counts).
  std::optional<std::vector<uint8_t>> TakeReceivedFrame(unsigned *connection = nullptr);

  /// The lock of the two lists (for callers that order their own lock
  /// before it).
  CCriticalSection &GetLock() { return m_lock; }

protected:
  /// The receive step: waits for received bytes (or the stop) and parses them.
  bool DoWork() override;
  /// Stops the send worker, closes the link, discards the queued messages,
  /// the frame being sent and every received frame.
  void OnThreadExit() override;

private:
  /// Turns the bytes of one read into frames.
  void ParseReceived(const uint8_t *data, size_t length);
  /// Encodes the oldest queued message into the send frame buffer; false
  /// when nothing was queued.
  bool BuildNextFrame();
  /// One pass of the send worker.
  static bool SendThreadProc(CWorkerThread *worker);
  bool SendPass();
  /// Whether the send worker is to stop.
  bool SendStopping() const;
  /// Discards the received frames and the receiver's state.
  void ResetReceiver();
  /// Whether the received list holds kReceivedListLimit bytes or more.
  bool ReceivedListFull();
  /// Discards the queued messages and the frame being sent.
  void DiscardSending();
  /// Queues \p message for the connection that \p connection ended
  /// connections came before (see QueueMessage).
  bool Queue(std::vector<uint8_t> &&message, unsigned connection);
  /// The link's count of ended connections (0 without a link).
  unsigned CurrentConnection() const;

  /// A queued message and the connection it is for.
  struct SQueued {
    std::vector<uint8_t> bytes;
    unsigned connection;
  };

  CNonBlockingSerialLink *m_link = nullptr;
  /// The received frames with the connections they came over.
  std::deque<std::pair<std::vector<uint8_t>, unsigned>> m_received; // under m_lock
  std::deque<SQueued> m_sendQueue; // under m_lock
  CCriticalSection m_lock;
  CEvent *m_frameEvent = nullptr;
  CEvent *m_linkStateEvent = nullptr;
  CEvent m_dataEvent{CEvent::autoReset};
  CEvent m_sendEvent{CEvent::autoReset};
  /// Set by the link when its send buffer has room again.
  CEvent m_sendRoomEvent{CEvent::autoReset};
  /// Set when QueueMessage cut the connection.
  CEvent m_cutEvent{CEvent::autoReset};
  /// Set when the consumer took a received frame.
  CEvent m_receiveRoomEvent{CEvent::autoReset};
  /// The bytes of the frames in m_received, each with kMessageOverhead
  /// (under m_lock).
  size_t m_receivedBytes = 0;
  /// The bytes of the messages in m_sendQueue (under m_lock), and the most
  /// the queue may hold with their overhead.
  size_t m_queuedBytes = 0;
  size_t m_queuedCount = 0;
  std::atomic<size_t> m_sendQueueLimit{kDefaultSendQueueLimit};
  std::atomic<unsigned> m_cutConnections{0};
  const uint32_t m_receiveLimit;
  const uint32_t m_sendReserve;
  // The receive worker's.
  CDleFrameParser m_parser;
  std::vector<uint8_t> m_readChunk;
  /// The connection whose bytes the parser holds.
  unsigned m_receiveConnection = 0;
  // The send worker's: the frame being written and how much of it is out.
  std::vector<uint8_t> m_sendFrame;
  size_t m_sendOffset = 0;
  /// The connection the frame being written is for.
  unsigned m_sendConnection = 0;
  CWorkerThread m_sendWorker;
};
