//===- CmdConnectNeuronsToNeurons.cpp - Links two neuron sets ------------===//

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <memory>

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
  for (CNeuron *source : m_sources) {
    std::unique_ptr<CLink> pending;
    for (CNeuron *target : m_targets) {
      if (!pending) {
        pending = std::make_unique<CLink>();
        if (!source->AddOutputLink(pending.get()))
          break;
      }
      if (!target->AddInputLink(pending.get()))
        continue; // the next target may take it
      m_links.push_back(pending.get());
      m_linkSources.push_back(source);
      m_linkTargets.push_back(target);
      net.AddElement(pending.release(), false);
    }
    if (pending) {
      // No target took the last link.
      source->RemoveOutputLink(pending.get());
      pending->m_sourceNeuron = nullptr;
    }
  }
}

void CCmdConnectNeuronsToNeurons::RestoreLinks() {
  CNeuronNet &net = m_context.GetNet();
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_linkSources[i]->AddOutputLink(m_links[i]);
    m_linkTargets[i]->AddInputLink(m_links[i]);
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
