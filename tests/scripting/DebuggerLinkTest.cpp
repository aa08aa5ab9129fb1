//===- DebuggerLinkTest.cpp - The debugger link, played from the debugger's side ===//
//
// The main program's side runs for real (script engine host, script debugger
// host, socket server, frame layer, dispatcher); the test plays the debugger
// program over the socket and checks the messages in the order they come.
//
//===----------------------------------------------------------------------===//

#include "scripting/DebuggerLinkTestSupport.h"

#include "core/Constants.h"
#include "debuglink/NamedPipeServer.h"
#include "scripting/RemoteDebugger.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

using namespace debuglinktest;
using linktest::Bytes;

/// The number of the first line of \p text that contains \p marker.
int LineOf(const std::string &text, const std::string &marker) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number)
    if (line.find(marker) != std::string::npos)
      return number;
  ADD_FAILURE() << "no line with " << marker;
  return 0;
}

//===----------------------------------------------------------------------===//
// Decoding (no link)
//===----------------------------------------------------------------------===//

struct SDecodeCase {
  const char *name;
  Bytes frame;
  bool valid;
};

class DecodeTest : public ::testing::TestWithParam<SDecodeCase> {};

TEST_P(DecodeTest, AcceptsExactlyTheValidLayouts) {
  CRemoteDebuggerCmd command(GetParam().frame);
  EXPECT_EQ(command.Decode(), GetParam().valid);
  EXPECT_FALSE(command.Execute()) << "without a dispatcher nothing is carried out";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeTest,
    ::testing::Values(
        SDecodeCase{"Hello", {0x01, 0x00, 0x00, 0x00}, true},
        SDecodeCase{"HelloWithAByteMore", {0x01, 0x00, 0x00, 0x00, 0x00}, false},
        SDecodeCase{"ThreeBytes", {0x01, 0x00, 0x00}, false},
        SDecodeCase{"Empty", {}, false},
        SDecodeCase{"FromTheMainProgram", {0x00, 0x00, 0x00, 0x00}, false},
        SDecodeCase{"Code16", {0x01, 0x00, 0x10, 0x00}, false},
        SDecodeCase{"Code15", {0x01, 0x00, 0x0F, 0x00}, true},
        SDecodeCase{"EnableWithoutItsByte", {0x01, 0x00, 0x03, 0x00}, false},
        SDecodeCase{"Enable2", {0x01, 0x00, 0x03, 0x00, 0x02}, true},
        SDecodeCase{"RunWithoutNul", {0x01, 0x00, 0x09, 0x00, 'a', '.', 'a', 's'}, false},
        SDecodeCase{"RunWithEmptyPath", {0x01, 0x00, 0x09, 0x00, 0x00}, true},
        SDecodeCase{"BreakpointLine70000", {0x01, 0x00, 0x0B, 0x00, 'x', 0x00, 0x70, 0x11, 0x01, 0x00}, true},
        SDecodeCase{"BreakpointShortLine", {0x01, 0x00, 0x0B, 0x00, 'x', 0x00, 0x70, 0x11, 0x01}, false},
        SDecodeCase{"EvaluateWithoutTag", {0x01, 0x00, 0x0D, 0x00, 'a', 0x00}, false},
        SDecodeCase{"IdentityWithVersion", {0x01, 0x00, 0x01, 0x00, 'D', 0x00, 0x01, 0x00}, true},
        SDecodeCase{"IdentityWithSurplus", {0x01, 0x00, 0x01, 0x00, 'D', 0x00, 0x01, 0x00, 0x00}, false}),
    [](const ::testing::TestParamInfo<SDecodeCase> &param) { return std::string(param.param.name); });

TEST(DecodeArgumentsTest, ArgumentsLandInTheirArrays) {
  const Bytes frame = {0x01, 0x00, 0x0D, 0x00, 'a', '.', 'b', 0x00, 0x01};
  CRemoteDebuggerCmd command(frame);
  ASSERT_TRUE(command.Decode());
  EXPECT_EQ(command.m_code, RDC_EVALUATE);
  EXPECT_EQ(command.m_args.strings, std::vector<std::string>{"a.b"});
  EXPECT_EQ(command.m_args.bytes, std::vector<uint8_t>{1});

  const Bytes breakpoint = {0x01, 0x00, 0x0C, 0x00, 0x00, 0x70, 0x11, 0x01, 0x00};
  CRemoteDebuggerCmd remove(breakpoint);
  ASSERT_TRUE(remove.Decode());
  EXPECT_EQ(remove.m_args.longs, std::vector<uint32_t>{70000});
}

TEST(RemoteKelvanorCmdTest, MessagesAreLittleEndianWithNulTerminatedTexts) {
  CRemoteKelvanorCmd moved(RKC_BREAKPOINT_MOVED);
  moved.PutString("s");
  moved.PutU32(70000);
  moved.PutU32(1);
  EXPECT_EQ(moved.GetMessage(), (Bytes{0x00, 0x00, 0x0C, 0x00, 's', 0x00, 0x70, 0x11, 0x01, 0x00, 1, 0, 0, 0}));
  EXPECT_EQ(CRemoteKelvanorCmd::BuildValue("x", 1, true, "").GetMessage(),
            (Bytes{0x00, 0x00, 0x0A, 0x00, 'x', 0x00, 0x01, 0x01, 0x00}));
}

TEST(NormalizeScriptSectionTest, BothSeparatorsBecomeOneSlash) {
  EXPECT_EQ(NormalizeScriptSection("C:\\dir\\x.as"), "C:/dir/x.as");
  EXPECT_EQ(NormalizeScriptSection("C:\\\\dir\\\\x.as"), "C:/dir/x.as");
  EXPECT_EQ(NormalizeScriptSection("/home//u/x.as"), "/home/u/x.as");
  EXPECT_EQ(NormalizeScriptSection(""), "");
}

//===----------------------------------------------------------------------===//
// Messages over the link
//===----------------------------------------------------------------------===//

using DebuggerMessagesTest = DebuggerLinkTest;

/// A plain socket connected to the link's socket at \p path, as soon as the
/// server takes a client; -1 when it does not within the wait.
int ConnectPlainClient(const std::string &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (!linktest::WaitFor([&] {
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
      })) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(DebuggerMessagesTest, HelloIsAnsweredWithTheIdentityAndOneByteMoreWithNothing) {
  m_program.SendRaw({0x01, 0x00, 0x00, 0x00});
  SMessage identity = Expect(RKC_IDENTITY);
  EXPECT_EQ(identity.Text(), "Kelvanor V15.01.00.00");
  EXPECT_EQ(identity.Text(), std::string(g_programTitle));
  EXPECT_EQ(identity.args.words, std::vector<uint16_t>{1});

  m_program.SendRaw({0x01, 0x00, 0x00, 0x00, 0x00});
  m_program.SendRaw({0x01, 0x00, 0x00});                   // too short
  m_program.SendRaw({0x00, 0x00, 0x00, 0x00});             // our own direction
  m_program.SendRaw({0x01, 0x00, 0x10, 0x00});             // unknown code
  m_program.SendRaw({0x01, 0x00, 0x09, 0x00, 'a', 's'});   // text without NUL
  m_program.SendRaw({0x01, 0x00, 0x0B, 0x00, 'a', 0x00, 1}); // line cut short
  ExpectNothingBefore("malformed messages");
  EXPECT_TRUE(m_runRequests.empty());
  EXPECT_EQ(m_debugger->GetBreakPointCount(), 0u);
}

TEST_F(DebuggerMessagesTest, BreakpointsAreConfirmedRemovedOncePerRecordAndClearedSilently) {
  m_program.SendRaw({0x01, 0x00, 0x0B, 0x00, 'x', '.', 'a', 's', 0x00, 0x70, 0x11, 0x01, 0x00});
  SMessage added = Expect(RKC_BREAKPOINT_ADDED);
  EXPECT_EQ(added.Text(), "x.as");
  EXPECT_EQ(added.args.longs, std::vector<uint32_t>{70000});

  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, "x.as", 70000);
  Expect(RKC_BREAKPOINT_ADDED);
  EXPECT_EQ(m_debugger->GetBreakPointCount(), 2u) << "duplicates are kept";

  m_program.SendBreakpoint(RDC_REMOVE_BREAKPOINT, "y.as", 70000);
  ExpectNothingBefore("removing a breakpoint that does not exist");
  m_program.SendBreakpoint(RDC_REMOVE_BREAKPOINT, "x.as", 70000);
  EXPECT_EQ(Expect(RKC_BREAKPOINT_REMOVED).Long(), 70000u);
  EXPECT_EQ(Expect(RKC_BREAKPOINT_REMOVED).Long(), 70000u);

  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, "z.as", 3);
  Expect(RKC_BREAKPOINT_ADDED);
  m_program.Send(RDC_REMOVE_ALL_BREAKPOINTS);
  ExpectNothingBefore("removing all breakpoints");
  EXPECT_EQ(m_debugger->GetBreakPointCount(), 0u);
}

TEST_F(DebuggerMessagesTest, StateFollowsTheSwitchAndCommandsThatCannotApplyAreIgnored) {
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{0, 0, 0}));
  m_program.SendEnable(2); // any non-zero byte means on
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 0, 0}));

  // No script runs: these do nothing and answer nothing.
  for (ERemoteDebuggerCmd code : {RDC_CONTINUE, RDC_BREAK, RDC_STEP_INTO, RDC_STEP_OUT, RDC_STEP_OVER, RDC_STOP})
    m_program.Send(code);
  m_program.SendEvaluate("x", 0);
  ExpectNothingBefore("commands without a running script");

  // Compile is posted while no script runs, debugging on or off; run only
  // with debugging on.
  m_program.SendText(RDC_COMPILE_SCRIPT, "/a/b.as");
  m_program.SendEnable(0);
  m_program.SendText(RDC_COMPILE_SCRIPT, "/a/c.as");
  m_program.SendText(RDC_RUN_SCRIPT, "/a/d.as");
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(m_compileRequests, (std::vector<std::string>{"/a/b.as", "/a/c.as"}));
  EXPECT_TRUE(m_runRequests.empty());
}

// A message built while no debugger program is connected is lost; after the
// next one connects, only messages built from then on arrive. One debugger
// program at a time: a second one gets in only after the first left.
TEST_F(DebuggerMessagesTest, MessagesWithoutAClientAreLostAndOneClientAtATime) {
  CDebuggerProgram second;
  EXPECT_FALSE(second.Connect(SocketPath())) << "refused while the first is connected";

  m_program.Close();
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));
  m_debugger->Dispatcher().SendTrace("lost");
  m_debugger->SendOutput("lost too");

  ASSERT_TRUE(linktest::WaitFor([&] { return second.Connect(SocketPath()); }));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  m_debugger->Dispatcher().SendTrace("kept");
  auto trace = second.Next(m_channel);
  ASSERT_TRUE(trace.has_value());
  EXPECT_EQ(trace->code, RKC_TRACE);
  EXPECT_EQ(trace->Text(), "kept");
}

// A client that connects and says nothing does not hold the one connection:
// it is dropped, and the real debugger program gets in.
TEST_F(DebuggerMessagesTest, ASilentClientIsDroppedAndTheDebuggerProgramConnects) {
  m_program.Close();
  m_debugger->StopLink();
  m_debugger->PipeServer().SetSilentClientTimeout(200);
  ASSERT_TRUE(m_debugger->StartLink());
  const int silent = ConnectPlainClient(SocketPath());
  ASSERT_GE(silent, 0);
  uint8_t byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, 0), 0) << "the silent client is closed";
  ::close(silent);
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));

  ASSERT_TRUE(linktest::WaitFor([this] { return m_program.Connect(SocketPath()); }));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  m_program.Send(RDC_HELLO);
  EXPECT_EQ(Expect(RKC_IDENTITY).Text(), std::string(g_programTitle));
}

// A client that said hello and was answered, and then sends garbage, does
// not hold the one connection: it is dropped, and the real debugger
// program gets in.
TEST_F(DebuggerMessagesTest, GarbageAfterTheHelloDropsTheClientAndTheDebuggerProgramConnects) {
  m_program.Close();
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));
  const int client = ConnectPlainClient(SocketPath());
  ASSERT_GE(client, 0);
  const Bytes hello = linktest::Frame({0x01, 0x00, 0x00, 0x00});
  ASSERT_EQ(::send(client, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  uint8_t answer[64];
  ASSERT_GT(::recv(client, answer, sizeof(answer), 0), 0) << "the identity";
  const Bytes garbage(64 * 1024, 0x5A);
  bool closed = false;
  EXPECT_TRUE(linktest::WaitFor([&] {
    const ssize_t sent =
        ::send(client, garbage.data(), garbage.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    closed = (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
             ::recv(client, answer, sizeof(answer), MSG_DONTWAIT) == 0;
    return closed;
  })) << "the client that sends garbage keeps the link";
  ::close(client);

  ASSERT_TRUE(linktest::WaitFor([this] { return m_program.Connect(SocketPath()); }));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  m_program.Send(RDC_HELLO);
  EXPECT_EQ(Expect(RKC_IDENTITY).Text(), std::string(g_programTitle));
}

// Every text the main program sends fits what the debugger program takes.
TEST_F(DebuggerMessagesTest, ATextTooLongForOneMessageArrivesCut) {
  const std::string line(200000, 't');
  m_debugger->Dispatcher().SendTrace(line);
  m_debugger->SendOutput(line);
  m_debugger->Dispatcher().SendValue("name", 0, true, line);
  for (uint16_t code : {RKC_TRACE, RKC_OUTPUT, RKC_VALUE}) {
    const SMessage message = Expect(code);
    const std::string text = message.Text(code == RKC_VALUE ? 1 : 0);
    EXPECT_GT(text.size(), 60000u);
    EXPECT_EQ(text.substr(0, 1000), line.substr(0, 1000));
    EXPECT_NE(text.find("more bytes)"), std::string::npos);
  }
}

// A debugger program that does not read does not make the main program hold
// ever more trace: past a bound lines are dropped, and the next line that
// goes is preceded by one that says how many.
TEST_F(DebuggerMessagesTest, TraceForADebuggerThatDoesNotReadIsBoundedAndTheDropIsTold) {
  m_program.Close();
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));
  const int reader = ConnectPlainClient(SocketPath());
  ASSERT_GE(reader, 0);
  const uint8_t hello[] = {0x10, 0x02, 0x01, 0x00, 0x00, 0x00, 0x10, 0x03};
  ASSERT_EQ(::send(reader, hello, sizeof(hello), 0), ssize_t(sizeof(hello)));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));

  constexpr int kLines = 3000;
  const std::string padding(1000, '.');
  CSerialLinkLayer &layer = *m_debugger->Dispatcher().GetFrameLayer();
  size_t mostQueued = 0;
  for (int i = 0; i < kLines; ++i) {
    m_debugger->Dispatcher().SendTrace("line-" + padding);
    mostQueued = std::max(mostQueued, layer.GetQueuedBytes());
  }
  EXPECT_LE(mostQueued, CRemoteDebugger::kTraceQueueLimit + 1100);

  // Now it reads: everything queued arrives, then the notice and the next line.
  std::string received;
  auto drain = [&] {
    char buffer[65536];
    pollfd ready = {reader, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
      const ssize_t count = ::recv(reader, buffer, sizeof(buffer), 0);
      if (count <= 0)
        break;
      received.append(buffer, size_t(count));
    }
  };
  ASSERT_TRUE(linktest::WaitFor([&] {
    drain();
    return layer.GetQueuedBytes() == 0;
  }));
  m_debugger->Dispatcher().SendTrace("after");
  ASSERT_TRUE(linktest::WaitFor([&] {
    drain();
    return received.find("after") != std::string::npos;
  }));
  ::close(reader);
  size_t arrived = 0;
  for (size_t at = received.find("line-"); at != std::string::npos; at = received.find("line-", at + 1))
    ++arrived;
  // Lines are dropped while the queue is full; the next line that goes says
  // how many. The writer may move lines into the socket's buffer while the
  // test still sends (a busy machine runs it late), so there can be more
  // than one such stretch: every line is either there or counted once.
  const std::string tail = " trace lines dropped: the debugger did not read them in time]";
  int dropped = 0;
  size_t notices = 0;
  size_t lastNotice = std::string::npos;
  for (size_t at = received.find(tail); at != std::string::npos; at = received.find(tail, at + 1)) {
    const size_t number = received.rfind('[', at);
    ASSERT_NE(number, std::string::npos);
    const int count = std::stoi(received.substr(number + 1, at - number - 1));
    EXPECT_GT(count, 0);
    dropped += count;
    ++notices;
    lastNotice = at;
  }
  ASSERT_GT(notices, 0u) << "no notice of dropped lines";
  EXPECT_EQ(int(arrived) + dropped, kLines);
  EXPECT_LT(lastNotice, received.find("after"));
}

// A client that asks for the state as fast as it can and never reads the
// answers does not make the main program hold ever more of them: past the
// send queue's bound it is cut, and the queue goes with it. The debugger
// program that connects next gets nothing meant for the one before: its
// identity comes first.
TEST_F(DebuggerMessagesTest, AClientThatNeverReadsIsCutAndTheNextGetsNothingStale) {
  m_program.Close();
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));
  const int flooder = ConnectPlainClient(SocketPath());
  ASSERT_GE(flooder, 0);
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));

  CSerialLinkLayer &layer = *m_debugger->Dispatcher().GetFrameLayer();
  const Bytes query = linktest::Frame({0x01, 0x00, 0x02, 0x00});
  Bytes burst;
  for (int i = 0; i < 512; ++i)
    burst.insert(burst.end(), query.begin(), query.end());
  size_t mostQueued = 0;
  bool cut = false;
  // At most half a million answers: far past the bound, and done in seconds.
  for (int round = 0; round < 1000 && !cut; ++round) {
    size_t sent = 0;
    while (sent < burst.size()) {
      const ssize_t count = ::send(flooder, burst.data() + sent, burst.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd writable = {flooder, POLLOUT, 0};
        ::poll(&writable, 1, 10);
      } else if (count <= 0) {
        cut = true;
        break;
      } else {
        sent += size_t(count);
      }
      mostQueued = std::max(mostQueued, layer.GetQueuedBytes());
    }
    cut = cut || !m_debugger->IsConnected();
  }
  EXPECT_TRUE(cut) << "the client that never reads is never cut";
  EXPECT_LE(mostQueued, CSerialLinkLayer::kDefaultSendQueueLimit);
  ::close(flooder);
  ASSERT_TRUE(linktest::WaitFor([this] { return !m_debugger->IsConnected(); }));
  EXPECT_TRUE(linktest::WaitFor([&] { return layer.GetQueuedBytes() == 0; }, 5))
      << "the queue of a client that left stays";

  ASSERT_TRUE(linktest::WaitFor([this] { return m_program.Connect(SocketPath()); }));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  m_program.Send(RDC_HELLO);
  EXPECT_EQ(Next().code, RKC_IDENTITY) << "the next debugger program got stale messages first";
}

// A debugger program that leaves while the dispatcher is busy reaches the
// host as gone, even when the next one has connected by the time the
// dispatcher looks at the link (its leaving aborts a run it left halted).
TEST(RemoteDebuggerTest, AClientThatLeftIsReportedEvenWhenTheNextIsAlreadyConnected) {
  // The first report holds the dispatcher until the test lets it go.
  struct SReports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> seen;
    bool released = false;
    void Release() {
      std::lock_guard<std::mutex> guard(mutex);
      released = true;
      changed.notify_all();
    }
  } reports;
  CRuntimeFolder runtime;
  CNamedPipeServer server;
  server.SetPipeName("TestDebugger");
  CSerialLinkLayer layer(CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve);
  CRemoteDebugger dispatcher;
  // Whatever fails, the dispatcher is let go before it is stopped.
  std::unique_ptr<SReports, void (*)(SReports *)> release(&reports,
                                                          [](SReports *r) { r->Release(); });
  layer.SetLink(&server);
  layer.SetFrameEvent(&dispatcher.GetFrameEvent());
  layer.SetLinkStateEvent(&dispatcher.GetStateEvent());
  dispatcher.SetFrameLayer(&layer);
  dispatcher.SetLinkStateCallback(
      [](void *data, bool connected) {
        auto &r = *static_cast<SReports *>(data);
        std::unique_lock<std::mutex> lock(r.mutex);
        r.seen.push_back(connected);
        r.changed.notify_all();
        r.changed.wait(lock, [&r] { return r.released; });
      },
      &reports);
  ASSERT_TRUE(dispatcher.StartLink());
  auto seen = [&reports] {
    std::lock_guard<std::mutex> guard(reports.mutex);
    return reports.seen;
  };

  const std::string path = GetDebuggerPipePath("TestDebugger");
  CDebuggerProgram first;
  ASSERT_TRUE(first.Connect(path));
  ASSERT_TRUE(linktest::WaitFor([&] { return seen() == std::vector<bool>{true}; }));
  // While the dispatcher is held, the first leaves and the next connects.
  first.Close();
  CDebuggerProgram next;
  ASSERT_TRUE(linktest::WaitFor([&] { return next.Connect(path); }));
  ASSERT_TRUE(linktest::WaitFor([&] { return server.IsConnected(); }));
  reports.Release();
  ASSERT_TRUE(linktest::WaitFor([&] { return seen().size() >= 3; }));
  // The next one's own announcement may come after the release: another true.
  const std::vector<bool> reported = seen();
  EXPECT_EQ(std::vector<bool>(reported.begin(), reported.begin() + 3),
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(std::count(reported.begin(), reported.end(), false), 1) << "one end, reported once";
  dispatcher.Stop();
}

//===----------------------------------------------------------------------===//
// Debugged runs
//===----------------------------------------------------------------------===//

using DebuggedRunTest = DebuggerLinkTest;

const std::string kStepScript = R"(int g = 7;
float f = 0.1f;
double d = 0.1;
enum E { A = 1, B = 2 }
E e = B;
namespace inner { int g = 9; }
int Twice(int x)
{
  int y = x * 2;    // twice-body

  return y;         // twice-return
}
void main()
{
  int a = 1;        // main-first

  a = Twice(a);     // main-call-1
  a = Twice(a);     // main-call-2
  a = a + 1;        // main-last
}
)";

TEST_F(DebuggedRunTest, StepsHaltWhereTheyShouldAndTheRunEndsTheSession) {
  EnableDebugging();
  const std::string &text = kStepScript;
  const std::string path = RunDebugged(text, LineOf(text, "main-first"));
  EXPECT_EQ(m_runRequests, std::vector<std::string>{path});
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 1}));

  // The debugger program sends its breakpoints: one on the blank line of
  // main, which moves to the next line with code when main goes on, and one
  // on the blank line of Twice, which is checked against main (the first
  // function entered after it came), lies outside it and so keeps its line
  // for good and is never hit.
  m_program.Send(RDC_REMOVE_ALL_BREAKPOINTS);
  const int blankInMain = LineOf(text, "main-first") + 1;
  const int blankInTwice = LineOf(text, "twice-body") + 1;
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, uint32_t(blankInMain));
  Expect(RKC_BREAKPOINT_ADDED);
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, uint32_t(blankInTwice));
  Expect(RKC_BREAKPOINT_ADDED);

  Resume(RDC_CONTINUE);
  SMessage moved = Expect(RKC_BREAKPOINT_MOVED);
  EXPECT_EQ(moved.Text(), path);
  EXPECT_EQ(moved.args.longs, (std::vector<uint32_t>{uint32_t(blankInMain), uint32_t(blankInMain + 1)}));
  ExpectHalt(path, LineOf(text, "main-call-1"));

  // Step over a call: Twice's lines do not halt, the caller's next line
  // does; no breakpoint moves again.
  Resume(RDC_STEP_OVER);
  ExpectHalt(path, LineOf(text, "main-call-2"));

  // Step into the second call: Twice's first line.
  Resume(RDC_STEP_INTO);
  ExpectHalt(path, LineOf(text, "twice-body"));

  // Values while halted in Twice: locals, globals, scopes, nothing.
  EXPECT_EQ(Evaluate("x"), (std::pair<uint8_t, std::string>{1, "2\n"}));
  EXPECT_EQ(Evaluate("g", 1), (std::pair<uint8_t, std::string>{1, "7\n"}));
  EXPECT_EQ(Evaluate("inner::g"), (std::pair<uint8_t, std::string>{1, "9\n"}));
  EXPECT_EQ(Evaluate("::g"), (std::pair<uint8_t, std::string>{1, "7\n"}));
  EXPECT_EQ(Evaluate("f"), (std::pair<uint8_t, std::string>{1, "0.100000001\n"}));
  EXPECT_EQ(Evaluate("d"), (std::pair<uint8_t, std::string>{1, "0.10000000000000001\n"}));
  EXPECT_EQ(Evaluate("e"), (std::pair<uint8_t, std::string>{1, "2, B\n"}));
  EXPECT_EQ(Evaluate("nothere"), (std::pair<uint8_t, std::string>{0, ""}));
  EXPECT_EQ(Evaluate(""), (std::pair<uint8_t, std::string>{0, ""}));
  // An evaluation keeps the script halted at the same place: no new halt.
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 1}));

  // Step out: the first line executed once the stack is shallower. The
  // engine calls back once per statement, so the rest of main-call-2 (the
  // assignment after the return) brings no line; main-last is the next.
  Resume(RDC_STEP_OUT);
  ExpectHalt(path, LineOf(text, "main-last"));

  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(m_breakNotices, m_continueNotices);
  EXPECT_GT(m_breakNotices, 0);
}

// Step Out leaves the function whatever breakpoint its line holds (a line
// may call back more than once: it used to halt again at the same line,
// unannounced). A breakpoint further on the way out still halts.
TEST_F(DebuggedRunTest, StepOutFromABreakpointLineReturnsToTheCaller) {
  EnableDebugging();
  const std::string &text = kStepScript;
  const std::string path = RunDebugged(text, LineOf(text, "main-first"));
  m_program.Send(RDC_REMOVE_ALL_BREAKPOINTS);
  for (const char *mark : {"twice-body", "twice-return"}) {
    m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, uint32_t(LineOf(text, mark)));
    Expect(RKC_BREAKPOINT_ADDED);
  }
  Resume(RDC_CONTINUE);
  ExpectHalt(path, LineOf(text, "twice-body"));
  Resume(RDC_STEP_OUT); // halts at the breakpoint on the way out
  ExpectHalt(path, LineOf(text, "twice-return"));
  Resume(RDC_STEP_OUT);
  ExpectHalt(path, LineOf(text, "main-call-2"));

  // The second call: into it, then out from its breakpoint line at once.
  Resume(RDC_STEP_INTO);
  ExpectHalt(path, LineOf(text, "twice-body"));
  m_program.SendBreakpoint(RDC_REMOVE_BREAKPOINT, path, uint32_t(LineOf(text, "twice-return")));
  Expect(RKC_BREAKPOINT_REMOVED);
  Resume(RDC_STEP_OUT);
  ExpectHalt(path, LineOf(text, "main-last"));
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// Leaving a halt's line ends with the first other line: a breakpoint in a
// loop halts on every pass, after a continue and after a step out alike.
TEST_F(DebuggedRunTest, ABreakpointInALoopHaltsOnEveryPass) {
  EnableDebugging();
  const std::string text = "void main()\n{\n  int a = 0;\n  for (int i = 0; i < 3; ++i)\n  {\n"
                           "    a += i;\n  }\n  a = 5;\n}\n";
  const std::string path = RunDebugged(text, 3);
  m_program.Send(RDC_REMOVE_ALL_BREAKPOINTS);
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, 6);
  Expect(RKC_BREAKPOINT_ADDED);
  Resume(RDC_CONTINUE);
  ExpectHalt(path, 6);
  EXPECT_EQ(Evaluate("i"), (std::pair<uint8_t, std::string>{1, "0\n"}));
  Resume(RDC_CONTINUE);
  ExpectHalt(path, 6);
  EXPECT_EQ(Evaluate("i"), (std::pair<uint8_t, std::string>{1, "1\n"}));
  Resume(RDC_STEP_OUT); // main has no caller: the breakpoint on the way halts
  ExpectHalt(path, 6);
  EXPECT_EQ(Evaluate("i"), (std::pair<uint8_t, std::string>{1, "2\n"}));
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// A breakpoint sent with backslashes (or doubled slashes) is hit: sections
// and positions meet in one normal form.
TEST_F(DebuggedRunTest, BreakpointSectionsAreNormalised) {
  EnableDebugging();
  const std::string text = "void main()\n{\n  int a = 1;\n  a = 2;\n  a = 3; // third\n}\n";
  const std::string path = RunDebugged(text, 3);
  std::string backslashed = path;
  for (char &ch : backslashed)
    if (ch == '/')
      ch = '\\';
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, backslashed, 5);
  SMessage added = Expect(RKC_BREAKPOINT_ADDED);
  EXPECT_EQ(added.Text(), backslashed) << "answered as sent";
  Resume(RDC_CONTINUE);
  ExpectHalt(path, 5);
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

TEST_F(DebuggedRunTest, ThisInAMethodShowsTheObjectWithOneLinePerProperty) {
  EnableDebugging();
  const std::string text = R"(class Thing
{
  int m = 5;
  float q = 0.5f;
  void Run()
  {
    int z = m;     // in-method
  }
}
void main()
{
  Thing t;         // main-first
  t.Run();
}
)";
  const std::string path = RunDebugged(text, LineOf(text, "main-first"));
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, uint32_t(LineOf(text, "in-method")));
  Expect(RKC_BREAKPOINT_ADDED);
  Resume(RDC_CONTINUE);
  ExpectHalt(path, LineOf(text, "in-method"));
  auto [found, value] = Evaluate("this");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(value.substr(0, 3), "{0x");
  EXPECT_NE(value.find("}\n  -->int m = 5\n  -->float q = 0.5\n"), std::string::npos) << value;
  EXPECT_EQ(Evaluate("m"), (std::pair<uint8_t, std::string>{1, "5\n"}));
  EXPECT_EQ(Evaluate("@t.m"), (std::pair<uint8_t, std::string>{1, "5\n"})) << "prefix and dot skipped";
  // The method's line calls back more than once: continue leaves it.
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// While the script runs without being halted, continue and steps are
// refused (the dispatcher goes on at once); a break makes it halt at its
// next line.
TEST_F(DebuggedRunTest, CommandsOutsideAHaltAreRefusedAndBreakHaltsTheNextLine) {
  EnableDebugging();
  const std::string text = "void main()\n{\n  int a = 1;\n  MessageBox(\"hold\");\n  a = 2;\n  a = 3;\n}\n";
  const std::string path = RunDebugged(text, 3);
  Resume(RDC_CONTINUE);
  ASSERT_TRUE(PumpUntil([this] { return m_held; })) << "the script waits in a held command";

  m_program.Send(RDC_CONTINUE);
  m_program.Send(RDC_STEP_OVER);
  m_program.Send(RDC_STEP_INTO);
  m_program.SendEvaluate("a", 0);
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 0}));
  m_program.Send(RDC_BREAK);
  ExpectNothingBefore("commands while the script is not halted");

  m_host->CompleteCommand(m_heldSequence);
  ExpectHalt(path, 5);
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// The debugger program going away while the script is halted aborts the run
// with "Remote Debugger disconnected" and switches debugging off.
TEST_F(DebuggedRunTest, ClosingTheClientWhileHaltedAbortsTheRun) {
  EnableDebugging();
  RunDebugged("void main()\n{\n  int a = 1;\n  a = 2;\n}\n", 3);
  m_program.Close();
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_TRUE(linktest::WaitFor([this] { return !m_host->IsDebuggingEnabled(); }));
  EXPECT_NE(m_host->GetDetails().find("Remote Debugger disconnected"), std::string::npos);
  EXPECT_FALSE(m_debugger->IsHalted());

  // The next debugger program gets in and finds debugging off.
  CDebuggerProgram next;
  ASSERT_TRUE(linktest::WaitFor([&] { return next.Connect(SocketPath()); }));
  ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  next.Send(RDC_QUERY_STATE);
  auto state = next.Next(m_channel);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->args.bytes, (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(DebuggedRunTest, StopAbortsTheHaltedRun) {
  EnableDebugging();
  RunDebugged("void main()\n{\n  int a = 1;\n  a = 2;\n}\n", 3);
  m_program.Send(RDC_STOP);
  Expect(RKC_RESUMED);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_NE(m_host->GetDetails().find("Script aborted via remote debugger"), std::string::npos);
  EXPECT_TRUE(m_host->IsDebuggingEnabled());
}

// Switching debugging off while halted lets the script run on; the session
// ends at once.
TEST_F(DebuggedRunTest, SwitchingDebuggingOffWhileHaltedLetsTheScriptRunOn) {
  EnableDebugging();
  RunDebugged("void main()\n{\n  int a = 1;\n  a = 2;\n}\n", 3);
  m_program.SendEnable(0);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{0, 0, 0}));
}

// Debugging switched on during a run starts a session, announced at once
// (before the script's next line): the script is not reported halted
// before it halts, and halts at its next line.
TEST_F(DebuggedRunTest, SwitchedOnDuringARunTheScriptHaltsAtItsNextLine) {
  const std::string text = "void main()\n{\n  int a = 1;\n  MessageBox(\"hold\");\n  a = 2;\n}\n";
  ASSERT_TRUE(Start(text));
  ASSERT_TRUE(PumpUntil([this] { return m_held; }));
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{0, 1, 0}));
  m_program.SendEnable(1);
  EXPECT_EQ(Expect(RKC_SESSION_STARTED).Text(), m_path) << "the new session is announced first";
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 0})) << "not halted before it halts";
  m_host->CompleteCommand(m_heldSequence);
  ExpectHalt(m_path, 5);
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 1}));
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// A watched array of 200000 elements gives its value as fast as a small
// one: the first elements and the count of the rest. (The bound on the time
// is generous; it catches a value that expands every element again.)
TEST_F(DebuggedRunTest, AHugeArrayGivesABoundedValueAtOnce) {
  EnableDebugging();
  const std::string text =
      "void main()\n{\n  array<int> big(200000);\n  big[1] = 6;\n  big[2] = 7;\n}\n";
  const std::string path = RunDebugged(text, 3);
  for (int line : {4, 5}) {
    Resume(RDC_STEP_OVER);
    ExpectHalt(path, line);
    const auto start = std::chrono::steady_clock::now();
    const auto [found, value] = Evaluate("big");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(found, 1);
    EXPECT_NE(value.find(line == 4 ? " (len=200000) [0, 0, 0," : " (len=200000) [0, 6, 0,"),
              std::string::npos)
        << value.substr(0, 60);
    EXPECT_NE(value.find(", ... (199900 more)]"), std::string::npos);
    EXPECT_LT(value.size(), 1000u);
    EXPECT_LT(ms, 2000.0) << "the value took " << ms << " ms";
  }
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// Halts held back (while the start report of a run is made) are announced
// once they are let go: the report comes before the first halt.
TEST_F(DebuggedRunTest, AHeldHaltComesAfterTheReport) {
  EnableDebugging();
  const std::string path = WriteScript("held.as", "void main()\n{\n  int a = 1;\n}\n");
  m_debugger->HoldHalts(true);
  m_host->SelectScriptFile(path);
  m_finishedBefore = m_finished.size();
  ASSERT_TRUE(m_host->ExecuteScript(true));
  EXPECT_EQ(Expect(RKC_SESSION_STARTED).Text(), path);
  ExpectNothingBefore("a halt while halts are held");
  m_debugger->SendOutput("started");
  m_debugger->HoldHalts(false);
  EXPECT_EQ(Expect(RKC_OUTPUT).Text(), "started");
  ExpectHalt(path, 3);
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// Debugging switched off and on again during a run starts a new session:
// it is announced, and the breakpoints the debugger program sends for it
// halt the script.
TEST_F(DebuggedRunTest, AfterDebuggingIsSwitchedOffAndOnTheResentBreakpointsHalt) {
  EnableDebugging();
  const std::string text =
      "void main()\n{\n  int a = 1;\n  MessageBox(\"hold\");\n  a = 2;\n  a = 3;\n}\n";
  const std::string path = RunDebugged(text, 3);
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, 6);
  Expect(RKC_BREAKPOINT_ADDED);
  Resume(RDC_CONTINUE);
  ASSERT_TRUE(PumpUntil([this] { return m_held; }));

  m_program.SendEnable(0);
  Expect(RKC_SESSION_ENDED);
  m_program.SendEnable(1);
  EXPECT_EQ(Expect(RKC_SESSION_STARTED).Text(), path);
  EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 0}));
  m_host->CompleteCommand(m_heldSequence);
  ExpectHalt(path, 5);
  // The debugger program answers the announcement with its breakpoints.
  m_program.Send(RDC_REMOVE_ALL_BREAKPOINTS);
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, 6);
  Expect(RKC_BREAKPOINT_ADDED);
  Resume(RDC_CONTINUE);
  ExpectHalt(path, 6);
  Resume(RDC_CONTINUE);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
}

// Switched off and on at once while halted, before the script thread has
// left its halt: the halt belongs to the session that ended, so it ends too,
// and the new session is announced and halts at the run's next line. (The
// halt used to carry over into the new session unannounced: the main
// program reported the script halted and the debugger program had no line
// to show.) The loop keeps the run going for far longer than the test takes.
TEST_F(DebuggedRunTest, SwitchedOffAndOnAtOnceWhileHaltedTheNewSessionIsAnnounced) {
  EnableDebugging();
  const std::string text = "void main()\n{\n  int a = 1;\n"
                           "  for (int i = 0; i < 2000000000; ++i)\n    a = i;\n}\n";
  for (int round = 0; round < 10; ++round) {
    const std::string path = RunDebugged(text, 3);
    m_program.SendEnable(0);
    m_program.SendEnable(1);
    Expect(RKC_SESSION_ENDED);
    ASSERT_EQ(Expect(RKC_SESSION_STARTED).Text(), path) << "round " << round;
    SMessage halt = Expect(RKC_HALTED_AT);
    EXPECT_EQ(halt.Text(), path);
    ASSERT_FALSE(halt.args.longs.empty());
    EXPECT_TRUE(halt.args.longs[0] >= 3 && halt.args.longs[0] <= 5) << halt.args.longs[0];
    EXPECT_EQ(QueryState(), (std::vector<uint8_t>{1, 1, 1}));
    m_program.Send(RDC_STOP);
    SMessage end = Next();
    if (end.code == RKC_RESUMED)
      end = Next();
    EXPECT_EQ(end.code, RKC_SESSION_ENDED);
    EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  }
}

// A script that waits (here in Sleep) when debugging is switched on is
// announced at once, so that the debugger program can stop it there; the
// run's report names the line that waited, not the one after it.
TEST_F(DebuggedRunTest, SwitchedOnWhileTheScriptWaitsItIsAnnouncedAndStoppedAtOnce) {
  ASSERT_TRUE(Start("void main()\n{\n  int a = 1;\n  Sleep(4294967295);\n  a = 2;\n}\n"));
  ASSERT_TRUE(PumpUntil([] { return scripttest::g_sleepCount.load() == 1; }));
  m_program.SendEnable(1);
  const auto announced = m_program.Next(m_channel, 5000);
  ASSERT_TRUE(announced.has_value()) << "the session is not announced while the script waits";
  EXPECT_EQ(announced->code, RKC_SESSION_STARTED);
  EXPECT_EQ(announced->Text(), m_path);
  m_program.Send(RDC_STOP);
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_EQ(m_host->GetAbortLine(), 4);
  EXPECT_NE(m_host->GetResultText().find(m_path + " (4, 3)"), std::string::npos)
      << m_host->GetResultText();
}

// A debugged run's trace reaches the debugger program in order with its
// halts, without the script waiting for the window for each line.
TEST_F(DebuggedRunTest, TraceLinesComeInOrderWithTheHalts) {
  EnableDebugging();
  const std::string path = RunDebugged("void main()\n{\n  Trace(\"one\");\n  Trace(\"two\");\n"
                                       "  int a = 1;\n  Trace(\"three\");\n}\n",
                                       3);
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, path, 5);
  Expect(RKC_BREAKPOINT_ADDED);
  Resume(RDC_CONTINUE);
  EXPECT_EQ(Expect(RKC_TRACE).Text(), "one");
  EXPECT_EQ(Expect(RKC_TRACE).Text(), "two");
  ExpectHalt(path, 5);
  Resume(RDC_CONTINUE);
  EXPECT_EQ(Expect(RKC_TRACE).Text(), "three");
  Expect(RKC_SESSION_ENDED);
  EXPECT_EQ(WaitForEnd(), SR_OK);
  m_channel.Pump();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"one", "two", "three"})) << "the window has them too";
}

// Breakpoints in the scripted elements' file never halt (their functions
// run in contexts of their own): the debugger program is told so when it
// sets one.
TEST_F(DebuggedRunTest, ABreakpointInTheScriptedElementsIsReportedAsNeverHalting) {
  const std::string elements = WriteScript("elements.as", "double CalculateNetError(double sum, uint count)\n"
                                                          "{\n  return sum;\n}\n");
  m_debugger->SetUndebuggedSections(
      [&](const std::string &section) { return section == NormalizeScriptSection(elements); });
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, elements, 3);
  Expect(RKC_BREAKPOINT_ADDED);
  const std::string report = Expect(RKC_OUTPUT).Text();
  EXPECT_EQ(report.rfind(elements + " (3, 1) : INFO : ", 0), 0u) << report;
  EXPECT_NE(report.find("never halts"), std::string::npos) << report;

  const std::string script = WriteScript("main.as", "void main()\n{\n  int a = 1;\n}\n");
  m_program.SendBreakpoint(RDC_ADD_BREAKPOINT, script, 3);
  Expect(RKC_BREAKPOINT_ADDED);
  ExpectNothingBefore("a report for a breakpoint that halts");
}

} // namespace
