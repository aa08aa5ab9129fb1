//===- CmdGroup.cpp - Put elements into a new group ------------------------===//

#include "document/commands/CmdGroup.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <unordered_set>

// Moves neurons and groups under a new, collapsed group and back, with membership helpers that
// work on plain lists. JoinGroup logs each element's former owner and place in two parallel lists,
// and LeaveJoinedGroup consumes them from the end, so the element lists must stay unchanged in
// between. CCmdGroup keeps the owners in m_ownersToCheck, which the base class's clean-up also
// uses. Execute joins, unbinds ports, collapses and then cleans up; Undo reverses this, starting
// with the clean-up.
void JoinGroup(CGroup *target, const std::vector<CGroup *> &groups,
               const std::vector<CNeuron *> &neurons, std::vector<CGroup *> &owners,
               std::vector<size_t> &positions) {
  auto join = [&](CGraphObj *element) {
    CGroup *owner = element->GetOwnerGroup();
    owners.push_back(owner);
    // The place is taken before SetOwnerGroup shrinks the list, so it counts only the members
    // still there. With members A, B, C, joining A and then B logs 0 and 0; undoing in reverse
    // puts B at 0 (B, C), then A at 0 (A, B, C).
    positions.push_back(owner ? size_t(std::find(owner->m_members.begin(), owner->m_members.end(),
                                                 element) -
                                       owner->m_members.begin())
                              : 0);
    element->SetOwnerGroup(target); // leaves the former owner's members
    target->m_members.push_back(element);
  };
  for (CGroup *group : groups)
    join(group);
  for (CNeuron *neuron : neurons)
    join(neuron);
  target->m_releasesMembers = true;
}

void LeaveJoinedGroup(const std::vector<CGroup *> &groups, const std::vector<CNeuron *> &neurons,
                      std::vector<CGroup *> &owners, std::vector<size_t> &positions) {
  auto leave = [&](CGraphObj *element) {
    if (owners.empty())
      return;
    CGroup *owner = owners.back();
    size_t position = positions.back();
    owners.pop_back();
    positions.pop_back();
    element->SetOwnerGroup(owner); // leaves the group it joined
    if (owner) {
      auto &members = owner->m_members;
      // Clamped so that a member list shorter than the logged place takes the element at its end
      // rather than past it.
      members.insert(members.begin() + std::ptrdiff_t(std::min(position, members.size())),
                     element);
      owner->m_releasesMembers = true;
    }
    element->UpdateVisibility();
  };
  for (auto it = neurons.rbegin(); it != neurons.rend(); ++it)
    leave(*it);
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    leave(*it);
  owners.clear();
  positions.clear();
}

// A visible link between two neurons of the group lands in both lists, once from each end.
void CollectVisibleGroupLinks(CGroup &group, std::vector<CLink *> &incoming,
                              std::vector<CLink *> &outgoing) {
  CGraphObjList elements;
  group.CollectElements(elements); // the neurons, at any depth
  for (CGraphObj *element : elements) {
    auto *neuron = static_cast<CNeuron *>(element);
    for (CLink *link : neuron->m_inputLinks)
      if (link->IsVisible())
        incoming.push_back(link);
    for (CLink *link : neuron->m_outputLinks)
      if (link->IsVisible())
        outgoing.push_back(link);
  }
}

// Climbs the owner chain from the element, so the cost follows the nesting depth and not the
// group's size. A null element gives false.
bool GroupHolds(const CGroup *group, const CGraphObj *element) {
  for (const CGraphObj *at = element; at; at = at->GetOwnerGroup())
    if (at == group)
      return true;
  return false;
}

CCmdGroup::CCmdGroup(ICmdContext &context) : CNeuronLinkCmd(context) { m_name = kCmdNameGroup; }

CCmdGroup::~CCmdGroup() {
  if (m_executed && !m_applied && m_newGroup)
    delete m_newGroup;
}

bool CCmdGroup::Execute() {
  if (m_applied)
    return false;
  CNeuronNet &net = GetNet();
  if (!m_executed) {
    if (m_neurons.empty() && m_groups.empty())
      return false;
    // One set spans both lists, and the test runs before anything changes. A repeated element
    // would join twice, the second time logging the new group as its former owner.
    std::unordered_set<const CGraphObj *> seen;
    for (CGraphObj *element : CGraphObjList(m_groups.begin(), m_groups.end()))
      if (!element || !seen.insert(element).second)
        return false;
    for (CGraphObj *element : CGraphObjList(m_neurons.begin(), m_neurons.end()))
      if (!element || !seen.insert(element).second)
        return false;
  }
  UpdateViews();
  if (m_executed) {
    ClearSelectionMarks();
    net.AddElement(m_newGroup, true);
  } else {
    m_newGroup = new CGroup;
    m_newGroup->SetID(net.GetNextID(), false);
    net.AddElement(m_newGroup, false);
    m_redrawElements.push_back(m_newGroup);
  }
  // Entry i of both lists belongs to the same element, groups before neurons, so they are emptied
  // together before JoinGroup appends.
  m_ownersToCheck.clear();
  m_positions.clear();
  JoinGroup(m_newGroup, m_groups, m_neurons, m_ownersToCheck, m_positions);

  // The former owners' ports that stood for elements which left.
  m_unboundPorts.clear();
  m_unboundPortGroups.clear();
  // The owner list has one entry per element, null for an element without an owner, so this set
  // has each owner's ports examined once.
  std::unordered_set<CGroup *> done;
  for (CGroup *owner : m_ownersToCheck) {
    if (!owner || !done.insert(owner).second)
      continue;
    for (CProxyPort *port : owner->GetProxyPorts()) {
      if (!port->m_bound)
        continue;
      CNeuron *neuron = port->GetBoundNeuron();
      CProxyPort *inner = port->GetBoundPort();
      // Current owners are compared, so this must follow JoinGroup. A neuron port is stale when
      // its neuron has left the owner; a nested port is stale when the group holding the inner
      // port has left. If H moves from G into the new group, G's port bound to a port of H is
      // unbound.
      bool left = (neuron && neuron->GetOwnerGroup() != owner) ||
                  (inner && inner->GetOwnerGroup() &&
                   inner->GetOwnerGroup()->GetOwnerGroup() != owner);
      if (!left)
        continue;
      port->Disconnect();
      m_unboundPorts.push_back(port);
      m_unboundPortGroups.push_back(owner);
    }
  }

  m_newGroup->SetCollapsed(true, !m_executed);
  if (!m_executed) {
    CPoint snapped = m_newGroup->m_position;
    // MoveBy takes an offset: a group at (13, 27) snapped to (10, 30) moves by (-3, 3).
    if (m_context.SnapToGrid(snapped))
      m_newGroup->MoveBy(CSize(snapped.x - m_newGroup->m_position.x,
                               snapped.y - m_newGroup->m_position.y));
  }
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdGroup::Undo() {
  if (!m_applied)
    return false;
  // Former owners that the clean-up removed must be back before elements can rejoin them.
  CNeuronLinkCmd::Undo();
  UpdateViews();
  m_newGroup->SetCollapsed(false, false);
  LeaveJoinedGroup(m_groups, m_neurons, m_ownersToCheck, m_positions);
  // Ports are bound after the members have returned, so that each target is in its group again.
  for (size_t i = m_unboundPorts.size(); i-- > 0;)
    m_unboundPortGroups[i]->ConnectProxyPort(m_unboundPorts[i]);
  m_unboundPorts.clear();
  m_unboundPortGroups.clear();
  GetNet().RemoveElement(m_newGroup);
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
