//===- NeuronPublisher.h - The publisher of a public neuron -----*- C++ -*-===//
//
// CNeuronPublisher offers a public neuron's activation and output to the
// external neurons of peers (kind 1 frames, publisher ID = the neuron's ID)
// and sums what those external neurons send back into the neuron's WebLink
// input. It lives in the process-wide publisher table while the neuron is
// public.
//
// The neuron's values are read only on the thread that computes them: the
// think step and SetActivation hand them over through PublishChangedValues,
// and the GUI thread's answers send that copy.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/WebLinkPorts.h"
#include "weblink/Publisher.h"

class CNeuron;

/// The publisher of a public neuron (see the file comment).
class CNeuronPublisher final : public CPublisher, public INeuronPublisher {
public:
  /// A publisher for \p neuron; it copies the neuron's values.
  explicit CNeuronPublisher(CNeuron &neuron);
  /// Leaves the publisher table and every connection.
  ~CNeuronPublisher() override;

  /// The published neuron (its properties describe it in neuron listings).
  const CNeuron &GetNeuron() const { return *m_neuron; }

  // INeuronPublisher.
  bool HasReceivedInput() override;
  double GetInputSum() override;
  bool TakeReceivedActivation(double &value) override;
  void PublishChangedValues() override;
  void RequestStepValues() override;

  /// Queues WL_NEURON_STATE with the neuron's scaled activation and output
  /// to the connection at \p index; the context remembers them as last sent
  /// only when the frame was queued.
  bool SendState(int index);
  /// When the connection at \p index is subscribed and the scaled activation
  /// or output differs from the last sent: sends it (the subscription ends
  /// with a queued frame). \returns whether it sent.
  bool SendStateIfChanged(int index);
  /// The think step's requests: per connection WL_REQ_SUBSCRIBE, or
  /// WL_REQ_VALUE once after a subscription timed out.
  void SendStepSignals();

  void SetReceivedValue(int index, double value);
  void SetStepValue(int index, double value);
  /// The sum of the step values of all connections.
  double GetStepInput() const;
  /// The neuron's own step value, sent in answer to WL_REQ_STEP_VALUE.
  void SetNeuronStepValue(double value);
  /// Whether step-value replies are still outstanding from peers that are
  /// not stalled.
  bool IsWaitingForStepValues() const;

  void OnConnected(CKelvanorClient *client) override;
  void OnDisconnected(CKelvanorClient *client) override;
  void ResetClientStates() override;

protected:
  bool OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) override;
  void OnRequestTimeout(int index, uint8_t code) override;

private:
  /// Copies the neuron's activation and output. Lock held.
  void TakeNeuronValues();
  /// TakeNeuronValues when no run steps a net (a request from a peer, on
  /// the GUI thread): the answer carries the neuron's current values.
  void TakeValuesWhileIdle();

  CNeuron *m_neuron;
  double m_act = 0.0;    ///< the neuron's activation as last handed over
  double m_output = 0.0; ///< the neuron's output as last handed over
  double m_inputSum = 0.0;
  bool m_value16Pending = false;
  double m_value16 = 0.0;
  int m_outstandingStepReplies = 0;
  double m_stepInput = 0.0;
  double m_neuronStepValue = 0.0;
};
