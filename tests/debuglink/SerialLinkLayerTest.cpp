//===- SerialLinkLayerTest.cpp - Tests of the frame layer -----------------===//
//
// The receive rules over a link in memory (where the test decides how bytes
// are split over reads), the send side's retries and restarts, and two
// layers talking over a socket pair from several threads (run under
// ThreadSanitizer too).
//
//===----------------------------------------------------------------------===//

#include "debuglink/SerialLinkLayer.h"
#include "support/HangBound.h"

#include "debuglink/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace linktest;

/// A layer of the main program's sizes over a link in memory, running.
class LayerOverMemoryTest : public ::testing::Test {
protected:
  explicit LayerOverMemoryTest(uint32_t receiveLimit = CSerialLinkLayer::kMainReceiveLimit,
                               uint32_t sendReserve = CSerialLinkLayer::kMainSendReserve)
      : m_layer(receiveLimit, sendReserve) {
    m_layer.SetLink(&m_link);
    m_layer.SetFrameEvent(&m_frameEvent);
    m_layer.SetLinkStateEvent(&m_stateEvent);
  }

  void SetUp() override { ASSERT_TRUE(m_layer.StartLink()); }

  /// Waits until \p count frames are in the received list and takes them
  /// all; fewer when they do not come.
  std::vector<Bytes> TakeFrames(size_t count) {
    WaitFor([&] { return m_layer.GetReceivedCount() >= count; }, 2);
    std::vector<Bytes> frames;
    while (auto frame = m_layer.TakeReceivedFrame())
      frames.push_back(std::move(*frame));
    return frames;
  }

  /// Hands \p chunks in and lets the layer read them all.
  void Receive(const std::vector<Bytes> &chunks) {
    m_link.ReceiveChunks(chunks);
    ASSERT_TRUE(WaitFor([&] { return m_link.GetBytesAvailable() == 0; }));
  }

  CMemoryLink m_link;
  CEvent m_frameEvent{CEvent::autoReset};
  CEvent m_stateEvent{CEvent::autoReset};
  CSerialLinkLayer m_layer;
};

Bytes Filled(size_t count, uint8_t value) { return Bytes(count, value); }

//===----------------------------------------------------------------------===//
// Receiving
//===----------------------------------------------------------------------===//

struct SLimitCase {
  uint32_t receiveLimit;
  uint32_t sendReserve;
};

class ReceiveLimitTest : public LayerOverMemoryTest,
                         public ::testing::WithParamInterface<SLimitCase> {
protected:
  ReceiveLimitTest() : LayerOverMemoryTest(GetParam().receiveLimit, GetParam().sendReserve) {}
};

// A frame of exactly the receive limit arrives; one byte more loses the
// whole frame, and the frame after it arrives as usual.
TEST_P(ReceiveLimitTest, LimitArrivesOneMoreIsLostAndTheNextArrives) {
  const size_t limit = GetParam().receiveLimit;
  const Bytes exact = Filled(limit, 0x10); // every byte doubled on the wire
  const Bytes over = Filled(limit + 1, 'o');
  Receive({Frame(exact), Frame(over), Frame({'n', 'e', 'x', 't'})});
  const auto frames = TakeFrames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], exact);
  EXPECT_EQ(frames[1], (Bytes{'n', 'e', 'x', 't'}));
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ReceiveLimitTest,
    ::testing::Values(SLimitCase{CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve},
                      SLimitCase{CSerialLinkLayer::kDebuggerReceiveLimit,
                                 CSerialLinkLayer::kDebuggerSendReserve}));

// After an oversized frame is dropped the receiver is outside a frame: the
// payload pair 10 02 (sent as 10 10 02) in the rest starts a frame there,
// which the oversized frame's DLE ETX completes.
TEST_F(LayerOverMemoryTest, DleStxInTheRestOfADroppedFrameStartsAFrame) {
  Bytes body;
  body.reserve(4101);
  body.assign(4097, 'a');
  for (uint8_t byte : Bytes{0x10, 0x02, 'x', 'y'})
    body.push_back(byte);
  Receive({Frame(body), Frame({'z'})});
  const auto frames = TakeFrames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (Bytes{'x', 'y'}));
  EXPECT_EQ(frames[1], (Bytes{'z'}));
}

// The receive table's cases on the byte stream, each as one read and, to
// show that splitting changes nothing, one byte per read.
struct SStreamCase {
  const char *name;
  Bytes stream;
  std::vector<Bytes> frames;
};

class ReceiveStreamTest : public LayerOverMemoryTest,
                          public ::testing::WithParamInterface<SStreamCase> {};

TEST_P(ReceiveStreamTest, DeliversTheFramesWholeOrSplit) {
  const SStreamCase &c = GetParam();
  Receive({c.stream});
  EXPECT_EQ(TakeFrames(c.frames.size()), c.frames);

  std::vector<Bytes> singles;
  for (uint8_t byte : c.stream)
    singles.push_back({byte});
  Receive(singles);
  EXPECT_EQ(TakeFrames(c.frames.size()), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveStreamTest,
    ::testing::Values(
        SStreamCase{"OnlyDle", Frame({0x10, 0x10, 0x10}), {{0x10, 0x10, 0x10}}},
        SStreamCase{"PackedInOrder",
                    Concat({Frame({1}), Frame({2, 2}), Frame({3, 0x10, 3})}),
                    {{1}, {2, 2}, {3, 0x10, 3}}},
        // An empty frame is not delivered and leaves the receiver inside a
        // frame: the bytes up to the next DLE ETX are the next frame.
        SStreamCase{"EmptyFrameStaysInside", {0x10, 0x02, 0x10, 0x03, 'a', 'b', 0x10, 0x03}, {{'a', 'b'}}},
        // Outside a frame a run of DLEs keeps the escape: 10 10 02 starts a
        // frame; lone 02 and 03 are ignored.
        SStreamCase{"DleRunStartsAFrame", {0x02, 0x03, 'q', 0x10, 0x10, 0x02, 'k', 0x10, 0x03}, {{'k'}}},
        // DLE STX inside a frame starts it again; DLE and another byte
        // inside a frame keep the byte.
        SStreamCase{"RestartAndStrayEscape",
                    {0x10, 0x02, 'a', 0x10, 0x02, 'b', 0x10, 'c', 0x10, 0x03},
                    {{'b', 'c'}}},
        // Frames of one to three bytes arrive like any other.
        SStreamCase{"ShortFrames", Concat({Frame({1}), Frame({1, 0}), Frame({1, 0, 0})}),
                    {{1}, {1, 0}, {1, 0, 0}}}),
    [](const ::testing::TestParamInfo<SStreamCase> &param) { return std::string(param.param.name); });

// Each frame sets the frame event after it is in the list: a consumer woken
// by it always finds it.
TEST_F(LayerOverMemoryTest, EveryFrameSetsTheFrameEventOnceItIsListed) {
  for (uint8_t i = 1; i <= 20; ++i) {
    m_link.Receive(Frame({i}));
    ASSERT_TRUE(m_frameEvent.Wait(2000));
    auto frame = m_layer.TakeReceivedFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Bytes{i});
  }
  EXPECT_FALSE(m_frameEvent.Wait(50));
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

TEST_F(LayerOverMemoryTest, MessagesLeaveAsOneFrameEachWithDleDoubled) {
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{0x10}));
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'a', 0x10, 'b'}));
  const Bytes expected = {0x10, 0x02, 0x10, 0x10, 0x10, 0x03, 0x10, 0x02, 'a', 0x10, 0x10, 'b', 0x10, 0x03};
  EXPECT_TRUE(WaitFor([&] { return m_link.Wire() == expected; }));
}

TEST_F(LayerOverMemoryTest, EmptyMessagesAndMessagesToAStoppedLayerAreRefused) {
  Bytes empty;
  EXPECT_FALSE(m_layer.QueueMessage(std::move(empty)));
  m_layer.Stop();
  Bytes message = {1, 2, 3};
  EXPECT_FALSE(m_layer.QueueMessage(std::move(message)));
  EXPECT_EQ(message, (Bytes{1, 2, 3})) << "a refused message stays with the caller";

  CSerialLinkLayer idle(CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve);
  idle.SetLink(&m_link);
  EXPECT_FALSE(idle.QueueMessage(Bytes{1, 2, 3, 4})) << "queued before the layer runs";
}

// With the link down every write takes nothing: the frame is kept and tried
// again every 100 ms; once the link takes bytes it goes out whole, before
// the frames queued behind it, none interleaved even when the link takes a
// few bytes at a time.
TEST_F(LayerOverMemoryTest, ADisconnectedLinkGetsTheFrameLaterWholeAndInOrder) {
  m_link.SetConnected(false);
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'f', 'i', 'r', 's', 't'}));
  ASSERT_TRUE(WaitFor([&] { return m_link.WriteCalls() >= 1; }));
  // Three more tries take at least two of the 100 ms pauses (a slow machine
  // only makes them later).
  const int callsBefore = m_link.WriteCalls();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return m_link.WriteCalls() >= callsBefore + 3; }))
      << "the frame is not tried again";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190))
      << "retries come every 100 ms, not in a busy loop";
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_TRUE(m_link.Wire().empty());

  m_link.SetWriteLimit(3);
  m_link.SetConnected(true);
  const Bytes expected = Concat({Frame({'f', 'i', 'r', 's', 't'}), Frame({'s', 'e', 'c', 'o', 'n', 'd'})});
  EXPECT_TRUE(WaitFor([&] { return m_link.Wire() == expected; }));
}

// A stop discards what was queued and received; the next start begins
// empty, with the link opened again.
TEST_F(LayerOverMemoryTest, ARestartStartsEmpty) {
  m_link.SetConnected(false);
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'o', 'l', 'd'}));
  m_link.Receive(Frame({'u', 'n', 't', 'a', 'k', 'e', 'n'}));
  ASSERT_TRUE(WaitFor([&] { return m_layer.GetReceivedCount() == 1; }));
  m_link.Receive({0x10, 0x02, 'h', 'a', 'l', 'f'});
  ASSERT_TRUE(WaitFor([&] { return m_link.GetBytesAvailable() == 0; }));

  m_layer.Stop();
  EXPECT_EQ(m_link.Closes(), 1);
  EXPECT_EQ(m_layer.GetReceivedCount(), 0u);

  ASSERT_TRUE(m_layer.StartLink());
  EXPECT_EQ(m_link.Opens(), 2);
  m_link.SetConnected(true);
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'n', 'e', 'w'}));
  // A marker after it: the wire is sent in order, so once the marker is
  // out, whatever else the layer would send is out before it.
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'e', 'n', 'd'}));
  const Bytes marker = Frame({'e', 'n', 'd'});
  auto endsInMarker = [&] {
    const Bytes wire = m_link.Wire();
    return wire.size() >= marker.size() && std::equal(marker.rbegin(), marker.rend(), wire.rbegin());
  };
  ASSERT_TRUE(WaitFor(endsInMarker));
  EXPECT_EQ(m_link.Wire(), Concat({Frame({'n', 'e', 'w'}), marker}));
  // The half frame before the stop does not join the next frame.
  m_link.Receive(Concat({{'!', 0x10, 0x03}, Frame({'n'})}));
  EXPECT_EQ(TakeFrames(1), std::vector<Bytes>{{'n'}});
}

// What was queued for a connection, and the rest of a frame half written to
// it, is not for the next one: when the connection ends they are dropped,
// and the next connection gets only what is queued for it.
TEST_F(LayerOverMemoryTest, AConnectionThatEndsTakesItsQueueAndHalfFrameWithIt) {
  m_link.SetWriteBudget(3);
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'o', 'l', 'd', '-', '1'}));
  ASSERT_TRUE(m_layer.QueueMessage(Bytes{'o', 'l', 'd', '-', '2'}));
  ASSERT_TRUE(WaitFor([&] { return m_link.Wire().size() == 3; }));

  m_link.EndConnection();
  m_link.SetWriteBudget(SIZE_MAX);
  ASSERT_TRUE(m_layer.QueueWhileConnected(Bytes{'n', 'e', 'w'}));
  const Bytes expected = Concat({Bytes{0x10, 0x02, 'o'}, Frame({'n', 'e', 'w'})});
  EXPECT_TRUE(WaitFor([&] { return m_link.Wire() == expected; }, 5));
  EXPECT_EQ(m_link.Wire(), expected);
  EXPECT_EQ(m_layer.GetQueuedBytes(), 0u);

  // Nothing is queued for a connection that does not stand.
  m_link.SetConnected(false);
  Bytes lost = {'l', 'o', 's', 't'};
  EXPECT_FALSE(m_layer.QueueWhileConnected(std::move(lost)));
  EXPECT_EQ(m_layer.GetQueuedBytes(), 0u);
}

// A connection whose other side does not read is cut when its queue is
// full: the queue goes with it (its memory back), and the next connection
// starts empty.
TEST_F(LayerOverMemoryTest, AFullQueueCutsItsConnection) {
  m_link.SetWriteBudget(0);
  m_layer.SetSendQueueLimit(4096);
  // The sending thread takes the first message out of the queue and holds
  // it, unsent; the queue's bound counts what waits behind it.
  ASSERT_TRUE(m_layer.QueueWhileConnected(Bytes(100, 'x')));
  ASSERT_TRUE(WaitFor([&] { return m_layer.GetQueuedBytes() == 0; }));
  size_t accepted = 0;
  while (m_layer.QueueWhileConnected(Bytes(100, 'x')))
    ++accepted;
  EXPECT_EQ(accepted, 4096 / (100 + CSerialLinkLayer::kMessageOverhead));
  EXPECT_EQ(m_link.Drops(), 1);
  EXPECT_EQ(m_layer.GetCutConnections(), 1u);
  EXPECT_EQ(m_layer.GetQueuedBytes(), 0u);

  m_link.SetWriteBudget(SIZE_MAX);
  ASSERT_TRUE(m_layer.QueueWhileConnected(Bytes{'n', 'e', 'x', 't'}));
  EXPECT_TRUE(WaitFor([&] { return m_link.Wire() == Frame({'n', 'e', 'x', 't'}); }, 5));
  EXPECT_EQ(m_link.Wire(), Frame({'n', 'e', 'x', 't'}));
}

TEST(SerialLinkLayerStartTest, WithoutALinkOrWhenTheLinkFailsNothingStarts) {
  CSerialLinkLayer layer(CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve);
  EXPECT_FALSE(layer.StartLink());
  EXPECT_FALSE(layer.IsRunning());

  CMemoryLink link;
  link.SetOpenResult(false);
  layer.SetLink(&link);
  EXPECT_FALSE(layer.StartLink());
  EXPECT_FALSE(layer.IsRunning());
  EXPECT_FALSE(layer.QueueMessage(Bytes{1}));
}

//===----------------------------------------------------------------------===//
// Two layers over a socket pair
//===----------------------------------------------------------------------===//

/// The main program's layer and the debugger program's layer, each over one
/// end of a socket pair.
class TwoLayersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_GE(m_pair.fds[0], 0);
    m_mainLink = std::make_unique<CSocketPairLink>(m_pair.fds[0]);
    m_debuggerLink = std::make_unique<CSocketPairLink>(m_pair.fds[1]);
    Wire(m_main, *m_mainLink, m_mainFrames, m_mainState);
    Wire(m_debugger, *m_debuggerLink, m_debuggerFrames, m_debuggerState);
    ASSERT_TRUE(m_main.StartLink());
    ASSERT_TRUE(m_debugger.StartLink());
  }

  static void Wire(CSerialLinkLayer &layer, CNonBlockingSerialLink &link, CEvent &frames, CEvent &state) {
    layer.SetLink(&link);
    layer.SetFrameEvent(&frames);
    layer.SetLinkStateEvent(&state);
  }

  /// Takes frames of \p layer until \p count arrived (or a hang is certain).
  static std::vector<Bytes> Collect(CSerialLinkLayer &layer, size_t count) {
    std::vector<Bytes> frames;
    WaitFor(
        [&] {
          while (auto frame = layer.TakeReceivedFrame())
            frames.push_back(std::move(*frame));
          return frames.size() >= count;
        });
    return frames;
  }

  SSocketPair m_pair;
  std::unique_ptr<CSocketPairLink> m_mainLink;
  std::unique_ptr<CSocketPairLink> m_debuggerLink;
  CEvent m_mainFrames, m_mainState, m_debuggerFrames, m_debuggerState;
  CSerialLinkLayer m_main{CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve};
  CSerialLinkLayer m_debugger{CSerialLinkLayer::kDebuggerReceiveLimit,
                              CSerialLinkLayer::kDebuggerSendReserve};
};

// Large messages both ways: 65536 bytes reach the debugger, 4096 reach the
// main program; 4097 are lost there and the next message arrives.
TEST_F(TwoLayersTest, EachSideTakesMessagesUpToItsLimit) {
  Bytes big(65536);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i * 7);
  ASSERT_TRUE(m_main.QueueMessage(Bytes(big)));
  ASSERT_TRUE(m_debugger.QueueMessage(Filled(4096, 0x10)));
  ASSERT_TRUE(m_debugger.QueueMessage(Filled(4097, 'x')));
  ASSERT_TRUE(m_debugger.QueueMessage(Bytes{'e', 'n', 'd'}));

  const auto atDebugger = Collect(m_debugger, 1);
  ASSERT_EQ(atDebugger.size(), 1u);
  EXPECT_EQ(atDebugger[0], big);
  const auto atMain = Collect(m_main, 2);
  ASSERT_EQ(atMain.size(), 2u);
  EXPECT_EQ(atMain[0], Filled(4096, 0x10));
  EXPECT_EQ(atMain[1], (Bytes{'e', 'n', 'd'}));
}

// Several producers on each side at once: every message arrives once, and
// each producer's messages in the order it queued them.
TEST_F(TwoLayersTest, ManyProducersBothWaysArriveInOrderPerProducer) {
  constexpr int kProducers = 3;
  constexpr int kMessages = 300;
  auto produce = [](CSerialLinkLayer &layer, uint8_t producer) {
    for (int i = 0; i < kMessages; ++i) {
      Bytes message = {producer, uint8_t(i), uint8_t(i >> 8), 0x10};
      message.resize(4 + size_t(i % 40), 0x10);
      layer.QueueMessage(std::move(message));
    }
  };
  std::vector<std::thread> threads;
  for (uint8_t p = 0; p < kProducers; ++p) {
    threads.emplace_back(produce, std::ref(m_main), p);
    threads.emplace_back(produce, std::ref(m_debugger), p);
  }
  for (auto &thread : threads)
    thread.join();

  for (CSerialLinkLayer *receiver : {&m_debugger, &m_main}) {
    const auto frames = Collect(*receiver, kProducers * kMessages);
    ASSERT_EQ(frames.size(), size_t(kProducers * kMessages));
    int next[kProducers] = {};
    for (const Bytes &frame : frames) {
      ASSERT_GE(frame.size(), 4u);
      const int producer = frame[0];
      ASSERT_LT(producer, kProducers);
      EXPECT_EQ(frame[1] | (frame[2] << 8), next[producer]++);
      EXPECT_EQ(frame.size(), 4 + size_t((frame[1] | (frame[2] << 8)) % 40));
    }
  }
}

// A megabyte of short messages (a script's trace) crosses the socket in
// far less than the bound: neither end sleeps on a full buffer. (The time
// itself is measured by the benchmark; the bound only catches a link that
// waits between chunks again.)
TEST_F(TwoLayersTest, AMegabyteOfShortMessagesCrossesWithoutWaitingBetweenChunks) {
  constexpr size_t kMessages = 16384;
  constexpr size_t kSize = 64;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kMessages; ++i) {
    Bytes message(kSize, uint8_t('a' + i % 26));
    message[0] = uint8_t(i);
    message[1] = uint8_t(i >> 8);
    ASSERT_TRUE(m_main.QueueMessage(std::move(message)));
  }
  std::vector<Bytes> frames;
  WaitFor(
      [&] {
        while (auto frame = m_debugger.TakeReceivedFrame())
          frames.push_back(std::move(*frame));
        return frames.size() >= kMessages;
      });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(frames.size(), kMessages);
  for (size_t i = 0; i < kMessages; ++i)
    ASSERT_EQ(frames[i][0] | (frames[i][1] << 8), int(i & 0xFFFF)) << "in order";
  EXPECT_LT(seconds, 8.0) << "1 MB took " << seconds << " s";
}

// The other end going away is a link-state change; the layer stops cleanly.
TEST_F(TwoLayersTest, ThePeerGoingAwayIsALinkStateChange) {
  ASSERT_TRUE(m_mainLink->IsConnected());
  m_mainState.Reset();
  m_debugger.Stop();
  EXPECT_TRUE(m_mainState.Wait(2000));
  EXPECT_FALSE(m_mainLink->IsConnected());
  EXPECT_FALSE(m_main.IsLinkConnected());
  m_main.Stop();
}

//===----------------------------------------------------------------------===//
// The socket ends' byte pump
//===----------------------------------------------------------------------===//

TEST(NamedPipePumpTest, WriteTakesWhatFitsAndReadRespectsSpareCapacity) {
  SSocketPair pair;
  CSocketPairLink link(pair.fds[0]);
  EXPECT_EQ(link.Write(Filled(10, 1), 0, 10), 0u) << "not connected yet";
  ASSERT_TRUE(link.Open());

  // The other end does not read: at most one FIFO's worth is taken at once.
  const Bytes lots = Filled(5000, 7);
  const size_t first = link.Write(lots, 0, lots.size());
  EXPECT_EQ(first, 4096u);
  const size_t rest = lots.size() - first;
  ASSERT_TRUE(WaitFor([&] { return link.Write(lots, first, rest) == rest; }));
  Bytes arrived(6000);
  size_t got = 0;
  while (got < 5000) {
    const ssize_t n = ::recv(pair.fds[1], arrived.data() + got, arrived.size() - got, 0);
    ASSERT_GT(n, 0);
    got += size_t(n);
  }
  EXPECT_EQ(got, 5000u);

  const Bytes incoming = Filled(4096, 9);
  ASSERT_EQ(::send(pair.fds[1], incoming.data(), incoming.size(), 0), 4096);
  ASSERT_TRUE(WaitFor([&] { return link.GetBytesAvailable() == 4096; }));
  Bytes dest;
  dest.reserve(10);
  EXPECT_EQ(link.Read(dest, 4096), 10u);
  EXPECT_EQ(dest.capacity(), 10u);
  EXPECT_EQ(link.GetBytesAvailable(), 4086u);
  ::close(pair.fds[1]);
}

} // namespace
