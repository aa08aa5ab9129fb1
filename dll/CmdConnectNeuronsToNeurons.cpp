//===- CmdConnectNeuronsToNeurons.cpp - Links two neuron sets ------------===//

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <memory>
#include <unordered_set>

CCmdConnectNeuronsToNeurons::CCmdConnectNeuronsToNeurons(ICmdContext &context)
    : m_context(context) {
  SetName(kCmdNameConnect);
}

CCmdConnectNeuronsToNeurons::~CCmdConnectNeuronsToNeurons() {
  if (m_applied)
    return;
  for (CLink *link : m_links)
    delete link;
}

void CCmdConnectNeuronsToNeurons::CreateLinks() {
  m_created = true;
  if (m_sources.empty() || m_targets.empty())
    return;
  CNeuronNet &net = m_context.GetNet();
  // Per source the neurons it already links to: a target among them (or an
  // input neuron) refuses the link, without a scan of its incoming links.
  std::unordered_set<const CNeuron *> linked;
  const size_t most = m_sources.size() * m_targets.size();
  m_links.reserve(most);
  m_linkSources.reserve(most);
  m_linkTargets.reserve(most);
  for (CNeuron *source : m_sources) {
    linked.clear();
    for (const CLink *link : source->m_outputLinks)
      if (link->m_targetNeuron)
        linked.insert(link->m_targetNeuron);
    for (CNeuron *target : m_targets) {
      if (target->m_neuronType == NT_INPUT || !linked.insert(target).second)
        continue;
      auto link = std::make_unique<CLink>();
      AttachNewLink(*source, *target, *link);
      m_links.push_back(link.get());
      m_linkSources.push_back(source);
      m_linkTargets.push_back(target);
      net.AddElement(link.release(), false);
    }
  }
}

void CCmdConnectNeuronsToNeurons::RestoreLinks() {
  // Undo took exactly these links out: they are new to their neurons again.
  CNeuronNet &net = m_context.GetNet();
  for (size_t i = 0; i < m_links.size(); ++i) {
    AttachNewLink(*m_linkSources[i], *m_linkTargets[i], *m_links[i]);
    net.AddElement(m_links[i], true);
  }
}

bool CCmdConnectNeuronsToNeurons::Execute() {
  if (m_applied)
    return false;
  if (m_created)
    RestoreLinks();
  else
    CreateLinks();
  m_applied = true;
  m_context.UpdateSelection();
  return true;
}

bool CCmdConnectNeuronsToNeurons::Undo() {
  if (!m_applied)
    return false;
  CNeuronNet &net = m_context.GetNet();
  for (size_t i = m_links.size(); i-- > 0;) {
    CLink *link = m_links[i];
    m_linkSources[i]->RemoveOutputLink(link);
    m_linkTargets[i]->RemoveInputLink(link);
    link->m_sourceNeuron = nullptr;
    link->m_targetNeuron = nullptr;
    net.RemoveElement(link);
  }
  m_applied = false;
  m_context.UpdateSelection();
  return true;
}
