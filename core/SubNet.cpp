//===- SubNet.cpp - A net that lists part of another net ------------------===//

#include "core/SubNet.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/SharedWeight.h"

#include <algorithm>

namespace {
// Maintains a net that lists neurons and links belonging to another net, without owning them.
// Membership is recorded on the neuron itself (m_homeNet or m_memberNets), and the link scans ask
// IsMember rather than search m_neurons. SetNeurons and AddNeurons change the neuron list, restore
// the layers, and only then gather links and shared weights, because the gathering depends on
// membership. Removing elements drops a valid structure. The input and output lists count only
// links whose other end is also a member.
template <class T> bool Contains(const std::vector<T *> &list, const T *element) {
  return std::find(list.begin(), list.end(), element) != list.end();
}

/// Takes \p net out of \p neuron's member nets and clears a home net that
/// names it.
void LeaveMembership(CNeuron *neuron, const CNeuronNet *net) {
  auto &nets = neuron->m_memberNets;
  nets.erase(std::remove(nets.begin(), nets.end(), net), nets.end());
  if (neuron->m_homeNet == net)
    neuron->m_homeNet = nullptr;
}
} // namespace

CSubNet::CSubNet() {
  m_ownsElements = false;
  m_randomizeRequest = false;
}

CSubNet::~CSubNet() {
  m_ownInputs.RemoveAll();
  m_ownOutputs.RemoveAll();
}

bool CSubNet::IsMember(const CNeuron *neuron) const {
  // The cast lets both arguments of Contains deduce the same element type.
  return neuron->m_homeNet == this || Contains(neuron->m_memberNets, static_cast<const CNeuronNet *>(this));
}

// Replaces the whole content. When the layers cannot be restored it returns false with the new
// neurons listed but the links and shared weights empty.
bool CSubNet::SetNeurons(const std::vector<CNeuron *> &neurons) {
  for (CNeuron *neuron : m_neurons)
    LeaveMembership(neuron, this);
  m_links.clear();
  m_neurons.clear();
  m_sharedWeights.clear();
  m_neurons = neurons;
  NoteElementChange();
  RestoreLayers();
  if (!m_structureValid)
    return false;

  auto addShared = [this](CSharedWeight *shared) {
    if (shared && !Contains(m_sharedWeights, shared))
      m_sharedWeights.push_back(shared);
  };
  for (CNeuron *neuron : m_neurons) {
    addShared(neuron->GetSharedWeight());
    // Scanning output links alone meets each link once, at its source neuron, so no duplicate
    // check is needed; links that leave the sub-net are skipped.
    for (CLink *link : neuron->m_outputLinks) {
      if (!link->m_targetNeuron || !IsMember(link->m_targetNeuron))
        continue;
      m_links.push_back(link);
      addShared(link->GetSharedWeight());
    }
  }
  return true;
}

void CSubNet::AddNeurons(const std::vector<CNeuron *> &neurons) {
  std::vector<CNeuron *> added;
  for (CNeuron *neuron : neurons) {
    // Appending at once makes this check also catch an element repeated within the argument.
    if (!neuron || Contains(m_neurons, neuron))
      continue;
    m_neurons.push_back(neuron);
    added.push_back(neuron);
  }
  if (added.empty())
    return;
  NoteElementChange();
  RestoreLayers();
  if (!m_structureValid)
    return;
  // The links between the added neurons and the members join too, in both
  // directions: a neuron grown into the sub-net is fed by members before it
  // feeds any. A link between two added neurons is taken once, as an output
  // link.
  auto addShared = [this](CSharedWeight *shared) {
    if (shared && !Contains(m_sharedWeights, shared))
      m_sharedWeights.push_back(shared);
  };
  auto addLink = [&](CLink *link) {
    if (Contains(m_links, link))
      return;
    m_links.push_back(link);
    addShared(link->GetSharedWeight());
  };
  for (CNeuron *neuron : added) {
    addShared(neuron->GetSharedWeight());
    for (CLink *link : neuron->m_inputLinks) {
      CNeuron *source = link->m_sourceNeuron;
      // With member A and added B and C, linked A->B->C, A->B is taken here as an input of B. B->C
      // is passed over at C, since B was added too, and taken as an output of B below. A neuron's
      // link to itself also waits for the output pass.
      if (source && source != neuron && IsMember(source) && !Contains(added, source))
        addLink(link);
    }
    for (CLink *link : neuron->m_outputLinks)
      if (link->m_targetNeuron && IsMember(link->m_targetNeuron))
        addLink(link);
  }
}

// Both arguments are ignored. The result is 0 when the layers were restored, otherwise
// NSF_SUBNET_NOT_RESTORED.
NetStructureFlags CSubNet::AnalyseStructure(CGraphObjList *, bool) {
  for (CNeuron *neuron : m_neurons)
    LeaveMembership(neuron, this);
  RestoreLayers();
  m_structureFlags = m_structureValid ? 0u : uint32_t(NSF_SUBNET_NOT_RESTORED);
  return m_structureFlags;
}

// Tries neurons, then groups, then links, stopping at the first hit. An element in none of them
// leaves the structure valid.
void CSubNet::RemoveElement(CGraphObj *element) {
  if (!element)
    return;
  auto eraseFrom = [element](auto &list) {
    auto found = std::find(list.begin(), list.end(), element);
    if (found == list.end())
      return false;
    list.erase(found);
    return true;
  };
  if (eraseFrom(m_neurons)) {
    LeaveMembership(static_cast<CNeuron *>(element), this);
  } else if (!eraseFrom(m_groups) && !eraseFrom(m_links)) {
    return;
  }
  NoteElementChange();
  if (m_structureValid)
    ResetStructure(false, false);
}

void CSubNet::RemoveBatchMarked() {
  if (m_neurons.empty() && m_groups.empty() && m_links.empty())
    return;
  bool removed = false;
  // Notes whether anything matched, so that the change notice and the reset run at most once,
  // after all three lists are filtered.
  auto marked = [&](const CGraphObj *element) {
    bool found = element->IsBatchMarked();
    removed |= found;
    return found;
  };
  std::erase_if(m_neurons, [&](CNeuron *neuron) {
    if (!marked(neuron))
      return false;
    LeaveMembership(neuron, this);
    return true;
  });
  std::erase_if(m_groups, marked);
  std::erase_if(m_links, marked);
  if (removed)
    NoteElementChange();
  if (removed && m_structureValid)
    ResetStructure(false, false);
}

void CSubNet::ResetStructure(bool, bool) {
  if (!m_structureValid)
    return;
  // The net's reset without its requests: it empties every layer list, the
  // own input and output lists included, and drops the compiled think plan
  // (whose links may be about to go).
  ResetNetStructure(false, false);
}

// Ignores the argument: the request stays false, as the constructor set it.
void CSubNet::SetRandomizeRequest(bool) { m_randomizeRequest = false; }

void CSubNet::ClassifyNeuron(CNeuron *neuron) {
  CNeuronNet::ClassifyNeuron(neuron);
  // Reads m_ownOutputs as it stands, so the output list must be built before this can exclude its
  // neurons from teaching.
  if (!neuron->m_teachExcluded && m_ownOutputs.Find(neuron) >= 0)
    neuron->m_teachExcluded = true;
}

bool CSubNet::HasInputLinks(const CNeuron *neuron) const {
  return std::any_of(neuron->m_inputLinks.begin(), neuron->m_inputLinks.end(),
                     [this](const CLink *link) {
                       return link->m_sourceNeuron && IsMember(link->m_sourceNeuron);
                     });
}

bool CSubNet::HasOutputLinks(const CNeuron *neuron) const {
  return std::any_of(neuron->m_outputLinks.begin(), neuron->m_outputLinks.end(),
                     [this](const CLink *link) {
                       return link->m_targetNeuron && IsMember(link->m_targetNeuron);
                     });
}

void CSubNet::BuildInputList() {
  m_ownInputs.RemoveAll();
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_neuronType == NT_HIDDEN && neuron->m_layerIndex == LI_ISOLATED)
      continue;
    // A neuron fed solely from outside the sub-net counts as an input.
    if (!HasInputLinks(neuron))
      m_ownInputs.AddTail(neuron);
  }
}

// Must follow BuildInputList, whose neurons it passes over. For members A->B->C, A is the input, C
// the output and B neither, even if C feeds a neuron outside.
void CSubNet::BuildOutputList() {
  m_ownOutputs.RemoveAll();
  for (CNeuron *neuron : m_neurons) {
    if (m_ownInputs.Find(neuron) >= 0)
      continue;
    // The empty-links test admits isolated hidden neurons, which BuildInputList leaves out.
    if (neuron->m_inputLinks.empty() || !HasOutputLinks(neuron))
      m_ownOutputs.AddTail(neuron);
  }
}
