//===- NeuronLinkCmd.cpp - Commands over lists of net elements -------------===//

#include "document/undo/NeuronLinkCmd.h"

#include "core/BatchMarks.h"
#include "core/DocumentServices.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <unordered_set>

// Carries the lists of net elements an edit works on, and tidies up groups and shared weights that
// the edit leaves empty or with a single sharer. Execute records each thing it tidies, with owner,
// position or value, and Undo replays those records backwards. The applied flag decides ownership:
// while it is set, the removed groups and shared weights belong to the command and die with it.
// Static helpers attach, detach and delete elements, and the redraw methods pass the lists to the
// context.
CNeuronLinkCmd::CNeuronLinkCmd(ICmdContext &context) : m_context(context) {}

CNeuronLinkCmd::~CNeuronLinkCmd() {
  // While applied, what the clean-up removed is out of the net and ours.
  if (!m_applied)
    return;
  DeleteGroups(m_removedGroups);
  for (CSharedWeight *shared : m_removedSharedWeights)
    delete shared;
}

CNeuronNet &CNeuronLinkCmd::GetNet() { return m_context.GetNet(); }

namespace {
/// A fingerprint of the order of \p links.
uint64_t OrderPrint(std::span<CLink *const> links) {
  // The multiplication between steps makes the result depend on order, not just on which links are
  // present. The arithmetic is unsigned, so overflow simply wraps.
  uint64_t print = links.size();
  for (const CLink *link : links)
    print = (print ^ uint64_t(reinterpret_cast<uintptr_t>(link))) * 0x9E3779B97F4A7C15u;
  return print;
}
} // namespace

bool CNeuronLinkCmd::ReferToNetLinks() {
  // Only a list longer than kMostRedrawAreas that equals the net's own, in the same order, is
  // replaced by a reference to it.
  if (m_refersToNetLinks || m_links.size() <= kMostRedrawAreas || m_links != GetNet().GetLinks())
    return false;
  m_refersToNetLinks = true;
  m_netLinkCount = m_links.size();
  m_netLinkPrint = OrderPrint(m_links);
  // Swapping with a temporary frees the memory, where clear() would keep the capacity. Count and
  // fingerprint must be taken first, as the list is empty afterwards.
  std::vector<CLink *>().swap(m_links);
  return true;
}

std::span<CLink *const> CNeuronLinkCmd::ListedLinks() {
  if (!m_refersToNetLinks)
    return m_links;
  const std::vector<CLink *> &links = GetNet().GetLinks();
  // The reference holds only while the net's link list is as it was when recorded. If its size or
  // order differs, the caller gets an empty span rather than the wrong links. The size is compared
  // first, which spares the pass over all links when it differs.
  if (links.size() != m_netLinkCount || OrderPrint(links) != m_netLinkPrint)
    return {};
  return links;
}

size_t CNeuronLinkCmd::GetListedLinkCount() const {
  return m_refersToNetLinks ? m_netLinkCount : m_links.size();
}

void CNeuronLinkCmd::DeleteGroups(const std::vector<CGroup *> &groups) {
  // The set lets each group's owner be looked up without searching the list, whatever order the
  // groups come in.
  std::unordered_set<const CGroup *> going(groups.begin(), groups.end());
  // Relations between them need no care: a group clears every reference to
  // it when it goes. A member deleted after its owner must not tell the
  // owner that it leaves.
  for (CGroup *group : groups) {
    if (going.contains(group->GetOwnerGroup()))
      group->SetOwnerGroup(nullptr);
  }
  for (CGroup *group : groups)
    delete group;
}

size_t CNeuronLinkCmd::LeaveOwner(CGraphObj *member) {
  CGroup *owner = member->GetOwnerGroup();
  if (!owner)
    return 0;
  // The position must be read while the member is still listed; RejoinOwner needs it to restore
  // the order.
  size_t position = PositionIn(owner->m_members, member);
  member->SetOwnerGroup(nullptr); // leaves the owner's members
  return position;
}

void CNeuronLinkCmd::RejoinOwner(CGraphObj *member, CGroup *owner, size_t position) {
  if (!owner)
    return;
  member->SetOwnerGroup(owner);
  owner->m_members.push_back(member);
  // The member was appended at the end, so it is moved back to the place that LeaveOwner reported.
  MoveLastTo(owner->m_members, position);
  owner->m_releasesMembers = true;
}

bool CNeuronLinkCmd::AttachLink(CLink *link, bool detached) {
  CNeuron *source = link->m_sourceNeuron;
  CNeuron *target = link->m_targetNeuron;
  auto lists = [link, detached](const std::vector<CLink *> &links) {
    // A caller that passes detached vouches that neither neuron lists the link, which saves
    // searching both lists. Otherwise a link already listed at one end is not added there twice.
    return !detached && std::find(links.begin(), links.end(), link) != links.end();
  };
  bool sourceBefore = lists(source->m_outputLinks);
  if (!sourceBefore && !source->AddOutputLink(link))
    return false;
  if (lists(target->m_inputLinks) || target->AddInputLink(link))
    return true;
  // Rolls back only what this call added: an output entry that existed before stays when the
  // target refuses the link.
  if (!sourceBefore)
    source->RemoveOutputLink(link);
  return false;
}

void CNeuronLinkCmd::DeleteLinksAndNeurons(const std::vector<CLink *> &links,
                                           const std::vector<CNeuron *> &neurons) {
  for (CLink *link : links) {
    // A link or neuron gives up its shared weight before it is deleted.
    if (link->GetSharedWeight())
      link->UnshareValue();
    delete link;
  }
  for (CNeuron *neuron : neurons) {
    if (neuron->GetSharedWeight())
      neuron->UnshareValue();
    delete neuron;
  }
}

void CNeuronLinkCmd::DetachLink(CLink *link) {
  // Either end may be null here, unlike in AttachLink, which needs both neurons.
  if (link->m_sourceNeuron)
    link->m_sourceNeuron->RemoveOutputLink(link);
  if (link->m_targetNeuron)
    link->m_targetNeuron->RemoveInputLink(link);
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

void CNeuronLinkCmd::AddNeurons(const std::vector<CNeuron *> &neurons) {
  m_neurons.insert(m_neurons.end(), neurons.begin(), neurons.end());
}

void CNeuronLinkCmd::AddLinks(const std::vector<CLink *> &links) {
  m_links.insert(m_links.end(), links.begin(), links.end());
}

void CNeuronLinkCmd::AddGroups(const std::vector<CGroup *> &groups) {
  m_groups.insert(m_groups.end(), groups.begin(), groups.end());
}

void CNeuronLinkCmd::AddProxyPorts(const std::vector<CProxyPort *> &ports) {
  m_proxyPorts.insert(m_proxyPorts.end(), ports.begin(), ports.end());
}

void CNeuronLinkCmd::AddSharedWeights(const std::vector<CSharedWeight *> &sharedWeights) {
  m_sharedWeights.insert(m_sharedWeights.end(), sharedWeights.begin(), sharedWeights.end());
}

void CNeuronLinkCmd::AddRedrawElements(const CGraphObjList &elements) {
  m_redrawElements.insert(m_redrawElements.end(), elements.begin(), elements.end());
}

void CNeuronLinkCmd::ClearSelectionMarks() {
  auto clear = [](auto &list) {
    for (CGraphObj *element : list)
      if (element)
        element->m_selected = false;
  };
  clear(m_neurons);
  clear(m_links);
  clear(m_groups);
  clear(m_redrawElements);
}

//===----------------------------------------------------------------------===//
// Redrawing
//===----------------------------------------------------------------------===//

void CNeuronLinkCmd::RedrawList(const CGraphObjList &list) {
  if (!list.empty())
    m_context.UpdateAllViews(kHintRedrawElements, &list);
}

void CNeuronLinkCmd::RedrawListedLinks() {
  const std::span<CLink *const> links = ListedLinks();
  // One element more than the limit is enough to make MakeRedrawAreas choose the whole canvas, so
  // the rest need not be copied.
  const size_t count = std::min(links.size(), kMostRedrawAreas + 1);
  RedrawList(CGraphObjList(links.begin(), links.begin() + std::ptrdiff_t(count)));
}

bool CNeuronLinkCmd::RedrawsValuesAsAWhole() const {
  // The lists are judged by their sum: 4000 neurons and 97 links make 4097, just over the limit of
  // 4096, though neither list exceeds it alone.
  return m_proxyPorts.size() + m_neurons.size() + m_groups.size() + GetListedLinkCount() +
             m_redrawElements.size() >
         kMostRedrawAreas;
}

void CNeuronLinkCmd::UpdateViews() {
  RedrawElements(m_proxyPorts);
  RedrawElements(m_neurons);
  RedrawElements(m_groups);
  if (m_context.AreLinksDrawn())
    RedrawListedLinks();
  RedrawList(m_redrawElements);
}

//===----------------------------------------------------------------------===//
// Structural clean-up
//===----------------------------------------------------------------------===//

bool CNeuronLinkCmd::Execute() {
  // The order matters for the last two steps: dissolving takes the only sharer away from a shared
  // weight, and the removal step then finds that weight empty and takes it out of the net.
  RemoveEmptyGroups();
  DissolveSingleMemberWeights();
  RemoveEmptySharedWeights();
  m_applied = true;
  return true;
}

void CNeuronLinkCmd::RemoveEmptyGroups() {
  // Execute also runs as a redo, so the records start empty each time. The three lists run in
  // parallel, one entry per removed group.
  m_removedGroups.clear();
  m_removedGroupOwners.clear();
  m_removedGroupPositions.clear();
  CNeuronNet &net = GetNet();
  // The command's own groups and those removed here already are passed
  // over: both carry a mark.
  CBatchMarks passOver(m_groups);
  for (CGroup *group : m_ownersToCheck) {
    // Climbs the chain of owners. If A holds only B and B is empty, B goes first, which leaves A
    // empty, so A goes too; the climb stops at the first group that still has members.
    while (group && group->GetMemberCount() == 0 && !group->IsBatchMarked()) {
      // Read before LeaveOwner, which clears the reference; it is needed both for the record and
      // for the next step up.
      CGroup *owner = group->GetOwnerGroup();
      passOver.Mark(group);
      m_removedGroups.push_back(group);
      m_removedGroupOwners.push_back(owner);
      net.RemoveElement(group);
      m_removedGroupPositions.push_back(LeaveOwner(group));
      group = owner;
    }
  }
}

void CNeuronLinkCmd::DissolveSingleMemberWeights() {
  m_dissolvedSharedWeights.clear();
  m_dissolvedMembers.clear();
  m_dissolvedValues.clear();
  const CBatchMarks own(m_sharedWeights);
  for (CSharedWeight *shared : m_sharedToCheck) {
    if (!shared || shared->GetSharers().size() != 1 || shared->IsBatchMarked())
      continue;
    CGraphObj *member = shared->GetSharers().front();
    member->UnshareValue();
    // Once unshared, the member's own value is saved for Undo, and then it takes over the shared
    // value, so the value in effect stays the same.
    m_dissolvedValues.push_back(member->GetValue());
    member->SetValue(shared->GetValue());
    m_dissolvedMembers.push_back(member);
    m_dissolvedSharedWeights.push_back(shared);
  }
}

void CNeuronLinkCmd::RemoveEmptySharedWeights() {
  m_removedSharedWeights.clear();
  CNeuronNet &net = GetNet();
  // The command's own shared weights and those removed here already are
  // passed over: both carry a mark.
  CBatchMarks passOver(m_sharedWeights);
  for (CSharedWeight *shared : m_sharedToCheck) {
    if (!shared || !shared->GetSharers().empty() || shared->IsBatchMarked())
      continue;
    passOver.Mark(shared);
    m_removedSharedWeights.push_back(shared);
    net.RemoveElement(shared);
  }
}

bool CNeuronLinkCmd::Undo() {
  // From here on the destructor must not delete the removed objects, because they go back into the
  // net.
  m_applied = false;
  CNeuronNet &net = GetNet();
  // Undo takes the steps of Execute in reverse, so shared weights are back in the net before
  // members join them again.
  for (auto it = m_removedSharedWeights.rbegin(); it != m_removedSharedWeights.rend(); ++it)
    net.AddElement(*it, true);
  m_removedSharedWeights.clear();

  for (size_t i = m_dissolvedSharedWeights.size(); i-- > 0;) {
    CGraphObj *member = m_dissolvedMembers[i];
    if (member->GetSharedWeight())
      member->UnshareValue(); // the saved value is the member's own
    member->SetValue(m_dissolvedValues[i]);
    if (CSharedWeight *shared = m_dissolvedSharedWeights[i])
      shared->AddSharer(member);
    else
      member->m_sharedWeightID = 0;
  }
  m_dissolvedSharedWeights.clear();
  m_dissolvedMembers.clear();
  m_dissolvedValues.clear();

  // Going backwards returns an owner before the groups inside it and keeps the recorded positions
  // valid. If X and then Y were each removed from first place, Y returns to first place, then X
  // goes in front of it, giving X, Y again.
  for (size_t i = m_removedGroups.size(); i-- > 0;) {
    CGroup *group = m_removedGroups[i];
    net.AddElement(group, true);
    RejoinOwner(group, m_removedGroupOwners[i], m_removedGroupPositions[i]);
  }
  m_removedGroups.clear();
  m_removedGroupOwners.clear();
  m_removedGroupPositions.clear();
  return true;
}
