//===- CmdDelete.cpp - The command that deletes elements -------------------===//

#include "document/commands/CmdDelete.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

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
  CNeuronNet &net = GetNet();
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
    CLink *link = *it;
    if (CNeuron *source = link->m_sourceNeuron) {
      m_positions.push_back(PositionIn(source->m_outputLinks, link));
      source->RemoveOutputLink(link);
    }
    if (CNeuron *target = link->m_targetNeuron) {
      m_positions.push_back(PositionIn(target->m_inputLinks, link));
      target->RemoveInputLink(link);
    }
    net.RemoveElement(link);
    LeaveSharedWeight(link);
  }
}

void CCmdDelete::RemoveNeurons() {
  CNeuronNet &net = GetNet();
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend(); ++it) {
    CNeuron *neuron = *it;
    if (neuron->m_inputProxyPort)
      neuron->m_inputProxyPort->Disconnect();
    if (neuron->m_outputProxyPort)
      neuron->m_outputProxyPort->Disconnect();
    net.RemoveElement(neuron);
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
  CNeuronNet &net = GetNet();
  for (CNeuron *neuron : m_neurons) {
    net.AddElement(neuron, true);
    CGroup *owner = Pop(m_ownersToCheck);
    RejoinOwner(neuron, owner, Pop(m_positions));
    if (owner)
      RebindPortsOf(owner, neuron, false);
    RejoinSharedWeight(neuron);
  }
}

void CCmdDelete::RestoreLinks() {
  CNeuronNet &net = GetNet();
  for (CLink *link : m_links) {
    // The positions were pushed source first.
    if (CNeuron *target = link->m_targetNeuron) {
      size_t position = Pop(m_positions);
      if (target->AddInputLink(link))
        MoveLastTo(target->m_inputLinks, position);
    }
    if (CNeuron *source = link->m_sourceNeuron) {
      size_t position = Pop(m_positions);
      if (source->AddOutputLink(link))
        MoveLastTo(source->m_outputLinks, position);
    }
    net.AddElement(link, true);
    RejoinSharedWeight(link);
  }
}
