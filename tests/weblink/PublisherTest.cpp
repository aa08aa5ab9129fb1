//===- PublisherTest.cpp - Publishers against a hand-driven peer ----------===//
//
// WebLink runs in this process; the peer is a loopback socket the test
// drives byte by byte, so that what goes on the wire is checked exactly.
//
//===----------------------------------------------------------------------===//

#include "WebLinkFixture.h"

#include "core/DocumentServices.h"
#include "weblink/KelvanorClient.h"
#include "weblink/ListeningSocket.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace weblink;

namespace {

class PublisherTest : public CWebLinkTest {
protected:
  /// Connects \p peer to this instance and waits until it is registered.
  void ConnectPeer(CRawPeer &peer, size_t expectedClients = 1) {
    ASSERT_TRUE(peer.Connect(m_interface->GetListeningPort()));
    ASSERT_TRUE(PumpUntil([&] {
      std::lock_guard lock(g_weblinkLock);
      return g_connectedClients.size() == expectedClients;
    }));
  }
  /// Pumps until \p peer has parsed \p count bodies.
  bool WaitForBodies(CRawPeer &peer, size_t count) {
    return PumpUntil([&] {
      peer.Poll();
      return peer.m_bodies.size() >= count;
    });
  }
  /// The message types of the bodies \p peer received (the byte after the
  /// publisher ID).
  static std::vector<uint8_t> Types(const CRawPeer &peer) {
    std::vector<uint8_t> types;
    for (const auto &body : peer.m_bodies)
      types.push_back(body.size() > 5 ? body[5] : 0);
    return types;
  }
  /// Connects an external neuron to \p peer and waits for its ping.
  CNeuron *ExternalOnRawPeer(CRawPeer &peer, int32_t remoteId) {
    const int port = peer.Listen();
    CNeuron *external = AddExternal(port, remoteId);
    Analyse();
    EXPECT_TRUE(PumpUntil([&] { return peer.TryAccept(); }));
    EXPECT_TRUE(WaitForBodies(peer, 1));
    return external;
  }
};

TEST_F(PublisherTest, StateGoesOutScaledWithItsIdStuffed) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetID(16, true);
  published->m_output = 0.5;
  published->SetActivation(0.12345, false);
  published->SetWeblinkMode(1);
  Analyse();
  ASSERT_NE(Publisher(published), nullptr);

  CRawPeer peer;
  ConnectPeer(peer);
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, 16, {WL_REQ_VALUE}));
  ASSERT_TRUE(WaitForBodies(peer, 1));
  EXPECT_EQ(peer.m_bodies[0],
            NeuronBody(WL_KIND_PUBLIC, 16, {WL_NEURON_STATE, 0xD2, 0x04, 0x88, 0x13}));
  // The ID's 0x10 went out doubled.
  const std::vector<uint8_t> stuffed = {0x10, 0x02, 0x01, 0x10, 0x10, 0x00};
  EXPECT_TRUE(std::search(peer.m_received.begin(), peer.m_received.end(), stuffed.begin(),
                          stuffed.end()) != peer.m_received.end());

  // Too large for the int16 field: saturated, not wrapped.
  published->SetActivation(5.0, false);
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, 16, {WL_REQ_VALUE}));
  ASSERT_TRUE(WaitForBodies(peer, 2));
  EXPECT_EQ(peer.m_bodies[1],
            NeuronBody(WL_KIND_PUBLIC, 16, {WL_NEURON_STATE, 0xFF, 0x7F, 0x88, 0x13}));
}

TEST_F(PublisherTest, SubscriptionSendsOnceOnChange) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CRawPeer peer;
  ConnectPeer(peer);
  const uint32_t id = uint32_t(published->m_id);

  // Nothing changed since the last state sent (0, 0): nothing goes out.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_REQ_SUBSCRIBE}));
  PumpFor(50);
  peer.Poll();
  EXPECT_TRUE(peer.m_bodies.empty());

  // The next change is sent once and ends the subscription.
  published->SetActivation(0.25, false);
  FlushAllClients();
  ASSERT_TRUE(WaitForBodies(peer, 1));
  published->SetActivation(0.5, false);
  FlushAllClients();
  PumpFor(50);
  peer.Poll();
  EXPECT_EQ(peer.m_bodies.size(), 1u);
}

TEST_F(PublisherTest, ValueNotQueuedIsNotRememberedAsSent) {
  // A connection that is down queues nothing: the publisher keeps the old
  // last values and the subscription, so the value goes out once it can.
  CNeuron *published = AddNeuron(NT_HIDDEN, 0.25);
  CNeuron *external = AddNeuron(NT_HIDDEN);
  AddLink(published, external, 1.0);
  external->m_netInput = 0.75;
  CNeuronPublisher publisher(*published);
  CExtNeuronPublisher extPublisher(*external);
  CKelvanorClient down(nullptr, CHostAddress("127.0.0.1", 1, "down"));
  publisher.AddClient(&down);
  extPublisher.AddClient(&down);
  publisher.SetClientFlags(0, kFlagStateSubscribed);
  extPublisher.SetClientFlags(0, kFlagValueSubscribed);

  publisher.PublishChangedValues();
  EXPECT_FALSE(extPublisher.SendValueIfChanged(0));
  CClientContext context;
  ASSERT_TRUE(publisher.GetClientContext(0, context));
  EXPECT_EQ(context.m_lastActSent, 0);
  EXPECT_EQ(context.m_flags, kFlagStateSubscribed);
  ASSERT_TRUE(extPublisher.GetClientContext(0, context));
  EXPECT_EQ(context.m_lastValueSent, 0);
  EXPECT_EQ(context.m_flags, kFlagValueSubscribed);
}

TEST_F(PublisherTest, MalformedMessageOnlyRaisesErrorNotice) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CNeuronPublisher *publisher = Publisher(published);
  publisher->SetOwner(&m_owner);
  CRawPeer peer;
  ConnectPeer(peer);
  const uint32_t id = uint32_t(published->m_id);

  // A value with 3 data bytes, a subscription with data, a frame for an
  // unknown ID: none of them changes anything.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_EXTERN_VALUE, 1, 2, 3}));
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_REQ_SUBSCRIBE, 0}));
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id + 100, {WL_EXTERN_VALUE, 1, 2, 3, 4}));
  ASSERT_TRUE(PumpUntil([&] { return m_notices.size() >= 2; }));
  PumpFor(30);
  EXPECT_EQ(m_notices, (std::vector<int>{WL_NOTIFY_ERROR, WL_NOTIFY_ERROR}));
  // Each error notice names the peer that sent the faulty message.
  for (int i = 0; i < 2; ++i) {
    CHostAddress host;
    ASSERT_TRUE(publisher->TakeLostHost(host)) << i;
    EXPECT_EQ(host.m_ipAddress, "127.0.0.1");
    EXPECT_GT(host.m_port, 0);
  }
  EXPECT_EQ(publisher->GetClientCount(), 0);
  EXPECT_FALSE(publisher->HasReceivedInput());
  EXPECT_EQ(publisher->GetInputSum(), 0.0);
  peer.Poll();
  EXPECT_TRUE(peer.m_bodies.empty());

  // A well-formed value counts.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_EXTERN_VALUE, 0x88, 0x13, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return m_notices.size() >= 3; }));
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_RECEIVED);
  EXPECT_DOUBLE_EQ(publisher->GetInputSum(), 0.5);
  EXPECT_TRUE(publisher->HasReceivedInput());
}

TEST_F(PublisherTest, ExternalNeuronAsksOnceUntilAnswered) {
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 7);
  EXPECT_EQ(Types(peer), (std::vector<uint8_t>{WL_PING}));

  // After the connect the first step asks for the value, then every step
  // subscribes; a request still pending is not sent again.
  for (int i = 0; i < 4; ++i)
    m_net->ThinkStep(nullptr, true);
  PumpFor(50);
  peer.Poll();
  EXPECT_EQ(Types(peer), (std::vector<uint8_t>{WL_PING, WL_REQ_VALUE, WL_REQ_SUBSCRIBE}));

  // The state answers both requests: the next step subscribes again.
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 7, {WL_NEURON_STATE, 0xC4, 0x09, 0x10, 0x27}));
  ASSERT_TRUE(PumpUntil([&] { return external->m_externalActive.load(); }));
  m_net->ThinkStep(nullptr, true);
  EXPECT_DOUBLE_EQ(external->m_act, 0.25);
  EXPECT_DOUBLE_EQ(external->m_output, 1.0);
  ASSERT_TRUE(WaitForBodies(peer, 4));
  EXPECT_EQ(Types(peer).back(), WL_REQ_SUBSCRIBE);
}

TEST_F(PublisherTest, ActivationsSetFromOutsideTravelAsSixteenBitValues) {
  // An active external neuron sends an activation set on it to its peer.
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 4);
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 4, {WL_NEURON_STATE, 0, 0, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return external->m_externalActive.load(); }));
  external->SetActivation(0.5, true);
  FlushAllClients();
  ASSERT_TRUE(WaitForBodies(peer, 2));
  EXPECT_EQ(peer.m_bodies[1], NeuronBody(WL_KIND_EXTERN, 4, {WL_EXTERN_VALUE16, 0x88, 0x13}));

  // A public neuron takes such a value as its next activation.
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CRawPeer sender;
  ConnectPeer(sender, 2);
  const uint32_t id = uint32_t(published->m_id);
  sender.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_EXTERN_VALUE16, 0x10, 0x27}));
  ASSERT_TRUE(PumpUntil([&] { return Publisher(published)->GetClientCount() == 1; }));
  m_net->ThinkStep(nullptr, false);
  EXPECT_DOUBLE_EQ(published->m_act, 1.0);
  m_net->ThinkStep(nullptr, false);
  EXPECT_DOUBLE_EQ(published->m_act, 0.0); // taken once
}

TEST_F(PublisherTest, StepValueReplyWakesTheWaitingStep) {
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 6);
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 6, {WL_NEURON_STATE, 0, 0, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return external->m_externalActive.load(); }));
  CEvent idle(CEvent::manualReset);
  m_net->SetWeblinkIdleEvent(&idle);

  // Without the capability nothing is asked and nothing is awaited.
  external->SendWeblinkSync(false);
  EXPECT_TRUE(m_net->IsWeblinkIdle());
  {
    std::lock_guard lock(g_weblinkLock);
    ASSERT_EQ(g_connectedClients.size(), 1u);
    g_connectedClients[0]->SetCaps(WL_CAP_EXTERN_STEP_VALUE);
  }
  external->SendWeblinkSync(false);
  FlushAllClients();
  EXPECT_FALSE(m_net->IsWeblinkIdle());
  ASSERT_TRUE(WaitForBodies(peer, 2));
  EXPECT_EQ(Types(peer).back(), WL_REQ_STEP_VALUE);

  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 6, {WL_NEURON_STEP_VALUE, 0x88, 0x13, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return idle.IsSet(); }));
  EXPECT_TRUE(m_net->IsWeblinkIdle());
  EXPECT_DOUBLE_EQ(ExtPublisher(external)->GetStepValue(), 0.5);
  m_net->SetWeblinkIdleEvent(nullptr);
}

TEST_F(PublisherTest, ExternalNeuronsOfOneHostShareOneConnection) {
  CRawPeer peer;
  const int port = peer.Listen();
  AddExternal(port, 11);
  AddExternal(port, 12);
  Analyse();
  ASSERT_TRUE(PumpUntil([&] { return peer.TryAccept(); }));
  ASSERT_TRUE(WaitForBodies(peer, 2));
  PumpFor(30);
  {
    std::lock_guard lock(g_weblinkLock);
    EXPECT_EQ(g_connectedClients.size() + g_pendingClients.size(), 1u);
  }
  std::vector<uint32_t> pinged;
  for (const auto &body : peer.m_bodies)
    pinged.push_back(uint32_t(GetLe32(body.data() + 1)));
  std::sort(pinged.begin(), pinged.end());
  EXPECT_EQ(pinged, (std::vector<uint32_t>{11, 12}));
}

TEST_F(PublisherTest, UnansweredPingMarksExternalNeuronInactive) {
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 3);
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 3, {WL_NEURON_STATE, 0, 0, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return external->m_externalActive.load(); }));

  // A sweep before the lifetime ends changes nothing.
  m_clock.Advance(29);
  m_interface->WakeSweep();
  PumpFor(50);
  EXPECT_TRUE(external->m_externalActive);

  m_clock.Advance(2);
  m_interface->WakeSweep();
  EXPECT_TRUE(PumpUntil([&] { return !external->m_externalActive.load(); }));
  EXPECT_FALSE(ExtPublisher(external)->IsRequestPending(0, WL_PING));
}

TEST_F(PublisherTest, RefusedConnectReportsConnectFailed) {
  int port = 0;
  {
    CRawPeer closed;
    port = closed.Listen();
  }
  CNeuron *external = AddExternal(port, 5);
  Analyse();
  CExtNeuronPublisher *publisher = ExtPublisher(external);
  ASSERT_NE(publisher, nullptr);
  publisher->SetOwner(&m_owner);
  ASSERT_TRUE(PumpUntil([&] { return !m_notices.empty(); }));
  EXPECT_EQ(m_notices, (std::vector<int>{WL_NOTIFY_CONNECT_FAILED}));
  EXPECT_EQ(publisher->GetClientCount(), 0);
  EXPECT_FALSE(external->m_externalActive);
  CHostAddress lost;
  ASSERT_TRUE(publisher->TakeLostHost(lost));
  EXPECT_EQ(lost.m_port, port);
  std::lock_guard lock(g_weblinkLock);
  EXPECT_TRUE(g_pendingClients.empty());
  EXPECT_TRUE(g_connectedClients.empty());
}

TEST_F(PublisherTest, PublishersWithoutOwnerKeepNoLostHosts) {
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 9);
  peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return ExtPublisher(external)->GetClientCount() == 0; }));
  CHostAddress lost;
  EXPECT_FALSE(ExtPublisher(external)->TakeLostHost(lost));
}

TEST_F(PublisherTest, OnlyLoopbackAndKnownHostsMayConnect) {
  EXPECT_TRUE(CListeningSocket::IsPeerAllowed("127.0.0.1"));
  EXPECT_TRUE(CListeningSocket::IsPeerAllowed("127.1.2.3"));
  EXPECT_FALSE(CListeningSocket::IsPeerAllowed("10.0.0.5"));

  struct CHosts final : IWebLinkServices {
    bool IsKnownHost(const std::string &ip) override { return ip == "10.0.0.5"; }
  } hosts;
  SetWebLinkServices(&hosts);
  EXPECT_TRUE(CListeningSocket::IsPeerAllowed("10.0.0.5"));
  EXPECT_FALSE(CListeningSocket::IsPeerAllowed("10.0.0.6"));
  SetWebLinkServices(nullptr);
}

TEST_F(PublisherTest, ActivateTwiceRefusesAndDeactivateDropsConnections) {
  EXPECT_FALSE(m_interface->Activate());
  CRawPeer peer;
  ConnectPeer(peer);
  m_interface->Deactivate();
  EXPECT_FALSE(m_interface->IsActive());
  std::lock_guard lock(g_weblinkLock);
  EXPECT_TRUE(g_connectedClients.empty());
}

/// A document whose view update takes the net lock, the way a view that
/// paints the net does, and counts the redraws it was asked for.
class CLockingDocument final : public IDocumentServices {
public:
  explicit CLockingDocument(CNeuronNet &net) : m_net(net) {}
  void UpdateAllViews(int, const CGraphObjList *) override { Paint(); }
  void PostRedraw(std::vector<CRect>) override { Paint(); }
  std::atomic<int> m_redraws{0};

private:
  void Paint() {
    std::lock_guard lock(m_net.GetLock());
    ++m_redraws;
  }
  CNeuronNet &m_net;
};

TEST_F(PublisherTest, ActivationChangesRedrawAfterTheConnectionLocksAreReleased) {
  // An external neuron goes active (a state arrives) and inactive (its
  // connection reports a loss) 1000 times while another thread thinks step
  // after step under the net lock (each step asks the neuron's publisher
  // for values, under the publisher's and the connection's locks) and the
  // views redraw under the net lock. A redraw asked for under the
  // connection's locks would deadlock against the step; ThreadSanitizer
  // watches the rest.
  CRawPeer peer;
  CNeuron *external = ExternalOnRawPeer(peer, 9);
  CLockingDocument document(*m_net);
  g_document.store(&document);
  CKelvanorClient *client = nullptr;
  {
    std::lock_guard lock(g_weblinkLock);
    ASSERT_EQ(g_connectedClients.size(), 1u);
    client = g_connectedClients[0];
  }
  std::atomic<bool> done{false};
  std::atomic<int> steps{0};
  std::thread thinker([&] {
    while (!done.load()) {
      std::lock_guard lock(m_net->GetLock());
      m_net->ThinkStep(nullptr, true);
      ++steps;
    }
  });
  const std::vector<uint8_t> state = NeuronBody(WL_KIND_PUBLIC, 9, {WL_NEURON_STATE, 0, 0, 0, 0});
  bool ok = true;
  for (int round = 0; round < 1000 && ok; ++round) {
    peer.SendBody(state);
    ok = PumpUntil([&] { return external->m_externalActive.load(); });
    client->NotifyPublishers(CKelvanorClient::kDisconnected);
    ok = ok && !external->m_externalActive.load();
    peer.Poll(); // the requests of the steps
  }
  // The thinker may not have been scheduled yet on a loaded machine.
  EXPECT_TRUE(PumpUntil([&] { return steps.load() > 0; }, 30000)) << "no think step ran within 30 s";
  done.store(true);
  thinker.join();
  g_document.store(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(document.m_redraws.load(), 2000);
}

} // namespace
