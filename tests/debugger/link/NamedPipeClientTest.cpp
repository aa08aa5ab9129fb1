//===- NamedPipeClientTest.cpp - The debugger program's socket client -----===//
//
// The client against the main program's socket server in a runtime folder
// of the test's own.
//
//===----------------------------------------------------------------------===//

#include "debugger/link/NamedPipeClient.h"

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/NamedPipeServer.h"
#include "support/RuntimeFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace dbgtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A client wired to events of its own.
struct SClient {
  SClient() {
    client.SetPipeName(kDebuggerPipeName);
    client.m_linkStateEvent = &stateEvent;
    client.m_dataEvent = &dataEvent;
  }
  CEvent stateEvent{CEvent::autoReset};
  CEvent dataEvent{CEvent::autoReset};
  CNamedPipeClient client;
};

/// The main program's end of the socket.
struct SServer {
  SServer() {
    server.SetPipeName(kDebuggerPipeName);
    server.m_linkStateEvent = &stateEvent;
    server.m_dataEvent = &dataEvent;
  }
  CEvent stateEvent{CEvent::autoReset};
  CEvent dataEvent{CEvent::autoReset};
  CNamedPipeServer server;
};

TEST(NamedPipeClientTest, ConnectsWithinASecondOfTheMainProgramAppearing) {
  CRuntimeFolder runtime;
  SClient end;
  EXPECT_EQ(end.client.GetState(), CNamedPipeClient::NPC_OPEN);
  EXPECT_EQ(end.client.GetSocketPath(), (runtime.Path() / kDebuggerPipeName).string());
  ASSERT_TRUE(end.client.Open());
  EXPECT_TRUE(end.client.Open()); // running already
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(end.client.IsConnected());
  EXPECT_FALSE(end.stateEvent.IsSet());

  SServer main;
  const auto appeared = Clock::now();
  ASSERT_TRUE(main.server.Open());
  ASSERT_TRUE(WaitUntil([&] { return end.client.IsConnected(); }));
  EXPECT_LT(Clock::now() - appeared, 1500ms);
  EXPECT_EQ(end.client.GetState(), CNamedPipeClient::NPC_CONNECTED);
  EXPECT_TRUE(end.stateEvent.Wait(1000)); // the link came up

  // Bytes both ways.
  const std::vector<uint8_t> hello = {1, 2, 3, 0x10};
  ASSERT_TRUE(WaitUntil([&] { return main.server.IsConnected(); }));
  EXPECT_EQ(end.client.Write(hello, 0, hello.size()), hello.size());
  ASSERT_TRUE(WaitUntil([&] { return main.server.GetBytesAvailable() == hello.size(); }));
  EXPECT_EQ(main.server.Write(hello, 1, 3), 3u);
  ASSERT_TRUE(WaitUntil([&] { return end.client.GetBytesAvailable() == 3; }));
  std::vector<uint8_t> read;
  read.reserve(2);
  EXPECT_EQ(end.client.Read(read, 10), 2u); // no more than the vector's room
  EXPECT_EQ(read, (std::vector<uint8_t>{2, 3}));

  // The main program ends: down, and up again once it is back.
  main.server.Close();
  ASSERT_TRUE(WaitUntil([&] { return !end.client.IsConnected(); }));
  EXPECT_TRUE(end.stateEvent.Wait(1000));
  ASSERT_TRUE(main.server.Open());
  ASSERT_TRUE(WaitUntil([&] { return end.client.IsConnected(); }));
  EXPECT_TRUE(end.stateEvent.Wait(1000));

  // Closing ends the link without a link-state notice.
  end.client.Close();
  EXPECT_EQ(end.client.GetState(), CNamedPipeClient::NPC_OPEN);
  EXPECT_FALSE(end.client.IsConnected());
  EXPECT_FALSE(end.stateEvent.Wait(100));
}

TEST(NamedPipeClientTest, ASecondDebuggerWaitsUntilTheFirstIsGone) {
  CRuntimeFolder runtime;
  SServer main;
  ASSERT_TRUE(main.server.Open());
  SClient first;
  SClient second;
  ASSERT_TRUE(first.client.Open());
  ASSERT_TRUE(WaitUntil([&] { return first.client.IsConnected(); }));
  ASSERT_TRUE(second.client.Open());
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(second.client.IsConnected());
  EXPECT_TRUE(first.client.IsConnected());

  first.client.Close();
  ASSERT_TRUE(WaitUntil([&] { return second.client.IsConnected(); }));
}

// The second one can tell why it is refused: the main program holds its
// socket and takes no second debugger program. A socket file that an ended
// main program left refuses too, but nobody holds it.
TEST(NamedPipeClientTest, ASecondDebuggerKnowsTheMainProgramIsTaken) {
  CRuntimeFolder runtime;
  SServer main;
  ASSERT_TRUE(main.server.Open());
  EXPECT_TRUE(IsDebuggerPipeNameHeld(GetDebuggerPipePath(kDebuggerPipeName)));
  SClient first;
  SClient second;
  ASSERT_TRUE(first.client.Open());
  ASSERT_TRUE(WaitUntil([&] { return first.client.IsConnected(); }, 3));
  EXPECT_FALSE(first.client.IsHeldByAnother());
  ASSERT_TRUE(second.client.Open());
  ASSERT_TRUE(WaitUntil([&] { return second.client.IsHeldByAnother(); }, 3));
  EXPECT_FALSE(second.client.IsConnected());

  first.client.Close();
  ASSERT_TRUE(WaitUntil([&] { return second.client.IsConnected(); }, 4));
  EXPECT_FALSE(second.client.IsHeldByAnother());
  second.client.Close();
  main.server.Close();
  EXPECT_FALSE(IsDebuggerPipeNameHeld(GetDebuggerPipePath(kDebuggerPipeName)));

  // A socket file nobody listens on, as a killed main program leaves it.
  const std::string path = GetDebuggerPipePath(kDebuggerPipeName);
  const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  ::close(stale);
  SClient third;
  ASSERT_TRUE(third.client.Open());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(third.client.IsConnected());
  EXPECT_FALSE(third.client.IsHeldByAnother());
}

TEST(NamedPipeClientTest, WriteTakesNothingWhileDownAndNoMoreThanFits) {
  CRuntimeFolder runtime;
  SClient end;
  const std::vector<uint8_t> bytes(3 * CNamedPipe::kBufferSize, 0x55);
  EXPECT_EQ(end.client.Write(bytes, 0, bytes.size()), 0u);
  SServer main;
  ASSERT_TRUE(main.server.Open());
  ASSERT_TRUE(end.client.Open());
  ASSERT_TRUE(WaitUntil([&] { return end.client.IsConnected(); }));
  const size_t taken = end.client.Write(bytes, 0, bytes.size());
  EXPECT_GT(taken, 0u);
  EXPECT_LE(taken, CNamedPipe::kBufferSize);
  EXPECT_EQ(end.client.Write(bytes, bytes.size(), 5), 0u); // nothing past the end
}

TEST(NamedPipeClientTest, AHostIsKeptButTheLinkStaysOnThisComputer) {
  CRuntimeFolder runtime;
  SServer main;
  ASSERT_TRUE(main.server.Open());
  SClient end;
  end.client.SetHost("buildserver");
  EXPECT_EQ(end.client.GetHost(), "buildserver");
  ASSERT_TRUE(end.client.Open());
  ASSERT_TRUE(WaitUntil([&] { return end.client.IsConnected(); }));
  EXPECT_EQ(end.client.GetHost(), "buildserver");
}

TEST(NamedPipeClientTest, CloseReturnsPromptlyWhileRetrying) {
  CRuntimeFolder runtime;
  SClient end;
  ASSERT_TRUE(end.client.Open());
  std::this_thread::sleep_for(50ms);
  const auto start = Clock::now();
  end.client.Close();
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_FALSE(end.stateEvent.IsSet());
  // And it opens again.
  SServer main;
  ASSERT_TRUE(main.server.Open());
  ASSERT_TRUE(end.client.Open());
  EXPECT_TRUE(WaitUntil([&] { return end.client.IsConnected(); }));
}

} // namespace
