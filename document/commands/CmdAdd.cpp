//===- CmdAdd.cpp - The command that adds elements to the net --------------===//

#include "document/commands/CmdAdd.h"

#include "core/BatchMarks.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <new>

CCmdAdd::CCmdAdd(ICmdContext &context) : CNeuronLinkCmd(context) { m_name = kCmdNameAdd; }

CCmdAdd::~CCmdAdd() {
  // Committed and undone: the elements are out of the net and ours.
  if (m_executed && !m_applied)
    DeleteElements();
}

void CCmdAdd::AbandonAfterFailure() noexcept {
  if (m_executed)
    return; // a redo's elements stay the undo list's
  // Memory has run out: the elements go without what an undo would note for
  // a redo (the links' loose ends), so that nothing here allocates. Taking
  // out an element the net does not list does nothing.
  CNeuronNet &net = GetNet();
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
    for (CNeuron *end : {(*it)->m_sourceNeuron, (*it)->m_targetNeuron})
      if (end)
        end->ForgetLink(*it);
    net.RemoveElement(*it);
  }
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend(); ++it)
    net.RemoveElement(*it);
  for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
    net.RemoveElement(*it);
  for (auto it = m_sharedWeights.rbegin(); it != m_sharedWeights.rend(); ++it)
    net.RemoveElement(*it);
  m_linksDetached = true;
  m_applied = false;
  DeleteElements();
}

void CCmdAdd::DeleteElements() {
  // Links first (they refer to the neurons), groups after the neurons (a
  // neuron leaves its group when deleted), shared weights last. Each element
  // first lets go of what it refers to outside the command.
  DeleteLinksAndNeurons(m_links, m_neurons);
  DeleteGroups(m_groups);
  for (CSharedWeight *shared : m_sharedWeights)
    delete shared;
  m_links.clear();
  m_neurons.clear();
  m_groups.clear();
  m_sharedWeights.clear();
}

//===----------------------------------------------------------------------===//
// Execute and Undo
//===----------------------------------------------------------------------===//

bool CCmdAdd::CheckNewElements() {
  CNeuronNet &net = GetNet();
  // Each element marked once: a null one or one listed twice fails to mark.
  CBatchMarks present;
  present.Reserve(m_sharedWeights.size() + m_groups.size() + m_neurons.size() + m_links.size());
  if (!present.MarkAll(m_sharedWeights) || !present.MarkAll(m_groups) ||
      !present.MarkAll(m_neurons) || !present.MarkAll(m_links))
    return false;
  // None in the net already (only the net's lists of the kinds added are
  // searched: placing a neuron does not walk a million links).
  auto noneListed = [](const auto &netList, const auto &added) {
    return added.empty() || CountBatchMarked(netList) == 0;
  };
  if (!noneListed(net.GetSharedWeights(), m_sharedWeights) ||
      !noneListed(net.GetGroups(), m_groups) || !noneListed(net.GetNeurons(), m_neurons) ||
      !noneListed(net.GetLinks(), m_links))
    return false;
  if (m_links.empty())
    return true;
  // Every link end must be a neuron of the net or of this command.
  present.MarkAll(net.GetNeurons());
  for (CLink *link : m_links) {
    for (CNeuron *end : {link->m_sourceNeuron, link->m_targetNeuron}) {
      if (!CBatchMarks::IsMarked(end))
        return false;
    }
  }
  return true;
}

bool CCmdAdd::PutIntoNet(bool restore) {
  // The room in the net's lists comes first: a failure there changes
  // nothing, and adding the elements below allocates nothing.
  CNeuronNet &net = GetNet();
  net.ReserveElements(m_neurons.size(), m_links.size(), m_groups.size(), m_sharedWeights.size());
  for (size_t i = 0; i < m_links.size(); ++i) {
    bool attached = false;
    try {
      attached = AttachLink(m_links[i], m_linksDetached);
    } catch (const std::bad_alloc &) {
      // A neuron could not list the link: the links attached so far (this
      // one perhaps at its source) let go again, without allocating.
      for (size_t j = 0; j <= i; ++j)
        for (CNeuron *end : {m_links[j]->m_sourceNeuron, m_links[j]->m_targetNeuron})
          if (end)
            end->ForgetLink(m_links[j]);
      throw;
    }
    if (attached)
      continue;
    while (i-- > 0)
      DetachLink(m_links[i]);
    return false;
  }
  m_linksDetached = false;
  for (CSharedWeight *shared : m_sharedWeights)
    net.AddElement(shared, restore);
  for (CGroup *group : m_groups)
    net.AddElement(group, restore);
  for (CNeuron *neuron : m_neurons)
    net.AddElement(neuron, restore);
  for (CLink *link : m_links)
    net.AddElement(link, restore);
  return true;
}

void CCmdAdd::TakeOutOfNet() {
  CNeuronNet &net = GetNet();
  m_linksDetached = true;
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
    DetachLink(*it);
    net.RemoveElement(*it);
  }
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend(); ++it)
    net.RemoveElement(*it);
  for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
    net.RemoveElement(*it);
  for (auto it = m_sharedWeights.rbegin(); it != m_sharedWeights.rend(); ++it)
    net.RemoveElement(*it);
}

bool CCmdAdd::Execute() {
  if (m_applied)
    return false; // already in the net: adding twice would list it twice
  if (!m_executed && !CheckNewElements())
    return false;
  if (!CNeuronLinkCmd::Execute())
    return false;
  if (m_executed)
    ClearSelectionMarks();
  try {
    if (!PutIntoNet(m_executed)) {
      m_applied = false;
      return false;
    }
  } catch (const std::bad_alloc &) {
    m_applied = false;
    throw;
  }
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdAdd::Undo() {
  if (!m_applied)
    return false;
  TakeOutOfNet();
  CNeuronLinkCmd::Undo();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
