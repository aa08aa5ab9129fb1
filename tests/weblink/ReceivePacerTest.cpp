//===- ReceivePacerTest.cpp - Flooding peers read within their share ------===//
//
// Peers that send as fast as their sockets take it: the GUI thread reads
// each only while its share of the period lasts, and still handles every
// frame, in order, also those it had read when the share ran out and the
// peer then fell silent.
//
//===----------------------------------------------------------------------===//

#include "WebLinkFixture.h"

#include "weblink/KelvanorClient.h"

#include <sys/socket.h>

#include <mutex>

using namespace weblink;

namespace {

class ReceivePacerTest : public CWebLinkTest {
protected:
  /// A connected peer and the frames it still has to send.
  struct SFlood {
    CRawPeer peer;
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    /// Sends what its socket takes now. \returns whether all is sent.
    bool SendSome(int fd) {
      while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
          return false;
        sent += size_t(n);
      }
      return true;
    }
  };

  /// Connects \p flood's peer and waits until \p count connections are
  /// registered.
  void ConnectPeer(SFlood &flood, size_t count) {
    ASSERT_TRUE(flood.peer.Connect(m_interface->GetListeningPort()));
    ASSERT_TRUE(PumpUntil([&] {
      std::lock_guard lock(g_weblinkLock);
      return g_connectedClients.size() == count;
    }));
  }
};

// Two peers flood a public neuron with value requests: each is held once
// its share is spent, and each gets an answer to every request, the last
// ones too, which wait read and unhandled when their peer has sent all.
TEST_F(ReceivePacerTest, FloodingPeersAreHeldAndEveryRequestIsAnswered) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  const uint32_t id = uint32_t(published->m_id);

  // A budget that a fast machine cannot handle the flood in either.
  m_interface->GetReceivePacer().SetBudget(300);
  constexpr size_t kRequests = 10000;
  SFlood floods[2];
  for (size_t i = 0; i < 2; ++i) {
    ConnectPeer(floods[i], i + 1);
    for (size_t n = 0; n < kRequests; ++n) {
      const std::vector<uint8_t> body = NeuronBody(WL_KIND_EXTERN, id, {WL_REQ_VALUE});
      DleAppendFrame(body.data(), body.size(), floods[i].bytes);
    }
  }
  auto states = [](const CRawPeer &peer) {
    size_t count = 0;
    for (const auto &body : peer.m_bodies)
      count += body.size() == 10 && body[5] == WL_NEURON_STATE ? 1 : 0;
    return count;
  };
  EXPECT_TRUE(PumpUntil(
      [&] {
        bool done = true;
        for (SFlood &flood : floods) {
          flood.SendSome(flood.peer.GetSocket());
          flood.peer.Poll();
          done = done && states(flood.peer) == kRequests;
        }
        return done;
      },
      60000));
  for (SFlood &flood : floods) {
    EXPECT_EQ(flood.sent, flood.bytes.size());
    EXPECT_EQ(states(flood.peer), kRequests);
  }
  EXPECT_GE(m_interface->GetReceivePacer().GetWaitCount(), 2u);
  // Both stay: a flood of valid frames is no reason to close.
  std::lock_guard lock(g_weblinkLock);
  ASSERT_EQ(g_connectedClients.size(), 2u);
  for (const CKelvanorClient *client : g_connectedClients) {
    EXPECT_FALSE(client->IsFlooding());
    EXPECT_FALSE(client->HasUnhandledBytes());
  }
}

// Values that arrive faster than the share lets them be handled are taken
// in the order they were sent: the last one counts.
TEST_F(ReceivePacerTest, TheLastValueOfAFloodCounts) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  const uint32_t id = uint32_t(published->m_id);
  SFlood flood;
  ConnectPeer(flood, 1);
  m_interface->GetReceivePacer().SetBudget(500);
  constexpr int kValues = 30000;
  for (int n = 1; n <= kValues; ++n) {
    std::vector<uint8_t> value(5, WL_EXTERN_VALUE);
    PutLe32(value.data() + 1, uint32_t(n));
    const std::vector<uint8_t> body = NeuronBody(WL_KIND_EXTERN, id, value);
    DleAppendFrame(body.data(), body.size(), flood.bytes);
  }
  CNeuronPublisher *publisher = Publisher(published);
  ASSERT_NE(publisher, nullptr);
  EXPECT_TRUE(PumpUntil(
      [&] {
        flood.SendSome(flood.peer.GetSocket());
        return flood.sent == flood.bytes.size() &&
               publisher->GetInputSum() == Unscale(kValues);
      },
      60000));
  EXPECT_GE(m_interface->GetReceivePacer().GetWaitCount(), 1u);
}

// With a share that lasts a frame, what one receive read is handled a
// few frames a period: the rest waits in the connection, and the end of each
// period takes it on, although the peer sends nothing more.
TEST_F(ReceivePacerTest, FramesReadWhenTheShareRanOutAreHandledInTheNextPeriods) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  SFlood flood;
  ConnectPeer(flood, 1);
  m_interface->GetReceivePacer().SetBudget(1);
  const uint64_t waitsBefore = m_interface->GetReceivePacer().GetWaitCount();
  constexpr size_t kRequests = 20;
  for (size_t n = 0; n < kRequests; ++n) {
    const std::vector<uint8_t> body =
        NeuronBody(WL_KIND_EXTERN, uint32_t(published->m_id), {WL_REQ_VALUE});
    DleAppendFrame(body.data(), body.size(), flood.bytes);
  }
  ASSERT_TRUE(flood.SendSome(flood.peer.GetSocket()));
  EXPECT_TRUE(PumpUntil(
      [&] {
        flood.peer.Poll();
        return flood.peer.m_bodies.size() == kRequests;
      },
      20000));
  // A few frames a period: a frame may take less than the clock's tick, so
  // that several fit into a share of a microsecond, but not all of them.
  EXPECT_GE(m_interface->GetReceivePacer().GetWaitCount() - waitsBefore, 2u);
  std::lock_guard lock(g_weblinkLock);
  ASSERT_EQ(g_connectedClients.size(), 1u);
  EXPECT_FALSE(g_connectedClients[0]->HasUnhandledBytes());
}

// Without its timer (no descriptor was left for it, or it is stopped) the
// pacer holds nobody: no period's end would release a held connection, and
// the frames it had read would wait for ever.
TEST_F(ReceivePacerTest, WithoutItsTimerThePacerHoldsNobody) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  SFlood flood;
  ConnectPeer(flood, 1);
  m_interface->GetReceivePacer().Stop();
  m_interface->GetReceivePacer().SetBudget(1);
  constexpr size_t kRequests = 20;
  for (size_t n = 0; n < kRequests; ++n) {
    const std::vector<uint8_t> body =
        NeuronBody(WL_KIND_EXTERN, uint32_t(published->m_id), {WL_REQ_VALUE});
    DleAppendFrame(body.data(), body.size(), flood.bytes);
  }
  ASSERT_TRUE(flood.SendSome(flood.peer.GetSocket()));
  EXPECT_TRUE(PumpUntil(
      [&] {
        flood.peer.Poll();
        return flood.peer.m_bodies.size() == kRequests;
      },
      5000));
  EXPECT_EQ(m_interface->GetReceivePacer().GetWaitCount(), 0u);
}

} // namespace
