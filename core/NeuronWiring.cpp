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

/// Whether a link other than \p link leads from \p source to \p target
/// (see the links' part below).
bool AreLinked(const CNeuron &source, const CNeuron &target, const CLink *link) {
  if (target.m_inputLinks.size() < source.m_outputLinks.size())
    return std::any_of(target.m_inputLinks.begin(), target.m_inputLinks.end(),
                       [&](const CLink *l) { return l != link && l->m_sourceNeuron == &source; });
  return std::any_of(source.m_outputLinks.begin(), source.m_outputLinks.end(),
                     [&](const CLink *l) { return l != link && l->m_targetNeuron == &target; });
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

// A link listed at a neuron names that neuron as its end, and is listed at
// its other end too (a loose end names no neuron): so whether a link is
// listed needs a look only where it names the neuron, and whether two
// neurons are linked already is seen on the side with fewer links. Both
// keep linking a layer to thousands of sources from growing with the
// square of the links.

bool CNeuron::AddOutputLink(CLink *link) {
  if (!link || (link->m_sourceNeuron == this && Lists(m_outputLinks, link)))
    return false;
  if (const CNeuron *target = link->m_targetNeuron; target && AreLinked(*this, *target, link))
    return false;
  AttachAsOutput(*this, *link);
  return true;
}

bool CNeuron::AddInputLink(CLink *link) {
  if (!link || m_neuronType == NT_INPUT ||
      (link->m_targetNeuron == this && Lists(m_inputLinks, link)))
    return false;
  if (const CNeuron *source = link->m_sourceNeuron; source && AreLinked(*source, *this, link))
    return false;
  AttachAsInput(*this, *link);
  return true;
}

void AttachNewLink(CNeuron &source, CNeuron &target, CLink &link) {
  AttachAsOutput(source, link);
  AttachAsInput(target, link);
}

void CNeuron::RemoveInputLink(CLink *link) {
  // From the back: an undo takes the links out last first.
  auto found = std::find(m_inputLinks.rbegin(), m_inputLinks.rend(), link);
  if (found == m_inputLinks.rend())
    return;
  m_inputLinks.erase(std::next(found).base());
  link->SetLooseEnd(GetInputAnchor());
}

void CNeuron::ForgetLink(const CLink *link) noexcept {
  for (std::vector<CLink *> *links : {&m_inputLinks, &m_outputLinks}) {
    auto found = std::find(links->rbegin(), links->rend(), link);
    if (found != links->rend())
      links->erase(std::next(found).base());
  }
}

void CNeuron::RemoveOutputLink(CLink *link) {
  auto found = std::find(m_outputLinks.rbegin(), m_outputLinks.rend(), link);
  if (found == m_outputLinks.rend())
    return;
  m_outputLinks.erase(std::next(found).base());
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
