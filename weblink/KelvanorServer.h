//===- KelvanorServer.h - The server publisher ------------------*- C++ -*-===//
//
// CKelvanorServer is the one publisher of kind 0 in an instance. It is
// attached to every connection: it takes each registered connection into its
// client array and is told every connection's events after the neuron
// publishers. It answers the server channel: it tells peers the program's
// name and capabilities, lists this instance's public neurons, runs a neuron
// listing of a remote instance for its owner window (the External Neurons
// Manager), keeps the teach-sync and think-sync marks of every connection
// that the run loops wait on (it is the runs' IWeblinkServerPort; a peer
// that let a whole wait run out is not waited for until it sends again,
// CKelvanorClient::IsStalled), and hands
// the peers' run notices to the program (IWebLinkServices::OnPeerRunNotice),
// which acts on them later on the GUI thread with no WebLink lock held.
//
// Locking: a server-channel message is handled under the server's own lock,
// and the requests that read the publisher table (66 to 68) first take the
// WebLink lock, in the WebLink lock order. The peers' sync marks have a lock
// of their own, the sync lock, taken inside the server's lock: the run
// threads take only the sync lock, so that a peer that floods the server
// with requests does not hold up a run's step.
//
// Everything a peer sends is checked before use: a neuron count that is
// negative or larger than kMaxListedNeurons, a record index outside the
// announced count and records shorter than the record's fixed part are
// protocol errors; no count of a peer sizes an allocation.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/PubNeuronInfo.h"
#include "training/TeachRunState.h"
#include "weblink/Publisher.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CNeuron;

/// The program text this instance sends in WL_NAME.
std::string GetWebLinkProgramText();

/// The server publisher (see the file comment).
class CKelvanorServer : public CPublisher, public IWeblinkServerPort {
public:
  /// The most neuron records a listing accepts.
  static constexpr int32_t kMaxListedNeurons = 1000000;
  /// The fixed part of a WL_NEURON_INFO record (before the name).
  static constexpr size_t kNeuronInfoFixedSize = 33;

  CKelvanorServer();
  ~CKelvanorServer() override;

  /// Handles one server-channel body of \p client (\p message at the type
  /// byte): takes the WebLink lock, then the message as HandleMessage does,
  /// then refreshes the connection manager when capabilities arrived.
  /// \returns whether an answer was queued or a listing runs.
  bool HandleServerMessage(CKelvanorClient *client, const uint8_t *message, size_t length);

  /// The text of the last name a peer sent ("---" at start).
  std::string GetPeerText() const;

  //===--------------------------------------------------------------------===//
  // A listing of a remote instance
  //===--------------------------------------------------------------------===//

  /// What StartListing did.
  enum class EListingStart { started, alreadyRunning, failed };
  /// Starts listing the public neurons of \p host for \p owner, which gets
  /// the notices: the owner window and the only host become \p owner and
  /// \p host; a listing already running is refused; otherwise the name is
  /// asked on the connection to the host that is up, else the connection is
  /// opened and the name asked once it is up. GUI thread, no lock held.
  EListingStart StartListing(const CHostAddress &host, CMessageChannel *owner);
  /// Asks the connection at \p index for its name, starting a listing
  /// conversation (the received records are dropped). False when there is
  /// no connection at that index or the request is pending already.
  bool RequestName(int index);
  /// Asks the connection at \p index for its capabilities.
  void RequestCaps(int index);
  /// Whether a listing runs.
  bool IsListing() const;
  /// The count the peer announced, the records received so far, and the
  /// records (by index).
  uint32_t GetExpectedCount() const;
  uint32_t GetReceivedCount() const;
  std::vector<CPubNeuronInfo> GetReceivedInfos() const;
  /// Drops the received records.
  void ClearReceivedInfos();

  //===--------------------------------------------------------------------===//
  // IWeblinkServerPort: the run threads' side
  //===--------------------------------------------------------------------===//

  bool IsTeachSyncComplete() override;
  bool IsThinkSyncComplete() override;
  void ResetTeachSyncAcks() override;
  void SetAllTeachSyncAcks() override;
  void ResetThinkSyncAcks() override;
  void SetTeachSyncEvent(CEvent *event) override;
  void SetThinkSyncEvent(CEvent *event) override;
  void ForgetSyncEvent(CEvent *event) override;
  /// Sends the one-byte \p notice to the connections whose capabilities ask
  /// for it: teach sync bit 1, teach started/stopped bit 4, think
  /// started/stopped bit 5, think start bit 6, think sync bit 8. A step's
  /// sync also marks which peers the step waits for: the sync providers
  /// (bit 0, bit 7) it reached, and those that take no syncs.
  void SendNotice(uint8_t notice) override;
  /// Marks stalled the peers the wait still waited for: for a sync wait the
  /// sync providers that have not acknowledged, for the step values the
  /// peers that sent nothing for at least half of it. Each peer that was not
  /// stalled before is reported to the program (IWebLinkServices::
  /// OnPeerStalled), after this lock is released.
  void OnWaitRanOut(EWeblinkWait wait) override;

  //===--------------------------------------------------------------------===//
  // Connection events
  //===--------------------------------------------------------------------===//

  /// Asks an accepted peer (and any peer while no listing runs) for its name
  /// and capabilities; a listing's connection that came up asks for the
  /// name.
  void OnConnected(CKelvanorClient *client) override;
  void OnDisconnected(CKelvanorClient *client) override;
  void OnConnectFailed(CKelvanorClient *client) override;
  /// Resumes a listing that stopped on a full send ring.
  void OnReadyToSend(CKelvanorClient *client) override;

protected:
  bool OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) override;
  void OnRequestTimeout(int index, uint8_t code) override;
  /// Keep the sync peers in step with the client array.
  void OnClientAdded(CKelvanorClient *client) override;
  void OnClientRemoved(CKelvanorClient *client) override;

private:
  /// The answers of requests 67 and 68 (the WebLink lock and this lock
  /// held) and the handlers of types 1 to 4.
  bool SendNeuronInfo(int tableIndex, CKelvanorClient *client);
  void SendNextNeuronInfos(CKelvanorClient *client);
  void OnName(int index, CKelvanorClient *client, const uint8_t *data, size_t length);
  void OnCaps(int index, CKelvanorClient *client, const uint8_t *data, size_t length);
  void OnNeuronCount(int index, CKelvanorClient *client, const uint8_t *data, size_t length);
  void OnNeuronInfo(int index, CKelvanorClient *client, const uint8_t *data, size_t length);
  /// Types 5, 6, 12, 13: a peer's sync or acknowledgement.
  bool OnSync(int index, CKelvanorClient *client, uint8_t type);
  /// Sends the one-byte \p type to \p client.
  bool SendByte(CKelvanorClient *client, uint8_t type);
  /// Ends a listing: listing mode 0, resume state cleared.
  void EndListing();
  /// Signals the runs' sync events after a connection was lost: the waits
  /// check the sync again (a lost peer owes no acknowledgement).
  void WakeSyncWaiters();
  /// A connection as the runs' syncs see it.
  struct SSyncPeer {
    CKelvanorClient *client = nullptr;
    /// The peer sent a sync or acknowledge in this step.
    bool teachSynced = false;
    bool thinkSynced = false;
    /// The step's sync went out while the peer was known to provide sync,
    /// so the step waits for it. A peer that joined (or told its
    /// capabilities) after that owes nothing for the step.
    bool teachAwaited = false;
    bool thinkAwaited = false;
  };
  /// Whether the run still waits for the sync of \p peer: it provides the
  /// teach (\p teach) or think sync, the step's sync went out while it was
  /// known to (SendNotice), it has not sent its own in this step and is not
  /// stalled. Sync lock held.
  static bool IsSyncOwed(const SSyncPeer &peer, bool teach);
  /// Whether no peer owes the teach (\p teach) or think sync. Sync lock held.
  bool IsSyncCompleteLocked(bool teach) const;
  /// Whether \p client is the outgoing connection of a running listing.
  bool IsListingConnection(const CKelvanorClient *client) const;

  std::map<int32_t, CPubNeuronInfo> m_receivedInfos;
  uint32_t m_expectedCount = 0;
  uint32_t m_receivedCount = 0;
  std::string m_peerText = "---";
  bool m_resume = false;
  int m_listingIndex = 0;
  bool m_refreshDue = false;
  /// Guards m_syncPeers and the signalling of the sync events; taken inside
  /// the server's lock, never the other way round.
  mutable std::mutex m_syncLock;
  /// One entry per connection of the client array.
  std::vector<SSyncPeer> m_syncPeers;
  std::atomic<CEvent *> m_teachSyncEvent{nullptr};
  std::atomic<CEvent *> m_thinkSyncEvent{nullptr};
};
