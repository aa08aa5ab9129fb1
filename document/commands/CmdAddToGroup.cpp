//===- CmdAddToGroup.cpp - Move elements into an existing group ------------===//

#include "document/commands/CmdAddToGroup.h"

#include "core/Group.h"
#include "core/Neuron.h"
#include "document/undo/CmdContext.h"
#include "document/commands/CmdGroup.h"

#include <algorithm>

// Moves the listed neurons and groups into a target group and back. The first Execute filters the
// lists and records the target's state; every Execute then joins the elements and collapses the
// target. Undo relies on the owners and positions the latest join collected, so the two must
// alternate, which m_applied enforces.
CCmdAddToGroup::CCmdAddToGroup(ICmdContext &context, CGroup *target)
    : CNeuronLinkCmd(context), m_target(target) {
  m_name = kCmdNameAddToGroup;
}

bool CCmdAddToGroup::Execute() {
  if (m_applied || !m_target)
    return false;
  if (!m_executed) {
    if (std::find(m_neurons.begin(), m_neurons.end(), nullptr) != m_neurons.end() ||
        std::any_of(m_groups.begin(), m_groups.end(),
                    [this](CGroup *group) { return !group || GroupHolds(group, m_target); }))
      return false;
    // Runs after the null check because the predicates dereference each element. Elements already
    // in the target leave the lists, so Undo won't move them out.
    std::erase_if(m_neurons, [this](CNeuron *n) { return n->GetOwnerGroup() == m_target; });
    std::erase_if(m_groups, [this](CGroup *g) { return g->GetOwnerGroup() == m_target; });
    m_wasCollapsed = m_target->IsCollapsed();
    m_positionBefore = m_target->m_position;
  }
  UpdateViews();
  if (m_executed)
    ClearSelectionMarks();
  // A redo joins afresh, so entries from the previous run must not remain for Undo.
  m_ownersToCheck.clear();
  m_positions.clear();
  JoinGroup(m_target, m_groups, m_neurons, m_ownersToCheck, m_positions);
  for (CGroup *group : m_groups)
    group->UpdateVisibility();
  for (CNeuron *neuron : m_neurons)
    neuron->UpdateVisibility();
  // Must precede the base Execute, while m_executed still distinguishes first run from redo.
  CollapseTarget();
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

void CCmdAddToGroup::CollapseTarget() {
  if (!m_executed) {
    if (!m_target->IsCollapsed())
      m_target->SetCollapsed(true, true);
    m_positionAfter = m_target->m_position;
    return;
  }
  // A redo reapplies the recorded position instead of computing it again.
  m_target->SetCollapsed(true, false);
  m_target->SetPosition(m_positionAfter);
}

bool CCmdAddToGroup::Undo() {
  if (!m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  UpdateViews();
  LeaveJoinedGroup(m_groups, m_neurons, m_ownersToCheck, m_positions);
  // The target goes back to how it stood, so that undo restores the net as
  // it was.
  if (!m_wasCollapsed)
    m_target->SetCollapsed(false, false);
  m_target->SetPosition(m_positionBefore);
  m_target->UpdateVisibility();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
