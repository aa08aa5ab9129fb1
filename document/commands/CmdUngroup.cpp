//===- CmdUngroup.cpp - Take elements out of groups, expand groups ---------===//

#include "document/commands/CmdUngroup.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "document/undo/CmdContext.h"
#include "document/commands/CmdGroup.h"

namespace {
/// Whether \p port stands for \p element: bound to it (a neuron), or bound to
/// a port of it (a member group).
bool StandsFor(const CProxyPort *port, const CGraphObj *element) {
  if (port->GetBoundNeuron() == element)
    return true;
  const CProxyPort *inner = port->GetBoundPort();
  return inner && inner->GetOwnerGroup() == element;
}
} // namespace

//===----------------------------------------------------------------------===//
// CCmdUngroup
//===----------------------------------------------------------------------===//

CCmdUngroup::CCmdUngroup(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameUngroup;
}

// The views are updated before the first change and again after the last, so the redraw covers the
// elements as they looked in their groups and as they look outside. The four lists are emptied
// first because a redo records everything anew.
bool CCmdUngroup::Execute() {
  if (m_applied)
    return false;
  UpdateViews();
  m_ownersToCheck.clear();
  m_positions.clear();
  m_unboundPorts.clear();
  m_unboundPortGroups.clear();
  auto takeOut = [this](CGraphObj *element) {
    CGroup *owner = element->GetOwnerGroup();
    // The entry is made even for a null owner, so owners and positions keep one entry per element
    // and Undo can pair them by index.
    m_ownersToCheck.push_back(owner);
    if (owner) {
      // Only the ports that stand for the element lose their binding; the
      // other members are still behind theirs.
      for (CProxyPort *port : owner->GetProxyPorts()) {
        if (!StandsFor(port, element))
          continue;
        port->Disconnect();
        m_unboundPorts.push_back(port);
        m_unboundPortGroups.push_back(owner);
      }
    }
    // The place is the one at the moment of leaving, after earlier elements have gone. Taking
    // neurons A and B out of A, B, C records 0 and 0; Undo puts B back at 0, then A at 0, which
    // gives A, B, C again.
    m_positions.push_back(LeaveOwner(element));
    element->UpdateVisibility();
  };
  for (CNeuron *neuron : m_neurons)
    takeOut(neuron);
  for (CGroup *group : m_groups)
    takeOut(group);
  // This comes after the elements have left, because only then can an owner turn out to be empty.
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdUngroup::Undo() {
  if (!m_applied)
    return false;
  // The removed owners have to be back in the net before any element can rejoin them.
  CNeuronLinkCmd::Undo();
  UpdateViews();
  // Counts down through the parallel lists. With two neurons and one group, the group takes entry
  // 2 and the neurons entries 1 and 0, the reverse of the order in Execute.
  size_t entry = m_ownersToCheck.size();
  auto putBack = [&](CGraphObj *element) {
    --entry;
    RejoinOwner(element, m_ownersToCheck[entry], m_positions[entry]);
    element->UpdateVisibility();
  };
  for (auto it = m_groups.rbegin(); it != m_groups.rend() && entry > 0; ++it)
    putBack(*it);
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend() && entry > 0; ++it)
    putBack(*it);
  // Ports come last, when every element has its owner again, since a port finds its target by ID.
  for (size_t i = m_unboundPorts.size(); i-- > 0;)
    m_unboundPortGroups[i]->ConnectProxyPort(m_unboundPorts[i]);
  m_ownersToCheck.clear();
  m_positions.clear();
  m_unboundPorts.clear();
  m_unboundPortGroups.clear();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

//===----------------------------------------------------------------------===//
// CCmdUncollapseGroups
//===----------------------------------------------------------------------===//

CCmdUncollapseGroups::CCmdUncollapseGroups(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameUncollapseGroups;
}

void CCmdUncollapseGroups::CollectMemberLinks() {
  for (CGroup *group : m_groups) {
    std::vector<CLink *> links;
    CollectVisibleGroupLinks(*group, links, links);
    m_redrawElements.insert(m_redrawElements.end(), links.begin(), links.end());
  }
}

bool CCmdUncollapseGroups::Execute() {
  if (m_applied)
    return false;
  // Only the first execution collects; a redo uses the same list, so a second pass would merely
  // append duplicates.
  const bool collect = !m_collected;
  if (collect)
    CollectMemberLinks();
  UpdateViews();
  CNeuronLinkCmd::Execute();
  for (CGroup *group : m_groups)
    group->SetCollapsed(false, false);
  // Expanding changes which links are visible, so the links are gathered a second time and added
  // to those found while the groups were collapsed.
  if (collect) {
    CollectMemberLinks();
    for (CGroup *group : m_groups)
      group->CollectVisibleMembers(m_redrawElements);
    m_collected = true;
  }
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdUncollapseGroups::Undo() {
  if (!m_applied)
    return false;
  // The base class's Undo runs last here, unlike in CCmdUngroup, since no owner has to return
  // before the groups collapse.
  ClearSelectionMarks();
  UpdateViews();
  for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
    (*it)->SetCollapsed(true, false);
  m_context.UpdateSelection();
  UpdateViews();
  CNeuronLinkCmd::Undo();
  return true;
}
