//===- NetWeblinkService.cpp - WebLink as the net model sees it -----------===//

#include "weblink/NetWeblinkService.h"

#include "core/Neuron.h"
#include "weblink/ExtInterface.h"
#include "weblink/ExtNeuronPublisher.h"
#include "weblink/KelvanorClient.h"
#include "weblink/NeuronPublisher.h"

#include <mutex>

namespace {
// Connects the net's think step to the publishers that belong to each neuron. A call that names a
// neuron casts its publisher pointers to the concrete WebLink classes and forwards the request; a
// null cast means the neuron has no such publisher, and the call then does nothing or answers
// false. The factory makes the publishers and enters those of public neurons in the process-wide
// table.
CNeuronPublisher *PublisherOf(const CNeuron &neuron) {
  return dynamic_cast<CNeuronPublisher *>(neuron.m_neuronPublisher.get());
}
CExtNeuronPublisher *ExtPublisherOf(const CNeuron &neuron) {
  return dynamic_cast<CExtNeuronPublisher *>(neuron.m_extNeuronPublisher.get());
}
} // namespace

std::unique_ptr<INeuronPublisher> CWebLinkPublisherFactory::CreateNeuronPublisher(CNeuron &neuron) {
  auto publisher = std::make_unique<CNeuronPublisher>(neuron);
  // One hold of the WebLink lock covers the table entry and the walk over the clients; the
  // publisher's destructor takes the same lock to undo both. The table keeps a plain pointer,
  // while the caller owns the publisher.
  std::lock_guard lock(g_weblinkLock);
  g_publisherTable.push_back(publisher.get());
  for (CKelvanorClient *client : g_connectedClients)
    client->AddPublisher(publisher.get());
  return publisher;
}

std::unique_ptr<IExtNeuronPublisher>
CWebLinkPublisherFactory::CreateExtNeuronPublisher(CNeuron &neuron) {
  return std::make_unique<CExtNeuronPublisher>(neuron);
}

bool CWebLinkNetService::IsStopped() { return g_weblinkInactive.load(); }

bool CWebLinkNetService::HasClientConnections() { return HasConnectedClients(); }

void CWebLinkNetService::FlushAllClients() { ::FlushAllClients(); }

void CWebLinkNetService::SendPublishedStepSignals(CNeuron &neuron) {
  if (CNeuronPublisher *publisher = PublisherOf(neuron))
    publisher->SendStepSignals();
}

void CWebLinkNetService::SendExternalStepSignal(CNeuron &neuron) {
  if (CExtNeuronPublisher *publisher = ExtPublisherOf(neuron))
    publisher->SendStepSignal();
}

void CWebLinkNetService::SendRequestedValues(CNeuron &neuron) {
  CExtNeuronPublisher *publisher = ExtPublisherOf(neuron);
  if (!publisher)
    return;
  // Copied once before the loop, not once per connection.
  publisher->TakeNeuronValues();
  for (int i = 0, count = publisher->GetClientCount(); i < count; ++i)
    publisher->SendValueIfChanged(i);
}

bool CWebLinkNetService::IsWaitingForTransfer(const CNeuron &neuron) {
  // A neuron's own publisher answers alone; the external one is asked only when there is none.
  if (CNeuronPublisher *publisher = PublisherOf(neuron))
    return publisher->IsWaitingForStepValues();
  if (CExtNeuronPublisher *publisher = ExtPublisherOf(neuron))
    return publisher->IsWaitingForStepReply();
  return false;
}

void CWebLinkNetService::ResetClientContexts(CNeuron &neuron) {
  // Here both publishers are reset when a neuron has both.
  if (CNeuronPublisher *publisher = PublisherOf(neuron))
    publisher->ResetClientStates();
  if (CExtNeuronPublisher *publisher = ExtPublisherOf(neuron))
    publisher->ResetClientStates();
}
