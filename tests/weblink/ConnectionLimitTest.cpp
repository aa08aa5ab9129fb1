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

  CRefusalCounter m_refusals;
  IWebLinkServices *m_previous = nullptr;
  std::vector<SFloodPeer> m_peers;
};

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
