/*
 * Checks a bounded message queue whose posts, from one or more threads, reach a handler only when
 * the receiving thread pumps. Most tests attach a handler, post, pump and compare what arrived. A
 * payload that counts its live objects shows that ownership ends properly on delivery, refusal and
 * detachment. PostAndWait is tried against a receiver on its own thread, on the receiving thread
 * itself and with no receiver at all. Tests that could hang compare the time taken with a bound.
 */
#include "platform/MessageChannel.h"
#include "support/HangBound.h"

#include "platform/AppMessages.h"
#include "platform/Exceptions.h"

#include "tests/support/ElapsedTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// A payload that counts how many of its kind are alive.
class CCountedPayload : public CMessagePayload {
public:
  explicit CCountedPayload(int value) : m_value(value) { ++s_alive; }
  ~CCountedPayload() override { --s_alive; }
  int m_value;
  // Atomic because the posting threads create payloads while the receiving thread frees them.
  static std::atomic<int> s_alive;
};
std::atomic<int> CCountedPayload::s_alive{0};

/// A channel with a receiver that records what it gets.
class MessageChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    CCountedPayload::s_alive = 0;
    // The recorder copies the numbers and leaves the payload in the message, so the payload is
    // freed after delivery. A test that calls Attach again replaces this handler.
    m_channel.Attach([this](SAppMessage &m) { m_received.push_back({m.id, m.wParam, m.lParam}); });
  }
  void TearDown() override {
    // Detach comes first because it frees the payloads of messages still queued. Whatever is alive
    // after that was leaked.
    m_channel.Detach();
    EXPECT_EQ(CCountedPayload::s_alive, 0) << "a payload was not freed";
  }

  struct SReceived {
    unsigned id;
    intptr_t wParam;
    intptr_t lParam;
    bool operator==(const SReceived &) const = default;
  };

  CMessageChannel m_channel;
  std::vector<SReceived> m_received;
};

} // namespace

TEST(MessageChannel, PostWithoutReceiverIsRefusedAndFreesThePayload) {
  CCountedPayload::s_alive = 0;
  CMessageChannel channel;
  EXPECT_FALSE(channel.HasReceiver());
  // Post takes the payload over even when it refuses the message, so the caller gets nothing back
  // to free or to send again.
  EXPECT_FALSE(channel.Post(WM_APP_THINK_DONE, 0, 0, std::make_unique<CCountedPayload>(1)));
  EXPECT_EQ(CCountedPayload::s_alive, 0);
  EXPECT_EQ(channel.GetPendingCount(), 0u);
  EXPECT_EQ(channel.Pump(), 0u);
}

TEST(MessageChannel, AttachRefusesAnEmptyHandler) {
  CMessageChannel channel;
  EXPECT_THROW(channel.Attach(nullptr), CInvalidArgException);
  EXPECT_FALSE(channel.HasReceiver());
}

TEST_F(MessageChannelTest, PumpDeliversInOrderWithParameters) {
  EXPECT_TRUE(m_channel.Post(WM_APP_TEACH_DONE, 5));
  EXPECT_TRUE(m_channel.Post(WM_APP_UPDATE_VIEW, 3, 1234));
  EXPECT_TRUE(m_received.empty()); // nothing before Pump
  EXPECT_EQ(m_channel.Pump(), 2u);
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[0], (SReceived{WM_APP_TEACH_DONE, 5, 0}));
  EXPECT_EQ(m_received[1], (SReceived{WM_APP_UPDATE_VIEW, 3, 1234}));
  EXPECT_EQ(m_channel.Pump(), 0u);
}

TEST_F(MessageChannelTest, HandlerSeesThePayloadAndMayKeepIt) {
  std::unique_ptr<CMessagePayload> kept;
  m_channel.Attach([&](SAppMessage &m) {
    auto *path = m.PayloadAs<TMessageValue<std::string>>();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->m_value, "/tmp/a.as");
    // Asking for a type other than the payload's gives null and leaves the payload in the message.
    EXPECT_EQ(m.PayloadAs<CCountedPayload>(), nullptr);
    // Moving the payload out makes the handler its owner. It then outlives the message and the
    // Pump call.
    kept = std::move(m.payload);
  });
  m_channel.Post(WM_APP_DEBUGGER_RUN, 0, 0, std::make_unique<TMessageValue<std::string>>("/tmp/a.as"));
  EXPECT_EQ(m_channel.Pump(), 1u);
  EXPECT_NE(kept, nullptr);
}

TEST_F(MessageChannelTest, PostsFromSeveralThreadsArriveInPerThreadOrderWithPayloadsFreed) {
  constexpr int threadCount = 4;
  constexpr int perThread = 2000;
  // Starts at -1 so that the first value expected from each thread is 0.
  std::vector<int> lastSeen(threadCount, -1);
  int total = 0;
  bool inOrder = true;
  m_channel.Attach([&](SAppMessage &m) {
    auto *payload = m.PayloadAs<CCountedPayload>();
    ASSERT_NE(payload, nullptr);
    int thread = static_cast<int>(m.wParam);
    // Each thread's values must rise by one: after 4 only 5 is right. A lost, repeated or swapped
    // message clears inOrder, while the threads may mix freely.
    if (payload->m_value != lastSeen[thread] + 1)
      inOrder = false;
    lastSeen[thread] = payload->m_value;
    ++total;
  });

  std::vector<std::thread> posters;
  for (int t = 0; t < threadCount; ++t)
    posters.emplace_back([this, t] {
      // A refused post has used up its payload, so each retry makes a new one with the same value.
      for (int i = 0; i < perThread; ++i)
        while (!m_channel.Post(WM_APP_ERROR_GRAPH, t, 0, std::make_unique<CCountedPayload>(i)))
          std::this_thread::yield(); // queue full: the receiver catches up
    });
  // Pumping has to come before the joins: a poster facing a full queue retries until there is
  // room, and joining it first could wait for ever. The goal is 4 * 2000 = 8000 messages.
  EXPECT_TRUE(m_channel.PumpUntil([&] { return total == threadCount * perThread; }, 20000));
  for (std::thread &t : posters)
    t.join();
  m_channel.Pump();
  EXPECT_EQ(total, threadCount * perThread);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(CCountedPayload::s_alive, 0);
}

TEST_F(MessageChannelTest, WakeHookRunsAfterEveryPost) {
  std::atomic<int> wakes{0};
  m_channel.Attach([](SAppMessage &) {}, [&] { ++wakes; });
  m_channel.Post(WM_APP_THINK_DONE);
  m_channel.Post(WM_APP_THINK_DONE);
  // Two posts give two wakes although nothing has been pumped, so the hook belongs to the post and
  // not to delivery.
  EXPECT_EQ(wakes, 2);
  m_channel.Detach();
  // A post refused for want of a receiver must not run the old hook.
  m_channel.Post(WM_APP_THINK_DONE);
  EXPECT_EQ(wakes, 2);
}

TEST_F(MessageChannelTest, MessagesPostedByTheHandlerWaitForTheNextPump) {
  int handled = 0;
  m_channel.Attach([&](SAppMessage &m) {
    ++handled;
    m_channel.Post(m.id, m.wParam + 1); // a handler that always posts again
  });
  m_channel.Post(WM_APP_REMOTE_THINK, 0);
  // Pump handles only what was queued when it began. If it ran until the queue was empty, this
  // handler would keep it busy for ever.
  EXPECT_EQ(m_channel.Pump(), 1u);
  EXPECT_EQ(m_channel.GetPendingCount(), 1u);
  EXPECT_EQ(m_channel.Pump(), 1u);
  EXPECT_EQ(handled, 2);
}

TEST_F(MessageChannelTest, NestedPumpKeepsPostingOrder) {
  std::vector<intptr_t> order;
  m_channel.Attach([&](SAppMessage &m) {
    order.push_back(m.wParam);
    if (m.wParam == 0)
      m_channel.Pump(); // a nested event loop (a modal box) inside the handler
  });
  for (intptr_t i = 0; i < 4; ++i)
    m_channel.Post(WM_APP_SCRIPT_COMMAND, i);
  m_channel.Pump();
  // Whichever of the two pumps delivers messages 1 to 3, none may be lost, repeated or overtaken.
  EXPECT_EQ(order, (std::vector<intptr_t>{0, 1, 2, 3}));
}

TEST(MessageChannel, FullQueueRefusesPosts) {
  CMessageChannel channel(3);
  channel.Attach([](SAppMessage &) {});
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(channel.Post(WM_APP_ERROR_GRAPH, i));
  // The queue holds three messages, so the fourth is refused until Pump has made room.
  EXPECT_FALSE(channel.Post(WM_APP_ERROR_GRAPH, 3));
  EXPECT_EQ(channel.Pump(), 3u);
  EXPECT_TRUE(channel.Post(WM_APP_ERROR_GRAPH, 4));
}

TEST_F(MessageChannelTest, DetachDropsPendingMessagesAndFreesPayloads) {
  m_channel.Post(WM_APP_DBG_TRACE, 0, 0, std::make_unique<CCountedPayload>(1));
  m_channel.Post(WM_APP_DBG_TRACE, 0, 0, std::make_unique<CCountedPayload>(2));
  EXPECT_EQ(CCountedPayload::s_alive, 2);
  m_channel.Detach();
  EXPECT_EQ(CCountedPayload::s_alive, 0);
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
  EXPECT_FALSE(m_channel.Post(WM_APP_DBG_TRACE));
}

TEST(MessageChannel, PostAndWaitWithoutReceiverReturnsAtOnce) {
  CMessageChannel channel;
  CEvent ack;
  auto start = Clock::now();
  // With nobody to acknowledge, an INFINITE wait would never end, so the call has to look for a
  // receiver before it waits.
  EXPECT_EQ(channel.PostAndWait({WM_APP_UPDATE_VIEW, 2, 0, nullptr}, ack, INFINITE),
            EAckResult::notDelivered);
  EXPECT_LT(ElapsedMs(start), kHangBoundMs);
}

/// A receiver on its own thread, as the GUI thread is for worker threads.
class ReceiverThreadTest : public ::testing::Test {
protected:
  void StartReceiver(bool acknowledge) {
    std::atomic<bool> attached{false};
    m_receiver = std::thread([this, acknowledge, &attached] {
      // Attach runs on the new thread, which makes that thread the receiving one.
      m_channel.Attach([this, acknowledge](SAppMessage &) {
        if (acknowledge)
          m_ack.Set();
      });
      // The thread's last use of this local. StartReceiver returns once it sees the value, so the
      // code after this line may touch only members.
      attached = true;
      m_channel.PumpUntil([this] { return m_stop.load(); }, INFINITE);
      if (m_detachAtEnd)
        m_channel.Detach();
    });
    // Waits for the handler to be in place. Otherwise PostAndWait could run first and report
    // notDelivered.
    while (!attached)
      std::this_thread::yield();
  }
  void StopReceiver() {
    m_stop = true;
    if (m_receiver.joinable())
      m_receiver.join();
  }
  // Joins before the members go away, since destroying a std::thread that is still joinable ends
  // the program. Detach comes after it, when nobody pumps any more.
  void TearDown() override {
    StopReceiver();
    m_channel.Detach();
  }

  CMessageChannel m_channel;
  CEvent m_ack{CEvent::autoReset, true}; // set beforehand: PostAndWait must reset it
  std::atomic<bool> m_stop{false};
  // Not atomic, so it must be set before StartReceiver: starting the thread makes the earlier
  // write visible to it.
  bool m_detachAtEnd = false;
  std::thread m_receiver;
};

TEST_F(ReceiverThreadTest, PostAndWaitReturnsWhenTheReceiverAcknowledges) {
  StartReceiver(true);
  EXPECT_EQ(m_channel.PostAndWait({WM_APP_UPDATE_VIEW, 2, 0, nullptr}, m_ack, 10000),
            EAckResult::acknowledged);
}

TEST_F(ReceiverThreadTest, PostAndWaitTimesOutWithoutAcknowledgement) {
  StartReceiver(false);
  auto start = Clock::now();
  // The event was set beforehand, so timedOut also proves that PostAndWait reset it. A stale
  // signal would have passed for an acknowledgement.
  EXPECT_EQ(m_channel.PostAndWait({WM_APP_UPDATE_VIEW, 3, 0, nullptr}, m_ack, 50),
            EAckResult::timedOut);
  EXPECT_GE(ElapsedMs(start), 50);
}

TEST_F(ReceiverThreadTest, PostAndWaitEndsWhenTheReceiverLeaves) {
  m_detachAtEnd = true;
  StartReceiver(false);
  // This thread is about to block in PostAndWait, so another one has to stop the receiver. The
  // delay gives the wait time to begin, and the receiver's Detach then has to end it.
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_stop = true;
  });
  EXPECT_EQ(m_channel.PostAndWait({WM_APP_UPDATE_VIEW, 2, 0, nullptr}, m_ack, INFINITE),
            EAckResult::notDelivered);
  stopper.join();
}

TEST(MessageChannel, PostAndWaitOnTheReceivingThreadPumpsInsteadOfWaiting) {
  CMessageChannel channel;
  CEvent ack;
  channel.Attach([&](SAppMessage &m) {
    if (m.id == WM_APP_ERROR_GRAPH)
      ack.Set();
  });
  auto start = Clock::now();
  // The receiver is the calling thread, and blocking would keep it from ever handling its own
  // message. The call has to pump, and the handler sets the event during that.
  EXPECT_EQ(channel.PostAndWait({WM_APP_ERROR_GRAPH, 0, 0, nullptr}, ack, INFINITE),
            EAckResult::acknowledged);
  // This message is handled without setting the event. The result is timedOut at once, even with
  // INFINITE, because a wait here would block the only thread that pumps.
  EXPECT_EQ(channel.PostAndWait({WM_APP_TEACH_DONE, 0, 0, nullptr}, ack, INFINITE),
            EAckResult::timedOut);
  EXPECT_LT(ElapsedMs(start), kHangBoundMs);
}

TEST(MessageChannel, PumpUntilTimesOutWhenNothingHappens) {
  CMessageChannel channel;
  channel.Attach([](SAppMessage &) {});
  auto start = Clock::now();
  EXPECT_FALSE(channel.PumpUntil([] { return false; }, 30));
  EXPECT_GE(ElapsedMs(start), 30);
}

TEST(MessageChannel, DefaultChannelIsOneProcessWideObject) {
  EXPECT_EQ(&CMessageChannel::Default(), &CMessageChannel::Default());
}

TEST(AppMessages, ViewMessagesAreDistinct) {
  // A set drops duplicates, so 16 ids remain only if all 16 listed values differ. A new id needs a
  // place in the list and a higher count.
  std::set<unsigned> ids = {WM_APP_ERROR_GRAPH,      WM_APP_TEACH_DONE,
                            WM_APP_UPDATE_VIEW,      WM_APP_THINK_DONE,
                            WM_APP_REMOTE_THINK,     WM_APP_SCRIPT_COMMAND,
                            WM_APP_SCRIPT_FINISHED,  WM_APP_TIMER_EXPIRED,
                            WM_APP_RUN_QUEUED_SCRIPT, WM_APP_DEBUGGER_CONTINUE,
                            WM_APP_DEBUGGER_BREAK,   WM_APP_DEBUGGER_COMPILE,
                            WM_APP_DEBUGGER_RUN,     WM_APP_PATTERN_ERROR_UPDATE,
                            WM_COMMAND,              WM_CLOSE};
  EXPECT_EQ(ids.size(), 16u);
}
