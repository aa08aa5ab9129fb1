//===- Publisher.cpp - The end point of one WebLink channel ---------------===//

#include "weblink/Publisher.h"

#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"
#include "weblink/WebLinkServices.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace weblink;

// Manages one end of a WebLink channel: the connections it uses, a context for each, and the
// requests still waiting for a reply. Outgoing messages go through SendFrame, which puts the
// channel's header in front and queues the frame on the client. Incoming ones go through
// HandleMessage to the derived class's OnMessage, and then a notice is posted to the owner.
// m_clients and m_contexts run in parallel, so an index must name the same peer in both. Where
// both locks are needed, the WebLink lock comes before the publisher's own.
void CClientContext::ResetStates() {
  m_receivedValue = 0.0;
  m_lastValueSent = 0;
  m_lastActSent = 0;
  m_lastOutSent = 0;
  m_stepValue = 0.0;
  m_retryPending = false;
  m_retryCode = 0;
  m_valueReceived = false;
}

CPublisher::CPublisher(uint8_t kind, uint32_t id) : m_id(id), m_kind(kind) {}

// A derived destructor may have detached already, and then this call returns at once. When it does
// run from here, the derived part is gone and OnClientRemoved no longer reaches an override.
CPublisher::~CPublisher() { DetachFromConnections(); }

void CPublisher::DetachFromConnections() {
  std::lock_guard weblink(g_weblinkLock);
  if (m_detached)
    return;
  m_detached = true;
  // Connected and pending clients both may hold this publisher, and either would be left with a
  // dangling pointer if it were skipped.
  for (CKelvanorClient *client : g_connectedClients)
    client->RemovePublisher(this);
  for (CKelvanorClient *client : g_pendingClients)
    client->RemovePublisher(this);
  std::lock_guard guard(m_lock);
  // Derived classes hear of each client before the lists are emptied.
  for (CKelvanorClient *client : m_clients)
    OnClientRemoved(client);
  m_clients.clear();
  m_contexts.clear();
}

//===----------------------------------------------------------------------===//
// Hosts and clients
//===----------------------------------------------------------------------===//

void CPublisher::AddHost(const CHostAddress &host) {
  std::lock_guard guard(m_lock);
  for (const CHostAddress &known : m_hosts)
    if (known.IsEqual(host))
      return;
  m_hosts.push_back(host);
}

void CPublisher::ClearHosts() {
  std::lock_guard guard(m_lock);
  m_hosts.clear();
}

bool CPublisher::ConnectToHosts() {
  // The hosts are copied first: opening a connection takes the WebLink
  // lock, which comes before this publisher's lock.
  std::vector<CHostAddress> hosts;
  {
    std::lock_guard guard(m_lock);
    hosts = m_hosts;
  }
  for (const CHostAddress &host : hosts) {
    CKelvanorClient *client = ConnectClient(host, this);
    // The first host that yields no client ends the walk; the clients added for earlier hosts
    // stay.
    if (!client)
      return false;
    AddClient(client);
    // A client that is already connected at this point gets its OnConnected call here.
    if (client->IsConnected())
      OnConnected(client);
  }
  return true;
}

void CPublisher::AddClient(CKelvanorClient *client) {
  std::lock_guard guard(m_lock);
  // A client appears once at most, which keeps one context per connection and lets FindClientIndex
  // give a single answer.
  if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end())
    return;
  // Both lists grow in the same step under the lock, so the new client and its context share an
  // index.
  m_clients.push_back(client);
  m_contexts.emplace_back();
  OnClientAdded(client);
}

int CPublisher::FindClientIndex(const CKelvanorClient *client) const {
  std::lock_guard guard(m_lock);
  auto it = std::find(m_clients.begin(), m_clients.end(), client);
  return it == m_clients.end() ? -1 : int(it - m_clients.begin());
}

int CPublisher::GetClientCount() const {
  std::lock_guard guard(m_lock);
  return int(m_clients.size());
}

// The pointer leads into m_contexts and no lock is taken here: the caller holds m_lock and must
// not keep the pointer once the lock is released or the list changes.
CClientContext *CPublisher::Context(int index) {
  return index >= 0 && size_t(index) < m_contexts.size() ? &m_contexts[size_t(index)] : nullptr;
}

const CClientContext *CPublisher::Context(int index) const {
  return index >= 0 && size_t(index) < m_contexts.size() ? &m_contexts[size_t(index)] : nullptr;
}

CKelvanorClient *CPublisher::Client(int index) const {
  return index >= 0 && size_t(index) < m_clients.size() ? m_clients[size_t(index)] : nullptr;
}

bool CPublisher::GetClientContext(int index, CClientContext &out) const {
  std::lock_guard guard(m_lock);
  const CClientContext *context = Context(index);
  if (!context)
    return false;
  // A copy is handed out, so the caller can read it after the lock is released.
  out = *context;
  return true;
}

void CPublisher::SetClientFlags(int index, uint16_t bits) {
  std::lock_guard guard(m_lock);
  if (CClientContext *context = Context(index))
    context->m_flags |= bits;
}

void CPublisher::ClearClientFlags(int index, uint16_t bits) {
  std::lock_guard guard(m_lock);
  if (CClientContext *context = Context(index))
    context->m_flags &= uint16_t(~bits);
}

//===----------------------------------------------------------------------===//
// Pending requests
//===----------------------------------------------------------------------===//

bool CPublisher::AddPendingRequest(int index, uint8_t code) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return false;
  // One code can wait only once per connection. SendSignal relies on this refusal to avoid
  // repeating a request that is still open.
  for (const CCmdContext &pending : context->m_pending)
    if (pending.m_code == code)
      return false;
  context->m_pending.push_back(CCmdContext{code, GetWebLinkClock().NowSeconds(), kRequestLifetime});
  return true;
}

void CPublisher::RemovePendingRequest(int index, uint8_t code) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return;
  auto &pending = context->m_pending;
  auto it = std::find_if(pending.begin(), pending.end(),
                         [code](const CCmdContext &cmd) { return cmd.m_code == code; });
  if (it != pending.end())
    pending.erase(it);
}

bool CPublisher::IsRequestPending(int index, uint8_t code) const {
  std::lock_guard guard(m_lock);
  const CClientContext *context = Context(index);
  if (!context)
    return false;
  for (const CCmdContext &pending : context->m_pending)
    if (pending.m_code == code)
      return true;
  return false;
}

void CPublisher::CheckRequestTimeouts(CKelvanorClient *client) {
  std::lock_guard guard(m_lock);
  const int index = FindClientIndex(client);
  if (index < 0)
    return;
  const int64_t now = GetWebLinkClock().NowSeconds();
  // A handler may change the list: start again after each expiry.
  for (bool expired = true; expired;) {
    expired = false;
    // Looked up afresh in every round, because the handler of the previous expiry may have removed
    // or moved this context.
    CClientContext *context = Context(index);
    if (!context || Client(index) != client)
      return;
    auto &pending = context->m_pending;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      // An entry expires when its age reaches its lifetime: one made at second 100 with a lifetime
      // of 10 stays at 109 and expires at 110.
      if (now - it->m_created < it->m_lifetime)
        continue;
      // The code is saved because erasing invalidates the iterator. Erasing comes before the
      // handler, since a handler that repeats the request would otherwise be refused by
      // AddPendingRequest.
      const uint8_t code = it->m_code;
      pending.erase(it);
      OnRequestTimeout(index, code);
      expired = true;
      break;
    }
  }
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

bool CPublisher::SendFrame(CKelvanorClient *client, const uint8_t *message, size_t length) {
  std::lock_guard guard(m_lock);
  if (!client)
    return false;
  size_t n = 0;
  // The frame is built in a member buffer shared by all sends of this publisher, which is why the
  // lock is held until it is queued.
  m_frame[n++] = m_kind;
  // Server frames carry no ID, so their header is 1 byte; the others use 5, and a 5-byte message
  // then makes a body of 10.
  if (m_kind != WL_KIND_SERVER) {
    PutLe32(m_frame + n, m_id);
    n += 4;
  }
  // What does not fit into the buffer after the header is cut off.
  const size_t take = std::min(length, kMaxBody - n);
  if (take > 0)
    std::memcpy(m_frame + n, message, take);
  n += take;
  if (!client->IsConnected())
    return false;
  return client->QueueFrame(m_frame, n);
}

bool CPublisher::SendSignal(int index, uint8_t code) {
  std::lock_guard guard(m_lock);
  CKelvanorClient *client = Client(index);
  // The request is entered as pending before it is sent, and a code that is already waiting is not
  // sent a second time.
  if (!client || !AddPendingRequest(index, code))
    return false;
  m_lastRequestSent = code;
  return SendFrame(client, &code, 1);
}

//===----------------------------------------------------------------------===//
// Receiving and events
//===----------------------------------------------------------------------===//

bool CPublisher::HandleMessage(CKelvanorClient *client, const uint8_t *message, size_t length) {
  std::lock_guard guard(m_lock);
  // An empty message has no type byte and is recorded as 0xFF.
  m_lastReceivedType = length > 0 ? message[0] : 0xFF;
  m_notice = WL_NOTIFY_RECEIVED;
  // OnMessage reports a faulty message by setting this flag, so it is cleared first; otherwise one
  // fault would mark the following messages as well.
  m_error = false;
  const bool answered = OnMessage(client, message, length);
  if (m_error) {
    m_notice = WL_NOTIFY_ERROR;
    // The notice names the peer that sent the faulty message.
    if (m_owner)
      m_lostHosts.push_back(client->GetAddress());
  }
  NotifyOwner();
  return answered;
}

void CPublisher::SetOwner(CMessageChannel *owner) {
  std::lock_guard guard(m_lock);
  // Without an owner nobody collects the lost hosts, so they are dropped along with it.
  m_owner = owner;
  if (!owner)
    m_lostHosts.clear();
}

bool CPublisher::TakeLostHost(CHostAddress &host) {
  std::lock_guard guard(m_lock);
  if (m_lostHosts.empty())
    return false;
  // The oldest entry goes first, one per call. When there is none, the caller's host is left
  // unchanged.
  host = m_lostHosts.front();
  m_lostHosts.pop_front();
  return true;
}

uint8_t CPublisher::GetLastReceivedType() const {
  std::lock_guard guard(m_lock);
  return m_lastReceivedType;
}

uint8_t CPublisher::GetLastRequestSent() const {
  std::lock_guard guard(m_lock);
  return m_lastRequestSent;
}

void CPublisher::NotifyOwner() {
  std::lock_guard guard(m_lock);
  // The server tells of a message handled only while a listing runs: then
  // its window shows the progress. Otherwise the main window, its owner,
  // has no use for it, and a peer that floods the server with requests
  // would fill the window's queue with one notice per frame.
  if (m_kind == WL_KIND_SERVER && m_notice == WL_NOTIFY_RECEIVED && m_listingMode != 1)
    return;
  if (m_owner)
    m_owner->Post(WM_APP_PUBLISHER_NOTIFY, m_notice, reinterpret_cast<intptr_t>(this));
}

void CPublisher::OnConnected(CKelvanorClient *client) { (void)client; }

void CPublisher::DropClient(CKelvanorClient *client, int notice) {
  std::lock_guard guard(m_lock);
  // Only a window that takes the entries gets them; without one they would
  // pile up for the life of the publisher.
  if (m_owner)
    m_lostHosts.push_back(client->GetAddress());
  const int index = FindClientIndex(client);
  if (index >= 0) {
    // Both lists lose the same position, and later connections move down by one: index 2 becomes
    // 1. An index kept from before this call may therefore name another peer.
    m_clients.erase(m_clients.begin() + index);
    m_contexts.erase(m_contexts.begin() + index);
    OnClientRemoved(client);
  }
  // Set before NotifyOwner, which reads it. The owner is told even when the client was not in the
  // list.
  m_notice = notice;
  NotifyOwner();
}

void CPublisher::OnDisconnected(CKelvanorClient *client) {
  // The first match decides: a flooding peer is reported as garbage even if this side also closed
  // the connection, and a plain loss is what remains when no other cause applies.
  DropClient(client, client->IsFlooding()         ? WL_NOTIFY_GARBAGE
                     : client->IsClosedHere()     ? WL_NOTIFY_CLOSED
                     : client->IsRefusedAtLimit() ? WL_NOTIFY_REFUSED
                                                  : WL_NOTIFY_LOST);
}

void CPublisher::OnConnectFailed(CKelvanorClient *client) {
  // An attempt given up on this side is told apart from one that failed.
  DropClient(client, client->IsClosedHere() ? WL_NOTIFY_CLOSED : WL_NOTIFY_CONNECT_FAILED);
}

void CPublisher::ResetClientStates() {
  // ResetStates does not touch m_flags or m_pending, so subscriptions and open requests outlast a
  // reset.
  std::lock_guard guard(m_lock);
  for (CClientContext &context : m_contexts)
    context.ResetStates();
}
