//===- DebuggerLinkTest.cpp - The debugger program's end of the link ------===//
//
// The debugger program's link (pipe client, frame layer, dispatcher) against
// a scripted main program on the real socket and frame layer. The notices
// for the main window arrive in a message channel that the test pumps.
//
//===----------------------------------------------------------------------===//

#include "debugger/link/DebuggerLink.h"
#include "support/HangBound.h"

#include "debugger/link/KelvanorRemote.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/shell/DebuggerConstants.h"
#include "platform/AppMessages.h"
#include "support/RuntimeFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"
#include "tests/debugger/ScriptedMainProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace dbgtest;
using namespace std::chrono_literals;

class DebuggerLinkTest : public ::testing::Test {
protected:
  DebuggerLinkTest() {
    m_channel.Attach([this](SAppMessage &message) { m_posted.push_back(std::move(message)); });
    m_link = std::make_unique<CDebuggerLink>(m_channel);
  }

  /// Starts the scripted main program and the link and waits for them to meet.
  void Connect(bool autoEnable) {
    m_link->State().SetAutoEnable(autoEnable);
    ASSERT_TRUE(m_main.Start());
    ASSERT_TRUE(m_link->Start());
    ASSERT_TRUE(WaitUntil([this] { return m_link->IsConnected() && m_main.IsConnected(); }));
  }
  /// Pumps the channel until a notice \p id was posted.
  bool WaitForPosted(unsigned id, double seconds = kHangBoundSeconds) {
    return WaitUntil([this, id] { return Count(id) > 0; }, seconds, [this] { m_channel.Pump(); });
  }
  size_t Count(unsigned id) const {
    return size_t(std::count_if(m_posted.begin(), m_posted.end(),
                                [id](const SAppMessage &m) { return m.id == id; }));
  }
  const SAppMessage *Last(unsigned id) const {
    for (auto it = m_posted.rbegin(); it != m_posted.rend(); ++it)
      if (it->id == id)
        return &*it;
    return nullptr;
  }
  /// Waits for \p count messages at the main program, then a little longer
  /// so that one too many would show.
  std::vector<uint16_t> ReceivedAfter(size_t count) {
    EXPECT_TRUE(WaitUntil([this, count] { return m_main.ReceivedCount() >= count; }));
    std::this_thread::sleep_for(300ms);
    return m_main.ReceivedCodes();
  }
  SDebuggerLinkData State() const { return m_link->State().GetCopy(); }

  CRuntimeFolder m_runtime;
  CMessageChannel m_channel;
  std::vector<SAppMessage> m_posted;
  CScriptedMainProgram m_main;
  std::unique_ptr<CDebuggerLink> m_link;
};

TEST(DebuggerPanesTest, TheStatusBarSaysWhyThereIsNoLinkAndWhetherScriptsAreDebugged) {
  SDebuggerLinkData data;
  data.identity = "K";
  data.identityStatus = 1;
  struct SCase {
    bool connected;
    bool heldByAnother;
    bool debugging;
    const char *connection;
    const char *debuggingPane;
  };
  const SCase cases[] = {
      {false, false, false, "No Connection", ""},
      {false, true, false, "No Connection: Kelvanor is connected to another debugger program", ""},
      {true, false, false, "Connected: K: OK", "Debugging Off"},
      {true, false, true, "Connected: K: OK", "Debugging On"},
      {true, true, true, "Connected: K: OK", "Debugging On"},
  };
  for (const SCase &c : cases) {
    data.debuggingEnabled = c.debugging;
    EXPECT_EQ(ConnectionPaneText(c.connected, data, c.heldByAnother), c.connection);
    EXPECT_EQ(DebuggingPaneText(c.connected, data), c.debuggingPane);
  }
}

TEST_F(DebuggerLinkTest, AutoEnableSwitchesDebuggingOnAtAMainProgramThatHasItOff) {
  m_main.AnswerAsMainProgram("Kelvanor V15.01");
  Connect(true);
  EXPECT_EQ(ReceivedAfter(4),
            (std::vector<uint16_t>{RDC_HELLO, RDC_QUERY_STATE, RDC_ENABLE, RDC_QUERY_STATE}));
  EXPECT_EQ(m_main.Received().at(2).arguments.bytes, (std::vector<uint8_t>{1}));
  EXPECT_TRUE(WaitUntil([this] { return State().debuggingEnabled; }));
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_IDENTITY));
  EXPECT_EQ(Count(WM_APP_DBG_LINK_STATE), 1u);
  const SDebuggerLinkData state = State();
  EXPECT_EQ(state.identity, "Kelvanor V15.01");
  EXPECT_TRUE(state.pollState);
  EXPECT_TRUE(state.enableWanted);
  EXPECT_EQ(ConnectionPaneText(true, state), "Connected: Kelvanor V15.01: OK");
  EXPECT_EQ(m_main.MalformedCount(), 0);
}

TEST_F(DebuggerLinkTest, WithoutAutoEnableDebuggingWaitsForTheCommand) {
  m_main.AnswerAsMainProgram("Kelvanor");
  Connect(false);
  EXPECT_EQ(ReceivedAfter(2), (std::vector<uint16_t>{RDC_HELLO, RDC_QUERY_STATE}));
  EXPECT_FALSE(State().debuggingEnabled);
  EXPECT_FALSE(State().enableWanted);

  m_link->OnEnableDebugger();
  EXPECT_EQ(ReceivedAfter(4),
            (std::vector<uint16_t>{RDC_HELLO, RDC_QUERY_STATE, RDC_ENABLE, RDC_QUERY_STATE}));
  EXPECT_EQ(m_main.Received().at(2).arguments.bytes, (std::vector<uint8_t>{1}));
  EXPECT_TRUE(WaitUntil([this] { return State().debuggingEnabled; }));

  // Switched off again: the wish is off, the main program reports on.
  m_link->OnEnableDebugger();
  EXPECT_EQ(ReceivedAfter(6).at(4), RDC_ENABLE);
  EXPECT_EQ(m_main.Received().at(4).arguments.bytes, (std::vector<uint8_t>{0}));
  EXPECT_TRUE(WaitUntil([this] { return !State().debuggingEnabled; }));
}

TEST_F(DebuggerLinkTest, EnableSendsNothingWhenTheMainProgramHasItOnAlready) {
  m_main.AnswerAsMainProgram("Kelvanor");
  m_main.SetDebugging(true);
  Connect(false);
  ReceivedAfter(2);
  ASSERT_TRUE(WaitUntil([this] { return State().debuggingEnabled; }));
  m_link->OnEnableDebugger();
  EXPECT_EQ(ReceivedAfter(2), (std::vector<uint16_t>{RDC_HELLO, RDC_QUERY_STATE}));
  EXPECT_TRUE(State().enableWanted);
}

TEST_F(DebuggerLinkTest, MalformedMessagesChangeNothing) {
  // The main program answers the hello only; its states come from the test.
  m_main.SetResponder([](const SReceived &message) -> std::vector<Bytes> {
    if (message.code == RDC_HELLO)
      return {IdentityMessage("Kelvanor")};
    return {};
  });
  Connect(true);
  ReceivedAfter(2);
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_IDENTITY));
  m_posted.clear();
  m_main.ClearReceived();

  const std::vector<Bytes> malformed = {
      {0x00},                                                        // shorter than a header
      {0x00, 0x00, 0x04},                                            // still too short
      CMainMessage(RKC_STATE).Word(2).Byte(0).Byte(0).Take(),        // two flags
      CMainMessage(RKC_STATE).Word(4).Byte(0).Byte(0).Byte(0).Byte(0).Take(), // four flags
      CMainMessage(RKC_STATE).Word(3).Byte(0).Byte(0).Take(),        // a flag missing
      CMainMessage(RKC_RESUMED).Byte(0).Take(),                      // a trailing byte
      CMainMessage(RKC_HELLO).Byte(7).Take(),                        // would be answered
      CMainMessage(RKC_HALTED_AT).Str("/s.as").Long(3).Take(),       // a value missing
      CMainMessage(RKC_TRACE).Take(),                                // no text
      CMainMessage(RKC_OUTPUT).Str("text").Byte(1).Take(),           // a trailing byte
      CMainMessage(RKC_COUNT).Take(),                                // code 13
      CMainMessage(200).Take(),                                      // code 200
  };
  for (const Bytes &message : malformed)
    ASSERT_TRUE(m_main.Send(message));
  // A frame in the debugger's own direction is not the main program's.
  CRemoteCmdOutgoing own(RDL_DIR_DEBUGGER, RKC_RESUMED);
  ASSERT_TRUE(m_main.Send(own.TakeMessage()));
  // A well-formed notice behind them shows that they were all handled.
  ASSERT_TRUE(m_main.Send(CMainMessage(RKC_RESUMED).Take()));
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_RESUMED));
  std::this_thread::sleep_for(200ms);
  m_channel.Pump();
  ASSERT_EQ(m_posted.size(), 1u);
  EXPECT_EQ(m_posted[0].id, WM_APP_DBG_RESUMED);
  // No state was taken: a state with debugging off would have been answered
  // with RDC_ENABLE; no hello was answered with RDC_IDENTITY.
  EXPECT_EQ(m_main.ReceivedCount(), 0u);
  EXPECT_FALSE(State().debuggingEnabled);
  EXPECT_TRUE(State().scriptRunning);

  // The same state well formed is taken.
  ASSERT_TRUE(m_main.Send(StateMessage(false, false, false)));
  EXPECT_EQ(ReceivedAfter(2), (std::vector<uint16_t>{RDC_ENABLE, RDC_QUERY_STATE}));
}

TEST_F(DebuggerLinkTest, LinesOfFourBytesArriveIntactAndNoticesCarryTheirRecords) {
  std::atomic<int> raised{0};
  m_link->Remote().SetRaiseWindow([&raised] { ++raised; });
  m_main.AnswerAsMainProgram("Kelvanor");
  Connect(false);
  ReceivedAfter(2);

  int raisedAtHalt = -1;
  m_channel.Attach([&](SAppMessage &message) {
    if (message.id == WM_APP_DBG_HALTED)
      raisedAtHalt = raised.load();
    m_posted.push_back(std::move(message));
  });
  m_main.Send(CMainMessage(RKC_SESSION_STARTED).Str("/scripts/a.as").Take());
  m_main.Send(CMainMessage(RKC_HALTED_AT).Str("/scripts/a.as").Long(65536).Long(7).Take());
  m_main.Send(CMainMessage(RKC_BREAKPOINT_ADDED).Str("/scripts/a.as").Long(70000).Take());
  m_main.Send(CMainMessage(RKC_BREAKPOINT_REMOVED).Str("/scripts/b.as").Long(1).Take());
  m_main.Send(
      CMainMessage(RKC_BREAKPOINT_MOVED).Str("/scripts/a.as").Long(65536).Long(0x01020304).Take());
  m_main.Send(CMainMessage(RKC_VALUE).Str("x").Byte(1).Byte(0).Str("").Take());
  m_main.Send(CMainMessage(RKC_TRACE).Str("traced").Take());
  m_main.Send(CMainMessage(RKC_OUTPUT).Str("line 1\r\nline 2").Take());
  m_main.Send(CMainMessage(RKC_SESSION_ENDED).Take());
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_SESSION_ENDED));

  EXPECT_EQ(raisedAtHalt, 1); // the window came back before the halt was shown
  EXPECT_EQ(State().sessionScript, "/scripts/a.as");
  EXPECT_EQ(State().haltLocation, (SScriptPos{"/scripts/a.as", 65536, 7}));
  EXPECT_FALSE(State().scriptRunning);
  EXPECT_FALSE(State().scriptHalted);
  auto *added = Last(WM_APP_DBG_BREAKPOINT_ADDED)->PayloadAs<CScriptPosPayload>();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->m_value, (SScriptPos{"/scripts/a.as", 70000, 0}));
  auto *removed = Last(WM_APP_DBG_BREAKPOINT_REMOVED)->PayloadAs<CScriptPosPayload>();
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->m_value, (SScriptPos{"/scripts/b.as", 1, 0}));
  auto *moved = Last(WM_APP_DBG_BREAKPOINT_MOVED)->PayloadAs<CBreakpointMovePayload>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->m_value.from, (SScriptPos{"/scripts/a.as", 65536, 0}));
  EXPECT_EQ(moved->m_value.to, (SScriptPos{"/scripts/a.as", 0x01020304, 0}));
  auto *value = Last(WM_APP_DBG_VALUE)->PayloadAs<CWatchValuePayload>();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->m_value, (SWatchValue{"x", "", 0, 1}));
  EXPECT_EQ(Last(WM_APP_DBG_TRACE)->PayloadAs<CTextPayload>()->m_value, "traced");
  EXPECT_EQ(Last(WM_APP_DBG_OUTPUT)->PayloadAs<CTextPayload>()->m_value, "line 1\r\nline 2");
  EXPECT_EQ(Count(WM_APP_DBG_SESSION_STARTED), 1u);
  EXPECT_EQ(Count(WM_APP_DBG_HALTED), 1u);

  // The debugger's lines leave as four bytes too.
  m_link->Remote().SendAddBreakpoint("/scripts/a.as", 65536);
  m_link->Remote().SendRemoveBreakpoint("/scripts/a.as", 0xFFFFFFFF);
  m_link->Remote().SendEvaluate("neurons[2]", 1);
  ReceivedAfter(5);
  const std::vector<SReceived> received = m_main.Received();
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[2].code, RDC_ADD_BREAKPOINT);
  EXPECT_EQ(received[2].arguments.strings, (std::vector<std::string>{"/scripts/a.as"}));
  EXPECT_EQ(received[2].arguments.longs, (std::vector<uint32_t>{65536}));
  EXPECT_EQ(received[3].arguments.longs, (std::vector<uint32_t>{0xFFFFFFFF}));
  EXPECT_EQ(received[4].code, RDC_EVALUATE);
  EXPECT_EQ(received[4].arguments.bytes, (std::vector<uint8_t>{1}));
}

TEST_F(DebuggerLinkTest, AHelloIsAnsweredWithTheDebuggersIdentity) {
  Connect(false);
  ReceivedAfter(1);
  m_main.Send(CMainMessage(RKC_HELLO).Take());
  ASSERT_EQ(ReceivedAfter(2).at(1), RDC_IDENTITY);
  const SReceived identity = m_main.Received().at(1);
  EXPECT_EQ(identity.arguments.strings,
            (std::vector<std::string>{"Kelvanor Script Debugger V03.00.00.00"}));
  EXPECT_EQ(identity.arguments.words, (std::vector<uint16_t>{1}));
}

TEST_F(DebuggerLinkTest, SessionStartedMayEndItsPathWithTheFrame) {
  Connect(false); // the main program does not answer: no state comes between
  ReceivedAfter(1);
  Bytes message = CMainMessage(RKC_SESSION_STARTED).Take();
  for (char ch : std::string("/scripts/open.as"))
    message.push_back(uint8_t(ch));
  m_main.Send(message);
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_SESSION_STARTED));
  EXPECT_EQ(State().sessionScript, "/scripts/open.as");
  EXPECT_TRUE(State().scriptRunning);
}

TEST_F(DebuggerLinkTest, TheMainProgramLeavesAndComesBack) {
  m_main.AnswerAsMainProgram("First");
  m_main.SetDebugging(true);
  Connect(false);
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_IDENTITY));
  ASSERT_TRUE(WaitUntil([this] { return State().debuggingEnabled; }));
  m_main.Send(CMainMessage(RKC_HALTED_AT).Str("/a.as").Long(2).Long(0).Take());
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_HALTED));
  // The poll asks for the state once a second while the identity is known.
  m_main.ClearReceived();
  m_link->PollState();
  EXPECT_EQ(ReceivedAfter(1), (std::vector<uint16_t>{RDC_QUERY_STATE}));
  m_posted.clear();

  m_main.Stop();
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_LINK_STATE));
  EXPECT_FALSE(m_link->IsConnected());
  SDebuggerLinkData state = State();
  EXPECT_FALSE(state.debuggingEnabled);
  EXPECT_FALSE(state.scriptRunning);
  EXPECT_FALSE(state.scriptHalted);
  EXPECT_EQ(state.identity, "First");
  EXPECT_EQ(ConnectionPaneText(false, state), "No Connection");
  m_link->PollState();
  EXPECT_FALSE(State().pollState);

  // Back again; this time the identity comes later.
  m_main.SetResponder({});
  m_main.ClearReceived();
  m_posted.clear();
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_main.Start());
  ASSERT_TRUE(WaitUntil([this] { return m_link->IsConnected(); }));
  const auto took = std::chrono::steady_clock::now() - back;
  EXPECT_LT(took, 1800ms); // one retry a second
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_LINK_STATE));
  EXPECT_EQ(ReceivedAfter(1), (std::vector<uint16_t>{RDC_HELLO}));
  EXPECT_EQ(ConnectionPaneText(true, State()), "Connected: First: OK");
  m_main.Send(IdentityMessage("Second"));
  ASSERT_TRUE(WaitForPosted(WM_APP_DBG_IDENTITY));
  EXPECT_EQ(State().identity, "Second");
}

TEST_F(DebuggerLinkTest, MessagesForALinkThatIsDownAreDropped) {
  m_link->State().SetAutoEnable(false);
  ASSERT_TRUE(m_link->Start());
  m_link->Remote().SendRunScript("/scripts/a.as");
  m_link->Remote().SendQueryState();
  m_link->Remote().SendCommand(RDC_STOP);
  m_link->OnEnableDebugger();
  m_main.AnswerAsMainProgram("Kelvanor");
  ASSERT_TRUE(m_main.Start());
  ASSERT_TRUE(WaitUntil([this] { return m_link->IsConnected(); }));
  // Only the opening exchange: nothing was kept for later.
  EXPECT_EQ(ReceivedAfter(2), (std::vector<uint16_t>{RDC_HELLO, RDC_QUERY_STATE}));
}

TEST_F(DebuggerLinkTest, UndeliveredNoticesAreFreed) {
  // No state answers: a late one would clear the halt looked for below.
  m_main.SetResponder([](const SReceived &message) -> std::vector<Bytes> {
    if (message.code == RDC_HELLO)
      return {IdentityMessage("Kelvanor")};
    return {};
  });
  Connect(false);
  ReceivedAfter(2);
  for (int i = 0; i < 20; ++i) {
    m_main.Send(CMainMessage(RKC_TRACE).Str("trace " + std::to_string(i)).Take());
    m_main.Send(CMainMessage(RKC_VALUE).Str("v").Byte(0).Byte(1).Str("1").Take());
    m_main.Send(CMainMessage(RKC_BREAKPOINT_MOVED).Str("/a.as").Long(1).Long(2).Take());
  }
  ASSERT_TRUE(WaitUntil([this] { return m_channel.GetPendingCount() >= 62; }));
  // A window that goes away drops what it did not take; the records go
  // with the messages (AddressSanitizer's leak check watches).
  m_channel.Detach();
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
  // Posts after that are refused and freed at once.
  ASSERT_TRUE(m_main.Send(CMainMessage(RKC_OUTPUT).Str("late").Take()));
  ASSERT_TRUE(m_main.Send(CMainMessage(RKC_HALTED_AT).Str("/a.as").Long(3).Long(0).Take()));
  ASSERT_TRUE(WaitUntil([this] { return State().scriptHalted; }));
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
}

} // namespace
