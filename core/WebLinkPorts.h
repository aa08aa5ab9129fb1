//===- WebLinkPorts.h - What the net model needs of WebLink -----*- C++ -*-===//
//
// The net model is linked without the WebLink transport (the shared library
// has none), so it reaches a neuron's publishers only through the interfaces
// below. WebLink networking implements them: its public-neuron publisher
// (CNeuronPublisher) implements INeuronPublisher and its external-neuron
// publisher (CExtNeuronPublisher) implements IExtNeuronPublisher. A neuron
// owns the publisher of its role and deletes it through these interfaces.
// Publishers are made by the publisher factory that WebLink installs; without
// WebLink a null factory makes publishers that serve no client and connect to
// no host.
//
// Every operation takes the publisher's own lock where the publisher needs it;
// callers hold no lock. They are called only for published or external
// neurons, never per link.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <memory>

class CHostAddress;
class CNeuron;

/// The publisher of a published neuron (WebLink kind 1), as a neuron uses it.
/// Destroying it ends publishing: WebLink takes it out of the process-wide
/// publisher table and out of every client connection under the WebLink lock.
class INeuronPublisher {
public:
  virtual ~INeuronPublisher() = default;

  /// Whether any client connection has delivered input since the client
  /// flags were last reset.
  virtual bool HasReceivedInput() = 0;
  /// The sum of the values received from all client connections.
  virtual double GetInputSum() = 0;
  /// When the publisher holds an activation received for this step (a
  /// 16-bit value sent by a peer), stores it in \p value, clears the received
  /// mark and returns true; otherwise returns false and leaves \p value.
  virtual bool TakeReceivedActivation(double &value) = 0;
  /// Sends the neuron's state to every client subscribed to changes whose
  /// last sent activation or output differs from the neuron's current one.
  virtual void PublishChangedValues() = 0;
  /// Sends the step-value request (message code 66) to every client whose
  /// context asks for step values, under the publisher's lock, and raises the
  /// count of outstanding replies by one for each request sent. A publisher
  /// that serves no such client sends nothing and leaves the count.
  virtual void RequestStepValues() {}
};

/// The publisher behind an external neuron (WebLink kind 2), as the neuron
/// uses it. Destroying it closes its part in its client connection.
class IExtNeuronPublisher {
public:
  virtual ~IExtNeuronPublisher() = default;

  /// The activation received last from the remote neuron.
  virtual double GetReceivedActivation() = 0;
  /// The output received last from the remote neuron.
  virtual double GetReceivedOutput() = 0;
  /// Sends \p activation to every client of the publisher as message type 4
  /// with the activation scaled by 10000 into an int16; the scaled value
  /// saturates at the int16 limits (NaN sends 0).
  virtual void SendActivation(double activation) = 0;
  /// Appends a copy of \p host to the publisher's host list unless an entry
  /// with the same port and IP text is there. A publisher without transport
  /// keeps no hosts.
  virtual void AddHost(const CHostAddress &host) { (void)host; }
  /// Connects the publisher to its hosts (a connection that is up is used
  /// directly). \returns whether that succeeded; false without transport.
  virtual bool ConnectToHosts() { return false; }
  /// Under the publisher's lock: when its client asks for step values, sends
  /// the request (message code 66) and, when it went out, marks the step
  /// value not present (the think step waits for it); with no client, or one
  /// that does not ask, marks the step value present.
  virtual void RequestStepValue() {}
};

//===----------------------------------------------------------------------===//
// Creating publishers
//===----------------------------------------------------------------------===//

/// Creates the publishers of the neurons' WebLink roles. WebLink networking
/// installs its factory (SetPublisherFactory) when it starts; until then, and
/// wherever the program runs without WebLink, the null factory serves.
class IPublisherFactory {
public:
  virtual ~IPublisherFactory() = default;

  /// Creates the publisher of the published \p neuron (kind 1, publisher ID
  /// = the neuron's ID, bound to the neuron), appends it to the process-wide
  /// publisher table and registers it with every open client connection, all
  /// under the WebLink lock. Never returns null.
  virtual std::unique_ptr<INeuronPublisher> CreateNeuronPublisher(CNeuron &neuron) = 0;
  /// Creates the publisher behind the external \p neuron (kind 2, publisher
  /// ID = the neuron's remote neuron ID, bound to the neuron, its step value
  /// marked present). Never returns null.
  virtual std::unique_ptr<IExtNeuronPublisher> CreateExtNeuronPublisher(CNeuron &neuron) = 0;
};

/// A published neuron's publisher without transport: no client, no input.
class CNullNeuronPublisher final : public INeuronPublisher {
public:
  bool HasReceivedInput() override { return false; }
  double GetInputSum() override { return 0.0; }
  bool TakeReceivedActivation(double &) override { return false; }
  void PublishChangedValues() override {}
};

/// An external neuron's publisher without transport: it never connects and
/// receives nothing.
class CNullExtNeuronPublisher final : public IExtNeuronPublisher {
public:
  double GetReceivedActivation() override { return 0.0; }
  double GetReceivedOutput() override { return 0.0; }
  void SendActivation(double) override {}
};

/// The factory in force while WebLink networking has installed none.
class CNullPublisherFactory final : public IPublisherFactory {
public:
  std::unique_ptr<INeuronPublisher> CreateNeuronPublisher(CNeuron &) override {
    return std::make_unique<CNullNeuronPublisher>();
  }
  std::unique_ptr<IExtNeuronPublisher> CreateExtNeuronPublisher(CNeuron &) override {
    return std::make_unique<CNullExtNeuronPublisher>();
  }
};

namespace kv_detail {
/// The installed publisher factory; null for the null factory.
inline std::atomic<IPublisherFactory *> g_publisherFactory{nullptr};
} // namespace kv_detail

/// The publisher factory in force: the installed one, else the null factory.
inline IPublisherFactory &GetPublisherFactory() {
  static CNullPublisherFactory nullFactory;
  IPublisherFactory *factory = kv_detail::g_publisherFactory.load(std::memory_order_acquire);
  return factory ? *factory : nullFactory;
}

/// Installs \p factory (not owned; it must outlive its use), or the null
/// factory for null. Returns the factory installed before (null for the null
/// factory).
inline IPublisherFactory *SetPublisherFactory(IPublisherFactory *factory) {
  return kv_detail::g_publisherFactory.exchange(factory, std::memory_order_acq_rel);
}
