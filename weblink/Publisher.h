//===- Publisher.h - The end point of one WebLink channel -------*- C++ -*-===//
//
// A publisher is one channel end in this instance: the server channel
// (CKelvanorServer), a public neuron (CNeuronPublisher) or an external neuron
// (CExtNeuronPublisher). It knows the connections it talks over, keeps one
// CClientContext per connection, builds and queues the frames it sends,
// tracks its pending requests with their time-outs and reacts to the
// messages addressed to it.
//
// Locking: every operation takes the publisher's own lock (recursive). The
// one lock order of WebLink is: the WebLink lock, a connection's publisher
// lock, a publisher's lock, a connection's send locks. A publisher therefore
// never takes the WebLink lock or a connection's publisher lock while it
// holds its own; what it needs of a connection under its lock (connected
// state, capabilities, queueing a frame) the connection offers without them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/HostAddress.h"
#include "platform/Sync.h"
#include "weblink/WebLinkProtocol.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CKelvanorClient;
class CMessageChannel;

/// One pending request: its code, when it was sent (seconds) and how long
/// it waits for an answer.
struct CCmdContext {
  uint8_t m_code = 0;
  int64_t m_created = 0;
  uint16_t m_lifetime = weblink::kRequestLifetime;
};

/// What a publisher keeps per connection.
struct CClientContext {
  /// weblink::kFlagStateSubscribed, weblink::kFlagValueSubscribed.
  uint16_t m_flags = 0;
  /// Public: the last value the connection's external neuron sent.
  double m_receivedValue = 0.0;
  /// External: the scaled value last queued for the connection.
  int32_t m_lastValueSent = 0;
  /// Public: the scaled activation and output last queued.
  int16_t m_lastActSent = 0;
  int16_t m_lastOutSent = 0;
  /// Public: the last step value of the connection.
  double m_stepValue = 0.0;
  /// A request timed out and the think step sends it again.
  bool m_retryPending = false;
  uint8_t m_retryCode = 0;
  /// Public: the connection delivered a value that counts.
  bool m_valueReceived = false;
  /// Requests sent over the connection and not answered yet.
  std::vector<CCmdContext> m_pending;

  /// Zeroes the values and the per-step marks; flags and pending requests
  /// stay.
  void ResetStates();
};

/// Base of the three publishers (see the file comment).
class CPublisher {
public:
  CPublisher(uint8_t kind, uint32_t id);
  virtual ~CPublisher();
  CPublisher(const CPublisher &) = delete;
  CPublisher &operator=(const CPublisher &) = delete;

  uint8_t GetKind() const { return m_kind; }
  uint32_t GetID() const { return m_id; }

  /// Appends a copy of \p host unless an entry with its port and IP text is
  /// there.
  void AddHost(const CHostAddress &host);
  void ClearHosts();
  /// Connects to every host of the host list in order; a connection that is
  /// up is used at once. \returns false as soon as one cannot be created.
  bool ConnectToHosts();

  /// Takes \p client into the client array with a new context unless it is
  /// there.
  void AddClient(CKelvanorClient *client);
  /// The index of \p client in the client array, -1 when absent.
  int FindClientIndex(const CKelvanorClient *client) const;
  int GetClientCount() const;
  /// A copy of the context at \p index; false for an index out of range.
  bool GetClientContext(int index, CClientContext &out) const;
  void SetClientFlags(int index, uint16_t bits);
  void ClearClientFlags(int index, uint16_t bits);

  /// Makes \p code pending for the connection at \p index. False when it is
  /// pending already (or the index is out of range).
  bool AddPendingRequest(int index, uint8_t code);
  /// Removes the first pending entry with \p code of the connection.
  void RemovePendingRequest(int index, uint8_t code);
  /// Whether \p code is pending for the connection at \p index.
  bool IsRequestPending(int index, uint8_t code) const;
  /// Expires the pending requests of \p client whose age reached their
  /// lifetime, each reported to OnRequestTimeout.
  void CheckRequestTimeouts(CKelvanorClient *client);

  /// Queues one frame to \p client: this publisher's kind, its ID for kinds
  /// 1 and 2, then \p message (\p length bytes, type and data), cut at 100
  /// body bytes. False when the client is not connected or the frame does
  /// not fit into its send ring after one flush.
  bool SendFrame(CKelvanorClient *client, const uint8_t *message, size_t length);
  /// Sends the request \p code without data to the client at \p index as a
  /// tracked request. False when the code is pending already or the frame
  /// was not queued.
  bool SendSignal(int index, uint8_t code);

  /// Entry of the connection's dispatch: \p message points at the type byte,
  /// \p length counts type and data. \returns whether an answer was queued.
  bool HandleMessage(CKelvanorClient *client, const uint8_t *message, size_t length);

  /// Sets the window (channel) that receives this publisher's notices; null
  /// for none. Lost-host entries are kept only while there is one.
  void SetOwner(CMessageChannel *owner);
  /// Takes the oldest lost-host entry. False when there is none.
  bool TakeLostHost(CHostAddress &host);
  uint8_t GetLastReceivedType() const;
  uint8_t GetLastRequestSent() const;

  // Events of the connections (called under the connection's publisher lock).
  virtual void OnConnected(CKelvanorClient *client);
  virtual void OnDisconnected(CKelvanorClient *client);
  virtual void OnConnectFailed(CKelvanorClient *client);
  virtual void OnReadyToSend(CKelvanorClient *client) { (void)client; }
  /// Zeroes the states of every context (flags and pending requests stay).
  virtual void ResetClientStates();

protected:
  /// Reacts to an expired request \p code of the connection at \p index.
  virtual void OnRequestTimeout(int index, uint8_t code) {
    (void)index;
    (void)code;
  }
  /// Handles one message (see HandleMessage); sets m_error on a protocol
  /// error. \returns whether an answer was queued.
  virtual bool OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) = 0;

  /// \p client entered or left the client array (lock held).
  virtual void OnClientAdded(CKelvanorClient *client) { (void)client; }
  virtual void OnClientRemoved(CKelvanorClient *client) { (void)client; }

  /// Takes this publisher out of every registered connection. The final
  /// class calls it first thing in its destructor, so that no connection
  /// dispatches to a half-destroyed publisher.
  void DetachFromConnections();
  /// Removes the connection at \p index and its context, keeps its host as
  /// lost (when an owner takes it) and posts \p notice.
  void DropClient(CKelvanorClient *client, int notice);
  /// Posts the notice code to the owner window, when there is one.
  void NotifyOwner();
  /// The context at \p index, null when out of range. Lock held.
  CClientContext *Context(int index);
  const CClientContext *Context(int index) const;
  /// The client at \p index, null when out of range. Lock held.
  CKelvanorClient *Client(int index) const;

  mutable CCriticalSection m_lock;
  std::vector<CKelvanorClient *> m_clients;
  std::vector<CClientContext> m_contexts;
  std::vector<CHostAddress> m_hosts;
  uint32_t m_id;
  uint8_t m_kind;
  uint8_t m_frame[weblink::kMaxBody] = {};
  CMessageChannel *m_owner = nullptr;
  uint8_t m_lastReceivedType = 0xFF;
  uint8_t m_lastRequestSent = 0xFF;
  uint8_t m_listingMode = 0;
  int m_notice = 0;
  bool m_error = false;
  std::deque<CHostAddress> m_lostHosts;

private:
  bool m_detached = false;
};
