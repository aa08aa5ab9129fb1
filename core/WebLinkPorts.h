//===- WebLinkPorts.h - What the net model needs of WebLink -----*- C++ -*-===//
//
// The net model is linked without the WebLink transport (the shared library
// has none), so it reaches a neuron's publishers only through the interfaces
// below. WebLink networking implements them: its public-neuron publisher
// (CNeuronPublisher) implements INeuronPublisher and its external-neuron
// publisher (CExtNeuronPublisher) implements IExtNeuronPublisher. A neuron
// owns the publisher of its role and deletes it through these interfaces.
//
// Every operation takes the publisher's own lock where the publisher needs it;
// callers hold no lock. They are called only for published or external
// neurons, never per link.
//
//===----------------------------------------------------------------------===//
#pragma once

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
};
