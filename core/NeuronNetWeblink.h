//===- NeuronNetWeblink.h - What a net needs of WebLink ----------*- C++ -*-===//
//
// A net exchanges step signals and values with WebLink peers around every
// think step, keeps the lists of its published and external neurons, and
// tells the thread that waits for outstanding WebLink transfers when they are
// done. The net model is linked without the WebLink transport, so it reaches
// the process-wide WebLink state (client connections, the stopped flag) and
// the per-client state of the neurons' publishers only through the service
// below. WebLink networking installs its implementation when it starts; until
// then the null service answers: the service is stopped, there are no client
// connections, and every operation does nothing.
//
// The operations take the WebLink lock and the publishers' own locks where
// they need them; callers hold no lock but, where said, the net lock. They
// are called per published or external neuron, never per link.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>

class CNeuron;

/// The WebLink operations a net uses (see the file comment).
class INetWeblinkService {
public:
  virtual ~INetWeblinkService() = default;

  /// Whether the WebLink service is stopped (before it is switched on and
  /// after its worker has ended). While it is, nets build no publisher lists.
  virtual bool IsStopped() = 0;
  /// Whether at least one accepted client connection exists.
  virtual bool HasClientConnections() = 0;
  /// Under the WebLink lock, every accepted client connection sends what is
  /// pending in its send buffer.
  virtual void FlushAllClients() = 0;

  /// The step signals of the published \p neuron: under its publisher's lock,
  /// for every client context in order, signal 65 when the context's
  /// step-sync flag is clear; otherwise, when the last signal sent to that
  /// client was 65, clear the step-sync flag and signal 64; otherwise signal
  /// 65. A signal goes only to a client that asks for that code.
  virtual void SendPublishedStepSignals(CNeuron &neuron) = 0;
  /// The step signal of the external \p neuron: when its publisher has a
  /// client context, take the first: when its step-sync flag is set and the
  /// last signal was 65, clear the flag and signal 64 to that client;
  /// otherwise clear the flag and signal 65.
  virtual void SendExternalStepSignal(CNeuron &neuron) = 0;
  /// The values of the external \p neuron: under its publisher's lock, for
  /// every client context with the step-value request bit (value 2) set:
  /// when the neuron's net input differs from the value last sent to that
  /// client, or the neuron has no input links, clear the bit and send the
  /// value.
  virtual void SendRequestedValues(CNeuron &neuron) = 0;
  /// Whether the \p neuron's publisher still waits for a WebLink transfer: a
  /// published neuron's publisher waits for step-value replies (its count of
  /// outstanding replies is not 0); an external neuron's publisher has not
  /// yet received its step value. False for a neuron without a publisher.
  virtual bool IsWaitingForTransfer(const CNeuron &neuron) = 0;
  /// Zeroes the values and flags of every client context of the \p neuron's
  /// publisher, under the publisher's lock. Nothing without a publisher.
  virtual void ResetClientContexts(CNeuron &neuron) = 0;
};

/// The service without WebLink: stopped, no clients, nothing to do.
class CNullNetWeblinkService final : public INetWeblinkService {
public:
  bool IsStopped() override { return true; }
  bool HasClientConnections() override { return false; }
  void FlushAllClients() override {}
  void SendPublishedStepSignals(CNeuron &) override {}
  void SendExternalStepSignal(CNeuron &) override {}
  void SendRequestedValues(CNeuron &) override {}
  bool IsWaitingForTransfer(const CNeuron &) override { return false; }
  void ResetClientContexts(CNeuron &) override {}
};

namespace kv_detail {
/// The installed service; null for the null service.
inline std::atomic<INetWeblinkService *> g_netWeblinkService{nullptr};
} // namespace kv_detail

/// The WebLink service in force: the installed one, else the null service.
inline INetWeblinkService &GetNetWeblinkService() {
  static CNullNetWeblinkService nullService;
  INetWeblinkService *service = kv_detail::g_netWeblinkService.load(std::memory_order_acquire);
  return service ? *service : nullService;
}

/// Installs \p service (not owned; it must outlive its use), or the null
/// service for null. Returns the service installed before (null for the null
/// service).
inline INetWeblinkService *SetNetWeblinkService(INetWeblinkService *service) {
  return kv_detail::g_netWeblinkService.exchange(service, std::memory_order_acq_rel);
}
