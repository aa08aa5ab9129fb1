//===- ExtInterface.h - The WebLink interface and its state -----*- C++ -*-===//
//
// CExtInterface switches WebLink on and off. While it is on, a worker thread
// asks for the request time-out sweep every five seconds, the listening
// socket accepts peers (when server operation is allowed), and outgoing
// connections can be opened. The process-wide state below lists the
// registered and the still-connecting connections and the table of public
// neuron publishers; the WebLink lock guards all three.
//
// A peer that connected here takes one of the g_maxAcceptedConnections
// slots. One that has not answered the greeting within the greeting
// time-out is closed, and any connection whose peer sends nothing the
// protocol can use (CKelvanorClient::IsFlooding) is closed with one notice.
// At the limit, connections whose peers have closed are reaped, and else the
// oldest one that has not answered the greeting gives way, whatever its age,
// before a new peer is refused. So connections that never spoke cannot lock
// a real peer out; peers that answered the greeting keep their slots for as
// long as they stay connected, also when they say nothing more: that many of
// them hold every slot, and further peers are refused until one leaves (the
// user sees who holds them in the connection manager, and each burst of
// refusals as a notice). Bytes a peer sent while the GUI thread was busy are
// read before the peer is judged silent.
//
// The GUI thread handles what the peers send within a share of its time
// (CReceivePacer): a fifth of it at most for all peers together, shared
// evenly among those that send. A peer that floods valid frames is read only
// as fast as its share allows, so it slows neither the window nor the runs,
// which share the process's processor time with the GUI thread, by more
// than that.
//
// Everything that changes a connection's life (connect completion, loss,
// deletion) and the time-out sweep run on the GUI thread: the worker thread
// and the think and teach threads only mark what is due and wake the GUI
// thread through an event descriptor that the socket notifier watches. So
// the publishers' reactions (a neuron marked inactive, a redraw, a notice)
// happen where the document expects them.
//
// Installing the interface (the constructor) installs WebLink's publisher
// factory and net service into the core (WebLinkPorts.h,
// NeuronNetWeblink.h); destroying it removes them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/HostAddress.h"
#include "platform/Sync.h"
#include "weblink/ReceivePacer.h"
#include "weblink/SocketNotifier.h"
#include "weblink/WebLinkProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CKelvanorClient;
class CKelvanorServer;
class CListeningSocket;
class CNeuronPublisher;
class CPublisher;

/// Guards g_connectedClients, g_pendingClients, g_publisherTable and the
/// listening socket. First in the WebLink lock order.
extern CCriticalSection g_weblinkLock;
/// Also guards g_connectedClients, for the run threads' flushes: whoever
/// changes that list holds both locks (this one inside the WebLink lock),
/// and a reader holds either. The GUI thread holds the WebLink lock while
/// it handles some peers' requests; the flushes of a run do not wait for it.
extern std::mutex g_clientListLock;
/// Every registered connection, both directions.
extern std::vector<CKelvanorClient *> g_connectedClients;
/// Outgoing connections whose connect has not completed.
extern std::vector<CKelvanorClient *> g_pendingClients;
/// Every public-neuron publisher; the position is a neuron listing's index.
extern std::vector<CNeuronPublisher *> g_publisherTable;
/// True while WebLink is off.
extern std::atomic<bool> g_weblinkInactive;
/// The run state (with g_weblinkInactive in the runs' state): no think run,
/// no teach run and no script runs. While all three hold, nothing steps a
/// net but the GUI thread, which may then read neuron values itself.
extern std::atomic<bool> g_thinkThreadIdle;
extern std::atomic<bool> g_teachThreadIdle;
extern std::atomic<bool> g_scriptIdle;
/// The setting "Enable Nagle Algorithm".
extern std::atomic<bool> g_nagleEnabled;
/// The setting "Allow operation as server".
extern std::atomic<bool> g_serverOperationEnabled;
/// The most connections accepted from peers at a time (the setting; 64
/// unless the program sets another). The listening socket closes further
/// ones at once.
inline constexpr int kDefaultMaxAcceptedConnections = 64;
extern std::atomic<int> g_maxAcceptedConnections;

/// The WebLink interface (see the file comment). One per process.
class CExtInterface final : public ISocketEventSink {
public:
  CExtInterface();
  /// Deactivates, deletes every publisher left in the table and the server
  /// publisher, and takes WebLink out of the core.
  ~CExtInterface() override;
  CExtInterface(const CExtInterface &) = delete;
  CExtInterface &operator=(const CExtInterface &) = delete;

  /// The interface installed, or null.
  static CExtInterface *GetInstance();

  /// Switches WebLink on. False when no document exists, no socket notifier
  /// is installed, WebLink is on already, or listening was asked for and
  /// failed (WebLink is off again then; GetActivationFailure says why).
  bool Activate();
  /// Why the last Activate failed, in words for the user; empty when it
  /// succeeded or the reason is of no use to the user.
  const std::string &GetActivationFailure() const { return m_activationFailure; }
  /// Switches WebLink off and deletes every connection. GUI thread.
  void Deactivate();
  /// Deletes every connection (their publishers are told), outgoing ones
  /// first; WebLink stays on. GUI thread.
  void CloseConnections();
  bool IsActive() const { return !g_weblinkInactive.load(); }

  /// Opens the listening socket on the server address (an empty IP text
  /// means loopback only). True when it listens; otherwise
  /// GetListeningFailure says why.
  bool StartListening();
  /// Why the last StartListening failed, in words for the user.
  const std::string &GetListeningFailure() const { return m_listeningFailure; }
  /// The port the listening socket is bound to, 0 when not listening.
  int GetListeningPort() const;

  /// Registers a connection whose socket is up. False when WebLink is off or
  /// a registered connection has the same port and IP text.
  bool AddIncomingClient(CKelvanorClient *client);
  /// Takes \p client out of both lists and deletes it. GUI thread, never
  /// from inside one of the client's own notifications.
  void RemoveConnection(CKelvanorClient *client);
  /// The registered connections that the listening socket accepted.
  int CountAcceptedClients() const;
  /// Peers the listening socket refused because the limit of accepted
  /// connections was reached, since WebLink was switched on.
  int GetRefusedCount() const { return m_refusedCount.load(); }
  /// Counts one such refusal (the listening socket). GUI thread.
  void CountRefusal() { m_refusedCount.fetch_add(1); }
  /// Closes the registered connections whose peers have closed their end,
  /// before the GUI thread has seen it. \returns how many. GUI thread.
  int ReapClosedPeers();
  /// Closes the oldest accepted connection that has not answered the
  /// greeting, whatever its age (its unread bytes are read first: a peer
  /// whose answer waits keeps its slot). \returns whether there was one.
  /// GUI thread.
  bool EvictSilentPeer();
  /// The time an accepted peer has to answer the greeting (default
  /// weblink::kGreetingTimeoutMs; tests shorten it).
  void SetGreetingTimeout(unsigned ms) { m_greetingMs.store(ms); }

  /// Asks the GUI thread to run the due work: the loss of connections,
  /// failed connects, write watches and the time-out sweep. Any thread.
  void Wake();
  /// Has the worker thread's next round come now (the sweep runs on the GUI
  /// thread right after). Any thread.
  void WakeSweep();
  /// Runs the due work now. GUI thread; tests and the event descriptor's
  /// notification call it.
  void ProcessDue();
  /// The time-out sweep over every registered connection. GUI thread.
  void SweepTimeouts();

  CKelvanorServer &GetServer() { return *m_server; }
  /// The pacing of the connections' reading (GUI thread).
  CReceivePacer &GetReceivePacer() { return m_pacer; }
  CHostAddress m_serverAddress;

  // ISocketEventSink: the wake descriptor.
  void OnSocketReadable() override;
  void OnSocketWritable() override {}

private:
  void WorkerThread();
  void StopWorker();
  /// Deletes every pending, then every registered connection.
  void DropAllConnections();
  /// Tells the publishers of a lost or failed connection and deletes it.
  void DropConnection(CKelvanorClient *client);
  /// Whether \p client, accepted here, has not answered the greeting within
  /// the greeting time-out. WebLink lock held.
  bool IsGreetingOverdue(const CKelvanorClient *client) const;
  /// Reads what \p client has sent and nobody has read yet (the GUI thread
  /// may have been busy), unless it answered already. \returns whether it
  /// has answered the greeting and is neither lost nor flooding. GUI
  /// thread, no WebLink lock held.
  bool HearOut(CKelvanorClient *client);
  /// How often the worker thread has the GUI thread look at the
  /// connections, in milliseconds.
  unsigned GetCheckIntervalMs() const;

  std::unique_ptr<CKelvanorServer> m_server;
  std::unique_ptr<CListeningSocket> m_listener;
  CReceivePacer m_pacer;
  std::thread m_worker;
  CEvent m_wakeEvent{CEvent::autoReset, false};
  std::atomic<bool> m_stopRequest{true};
  std::atomic<bool> m_sweepDue{false};
  std::atomic<bool> m_sweepAsked{false};
  std::atomic<unsigned> m_greetingMs{weblink::kGreetingTimeoutMs};
  std::atomic<int> m_refusedCount{0};
  int m_wakeFd = -1;
  bool m_wakeWatched = false;
  std::string m_activationFailure;
  std::string m_listeningFailure;
};

/// The connection for \p host: an existing one (the publisher is attached
/// to it), else a new one that starts connecting. Null when WebLink is off or
/// the socket cannot be created.
CKelvanorClient *ConnectClient(const CHostAddress &host, CPublisher *publisher);
/// A registered or pending connection with the port and IP text of
/// \p host; null when there is none.
CKelvanorClient *FindConnection(const CHostAddress &host);
/// Deletes the first connection with the port and IP text of \p host.
void DisconnectHost(const CHostAddress &host);
/// Stores \p nagle and sets TCP_NODELAY to its opposite on every registered
/// connection.
void SetTcpNoDelay(bool nagle);
/// Every registered connection sends what is queued (a connection that
/// another thread flushes right now leaves it to that thread, and one whose
/// frames the GUI thread dispatches, or whose socket refused bytes, to the
/// GUI thread). Any thread; takes g_clientListLock only.
void FlushAllClients();
/// Whether a connection is registered. Any thread; takes g_clientListLock
/// only.
bool HasConnectedClients();
