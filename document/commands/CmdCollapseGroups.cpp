//===- CmdCollapseGroups.cpp - Collapse the groups of elements -------------===//

#include "document/commands/CmdCollapseGroups.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "document/undo/CmdContext.h"
#include "document/commands/CmdGroup.h"

#include <algorithm>

// Collapses the groups that directly own the listed neurons and groups, and expands them again on
// undo. The first Execute gathers the groups and everything to be redrawn while they are still
// expanded; a redo reuses those lists. Both directions redraw before and after the change, so the
// old and the new picture are covered.
CCmdCollapseGroups::CCmdCollapseGroups(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameCollapseGroups;
}

bool CCmdCollapseGroups::Execute() {
  if (m_applied)
    return false;
  if (!m_executed) {
    m_affectedGroups.clear();
    m_collapsed.clear();
    auto affect = [this](CGraphObj *element) {
      CGroup *owner = element ? element->GetOwnerGroup() : nullptr;
      if (!owner ||
          std::find(m_affectedGroups.begin(), m_affectedGroups.end(), owner) !=
              m_affectedGroups.end())
        return;
      m_affectedGroups.push_back(owner);
      // A group that was collapsed beforehand is affected but not recorded here, so Undo leaves it
      // collapsed.
      if (!owner->IsCollapsed())
        m_collapsed.push_back(owner);
    };
    for (CNeuron *neuron : m_neurons)
      affect(neuron);
    for (CGroup *group : m_groups)
      affect(group);
    for (CGroup *group : m_affectedGroups) {
      m_redrawElements.push_back(group);
      std::vector<CLink *> links;
      // Both output parameters receive the same vector, so the two kinds of links end up in one
      // list.
      CollectVisibleGroupLinks(*group, links, links);
      m_redrawElements.insert(m_redrawElements.end(), links.begin(), links.end());
      group->CollectVisibleMembers(m_redrawElements);
    }
  }
  ClearSelectionMarks();
  UpdateViews();
  for (CGroup *group : m_collapsed)
    group->SetCollapsed(true, false);
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdCollapseGroups::Undo() {
  if (!m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  UpdateViews();
  // Reverse order: if an inner group was collapsed before its outer one, the outer one expands
  // first.
  for (auto it = m_collapsed.rbegin(); it != m_collapsed.rend(); ++it)
    (*it)->SetCollapsed(false, false);
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
