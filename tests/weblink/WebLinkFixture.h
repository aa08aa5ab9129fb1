//===- WebLinkFixture.h - Helpers of the WebLink tests ----------*- C++ -*-===//
//
// CWebLinkTest switches WebLink on in the test process with a poll pump as
// the GUI thread's socket notifier and a test clock for the request
// time-outs. CRawPeer is a hand-driven loopback peer that speaks the wire
// format directly; CPeerProcess runs the weblink_peer helper program.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "TestNeurons.h"
#include "platform/AppMessages.h"
#include "platform/DleFraming.h"
#include "platform/MessageChannel.h"
#include "weblink/ExtInterface.h"
#include "weblink/ExtNeuronPublisher.h"
#include "weblink/NeuronPublisher.h"
#include "weblink/PollPump.h"
#include "weblink/WebLinkProtocol.h"
#include "weblink/WebLinkServices.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A clock the test moves by hand.
class CTestClock final : public IWebLinkClock {
public:
  int64_t NowSeconds() override { return m_now.load(); }
  void Advance(int64_t seconds) { m_now += seconds; }

private:
  std::atomic<int64_t> m_now{1000000};
};

/// A peer on loopback that the test drives byte by byte.
class CRawPeer {
public:
  CRawPeer();
  ~CRawPeer();
  /// Listens on a free loopback port. \returns the port.
  int Listen();
  /// Accepts one pending connection, when there is one. \returns whether
  /// this peer has a connection.
  bool TryAccept();
  /// Connects to \p port on loopback (blocking).
  bool Connect(int port);
  /// Sends the frame of \p body.
  void SendBody(const std::vector<uint8_t> &body);
  /// Sends raw bytes.
  void SendBytes(const std::vector<uint8_t> &bytes);
  /// Reads what has arrived (without waiting) into the received bytes and
  /// the parsed bodies.
  void Poll();
  void Close();
  /// The peer's socket (-1 when it has none).
  int GetSocket() const { return m_fd; }

  std::vector<uint8_t> m_received;
  /// The bodies of the neuron channels, and those of the server channel.
  std::vector<std::vector<uint8_t>> m_bodies;
  std::vector<std::vector<uint8_t>> m_serverBodies;

private:
  int m_listenFd = -1;
  int m_fd = -1;
  CDleFrameParser m_parser{weblink::kMaxBody};
};

/// The weblink_peer helper program, ended by its process id.
class CPeerProcess {
public:
  explicit CPeerProcess(const std::vector<std::string> &arguments);
  ~CPeerProcess();
  /// The helper's first line of output ("" when it ended first).
  const std::string &GetFirstLine() const { return m_firstLine; }
  /// Writes \p line and a newline to the helper's standard input.
  void WriteLine(const std::string &line);
  /// Stops the helper (SIGSTOP) as a frozen program is, and lets it go on
  /// (SIGCONT).
  void Stop();
  void Resume();
  /// Ends the helper by its process id and waits for it.
  void Kill();

private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::string m_firstLine;
};

/// Body helpers.
std::vector<uint8_t> NeuronBody(uint8_t kind, uint32_t id, std::vector<uint8_t> message);

/// WebLink switched on in this process.
class CWebLinkTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  /// Pumps the sockets and the owner channel until \p done or \p timeoutMs.
  bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 30000);
  /// Pumps for about \p ms milliseconds.
  void PumpFor(int ms);

  /// A neuron of \p type with IDENTICAL activation, threshold 0, no
  /// sustain except for input neurons.
  CNeuron *AddNeuron(uint8_t type, double act = 0.0);
  CLink *AddLink(CNeuron *source, CNeuron *target, double weight);
  /// An external neuron mirroring \p remoteId at loopback \p port.
  CNeuron *AddExternal(int port, int32_t remoteId);
  /// Analyses the net (which builds its WebLink lists).
  void Analyse();

  static CExtNeuronPublisher *ExtPublisher(CNeuron *neuron) {
    return dynamic_cast<CExtNeuronPublisher *>(neuron->m_extNeuronPublisher.get());
  }
  static CNeuronPublisher *Publisher(CNeuron *neuron) {
    return dynamic_cast<CNeuronPublisher *>(neuron->m_neuronPublisher.get());
  }
  /// The notice codes posted to m_owner so far.
  std::vector<int> m_notices;

  CPollPump m_pump;
  CTestClock m_clock;
  CMessageChannel m_owner;
  std::unique_ptr<CExtInterface> m_interface;
  std::unique_ptr<CNeuronNet> m_net;
};
