//===- ExtNeuronPublisher.h - The publisher of an external neuron -*- C++ -*-===//
//
// CExtNeuronPublisher stands behind an external neuron: it connects to the
// neuron's host, asks the remote public neuron (kind 2 frames, publisher ID =
// the remote neuron's ID) for its state, keeps the activation and output
// received, and sends the external neuron's own contribution back. It talks
// to the connection at index 0 of its client array.
//
// As with the public neuron, the neuron's own values are handed over by the
// thread that computes them (the think step's WebLink calls); the GUI
// thread's answers send that copy.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/WebLinkPorts.h"
#include "weblink/Publisher.h"

class CNeuron;

/// The publisher of an external neuron (see the file comment).
class CExtNeuronPublisher final : public CPublisher, public IExtNeuronPublisher {
public:
  explicit CExtNeuronPublisher(CNeuron &neuron);
  ~CExtNeuronPublisher() override;

  // IExtNeuronPublisher.
  double GetReceivedActivation() override;
  double GetReceivedOutput() override;
  void SendActivation(double activation) override;
  void AddHost(const CHostAddress &host) override { CPublisher::AddHost(host); }
  bool ConnectToHosts() override { return CPublisher::ConnectToHosts(); }
  void RequestStepValue() override;

  /// Queues the neuron's value to the connection at \p index: WL_EXTERN_VALUE
  /// with its net input (remembered as last sent only when queued), or
  /// WL_EXTERN_NO_VALUE without input links.
  bool SendValue(int index);
  /// When the connection is subscribed and the scaled value changed (or the
  /// neuron has no input links): sends it. \returns whether it sent.
  bool SendValueIfChanged(int index);
  /// The think step's request to connection 0: WL_REQ_SUBSCRIBE, or
  /// WL_REQ_VALUE once after a subscription timed out.
  void SendStepSignal();
  /// Copies the neuron's net input and whether it has input links; the
  /// think step calls it on its thread before it sends values.
  void TakeNeuronValues();

  /// Whether the step value asked for has arrived (true when none is asked).
  bool HasStepReply() const;
  /// Whether the step value asked for is outstanding and its peer is not
  /// stalled (CKelvanorClient::IsStalled).
  bool IsWaitingForStepReply() const;
  /// The remote public neuron's step value, received last.
  double GetStepValue() const;
  /// The external neuron's step input, sent in answer to WL_REQ_STEP_VALUE.
  void SetStepInput(double value);

  void OnConnected(CKelvanorClient *client) override;
  void OnDisconnected(CKelvanorClient *client) override;
  void OnConnectFailed(CKelvanorClient *client) override;
  void ResetClientStates() override;

protected:
  bool OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) override;
  void OnRequestTimeout(int index, uint8_t code) override;

private:
  CNeuron *m_neuron;
  double m_receivedAct = 0.0;
  double m_receivedOut = 0.0;
  bool m_stepReplyReceived = true;
  double m_stepValue = 0.0;
  double m_stepInput = 0.0;
  double m_netInput = 0.0;   ///< the neuron's net input as last handed over
  bool m_hasInputLinks = false;
};
