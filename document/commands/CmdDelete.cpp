//===- CmdDelete.cpp - The command that deletes elements -------------------===//

#include "document/commands/CmdDelete.h"

#include "core/BatchMarks.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

#include <algorithm>

namespace {
/// Binds again the ports of \p owner that stand for its member \p member
/// (a neuron, or for nested ports a member group).
void RebindPortsOf(CGroup *owner, const CGraphObj *member, bool nested) {
  for (CProxyPort *port : owner->GetProxyPorts()) {
    if (port->m_isNested == nested && port->m_targetID == member->GetID())
      owner->ConnectProxyPort(port);
  }
}

/// The elements of \p list as a list of graph objects.
template <class T> CGraphObjList AsObjects(const std::vector<T *> &list) {
  return CGraphObjList(list.begin(), list.end());
}

/// The distinct non-null results of \p holderOf over \p elements, in the
/// order of their first appearance. The holders must not be batch-marked.
template <class H, class T, class HolderOf>
std::vector<H *> DistinctHolders(const std::vector<T *> &elements, HolderOf holderOf) {
  std::vector<H *> holders;
  CBatchMarks seen;
  for (T *element : elements) {
    H *holder = holderOf(element);
    if (holder && seen.Mark(holder))
      holders.push_back(holder);
  }
  return holders;
}

/// Calls \p each(holder, first, last) for every list of \p cuts with the
/// range of its entries.
template <class Cuts, class Each> void ForEachCut(const Cuts &cuts, Each each) {
  const auto *entry = cuts.entries.data();
  for (const auto &[holder, count] : cuts.lists) {
    each(holder, entry, entry + count);
    entry += count;
  }
}

} // namespace

CCmdDelete::CCmdDelete(ICmdContext &context) : CNeuronLinkCmd(context) { m_name = kCmdNameDelete; }

CCmdDelete::~CCmdDelete() {
  // Applied: the elements are out of the net and ours. They let go of their
  // neurons, owners, ports and shared weights while being removed.
  if (!m_applied)
    return;
  for (CLink *link : m_links)
    delete link;
  for (CNeuron *neuron : m_neurons)
    delete neuron;
  // The groups the clean-up removed go with ours: relations may join them.
  std::vector<CGroup *> groups = m_groups;
  groups.insert(groups.end(), m_removedGroups.begin(), m_removedGroups.end());
  m_removedGroups.clear();
  DeleteGroups(groups);
  for (CSharedWeight *shared : m_sharedWeights)
    delete shared;
}

void CCmdDelete::TakeLinks(std::vector<CLink *> &&links) {
  if (!m_links.empty()) {
    AddLinks(links);
    return;
  }
  m_links = std::move(links);
  links.clear();
}

bool CCmdDelete::CheckElements() {
  CNeuronNet &net = GetNet();
  // Each element marked once: a null one or one listed twice fails to mark.
  CBatchMarks listed;
  listed.Reserve(m_links.size() + m_neurons.size() + m_groups.size() + m_sharedWeights.size());
  if (!listed.MarkAll(m_links) || !listed.MarkAll(m_neurons) || !listed.MarkAll(m_groups) ||
      !listed.MarkAll(m_sharedWeights))
    return false;
  // Every one in the net: the net's lists hold as many marked ones.
  if (CountBatchMarked(net.GetLinks()) != m_links.size() ||
      CountBatchMarked(net.GetNeurons()) != m_neurons.size() ||
      CountBatchMarked(net.GetGroups()) != m_groups.size() ||
      CountBatchMarked(net.GetSharedWeights()) != m_sharedWeights.size())
    return false;
  // Nothing that stays may refer to what goes.
  for (const CNeuron *neuron : m_neurons) {
    if (!AllBatchMarked(neuron->m_inputLinks) || !AllBatchMarked(neuron->m_outputLinks))
      return false;
  }
  for (const CGroup *group : m_groups) {
    if (!AllBatchMarked(group->m_members))
      return false;
  }
  for (const CSharedWeight *shared : m_sharedWeights) {
    if (!AllBatchMarked(shared->GetSharers()))
      return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Execute
//===----------------------------------------------------------------------===//

bool CCmdDelete::Execute() {
  if (m_applied)
    return false; // the elements are out already
  if (!m_executed && !CheckElements())
    return false;
  UpdateViews(); // the old places
  m_ownersToCheck.clear();
  m_sharedToCheck.clear();
  for (CLinkCuts *cuts : {&m_outputCuts, &m_inputCuts})
    cuts->Clear();
  for (CMemberCuts *cuts : {&m_neuronOwnerCuts, &m_groupOwnerCuts})
    cuts->Clear();
  for (CSharerCuts *cuts : {&m_linkSharerCuts, &m_neuronSharerCuts})
    cuts->Clear();
  RemoveLinks();
  RemoveNeurons();
  RemoveGroups();
  CNeuronNet &net = GetNet();
  for (auto it = m_sharedWeights.rbegin(); it != m_sharedWeights.rend(); ++it)
    net.RemoveElement(*it);
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

template <class T>
void CCmdDelete::LeaveOwners(const std::vector<T *> &elements, CMemberCuts &cuts) {
  // The owners first: an owner may be one of the elements.
  auto owners =
      DistinctHolders<CGroup>(elements, [](T *element) { return element->GetOwnerGroup(); });
  if (owners.empty())
    return; // no pass over a big batch to mark it for nothing
  const CBatchMarks leaving(elements);
  for (CGroup *owner : owners) {
    cuts.lists.emplace_back(owner, owner->ReleaseMarkedMembers(cuts.entries));
    m_ownersToCheck.push_back(owner);
  }
}

template <class T>
void CCmdDelete::LeaveSharedWeights(const std::vector<T *> &elements, CSharerCuts &cuts) {
  auto weights = DistinctHolders<CSharedWeight>(
      elements, [](T *element) { return element->GetSharedWeight(); });
  if (weights.empty())
    return;
  const CBatchMarks leaving(elements);
  for (CSharedWeight *shared : weights) {
    cuts.lists.emplace_back(shared, shared->TakeOutMarkedSharers(cuts.entries));
    m_sharedToCheck.push_back(shared);
  }
}

void CCmdDelete::RemoveLinks() {
  // Each neuron's link lists are walked once, whatever number of its links
  // goes; a link is known as going by its mark. A link out of the net keeps
  // its neurons (it is drawn from them and bound to them again by the undo),
  // so no loose end is stored: that would give every deleted link a side
  // part, 64 bytes a link when a whole net goes.
  const CBatchMarks going(m_links);
  m_outputCuts.entries.reserve(m_links.size());
  m_inputCuts.entries.reserve(m_links.size());
  auto sources =
      DistinctHolders<CNeuron>(m_links, [](CLink *link) { return link->m_sourceNeuron; });
  for (CNeuron *source : sources)
    m_outputCuts.lists.emplace_back(
        source, TakeOutMarkedEntries(source->m_outputLinks, m_outputCuts.entries));
  auto targets =
      DistinctHolders<CNeuron>(m_links, [](CLink *link) { return link->m_targetNeuron; });
  for (CNeuron *target : targets)
    m_inputCuts.lists.emplace_back(target,
                                   TakeOutMarkedEntries(target->m_inputLinks, m_inputCuts.entries));
  GetNet().RemoveBatchMarked(); // the links, by their marks
  LeaveSharedWeights(m_links, m_linkSharerCuts);
}

void CCmdDelete::RemoveNeurons() {
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend(); ++it) {
    CNeuron *neuron = *it;
    if (neuron->m_inputProxyPort)
      neuron->m_inputProxyPort->Disconnect();
    if (neuron->m_outputProxyPort)
      neuron->m_outputProxyPort->Disconnect();
  }
  GetNet().RemoveElements(AsObjects(m_neurons));
  LeaveOwners(m_neurons, m_neuronOwnerCuts);
  LeaveSharedWeights(m_neurons, m_neuronSharerCuts);
}

void CCmdDelete::RemoveGroups() {
  CNeuronNet &net = GetNet();
  for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
    CGroup *group = *it;
    for (CProxyPort *port : group->GetProxyPorts()) {
      if (port->m_outerPort)
        port->m_outerPort->Disconnect(); // the enclosing group's port
      port->Disconnect();
    }
    net.RemoveElement(group);
  }
  LeaveOwners(m_groups, m_groupOwnerCuts);
}

//===----------------------------------------------------------------------===//
// Undo
//===----------------------------------------------------------------------===//

bool CCmdDelete::Undo() {
  if (!m_applied)
    return false;         // the elements are in the net already
  CNeuronLinkCmd::Undo(); // emptied groups and changed shared weights first
  CNeuronNet &net = GetNet();
  for (CSharedWeight *shared : m_sharedWeights)
    net.AddElement(shared, true);
  RestoreGroups();
  RestoreNeurons();
  RestoreLinks();
  for (CGroup *group : m_groups)
    group->UpdateVisibility();
  for (CNeuron *neuron : m_neurons)
    neuron->UpdateVisibility();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

void CCmdDelete::RejoinOwners(const CMemberCuts &cuts, bool nested) {
  ForEachCut(cuts, [nested](CGroup *owner, const auto *first, const auto *last) {
    owner->RejoinMembers(first, last);
    if (owner->GetProxyPorts().empty())
      return;
    for (const auto *entry = first; entry != last; ++entry)
      RebindPortsOf(owner, entry->second, nested);
  });
}

void CCmdDelete::RejoinSharedWeights(const CSharerCuts &cuts) {
  ForEachCut(cuts, [](CSharedWeight *shared, const auto *first, const auto *last) {
    shared->PutBackSharers(first, last);
  });
}

void CCmdDelete::RestoreGroups() {
  CNeuronNet &net = GetNet();
  for (CGroup *group : m_groups)
    net.AddElement(group, true);
  RejoinOwners(m_groupOwnerCuts, true);
}

void CCmdDelete::RestoreNeurons() {
  GetNet().RestoreElements(AsObjects(m_neurons));
  RejoinOwners(m_neuronOwnerCuts, false);
  RejoinSharedWeights(m_neuronSharerCuts);
}

void CCmdDelete::RestoreLinks() {
  // Bound again as CNeuron::AddInputLink / AddOutputLink bind, and put back
  // at their old positions with one merge per neuron list.
  for (CLink *link : m_links) {
    if (CNeuron *target = link->m_targetNeuron; target && target->m_neuronType != NT_INPUT) {
      link->m_targetID = target->m_id;
      link->m_endWidth = target->m_width;
      link->SetLooseEnd(CPoint());
      link->UpdateBackwardFlag();
    }
    if (CNeuron *source = link->m_sourceNeuron) {
      link->m_sourceID = source->m_id;
      link->m_endWidth = source->m_width;
      link->SetLooseStart(CPoint());
      link->UpdateBackwardFlag();
    }
  }
  ForEachCut(m_inputCuts, [](CNeuron *target, const auto *first, const auto *last) {
    MergeAtPositions(target->m_inputLinks, first, last);
  });
  ForEachCut(m_outputCuts, [](CNeuron *source, const auto *first, const auto *last) {
    MergeAtPositions(source->m_outputLinks, first, last);
  });
  GetNet().RestoreLinks(m_links);
  RejoinSharedWeights(m_linkSharerCuts);
}
