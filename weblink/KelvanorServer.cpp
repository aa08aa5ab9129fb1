//===- KelvanorServer.cpp - The server publisher --------------------------===//

#include "weblink/KelvanorServer.h"

#include "core/Constants.h"
#include "core/Neuron.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"
#include "weblink/NeuronPublisher.h"
#include "weblink/WebLinkServices.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace weblink;

namespace {

/// The longest name a record or WL_NAME carries.
constexpr size_t kMaxNameLength = 30;
/// The capability word every instance of this program reports.
constexpr int32_t kOwnCapabilities = 511;

/// The text of \p data (\p length bytes) up to its first NUL.
std::string TextUpToNul(const uint8_t *data, size_t length) {
  // With no NUL in range the whole length is taken, so the peer need not terminate its text. The
  // four bytes "A", "B", NUL, "C" give "AB", and a length of 0 gives an empty string.
  const auto *begin = reinterpret_cast<const char *>(data);
  const void *nul = std::memchr(begin, 0, length);
  return std::string(begin, nul ? static_cast<const char *>(nul) - begin : length);
}

/// The capability bit a one-byte run notice goes out with; 0 for none.
uint32_t NoticeCapability(uint8_t notice) {
  // Started and stopped notices share one bit, so a peer asks for both or neither. SendNotice
  // sends nothing for a notice that falls to the default.
  switch (notice) {
  case WRN_TEACH_SYNC:
    return WL_CAP_TEACH_SYNC;
  case WRN_TEACH_STARTED:
  case WRN_TEACH_STOPPED:
    return WL_CAP_TEACH_NOTICE;
  case WRN_THINK_STARTED:
  case WRN_THINK_STOPPED:
    return WL_CAP_THINK_NOTICE;
  case WRN_THINK_START:
    return WL_CAP_THINK_START;
  case WRN_THINK_SYNC:
    return WL_CAP_THINK_SYNC;
  default:
    return 0;
  }
}

bool IsTeaching() { return !g_teachThreadIdle.load() && !g_teachDisabled.load(); }
bool IsThinking() { return !g_thinkThreadIdle.load() && !g_thinkDisabled.load(); }

} // namespace

std::string GetWebLinkProgramText() { return std::string(g_programTitle); }

CKelvanorServer::CKelvanorServer() : CPublisher(WL_KIND_SERVER, 0) {}

// Detaching here rather than leaving it to the base destructor matters because m_syncPeers and the
// sync lock still exist at this point. They are destroyed before the base destructor runs.
CKelvanorServer::~CKelvanorServer() { DetachFromConnections(); }

std::string CKelvanorServer::GetPeerText() const {
  std::lock_guard guard(m_lock);
  return m_peerText;
}

bool CKelvanorServer::HandleServerMessage(CKelvanorClient *client, const uint8_t *message,
                                          size_t length) {
  bool answered = false;
  bool refresh = false;
  {
    // The requests that read the publisher table and the public neurons
    // read them under the WebLink lock, which comes before this publisher's
    // lock; the other messages leave it to the run threads.
    const bool readsTable = length > 0 && message[0] >= WL_REQ_NEURON_COUNT &&
                            message[0] <= WL_REQ_ALL_NEURON_INFOS;
    // The lock is deferred because only a table request needs it, yet it has to be held before
    // HandleMessage starts. Taking it later, inside the message handling, would reverse the lock
    // order. The range test above relies on the table requests having consecutive type codes.
    std::unique_lock<CCriticalSection> weblink(g_weblinkLock, std::defer_lock);
    if (readsTable)
      weblink.lock();
    answered = HandleMessage(client, message, length);
    std::lock_guard guard(m_lock);
    // Reading and clearing the flag in one step under the lock gives one refresh for the
    // capabilities OnCaps has noted. The call itself waits until the scope has closed and both
    // locks are released.
    refresh = std::exchange(m_refreshDue, false);
  }
  if (refresh)
    GetWebLinkServices().RefreshConnectionManager();
  return answered;
}

//===----------------------------------------------------------------------===//
// The server channel
//===----------------------------------------------------------------------===//

bool CKelvanorServer::OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) {
  // Without this check there would be no type byte to read, and the subtraction for dataLength
  // below would wrap around.
  if (length == 0) {
    EndListing();
    m_error = true;
    return false;
  }
  // A client that is not in this publisher's array has no index for the pending requests, so its
  // message is refused before any handler runs.
  const int index = FindClientIndex(client);
  if (index < 0) {
    m_error = true;
    return false;
  }
  const uint8_t type = message[0];
  const uint8_t *data = message + 1;
  const size_t dataLength = length - 1;
  bool answered = false;

  switch (type) {
  case WL_REQ_NAME:
    if (dataLength != 0) {
      m_error = true;
      break;
    }
    {
      // The cut keeps the frame to at most 1 type byte, 30 text bytes and the closing NUL, 32
      // bytes in all.
      const std::string text = GetWebLinkProgramText().substr(0, kMaxNameLength);
      std::vector<uint8_t> answer{WL_NAME};
      answer.insert(answer.end(), text.begin(), text.end());
      answer.push_back(0);
      SendFrame(client, answer.data(), answer.size());
    }
    answered = true;
    break;
  case WL_REQ_CAPS:
    if (dataLength != 0) {
      m_error = true;
      break;
    }
    {
      uint8_t answer[5] = {WL_CAPS};
      // The word goes out low byte first: 511 is sent as FF 01 00 00.
      PutLe32(answer + 1, uint32_t(kOwnCapabilities));
      SendFrame(client, answer, sizeof answer);
    }
    answered = true;
    break;
  case WL_REQ_NEURON_COUNT:
    if (dataLength != 0) {
      m_error = true;
      break;
    }
    {
      uint8_t answer[5] = {WL_NEURON_COUNT};
      // The count is the table size at this moment. The WebLink lock taken in HandleServerMessage
      // keeps it consistent with the table while the answer is built.
      PutLe32(answer + 1, uint32_t(g_publisherTable.size()));
      SendFrame(client, answer, sizeof answer);
    }
    answered = true;
    break;
  case WL_REQ_NEURON_INFO:
    if (dataLength != 4) {
      m_error = true;
      break;
    }
    // The index comes straight from the peer. SendNeuronInfo checks its range and sets m_error
    // when it is outside the table, which then ends a listing below.
    SendNeuronInfo(GetLe32(data), client);
    answered = true;
    break;
  case WL_REQ_ALL_NEURON_INFOS:
    if (dataLength != 0)
      break; // answered by nothing, and no error
    // A new request starts again at record 0 and discards a position left over from a send that
    // stopped on a full ring.
    m_resume = false;
    m_listingIndex = 0;
    SendNextNeuronInfos(client);
    answered = true;
    break;
  case WL_NAME:
    OnName(index, client, data, dataLength);
    break;
  case WL_CAPS:
    OnCaps(index, client, data, dataLength);
    break;
  case WL_NEURON_COUNT:
    OnNeuronCount(index, client, data, dataLength);
    break;
  case WL_NEURON_INFO:
    OnNeuronInfo(index, client, data, dataLength);
    break;
  case WL_TEACH_SYNC:
  case WL_TEACH_SYNC_ACK:
  case WL_THINK_SYNC:
  case WL_THINK_SYNC_ACK:
    answered = OnSync(index, client, type);
    break;
  case WL_LIMIT_REACHED:
    // Only an outgoing connection can have been refused.
    if (!client->IsAccepted())
      client->MarkRefusedAtLimit();
    break;
  case WL_TEACH_STARTED:
  case WL_TEACH_STOPPED:
  case WL_THINK_STARTED:
  case WL_THINK_STOPPED:
  case WL_THINK_START:
    // The program starts and stops runs later, with no WebLink lock held.
    GetWebLinkServices().OnPeerRunNotice(type);
    break;
  default:
    break;
  }
  // Handlers report a bad message through m_error rather than their result, so this one test
  // covers them all. A message that caused an error does not count as an answer from the peer.
  if (m_error)
    EndListing();
  else if (IsServerMessageType(type))
    client->MarkAnswered(); // it speaks the protocol: it keeps its slot
  return answered || m_listingMode == 1;
}

bool CKelvanorServer::SendByte(CKelvanorClient *client, uint8_t type) {
  return SendFrame(client, &type, 1);
}

bool CKelvanorServer::SendNeuronInfo(int tableIndex, CKelvanorClient *client) {
  // The result is true although nothing was sent, because false is kept for a frame that could not
  // be queued. SendNextNeuronInfos takes false on a live connection as a reason to pause.
  if (tableIndex < 0 || size_t(tableIndex) >= g_publisherTable.size()) {
    m_error = true;
    return true;
  }
  // The reference points into the table's publisher, so the WebLink lock must stay held until the
  // record is filled.
  const CNeuron &neuron = g_publisherTable[size_t(tableIndex)]->GetNeuron();
  const std::string name = neuron.m_name.substr(0, kMaxNameLength);
  // The buffer fits the longest record: 1 type byte, 33 fixed bytes, 30 name bytes and the NUL
  // make 65.
  uint8_t record[1 + kNeuronInfoFixedSize + kMaxNameLength + 1] = {WL_NEURON_INFO};
  uint8_t *data = record + 1;
  // These offsets are the wire layout, and OnNeuronInfo reads the same ones, so both sides must
  // change together. The last field starts at 31 and takes two bytes, which ends the fixed part at
  // 33, where the name begins.
  PutLe32(data + 0, uint32_t(tableIndex));
  PutLe32(data + 4, uint32_t(neuron.m_id));
  data[8] = neuron.m_neuronType;
  data[9] = neuron.m_actFunc;
  // Scaled fields travel as integers and are turned back by Unscale on the receiving side. The
  // width used here must match the GetLe32 or GetLe16 that reads the field.
  PutLe32(data + 10, uint32_t(ScaleToInt32(neuron.GetThreshold())));
  PutLe16(data + 14, uint16_t(ScaleToInt16(neuron.m_actSustain)));
  data[16] = neuron.m_outputFireLevel;
  PutLe32(data + 17, uint32_t(neuron.m_outputRecovTime));
  PutLe32(data + 21, uint32_t(ScaleToInt32(neuron.m_fireThresLow)));
  PutLe32(data + 25, uint32_t(ScaleToInt32(neuron.m_fireThresHi)));
  PutLe16(data + 29, uint16_t(neuron.m_position.x));
  PutLe16(data + 31, uint16_t(neuron.m_position.y));
  std::memcpy(data + kNeuronInfoFixedSize, name.data(), name.size());
  data[kNeuronInfoFixedSize + name.size()] = 0;
  // Only the used part of the buffer is sent. A three-letter name gives 1 + 33 + 3 + 1 = 38 bytes.
  return SendFrame(client, record, 1 + kNeuronInfoFixedSize + name.size() + 1);
}

void CKelvanorServer::SendNextNeuronInfos(CKelvanorClient *client) {
  // The table size is capped at INT32_MAX so that the conversion to the signed listing index
  // cannot overflow.
  const int size = int(std::min<size_t>(g_publisherTable.size(), size_t(INT32_MAX)));
  for (; m_listingIndex < size; ++m_listingIndex) {
    // The index is not advanced when the loop stops here, so the record that did not fit is the
    // first one sent on resuming: a stop at record 5 continues with record 5. If the connection is
    // down instead, the loop runs out and leaves nothing to resume.
    if (!SendNeuronInfo(m_listingIndex, client) && client->IsConnected()) {
      // The send ring is full: the rest follows when the socket can send.
      m_resume = true;
      return;
    }
  }
}

void CKelvanorServer::OnName(int index, CKelvanorClient *client, const uint8_t *data,
                             size_t length) {
  RemovePendingRequest(index, WL_REQ_NAME);
  // An empty body changes only this publisher's text to "UNKNOWN"; the text held by the client
  // stays as it was.
  if (length > 0) {
    m_peerText = TextUpToNul(data, length).substr(0, kMaxNameLength);
    client->SetPeerText(m_peerText);
  } else {
    m_peerText = "UNKNOWN";
  }
  // A listing is a chain in which each answer triggers the next request: name, capabilities,
  // neuron count, then all records. On other connections the chain stops here.
  if (IsListingConnection(client))
    RequestCaps(index);
}

void CKelvanorServer::OnCaps(int index, CKelvanorClient *client, const uint8_t *data,
                             size_t length) {
  RemovePendingRequest(index, WL_REQ_CAPS);
  if (length != 4) {
    m_error = true;
    return;
  }
  client->SetCaps(uint32_t(GetLe32(data)));
  if (IsListingConnection(client))
    SendSignal(index, WL_REQ_NEURON_COUNT);
  // Set only after a well-formed answer. The refresh cannot be done here, where locks are held, so
  // HandleServerMessage picks the flag up afterwards.
  m_refreshDue = true;
}

void CKelvanorServer::OnNeuronCount(int index, CKelvanorClient *client, const uint8_t *data,
                                    size_t length) {
  RemovePendingRequest(index, WL_REQ_NEURON_COUNT);
  if (length != 4) {
    m_error = true;
    return;
  }
  const int32_t count = GetLe32(data);
  // Both ends are allowed, so 0 and 1000000 pass. The count later bounds the record indices and
  // decides when the listing is complete.
  if (count < 0 || count > kMaxListedNeurons) {
    m_error = true;
    return;
  }
  m_expectedCount = uint32_t(count);
  // Records from an earlier count are dropped, since their indices belong to another listing.
  m_receivedInfos.clear();
  m_receivedCount = 0;
  if (!IsListingConnection(client))
    return;
  // With a count of 0 no record will ever arrive to finish the listing, so it is finished here.
  if (count > 0) {
    SendSignal(index, WL_REQ_ALL_NEURON_INFOS);
  } else {
    m_listingMode = 0;
    m_notice = WL_NOTIFY_LIST_DONE;
  }
}

void CKelvanorServer::OnNeuronInfo(int index, CKelvanorClient *client, const uint8_t *data,
                                   size_t length) {
  // A record may answer either the single or the full request, so both are taken off the pending
  // list.
  RemovePendingRequest(index, WL_REQ_NEURON_INFO);
  RemovePendingRequest(index, WL_REQ_ALL_NEURON_INFOS);
  // A record of exactly 33 bytes is accepted and yields an empty name.
  if (length < kNeuronInfoFixedSize) {
    m_error = true;
    return;
  }
  CPubNeuronInfo info;
  info.m_index = GetLe32(data + 0);
  info.m_id = GetLe32(data + 4);
  info.m_neuronType = data[8];
  info.m_actFunc = data[9];
  info.m_threshold = Unscale(GetLe32(data + 10));
  info.m_actSustain = Unscale(GetLe16(data + 14));
  info.m_outputFireLevel = data[16];
  info.m_outputRecoveryTime = GetLe32(data + 17);
  info.m_fireThresLow = Unscale(GetLe32(data + 21));
  info.m_fireThresHi = Unscale(GetLe32(data + 25));
  // The coordinate is read as unsigned and then capped, so it ends up between 0 and 30000. A sent
  // -1 arrives as 65535 and becomes 30000.
  info.m_x = std::min<int32_t>(uint16_t(GetLe16(data + 29)), 30000);
  info.m_y = std::min<int32_t>(uint16_t(GetLe16(data + 31)), 30000);
  info.m_name = TextUpToNul(data + kNeuronInfoFixedSize, length - kNeuronInfoFixedSize);
  // A name of 30 bytes is kept, while one of 31 is replaced as a whole rather than cut.
  if (info.m_name.size() > kMaxNameLength)
    info.m_name = "?";
  // With an announced count of 3 only indices 0 to 2 pass. RequestName sets the count to 0, so
  // records that arrive before the new count are rejected.
  if (info.m_index < 0 || uint32_t(info.m_index) >= m_expectedCount) {
    m_error = true; // dropped: outside the announced listing
    return;
  }
  // The map is keyed by the record index, so records may come in any order, and a repeated index
  // replaces the earlier record.
  m_receivedInfos[info.m_index] = std::move(info);
  if (!IsListingConnection(client))
    return;
  if (++m_receivedCount >= m_expectedCount) {
    m_listingMode = 0;
    m_notice = WL_NOTIFY_LIST_DONE;
  }
}

bool CKelvanorServer::OnSync(int index, CKelvanorClient *client, uint8_t type) {
  if (!Context(index))
    return false;
  // A sync and an acknowledgement set the same mark: either one shows that the peer has reached
  // the step.
  const bool teach = type == WL_TEACH_SYNC || type == WL_TEACH_SYNC_ACK;
  {
    std::lock_guard sync(m_syncLock);
    for (SSyncPeer &peer : m_syncPeers)
      if (peer.client == client)
        (teach ? peer.teachSynced : peer.thinkSynced) = true;
    // The event is loaded and set under the sync lock, which ForgetSyncEvent relies on. It is set
    // only when this mark was the last one missing, so the run does not wake for each peer.
    CEvent *event = (teach ? m_teachSyncEvent : m_thinkSyncEvent).load();
    if (event && IsSyncCompleteLocked(teach))
      event->Set();
  }
  // An instance that does not run answers a peer that waits for it.
  if (type == WL_TEACH_SYNC && !IsTeaching() && client->HasCap(WL_CAP_TEACH_SYNC)) {
    SendByte(client, WL_TEACH_SYNC_ACK);
    return true;
  }
  if (type == WL_THINK_SYNC && !IsThinking() && client->HasCap(WL_CAP_THINK_SYNC)) {
    SendByte(client, WL_THINK_SYNC_ACK);
    return true;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// A listing of a remote instance
//===----------------------------------------------------------------------===//

bool CKelvanorServer::IsListingConnection(const CKelvanorClient *client) const {
  // An accepted connection from the same host does not count, because the listing conversation
  // belongs to the outgoing one. The test for an empty list must come before the call of front().
  return m_listingMode == 1 && !client->IsAccepted() && !m_hosts.empty() &&
         m_hosts.front().IsEqual(client->GetAddress());
}

// Only the mode changes. Records received so far stay readable through GetReceivedInfos.
void CKelvanorServer::EndListing() { m_listingMode = 0; }

CKelvanorServer::EListingStart CKelvanorServer::StartListing(const CHostAddress &host,
                                                             CMessageChannel *owner) {
  {
    std::lock_guard guard(m_lock);
    m_owner = owner;
    m_hosts.assign(1, host);
    if (m_listingMode == 1)
      return EListingStart::alreadyRunning;
    // The mode is set before anything is sent or opened, because OnConnected and the answer
    // handlers act on the listing only while it is 1. Each failing path below sets it back to 0.
    m_listingMode = 1;
    for (size_t i = 0; i < m_clients.size(); ++i) {
      CKelvanorClient *client = m_clients[i];
      if (client->GetAddress().IsEqual(host) && client->IsConnected()) {
        if (RequestName(int(i)))
          return EListingStart::started;
        m_listingMode = 0;
        return EListingStart::failed;
      }
    }
  }
  // Opening a connection takes the WebLink lock: this lock is not held.
  const bool connected = ConnectToHosts();
  // The lock was released while connecting, so the client array may have changed and the host is
  // looked up afresh.
  std::lock_guard guard(m_lock);
  int index = -1;
  for (size_t i = 0; i < m_clients.size(); ++i)
    if (m_clients[i]->GetAddress().IsEqual(host))
      index = int(i);
  if (!connected || index < 0) {
    m_listingMode = 0;
    return EListingStart::failed;
  }
  // A connection still being opened gets a pending connect request. OnConnected removes it and
  // asks for the name; if it expires, OnRequestTimeout ends the listing.
  if (!m_clients[size_t(index)]->IsConnected())
    AddPendingRequest(index, WL_REQ_CONNECT);
  return EListingStart::started;
}

bool CKelvanorServer::RequestName(int index) {
  // StartListing and OnConnected already hold this lock when they call, so m_lock must allow the
  // same thread to take it again.
  std::lock_guard guard(m_lock);
  CKelvanorClient *client = Client(index);
  if (!client)
    return false;
  // Old results are cleared before the request goes out, so the new listing's progress starts from
  // zero.
  m_expectedCount = 0;
  m_receivedInfos.clear();
  m_receivedCount = 0;
  SendSignal(index, WL_REQ_NAME);
  client->FlushSendBuffer();
  return true;
}

void CKelvanorServer::RequestCaps(int index) {
  std::lock_guard guard(m_lock);
  SendSignal(index, WL_REQ_CAPS);
}

bool CKelvanorServer::IsListing() const {
  std::lock_guard guard(m_lock);
  return m_listingMode == 1;
}

uint32_t CKelvanorServer::GetExpectedCount() const {
  std::lock_guard guard(m_lock);
  return m_expectedCount;
}

uint32_t CKelvanorServer::GetReceivedCount() const {
  std::lock_guard guard(m_lock);
  return m_receivedCount;
}

std::vector<CPubNeuronInfo> CKelvanorServer::GetReceivedInfos() const {
  std::lock_guard guard(m_lock);
  std::vector<CPubNeuronInfo> infos;
  infos.reserve(m_receivedInfos.size());
  // The map yields the records in ascending index order. The caller gets copies and can use them
  // without the lock.
  for (const auto &[index, info] : m_receivedInfos)
    infos.push_back(info);
  return infos;
}

void CKelvanorServer::ClearReceivedInfos() {
  std::lock_guard guard(m_lock);
  // The expected and received counts keep their values; only RequestName and OnNeuronCount reset
  // them.
  m_receivedInfos.clear();
}

//===----------------------------------------------------------------------===//
// The run threads' side
//===----------------------------------------------------------------------===//

bool CKelvanorServer::IsSyncOwed(const SSyncPeer &peer, bool teach) {
  const CKelvanorClient *client = peer.client;
  // All four conditions must hold. A peer that stalls or has sent its mark therefore stops holding
  // up the step, even though it still provides sync.
  if (teach)
    return client->HasCap(WL_CAP_TEACH_SYNC_PROVIDE) && peer.teachAwaited && !peer.teachSynced &&
           !client->IsStalled();
  return client->HasCap(WL_CAP_THINK_SYNC_PROVIDE) && peer.thinkAwaited && !peer.thinkSynced &&
         !client->IsStalled();
}

bool CKelvanorServer::IsSyncCompleteLocked(bool teach) const {
  // With no peers the result is true, so a run without connections does not wait.
  return std::none_of(m_syncPeers.begin(), m_syncPeers.end(),
                      [teach](const SSyncPeer &peer) { return IsSyncOwed(peer, teach); });
}

bool CKelvanorServer::IsTeachSyncComplete() {
  std::lock_guard sync(m_syncLock);
  return IsSyncCompleteLocked(true);
}

bool CKelvanorServer::IsThinkSyncComplete() {
  std::lock_guard sync(m_syncLock);
  return IsSyncCompleteLocked(false);
}

void CKelvanorServer::OnWaitRanOut(EWeblinkWait wait) {
  // The peers' details are collected under the lock and reported after it is released, so the
  // program's handler does not run with the sync lock held. Copies are needed because a client may
  // be removed in between.
  std::vector<CSocketInfo> stalled;
  {
    std::lock_guard sync(m_syncLock);
    // A live peer sends something every step; one silent for half the wait
    // is taken for stopped (its last frame may have come as the wait began).
    const int64_t silentMs = int64_t(GetWeblinkWaitMs()) / 2;
    for (const SSyncPeer &peer : m_syncPeers) {
      CKelvanorClient *client = peer.client;
      // A wait for step values has no acknowledgement marks to look at, so silence decides: with a
      // wait of 5000 ms a peer is picked after 2500 ms without a frame. The two sync waits use the
      // owed marks instead.
      const bool owes = wait == EWeblinkWait::stepValues
                            ? !client->IsStalled() && client->GetSilentMs() >= silentMs
                            : IsSyncOwed(peer, wait == EWeblinkWait::teachSync);
      if (owes && client->MarkStalled())
        stalled.push_back(client->GetSocketInfo());
    }
  }
  for (const CSocketInfo &info : stalled)
    GetWebLinkServices().OnPeerStalled(info.m_address, info.m_peerText);
}

void CKelvanorServer::ResetTeachSyncAcks() {
  std::lock_guard sync(m_syncLock);
  // This has to come before the step's SendNotice, which sets the awaited marks. In the reverse
  // order the marks would be wiped and the step would wait for nobody.
  for (SSyncPeer &peer : m_syncPeers) {
    peer.teachSynced = false;
    peer.teachAwaited = false;
  }
  if (CEvent *event = m_teachSyncEvent.load())
    event->Reset();
}

void CKelvanorServer::SetAllTeachSyncAcks() {
  // No peer then owes a teach sync, so IsTeachSyncComplete returns true. The event is not
  // signalled here, so a thread already waiting on it is not woken by this call.
  std::lock_guard sync(m_syncLock);
  for (SSyncPeer &peer : m_syncPeers)
    peer.teachSynced = true;
}

void CKelvanorServer::ResetThinkSyncAcks() {
  std::lock_guard sync(m_syncLock);
  for (SSyncPeer &peer : m_syncPeers) {
    peer.thinkSynced = false;
    peer.thinkAwaited = false;
  }
  if (CEvent *event = m_thinkSyncEvent.load())
    event->Reset();
}

// The event stays the caller's: this class never deletes it. The caller should withdraw it with
// ForgetSyncEvent before destroying it.
void CKelvanorServer::SetTeachSyncEvent(CEvent *event) { m_teachSyncEvent = event; }

void CKelvanorServer::SetThinkSyncEvent(CEvent *event) { m_thinkSyncEvent = event; }

void CKelvanorServer::ForgetSyncEvent(CEvent *event) {
  // The events are signalled under the sync lock: once it is ours, none is.
  std::lock_guard sync(m_syncLock);
  for (std::atomic<CEvent *> *signalled : {&m_teachSyncEvent, &m_thinkSyncEvent}) {
    // The exchange overwrites this variable when it fails, so it is set anew for each slot. A slot
    // is cleared only if it still holds this event, which leaves another run's event in place.
    CEvent *expected = event;
    signalled->compare_exchange_strong(expected, nullptr);
  }
}

void CKelvanorServer::SendNotice(uint8_t notice) {
  const uint32_t capability = NoticeCapability(notice);
  if (capability == 0)
    return;
  const bool teachSync = notice == WRN_TEACH_SYNC;
  const bool thinkSync = notice == WRN_THINK_SYNC;
  // The frame is queued on the client directly, so the kind byte is written here, whereas the
  // bodies passed to SendFrame start at the type byte.
  const uint8_t body[2] = {WL_KIND_SERVER, notice};
  // Only the sync lock: the run threads do not wait for the server's
  // handling of other peers' messages.
  std::lock_guard sync(m_syncLock);
  for (SSyncPeer &peer : m_syncPeers) {
    CKelvanorClient *client = peer.client;
    // A peer without the capability is never sent the notice, and a failed queueing also leaves
    // this false.
    const bool sent = client->HasCap(capability) && client->QueueFrame(body, sizeof body);
    if (!teachSync && !thinkSync)
      continue;
    // The step waits for the peers that provide its sync and know of the
    // step: those it was sent to, and those that take no syncs and send
    // their own. A peer whose capabilities arrive later owes nothing for
    // this step, nor one whose sync could not be queued.
    const uint32_t provides = teachSync ? WL_CAP_TEACH_SYNC_PROVIDE : WL_CAP_THINK_SYNC_PROVIDE;
    const bool awaited = client->HasCap(provides) && (sent || !client->HasCap(capability));
    (teachSync ? peer.teachAwaited : peer.thinkAwaited) = awaited;
  }
}

void CKelvanorServer::OnClientAdded(CKelvanorClient *client) {
  std::lock_guard sync(m_syncLock);
  m_syncPeers.push_back(SSyncPeer{client});
}

void CKelvanorServer::OnClientRemoved(CKelvanorClient *client) {
  std::lock_guard sync(m_syncLock);
  // Every loop over m_syncPeers holds the sync lock, so once the entry is erased here no run
  // thread can reach the client through it.
  std::erase_if(m_syncPeers, [client](const SSyncPeer &peer) { return peer.client == client; });
}

//===----------------------------------------------------------------------===//
// Connection events
//===----------------------------------------------------------------------===//

void CKelvanorServer::OnConnected(CKelvanorClient *client) {
  {
    std::lock_guard guard(m_lock);
    const int index = FindClientIndex(client);
    // During a listing an outgoing connection is left out, because the listing asks for the name
    // itself and OnName follows with the capabilities. Asking here as well would send the same
    // requests twice.
    if (index >= 0 && (client->IsAccepted() || m_listingMode != 1)) {
      SendSignal(index, WL_REQ_NAME);
      SendSignal(index, WL_REQ_CAPS);
    }
    if (index >= 0 && !m_hosts.empty() && m_hosts.front().IsEqual(client->GetAddress())) {
      RemovePendingRequest(index, WL_REQ_CONNECT);
      if (m_listingMode == 1)
        RequestName(index);
    }
  }
  // Flushing waits until m_lock is released, so other threads are not held up by the socket.
  client->FlushSendBuffer();
}

void CKelvanorServer::OnDisconnected(CKelvanorClient *client) {
  std::lock_guard guard(m_lock);
  CPublisher::OnDisconnected(client);
  m_listingMode = 0;
  m_resume = false;
  m_listingIndex = 0;
  // This takes the sync lock while m_lock is held, which is the permitted order.
  WakeSyncWaiters();
}

void CKelvanorServer::OnConnectFailed(CKelvanorClient *client) {
  std::lock_guard guard(m_lock);
  CPublisher::OnConnectFailed(client);
  m_listingMode = 0;
  m_resume = false;
  m_listingIndex = 0;
  WakeSyncWaiters();
}

void CKelvanorServer::WakeSyncWaiters() {
  // The lost connection no longer counts: the runs' waits look at the
  // sync again now rather than after their round.
  std::lock_guard sync(m_syncLock);
  // The events are set without checking whether the sync is complete. A woken run must therefore
  // test it again and not take the signal as proof.
  if (CEvent *event = m_teachSyncEvent.load())
    event->Set();
  if (CEvent *event = m_thinkSyncEvent.load())
    event->Set();
}

void CKelvanorServer::OnReadyToSend(CKelvanorClient *client) {
  // The WebLink lock is needed because resuming reads the publisher table, and it must be taken
  // before m_lock, as in HandleServerMessage.
  std::lock_guard weblink(g_weblinkLock);
  std::lock_guard guard(m_lock);
  if (!m_resume || FindClientIndex(client) < 0)
    return;
  // The flag is cleared before sending because SendNextNeuronInfos sets it again if the ring fills
  // up once more. Clearing it afterwards would lose the rest of the listing.
  m_resume = false;
  SendNextNeuronInfos(client);
}

void CKelvanorServer::OnRequestTimeout(int index, uint8_t code) {
  (void)code;
  if (m_owner)
    if (CKelvanorClient *client = Client(index))
      m_lostHosts.push_back(client->GetAddress());
  // Any request that expires ends the listing, including the connect request StartListing leaves
  // for a host that does not come up. The mode and the notice are set before the owner is
  // notified.
  m_listingMode = 0;
  m_notice = WL_NOTIFY_TIMEOUT;
  NotifyOwner();
}
