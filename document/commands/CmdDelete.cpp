//===- CmdDelete.cpp - The command that deletes elements -------------------===//

#include "document/commands/CmdDelete.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {
using CElementSet = std::unordered_set<const CGraphObj *>;

/// Whether every entry of \p list is in \p net (the net's list of its kind),
/// none is null and none is listed twice; the entries are added to \p listed.
template <class T>
bool AllListedOnce(const std::vector<T *> &list, const std::vector<T *> &net, CElementSet &listed) {
  CElementSet inNet(net.begin(), net.end());
  for (T *element : list) {
    if (!element || !inNet.contains(element) || !listed.insert(element).second)
      return false;
  }
  return true;
}

/// Whether every element of \p elements is in \p listed.
template <class List> bool AllIn(const List &elements, const CElementSet &listed) {
  for (const CGraphObj *element : elements) {
    if (!listed.contains(element))
      return false;
  }
  return true;
}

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

/// Takes the links of \p going (link to its index in the command's list) out
/// of \p list in one pass, storing each one's position through \p position
/// (index to the slot) and calling \p loosen for it.
template <class Slot, class Loosen>
void TakeOutLinks(std::vector<CLink *> &list, const std::unordered_map<const CLink *, size_t> &going,
                  Slot position, Loosen loosen) {
  auto out = list.begin();
  for (size_t i = 0; i < list.size(); ++i) {
    CLink *link = list[i];
    auto found = going.find(link);
    if (found == going.end()) {
      *out++ = link;
      continue;
    }
    position(found->second) = i;
    loosen(link);
  }
  list.erase(out, list.end());
}

/// Merges \p back (position, link; sorted by position) into \p list so that
/// each link stands at its position again; links past the end are appended.
void MergeAtPositions(std::vector<CLink *> &list, const std::vector<std::pair<size_t, CLink *>> &back) {
  std::vector<CLink *> merged;
  merged.reserve(list.size() + back.size());
  auto next = back.begin();
  for (CLink *kept : list) {
    while (next != back.end() && next->first <= merged.size())
      merged.push_back((next++)->second);
    merged.push_back(kept);
  }
  for (; next != back.end(); ++next)
    merged.push_back(next->second);
  list = std::move(merged);
}

/// The links to put back into each neuron's list, with their positions.
using CLinksBack = std::unordered_map<CNeuron *, std::vector<std::pair<size_t, CLink *>>>;

/// Puts the links of \p back into the neurons' lists (\p outputs: the output
/// lists) at their positions.
void PutBackLinks(CLinksBack &back, bool outputs) {
  for (auto &[neuron, links] : back) {
    std::stable_sort(links.begin(), links.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    MergeAtPositions(outputs ? neuron->m_outputLinks : neuron->m_inputLinks, links);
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

template <class T> T CCmdDelete::Pop(std::vector<T> &stack) {
  if (stack.empty())
    return T();
  T last = stack.back();
  stack.pop_back();
  return last;
}

bool CCmdDelete::CheckElements() {
  CNeuronNet &net = GetNet();
  CElementSet listed;
  if (!AllListedOnce(m_links, net.GetLinks(), listed) ||
      !AllListedOnce(m_neurons, net.GetNeurons(), listed) ||
      !AllListedOnce(m_groups, net.GetGroups(), listed) ||
      !AllListedOnce(m_sharedWeights, net.GetSharedWeights(), listed))
    return false;
  // Nothing that stays may refer to what goes.
  for (const CNeuron *neuron : m_neurons) {
    if (!AllIn(neuron->m_inputLinks, listed) || !AllIn(neuron->m_outputLinks, listed))
      return false;
  }
  for (const CGroup *group : m_groups) {
    if (!AllIn(group->m_members, listed))
      return false;
  }
  for (const CSharedWeight *shared : m_sharedWeights) {
    if (!AllIn(shared->GetSharers(), listed))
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
  m_positions.clear();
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

void CCmdDelete::LeaveSharedWeight(CGraphObj *element) {
  CSharedWeight *shared = element->GetSharedWeight();
  if (!shared)
    return;
  m_sharedToCheck.push_back(shared);
  shared->RemoveSharer(element); // the element keeps its binding for Undo
}

void CCmdDelete::RejoinSharedWeight(CGraphObj *element) {
  if (!element->GetSharedWeight())
    return;
  if (CSharedWeight *shared = Pop(m_sharedToCheck))
    shared->AddSharer(element);
}

void CCmdDelete::RemoveLinks() {
  // Each neuron's link lists are walked once, whatever number of its links
  // goes.
  std::unordered_map<const CLink *, size_t> going;
  going.reserve(m_links.size());
  std::vector<CNeuron *> sources, targets;
  std::unordered_set<const CNeuron *> seenSources, seenTargets;
  for (size_t i = 0; i < m_links.size(); ++i) {
    CLink *link = m_links[i];
    going.emplace(link, i);
    if (CNeuron *source = link->m_sourceNeuron; source && seenSources.insert(source).second)
      sources.push_back(source);
    if (CNeuron *target = link->m_targetNeuron; target && seenTargets.insert(target).second)
      targets.push_back(target);
  }
  m_linkPositions.assign(m_links.size(), {kNoPosition, kNoPosition});
  for (CNeuron *source : sources) {
    TakeOutLinks(
        source->m_outputLinks, going, [this](size_t i) -> size_t & { return m_linkPositions[i].first; },
        [source](CLink *link) { link->SetLooseStart(source->GetOutputAnchor()); });
  }
  for (CNeuron *target : targets) {
    TakeOutLinks(
        target->m_inputLinks, going, [this](size_t i) -> size_t & { return m_linkPositions[i].second; },
        [target](CLink *link) { link->SetLooseEnd(target->GetInputAnchor()); });
  }
  GetNet().RemoveElements(AsObjects(m_links));
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it)
    LeaveSharedWeight(*it);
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
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend(); ++it) {
    CNeuron *neuron = *it;
    m_ownersToCheck.push_back(neuron->GetOwnerGroup());
    m_positions.push_back(LeaveOwner(neuron));
    LeaveSharedWeight(neuron);
  }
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
    m_ownersToCheck.push_back(group->GetOwnerGroup());
    m_positions.push_back(LeaveOwner(group));
  }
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

void CCmdDelete::RestoreGroups() {
  CNeuronNet &net = GetNet();
  for (CGroup *group : m_groups) {
    net.AddElement(group, true);
    CGroup *owner = Pop(m_ownersToCheck);
    RejoinOwner(group, owner, Pop(m_positions));
    if (owner)
      RebindPortsOf(owner, group, true);
  }
}

void CCmdDelete::RestoreNeurons() {
  GetNet().RestoreElements(AsObjects(m_neurons));
  for (CNeuron *neuron : m_neurons) {
    CGroup *owner = Pop(m_ownersToCheck);
    RejoinOwner(neuron, owner, Pop(m_positions));
    if (owner)
      RebindPortsOf(owner, neuron, false);
    RejoinSharedWeight(neuron);
  }
}

void CCmdDelete::RestoreLinks() {
  // Bound again as CNeuron::AddInputLink / AddOutputLink bind, and put back
  // at their old positions with one merge per neuron list.
  CLinksBack inputs, outputs;
  for (size_t i = 0; i < m_links.size(); ++i) {
    CLink *link = m_links[i];
    const auto [sourcePosition, targetPosition] = m_linkPositions[i];
    if (CNeuron *target = link->m_targetNeuron; target && target->m_neuronType != NT_INPUT) {
      link->m_targetID = target->m_id;
      link->m_endWidth = target->m_width;
      link->SetLooseEnd(CPoint());
      link->UpdateBackwardFlag();
      inputs[target].emplace_back(targetPosition, link);
    }
    if (CNeuron *source = link->m_sourceNeuron) {
      link->m_sourceID = source->m_id;
      link->m_endWidth = source->m_width;
      link->SetLooseStart(CPoint());
      link->UpdateBackwardFlag();
      outputs[source].emplace_back(sourcePosition, link);
    }
  }
  PutBackLinks(inputs, false);
  PutBackLinks(outputs, true);
  GetNet().RestoreElements(AsObjects(m_links));
  for (CLink *link : m_links)
    RejoinSharedWeight(link);
}
