//===- ConnectionLimitTest.cpp - How many peers a server holds ------------===//
//
// A flood of loopback connections: the server keeps at most its limit of
// accepted connections, closes the others at once, tells the program of the
// first refusal of the burst only, and its connections hold no large
// buffers.
//
//===----------------------------------------------------------------------===//

#include "WebLinkFixture.h"

#include "weblink/KelvanorClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

using namespace weblink;

namespace {

/// Counts the refusals the program is told of.
class CRefusalCounter final : public IWebLinkServices {
public:
  void OnConnectionRefused(const std::string &ipAddress, int port, int limit) override {
    ++m_count;
    m_ipAddress = ipAddress;
    m_port = port;
    m_limit = limit;
  }
  int m_count = 0;
  std::string m_ipAddress;
  int m_port = 0;
  int m_limit = 0;
};

/// The resident size of this process in bytes (0 when unknown).
size_t ResidentBytes() {
  std::FILE *file = std::fopen("/proc/self/statm", "r");
  if (!file)
    return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  return read == 2 ? size_t(resident) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

/// A blocking loopback connection to \p port; -1 on failure.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// A loopback peer of the test: its socket and the bytes it has received.
struct SFloodPeer {
  int fd = -1;
  size_t received = 0;

  /// Reads what has arrived. \returns whether the server closed the
  /// connection.
  bool ReadClosed() {
    uint8_t buffer[512];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0)
        return true;
      if (n < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
      received += size_t(n);
    }
  }
};

size_t RegisteredCount() {
  std::lock_guard lock(g_weblinkLock);
  return g_connectedClients.size();
}

class ConnectionLimitTest : public CWebLinkTest {
protected:
  void SetUp() override {
    CWebLinkTest::SetUp();
    m_previous = SetWebLinkServices(&m_refusals);
  }
  void TearDown() override {
    for (SFloodPeer &peer : m_peers)
      ::close(peer.fd);
    CWebLinkTest::TearDown();
    SetWebLinkServices(m_previous);
    g_maxAcceptedConnections.store(kDefaultMaxAcceptedConnections);
  }

  /// Opens a connection that asks for the server's name, and pumps until
  /// the server registered it or closed it. \returns whether it was
  /// registered.
  bool OpenPeer(int port) {
    const size_t before = RegisteredCount();
    const int fd = ConnectLoopback(port);
    EXPECT_GE(fd, 0);
    if (fd < 0)
      return false;
    m_peers.push_back(SFloodPeer{fd, 0});
    SFloodPeer &peer = m_peers.back();
    std::vector<uint8_t> frame;
    const uint8_t request[] = {WL_KIND_SERVER, WL_REQ_NAME};
    DleAppendFrame(request, sizeof request, frame);
    EXPECT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    bool closed = false;
    EXPECT_TRUE(PumpUntil([&] {
      closed = peer.ReadClosed();
      return closed || RegisteredCount() > before;
    })) << "connection " << m_peers.size();
    return !closed && RegisteredCount() > before;
  }

  /// Opens \p count connections that say nothing, and pumps until the
  /// server has registered them all.
  void OpenSilentPeers(int port, int count) {
    // One by one: the listening socket's backlog is short.
    for (int i = 0; i < count; ++i) {
      const int fd = ConnectLoopback(port);
      ASSERT_GE(fd, 0);
      m_peers.push_back(SFloodPeer{fd, 0});
      ASSERT_TRUE(PumpUntil([&] { return RegisteredCount() == size_t(i + 1); }));
    }
  }
  /// Pumps until every registered connection is at least \p ms old.
  bool PumpUntilOlderThan(int64_t ms) {
    return PumpUntil([ms] {
      std::lock_guard lock(g_weblinkLock);
      for (CKelvanorClient *client : g_connectedClients)
        if (client->GetAgeMs() < ms)
          return false;
      return true;
    });
  }
  /// Connects, asks for the server's name and pumps until the answer came
  /// or the server closed the connection. \returns whether it was served.
  bool ServedWithin(int port, int timeoutMs) {
    const int fd = ConnectLoopback(port);
    if (fd < 0)
      return false;
    m_peers.push_back(SFloodPeer{fd, 0});
    SendNameRequest(fd);
    bool closed = false;
    const size_t index = m_peers.size() - 1;
    PumpUntil(
        [&] {
          closed = m_peers[index].ReadClosed();
          return closed || m_peers[index].received > 0;
        },
        timeoutMs);
    return !closed && m_peers[index].received > 0;
  }
  static void SendNameRequest(int fd) {
    std::vector<uint8_t> frame;
    const uint8_t request[] = {WL_KIND_SERVER, WL_REQ_NAME};
    DleAppendFrame(request, sizeof request, frame);
    EXPECT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
  }

  CRefusalCounter m_refusals;
  IWebLinkServices *m_previous = nullptr;
  std::vector<SFloodPeer> m_peers;
};

// 64 connections that never speak hold every slot: a real peer that comes
// then is served at once, as the oldest silent one gives way.
TEST_F(ConnectionLimitTest, SilentConnectionsGiveWayToARealPeer) {
  m_interface->SetGreetingTimeout(300);
  const int port = m_interface->GetListeningPort();
  OpenSilentPeers(port, kDefaultMaxAcceptedConnections);
  ASSERT_TRUE(PumpUntilOlderThan(300 / 5));
  EXPECT_TRUE(ServedWithin(port, 3000));
  EXPECT_EQ(m_refusals.m_count, 0);
}

// The same at the program's own greeting time (5 s): within a few seconds.
TEST_F(ConnectionLimitTest, SilentConnectionsGiveWayAtTheRealGreetingTime) {
  const int port = m_interface->GetListeningPort();
  const auto start = std::chrono::steady_clock::now();
  OpenSilentPeers(port, kDefaultMaxAcceptedConnections);
  ASSERT_TRUE(PumpUntilOlderThan(kGreetingTimeoutMs / 5));
  EXPECT_TRUE(ServedWithin(port, 3000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A connection that has not answered the greeting in time is closed, as is
// one that sends garbage, with or without frames; one that speaks stays.
TEST_F(ConnectionLimitTest, SilentAndGarbageConnectionsAreClosedAfterTheGreetingTime) {
  m_interface->SetGreetingTimeout(300);
  const int port = m_interface->GetListeningPort();
  std::vector<uint8_t> garbageFrames;
  for (uint8_t kind : {uint8_t(7), uint8_t(0x55)}) {
    const uint8_t body[] = {kind, 1, 2, 3, 4, 5, 6};
    DleAppendFrame(body, sizeof body, garbageFrames);
  }
  const std::vector<uint8_t> sent[] = {{}, {0x41, 0x42, 0x00, 0xFF, 0x13}, garbageFrames};
  for (const std::vector<uint8_t> &bytes : sent) {
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    if (!bytes.empty()) {
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    m_peers.push_back(SFloodPeer{fd, 0});
  }
  ASSERT_TRUE(ServedWithin(port, 3000));
  auto closed = [&](size_t i) { return m_peers[i].ReadClosed(); };
  EXPECT_TRUE(PumpUntil([&] { return closed(0) && closed(1) && closed(2); }, 5000));
  EXPECT_FALSE(closed(3)) << "the peer that spoke was closed";
  EXPECT_EQ(RegisteredCount(), 1u);
}

// A peer that speaks and then keeps sending frames the protocol drops is
// closed.
TEST_F(ConnectionLimitTest, AFloodOfDroppedFramesIsClosed) {
  const int port = m_interface->GetListeningPort();
  ASSERT_TRUE(ServedWithin(port, 3000));
  std::vector<uint8_t> flood;
  for (unsigned i = 0; i < 2 * kMaxDroppedFramesInRow; ++i) {
    const uint8_t body[] = {WL_KIND_EXTERN, 0x33, 0x22, 0x11, 0x7F, WL_REQ_SUBSCRIBE};
    DleAppendFrame(body, sizeof body, flood);
  }
  const int fd = m_peers.back().fd;
  ASSERT_EQ(::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), ssize_t(flood.size()));
  EXPECT_TRUE(PumpUntil([&] { return m_peers.back().ReadClosed(); }, 5000));
  EXPECT_TRUE(PumpUntil([] { return RegisteredCount() == 0; }, 2000));
}

// A peer of this program that the server refuses at its limit is told so,
// and reports the refusal rather than a lost connection.
TEST_F(ConnectionLimitTest, ARefusedPeerOfThisProgramIsToldTheLimitIsReached) {
  g_maxAcceptedConnections.store(1);
  const int port = m_interface->GetListeningPort();
  ASSERT_TRUE(OpenPeer(port));
  ASSERT_TRUE(PumpUntil([] {
    std::lock_guard lock(g_weblinkLock);
    return g_connectedClients.size() == 1 && g_connectedClients[0]->HasAnswered();
  }));
  // This instance's own external neuron connects to its listening socket.
  CNeuron *external = AddExternal(port, 77);
  Analyse();
  ASSERT_NE(ExtPublisher(external), nullptr);
  ExtPublisher(external)->SetOwner(&m_owner);
  auto count = [this](int code) { return std::count(m_notices.begin(), m_notices.end(), code); };
  ASSERT_TRUE(PumpUntil([&] { return count(WL_NOTIFY_REFUSED) == 1; }, 5000));
  EXPECT_EQ(count(WL_NOTIFY_LOST), 0);
  CHostAddress host;
  EXPECT_TRUE(ExtPublisher(external)->TakeLostHost(host));
  EXPECT_EQ(host.m_port, port);
}

// 64 peers close, and one connects at once, before the server has noticed
// the closes: the closed ones are reaped and it is served.
TEST_F(ConnectionLimitTest, APeerThatComesRightAfterSixtyFourLeftIsServed) {
  const int port = m_interface->GetListeningPort();
  for (int i = 0; i < kDefaultMaxAcceptedConnections; ++i)
    ASSERT_TRUE(OpenPeer(port));
  for (SFloodPeer &peer : m_peers)
    ::close(peer.fd);
  m_peers.clear();
  EXPECT_TRUE(ServedWithin(port, 3000));
  EXPECT_EQ(m_refusals.m_count, 0);
}

TEST_F(ConnectionLimitTest, TwoHundredPeersStayWithinTheLimitAndTheMemory) {
  const int port = m_interface->GetListeningPort();
  ASSERT_GT(port, 0);
  int registered = 0;
  for (int i = 0; i < 200; ++i)
    registered += OpenPeer(port) ? 1 : 0;
  EXPECT_EQ(registered, kDefaultMaxAcceptedConnections);
  EXPECT_EQ(RegisteredCount(), size_t(kDefaultMaxAcceptedConnections));
  // Every registered peer is served: it gets the server's requests and the
  // answer to its own.
  EXPECT_TRUE(PumpUntil([&] {
    for (size_t i = 0; i < size_t(kDefaultMaxAcceptedConnections); ++i) {
      m_peers[i].ReadClosed();
      if (m_peers[i].received == 0)
        return false;
    }
    return true;
  }));
  // One notice for the burst of 136 refusals.
  EXPECT_EQ(m_refusals.m_count, 1);
  EXPECT_EQ(m_refusals.m_ipAddress, "127.0.0.1");
  EXPECT_EQ(m_refusals.m_limit, kDefaultMaxAcceptedConnections);
  const size_t resident = ResidentBytes();
  EXPECT_LT(resident, size_t(150) << 20) << resident / (1 << 20) << " MB resident";
}

TEST_F(ConnectionLimitTest, AClosedPeerMakesRoomForTheNext) {
  g_maxAcceptedConnections.store(2);
  const int port = m_interface->GetListeningPort();
  EXPECT_TRUE(OpenPeer(port));
  EXPECT_TRUE(OpenPeer(port));
  EXPECT_FALSE(OpenPeer(port));
  ::close(m_peers.front().fd);
  m_peers.erase(m_peers.begin());
  ASSERT_TRUE(PumpUntil([] { return RegisteredCount() == 1; }));
  EXPECT_TRUE(OpenPeer(port));
  EXPECT_FALSE(OpenPeer(port));
  EXPECT_EQ(m_refusals.m_count, 1) << "both refusals belong to one burst";
}

} // namespace
