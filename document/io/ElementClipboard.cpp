//===- ElementClipboard.cpp - The document's copied net elements ----------===//

#include "document/io/ElementClipboard.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NetRecordReadState.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

#include <algorithm>
#include <unordered_set>

namespace {

/// An ordered list without repeats.
template <class T> class CUniqueList {
public:
  bool Add(T *element) {
    // Null and repeated elements are refused here, so callers can add from overlapping lists
    // without testing first.
    if (!element || !m_seen.insert(element).second)
      return false;
    m_list.push_back(element);
    return true;
  }
  bool Contains(const T *element) const { return m_seen.contains(element); }
  const std::vector<T *> &List() const { return m_list; }

private:
  // Keeps the order of first insertion, which CopySelection relies on when it addresses the
  // leading entries by index; the set beside it only answers whether an element is present.
  std::vector<T *> m_list;
  std::unordered_set<const T *> m_seen;
};

/// Whether a link end at \p neuron comes along with the copy: the neuron is
/// selected or hidden in a selected collapsed group.
bool EndComesAlong(const CNeuron *neuron, const std::unordered_set<const CGraphObj *> &neurons,
                   const std::unordered_set<const CGraphObj *> &groups) {
  if (neurons.contains(neuron))
    return true;
  const CGroup *hiding = neuron->GetCollapsedGroup();
  return hiding && groups.contains(hiding);
}

/// Whether the selected \p link is copied (see CopySelection).
bool LinkComesAlong(const CLink *link, const std::unordered_set<const CGraphObj *> &neurons,
                    const std::unordered_set<const CGraphObj *> &groups) {
  const CNeuron *source = link->m_sourceNeuron;
  const CNeuron *target = link->m_targetNeuron;
  // Both ends must come along, else the copied link would point to a neuron that is not in the
  // copy.
  if (!source || !target || !EndComesAlong(source, neurons, groups) ||
      !EndComesAlong(target, neurons, groups))
    return false;
  if (neurons.contains(source) || neurons.contains(target))
    return true;
  // Here both ends are hidden in selected collapsed groups. A link between two different groups is
  // taken; one inside a single group is left to AddHiddenLinks.
  return source->GetCollapsedGroup() != target->GetCollapsedGroup();
}

/// Appends the links of \p group's member neurons (any depth) that are
/// hidden inside a collapsed group to \p links.
void AddHiddenLinks(CGroup *group, CUniqueList<CLink> &links) {
  CGraphObjList members;
  group->CollectElements(members);
  for (CGraphObj *member : members) {
    auto *neuron = dynamic_cast<CNeuron *>(member);
    if (!neuron)
      continue;
    // A link between two members turns up once as an output and once as an input; the unique list
    // keeps it single. A link whose other end is not copied may be added too, and Resolve drops it
    // later.
    for (CLink *link : neuron->m_inputLinks)
      if (!link->IsVisible())
        links.Add(link);
    for (CLink *link : neuron->m_outputLinks)
      if (!link->IsVisible())
        links.Add(link);
  }
}

/// Binds the references of \p net's elements and makes its structure
/// invalid; links left without both ends are dropped.
void Resolve(CNeuronNet &net) {
  // References are bound first, because DropLooseLinks judges a link by its neuron pointers and
  // would otherwise remove links that are merely unbound.
  net.ResolveReferences();
  net.ResetStructure(true, true);
  DropLooseLinks(net);
}

} // namespace

//===----------------------------------------------------------------------===//
// Records
//===----------------------------------------------------------------------===//

std::vector<uint8_t> EncodeNetRecord(CNeuronNet &net) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  net.Serialize(ar);
  // The archive is closed before the data is taken so that bytes still in its buffer reach the
  // file.
  ar.Close();
  return file.TakeData();
}

// On false the net may be partly filled, so callers should read into a net they can discard, as
// CElementClipboard::Decode does.
bool DecodeNetRecord(const std::vector<uint8_t> &bytes, CNeuronNet &net) {
  const CNetRecordReadState state;
  bool whole = false;
  try {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    net.Serialize(ar);
    ar.Flush();
    // Bytes left over count as failure too: a record that ends at byte 90 of a 100-byte buffer is
    // refused. Flush comes first so that the position does not include bytes the archive has only
    // buffered.
    whole = file.GetPosition() == bytes.size();
  } catch (const CException &) {
    whole = false;
  }
  // Placed after the try block so that it runs for a complete read as well as for a caught
  // CException.
  state.Restore();
  return whole;
}

size_t DropLooseLinks(CNeuronNet &net) {
  // The loose links are collected first, because removing elements while walking the net's own
  // link list would disturb the loop.
  std::vector<CLink *> loose;
  for (CLink *link : net.GetLinks())
    if (!link->m_sourceNeuron || !link->m_targetNeuron)
      loose.push_back(link);
  for (CLink *link : loose) {
    // A loose link may still have one end; that neuron must forget the link before it is deleted,
    // or it would keep a dangling pointer.
    if (link->m_sourceNeuron)
      link->m_sourceNeuron->RemoveOutputLink(link);
    if (link->m_targetNeuron)
      link->m_targetNeuron->RemoveInputLink(link);
    if (link->GetSharedWeight())
      link->UnshareValue();
    net.RemoveElement(link);
    // A net that does not own its elements only lets go of the link; deleting it would destroy
    // another owner's object.
    if (net.OwnsElements())
      delete link;
  }
  return loose.size();
}

//===----------------------------------------------------------------------===//
// CElementClipboard
//===----------------------------------------------------------------------===//

CElementClipboard::CElementClipboard() : m_net(std::make_unique<CNeuronNet>()) {}

// Defined here, where CNeuronNet is a complete type, as std::unique_ptr needs to delete it.
CElementClipboard::~CElementClipboard() = default;

bool CElementClipboard::CopySelection(const SClipboardSelection &selection) {
  // Links alone cannot be copied, since they need neurons or groups at their ends. The previous
  // content stays.
  if (selection.neurons.empty() && selection.groups.empty())
    return false;
  const std::unordered_set<const CGraphObj *> selectedNeurons(selection.neurons.begin(),
                                                              selection.neurons.end());
  const std::unordered_set<const CGraphObj *> selectedGroups(selection.groups.begin(),
                                                             selection.groups.end());
  const std::unordered_set<const CGraphObj *> members(selection.groupMembers.begin(),
                                                      selection.groupMembers.end());
  const std::unordered_set<const CGraphObj *> subGroups(selection.subGroups.begin(),
                                                        selection.subGroups.end());

  CUniqueList<CLink> links;
  for (CLink *link : selection.links)
    if (LinkComesAlong(link, selectedNeurons, selectedGroups))
      links.Add(link);

  // Elements copied out of their owners come first in their lists.
  CUniqueList<CNeuron> neurons;
  // Neurons that come with a selected group are held back for the second loop. With neurons A, B,
  // C and group members B, D the list becomes A, C, B, D and detachedNeurons is 2.
  for (CNeuron *neuron : selection.neurons)
    if (!members.contains(neuron))
      neurons.Add(neuron);
  const size_t detachedNeurons = neurons.List().size();
  for (CNeuron *neuron : selection.groupMembers)
    neurons.Add(neuron);

  CUniqueList<CGroup> groups;
  for (CGroup *group : selection.groups)
    if (!subGroups.contains(group))
      groups.Add(group);
  const size_t detachedGroups = groups.List().size();
  // Adds the links inside collapsed groups. Members are collected at any depth, so the subgroups
  // need no call of their own.
  for (CGroup *group : selection.groups)
    AddHiddenLinks(group, links);
  for (CGroup *group : selection.subGroups)
    groups.Add(group);

  std::vector<CSharedWeight *> shared;
  std::unordered_set<int32_t> sharedIDs;
  auto addShared = [&](const CGraphObj *element) {
    CSharedWeight *weight = element->GetSharedWeight();
    // Compared by id, so a weight shared by many links or neurons enters the list once.
    if (weight && sharedIDs.insert(weight->m_id).second)
      shared.push_back(weight);
  };
  for (CLink *link : links.List())
    addShared(link);
  for (CNeuron *neuron : neurons.List())
    addShared(neuron);

  auto copy = std::make_unique<CNeuronNet>();
  copy->AddElementCopies(&neurons.List(), &links.List(), &groups.List(), &shared, false);
  // The leading copies were selected without their group, so their owner id is cleared before
  // Resolve binds the references. This relies on AddElementCopies keeping the order of the lists.
  for (size_t i = 0; i < detachedNeurons; ++i)
    copy->GetNeurons()[i]->m_ownerGroupID = 0;
  for (size_t i = 0; i < detachedGroups; ++i)
    copy->GetGroups()[i]->m_ownerGroupID = 0;
  Resolve(*copy);
  // The old content is replaced only once the new net is complete.
  m_net = std::move(copy);
  return true;
}

bool CElementClipboard::Decode(const std::vector<uint8_t> &bytes) {
  // Reading into a separate net keeps the present content when the bytes cannot be decoded.
  auto read = std::make_unique<CNeuronNet>();
  if (!DecodeNetRecord(bytes, *read))
    return false;
  read->ResetStructure(true, true);
  DropLooseLinks(*read);
  m_net = std::move(read);
  return true;
}

std::vector<uint8_t> CElementClipboard::Encode() { return EncodeNetRecord(*m_net); }

std::unique_ptr<CNeuronNet> CElementClipboard::MakeInsertNet() const {
  auto net = std::make_unique<CNeuronNet>();
  // The elements are copied again for each call, so the clipboard keeps its own and can be pasted
  // repeatedly; the caller owns the returned net.
  net->AddElementCopies(&m_net->GetNeurons(), &m_net->GetLinks(), &m_net->GetGroups(),
                        &m_net->GetSharedWeights(), false);
  Resolve(*net);
  return net;
}

bool CElementClipboard::IsEmpty() const {
  return m_net->GetNeurons().empty() && m_net->GetGroups().empty();
}

const std::vector<CNeuron *> &CElementClipboard::GetNeurons() const { return m_net->GetNeurons(); }
const std::vector<CLink *> &CElementClipboard::GetLinks() const { return m_net->GetLinks(); }
const std::vector<CGroup *> &CElementClipboard::GetGroups() const { return m_net->GetGroups(); }
const std::vector<CSharedWeight *> &CElementClipboard::GetSharedWeights() const {
  return m_net->GetSharedWeights();
}

CRect CElementClipboard::GetBoundingRect() const {
  CRect bounds;
  bool first = true;
  auto unite = [&](const CGraphObj *element) {
    if (!element->IsVisible())
      return;
    CRect area;
    element->GetRect(area);
    // The first visible element sets the bounds, so the default rectangle never takes part in the
    // union. With no visible element that default is returned.
    if (first)
      bounds = area;
    else
      bounds.UnionRect(CRect(bounds), area);
    first = false;
  };
  for (const CNeuron *neuron : m_net->GetNeurons())
    unite(neuron);
  for (const CGroup *group : m_net->GetGroups())
    unite(group);
  return bounds;
}

bool CElementClipboard::MoveNeuronsBy(CSize offset) {
  const std::vector<CNeuron *> &neurons = m_net->GetNeurons();
  for (size_t i = 0; i < neurons.size(); ++i) {
    if (neurons[i]->MoveBy(offset))
      continue;
    // Undoes the moves already made, so that either all neurons move or none of the earlier ones
    // stays displaced: a failure at index 3 moves 2, 1 and 0 back.
    while (i-- > 0)
      neurons[i]->MoveBy(CSize(-offset.cx, -offset.cy));
    return false;
  }
  // Link geometry is updated only after every neuron has moved, since a link depends on the
  // positions of both its ends.
  for (CNeuron *neuron : neurons)
    neuron->UpdateLinkGeometry();
  return true;
}
