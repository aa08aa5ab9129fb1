//===- NamedPipeServerTest.cpp - Tests of the debugger link's socket server ===//
//
// A server in a runtime folder of the test's own (XDG_RUNTIME_DIR), with
// plain sockets as its clients.
//
//===----------------------------------------------------------------------===//

#include "debuglink/NamedPipeServer.h"

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/LinkTestSupport.h"
#include "support/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace linktest;
namespace fs = std::filesystem;

/// Connects a plain socket to \p path; -1 when refused.
int ConnectTo(const std::string &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// The debugger program's first message: direction 1, RDC_HELLO.
const Bytes kHello = {0x01, 0x00, 0x00, 0x00};

class NamedPipeServerTest : public ::testing::Test {
protected:
  NamedPipeServerTest() {
    m_server.SetPipeName("TestPipe");
    m_server.m_linkStateEvent = &m_stateEvent;
    m_server.m_dataEvent = &m_dataEvent;
  }
  std::string SocketPath() const { return (m_runtime.Path() / "TestPipe").string(); }

  CRuntimeFolder m_runtime;
  CEvent m_stateEvent{CEvent::autoReset};
  CEvent m_dataEvent{CEvent::autoReset};
  CNamedPipeServer m_server;
};

TEST(DebuggerPipePathTest, TheRuntimeFolderIsUsedOnlyWhenItIsPrivate) {
  CRuntimeFolder runtime;
  EXPECT_EQ(GetDebuggerPipePath(kDebuggerPipeName), (runtime.Path() / kDebuggerPipeName).string());
  EXPECT_EQ(GetDebuggerPipeLockPath("/x/y"), "/x/y.lock");

  const std::string fallback = "/tmp/kelvanor-" + std::to_string(::geteuid());
  ::chmod(runtime.Path().c_str(), 0777); // others may write: not used
  EXPECT_EQ(GetDebuggerPipeFolder(), fallback);
  ::chmod(runtime.Path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(GetDebuggerPipeFolder(), fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(GetDebuggerPipeFolder(), fallback);
}

TEST(DebuggerPipePathTest, AFolderOfSomeoneElseOrALinkIsNotPrepared) {
  CRuntimeFolder runtime;
  const fs::path fresh = runtime.Path() / "fresh";
  EXPECT_TRUE(PrepareDebuggerPipeFolder(fresh.string()));
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const fs::path open = runtime.Path() / "open";
  fs::create_directories(open);
  ::chmod(open.c_str(), 0777);
  EXPECT_FALSE(PrepareDebuggerPipeFolder(open.string()));

  const fs::path link = runtime.Path() / "link";
  fs::create_directory_symlink(fresh, link);
  EXPECT_FALSE(PrepareDebuggerPipeFolder(link.string()));
  EXPECT_FALSE(PrepareDebuggerPipeFolder(""));
}

TEST_F(NamedPipeServerTest, OpenListensOnAPrivateSocketAndClosePromptlyRemovesIt) {
  ASSERT_TRUE(m_server.Open());
  EXPECT_EQ(m_server.GetState(), CNamedPipeServer::NPS_LISTENING);
  EXPECT_FALSE(m_server.IsConnected());
  struct stat info {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(m_server.Write(Bytes(10, 1), 0, 10), 0u) << "no client";

  const auto start = std::chrono::steady_clock::now();
  m_server.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(m_server.GetState(), CNamedPipeServer::NPS_NONE);
  EXPECT_FALSE(fs::exists(SocketPath()));
  EXPECT_FALSE(m_stateEvent.Wait(0)) << "no client, no state change";
}

// The name belongs to one server: a second one's Open fails and leaves the
// first one's socket working; a socket file left behind by an ended program
// is replaced by the next owner.
TEST_F(NamedPipeServerTest, OneOwnerPerNameAndOnlyTheOwnerReplacesAStaleSocket) {
  // A stale socket file nobody listens on.
  {
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(stale);
  }
  ASSERT_TRUE(m_server.Open());

  CNamedPipeServer second;
  second.SetPipeName("TestPipe");
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(second.GetState(), CNamedPipeServer::NPS_NONE);
  EXPECT_FALSE(second.IsConnected());

  const int client = ConnectTo(SocketPath());
  ASSERT_GE(client, 0) << "the first server's socket still works";
  EXPECT_TRUE(m_stateEvent.Wait(2000));
  EXPECT_TRUE(m_server.IsConnected());
  ::close(client);

  m_server.Close();
  EXPECT_TRUE(second.Open()) << "the name is free again";
  second.Close();
}

// A client connects: one state event, bytes flow both ways. It leaves: one
// state event, back to listening, and the next client gets in. While one is
// connected a second client is refused.
TEST_F(NamedPipeServerTest, OneClientAtATimeWithOneStateEventPerConnectAndDisconnect) {
  ASSERT_TRUE(m_server.Open());
  const int first = ConnectTo(SocketPath());
  ASSERT_GE(first, 0);
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  EXPECT_EQ(m_server.GetState(), CNamedPipeServer::NPS_CONNECTED);
  EXPECT_FALSE(m_stateEvent.Wait(100)) << "one event per connect";

  EXPECT_EQ(ConnectTo(SocketPath()), -1) << "a second client is refused while one is connected";

  const Bytes hello = {'h', 'i'};
  ASSERT_EQ(m_server.Write(hello, 0, 2), 2u);
  uint8_t buffer[8];
  ASSERT_EQ(::recv(first, buffer, sizeof(buffer), 0), 2);
  ASSERT_EQ(::send(first, "abc", 3, 0), 3);
  ASSERT_TRUE(m_dataEvent.Wait(2000));
  ASSERT_TRUE(WaitFor([&] { return m_server.GetBytesAvailable() == 3; }));
  Bytes read;
  read.reserve(16);
  EXPECT_EQ(m_server.Read(read, 16), 3u);
  EXPECT_EQ(read, (Bytes{'a', 'b', 'c'}));

  ::close(first);
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  EXPECT_FALSE(m_server.IsConnected());
  ASSERT_TRUE(WaitFor([&] { return m_server.GetState() == CNamedPipeServer::NPS_LISTENING; }));
  EXPECT_FALSE(m_stateEvent.Wait(100)) << "one event per disconnect";

  int second = -1;
  ASSERT_TRUE(WaitFor([&] { return (second = ConnectTo(SocketPath())) >= 0; }));
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  EXPECT_TRUE(m_server.IsConnected());

  // Closing the server while connected is a disconnection too.
  m_server.Close();
  EXPECT_TRUE(m_stateEvent.Wait(0));
  EXPECT_EQ(::recv(second, buffer, sizeof(buffer), 0), 0) << "the client sees the end";
  ::close(second);
}

// A client that speaks at once finds the server connected when its first
// bytes are taken: the answer to them is not dropped as sent to nobody.
TEST_F(NamedPipeServerTest, TheFirstBytesArriveOnlyOnceConnected) {
  ASSERT_TRUE(m_server.Open());
  int unconnected = 0;
  for (int round = 0; round < 30; ++round) {
    ASSERT_TRUE(WaitFor([&] { return m_server.GetState() == CNamedPipeServer::NPS_LISTENING; }));
    int client = -1;
    ASSERT_TRUE(WaitFor([&] { return (client = ConnectTo(SocketPath())) >= 0; }));
    ASSERT_EQ(::send(client, "q", 1, 0), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_server.GetBytesAvailable() == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(m_server.GetBytesAvailable(), 1u);
    unconnected += m_server.IsConnected() ? 0 : 1;
    Bytes read;
    read.reserve(4);
    m_server.Read(read, 4);
    ::close(client);
    ASSERT_TRUE(WaitFor([&] { return !m_server.IsConnected(); }));
  }
  EXPECT_EQ(unconnected, 0);
}

// A client that connects and sends nothing is dropped when its time is up,
// and the next one connects; one that speaks in time stays.
TEST_F(NamedPipeServerTest, ASilentClientIsDroppedAndTheNextOneConnects) {
  m_server.SetSilentClientTimeout(200);
  ASSERT_TRUE(m_server.Open());
  const int silent = ConnectTo(SocketPath());
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  uint8_t buffer[8];
  EXPECT_EQ(::recv(silent, buffer, sizeof(buffer), 0), 0) << "the server closed the silent client";
  ASSERT_TRUE(m_stateEvent.Wait(2000)) << "its end is a disconnection";
  ::close(silent);

  int speaking = -1;
  ASSERT_TRUE(WaitFor([&] { return (speaking = ConnectTo(SocketPath())) >= 0; }));
  const Bytes hello = Frame(kHello);
  ASSERT_EQ(::send(speaking, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  ASSERT_TRUE(WaitFor([&] { return m_server.GetBytesAvailable() == hello.size(); }));
  // Well past its time it is still connected and served.
  const Bytes answer = {'a'};
  for (int i = 0; i < 3; ++i) {
    pollfd wait = {speaking, POLLIN, 0};
    EXPECT_EQ(::poll(&wait, 1, 200), 0) << "the client that spoke was dropped";
  }
  EXPECT_TRUE(m_server.IsConnected());
  ASSERT_EQ(m_server.Write(answer, 0, 1), 1u);
  ASSERT_EQ(::recv(speaking, buffer, sizeof(buffer), 0), 1);
  ::close(speaking);
}

// A client holds the link only once it has sent a whole valid message of
// the debugger program in its time: a stray byte, a frame cut short, garbage
// in a frame or a message of the main program's direction do not count, and
// the real debugger program, which retries its connect, gets in after it.
TEST_F(NamedPipeServerTest, OnlyAWholeDebuggerMessageHoldsTheLink) {
  m_server.SetSilentClientTimeout(300);
  ASSERT_TRUE(m_server.Open());
  Bytes cut = Frame(kHello);
  cut.pop_back();
  const struct {
    const char *name;
    Bytes sent;
  } cases[] = {
      {"one byte", {'q'}},
      {"a frame cut short", cut},
      {"garbage in a frame", Frame({0x01, 0x00, 0x7F, 0x7F})},
      {"a hello with a byte too many", Frame({0x01, 0x00, 0x00, 0x00, 0x00})},
      {"the main program's direction", Frame({0x00, 0x00, 0x00, 0x00})},
  };
  for (const auto &c : cases) {
    int client = -1;
    ASSERT_TRUE(WaitFor([&] { return (client = ConnectTo(SocketPath())) >= 0; })) << c.name;
    ASSERT_EQ(::send(client, c.sent.data(), c.sent.size(), 0), ssize_t(c.sent.size())) << c.name;
    ASSERT_TRUE(m_stateEvent.Wait(2000)) << c.name;
    pollfd wait = {client, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 3000), 1) << c.name << ": the server kept the client";
    uint8_t buffer[8];
    EXPECT_EQ(::recv(client, buffer, sizeof(buffer), 0), 0) << c.name;
    ASSERT_TRUE(m_stateEvent.Wait(2000)) << c.name << ": its end is a disconnection";
    ::close(client);
    Bytes drained;
    drained.reserve(64);
    m_server.Read(drained, 64);
  }

  int real = -1;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return (real = ConnectTo(SocketPath())) >= 0; }));
  const Bytes hello = Frame(kHello);
  ASSERT_EQ(::send(real, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  pollfd wait = {real, POLLIN, 0};
  EXPECT_EQ(::poll(&wait, 1, 600), 0) << "the client that spoke was dropped";
  EXPECT_TRUE(m_server.IsConnected());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::close(real);
}

// A client that said hello and then sends what is no message of the
// debugger program (bytes that make no frame, frames that break the rules,
// frames too long, a frame that never ends) is dropped within a few
// seconds, and the real debugger program, which retries its connect, gets
// in after it and stays.
TEST_F(NamedPipeServerTest, GarbageAfterTheHelloDropsTheClientAndTheNextOneConnects) {
  std::mt19937 random(104);
  Bytes randomBytes(64 * 1024);
  for (uint8_t &byte : randomBytes)
    byte = uint8_t(random());
  Bytes mainDirection;
  for (int i = 0; i < 1000; ++i) {
    const Bytes frame = Frame({0x00, 0x00, 0x01, 0x00, 'x', 0x00, 0x01, 0x00});
    mainDirection.insert(mainDirection.end(), frame.begin(), frame.end());
  }
  const Bytes tooLong = Frame(Bytes(CNamedPipe::kBufferSize + 100, 0x41));
  Bytes endless = {kDle, kStx};
  endless.resize(1 << 20, 0x41); // and DLE ETX never comes
  const struct {
    const char *name;
    Bytes bytes;
    bool repeated;
  } cases[] = {
      {"random bytes", randomBytes, true},
      {"zero bytes", Bytes(64 * 1024, 0), true},
      {"messages of the main program's direction", mainDirection, true},
      {"frames longer than the longest message", tooLong, true},
      {"a frame that never ends", endless, false},
  };
  ASSERT_TRUE(m_server.Open());
  const Bytes hello = Frame(kHello);
  Bytes drained;
  drained.reserve(CNamedPipe::kBufferSize);
  auto drain = [&] {
    drained.clear();
    m_server.Read(drained, drained.capacity());
  };
  for (const auto &c : cases) {
    int client = -1;
    ASSERT_TRUE(WaitFor([&] { return (client = ConnectTo(SocketPath())) >= 0; })) << c.name;
    ASSERT_EQ(::send(client, hello.data(), hello.size(), 0), ssize_t(hello.size())) << c.name;
    ASSERT_TRUE(m_stateEvent.Wait(2000)) << c.name;
    size_t offset = 0;
    bool gone = false;
    const auto start = std::chrono::steady_clock::now();
    WaitFor([&] {
      drain();
      if (offset < c.bytes.size() || c.repeated) {
        const size_t at = offset % c.bytes.size();
        const ssize_t n = ::send(client, c.bytes.data() + at, c.bytes.size() - at,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
          offset += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
          gone = true;
      }
      uint8_t buffer[64];
      gone |= ::recv(client, buffer, sizeof(buffer), MSG_DONTWAIT) == 0;
      return gone;
    });
    ASSERT_TRUE(gone) << c.name << ": still connected after " << offset << " bytes";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
    EXPECT_TRUE(m_stateEvent.Wait(2000)) << c.name << ": its end is a disconnection";
    ::close(client);
    ASSERT_TRUE(WaitFor([&] {
      drain();
      return m_server.GetState() == CNamedPipeServer::NPS_LISTENING;
    })) << c.name;
    drain();
  }

  // The real debugger program: a message it does not know among its own
  // does not cost it the link.
  int real = -1;
  ASSERT_TRUE(WaitFor([&] { return (real = ConnectTo(SocketPath())) >= 0; }));
  const Bytes talk = Concat({hello, Frame({0x01, 0x00, 0x7F, 0x00}), hello, hello});
  ASSERT_EQ(::send(real, talk.data(), talk.size(), 0), ssize_t(talk.size()));
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  pollfd wait = {real, POLLIN, 0};
  EXPECT_EQ(::poll(&wait, 1, 300), 0) << "the real client was dropped";
  EXPECT_TRUE(m_server.IsConnected());
  ::close(real);
}

// At the real time-out: a client that sent one byte and then nothing is
// dropped after 5 s, and the real debugger program is connected within about
// 6 s of it.
TEST_F(NamedPipeServerTest, AOneByteClientGivesWayToTheRealOneWithinSixSeconds) {
  ASSERT_TRUE(m_server.Open());
  const auto start = std::chrono::steady_clock::now();
  const int stray = ConnectTo(SocketPath());
  ASSERT_GE(stray, 0);
  ASSERT_EQ(::send(stray, "q", 1, 0), 1);
  ASSERT_TRUE(m_stateEvent.Wait(2000));
  // The real one tries every few milliseconds until it gets in.
  int real = -1;
  ASSERT_TRUE(WaitFor([&] { return (real = ConnectTo(SocketPath())) >= 0; }));
  const Bytes hello = Frame(kHello);
  ASSERT_EQ(::send(real, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  ASSERT_TRUE(WaitFor([&] { return m_server.IsConnected(); }));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(6500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ::close(stray);
  ::close(real);
}

// Only the user's own processes may connect: a client of another user is
// closed at once without a state change (needs root to switch users).
TEST_F(NamedPipeServerTest, AClientOfAnotherUserIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_TRUE(m_server.Open());
  // Let the other user reach the socket, so that only the peer check stands
  // in its way.
  ::chmod(m_runtime.Path().c_str(), 0711);
  ::chmod(SocketPath().c_str(), 0666);
  // The child only makes system calls (the parent has threads).
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath().c_str(), sizeof(address.sun_path) - 1);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    // A folder above the test's own may be closed to other users (a root
    // folder made by mktemp -d): then nobody else reaches any socket there.
    if (::access(address.sun_path, F_OK) != 0)
      ::_exit(5);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
      ::_exit(3);
    char byte;
    // The server closes the connection: the read ends with 0.
    ::_exit(::recv(fd, &byte, 1, 0) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 5)
    GTEST_SKIP() << "another user cannot reach " << SocketPath() << ": a folder above it is closed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(m_stateEvent.Wait(100));
  EXPECT_EQ(m_server.GetState(), CNamedPipeServer::NPS_LISTENING);

  const int own = ConnectTo(SocketPath());
  ASSERT_GE(own, 0);
  EXPECT_TRUE(m_stateEvent.Wait(2000));
  ::close(own);
}

TEST_F(NamedPipeServerTest, APathTooLongForASocketFailsTheOpen) {
  m_server.SetPipeName(std::string(120, 'p'));
  EXPECT_FALSE(m_server.Open());
  EXPECT_EQ(m_server.GetState(), CNamedPipeServer::NPS_NONE);
}

} // namespace
