//===- ExtInterface.cpp - The WebLink interface and its state -------------===//

#include "weblink/ExtInterface.h"

#include "core/DocumentServices.h"

#include "core/NeuronNetWeblink.h"
#include "core/WebLinkPorts.h"
#include "weblink/KelvanorClient.h"
#include "weblink/KelvanorServer.h"
#include "weblink/ListeningSocket.h"
#include "weblink/NetWeblinkService.h"
#include "weblink/NeuronPublisher.h"
#include "weblink/WebLinkProtocol.h"
#include "weblink/WebLinkServices.h"

#include <malloc.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

// Keeps WebLink's connections from being made to being deleted, and switches the whole interface
// on and off. A worker thread only keeps time: it writes to an eventfd, whose notifier calls
// OnSocketReadable, and ProcessDue then drops failed or silent connections and sweeps timeouts. A
// connection waits in g_pendingClients until AddIncomingClient moves it to g_connectedClients, and
// leaves through DropConnection, which deletes it. g_weblinkLock guards the lists and the
// publisher table and is taken again by nested calls, so it has to be recursive.
CCriticalSection g_weblinkLock;
// Taken inside g_weblinkLock where both are needed, never the other way round. Changes to
// g_connectedClients here hold both locks, so a reader needs just one of them.
std::mutex g_clientListLock;
std::vector<CKelvanorClient *> g_connectedClients;
std::vector<CKelvanorClient *> g_pendingClients;
std::vector<CNeuronPublisher *> g_publisherTable;
// g_weblinkInactive and g_serverOperationEnabled live with the run state
// (training/TeachRunState.cpp), which the core reads too.
std::atomic<bool> g_nagleEnabled{false};
std::atomic<int> g_maxAcceptedConnections{kDefaultMaxAcceptedConnections};

namespace {
std::atomic<CExtInterface *> g_extInterface{nullptr};
CWebLinkPublisherFactory g_factory;
CWebLinkNetService g_netService;

// Does nothing when the client is not in the list, so DropConnection can call it on both lists
// without asking which one holds the client.
void Erase(std::vector<CKelvanorClient *> &list, CKelvanorClient *client) {
  list.erase(std::remove(list.begin(), list.end(), client), list.end());
}
} // namespace

CExtInterface::CExtInterface() : m_server(std::make_unique<CKelvanorServer>()) {
  // Non-blocking, so that a read with no wake pending returns at once instead of stopping the
  // thread that reads it. If the call fails, the descriptor is negative and Activate refuses.
  m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g_extInterface = this;
  SetPublisherFactory(&g_factory);
  SetNetWeblinkService(&g_netService);
  SetWeblinkServerPort(m_server.get());
}

CExtInterface::~CExtInterface() {
  // Comes first because dropping connections still uses the server and the registered services.
  // The server port is then cleared before the server it points to is destroyed.
  Deactivate();
  SetWeblinkServerPort(nullptr);
  SetNetWeblinkService(nullptr);
  SetPublisherFactory(nullptr);
  {
    // Publishers still in the table belong to neurons; they only lose
    // their place in the table here.
    std::lock_guard lock(g_weblinkLock);
    g_publisherTable.clear();
  }
  m_server.reset();
  if (m_wakeFd >= 0)
    ::close(m_wakeFd);
  g_extInterface = nullptr;
}

CExtInterface *CExtInterface::GetInstance() { return g_extInterface.load(); }

//===----------------------------------------------------------------------===//
// On and off
//===----------------------------------------------------------------------===//

bool CExtInterface::Activate() {
  m_activationFailure.clear();
  IWebLinkServices &services = GetWebLinkServices();
  ISocketNotifierHost *host = GetSocketNotifierHost();
  if (!services.HasDocument() || !host || m_wakeFd < 0)
    return false;
  services.PrepareNet();
  // Already active: a second call must not assign to a running m_worker, which would end the
  // program.
  if (!g_weblinkInactive.load())
    return false;

  // Left set by the last Deactivate. It has to be cleared before the thread starts, or
  // WorkerThread would leave its loop at once.
  m_stopRequest = false;
  m_refusedCount = 0;
  m_wakeEvent.Reset();
  host->Watch(m_wakeFd, this, false);
  m_wakeWatched = true;
  m_pacer.Start();
  {
    std::lock_guard lock(g_weblinkLock);
    m_worker = std::thread([this] { WorkerThread(); });
    // Set before StartListening, which refuses while WebLink is inactive.
    g_weblinkInactive = false;
  }
  if (g_serverOperationEnabled.load() && !StartListening()) {
    // A failed listen undoes the whole activation, and the reason is kept for the caller. The
    // other refusals above leave the failure text empty.
    m_activationFailure = m_listeningFailure;
    Deactivate();
    return false;
  }
  return true;
}

bool CExtInterface::StartListening() {
  m_listeningFailure.clear();
  if (g_weblinkInactive.load())
    return false;
  std::lock_guard lock(g_weblinkLock);
  // A listener already at work is kept, so m_serverAddress is read again only when a new one is
  // made.
  if (m_listener && m_listener->IsListening())
    return true;
  m_listener = std::make_unique<CListeningSocket>(this, m_serverAddress);
  if (!m_listener->Listen()) {
    m_listeningFailure = m_listener->GetFailure();
    m_listener.reset();
    return false;
  }
  return true;
}

int CExtInterface::GetListeningPort() const {
  std::lock_guard lock(g_weblinkLock);
  return m_listener ? m_listener->GetPort() : 0;
}

// The stop flag is set before the event, so the woken worker sees it. The join happens outside the
// lock, and the worker has ended before its wake descriptor is unwatched. A call while inactive
// passes through: there is no thread to join and nothing watched.
void CExtInterface::Deactivate() {
  {
    std::lock_guard lock(g_weblinkLock);
    m_stopRequest = true;
    m_wakeEvent.Set();
    m_listener.reset();
  }
  StopWorker();
  DropAllConnections();
  m_pacer.Stop();
  g_weblinkInactive = true;
  if (m_wakeWatched) {
    if (ISocketNotifierHost *host = GetSocketNotifierHost())
      host->Unwatch(m_wakeFd);
    m_wakeWatched = false;
  }
  GetWebLinkServices().RefreshConnectionManager();
}

void CExtInterface::DropAllConnections() {
  // A copy, because DropConnection erases from the lists while this loop runs. AddIncomingClient
  // moves a client between the lists under the same lock, so the copy does not hold one twice and
  // none is deleted twice.
  std::vector<CKelvanorClient *> clients;
  {
    std::lock_guard lock(g_weblinkLock);
    clients = g_pendingClients;
    clients.insert(clients.end(), g_connectedClients.begin(), g_connectedClients.end());
  }
  for (CKelvanorClient *client : clients) {
    client->MarkClosedHere();
    DropConnection(client);
  }
}

void CExtInterface::CloseConnections() {
  bool any = false;
  {
    std::lock_guard lock(g_weblinkLock);
    any = !g_pendingClients.empty() || !g_connectedClients.empty();
  }
  DropAllConnections();
  if (any)
    GetWebLinkServices().RefreshConnectionManager();
}

void CExtInterface::WorkerThread() {
  using namespace std::chrono;
  // Already due, so the first round asks for a sweep at once.
  auto nextSweep = steady_clock::now();
  while (!m_stopRequest.load()) {
    const auto now = steady_clock::now();
    if (now >= nextSweep || m_sweepAsked.exchange(false)) {
      m_sweepDue = true;
      nextSweep = now + milliseconds(weblink::kSweepIntervalMs);
    }
    // Every round the GUI thread also looks for connections to close.
    Wake();
    const auto untilSweep = duration_cast<milliseconds>(nextSweep - steady_clock::now()).count();
    // Sleeps until the next sweep or the next check, whichever is sooner. With 300 ms to the sweep
    // and a check interval of 500 ms it waits 300 ms; a sweep time already passed still gives 1
    // ms.
    m_wakeEvent.Wait(unsigned(std::clamp<int64_t>(untilSweep, 1, GetCheckIntervalMs())));
  }
}

// A quarter of the greeting time, so that an overdue peer is noticed soon after its limit. A limit
// of 2000 ms gives 500 ms, 20 ms gives 10 rather than 5, and 8000 ms gives 1000 rather than 2000.
unsigned CExtInterface::GetCheckIntervalMs() const {
  return std::clamp(m_greetingMs.load() / 4, 10u, 1000u);
}

void CExtInterface::StopWorker() {
  if (m_worker.joinable())
    m_worker.join();
}

//===----------------------------------------------------------------------===//
// Connections
//===----------------------------------------------------------------------===//

bool CExtInterface::AddIncomingClient(CKelvanorClient *client) {
  if (g_weblinkInactive.load())
    return false;
  client->SetNoDelay(!g_nagleEnabled.load());
  {
    std::lock_guard lock(g_weblinkLock);
    // One connection per address: a second one is taken off the pending list and refused, but not
    // deleted here.
    for (CKelvanorClient *known : g_connectedClients)
      if (known != client && known->GetAddress().IsEqual(client->GetAddress())) {
        Erase(g_pendingClients, client);
        return false;
      }
    if (client->GetOwner() != this)
      client->SetOwner(this);
    // A client that is already listed is not added again, so a repeated call leaves one entry.
    if (std::find(g_connectedClients.begin(), g_connectedClients.end(), client) ==
        g_connectedClients.end()) {
      std::lock_guard list(g_clientListLock);
      g_connectedClients.push_back(client);
    }
    for (CNeuronPublisher *publisher : g_publisherTable)
      client->AddPublisher(publisher);
    m_server->AddClient(client);
    Erase(g_pendingClients, client);
  }
  // Told after the lock is released, and only for accepted connections.
  if (client->IsAccepted())
    client->NotifyPublishers(CKelvanorClient::kConnected);
  GetWebLinkServices().RefreshConnectionManager();
  return true;
}

void CExtInterface::DropConnection(CKelvanorClient *client) {
  // Declared before the lock guard because locals are destroyed in reverse order: the guard goes
  // first, then the redraws.
  CDeferredRedraws redraws; // posted once the lock is released
  std::lock_guard lock(g_weblinkLock);
  {
    // Waits for a FlushAllClients under way on another thread. Once the client is off the list no
    // later flush can reach it, so it can be deleted below.
    std::lock_guard list(g_clientListLock);
    Erase(g_connectedClients, client);
  }
  Erase(g_pendingClients, client);
  // A connection that never came up failed its connect; the publishers
  // that wait for it are told so and let go of it.
  client->NotifyPublishers(client->WasConnected() && !client->HasConnectFailed()
                               ? CKelvanorClient::kDisconnected
                               : CKelvanorClient::kConnectFailed);
  client->Shutdown();
  m_pacer.Forget(client);
  // Read now, since the client no longer exists when the answer is needed.
  const bool large = client->HasHeldLargeStore();
  delete client;
  // The stores of a peer that did not read go back to the system, not only
  // to the allocator (which would keep them for the life of the program).
  if (large)
    ::malloc_trim(0);
}

// Concerns only connections that were accepted, not those this side opened. The limit itself
// already counts as overdue.
bool CExtInterface::IsGreetingOverdue(const CKelvanorClient *client) const {
  return client->IsAccepted() && !client->HasAnswered() &&
         client->GetAgeMs() >= int64_t(m_greetingMs.load());
}

bool CExtInterface::HearOut(CKelvanorClient *client) {
  // The GUI thread may have been busy while the peer answered: its answer
  // is read before it is judged.
  if (!client->HasAnswered() && !client->IsLost() && !client->IsFlooding() &&
      client->HasUnreadBytes())
    client->OnSocketReadable();
  // Tested again because the read above may have brought the answer, or shown the peer to be lost
  // or flooding.
  return client->HasAnswered() && !client->IsLost() && !client->IsFlooding();
}

// Collects first and drops afterwards, since dropping changes the list being walked. Pending
// connections are not looked at. Returns how many were dropped.
int CExtInterface::ReapClosedPeers() {
  std::vector<CKelvanorClient *> gone;
  {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      if (client->IsLost() || client->HasPeerClosed())
        gone.push_back(client);
  }
  for (CKelvanorClient *client : gone) {
    client->MarkLost();
    DropConnection(client);
  }
  if (!gone.empty())
    GetWebLinkServices().RefreshConnectionManager();
  return int(gone.size());
}

// Frees at most one slot. With silent peers created at 100, 250 and 400 ms, if the first turns out
// to have an unread answer it stays, the second is dropped, and the third is not examined. Returns
// false when no peer could be dropped.
bool CExtInterface::EvictSilentPeer() {
  std::vector<CKelvanorClient *> silent;
  {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      if (client->IsAccepted() && !client->HasAnswered())
        silent.push_back(client);
  }
  // Oldest first. Connections are only deleted on this thread, so they stay
  // while their unread bytes are read.
  std::stable_sort(silent.begin(), silent.end(),
                   [](const CKelvanorClient *a, const CKelvanorClient *b) {
                     return a->GetCreatedMs() < b->GetCreatedMs();
                   });
  for (CKelvanorClient *client : silent) {
    if (HearOut(client))
      continue; // it speaks the protocol: it keeps its slot
    // Marked as closed by this side only when the peer is neither lost nor flooding; those keep
    // the state they already have.
    if (!client->IsLost() && !client->IsFlooding())
      client->MarkClosedHere();
    RemoveConnection(client);
    return true;
  }
  return false;
}

int CExtInterface::CountAcceptedClients() const {
  std::lock_guard lock(g_weblinkLock);
  return int(std::count_if(g_connectedClients.begin(), g_connectedClients.end(),
                           [](const CKelvanorClient *client) { return client->IsAccepted(); }));
}

// For a single connection. Callers that drop several use DropConnection and refresh the connection
// manager once at the end.
void CExtInterface::RemoveConnection(CKelvanorClient *client) {
  DropConnection(client);
  GetWebLinkServices().RefreshConnectionManager();
}

//===----------------------------------------------------------------------===//
// Work due on the GUI thread
//===----------------------------------------------------------------------===//

void CExtInterface::Wake() {
  if (m_wakeFd < 0)
    return;
  const uint64_t one = 1;
  // The result can be ignored: a write that fails because the counter is full leaves the
  // descriptor readable, so the wake still arrives.
  [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void CExtInterface::WakeSweep() {
  // Set before the event, so that the worker finds the request when it wakes.
  m_sweepAsked = true;
  m_wakeEvent.Set();
}

void CExtInterface::OnSocketReadable() {
  uint64_t count = 0;
  // Takes the whole count and resets it to zero, so several wakes since the last read lead to one
  // ProcessDue.
  [[maybe_unused]] ssize_t read = ::read(m_wakeFd, &count, sizeof count);
  ProcessDue();
}

void CExtInterface::ProcessDue() {
  std::vector<CKelvanorClient *> gone;
  std::vector<CKelvanorClient *> overdue;
  {
    std::lock_guard lock(g_weblinkLock);
    ISocketNotifierHost *host = GetSocketNotifierHost();
    for (CKelvanorClient *client : g_pendingClients)
      if (client->HasConnectFailed())
        gone.push_back(client);
    for (CKelvanorClient *client : g_connectedClients) {
      if (client->IsLost() || client->HasConnectFailed() || client->IsFlooding()) {
        gone.push_back(client);
        continue;
      }
      if (IsGreetingOverdue(client)) {
        overdue.push_back(client);
        continue;
      }
      // Asked for only while sending is blocked. A socket with room is writable nearly all the
      // time and would notify without pause.
      if (host && client->GetSocket() >= 0)
        host->SetWriteInterest(client->GetSocket(), client->IsSendBlocked());
      // Another thread's flush may have emptied a full ring meanwhile: a
      // listing that waits for room goes on.
      if (!client->IsSendBlocked())
        m_server->OnReadyToSend(client);
    }
  }
  // Read outside the WebLink lock: the server takes its own lock first.
  for (CKelvanorClient *client : overdue) {
    if (HearOut(client))
      continue;
    if (!client->IsLost() && !client->IsFlooding())
      client->MarkClosedHere();
    gone.push_back(client);
  }
  for (CKelvanorClient *client : gone)
    DropConnection(client);
  if (!gone.empty())
    GetWebLinkServices().RefreshConnectionManager();
  // After the drops, so that deleted connections take no part in the sweep. The exchange clears
  // the request, and several made since the last round become one sweep.
  if (m_sweepDue.exchange(false))
    SweepTimeouts();
}

void CExtInterface::SweepTimeouts() {
  CDeferredRedraws redraws; // posted once the lock is released
  std::lock_guard lock(g_weblinkLock);
  for (CKelvanorClient *client : g_connectedClients)
    client->NotifyPublishers(CKelvanorClient::kCheckTimeouts);
}

//===----------------------------------------------------------------------===//
// Free operations
//===----------------------------------------------------------------------===//

CKelvanorClient *FindConnection(const CHostAddress &host) {
  // The lock ends with this call, so a caller that goes on using the result holds it around both,
  // as ConnectClient and DisconnectHost do.
  std::lock_guard lock(g_weblinkLock);
  for (auto *list : {&g_connectedClients, &g_pendingClients})
    for (CKelvanorClient *client : *list)
      if (client->GetAddress().IsEqual(host))
        return client;
  return nullptr;
}

CKelvanorClient *ConnectClient(const CHostAddress &host, CPublisher *publisher) {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  if (!extInterface || g_weblinkInactive.load())
    return nullptr;
  // Held from the search to the registration, so two callers cannot both open a connection to the
  // same host.
  std::lock_guard lock(g_weblinkLock);
  if (CKelvanorClient *client = FindConnection(host)) {
    client->AddPublisher(publisher);
    return client;
  }

  // Owned here until Connect succeeds; a failed connect destroys the client before any list or
  // publisher knows it.
  auto client = std::make_unique<CKelvanorClient>(extInterface, host);
  if (!client->Connect())
    return nullptr;
  CKelvanorClient *created = client.release();
  created->AddPublisher(publisher);
  CPublisher &server = extInterface->GetServer();
  if (publisher != &server)
    server.AddClient(created);
  if (created->IsConnected()) {
    // Connected at once: registered and told like a completed connect.
    g_pendingClients.push_back(created);
    created->OnConnect(0);
  } else {
    g_pendingClients.push_back(created);
  }
  GetWebLinkServices().RefreshConnectionManager();
  return created;
}

void DisconnectHost(const CHostAddress &host) {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  if (!extInterface)
    return;
  std::lock_guard lock(g_weblinkLock);
  if (CKelvanorClient *client = FindConnection(host)) {
    client->MarkClosedHere();
    extInterface->RemoveConnection(client);
  }
}

// True switches Nagle's algorithm on, so the sockets get the opposite value. The setting is stored
// for connections added later, and those already connected change at once.
void SetTcpNoDelay(bool nagle) {
  std::lock_guard lock(g_weblinkLock);
  g_nagleEnabled = nagle;
  for (CKelvanorClient *client : g_connectedClients)
    client->SetNoDelay(!nagle);
}

void FlushAllClients() {
  // Only the list lock, so a flush does not wait for longer work under g_weblinkLock. What runs
  // inside this loop must not take g_weblinkLock: that would reverse the lock order and could
  // deadlock with DropConnection.
  std::lock_guard list(g_clientListLock);
  for (CKelvanorClient *client : g_connectedClients)
    client->FlushUnlessServed();
}

bool HasConnectedClients() {
  // Pending connections do not count.
  std::lock_guard list(g_clientListLock);
  return !g_connectedClients.empty();
}
