//===- TwoProcessTest.cpp - WebLink between this process and helpers ------===//
//
// The peer instances are weblink_peer processes on loopback, started for
// each test and ended by their process ids.
//
//===----------------------------------------------------------------------===//

#include "WebLinkFixture.h"

#include "../training/RunTestSupport.h"
#include "support/HangBound.h"
#include "training/Teacher.h"
#include "training/ThinkProcessor.h"
#include "weblink/KelvanorClient.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

using namespace weblink;

namespace {

/// Records the peers the program is told of as stalled (a run thread
/// tells them).
class CStallRecorder final : public IWebLinkServices {
public:
  void OnPeerStalled(const CHostAddress &host, const std::string &peerText) override {
    std::lock_guard guard(m_mutex);
    m_peers.push_back(peerText + " at " + host.m_ipAddress);
  }
  std::vector<std::string> Peers() {
    std::lock_guard guard(m_mutex);
    return m_peers;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_peers;
};

/// The one registered connection, null while there is none.
CKelvanorClient *OnlyConnection() {
  std::lock_guard lock(g_weblinkLock);
  return g_connectedClients.size() == 1 ? g_connectedClients[0] : nullptr;
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class TwoProcessTest : public CWebLinkTest {
protected:
  /// Starts a helper that publishes one neuron with \p act; fills its port
  /// and the neuron's ID.
  std::unique_ptr<CPeerProcess> StartPublic(double act, int &port, int &id) {
    auto peer = std::make_unique<CPeerProcess>(std::vector<std::string>{"public", std::to_string(act)});
    port = 0;
    id = 0;
    EXPECT_EQ(std::sscanf(peer->GetFirstLine().c_str(), "PORT %d ID %d", &port, &id), 2)
        << peer->GetFirstLine();
    return peer;
  }
  /// Thinks and pumps until \p done.
  bool ThinkUntil(const std::function<bool()> &done, int timeoutMs = 30000) {
    return PumpUntil(
        [&] {
          m_net->ThinkStep(nullptr, true);
          return done();
        },
        timeoutMs);
  }
  static bool Near(double a, double b) { return std::fabs(a - b) < 1.5e-4; }

  /// Starts a helper whose external neuron mirrors a public neuron of this
  /// side, and waits until it has told its capabilities (it provides think
  /// and teach sync).
  std::unique_ptr<CPeerProcess> StartSyncPeer() {
    auto peer = std::make_unique<CPeerProcess>(SyncPeerArguments());
    EXPECT_EQ(peer->GetFirstLine(), "READY");
    EXPECT_TRUE(PumpUntil([] { return CountSyncProviders() == 1; }));
    return peer;
  }
  /// The arguments of a helper that mirrors this side's public neuron (made
  /// by the first call).
  std::vector<std::string> SyncPeerArguments() {
    if (!m_published) {
      m_published = AddNeuron(NT_HIDDEN);
      m_published->SetWeblinkMode(1);
      Analyse();
    }
    return {"extern", std::to_string(m_interface->GetListeningPort()),
            std::to_string(m_published->m_id), "0.5"};
  }
  /// The registered connections that provide think and teach sync.
  static size_t CountSyncProviders() {
    std::lock_guard lock(g_weblinkLock);
    return size_t(std::count_if(g_connectedClients.begin(), g_connectedClients.end(),
                                [](const CKelvanorClient *client) {
                                  return client->HasCap(WL_CAP_THINK_SYNC_PROVIDE) &&
                                         client->HasCap(WL_CAP_TEACH_SYNC_PROVIDE);
                                }));
  }

  /// A second sync peer joins while a run counts its steps with \p steps:
  /// it is started on another thread, so that this thread goes on pumping
  /// the first peer's acknowledgements. Pumps until it has told its
  /// capabilities and the run has made 50 steps since; \p longestGapMs gets
  /// the longest time the run made no step meanwhile. \returns the peer,
  /// null when it did not join in time.
  std::unique_ptr<CPeerProcess> JoinSyncPeer(const std::function<uint64_t()> &steps,
                                             int64_t &longestGapMs) {
    std::unique_ptr<CPeerProcess> peer;
    std::atomic<bool> started{false};
    std::thread starter([&] {
      peer = std::make_unique<CPeerProcess>(SyncPeerArguments());
      started = true;
    });
    uint64_t lastCount = steps();
    auto lastStep = std::chrono::steady_clock::now();
    longestGapMs = 0;
    std::optional<uint64_t> joinedAt;
    const bool joined = PumpUntil(
        [&] {
          const uint64_t count = steps();
          const auto now = std::chrono::steady_clock::now();
          if (count != lastCount) {
            lastCount = count;
            lastStep = now;
          }
          longestGapMs = std::max(longestGapMs, MsSince(lastStep));
          if (!joinedAt && started && CountSyncProviders() == 2)
            joinedAt = count;
          return joinedAt && count >= *joinedAt + 50;
        },
        kHangBoundMs);
    starter.join();
    EXPECT_EQ(peer->GetFirstLine(), "READY");
    return joined ? std::move(peer) : nullptr;
  }

  CNeuron *m_published = nullptr;
};

/// Short WebLink waits and a recorder of stalled peers for one test.
class CShortWaits {
public:
  explicit CShortWaits(unsigned roundMs = 30) : m_previous(SetWebLinkServices(&m_stalls)) {
    g_weblinkWaitRoundMs.store(roundMs);
  }
  ~CShortWaits() {
    g_weblinkWaitRoundMs.store(kWeblinkWaitRoundMs);
    SetWebLinkServices(m_previous);
  }
  CStallRecorder m_stalls;

private:
  IWebLinkServices *m_previous;
};

/// A synchronised think run of the test's net on its own thread, ended (and
/// the think settings put back) when it goes.
class CSyncedThinkRun {
public:
  explicit CSyncedThinkRun(CNeuronNet &net) : m_host(net) {
    g_thinkStopRequest.store(false);
    g_thinkExitRequest.store(false);
    g_thinkWaitTime.store(0);
    g_weblinkSyncDuringThink.store(true);
    SetThinkRunParameters(&m_host, false, 0);
    m_started = m_processor->StartThink(nullptr, false);
  }
  ~CSyncedThinkRun() {
    g_thinkStopRequest.store(true);
    g_thinkResumeEvent.Set();
    g_thinkSyncEvent.Set();
    m_processor.reset();
    g_weblinkSyncDuringThink.store(false);
    SetThinkRunParameters(nullptr, false, 0);
  }
  bool Started() const { return m_started; }

private:
  runtest::CTestHost m_host;
  std::unique_ptr<CThinkProcessor> m_processor = std::make_unique<CThinkProcessor>();
  bool m_started = false;
};

TEST_F(TwoProcessTest, ExternalNeuronFollowsPublicNeuron) {
  int port = 0;
  int id = 0;
  auto peer = StartPublic(0.3, port, id);
  CNeuron *external = AddExternal(port, id);
  Analyse();
  ASSERT_TRUE(ThinkUntil([&] { return external->m_externalActive && Near(external->m_act, 0.3); }));

  peer->WriteLine("set 0.6");
  EXPECT_TRUE(ThinkUntil([&] { return Near(external->m_act, 0.6); }));
  peer->WriteLine("set -0.45");
  EXPECT_TRUE(ThinkUntil([&] { return Near(external->m_act, -0.45); }));
}

TEST_F(TwoProcessTest, PeerCloseReportsDisconnected) {
  int port = 0;
  int id = 0;
  auto peer = StartPublic(0.3, port, id);
  CNeuron *external = AddExternal(port, id);
  Analyse();
  ASSERT_TRUE(ThinkUntil([&] { return external->m_externalActive.load(); }));
  CExtNeuronPublisher *publisher = ExtPublisher(external);
  publisher->SetOwner(&m_owner);

  peer->Kill();
  ASSERT_TRUE(PumpUntil([&] { return !external->m_externalActive.load(); }));
  PumpFor(30);
  ASSERT_FALSE(m_notices.empty());
  EXPECT_EQ(m_notices.back(), WL_NOTIFY_LOST);
  EXPECT_EQ(std::count(m_notices.begin(), m_notices.end(), WL_NOTIFY_LOST), 1);
  EXPECT_EQ(publisher->GetClientCount(), 0);
  std::lock_guard lock(g_weblinkLock);
  EXPECT_TRUE(g_connectedClients.empty());
}

TEST_F(TwoProcessTest, ValuesOfTwoConnectionsSumAndLeaveWithTheirConnection) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CNeuronPublisher *publisher = Publisher(published);
  const int port = m_interface->GetListeningPort();
  const std::string id = std::to_string(published->m_id);

  CPeerProcess first({"extern", std::to_string(port), id, "0.5"});
  CPeerProcess second({"extern", std::to_string(port), id, "0.25"});
  ASSERT_EQ(first.GetFirstLine(), "READY");
  ASSERT_EQ(second.GetFirstLine(), "READY");
  ASSERT_TRUE(ThinkUntil([&] { return Near(publisher->GetInputSum(), 0.75); }))
      << publisher->GetInputSum();
  // The sum enters the public neuron's net input.
  EXPECT_TRUE(Near(published->m_act, 0.75));

  first.Kill();
  EXPECT_TRUE(ThinkUntil([&] { return publisher->GetClientCount() == 1; }));
  EXPECT_TRUE(Near(publisher->GetInputSum(), 0.25)) << publisher->GetInputSum();
}

TEST_F(TwoProcessTest, PublicNeuronFollowsTheRemoteNeuronsInput) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  CNeuronPublisher *publisher = Publisher(published);
  const int port = m_interface->GetListeningPort();
  CPeerProcess peer({"extern", std::to_string(port), std::to_string(published->m_id), "0.5"});
  ASSERT_EQ(peer.GetFirstLine(), "READY");
  ASSERT_TRUE(ThinkUntil([&] { return Near(published->m_act, 0.5); })) << published->m_act;

  // The peer's remote neuron keeps computing its net input from its own
  // link: every new input reaches this side, and the step after its value
  // arrived shows it.
  for (double value : {0.3, -0.2, 0.9}) {
    peer.WriteLine("set " + std::to_string(value));
    ASSERT_TRUE(ThinkUntil([&] { return Near(publisher->GetInputSum(), value); }))
        << value << " " << publisher->GetInputSum();
    m_net->ThinkStep(nullptr, true);
    EXPECT_TRUE(Near(published->m_act, value)) << value << " " << published->m_act;
  }
}

TEST_F(TwoProcessTest, ThinkThreadSendsWhileGuiThreadReceives) {
  int port = 0;
  int id = 0;
  auto peer = StartPublic(0.1, port, id);
  CNeuron *external = AddExternal(port, id);
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  ASSERT_TRUE(ThinkUntil([&] { return external->m_externalActive.load(); }));

  // The think thread steps and flushes on its own; this thread is the GUI
  // thread that receives, while the peer keeps changing its value.
  std::atomic<bool> stop{false};
  std::atomic<int> steps{0};
  std::thread thinker([&] {
    while (!stop) {
      m_net->ThinkStep(nullptr, true);
      ++steps;
      std::this_thread::yield();
    }
  });
  for (int i = 1; i <= 10; ++i) {
    const double value = 0.05 * i;
    peer->WriteLine("set " + std::to_string(value));
    const int before = steps.load();
    EXPECT_TRUE(PumpUntil([&] {
      return Near(ExtPublisher(external)->GetReceivedActivation(), value) && steps.load() > before + 2;
    })) << value;
  }
  stop = true;
  thinker.join();
  m_net->ThinkStep(nullptr, true);
  EXPECT_TRUE(Near(external->m_act, 0.5)) << external->m_act;
}

TEST_F(TwoProcessTest, LostSyncPeerDelaysTheThinkRunByOneRoundAtMost) {
  CNeuron *published = AddNeuron(NT_HIDDEN);
  published->SetWeblinkMode(1);
  Analyse();
  const int port = m_interface->GetListeningPort();
  CPeerProcess peer({"extern", std::to_string(port), std::to_string(published->m_id), "0.5"});
  ASSERT_EQ(peer.GetFirstLine(), "READY");
  // The peer has told its capabilities: it provides think sync, so every
  // step of the run waits for its acknowledgement.
  ASSERT_TRUE(PumpUntil([] {
    std::lock_guard lock(g_weblinkLock);
    return g_connectedClients.size() == 1 &&
           g_connectedClients[0]->HasCap(WL_CAP_THINK_SYNC_PROVIDE);
  }));

  auto run = std::make_unique<CSyncedThinkRun>(*m_net);
  ASSERT_TRUE(run->Started());
  auto stepsAfter = [&](uint64_t count) {
    return [this, count] { return m_net->GetThinkStepCount() >= count; };
  };
  const bool synced = PumpUntil(stepsAfter(m_net->GetThinkStepCount() + 5), 15000);

  peer.Kill();
  const auto killed = std::chrono::steady_clock::now();
  const bool stepped = synced && PumpUntil(stepsAfter(m_net->GetThinkStepCount() + 2), 5000);
  const auto waited = std::chrono::steady_clock::now() - killed;

  run.reset();
  ASSERT_TRUE(synced) << "the peer acknowledges the steps";
  ASSERT_TRUE(stepped);
  EXPECT_LT(waited, std::chrono::milliseconds(1500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
}

} // namespace

namespace {

// A peer that is stopped (SIGSTOP) costs a synchronised think run one wait:
// after that the run does not wait for it until it sends again, and the
// user is told once, by the name the peer gave.
TEST_F(TwoProcessTest, AStoppedSyncPeerCostsAThinkRunOneWait) {
  CShortWaits waits;
  auto peer = StartSyncPeer();
  auto run = std::make_unique<CSyncedThinkRun>(*m_net);
  ASSERT_TRUE(run->Started());
  auto stepsAfter = [&](uint64_t count) {
    return [this, count] { return m_net->GetThinkStepCount() >= count; };
  };
  const bool synced = PumpUntil(stepsAfter(m_net->GetThinkStepCount() + 5), 15000);

  peer->Stop();
  const auto stopped = std::chrono::steady_clock::now();
  const bool stepped = synced && PumpUntil(stepsAfter(m_net->GetThinkStepCount() + 200), 8000);
  const int64_t took = MsSince(stopped);
  CKelvanorClient *client = OnlyConnection();
  const bool stalled = client && client->IsStalled();
  // Going on, it answers again and is waited for again.
  peer->Resume();
  const bool answers = PumpUntil([client] { return !client->IsStalled(); }, 5000);

  run.reset();
  ASSERT_TRUE(synced) << "the peer acknowledges the steps";
  ASSERT_TRUE(stepped) << "200 steps with a stopped peer";
  EXPECT_LT(took, int64_t(GetWeblinkWaitMs()) + 2000) << took << " ms";
  EXPECT_TRUE(stalled);
  EXPECT_TRUE(answers);
  const std::vector<std::string> told = waits.m_stalls.Peers();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], GetWebLinkProgramText() + " at 127.0.0.1");
}

// The same for the teach-sync waits between the patterns of a teach run.
TEST_F(TwoProcessTest, AStoppedSyncPeerCostsATeachRunOneWait) {
  CShortWaits waits;
  auto peer = StartSyncPeer();
  CTeacher teacher;
  GetWeblinkServerPort().SetTeachSyncEvent(&teacher.m_teachSyncEvent);
  GetWeblinkServerPort().SetAllTeachSyncAcks(); // as a run starts
  std::atomic<int> patterns{0};
  std::atomic<bool> stop{false};
  // The teach thread: the sync between two patterns, as the teachers do it.
  std::thread teach([&] {
    while (!stop.load()) {
      teacher.WaitForWeblinkSync();
      teacher.ResetTeachSyncAcks();
      teacher.SendTeachSync();
      FlushAllClients();
      ++patterns;
    }
  });
  auto patternsAfter = [&](int count) { return [&patterns, count] { return patterns >= count; }; };
  const bool synced = PumpUntil(patternsAfter(patterns + 5), 15000);

  peer->Stop();
  const auto stopped = std::chrono::steady_clock::now();
  const bool taught = synced && PumpUntil(patternsAfter(patterns + 200), 8000);
  const int64_t took = MsSince(stopped);
  peer->Resume();
  stop.store(true);
  teacher.m_stopRequest.store(true);
  teacher.m_teachSyncEvent.Set();
  teach.join();
  GetWeblinkServerPort().SetTeachSyncEvent(nullptr);
  ASSERT_TRUE(synced) << "the peer acknowledges the patterns";
  ASSERT_TRUE(taught) << "200 patterns with a stopped peer";
  EXPECT_LT(took, int64_t(GetWeblinkWaitMs()) + 2000) << took << " ms";
  EXPECT_EQ(waits.m_stalls.Peers().size(), 1u);
}

} // namespace

namespace {

// A peer that joins a synchronised think run owes only the syncs it is sent:
// the run does not wait for the step whose sync went out before the peer
// told its capabilities, and nobody is told of a peer not answering.
TEST_F(TwoProcessTest, APeerJoiningASyncedThinkRunCostsNoWait) {
  CShortWaits waits(200); // a whole wait: 2 s
  auto first = StartSyncPeer();
  auto run = std::make_unique<CSyncedThinkRun>(*m_net);
  ASSERT_TRUE(run->Started());
  const auto steps = [this] { return m_net->GetThinkStepCount(); };
  const bool synced = PumpUntil([&] { return steps() >= 5; }, kHangBoundMs);

  int64_t longestGapMs = 0;
  auto second = synced ? JoinSyncPeer(steps, longestGapMs) : nullptr;
  run.reset();
  ASSERT_TRUE(synced) << "the first peer acknowledges the steps";
  ASSERT_TRUE(second) << "the second peer joined and the run went on";
  // A whole wait that ran out would show as a gap of about GetWeblinkWaitMs.
  EXPECT_LT(longestGapMs, int64_t(GetWeblinkWaitMs()) / 2)
      << "the run waited " << longestGapMs << " ms for the peer that joined";
  EXPECT_EQ(waits.m_stalls.Peers(), std::vector<std::string>{}) << "a peer was blamed";
}

// The same for the teach-sync waits between the patterns of a teach run.
TEST_F(TwoProcessTest, APeerJoiningASyncedTeachRunCostsNoWait) {
  CShortWaits waits(200);
  auto first = StartSyncPeer();
  CTeacher teacher;
  GetWeblinkServerPort().SetTeachSyncEvent(&teacher.m_teachSyncEvent);
  GetWeblinkServerPort().SetAllTeachSyncAcks(); // as a run starts
  std::atomic<uint64_t> patterns{0};
  std::atomic<bool> stop{false};
  // The teach thread: the sync between two patterns, as the teachers do it.
  std::thread teach([&] {
    while (!stop.load()) {
      teacher.WaitForWeblinkSync();
      teacher.ResetTeachSyncAcks();
      teacher.SendTeachSync();
      FlushAllClients();
      ++patterns;
    }
  });
  const auto steps = [&patterns] { return patterns.load(); };
  const bool synced = PumpUntil([&] { return steps() >= 5; }, kHangBoundMs);

  int64_t longestGapMs = 0;
  auto second = synced ? JoinSyncPeer(steps, longestGapMs) : nullptr;
  stop.store(true);
  teacher.m_stopRequest.store(true);
  teacher.m_teachSyncEvent.Set();
  teach.join();
  GetWeblinkServerPort().SetTeachSyncEvent(nullptr);
  ASSERT_TRUE(synced) << "the first peer acknowledges the patterns";
  ASSERT_TRUE(second) << "the second peer joined and the run went on";
  // A whole wait that ran out would show as a gap of about GetWeblinkWaitMs.
  EXPECT_LT(longestGapMs, int64_t(GetWeblinkWaitMs()) / 2)
      << "the run waited " << longestGapMs << " ms for the peer that joined";
  EXPECT_EQ(waits.m_stalls.Peers(), std::vector<std::string>{}) << "a peer was blamed";
}

} // namespace
