//===- CmdChangeProperties.cpp - Record changed element properties ---------===//

#include "document/commands/CmdChangeProperties.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdGroup.h"
#include "document/undo/CmdContext.h"
#include "platform/FreeMemory.h"

#include <algorithm>
#include <bit>
#include <span>
#include <unordered_set>

std::atomic<size_t> g_longExchangeLinks{250000};

namespace {
/// Records of at least this many links give the allocator's free pages back.
constexpr size_t kTrimAfterLinks = size_t(1) << 16;

// The RPROP teachers' gradient and step size of an element, which the
// elements' copies and exchanges leave out, are recorded here as well: an
// undone teach step gives back the teacher's state of the weights it undoes
// to, and the file records them.

bool SameRpropBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool SameRpropState(const CNeuron &a, const CNeuron &b) {
  return SameRpropBits(a.m_rpropGradient, b.m_rpropGradient) &&
         SameRpropBits(a.m_rpropUpdate, b.m_rpropUpdate);
}

bool SameRpropState(const CLink &a, const CLink &b) {
  return SameRpropBits(a.GetRpropGradient(), b.GetRpropGradient()) &&
         SameRpropBits(a.GetRpropUpdate(), b.GetRpropUpdate());
}

void CopyRpropState(CNeuron &to, const CNeuron &from) {
  to.m_rpropGradient = from.m_rpropGradient;
  to.m_rpropUpdate = from.m_rpropUpdate;
}

void CopyRpropState(CLink &to, const CLink &from) {
  to.SetRpropGradient(from.GetRpropGradient());
  to.SetRpropUpdate(from.GetRpropUpdate());
}

void SwapRpropState(CLink &a, CLink &b) {
  const double gradient = a.GetRpropGradient(), update = a.GetRpropUpdate();
  CopyRpropState(a, b);
  b.SetRpropGradient(gradient);
  b.SetRpropUpdate(update);
}

/// Whether \p element is as its copy \p copy was taken, teacher state
/// included.
bool IsUnchanged(const CNeuron &element, const CNeuron &copy) {
  return element.IsEqual(copy) && SameRpropState(element, copy);
}
bool IsUnchanged(const CLink &element, const CLink &copy) {
  return element.IsEqual(copy) && SameRpropState(element, copy);
}
bool IsUnchanged(const CGroup &element, const CGroup &copy) { return element.IsEqual(copy); }
} // namespace

CCmdChangeProperties::CCmdChangeProperties(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameEditProperties;
}

CCmdChangeProperties::~CCmdChangeProperties() {
  for (CLink *copy : m_linkCopies)
    delete copy;
  for (CNeuron *copy : m_neuronCopies)
    delete copy;
  for (CGroup *copy : m_groupCopies)
    delete copy;
}

void CCmdChangeProperties::CaptureBefore() {
  if (!IsUndoOn() || m_captured)
    return;
  m_captured = true;
  auto noteShared = [this](CGraphObj *element) {
    CSharedWeight *shared = element->GetSharedWeight();
    if (!shared || PositionIn(m_sharedWeights, shared) < m_sharedWeights.size())
      return;
    m_sharedWeights.push_back(shared);
    m_sharedValues.push_back(shared->m_sharedValue);
  };
  // One block, not the link pool: the first execution frees it, and the
  // system gets a large net's worth of copies back.
  m_capturedLinks.reserve(m_links.size());
  m_neuronCopies.reserve(m_neurons.size());
  for (CLink *link : m_links) {
    CopyRpropState(m_capturedLinks.emplace_back(*link), *link);
    noteShared(link);
  }
  for (CNeuron *neuron : m_neurons) {
    m_neuronCopies.push_back(new CNeuron(*neuron));
    CopyRpropState(*m_neuronCopies.back(), *neuron);
    noteShared(neuron);
  }
  for (CGroup *group : m_groups)
    m_groupCopies.push_back(new CGroup(*group));
  if (m_sharedWeights.empty())
    return; // no sharers to add (and no set of every element of a large net)
  std::unordered_set<const CGraphObj *> listed(m_links.begin(), m_links.end());
  listed.insert(m_neurons.begin(), m_neurons.end());
  listed.insert(m_redrawElements.begin(), m_redrawElements.end());
  for (CSharedWeight *shared : m_sharedWeights)
    for (CGraphObj *sharer : shared->GetSharers())
      if (listed.insert(sharer).second)
        m_redrawElements.push_back(sharer);
}

void CCmdChangeProperties::UpdateViews() {
  if (!m_executed) {
    RedrawElements(m_neuronCopies);
    RedrawElements(m_groupCopies);
    if (m_context.AreLinksDrawn()) {
      RedrawElements(m_linkCopies);
      CGraphObjList captured;
      captured.reserve(m_capturedLinks.size());
      for (CLink &copy : m_capturedLinks)
        captured.push_back(&copy);
      RedrawList(captured);
    }
  }
  RedrawElements(m_neurons);
  RedrawElements(m_groups);
  if (m_context.AreLinksDrawn())
    RedrawListedLinks();
  RedrawList(m_redrawElements);
}

void CCmdChangeProperties::ForgetElements() {
  m_links.clear();
  m_neurons.clear();
  m_groups.clear();
  m_links.shrink_to_fit();
  m_neurons.shrink_to_fit();
  m_groups.shrink_to_fit();
}

void CCmdChangeProperties::DropUnchanged() {
  if (!m_captured || m_dropped)
    return;
  m_dropped = true;
  auto drop = [this](auto &elements, auto &copies) {
    size_t kept = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (IsUnchanged(*elements[i], *copies[i])) {
        delete copies[i];
        continue;
      }
      if (!elements[i]->IsEqual(*copies[i]))
        m_onlyTeacherState = false;
      elements[kept] = elements[i];
      copies[kept] = copies[i];
      ++kept;
    }
    elements.resize(kept);
    copies.resize(kept);
    // The undo list keeps the command: its lists keep only what changed.
    elements.shrink_to_fit();
    copies.shrink_to_fit();
  };
  DropUnchangedLinks();
  drop(m_neurons, m_neuronCopies);
  drop(m_groups, m_groupCopies);
  // The changed groups' links are redrawn with their areas.
  for (CGroup *group : m_groups)
    CollectVisibleGroupLinks(*group, m_incomingLinks, m_outgoingLinks);
}

void CCmdChangeProperties::DropUnchangedLinks() {
  std::vector<CLink> captured; // freed on return
  captured.swap(m_capturedLinks);
  const size_t count = std::min(m_links.size(), captured.size());
  // First which links the run record covers, and which of its parts changed;
  // and whether a record of every link would give back the same, so that
  // the command may stand for the net's link list: an unchanged link is
  // then exchanged as well, which must change none of its bits.
  size_t kept = 0, covered = 0, slotCount = 0, allSlotCount = 0;
  unsigned parts = 0;
  bool everyLinkCovered = count == m_links.size() && count == captured.size();
  for (size_t i = 0; i < count; ++i) {
    const CLink &link = *m_links[i];
    const CLink &copy = captured[i];
    const size_t slots = copy.GetLength() > 1 ? size_t(copy.GetLength()) : 0;
    allSlotCount += slots;
    if (IsUnchanged(link, copy)) {
      if (everyLinkCovered &&
          (!link.HasSameFixedPart(copy) || CLinkRunRecord::ChangedParts(link, copy) != 0))
        everyLinkCovered = false;
      continue;
    }
    ++kept;
    if (!link.IsEqual(copy))
      m_onlyTeacherState = false;
    if (!link.HasSameFixedPart(copy)) {
      everyLinkCovered = false;
      continue;
    }
    ++covered;
    parts |= CLinkRunRecord::ChangedParts(link, copy);
    slotCount += slots;
  }
  // A record of every link, without the list, when it is not the larger.
  const size_t entryBytes = CLinkRunRecord::EntryBytes(parts);
  if (everyLinkCovered && count * entryBytes <= kept * (entryBytes + sizeof(CLink *)) &&
      ReferToNetLinks()) {
    m_runRecord.Start(count, allSlotCount, parts);
    for (const CLink &copy : captured)
      m_runRecord.Add(copy);
    m_runRecord.Finish();
  } else {
    KeepChangedLinks(captured, covered, kept, slotCount, parts);
  }
  std::vector<CLink>().swap(captured);
  // A run over a large net leaves the allocator's free pages of its
  // temporaries behind; give them back.
  if (count >= kTrimAfterLinks)
    ReturnFreeMemory();
}

void CCmdChangeProperties::KeepChangedLinks(const std::vector<CLink> &captured, size_t covered,
                                            size_t kept, size_t slotCount, unsigned parts) {
  const size_t count = std::min(m_links.size(), captured.size());
  m_runRecord.Start(covered, slotCount, parts);
  std::vector<CLink *> links;
  links.reserve(kept);
  std::vector<CLink *> copiedLinks;
  copiedLinks.reserve(kept - covered);
  m_linkCopies.reserve(kept - covered);
  for (size_t i = 0; i < count; ++i) {
    CLink *link = m_links[i];
    const CLink &copy = captured[i];
    if (IsUnchanged(*link, copy))
      continue;
    if (link->HasSameFixedPart(copy)) {
      links.push_back(link);
      m_runRecord.Add(copy);
      continue;
    }
    copiedLinks.push_back(link);
    m_linkCopies.push_back(new CLink(copy));
    CopyRpropState(*m_linkCopies.back(), copy);
  }
  m_runRecord.Finish();
  // The covered links first, in the record's order; then the copied ones.
  links.insert(links.end(), copiedLinks.begin(), copiedLinks.end());
  m_links = std::move(links);
}

bool CCmdChangeProperties::Execute() {
  if (m_applied && m_executed)
    return false;
  if (m_executed) {
    UpdateViews();
    Exchange();
  } else {
    DropUnchanged();
    UpdateViews();
    RedrawGroupAreas();
  }
  CNeuronLinkCmd::Execute();
  return true;
}

bool CCmdChangeProperties::Undo() {
  if (!m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  UpdateViews();
  Exchange();
  return true;
}

void CCmdChangeProperties::RedrawForWidth(CNeuron &neuron, const CNeuron &copy) {
  if (neuron.m_width == copy.m_width)
    return;
  CGraphObjList links(neuron.m_inputLinks.begin(), neuron.m_inputLinks.end());
  links.insert(links.end(), neuron.m_outputLinks.begin(), neuron.m_outputLinks.end());
  RedrawList(links);
}

void CCmdChangeProperties::RedrawGroupAreas() {
  RedrawElements(m_groupCopies);
  RedrawElements(m_incomingLinks);
  RedrawElements(m_outgoingLinks);
}

void CCmdChangeProperties::Exchange() {
  if (m_captured) {
    for (size_t i = 0; i < m_sharedWeights.size() && i < m_sharedValues.size(); ++i)
      std::swap(m_sharedWeights[i]->m_sharedValue, m_sharedValues[i]);
    const std::span<CLink *const> links = ListedLinks();
    const size_t covered = std::min(m_runRecord.GetSize(), links.size());
    // A big run's record takes a second for millions of links: the window
    // answers meanwhile.
    if (covered >= g_longExchangeLinks.load())
      m_context.RunLongWork([&] { m_runRecord.Exchange(links.first(covered)); });
    else
      m_runRecord.Exchange(links.first(covered));
    for (size_t i = 0; i < m_linkCopies.size() && covered + i < links.size(); ++i) {
      links[covered + i]->Swap(*m_linkCopies[i]);
      SwapRpropState(*links[covered + i], *m_linkCopies[i]);
    }
    for (size_t i = 0; i < m_neurons.size() && i < m_neuronCopies.size(); ++i) {
      CNeuron &neuron = *m_neurons[i];
      CNeuron &copy = *m_neuronCopies[i];
      RedrawForWidth(neuron, copy);
      CNeuron held(neuron);
      CopyRpropState(held, neuron);
      neuron.CopyFrom(copy);
      CopyRpropState(neuron, copy);
      copy.CopyFrom(held);
      CopyRpropState(copy, held);
      RedrawForWidth(neuron, copy);
    }
    for (size_t i = 0; i < m_groups.size() && i < m_groupCopies.size(); ++i)
      ExchangeGroup(*m_groups[i], *m_groupCopies[i]);
  }
  UpdateViews();
}

void CCmdChangeProperties::ExchangeGroup(CGroup &group, CGroup &copy) {
  RedrawGroupAreas();
  group.ClearIncomingMarks();
  group.UnregisterRelationsAtTargets();
  group.DisconnectProxyPorts();
  {
    CGroup held(group);
    group.CopyFrom(copy);
    copy.CopyFrom(held);
  }
  group.m_releasesMembers = true;
  copy.m_releasesMembers = false;
  group.TakeIncomingRelations();
  group.RegisterRelationsAtTargets(GetNet().GetGroups());
  group.ConnectProxyPorts();
  if (CGroup *owner = group.GetOwnerGroup())
    owner->ConnectProxyPorts();
  group.UpdateVisibility();
  RedrawGroupAreas();
}
