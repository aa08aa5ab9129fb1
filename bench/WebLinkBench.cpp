//===- WebLinkBench.cpp - Think steps beside flooding WebLink peers -------===//
//
// The think rows of a run with WebLink on. The program's think run
// (CThinkProcessor, without view updates and without WebLink sync) thinks a
// small net with public neurons for two seconds, while WebLink's GUI thread
// (a poll pump on a thread of its own, as the tests run it) serves loopback
// peers:
//
//   quiet            one peer that answers the greeting and then only reads;
//   server_requests  one peer that floods the server's requests 64 to 68;
//   extern_values    one peer that floods WL_EXTERN_VALUE to the public neurons;
//   value_requests   one peer that floods WL_REQ_VALUE and WL_REQ_SUBSCRIBE;
//   all_kinds        one peer that floods all three kinds mixed;
//   twenty_unread    twenty peers that flood all kinds and never read.
//
// Flooding peers send as fast as the socket takes it; all but the last row's
// read what they are sent. Of the processors the program may use, the think
// thread takes the last one, the GUI thread the one before, and the peers and
// the probe the others. The rows one_processor/... put the think thread and
// the GUI thread on one processor, as a loaded machine gives a program the
// time of about one processor for all its threads: there a flood costs the
// run what the GUI thread takes for the peers' frames. Counters: items_per_second is think steps per second;
// waits_per_kstep how often the think thread had to wait (voluntary context
// switches: a lock another thread held) per thousand steps, and
// run_us_per_step the time the think thread ran on its processor per step,
// both of which the load of other programs on the machine hardly changes
// (it takes the processor from the think thread between its steps, which
// items_per_second shows); gui_max_ms the longest the
// GUI thread took to answer a probe sent every 5 ms (a window's answer to the
// user); frames_per_s the frames the peers got through; kept_MB
// (twenty_unread) the resident size the peers left behind, measured a second
// after the last one left.
//
//===----------------------------------------------------------------------===//

#include "bench/ProcessMemory.h"
#include "weblink/TestNeurons.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorServer.h"
#include "weblink/PollPump.h"
#include "weblink/WebLinkProtocol.h"
#include "training/TeachHost.h"
#include "training/TeachRunState.h"
#include "training/ThinkProcessor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace weblink;

namespace {

using Clock = std::chrono::steady_clock;

int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

/// The processors the program may use, in order.
std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set))
        cpus.push_back(cpu);
  return cpus;
}

/// Which threads run where (see the file comment).
enum class ERole { think, gui, other };

/// The think thread and the GUI thread share one processor (the rows
/// one_processor/...).
std::atomic<bool> g_oneProcessor{false};

/// Keeps thread \p tid (0: the calling thread) to the processors of \p role.
void PinTo(ERole role, pid_t tid = 0) {
  const std::vector<int> cpus = AllowedProcessors();
  if (cpus.size() < 3)
    return;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (role == ERole::think || (role == ERole::gui && g_oneProcessor.load()))
    CPU_SET(cpus.back(), &set);
  else if (role == ERole::gui)
    CPU_SET(cpus[cpus.size() - 2], &set);
  else
    for (size_t i = 0; i + 2 < cpus.size(); ++i)
      CPU_SET(cpus[i], &set);
  ::sched_setaffinity(tid, sizeof set, &set);
}

/// The thread ids of this process.
std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  if (DIR *tasks = ::opendir("/proc/self/task")) {
    while (dirent *entry = ::readdir(tasks))
      if (entry->d_name[0] != '.')
        ids.push_back(pid_t(std::atoi(entry->d_name)));
    ::closedir(tasks);
  }
  return ids;
}

/// The nanoseconds thread \p tid has run on a processor so far.
uint64_t RunNanoseconds(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
  std::FILE *stat = std::fopen(path.c_str(), "r");
  if (!stat)
    return 0;
  unsigned long long ns = 0;
  if (std::fscanf(stat, "%llu", &ns) != 1)
    ns = 0;
  std::fclose(stat);
  return ns;
}

/// The voluntary context switches of thread \p tid so far.
uint64_t VoluntarySwitches(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/status";
  std::FILE *status = std::fopen(path.c_str(), "r");
  if (!status)
    return 0;
  char line[256];
  uint64_t count = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
      count = std::strtoull(line + 24, nullptr, 10);
  std::fclose(status);
  return count;
}

/// What a flooding peer sends.
enum EFlood { kQuiet, kServerRequests, kExternValues, kValueRequests, kAllKinds };

/// The net: inputs feeding hidden neurons, four of them public.
struct SNet {
  CNeuronNet net;
  std::vector<uint32_t> publicIds;
};

void BuildNet(SNet &built) {
  CNeuronNet &net = built.net;
  std::vector<CNeuron *> inputs;
  for (int i = 0; i < 4; ++i)
    inputs.push_back(AddIdentityNeuron(net, NT_INPUT, 0.1 * (i + 1)));
  std::vector<CNeuron *> hidden;
  for (int i = 0; i < 8; ++i) {
    CNeuron *neuron = AddIdentityNeuron(net, NT_HIDDEN, 0.0);
    for (CNeuron *input : inputs)
      AddTestLink(net, input, neuron, 0.25);
    hidden.push_back(neuron);
  }
  CNeuron *output = AddIdentityNeuron(net, NT_OUTPUT, 0.0);
  for (CNeuron *neuron : hidden)
    AddTestLink(net, neuron, output, 0.125);
  for (int i = 0; i < 4; ++i) {
    hidden[size_t(i)]->SetWeblinkMode(1);
    built.publicIds.push_back(uint32_t(hidden[size_t(i)]->m_id));
  }
  net.AnalyseStructure(nullptr, false);
}

/// WebLink's GUI thread: the poll pump, the interface switched on, and a
/// probe that measures how long the thread takes to answer.
class CWebLinkSide final : public ISocketEventSink {
public:
  explicit CWebLinkSide(SNet &net) : m_net(net) {
    m_probeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
    while (m_port.load() == 0 && !m_failed.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_prober = std::thread([this] { Probe(); });
  }
  ~CWebLinkSide() override {
    m_stop = true;
    m_prober.join();
    m_thread.join();
    ::close(m_probeFd);
  }
  int Port() const { return m_port.load(); }
  /// The longest answer to a probe since the last call, in microseconds.
  int64_t TakeLongestAnswerUs() { return m_longestUs.exchange(0); }
  /// Counts the accepted connections (on any thread).
  int Connections() const { return m_connections.load(); }

  void OnSocketReadable() override {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(m_probeFd, &count, sizeof count);
    m_answered = true;
  }
  void OnSocketWritable() override {}

private:
  void Run() {
    PinTo(ERole::gui);
    SetSocketNotifierHost(&m_pump);
    {
      CExtInterface extInterface;
      extInterface.m_serverAddress = CHostAddress("127.0.0.1", 0, "bench");
      if (!extInterface.Activate()) {
        m_failed = true;
        SetSocketNotifierHost(nullptr);
        return;
      }
      m_net.net.BuildWeblinkLists();
      m_pump.Watch(m_probeFd, this, false);
      m_port = extInterface.GetListeningPort();
      while (!m_stop.load()) {
        m_pump.Pump(5);
        m_connections = extInterface.CountAcceptedClients();
      }
      m_pump.Unwatch(m_probeFd);
      extInterface.Deactivate();
    }
    SetSocketNotifierHost(nullptr);
  }
  void Probe() {
    PinTo(ERole::other);
    while (!m_stop.load()) {
      m_answered = false;
      const auto sent = Clock::now();
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(m_probeFd, &one, sizeof one);
      while (!m_answered.load() && !m_stop.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int64_t took = MicrosSince(sent);
      int64_t longest = m_longestUs.load();
      while (took > longest && !m_longestUs.compare_exchange_weak(longest, took)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  SNet &m_net;
  CPollPump m_pump;
  int m_probeFd = -1;
  std::thread m_thread;
  std::thread m_prober;
  std::atomic<int> m_port{0};
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_answered{false};
  std::atomic<int64_t> m_longestUs{0};
  std::atomic<int> m_connections{0};
};

/// Appends the frame of \p body to \p out.
void AppendFrame(std::vector<uint8_t> &out, std::vector<uint8_t> body) {
  DleAppendFrame(body.data(), body.size(), out);
}

std::vector<uint8_t> NeuronBody(uint32_t id, std::vector<uint8_t> message) {
  std::vector<uint8_t> body{WL_KIND_EXTERN};
  for (int shift = 0; shift < 32; shift += 8)
    body.push_back(uint8_t(id >> shift));
  body.insert(body.end(), message.begin(), message.end());
  return body;
}

/// About 64 KB of frames of \p kind, sent over and over.
std::vector<uint8_t> FloodBlock(EFlood kind, const std::vector<uint32_t> &ids) {
  std::vector<uint8_t> block;
  for (uint32_t i = 0; block.size() < 64 * 1024; ++i) {
    const uint32_t id = ids[i % ids.size()];
    const EFlood one = kind == kAllKinds ? EFlood(kServerRequests + i % 3) : kind;
    switch (one) {
    case kServerRequests: {
      const uint8_t type = uint8_t(WL_REQ_NAME + i % 5);
      std::vector<uint8_t> body{WL_KIND_SERVER, type};
      if (type == WL_REQ_NEURON_INFO)
        body.insert(body.end(), {0, 0, 0, 0});
      AppendFrame(block, body);
      break;
    }
    case kExternValues: {
      std::vector<uint8_t> value(5, WL_EXTERN_VALUE);
      PutLe32(value.data() + 1, i * 7);
      AppendFrame(block, NeuronBody(id, value));
      break;
    }
    case kValueRequests:
      AppendFrame(block, NeuronBody(id, {uint8_t(i % 2 ? WL_REQ_SUBSCRIBE : WL_REQ_VALUE)}));
      break;
    default:
      break;
    }
  }
  return block;
}

/// A loopback peer: answers the greeting with its name and capabilities
/// (none), then sends \p kind as fast as it can; reads what it is sent
/// unless \p reads is false.
class CFloodPeer {
public:
  CFloodPeer(int port, EFlood kind, const std::vector<uint32_t> &ids, bool reads)
      : m_reads(reads) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<uint8_t> greeting;
    std::vector<uint8_t> name{WL_KIND_SERVER, WL_NAME, 'F', 'l', 'o', 'o', 'd', 0};
    AppendFrame(greeting, name);
    std::vector<uint8_t> caps(6, 0);
    caps[1] = WL_CAPS;
    AppendFrame(greeting, caps);
    SendAll(greeting.data(), greeting.size());
    if (kind != kQuiet)
      m_block = FloodBlock(kind, ids);
    m_sender = std::thread([this] { Send(); });
    if (reads || kind == kQuiet)
      m_reader = std::thread([this] { Read(); });
  }
  ~CFloodPeer() { Leave(); }
  /// Stops sending and closes the connection.
  void Leave() {
    m_stop = true;
    if (m_fd >= 0)
      ::shutdown(m_fd, SHUT_RDWR);
    if (m_sender.joinable())
      m_sender.join();
    if (m_reader.joinable())
      m_reader.join();
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }
  /// Frames sent so far (whole blocks).
  uint64_t BytesSent() const { return m_sent.load(); }

private:
  bool SendAll(const uint8_t *data, size_t size) {
    size_t done = 0;
    while (done < size && !m_stop.load()) {
      const ssize_t n = ::send(m_fd, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      done += size_t(n);
    }
    return done == size;
  }
  void Send() {
    PinTo(ERole::other);
    if (m_fd < 0 || m_block.empty())
      return;
    while (!m_stop.load() && SendAll(m_block.data(), m_block.size()))
      m_sent += m_block.size();
  }
  void Read() {
    PinTo(ERole::other);
    uint8_t buffer[64 * 1024];
    while (!m_stop.load()) {
      pollfd watch{m_fd, POLLIN, 0};
      if (::poll(&watch, 1, 20) <= 0)
        continue;
      if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
        return;
    }
  }

  int m_fd = -1;
  bool m_reads;
  std::vector<uint8_t> m_block;
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_sent{0};
  std::thread m_sender;
  std::thread m_reader;
};

/// The bytes of one flood frame on average in \p kind's block: frames per
/// second are bytes per second over this.
double FrameBytes(EFlood kind, const std::vector<uint32_t> &ids) {
  if (kind == kQuiet)
    return 1.0;
  const std::vector<uint8_t> block = FloodBlock(kind, ids);
  size_t frames = 0;
  CDleFrameParser parser(kMaxBody);
  for (uint8_t byte : block)
    frames += parser.Feed(byte) ? 1 : 0;
  return double(block.size()) / double(std::max<size_t>(frames, 1));
}

/// The document as the think run sees it: only the net.
class CBenchHost final : public ITeachHost {
public:
  explicit CBenchHost(CNeuronNet &net) : m_net(net) {}
  CNeuronNet *GetNet() override { return &m_net; }

private:
  CNeuronNet &m_net;
};

/// Runs the program's think run on \p net for about \p seconds; \returns
/// the steps it made and sets \p took to the seconds it ran.
uint64_t RunThink(CNeuronNet &net, double seconds, double &took, uint64_t &waits,
                  uint64_t &runNs) {
  CBenchHost host(net);
  const bool screen = g_screenUpdateEnabled.exchange(false);
  g_thinkStopRequest = false;
  g_thinkExitRequest = false;
  g_thinkWaitTime = 0;
  g_weblinkSyncDuringThink = false;
  SetThinkRunParameters(&host, false, 0);
  uint64_t steps = 0;
  {
    CThinkProcessor processor;
    const std::vector<pid_t> threadsBefore = ThreadIds();
    if (processor.StartThink(nullptr, false)) {
      // The run's thread is the one that was not there before.
      pid_t thinker = 0;
      for (pid_t tid : ThreadIds())
        if (std::find(threadsBefore.begin(), threadsBefore.end(), tid) == threadsBefore.end())
          thinker = tid;
      if (thinker != 0)
        PinTo(ERole::think, thinker);
      const uint64_t before = net.GetThinkStepCount();
      const uint64_t waitsBefore = VoluntarySwitches(thinker);
      const uint64_t runBefore = RunNanoseconds(thinker);
      const auto start = Clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      steps = net.GetThinkStepCount() - before;
      waits = VoluntarySwitches(thinker) - waitsBefore;
      runNs = RunNanoseconds(thinker) - runBefore;
      took = double(MicrosSince(start)) / 1e6;
      g_thinkStopRequest = true;
      g_thinkResumeEvent.Set();
      g_thinkRunDoneEvent.Wait(10000);
    }
  }
  SetThinkRunParameters(nullptr, false, 0);
  g_screenUpdateEnabled = screen;
  return steps;
}

void BM_ThinkWebLink(benchmark::State &state, EFlood kind, int peers, bool reads,
                     bool oneProcessor) {
  g_oneProcessor = oneProcessor;
  SNet net;
  BuildNet(net);
  const size_t rssBefore = ProcessStatusBytes("VmRSS:");
  uint64_t sent = 0;
  uint64_t steps = 0;
  uint64_t waits = 0;
  uint64_t runNs = 0;
  double seconds = 0.0;
  {
    CWebLinkSide side(net);
    if (side.Port() == 0) {
      state.SkipWithError("WebLink could not be switched on");
      return;
    }
    std::vector<std::unique_ptr<CFloodPeer>> flooders;
    for (int i = 0; i < peers; ++i)
      flooders.push_back(std::make_unique<CFloodPeer>(side.Port(), kind, net.publicIds, reads));
    // Every peer is in and flooding before the clock runs.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (side.Connections() < peers && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    side.TakeLongestAnswerUs();
    uint64_t sentBefore = 0;
    for (auto &peer : flooders)
      sentBefore += peer->BytesSent();
    for (auto _ : state) {
      steps = RunThink(net.net, 2.0, seconds, waits, runNs);
      state.SetIterationTime(seconds);
    }
    for (auto &peer : flooders)
      sent += peer->BytesSent();
    sent -= sentBefore;
    state.counters["gui_max_ms"] = double(side.TakeLongestAnswerUs()) / 1000.0;
    flooders.clear(); // they leave; the connections go on the GUI thread
    const auto gone = Clock::now() + std::chrono::seconds(10);
    while (side.Connections() > 0 && Clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (peers > 1) {
      const size_t rssAfter = ProcessStatusBytes("VmRSS:");
      state.counters["kept_MB"] =
          double(rssAfter > rssBefore ? rssAfter - rssBefore : 0) / (1024.0 * 1024.0);
    }
  }
  state.SetItemsProcessed(int64_t(steps));
  state.counters["waits_per_kstep"] = steps > 0 ? double(waits) * 1000.0 / double(steps) : 0.0;
  state.counters["run_us_per_step"] = steps > 0 ? double(runNs) / 1000.0 / double(steps) : 0.0;
  if (kind != kQuiet && seconds > 0.0)
    state.counters["frames_per_s"] = double(sent) / FrameBytes(kind, net.publicIds) / seconds;
}

} // namespace

void RegisterWebLinkBenchmarks() {
  struct SRow {
    const char *name;
    EFlood kind;
    int peers;
    bool reads;
    bool oneProcessor;
  };
  const SRow rows[] = {
      {"BM_ThinkWebLink/quiet", kQuiet, 1, true, false},
      {"BM_ThinkWebLink/server_requests", kServerRequests, 1, true, false},
      {"BM_ThinkWebLink/extern_values", kExternValues, 1, true, false},
      {"BM_ThinkWebLink/value_requests", kValueRequests, 1, true, false},
      {"BM_ThinkWebLink/all_kinds", kAllKinds, 1, true, false},
      {"BM_ThinkWebLink/twenty_unread", kAllKinds, 20, false, false},
      {"BM_ThinkWebLink/one_processor/quiet", kQuiet, 1, true, true},
      {"BM_ThinkWebLink/one_processor/server_requests", kServerRequests, 1, true, true},
      {"BM_ThinkWebLink/one_processor/extern_values", kExternValues, 1, true, true},
      {"BM_ThinkWebLink/one_processor/value_requests", kValueRequests, 1, true, true},
      {"BM_ThinkWebLink/one_processor/all_kinds", kAllKinds, 1, true, true},
      {"BM_ThinkWebLink/one_processor/twenty_unread", kAllKinds, 20, false, true},
  };
  for (const SRow &row : rows)
    benchmark::RegisterBenchmark(row.name, [row](benchmark::State &state) {
      BM_ThinkWebLink(state, row.kind, row.peers, row.reads, row.oneProcessor);
    })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
