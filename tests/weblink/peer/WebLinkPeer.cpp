//===- WebLinkPeer.cpp - A second WebLink instance for the tests ----------===//
//
// The WebLink tests run this program as their peer, on loopback only. It
// builds a small net, switches WebLink on and runs a poll pump until its
// standard input ends or it is ended by its process id.
//
//   weblink_peer public <activation> [<count>]
//       Listens on a free loopback port and publishes one neuron with the
//       given activation (or <count> neurons "P1".."P<count>", the first one
//       with that activation). Prints "PORT <port> ID <first neuron's id>".
//       A line "set <value>" on standard input sets the first neuron's
//       activation.
//   weblink_peer extern <port> <remote id> <value>
//       Does not listen; mirrors public neuron <remote id> at <port> with an
//       external neuron fed by an input neuron of <value>, and thinks every
//       few milliseconds. Prints "READY". A line "set <value>" sets the
//       input neuron's activation.
//
//===----------------------------------------------------------------------===//

#include "../TestNeurons.h"
#include "weblink/ExtInterface.h"
#include "weblink/PollPump.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// Reads command lines from standard input; notes its end.
class CInputReader final : public ISocketEventSink {
public:
  explicit CInputReader(CNeuron *neuron) : m_neuron(neuron) {}
  void OnSocketReadable() override {
    char buffer[256];
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) {
      m_ended = true;
      return;
    }
    m_line.append(buffer, size_t(n));
    for (size_t end; (end = m_line.find('\n')) != std::string::npos;) {
      const std::string line = m_line.substr(0, end);
      m_line.erase(0, end + 1);
      if (m_neuron && line.rfind("set ", 0) == 0) {
        m_neuron->SetActivation(std::strtod(line.c_str() + 4, nullptr), true);
        FlushAllClients();
      }
    }
  }
  void OnSocketWritable() override {}
  bool m_ended = false;

private:
  CNeuron *m_neuron;
  std::string m_line;
};

int Fail(const char *what) {
  std::fprintf(stderr, "weblink_peer: %s\n", what);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return Fail("usage: weblink_peer public <act> | extern <port> <id> <value>");
  const std::string mode = argv[1];
  CPollPump pump;
  SetSocketNotifierHost(&pump);
  CNeuronNet net;
  CNeuron *active = nullptr;
  bool think = false;
  {
    CExtInterface extInterface;
    extInterface.m_serverAddress = CHostAddress("127.0.0.1", 0, "peer");
    if (mode == "public") {
      const int count = argc >= 4 ? std::max(0, std::atoi(argv[3])) : 1;
      for (int i = 0; i < count; ++i) {
        CNeuron *neuron = AddIdentityNeuron(net, uint8_t(i % 3), i == 0 ? std::strtod(argv[2], nullptr) : 0.0);
        neuron->m_name = "P" + std::to_string(i + 1);
        neuron->SetWeblinkMode(1);
        if (i == 0)
          active = neuron;
      }
    } else if (mode == "extern" && argc >= 5) {
      g_serverOperationEnabled = false;
      CNeuron *input = AddIdentityNeuron(net, NT_INPUT, std::strtod(argv[4], nullptr));
      CNeuron *external = AddIdentityNeuron(net, NT_HIDDEN, 0.0);
      AddTestLink(net, input, external, 1.0);
      external->m_remoteNeuronID = std::atoi(argv[3]);
      external->m_hostAddress = CHostAddress("127.0.0.1", std::atoi(argv[2]), "test");
      external->SetWeblinkMode(2);
      active = input;
      think = true;
    } else {
      return Fail("unknown mode");
    }
    if (!extInterface.Activate())
      return Fail("WebLink not activated");
    net.AnalyseStructure(nullptr, false);
    if (think)
      for (int i = 0; i < 3; ++i)
        net.ThinkStep(nullptr, false); // the net input is known before values are asked for

    if (mode == "public")
      std::printf("PORT %d ID %d\n", extInterface.GetListeningPort(), active ? active->m_id : 0);
    else
      std::printf("READY\n");
    std::fflush(stdout);

    CInputReader input(active);
    pump.Watch(0, &input, false);
    auto nextStep = std::chrono::steady_clock::now();
    while (!input.m_ended) {
      pump.Pump(5);
      if (think && std::chrono::steady_clock::now() >= nextStep) {
        net.ThinkStep(nullptr, true);
        nextStep += std::chrono::milliseconds(5);
      }
    }
    pump.Unwatch(0);
    extInterface.Deactivate();
    net.DeleteContents();
  }
  SetSocketNotifierHost(nullptr);
  return 0;
}
