//===- EditRecording.cpp - What the document records during an edit -------===//
//
// The document's recording operations (EndCommand, the Begin and End pairs,
// the teach-time operations, link insertion, the floating neuron and the
// recorded delete) are in KelvanorDocRecording.cpp; this file holds the
// teach run's element lists.
//
//===----------------------------------------------------------------------===//

#include "document/undo/EditRecording.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <algorithm>

namespace {

/// Takes \p element out of \p list; answers whether it was there.
template <class T> bool TakeFromList(std::vector<T *> &list, T *element) {
  auto found = std::find(list.begin(), list.end(), element);
  if (found == list.end())
    return false;
  list.erase(found);
  return true;
}

/// Puts \p neuron back into \p net in ID order: before the first neuron with
/// a higher ID.
void ReinsertInIdOrder(CNeuronNet &net, CNeuron *neuron) {
  const auto &neurons = net.GetNeurons();
  CNeuron *predecessor = nullptr;
  for (CNeuron *listed : neurons) {
    if (listed->GetID() > neuron->GetID())
      break;
    predecessor = listed;
  }
  neuron->SetListPredecessor(predecessor);
  net.AddElement(neuron, true);
}

} // namespace

void CTeachTimeChanges::AddNeurons(CNeuronNet &net, const std::vector<CNeuron *> &neurons) {
  for (CNeuron *neuron : neurons) {
    if (!neuron)
      continue;
    if (TakeFromList(m_removedNeurons, neuron)) {
      ReinsertInIdOrder(net, neuron);
      continue;
    }
    neuron->SetID(uint32_t(net.GetNextID()), true);
    m_addedNeurons.push_back(neuron);
    net.AddElement(neuron, false);
  }
}

void CTeachTimeChanges::AddLinks(CNeuronNet &net, const std::vector<CLink *> &links) {
  for (CLink *link : links) {
    if (!link)
      continue;
    if (TakeFromList(m_removedLinks, link)) {
      net.AddElement(link, true);
      continue;
    }
    net.AddElement(link, false);
    m_addedLinks.push_back(link);
  }
}

void CTeachTimeChanges::RemoveNeurons(CNeuronNet &net, const std::vector<CNeuron *> &neurons) {
  for (CNeuron *neuron : neurons) {
    if (!neuron)
      continue;
    net.RemoveElement(neuron);
    if (!TakeFromList(m_addedNeurons, neuron))
      m_removedNeurons.push_back(neuron);
  }
}

void CTeachTimeChanges::RemoveLinks(CNeuronNet &net, const std::vector<CLink *> &links) {
  for (CLink *link : links) {
    if (!link)
      continue;
    net.RemoveElement(link);
    if (!TakeFromList(m_addedLinks, link))
      m_removedLinks.push_back(link);
  }
}
