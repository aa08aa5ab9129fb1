//===- CmdConnectLinksToNeuron.cpp - Drop pending links on a neuron --------===//

#include "document/commands/CmdConnectLinksToNeuron.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

// Attaches the free ends of half-connected links to one neuron and moves the links into the net.
// The first Execute checks the whole list, then keeps the accepted links and deletes the refused
// ones. Undo takes the kept links out again, and a redo attaches them at both ends through the
// neuron pointers they still carry. The m_executed and m_applied flags decide who frees the links.
CCmdConnectLinksToNeuron::CCmdConnectLinksToNeuron(ICmdContext &context) : m_context(context) {
  m_name = kCmdNameConnect;
}

CCmdConnectLinksToNeuron::~CCmdConnectLinksToNeuron() {
  // Before execution the creator owns the links, and while applied the net does; deleting them
  // here in either state would free them twice.
  if (!m_executed || m_applied)
    return;
  for (CLink *link : m_links) {
    if (link->GetSharedWeight())
      link->UnshareValue();
    delete link;
  }
}

void CCmdConnectLinksToNeuron::SetNeuron(CNeuron *neuron) { m_neuron = neuron; }

void CCmdConnectLinksToNeuron::AddLinks(const std::vector<CLink *> &links) {
  m_links.insert(m_links.end(), links.begin(), links.end());
}

void CCmdConnectLinksToNeuron::UpdateViews() {
  if (m_links.empty())
    return;
  CGraphObjList links(m_links.begin(), m_links.end());
  m_context.UpdateAllViews(kHintRedrawElements, &links);
}

void CCmdConnectLinksToNeuron::ClearSelectionMarks() {
  for (CLink *link : m_links)
    link->m_selected = false;
}

bool CCmdConnectLinksToNeuron::Execute() {
  if (m_applied)
    return false;
  CNeuronNet &net = m_context.GetNet();
  if (m_executed) {
    m_applied = true;
    for (CLink *link : m_links) {
      link->m_sourceNeuron->AddOutputLink(link);
      link->m_targetNeuron->AddInputLink(link);
      net.AddElement(link, true);
    }
    m_context.UpdateSelection();
    UpdateViews();
    return true;
  }

  if (!m_neuron)
    return false;
  // The whole list is checked before anything changes, so a bad link at the end cannot leave
  // earlier ones attached.
  for (CLink *link : m_links)
    if (!link || (link->m_sourceNeuron == nullptr) == (link->m_targetNeuron == nullptr))
      return false; // only links hanging at exactly one end can be dropped
  m_applied = true;
  // Runs while every link still exists; refused ones are deleted in the loop below and could not
  // be redrawn later.
  UpdateViews();
  std::vector<CLink *> accepted;
  for (CLink *link : m_links) {
    CNeuron *hangsOn = link->m_sourceNeuron ? link->m_sourceNeuron : link->m_targetNeuron;
    // A link that hangs on its source has its target end free, so the neuron takes it as an input,
    // and the other way round.
    bool fromSource = link->m_sourceNeuron != nullptr;
    bool attached = fromSource ? m_neuron->AddInputLink(link) : m_neuron->AddOutputLink(link);
    if (!attached) {
      // The neuron it hung on must let go of the link before the delete, or it would keep a
      // pointer to freed memory.
      if (fromSource) {
        hangsOn->RemoveOutputLink(link);
        link->m_sourceNeuron = nullptr;
      } else {
        hangsOn->RemoveInputLink(link);
        link->m_targetNeuron = nullptr;
      }
      delete link;
      continue;
    }
    link->m_selected = false;
    net.AddElement(link, false);
    accepted.push_back(link);
  }
  // Undo, redo and the destructor walk this list, so it must not hold deleted links.
  m_links = std::move(accepted);
  UpdateViews();
  return true;
}

bool CCmdConnectLinksToNeuron::Undo() {
  if (!m_applied)
    return false;
  CNeuronNet &net = m_context.GetNet();
  UpdateViews();
  // Removing in reverse lets a redo, which goes forward, find the net before each link as the
  // first run did.
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
    CLink *link = *it;
    link->m_sourceNeuron->RemoveOutputLink(link);
    link->m_targetNeuron->RemoveInputLink(link);
    net.RemoveElement(link);
  }
  m_applied = false;
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
