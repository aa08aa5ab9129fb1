//===- KelvanorClient.h - One WebLink TCP connection ------------*- C++ -*-===//
//
// CKelvanorClient is one TCP connection between this instance and a peer,
// either opened by this instance (outgoing) or accepted by its listening
// socket. It owns a non-blocking socket, a send ring that any thread may
// queue frames into, the frame parser of the received bytes, and the lists
// of the neuron publishers it dispatches received messages to; the server
// publisher gets every server-channel message and every event as well.
//
// Threads: socket readiness arrives on the GUI thread (SocketNotifier.h),
// which receives, dispatches, completes connects and handles the loss of the
// connection. It handles the received frames within the peer's share of its
// time (CReceivePacer): a peer that floods is read as fast as that share
// allows, and no faster. Any thread may queue frames and flush; a send never blocks
// (MSG_NOSIGNAL, so a vanished peer cannot kill the program). A send or
// receive error only marks the connection lost: the interface tells the
// publishers and deletes it later on the GUI thread, never inside one of the
// connection's own notifications.
//
// Memory: a connection holds only what it has queued. The send queue and the
// chunk being sent grow with the frames queued (up to kSendRingSize bytes
// waiting) and give a large store back once everything has left; received
// bytes are read through a buffer on the GUI thread's stack, and only those
// that the peer's share of time left unhandled are kept until the next
// period. So an idle connection costs a few hundred bytes.
//
// Locks, in the WebLink order: m_publisherLock (the publisher lists; held
// while a message is dispatched, so a publisher cannot go meanwhile), then
// the publishers' locks, then m_flushLock (the chunk buffer and the socket's
// sends) and m_ringLock (the send ring), taken in that order.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/HostAddress.h"
#include "platform/DleFraming.h"
#include "platform/Sync.h"
#include "weblink/ReceiveBudget.h"
#include "weblink/SocketNotifier.h"
#include "weblink/WebLinkProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CExtInterface;
class CNeuronNet;
class CPublisher;

/// What the dialogs show of a connection.
struct CSocketInfo {
  CHostAddress m_address;
  bool m_accepted = false;
  std::string m_peerText;
  uint32_t m_caps = 0; ///< the peer's capability bits 0..8
  /// Milliseconds since the peer's last frame (or since the connection came
  /// up, when it sent none), when the copy was taken.
  int64_t m_silentMs = 0;
};

/// One WebLink connection (see the file comment).
class CKelvanorClient final : public ISocketEventSink {
public:
  /// Events for NotifyPublishers.
  enum EEvent { kConnected = 0, kConnectFailed = 1, kDisconnected = 2, kCheckTimeouts = 3 };

  /// A connection to (or from) \p host, not yet connected.
  CKelvanorClient(CExtInterface *owner, const CHostAddress &host);
  /// Tells the publishers that the connection is lost when it was
  /// connected, stops watching and closes the socket.
  ~CKelvanorClient() override;
  CKelvanorClient(const CKelvanorClient &) = delete;
  CKelvanorClient &operator=(const CKelvanorClient &) = delete;

  /// Creates the socket and starts connecting to the host. False when the
  /// socket cannot be created. A connect that fails at once is reported
  /// like one that fails later (the interface handles it on the GUI thread).
  bool Connect();
  /// Takes over the accepted socket \p fd (non-blocking) from \p peer.
  void Accept(int fd, const CHostAddress &peer);

  /// Attaches or detaches a publisher of kind 1 or 2 (others are not kept).
  void AddPublisher(CPublisher *publisher);
  void RemovePublisher(CPublisher *publisher);
  /// Tells every attached publisher, then the server publisher, \p event;
  /// after kConnected the connection is flushed.
  void NotifyPublishers(EEvent event);

  /// Queues the frame of \p body (\p length bytes): flushes once when the
  /// ring lacks room for the largest frame of that body; false when it still
  /// does not fit or the connection is not connected. Any thread.
  bool QueueFrame(const uint8_t *body, size_t length);
  /// Sends what is queued, as far as the socket takes it; when another
  /// thread is sending right now, that thread sends it. Any thread.
  void FlushSendBuffer();
  /// FlushSendBuffer, unless another thread (the GUI thread) is dispatching
  /// a batch of this connection's frames (it flushes at the batch's end) or
  /// the socket refused bytes (its notification flushes): a run's flush then
  /// costs nothing, and a run never sends the answers to a flooding peer.
  void FlushUnlessServed();

  bool IsConnected() const { return m_connected.load(std::memory_order_acquire); }
  bool IsAccepted() const { return m_accepted; }
  /// A send or receive failed, or the peer closed: the interface deletes
  /// the connection soon.
  bool IsLost() const { return m_lost.load(std::memory_order_acquire); }
  /// The connect failed (connected never became true).
  bool HasConnectFailed() const { return m_connectFailed; }
  /// Whether the connection was ever up (its publishers were told so).
  bool WasConnected() const { return m_everConnected; }
  /// Marks the connection as closed by this instance (not lost): its
  /// publishers report WL_NOTIFY_CLOSED rather than WL_NOTIFY_LOST.
  void MarkClosedHere() { m_closedHere = true; }
  bool IsClosedHere() const { return m_closedHere.load(); }
  /// The server said it closes this connection because its limit of
  /// connections is reached: its publishers report WL_NOTIFY_REFUSED.
  void MarkRefusedAtLimit() { m_refusedAtLimit = true; }
  bool IsRefusedAtLimit() const { return m_refusedAtLimit.load(); }
  /// Marks the connection down and forgets its publishers, before the
  /// interface deletes it (the publishers have been told).
  void Shutdown();
  /// Whether the socket refused bytes that wait to be sent.
  bool IsSendBlocked() const { return m_sendBlocked.load(std::memory_order_acquire); }
  /// Whether the send store grew past what an idle connection keeps (a
  /// peer that did not read a burst): its end is worth giving the memory
  /// back to the system.
  bool HasHeldLargeStore() const { return m_heldLargeStore.load(); }
  const CHostAddress &GetAddress() const { return m_address; }
  void SetAddress(const CHostAddress &address) { m_address = address; }
  /// The peer's capability bits 0..8 (0 until it told them).
  uint32_t GetCaps() const { return m_caps.load(std::memory_order_acquire); }
  bool HasCap(uint32_t bit) const { return (GetCaps() & bit) != 0; }
  void SetCaps(uint32_t caps) { m_caps.store(caps & 0x1FF, std::memory_order_release); }
  /// Stores the name the peer sent (WL_NAME); an accepted connection's
  /// address takes it as its name.
  void SetPeerText(const std::string &text);
  CSocketInfo GetSocketInfo() const;
  CExtInterface *GetOwner() const { return m_owner; }
  void SetOwner(CExtInterface *owner) { m_owner = owner; }
  int GetSocket() const { return m_fd; }
  /// Switches Nagle's algorithm on or off for the socket.
  void SetNoDelay(bool noDelay);

  /// Whether the peer let a whole WebLink wait of a run run out and has
  /// sent nothing since: the runs do not wait for it. Any thread.
  bool IsStalled() const { return m_stalled.load(std::memory_order_acquire); }
  /// Marks the peer stalled. \returns whether it was not stalled before.
  bool MarkStalled() { return !m_stalled.exchange(true, std::memory_order_acq_rel); }
  /// Milliseconds (steady clock) since the last frame from the peer, or
  /// since the connection came up when none arrived yet.
  int64_t GetSilentMs() const;

  /// The peer has spoken the protocol: it answered a request of the server
  /// channel or sent a message that one of the connection's publishers
  /// took. Until then an accepted connection holds its slot only for the
  /// greeting time-out.
  void MarkAnswered() {
    // Written once: the run threads read the flags beside it every step.
    if (!m_answered.load(std::memory_order_relaxed))
      m_answered.store(true, std::memory_order_release);
  }
  bool HasAnswered() const { return m_answered.load(std::memory_order_acquire); }
  /// Milliseconds since the connection was accepted (or created).
  int64_t GetAgeMs() const;
  /// When the connection was accepted (or created), steady clock in ms.
  int64_t GetCreatedMs() const { return m_createdMs; }
  /// Whether what the peer sends is of no use: kMaxDroppedFramesInRow
  /// frames in a row that the protocol dropped, or more than
  /// kMaxUnusedBytes bytes since the last frame it took (bytes that make no
  /// frame, a frame too long, a frame that never ends). The connection is
  /// to be closed, and its publishers report WL_NOTIFY_GARBAGE. Any thread.
  bool IsFlooding() const { return m_flooding.load(std::memory_order_acquire); }
  /// Whether the peer closed its end (or the socket failed), also when
  /// bytes it sent before wait unread. GUI thread.
  bool HasPeerClosed() const;
  /// Whether bytes the peer sent wait to be read. GUI thread.
  bool HasUnreadBytes() const;
  /// Whether bytes were read that wait to be handled: the peer's share of
  /// the GUI thread's time (CReceivePacer) ran out in the middle of them.
  /// GUI thread.
  bool HasUnhandledBytes() const { return !m_unhandled.empty(); }
  /// What the peer has spent of the GUI thread's time for received frames.
  /// GUI thread.
  CReceiveBudget::SAccount &GetReceiveAccount() { return m_receiveAccount; }

  /// Marks the connection lost (see IsLost) and asks the interface to
  /// handle it. Any thread.
  void MarkLost();
  /// Has \p net told that its WebLink transfers may be done, after the
  /// received batch has been dispatched and every WebLink lock released.
  void RequestIdleSignal(CNeuronNet *net);

  // ISocketEventSink: GUI thread.
  void OnSocketReadable() override;
  void OnSocketWritable() override;

  /// The connect finished with \p error (0: success). GUI thread.
  void OnConnect(int error);

private:
  void OnReceive();
  /// FlushSendBuffer's sending, m_flushLock held.
  void FlushLocked();
  /// Routes one received body to its publisher. \returns whether the
  /// publisher queued an answer.
  bool DispatchFrame(const std::vector<uint8_t> &body);
  /// The attached publisher of \p list with \p id, searched from the
  /// cursor on; null when there is none.
  CPublisher *FindPublisher(std::vector<CPublisher *> &list, size_t &cursor, uint32_t id);
  /// Closes the socket (and stops watching it).
  void CloseSocket();

  CExtInterface *m_owner;
  CHostAddress m_address;
  int m_fd = -1;
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_lost{false};
  std::atomic<bool> m_sendBlocked{false};
  std::atomic<bool> m_closedHere{false};
  std::atomic<bool> m_refusedAtLimit{false};
  std::atomic<uint32_t> m_caps{0};
  std::atomic<bool> m_stalled{false};
  std::atomic<bool> m_answered{false};
  /// When the connection was created (steady clock, ms).
  int64_t m_createdMs;
  /// Frames the protocol dropped since the last one it took, and the bytes
  /// received since the end of that frame (GUI thread). The fields the GUI
  /// thread writes with every frame lie apart from the flags above, which
  /// the run threads read every step.
  alignas(64) unsigned m_droppedInRow = 0;
  size_t m_unusedBytes = 0;
  std::atomic<bool> m_flooding{false};
  /// When the last frame arrived (steady clock, ms).
  std::atomic<int64_t> m_lastFrameMs;
  alignas(64) bool m_accepted = false;
  bool m_connecting = false;
  bool m_connectFailed = false;
  bool m_everConnected = false;

  mutable CCriticalSection m_publisherLock;
  std::vector<CPublisher *> m_publicList; ///< kind 1, ascending by ID
  std::vector<CPublisher *> m_externList; ///< kind 2, ascending by ID
  size_t m_publicCursor = 0;
  size_t m_externCursor = 0;
  /// Guards m_peerText alone (the server sets it under its own lock).
  mutable std::mutex m_peerTextLock;
  std::string m_peerText;

  /// Once all is sent, a send store larger than this is given back.
  static constexpr size_t kKeptSendStore = 64 * 1024;
  /// The most bytes one receive notification reads (about 2,000 of the
  /// smallest frames); the peer's share of the period may end handling
  /// them earlier.
  static constexpr size_t kReceiveChunk = 16 * 1024;

  std::mutex m_flushLock;
  /// A thread asked for a flush (see FlushSendBuffer).
  std::atomic<bool> m_flushWanted{false};
  /// The thread that dispatches a batch of received frames right now (the
  /// GUI thread in OnReceive); none between batches.
  std::atomic<std::thread::id> m_receiver{};
  std::vector<uint8_t> m_chunk; ///< bytes taken from the queue, being sent
  size_t m_chunkSent = 0;
  std::mutex m_ringLock;
  std::atomic<bool> m_heldLargeStore{false};
  /// Frames queued and not yet taken into the chunk, at most kSendRingSize
  /// bytes; the two vectors swap their stores, so a steady flow allocates
  /// nothing.
  std::vector<uint8_t> m_queue;

  CDleFrameParser m_parser;
  /// Bytes read and not yet handled (see HasUnhandledBytes), at most one
  /// receive's worth; no store while there are none.
  std::vector<uint8_t> m_unhandled;
  CReceiveBudget::SAccount m_receiveAccount;
  std::vector<CNeuronNet *> m_idleSignals; ///< GUI thread only
};
