//===- NetWeblinkService.h - WebLink as the net model sees it ---*- C++ -*-===//
//
// The implementations of the core's WebLink ports (core/WebLinkPorts.h and
// core/NeuronNetWeblink.h) that CExtInterface installs: the factory of the
// neuron publishers, and the service through which the think step sends its
// requests and values and asks whether transfers are outstanding.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNetWeblink.h"
#include "core/WebLinkPorts.h"

/// Makes the publishers of public and external neurons.
class CWebLinkPublisherFactory final : public IPublisherFactory {
public:
  std::unique_ptr<INeuronPublisher> CreateNeuronPublisher(CNeuron &neuron) override;
  std::unique_ptr<IExtNeuronPublisher> CreateExtNeuronPublisher(CNeuron &neuron) override;
};

/// The net's WebLink service.
class CWebLinkNetService final : public INetWeblinkService {
public:
  bool IsStopped() override;
  bool HasClientConnections() override;
  void FlushAllClients() override;
  void SendPublishedStepSignals(CNeuron &neuron) override;
  void SendExternalStepSignal(CNeuron &neuron) override;
  void SendRequestedValues(CNeuron &neuron) override;
  bool IsWaitingForTransfer(const CNeuron &neuron) override;
  void ResetClientContexts(CNeuron &neuron) override;
};
