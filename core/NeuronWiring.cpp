//===- NeuronWiring.cpp - Neuron links, naming, groups and WebLink roles --===//
//
// The operations of CNeuron that bind a neuron to the rest of the system:
// attaching and detaching links, the ID with the matching default name,
// membership in groups with the visibility that follows from collapsed
// groups, the path of its groups, and its WebLink role (local, published or
// external).
//
//===----------------------------------------------------------------------===//

#include "core/DocumentServices.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/ProxyPort.h"
#include "core/WebLinkPorts.h"

#include <algorithm>
#include <string>

namespace {
/// Whether \p list holds \p link.
bool Lists(const std::vector<CLink *> &list, const CLink *link) {
  return std::find(list.begin(), list.end(), link) != list.end();
}

/// The attachment of an accepted link as \p neuron's outgoing link.
void AttachAsOutput(CNeuron &neuron, CLink &link) {
  link.m_sourceID = neuron.m_id;
  link.m_sourceNeuron = &neuron;
  link.m_endWidth = neuron.m_width;
  link.SetLooseStart(CPoint());
  link.UpdateBackwardFlag();
  neuron.m_outputLinks.push_back(&link);
}

/// The attachment of an accepted link as \p neuron's incoming link.
void AttachAsInput(CNeuron &neuron, CLink &link) {
  link.m_targetID = neuron.m_id;
  link.m_targetNeuron = &neuron;
  link.m_endWidth = neuron.m_width;
  link.SetLooseEnd(CPoint());
  link.UpdateBackwardFlag();
  neuron.m_inputLinks.push_back(&link);
}
} // namespace

//===----------------------------------------------------------------------===//
// Naming
//===----------------------------------------------------------------------===//

uint32_t CNeuron::SetID(uint32_t id, bool keepName) {
  m_id = static_cast<int32_t>(id);
  if (keepName)
    return id;
  const std::string number = std::to_string(id);
  const std::string defaultName = GetNeuronDefaults().name;
  if (m_name == defaultName) {
    m_name = defaultName.empty() ? number : defaultName + " " + number;
    return id;
  }
  size_t blank = m_name.find(' ');
  if (blank == std::string::npos)
    m_name += " " + number;
  else
    m_name = m_name.substr(0, blank + 1) + number;
  return id;
}

//===----------------------------------------------------------------------===//
// Links
//===----------------------------------------------------------------------===//

bool CNeuron::AddOutputLink(CLink *link) {
  if (!link || Lists(m_outputLinks, link))
    return false;
  if (link->m_targetNeuron) {
    for (const CLink *existing : m_outputLinks) {
      if (existing->m_targetNeuron == link->m_targetNeuron)
        return false;
    }
  }
  AttachAsOutput(*this, *link);
  return true;
}

bool CNeuron::AddInputLink(CLink *link) {
  if (!link || m_neuronType == NT_INPUT || Lists(m_inputLinks, link))
    return false;
  if (link->m_sourceNeuron) {
    for (const CLink *existing : m_inputLinks) {
      if (existing->m_sourceNeuron == link->m_sourceNeuron)
        return false;
    }
  }
  AttachAsInput(*this, *link);
  return true;
}

void AttachNewLink(CNeuron &source, CNeuron &target, CLink &link) {
  AttachAsOutput(source, link);
  AttachAsInput(target, link);
}

void CNeuron::RemoveInputLink(CLink *link) {
  auto found = std::find(m_inputLinks.begin(), m_inputLinks.end(), link);
  if (found == m_inputLinks.end())
    return;
  m_inputLinks.erase(found);
  link->SetLooseEnd(GetInputAnchor());
}

void CNeuron::RemoveOutputLink(CLink *link) {
  auto found = std::find(m_outputLinks.begin(), m_outputLinks.end(), link);
  if (found == m_outputLinks.end())
    return;
  m_outputLinks.erase(found);
  link->SetLooseStart(GetOutputAnchor());
}

//===----------------------------------------------------------------------===//
// Groups and visibility
//===----------------------------------------------------------------------===//

void CNeuron::SetOwnerGroup(CGroup *group) {
  if (m_ownerGroup && m_ownerGroup != group)
    m_ownerGroup->RemoveMember(this);
  m_ownerGroup = group;
  m_ownerGroupID = group ? group->GetID() : 0;
  if (!group)
    m_collapsedGroup = nullptr;
}

CGroup *CNeuron::FindCollapsedGroup() {
  if (!m_ownerGroup)
    m_collapsedGroup = nullptr;
  else if (m_ownerGroup->IsVisible())
    m_collapsedGroup = m_ownerGroup;
  else
    m_collapsedGroup = m_ownerGroup->FindCollapsedGroup();
  return m_collapsedGroup;
}

bool CNeuron::UpdateVisibility() {
  m_visible = FindCollapsedGroup() == nullptr;
  return m_visible;
}

std::string CNeuron::GetDescription() const {
  if (!m_ownerGroup)
    return std::string();
  return m_ownerGroup->GetDescription() + m_ownerGroup->GetName() + "::";
}

void CNeuron::ReleaseGroupAndPorts() {
  if (m_inputProxyPort)
    m_inputProxyPort->ReleaseNeuron(this);
  if (m_outputProxyPort)
    m_outputProxyPort->ReleaseNeuron(this);
  m_inputProxyPort = nullptr;
  m_outputProxyPort = nullptr;
  if (m_ownerGroup)
    m_ownerGroup->RemoveMember(this);
  m_ownerGroup = nullptr;
  m_collapsedGroup = nullptr;
}

//===----------------------------------------------------------------------===//
// WebLink roles
//===----------------------------------------------------------------------===//

void CNeuron::SetPublished(bool on) {
  if (!on) {
    if (m_weblinkMode == 2)
      m_extNeuronPublisher.reset();
    // Destroying the publisher takes it out of WebLink (WebLinkPorts.h).
    m_neuronPublisher.reset();
    return;
  }
  m_extNeuronPublisher.reset();
  if (!m_neuronPublisher)
    m_neuronPublisher = GetPublisherFactory().CreateNeuronPublisher(*this);
  m_weblinkMode = 1;
}

bool CNeuron::SetExternal(bool on) {
  m_neuronPublisher.reset();
  if (!on) {
    m_extNeuronPublisher.reset();
    return true;
  }
  if (!m_extNeuronPublisher) {
    m_extNeuronPublisher = GetPublisherFactory().CreateExtNeuronPublisher(*this);
    // A neuron made external by hand has no host yet: it connects nowhere
    // until one is assigned.
    if (m_extNeuronPublisher && !m_hostAddress.m_ipAddress.empty())
      m_extNeuronPublisher->AddHost(m_hostAddress);
  }
  m_weblinkMode = 2;
  return m_extNeuronPublisher && m_extNeuronPublisher->ConnectToHosts();
}

void CNeuron::SendWeblinkSync(bool skipOutputNeurons) {
  if (m_neuronType == NT_INPUT || (skipOutputNeurons && m_neuronType == NT_OUTPUT))
    return;
  if (m_weblinkMode == 1 && m_neuronPublisher)
    m_neuronPublisher->RequestStepValues();
  else if (m_weblinkMode == 2 && m_extNeuronPublisher)
    m_extNeuronPublisher->RequestStepValue();
}

void CNeuron::SetExternalActive(bool active) {
  if (m_externalActive == active)
    return;
  m_externalActive = active;
  CRect area;
  GetRect(area);
  CDeferredRedraws::Request(area);
}
