//===- KelvanorServerTest.cpp - The server channel against peers ----------===//
//
// WebLink runs in this process. The peers are a loopback socket driven byte
// by byte, or the weblink_peer program publishing neurons.
//
//===----------------------------------------------------------------------===//

#include "WebLinkFixture.h"

#include "weblink/KelvanorClient.h"
#include "weblink/KelvanorServer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>

using namespace weblink;

namespace {

/// Services that record the peers' run notices.
class CRecordingServices final : public IWebLinkServices {
public:
  // Notices are kept in order of arrival, so a test can compare the whole sequence and not just
  // the count.
  void OnPeerRunNotice(uint8_t type) override { m_notices.push_back(type); }
  std::vector<uint8_t> m_notices;
};

/// A neuron record as a peer sends it (data after the type byte).
std::vector<uint8_t> Record(int32_t index, int32_t id, uint8_t type, const std::string &name,
                            uint16_t x = 100, uint16_t y = 200) {
  // The fixed part runs to offset 32: the last field, y, takes bytes 31 and 32, which makes 33
  // bytes. Starting from zeros keeps a field that a test does not set at a known value.
  std::vector<uint8_t> data(CKelvanorServer::kNeuronInfoFixedSize, 0);
  PutLe32(data.data() + 0, uint32_t(index));
  PutLe32(data.data() + 4, uint32_t(id));
  data[8] = type;
  data[9] = AF_TAN_H;
  // Activations travel as whole numbers scaled by 10000, so 2500 comes back as a threshold of 0.25
  // and the 5000 below as a sustain value of 0.5. ListingOfFiveNeurons depends on both numbers.
  PutLe32(data.data() + 10, uint32_t(2500));
  PutLe16(data.data() + 14, uint16_t(5000));
  data[16] = 1;
  PutLe32(data.data() + 17, 3);
  PutLe32(data.data() + 21, uint32_t(-10000));
  PutLe32(data.data() + 25, uint32_t(10000));
  PutLe16(data.data() + 29, x);
  PutLe16(data.data() + 31, y);
  for (char c : name)
    data.push_back(uint8_t(c));
  // The name is closed by a zero byte, so a record is 33 bytes plus the name length plus one.
  data.push_back(0);
  return data;
}

// A server body is the kind byte, the type byte and then the data. The tests use it for sending
// and also as the expected value of received bodies, so a change here moves both sides.
std::vector<uint8_t> ServerBody(uint8_t type, const std::vector<uint8_t> &data = {}) {
  std::vector<uint8_t> body{WL_KIND_SERVER, type};
  for (uint8_t byte : data)
    body.push_back(byte);
  return body;
}

std::vector<uint8_t> Int32Data(int32_t value) {
  std::vector<uint8_t> data(4);
  PutLe32(data.data(), uint32_t(value));
  return data;
}

class KelvanorServerTest : public CWebLinkTest {
protected:
  CKelvanorServer &Server() { return m_interface->GetServer(); }

  // The events are members of this class and die right after this body runs, while the server port
  // may still hold pointers to them. Forgetting them here also covers a test that an ASSERT ended
  // before it could detach them.
  ~KelvanorServerTest() override {
    GetWeblinkServerPort().ForgetSyncEvent(&m_thinkSynced);
    GetWeblinkServerPort().ForgetSyncEvent(&m_teachSynced);
  }

  CEvent m_thinkSynced{CEvent::manualReset, false};
  CEvent m_teachSynced{CEvent::manualReset, false};

  /// Connects \p peer to this instance and waits until it is registered.
  void ConnectPeer(CRawPeer &peer) {
    // The ASSERT macros return from the function they stand in and need a void one, which is why
    // the connecting helpers report nothing to their caller.
    ASSERT_TRUE(peer.Connect(m_interface->GetListeningPort()));
    ASSERT_TRUE(PumpUntil([&] {
      // The list of connections is read under its lock, and the lock is let go after each look so
      // that it is not held while events are pumped.
      std::lock_guard lock(g_weblinkLock);
      return !g_connectedClients.empty();
    }));
  }
  /// Pumps until \p peer has \p count server bodies.
  bool WaitForServerBodies(CRawPeer &peer, size_t count, int timeoutMs = 30000) {
    // The count is a lower limit. A test that must show that nothing more arrived pumps a little
    // longer, polls again and compares the exact size.
    return PumpUntil(
        [&] {
          peer.Poll();
          return peer.m_serverBodies.size() >= count;
        },
        timeoutMs);
  }
  /// Connects \p peer as one that takes part in every sync, and makes
  /// m_teachSynced and m_thinkSynced the events the server signals, with the
  /// peer's acknowledgements owed.
  void ConnectSyncingPeer(CRawPeer &peer) {
    ConnectPeer(peer);
    // An accepted peer is first sent two requests. Waiting for them here fixes the numbering:
    // whatever the test provokes later starts at index 2 of m_serverBodies.
    ASSERT_TRUE(WaitForServerBodies(peer, 2));
    peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_ALL))));
    // The capability word has to be stored before the notices below go out, since a peer owes a
    // step only if its capabilities were known when that step's sync was sent.
    ASSERT_TRUE(PumpUntil([&] { return Connection()->GetCaps() == WL_CAP_ALL; }));
    IWeblinkServerPort &port = GetWeblinkServerPort();
    port.SetThinkSyncEvent(&m_thinkSynced);
    port.SetTeachSyncEvent(&m_teachSynced);
    // A step of each run: its sync goes out to the peer, which owes it.
    port.ResetThinkSyncAcks();
    port.SendNotice(WRN_THINK_SYNC);
    port.ResetTeachSyncAcks();
    port.SendNotice(WRN_TEACH_SYNC);
  }
  /// The connection this instance holds (the first registered one).
  CKelvanorClient *Connection() {
    // The result is null while no peer is connected, so tests that may ask early check it first.
    // The lock covers the lookup and not the later use of the pointer.
    std::lock_guard lock(g_weblinkLock);
    return g_connectedClients.empty() ? nullptr : g_connectedClients.front();
  }
  /// Starts a listing of the raw \p peer, which listens; waits for its
  /// connection.
  void StartRawListing(CRawPeer &peer, int port) {
    // The peer must already be listening, because starting the listing also opens the connection
    // that TryAccept then picks up.
    ASSERT_EQ(Server().StartListing(CHostAddress("127.0.0.1", port, "Lab"), &m_owner),
              CKelvanorServer::EListingStart::started);
    ASSERT_TRUE(PumpUntil([&] { return peer.TryAccept(); }));
  }
  /// Answers the requests of a listing with \p count records, \p records
  /// of which are sent.
  void AnswerListing(CRawPeer &peer, int32_t count, int records) {
    // The listing goes through its requests in a fixed order: name, capabilities, count, then all
    // records. The script waits for each request before answering it, so a skipped or reordered
    // step fails at the index where it happens.
    ASSERT_TRUE(WaitForServerBodies(peer, 1));
    EXPECT_EQ(peer.m_serverBodies[0], ServerBody(WL_REQ_NAME));
    std::vector<uint8_t> name = {'P', 'e', 'e', 'r', 0};
    peer.SendBody(ServerBody(WL_NAME, name));
    ASSERT_TRUE(WaitForServerBodies(peer, 2));
    EXPECT_EQ(peer.m_serverBodies[1], ServerBody(WL_REQ_CAPS));
    peer.SendBody(ServerBody(WL_CAPS, Int32Data(0)));
    ASSERT_TRUE(WaitForServerBodies(peer, 3));
    EXPECT_EQ(peer.m_serverBodies[2], ServerBody(WL_REQ_NEURON_COUNT));
    peer.SendBody(ServerBody(WL_NEURON_COUNT, Int32Data(count)));
    // A count outside 1 to kMaxListedNeurons ends the listing at this point. Waiting for a fourth
    // body would then run into the timeout.
    if (count <= 0 || count > CKelvanorServer::kMaxListedNeurons)
      return; // no records are asked for
    ASSERT_TRUE(WaitForServerBodies(peer, 4));
    EXPECT_EQ(peer.m_serverBodies[3], ServerBody(WL_REQ_ALL_NEURON_INFOS));
    // Record i has id 100 + i, type i % 3 and name "n" plus i. Record 4 is therefore id 104 named
    // "n4", and record 2 has type 2, which the listing test expects as NT_OUTPUT.
    for (int i = 0; i < records; ++i)
      peer.SendBody(ServerBody(WL_NEURON_INFO, Record(i, 100 + i, uint8_t(i % 3), "n" + std::to_string(i))));
  }
};

TEST_F(KelvanorServerTest, AcceptedPeerIsAskedForNameAndCapabilities) {
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  // The raw bytes are compared here, framing included. Each frame opens with 10 02 and closes with
  // 10 03, and the two bytes between are the body: 00 40 asks for the name, 00 41 for the
  // capabilities.
  const std::vector<uint8_t> expected = {0x10, 0x02, 0x00, 0x40, 0x10, 0x03,
                                         0x10, 0x02, 0x00, 0x41, 0x10, 0x03};
  EXPECT_EQ(peer.m_received, expected);
}

TEST_F(KelvanorServerTest, AnswersNameCapabilitiesAndCount) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  peer.SendBody(ServerBody(WL_REQ_NAME));
  peer.SendBody(ServerBody(WL_REQ_CAPS));
  peer.SendBody(ServerBody(WL_REQ_NEURON_COUNT));
  // Five bodies are the two requests sent on connecting plus three answers, which come in the
  // order of the questions.
  ASSERT_TRUE(WaitForServerBodies(peer, 5));
  const std::string text = "Kelvanor V15.01.00.00";
  std::vector<uint8_t> name;
  for (char c : text)
    name.push_back(uint8_t(c));
  name.push_back(0);
  EXPECT_EQ(peer.m_serverBodies[2], ServerBody(WL_NAME, name));
  // 511 whatever the settings.
  EXPECT_EQ(peer.m_serverBodies[3], ServerBody(WL_CAPS, Int32Data(511)));
  EXPECT_EQ(peer.m_serverBodies[4], ServerBody(WL_NEURON_COUNT, Int32Data(1)));
}

TEST_F(KelvanorServerTest, NeuronRecordsOfTheTableAndNotBeyond) {
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 3; ++i) {
    neurons.push_back(AddNeuron(uint8_t(i % 3)));
    neurons.back()->m_name = "N" + std::to_string(i);
    // The x values are beyond the signed 16-bit range on purpose. 40001 would read as -25535 when
    // signed, so the check below casts both sides to uint16_t.
    neurons.back()->m_position = CPoint(40000 + i, 50);
    neurons.back()->SetWeblinkMode(1);
  }
  neurons[1]->m_actThres = 0.25;
  Analyse();
  // This peer connects by itself, with no listing that would name an owner. The owner has to be
  // set by hand for the error notice further down to reach m_notices.
  Server().SetOwner(&m_owner);
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));

  peer.SendBody(ServerBody(WL_REQ_NEURON_INFO, Int32Data(1)));
  ASSERT_TRUE(WaitForServerBodies(peer, 3));
  // The reference and the data pointer look into the peer's own storage, which may move when
  // another body is added. They are read out before the peer is polled again.
  const std::vector<uint8_t> &body = peer.m_serverBodies[2];
  // Two bytes of kind and type, 33 fixed bytes, and "N1" with its closing zero make 38.
  ASSERT_EQ(body.size(), 2 + 33 + 3u);
  const uint8_t *data = body.data() + 2;
  EXPECT_EQ(GetLe32(data), 1);
  EXPECT_EQ(GetLe32(data + 4), neurons[1]->m_id);
  EXPECT_EQ(data[8], NT_HIDDEN);
  EXPECT_EQ(GetLe32(data + 10), 2500);
  EXPECT_EQ(uint16_t(GetLe16(data + 29)), uint16_t(40001)); // the low 16 bits
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data + 33)), "N1");

  // Index 3 of a table of 3: nothing is sent, notice 4 here.
  m_notices.clear();
  peer.SendBody(ServerBody(WL_REQ_NEURON_INFO, Int32Data(3)));
  ASSERT_TRUE(PumpUntil([&] { return !m_notices.empty(); }));
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_ERROR);
  // To show that no reply was sent, the test gives a stray one time to arrive and then checks that
  // the count is still 3.
  PumpFor(30);
  peer.Poll();
  EXPECT_EQ(peer.m_serverBodies.size(), 3u);

  // All records, one frame each.
  peer.SendBody(ServerBody(WL_REQ_ALL_NEURON_INFOS));
  // Three bodies were there before, so the three records take indexes 3 to 5 and must come in
  // table order.
  ASSERT_TRUE(WaitForServerBodies(peer, 6));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(GetLe32(peer.m_serverBodies[size_t(3 + i)].data() + 2), i);
}

TEST_F(KelvanorServerTest, ListingOfFiveNeurons) {
  CRawPeer peer;
  const int port = peer.Listen();
  StartRawListing(peer, port);
  EXPECT_TRUE(Server().IsListing());
  AnswerListing(peer, 5, 5);
  ASSERT_TRUE(PumpUntil([&] { return !Server().IsListing(); }));
  // The listing can be over before its last notice has been delivered to the owner, so the events
  // are pumped once more before m_notices is read.
  PumpFor(20);
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_LIST_DONE);
  const std::vector<CPubNeuronInfo> infos = Server().GetReceivedInfos();
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_EQ(infos[4].m_name, "n4");
  EXPECT_EQ(infos[4].m_id, 104);
  EXPECT_EQ(infos[2].m_neuronType, NT_OUTPUT);
  EXPECT_DOUBLE_EQ(infos[0].m_threshold, 0.25);
  EXPECT_DOUBLE_EQ(infos[0].m_actSustain, 0.5);
  EXPECT_EQ(Server().GetPeerText(), "Peer");
  EXPECT_EQ(Connection()->GetSocketInfo().m_peerText, "Peer");
  // Two requests of one listing never run at once.
  EXPECT_EQ(Server().GetExpectedCount(), 5u);
}

// A count of zero is a valid answer: the listing ends with the done notice and an empty result,
// without asking for records.
TEST_F(KelvanorServerTest, ListingOfNoNeuronsEndsAtOnce) {
  CRawPeer peer;
  StartRawListing(peer, peer.Listen());
  AnswerListing(peer, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !Server().IsListing(); }));
  PumpFor(20);
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_LIST_DONE);
  EXPECT_TRUE(Server().GetReceivedInfos().empty());
}

TEST_F(KelvanorServerTest, CountsAndRecordsOfAPeerAreChecked) {
  struct SCase {
    const char *what;
    int32_t count;
    std::vector<uint8_t> record;
  };
  // An empty record marks the cases that must fail on the count alone. In the others the count of
  // 2 is accepted and the record is refused: valid indexes are 0 and 1, so 2 and -1 are out, and
  // 32 bytes is one short of the fixed part.
  const std::vector<SCase> cases = {
      {"negative count", -1, {}},
      {"absurd count", CKelvanorServer::kMaxListedNeurons + 1, {}},
      {"index beyond the count", 2, Record(2, 1, 0, "x")},
      {"negative index", 2, Record(-1, 1, 0, "x")},
      {"short record", 2, std::vector<uint8_t>(32, 0)},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    CRawPeer peer;
    // Clearing the notices makes the last one belong to this case and not to the one before.
    m_notices.clear();
    StartRawListing(peer, peer.Listen());
    AnswerListing(peer, c.count, 0);
    if (!c.record.empty())
      peer.SendBody(ServerBody(WL_NEURON_INFO, c.record));
    ASSERT_TRUE(PumpUntil([&] { return !Server().IsListing(); }));
    PumpFor(20);
    EXPECT_EQ(m_notices.back(), WL_NOTIFY_ERROR);
    EXPECT_TRUE(Server().GetReceivedInfos().empty());
    peer.Close();
    // Connection() returns the first registered connection, so the old one has to be gone before
    // the next case connects.
    ASSERT_TRUE(PumpUntil([&] { return Connection() == nullptr; }));
  }
}

TEST_F(KelvanorServerTest, RecordValuesAreLimited) {
  CRawPeer peer;
  StartRawListing(peer, peer.Listen());
  AnswerListing(peer, 2, 0);
  // This record breaks both limits: a name of 31 characters is replaced by "?", and the
  // coordinates 40000 and 65535 are cut to 30000. The next record has 30 characters, the longest
  // name that is kept whole.
  peer.SendBody(ServerBody(WL_NEURON_INFO, Record(0, 1, 1, std::string(31, 'a'), 40000, 65535)));
  peer.SendBody(ServerBody(WL_NEURON_INFO, Record(1, 2, 1, std::string(30, 'b'))));
  ASSERT_TRUE(PumpUntil([&] { return !Server().IsListing(); }));
  const std::vector<CPubNeuronInfo> infos = Server().GetReceivedInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].m_name, "?");
  EXPECT_EQ(infos[0].m_x, 30000);
  EXPECT_EQ(infos[0].m_y, 30000);
  EXPECT_EQ(infos[1].m_name, std::string(30, 'b'));
}

TEST_F(KelvanorServerTest, SilentPeerTimesOutWithItsHost) {
  CRawPeer peer;
  const int port = peer.Listen();
  StartRawListing(peer, port);
  ASSERT_TRUE(WaitForServerBodies(peer, 1));
  // Time is moved on by the fixture's clock and the sweep is called by hand, so the timeout is
  // reached without really waiting for it.
  m_clock.Advance(30);
  m_interface->SweepTimeouts();
  PumpFor(20);
  ASSERT_FALSE(m_notices.empty());
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_TIMEOUT);
  EXPECT_FALSE(Server().IsListing());
  CHostAddress lost;
  // The lost host carries the port and the name "Lab" that StartRawListing passed in, since the
  // peer never sent a name of its own.
  ASSERT_TRUE(Server().TakeLostHost(lost));
  EXPECT_EQ(lost.m_port, port);
  EXPECT_EQ(lost.m_name, "Lab");
}

TEST_F(KelvanorServerTest, SecondRequestIsRefusedWhileListing) {
  CRawPeer peer;
  // The peer leaves the name request unanswered, which keeps the first listing running while the
  // second is tried. That the second names another host makes no difference.
  StartRawListing(peer, peer.Listen());
  EXPECT_EQ(Server().StartListing(CHostAddress("127.0.0.1", 1, "other"), &m_owner),
            CKelvanorServer::EListingStart::alreadyRunning);
}

TEST_F(KelvanorServerTest, UnreachableHostFailsTheListing) {
  int port = 0;
  {
    // Listening yields a real port number, and the block ends this peer's life before the listing
    // starts, so it no longer accepts anything there.
    CRawPeer closed;
    port = closed.Listen();
  }
  ASSERT_EQ(Server().StartListing(CHostAddress("127.0.0.1", port, "gone"), &m_owner),
            CKelvanorServer::EListingStart::started);
  ASSERT_TRUE(PumpUntil([&] {
    // The whole list is searched because another notice may follow the failed connection, and then
    // it would not be the last.
    return std::find(m_notices.begin(), m_notices.end(), WL_NOTIFY_CONNECT_FAILED) != m_notices.end();
  }));
  EXPECT_FALSE(Server().IsListing());
}

TEST_F(KelvanorServerTest, SyncOfAnIdlePeerIsAcknowledgedByCapability) {
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  // Without capability bit 1 the sync is only recorded.
  peer.SendBody(ServerBody(WL_TEACH_SYNC));
  PumpFor(50);
  peer.Poll();
  EXPECT_EQ(peer.m_serverBodies.size(), 2u);

  // The three bodies travel on one connection and keep their order, so the capabilities are in
  // place when the syncs are handled.
  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_TEACH_SYNC | WL_CAP_THINK_SYNC))));
  peer.SendBody(ServerBody(WL_TEACH_SYNC));
  peer.SendBody(ServerBody(WL_THINK_SYNC));
  ASSERT_TRUE(WaitForServerBodies(peer, 4));
  EXPECT_EQ(peer.m_serverBodies[2], ServerBody(WL_TEACH_SYNC_ACK));
  EXPECT_EQ(peer.m_serverBodies[3], ServerBody(WL_THINK_SYNC_ACK));
}

TEST_F(KelvanorServerTest, SyncMarksCompleteTheRunsWait) {
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  IWeblinkServerPort &port = GetWeblinkServerPort();
  ASSERT_EQ(&port, static_cast<IWeblinkServerPort *>(&Server()));
  // A peer that provides no sync is never waited for.
  port.ResetThinkSyncAcks();
  EXPECT_TRUE(port.IsThinkSyncComplete());

  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_ALL))));
  ASSERT_TRUE(PumpUntil([&] { return Connection()->GetCaps() == WL_CAP_ALL; }));
  CEvent synced(CEvent::manualReset, false);
  // The event belongs to this test's stack, so it must be taken back from the port before the
  // function returns.
  port.SetThinkSyncEvent(&synced);
  port.ResetThinkSyncAcks();
  // A step whose sync has not gone out to the peer does not wait for it.
  EXPECT_TRUE(port.IsThinkSyncComplete());
  port.SendNotice(WRN_THINK_SYNC);
  EXPECT_FALSE(port.IsThinkSyncComplete());
  peer.SendBody(ServerBody(WL_THINK_SYNC_ACK));
  // The event is reset by hand only, so a wait of 0 is a mere look that leaves it signalled.
  ASSERT_TRUE(PumpUntil([&] { return synced.Wait(0); }));
  EXPECT_TRUE(port.IsThinkSyncComplete());
  port.SetThinkSyncEvent(nullptr);

  port.ResetTeachSyncAcks();
  EXPECT_TRUE(port.IsTeachSyncComplete());
  port.SendNotice(WRN_TEACH_SYNC);
  EXPECT_FALSE(port.IsTeachSyncComplete());
  // This clears the owed marks with no answer from the peer, who has sent no acknowledgement for
  // the teach step.
  port.SetAllTeachSyncAcks();
  EXPECT_TRUE(port.IsTeachSyncComplete());
}

// A peer that provides sync but takes none (it sends its own syncs) is
// waited for from the first step whose sync goes out after it told its
// capabilities; one whose capabilities arrive after that owes nothing for
// the step.
TEST_F(KelvanorServerTest, APeerOwesOnlyTheStepsItKnewOf) {
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  IWeblinkServerPort &port = GetWeblinkServerPort();
  port.ResetThinkSyncAcks();
  port.SendNotice(WRN_THINK_SYNC);
  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_THINK_SYNC_PROVIDE))));
  ASSERT_TRUE(PumpUntil([&] { return Connection()->GetCaps() == WL_CAP_THINK_SYNC_PROVIDE; }));
  EXPECT_TRUE(port.IsThinkSyncComplete()) << "the step's sync went out before it joined";

  port.ResetThinkSyncAcks();
  port.SendNotice(WRN_THINK_SYNC);
  EXPECT_FALSE(port.IsThinkSyncComplete()) << "it provides the sync of this step";
  PumpFor(20);
  peer.Poll();
  EXPECT_EQ(peer.m_serverBodies.size(), 2u) << "a peer without bit 8 is sent no sync";
  // The peer's own sync settles the step just as an acknowledgement would.
  peer.SendBody(ServerBody(WL_THINK_SYNC));
  EXPECT_TRUE(PumpUntil([&] { return port.IsThinkSyncComplete(); }));
}

TEST_F(KelvanorServerTest, LostPeerWakesTheRunsSyncWaits) {
  CRawPeer peer;
  ConnectSyncingPeer(peer);
  IWeblinkServerPort &port = GetWeblinkServerPort();
  ASSERT_FALSE(port.IsThinkSyncComplete());

  // The peer goes without acknowledging: the waits look again at once and
  // find nothing owed.
  peer.Close();
  // The outcome is stored first so that the events are detached before ASSERT_TRUE can leave the
  // test.
  const bool woken = PumpUntil([&] { return m_thinkSynced.IsSet() && m_teachSynced.IsSet(); });
  port.SetThinkSyncEvent(nullptr);
  port.SetTeachSyncEvent(nullptr);
  ASSERT_TRUE(woken);
  EXPECT_TRUE(port.IsThinkSyncComplete());
  EXPECT_TRUE(port.IsTeachSyncComplete());
}

TEST_F(KelvanorServerTest, AForgottenSyncEventIsNeverSignalledAgain) {
  CRawPeer peer;
  ConnectSyncingPeer(peer);
  IWeblinkServerPort &port = GetWeblinkServerPort();
  CEvent other(CEvent::manualReset, false);

  // The owner of an event the server does not signal goes: nothing changes.
  port.ForgetSyncEvent(&other);
  // The teacher whose event it signals goes (its owner deletes it next).
  port.ForgetSyncEvent(&m_teachSynced);
  peer.Close();
  // The think event stays registered as a marker. Once it is signalled the loss of the peer has
  // been handled, and an unset teach event then means it was really left out.
  const bool woken = PumpUntil([&] { return m_thinkSynced.IsSet(); });
  port.SetThinkSyncEvent(nullptr);
  ASSERT_TRUE(woken);
  EXPECT_FALSE(m_teachSynced.IsSet()) << "the forgotten event was signalled";
  EXPECT_FALSE(other.IsSet());
}

TEST_F(KelvanorServerTest, RunNoticesGoOnlyToPeersThatAskForThem) {
  CRawPeer peer;
  ConnectPeer(peer);
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  IWeblinkServerPort &port = GetWeblinkServerPort();
  // Capability word 0 (none told yet) keeps every notice away.
  port.SendNotice(WRN_THINK_STARTED);
  port.SendNotice(WRN_THINK_SYNC);
  FlushAllClients();
  PumpFor(30);
  peer.Poll();
  EXPECT_EQ(peer.m_serverBodies.size(), 2u);

  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_THINK_START))));
  ASSERT_TRUE(PumpUntil([&] { return Connection()->GetCaps() == WL_CAP_THINK_START; }));
  // The peer asked for WL_CAP_THINK_START alone, so of these two similarly named notices the first
  // is held back and the second goes out.
  port.SendNotice(WRN_THINK_STARTED);
  port.SendNotice(WRN_THINK_START);
  FlushAllClients();
  ASSERT_TRUE(WaitForServerBodies(peer, 3));
  PumpFor(30);
  peer.Poll();
  ASSERT_EQ(peer.m_serverBodies.size(), 3u);
  EXPECT_EQ(peer.m_serverBodies[2], ServerBody(WL_THINK_START));
}

TEST_F(KelvanorServerTest, PeersRunNoticesReachTheProgram) {
  CRecordingServices services;
  SetWebLinkServices(&services);
  CRawPeer peer;
  ConnectPeer(peer);
  // The loop covers the types 7 to 11, one body each, which gives the five notices expected below
  // in the same order.
  for (uint8_t type = WL_TEACH_STARTED; type <= WL_THINK_START; ++type)
    peer.SendBody(ServerBody(type));
  // EXPECT is used here instead of ASSERT so that a failure still reaches the next line. Otherwise
  // the global pointer would be left aimed at a services object that is gone.
  EXPECT_TRUE(PumpUntil([&] { return services.m_notices.size() >= 5; }));
  SetWebLinkServices(nullptr);
  EXPECT_EQ(services.m_notices, (std::vector<uint8_t>{7, 8, 9, 10, 11}));
}

TEST_F(KelvanorServerTest, EmptyStepValueReplyWakesTheWaiterWithZero) {
  CRawPeer peer;
  const int port = peer.Listen();
  // The external neuron refers to id 9 on the peer's port, and the neuron bodies below carry the
  // same id. The connection is made from this side, so the peer has to accept it.
  CNeuron *external = AddExternal(port, 9);
  Analyse();
  ASSERT_TRUE(PumpUntil([&] { return peer.TryAccept(); }));
  ASSERT_TRUE(WaitForServerBodies(peer, 2));
  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_EXTERN_STEP_VALUE))));
  ASSERT_TRUE(PumpUntil([&] { return Connection() && Connection()->GetCaps() != 0; }));
  CExtNeuronPublisher *publisher = ExtPublisher(external);
  publisher->SetOwner(&m_owner);
  CEvent idle(CEvent::manualReset, false);
  m_net->SetWeblinkIdleEvent(&idle);
  // A first state from the peer makes the external neuron active, and the step value is requested
  // after that.
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 9, {WL_NEURON_STATE, 0, 0, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return external->m_externalActive.load(); }));

  publisher->RequestStepValue();
  FlushAllClients();
  EXPECT_FALSE(publisher->HasStepReply());
  m_notices.clear();
  // The body has its type byte but no value. It must still count as a reply: the value reads 0,
  // the idle event is set so that a waiting run goes on, and the owner is told of the error.
  peer.SendBody(NeuronBody(WL_KIND_PUBLIC, 9, {WL_NEURON_STEP_VALUE}));
  ASSERT_TRUE(PumpUntil([&] { return publisher->HasStepReply(); }, 1000));
  EXPECT_EQ(publisher->GetStepValue(), 0.0);
  EXPECT_TRUE(idle.Wait(0));
  PumpFor(20);
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_ERROR);
  m_net->SetWeblinkIdleEvent(nullptr);
}

TEST_F(KelvanorServerTest, EmptyStepValueOfAnExternalNeuronCountsAsZero) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CNeuronPublisher *publisher = Publisher(published);
  publisher->SetOwner(&m_owner);
  CRawPeer peer;
  ConnectPeer(peer);
  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_PUBLIC_STEP_VALUE))));
  const uint32_t id = uint32_t(published->m_id);
  // Low byte first, 0x88 0x13 is 136 + 19 * 256 = 5000, which is 0.5 at the scale of 10000.
  // Starting from a value other than zero proves that the later 0.0 comes from the empty reply.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_EXTERN_STEP_VALUE, 0x88, 0x13, 0, 0}));
  ASSERT_TRUE(PumpUntil([&] { return publisher->GetStepInput() == 0.5; }));
  publisher->RequestStepValues();
  ASSERT_TRUE(publisher->IsWaitingForStepValues());
  m_notices.clear();
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_EXTERN_STEP_VALUE}));
  ASSERT_TRUE(PumpUntil([&] { return !publisher->IsWaitingForStepValues(); }, 1000));
  EXPECT_EQ(publisher->GetStepInput(), 0.0);
  PumpFor(20);
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_ERROR);
}

TEST_F(KelvanorServerTest, ListingOfThePeerProgram) {
  CPeerProcess peer({"public", "0.5", "5"});
  int port = 0;
  int id = 0;
  // The program prints its port and an id on its first line. The id must be that of the first
  // listed neuron, which ties the listing to this process.
  ASSERT_EQ(std::sscanf(peer.GetFirstLine().c_str(), "PORT %d ID %d", &port, &id), 2);
  ASSERT_EQ(Server().StartListing(CHostAddress("127.0.0.1", port, "peer"), &m_owner),
            CKelvanorServer::EListingStart::started);
  ASSERT_TRUE(PumpUntil([&] { return !Server().IsListing(); }));
  PumpFor(20);
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_LIST_DONE);
  const std::vector<CPubNeuronInfo> infos = Server().GetReceivedInfos();
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_EQ(infos[0].m_id, id);
  EXPECT_EQ(infos[4].m_name, "P5");
  EXPECT_EQ(Server().GetPeerText(), "Kelvanor V15.01.00.00");
  // The peer told its capabilities: every one.
  EXPECT_EQ(Connection()->GetCaps(), WL_CAP_ALL);
}

} // namespace

namespace {

TEST_F(KelvanorServerTest, ListingStoppedByAFullRingGoesOn) {
  // More records than the send ring holds while the peer does not read.
  constexpr int kCount = 34000;
  for (int i = 0; i < kCount; ++i) {
    CNeuron *neuron = AddNeuron(NT_HIDDEN);
    neuron->m_name = std::string(30, 'n');
    neuron->SetWeblinkMode(1);
  }
  Analyse();
  CRawPeer peer;
  ConnectPeer(peer);
  // A small send buffer on the server's socket keeps the kernel from taking in much of the data,
  // so the backlog builds up in the ring.
  const int small = 4096;
  ::setsockopt(Connection()->GetSocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  peer.SendBody(ServerBody(WL_REQ_ALL_NEURON_INFOS));
  PumpFor(200); // the ring fills; nothing is read yet
  ASSERT_TRUE(PumpUntil([&] {
    peer.Poll();
    return peer.m_serverBodies.size() >= size_t(2 + kCount);
  }, 8000)) << peer.m_serverBodies.size();
  // Matching each index to its position shows that no record was lost, repeated or reordered when
  // sending resumed. ASSERT stops at the first mismatch instead of reporting thousands.
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(GetLe32(peer.m_serverBodies[size_t(2 + i)].data() + 2), i);
}

} // namespace

namespace {

// A subscription is answered at once with the neuron's current value when
// it differs from the one last sent on the connection, also when the value
// came without a think step (a net opened, a value set by hand).
TEST_F(KelvanorServerTest, ASubscribeGetsTheCurrentValueAtOnce) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  published->m_act = 0.679;
  published->m_output = 0.679;
  CRawPeer peer;
  ConnectPeer(peer);
  const uint32_t id = uint32_t(published->m_id);
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_REQ_SUBSCRIBE}));
  ASSERT_TRUE(PumpUntil(
      [&] {
        peer.Poll();
        return !peer.m_bodies.empty();
      },
      2000))
      << "no answer to the subscription";
  const std::vector<uint8_t> &state = peer.m_bodies[0];
  // One byte of kind, four of id, one of type and two 16-bit values make 10. Both values are 0.679
  // * 10000 = 6790.
  ASSERT_EQ(state.size(), 10u);
  EXPECT_EQ(state[5], WL_NEURON_STATE);
  EXPECT_EQ(GetLe16(state.data() + 6), 6790);
  EXPECT_EQ(GetLe16(state.data() + 8), 6790);
  // Unchanged since: a renewed subscription sends nothing.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_REQ_SUBSCRIBE}));
  // The name request serves as a marker. Its answer is the third server body, and as bodies are
  // handled in order, the renewed subscription has been dealt with by then.
  peer.SendBody(ServerBody(WL_REQ_NAME));
  ASSERT_TRUE(WaitForServerBodies(peer, 3, 2000));
  EXPECT_EQ(peer.m_bodies.size(), 1u);
}

// The step values a teach step waits for: a peer that stays silent through
// a whole wait is waited for no more (and told once) until it sends again.
TEST_F(KelvanorServerTest, ASilentPeersStepValueIsNotWaitedForAfterOneWait) {
  struct SStalls final : IWebLinkServices {
    void OnPeerStalled(const CHostAddress &, const std::string &) override { ++count; }
    std::atomic<int> count{0};
  } stalls;
  IWebLinkServices *previous = SetWebLinkServices(&stalls);
  // The global wait round is shortened so that a whole wait passes quickly. It is put back at the
  // end, as other tests share it.
  g_weblinkWaitRoundMs.store(50);
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CNeuronPublisher *publisher = Publisher(published);
  CRawPeer peer;
  ConnectPeer(peer);
  const uint32_t id = uint32_t(published->m_id);
  peer.SendBody(ServerBody(WL_CAPS, Int32Data(int32_t(WL_CAP_PUBLIC_STEP_VALUE))));
  // The ping names the neuron, which makes this connection one of the publisher's clients. Without
  // a client there would be no step value to wait for.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_PING}));
  ASSERT_TRUE(PumpUntil([&] { return publisher->GetClientCount() == 1 && Connection()->GetCaps() != 0; }));
  publisher->RequestStepValues();
  ASSERT_TRUE(publisher->IsWaitingForStepValues());
  IWeblinkServerPort &port = GetWeblinkServerPort();
  // A wait that runs out while the peer still speaks stalls nothing.
  port.OnWaitRanOut(EWeblinkWait::stepValues);
  EXPECT_TRUE(publisher->IsWaitingForStepValues());
  // The peer has to be silent for the full wait before a wait that ran out counts against it.
  ASSERT_TRUE(PumpUntil([&] { return Connection()->GetSilentMs() >= int64_t(GetWeblinkWaitMs()); }));
  port.OnWaitRanOut(EWeblinkWait::stepValues);
  EXPECT_FALSE(publisher->IsWaitingForStepValues());
  EXPECT_TRUE(m_net->IsWeblinkIdle());
  // A further wait that runs out must not report the same peer again, so the count stays at 1.
  port.OnWaitRanOut(EWeblinkWait::stepValues);
  EXPECT_EQ(stalls.count.load(), 1);
  // It speaks again: its reply is waited for again.
  peer.SendBody(NeuronBody(WL_KIND_EXTERN, id, {WL_PING}));
  EXPECT_TRUE(PumpUntil([&] { return !Connection()->IsStalled(); }));
  // No new request is made here: the one from before is still unanswered, and it counts again as
  // soon as the stall is lifted.
  EXPECT_TRUE(publisher->IsWaitingForStepValues());
  g_weblinkWaitRoundMs.store(kWeblinkWaitRoundMs);
  SetWebLinkServices(previous);
}

// A peer that connected here is named in the notices by the name it sent,
// not "?".
TEST_F(KelvanorServerTest, ALostPeerIsNamedByTheNameItSent) {
  Server().SetOwner(&m_owner);
  CRawPeer peer;
  ConnectPeer(peer);
  const std::string name = "Kelvanor V15.01.00.00";
  std::vector<uint8_t> text(name.begin(), name.end());
  text.push_back(0);
  peer.SendBody(ServerBody(WL_NAME, text));
  // The name must have been stored before the peer closes, because the lost host is named from it.
  ASSERT_TRUE(PumpUntil([&] { return Connection()->GetSocketInfo().m_peerText == name; }));
  peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return Connection() == nullptr; }));
  CHostAddress lost;
  ASSERT_TRUE(Server().TakeLostHost(lost));
  EXPECT_EQ(lost.m_name, name);
  EXPECT_EQ(lost.m_ipAddress, "127.0.0.1");
  Server().SetOwner(nullptr);
}

} // namespace
