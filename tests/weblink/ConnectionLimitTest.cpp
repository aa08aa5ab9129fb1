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
#include "weblink/KelvanorServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <random>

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

/// Starts a non-blocking loopback connection to \p port; -1 on failure.
int StartConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Whether the connect of the non-blocking socket \p fd has completed.
bool IsConnectDone(int fd) {
  pollfd watch{fd, POLLOUT, 0};
  if (::poll(&watch, 1, 0) != 1)
    return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

/// The frame of \p body.
std::vector<uint8_t> FrameOf(const std::vector<uint8_t> &body) {
  std::vector<uint8_t> frame;
  DleAppendFrame(body.data(), body.size(), frame);
  return frame;
}

/// A loopback peer of the test: its socket, the bytes it has received and
/// the types of the server-channel messages among them.
struct SFloodPeer {
  explicit SFloodPeer(int socket) : fd(socket) {}

  int fd = -1;
  size_t received = 0;
  std::vector<uint8_t> serverTypes;
  CDleFrameParser parser{kMaxBody};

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
      size_t position = 0;
      while (parser.FeedUntilFrame(buffer, size_t(n), &position))
        if (parser.GetBody().size() >= 2 && parser.GetBody()[0] == WL_KIND_SERVER)
          serverTypes.push_back(parser.GetBody()[1]);
    }
  }
  /// Whether a server-channel message of \p type has arrived.
  bool Got(uint8_t type) const {
    return std::find(serverTypes.begin(), serverTypes.end(), type) != serverTypes.end();
  }
  /// Sends \p bytes as far as the socket takes them now. \returns false
  /// when the connection is gone.
  bool SendSome(const std::vector<uint8_t> &bytes) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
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
    m_peers.push_back(SFloodPeer(fd));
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
      m_peers.push_back(SFloodPeer(fd));
      ASSERT_TRUE(PumpUntil([&] { return RegisteredCount() == size_t(i + 1); }));
    }
  }
  /// Whether every registered connection is at least \p ms old.
  static bool AllOlderThan(int64_t ms) {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      if (client->GetAgeMs() < ms)
        return false;
    return true;
  }
  /// Pumps until every registered connection is at least \p ms old.
  bool PumpUntilOlderThan(int64_t ms) {
    return PumpUntil([ms] { return AllOlderThan(ms); });
  }
  /// Connects, asks for the server's name and pumps until the answer came
  /// or the server closed the connection. \returns whether it was served.
  bool ServedWithin(int port, int timeoutMs) {
    const int fd = ConnectLoopback(port);
    if (fd < 0)
      return false;
    m_peers.push_back(SFloodPeer(fd));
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

  /// Sends the answers to the greeting (the peer's name and capabilities)
  /// on \p fd.
  static void AnswerGreeting(int fd) {
    std::vector<uint8_t> bytes = FrameOf({WL_KIND_SERVER, WL_NAME, 'p', 0});
    const std::vector<uint8_t> caps = FrameOf({WL_KIND_SERVER, WL_CAPS, 0xFF, 0x01, 0, 0});
    bytes.insert(bytes.end(), caps.begin(), caps.end());
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  /// Whether every registered connection has answered the greeting.
  static bool AllAnswered() {
    std::lock_guard lock(g_weblinkLock);
    return std::all_of(g_connectedClients.begin(), g_connectedClients.end(),
                       [](const CKelvanorClient *client) { return client->HasAnswered(); });
  }

  CRefusalCounter m_refusals;
  IWebLinkServices *m_previous = nullptr;
  std::vector<SFloodPeer> m_peers;
};

// 64 peers connect at once, as one program that opens all its connections
// before it speaks, and then each answers the greeting and asks for the
// server's name: the burst is taken without a stall, every peer is answered
// and none is closed.
TEST_F(ConnectionLimitTest, SixtyFourPeersThatConnectAtOnceAndThenSpeakAreAllServed) {
  m_interface->SetGreetingTimeout(2000);
  const int port = m_interface->GetListeningPort();
  for (int i = 0; i < kDefaultMaxAcceptedConnections; ++i) {
    const int fd = StartConnectLoopback(port);
    ASSERT_GE(fd, 0);
    m_peers.push_back(SFloodPeer(fd));
  }
  // On loopback the connects take milliseconds; a connect the listening
  // socket's queue had no room for is resent by the kernel a second later.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return RegisteredCount() == size_t(kDefaultMaxAcceptedConnections) &&
               std::all_of(m_peers.begin(), m_peers.end(),
                           [](const SFloodPeer &peer) { return IsConnectDone(peer.fd); });
      },
      1500))
      << RegisteredCount() << " of " << kDefaultMaxAcceptedConnections << " connections taken";
  for (SFloodPeer &peer : m_peers) {
    AnswerGreeting(peer.fd);
    SendNameRequest(peer.fd);
  }
  int closed = 0;
  EXPECT_TRUE(PumpUntil(
      [&] {
        closed = 0;
        bool allAnswered = true;
        for (SFloodPeer &peer : m_peers) {
          closed += peer.ReadClosed() ? 1 : 0;
          allAnswered &= peer.Got(WL_NAME);
        }
        return allAnswered || closed > 0;
      },
      5000));
  EXPECT_EQ(closed, 0);
  for (const SFloodPeer &peer : m_peers)
    EXPECT_TRUE(peer.Got(WL_REQ_NAME) && peer.Got(WL_REQ_CAPS) && peer.Got(WL_NAME));
  EXPECT_EQ(RegisteredCount(), size_t(kDefaultMaxAcceptedConnections));
  EXPECT_TRUE(AllAnswered());
  EXPECT_EQ(m_refusals.m_count, 0);
}

// A real peer that comes 0.2 s after 64 connections that never speak, long
// before any of them runs out of its greeting time, is greeted: a
// connection that has not answered gives way whatever its age.
TEST_F(ConnectionLimitTest, ARealPeerRightAfterSixtyFourSilentConnectionsIsGreeted) {
  const int port = m_interface->GetListeningPort();
  OpenSilentPeers(port, kDefaultMaxAcceptedConnections);
  ASSERT_TRUE(PumpUntilOlderThan(200));
  ASSERT_TRUE(ServedWithin(port, 3000));
  SFloodPeer &real = m_peers.back();
  EXPECT_TRUE(PumpUntil(
      [&] { return real.ReadClosed() || (real.Got(WL_REQ_NAME) && real.Got(WL_NAME)); }, 3000));
  EXPECT_FALSE(real.ReadClosed());
  EXPECT_EQ(m_refusals.m_count, 0);
  EXPECT_EQ(RegisteredCount(), size_t(kDefaultMaxAcceptedConnections));
}

// The program was busy (a long operation on the GUI thread) while peers
// answered the greeting: their answers wait unread when it looks at the
// connections again, and they are read before any peer is judged silent.
TEST_F(ConnectionLimitTest, AnswersThatWaitUnreadAreHeardBeforeAPeerIsJudgedSilent) {
  m_interface->SetGreetingTimeout(100);
  g_maxAcceptedConnections.store(2);
  const int port = m_interface->GetListeningPort();
  OpenSilentPeers(port, 2);
  for (SFloodPeer &peer : m_peers)
    AnswerGreeting(peer.fd);
  // Nothing is pumped meanwhile: the answers stay in the sockets.
  while (!AllOlderThan(100)) {
  }
  // At the limit a newcomer arrives, and the look at the connections comes
  // before their sockets are read.
  const int newcomer = ConnectLoopback(port);
  ASSERT_GE(newcomer, 0);
  m_peers.push_back(SFloodPeer(newcomer));
  m_interface->ProcessDue();
  EXPECT_EQ(RegisteredCount(), 2u) << "a peer that had answered was closed";
  EXPECT_TRUE(PumpUntil([&] { return m_peers.back().ReadClosed(); }, 3000))
      << "the newcomer was taken in place of a peer that had answered";
  EXPECT_FALSE(m_peers[0].ReadClosed());
  EXPECT_FALSE(m_peers[1].ReadClosed());
  EXPECT_TRUE(AllAnswered());
}

// A peer that answered the greeting and then sends bytes that make no
// frame the protocol takes is closed within a few seconds, with one notice,
// and the instance goes on serving others.
TEST_F(ConnectionLimitTest, GarbageAfterTheGreetingClosesTheConnectionWithOneNotice) {
  std::mt19937 random(104);
  std::vector<uint8_t> randomBytes(64 * 1024);
  for (uint8_t &byte : randomBytes)
    byte = uint8_t(random());
  std::vector<uint8_t> oversize;
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> frame = FrameOf(std::vector<uint8_t>(kMaxBody + 50, 0x41));
    oversize.insert(oversize.end(), frame.begin(), frame.end());
  }
  std::vector<uint8_t> endless = {kDle, kStx};
  endless.resize(1 << 20, 0x41); // and DLE ETX never comes
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    bool repeated;
  } cases[] = {
      {"random bytes", randomBytes, true},
      {"zero bytes", std::vector<uint8_t>(64 * 1024, 0), true},
      {"frames longer than the largest one", oversize, true},
      {"a frame that never ends", endless, false},
  };
  m_interface->GetServer().SetOwner(&m_owner);
  const int port = m_interface->GetListeningPort();
  for (const auto &c : cases) {
    m_notices.clear();
    ASSERT_TRUE(ServedWithin(port, 3000)) << c.what;
    AnswerGreeting(m_peers.back().fd);
    ASSERT_TRUE(PumpUntil([] { return RegisteredCount() == 1 && AllAnswered(); }, 3000)) << c.what;
    SFloodPeer &peer = m_peers.back();
    size_t offset = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool closed = PumpUntil(
        [&] {
          if (offset < c.bytes.size() || c.repeated) {
            const size_t at = offset % c.bytes.size();
            const ssize_t n = ::send(peer.fd, c.bytes.data() + at, c.bytes.size() - at,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
              offset += size_t(n);
          }
          return peer.ReadClosed();
        },
        5000);
    ASSERT_TRUE(closed) << c.what << ": still open after " << offset << " bytes";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;
    ASSERT_TRUE(PumpUntil([] { return RegisteredCount() == 0; }, 2000)) << c.what;
    std::vector<int> notices;
    std::copy_if(m_notices.begin(), m_notices.end(), std::back_inserter(notices),
                 [](int code) { return code != WL_NOTIFY_RECEIVED; });
    EXPECT_EQ(notices, std::vector<int>{WL_NOTIFY_GARBAGE}) << c.what;
    // Responsive: the next peer is served at once.
    ASSERT_TRUE(ServedWithin(port, 1000)) << c.what;
    ::close(m_peers.back().fd);
    m_peers.pop_back();
    ASSERT_TRUE(PumpUntil([] { return RegisteredCount() == 0; }, 2000)) << c.what;
  }
  m_interface->GetServer().SetOwner(nullptr);
}

// One frame too long is dropped (as is what came before the first frame)
// and the frames after it are read: the connection stays.
TEST_F(ConnectionLimitTest, OneFrameTooLongIsDroppedAndTheConnectionStays) {
  const int port = m_interface->GetListeningPort();
  ASSERT_TRUE(ServedWithin(port, 3000));
  SFloodPeer &peer = m_peers.back();
  std::vector<uint8_t> bytes = FrameOf(std::vector<uint8_t>(kMaxBody + 1, 0x41));
  const std::vector<uint8_t> request = FrameOf({WL_KIND_SERVER, WL_REQ_CAPS});
  bytes.insert(bytes.end(), request.begin(), request.end());
  ASSERT_EQ(::send(peer.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  EXPECT_TRUE(PumpUntil([&] { return peer.ReadClosed() || peer.Got(WL_CAPS); }, 3000));
  EXPECT_TRUE(peer.Got(WL_CAPS));
  EXPECT_FALSE(peer.ReadClosed());
  EXPECT_EQ(RegisteredCount(), 1u);
}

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
    m_peers.push_back(SFloodPeer(fd));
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
