//===- NeuronNet.cpp - The net container ----------------------------------===//
//
// Construction and destruction, emptying, copying, filing and removing
// elements, resolving references by ID, preparing a merge, the errors and the
// shotgun perturbation. The record, the
// analysis and the think step have their own source files.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"

#include "core/BatchMarks.h"
#include "core/BuildProgress.h"
#include "core/FastLayerPlan.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "core/SharedWeight.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "platform/HugePageAllocator.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

KV_IMPLEMENT_SERIAL(CNeuronNet, CObject, VERSIONABLE_SCHEMA | kCurrentFileVersion)

SShotgunSettings g_shotgunSettings;

namespace {
/// The element stamp handed out last (CNeuronNet::GetElementStamp).
std::atomic<uint64_t> g_lastElementStamp{0};

/// Removes \p element from \p list and returns its predecessor (null at the
/// head) through \p predecessor; false when it is not listed.
template <class T>
bool TakeOut(std::vector<T *> &list, const CGraphObj *element, CGraphObj *&predecessor) {
  // From the back: an undo takes the elements it added out last first.
  auto last = std::find(list.rbegin(), list.rend(), element);
  if (last == list.rend())
    return false;
  auto found = std::next(last).base();
  predecessor = found == list.begin() ? nullptr : *(found - 1);
  list.erase(found);
  return true;
}

/// Inserts \p element into \p list after its remembered predecessor: at the
/// head without one, at the tail when the predecessor is no longer listed.
template <class T> void InsertAfterPredecessor(std::vector<T *> &list, T *element) {
  CGraphObj *predecessor = element->GetListPredecessor();
  if (!predecessor) {
    list.insert(list.begin(), element);
    return;
  }
  // From the back: a redo puts its elements back first first, each after
  // the one it put back before.
  auto found = std::find(list.rbegin(), list.rend(), predecessor);
  if (found == list.rend())
    list.push_back(element);
  else
    list.insert(found.base(), element);
}

/// What a neuron taken out of \p net leaves behind: its membership, its
/// publication and its WebLink publisher.
void LeaveNet(CNeuron *neuron, const CNeuronNet *net) {
  auto &nets = neuron->m_memberNets;
  nets.erase(std::remove(nets.begin(), nets.end(), net), nets.end());
  if (neuron->m_homeNet == net)
    neuron->m_homeNet = nullptr;
  neuron->SetPublished(false);
  neuron->m_extNeuronPublisher.reset();
}

/// What a group taken out of its net leaves behind: its relations' marks at
/// their targets and its relations' sub-nets, which keep no neurons (the net
/// no longer tells them when those go).
void LeaveNet(CGroup *group) {
  group->UnregisterRelationsAtTargets();
  group->ClearIncomingMarks();
  for (CRelation *relation : group->GetRelations())
    relation->ReleaseSubNet();
}

/// Takes every marked element out of \p list in one pass, in list order,
/// appending it to \p taken (when given) and returning how many went; each
/// remembers the element before it (null at the head) as its predecessor,
/// as when they are taken out one at a time from the last.
template <class T> size_t TakeOutMarked(std::vector<T *> &list, std::vector<T *> *taken) {
  CGraphObj *previous = nullptr;
  auto out = list.begin();
  size_t count = 0;
  for (T *element : list) {
    if (element->IsBatchMarked()) {
      element->SetListPredecessor(previous);
      ++count;
      if (taken)
        taken->push_back(element);
    } else {
      *out++ = element;
    }
    previous = element;
  }
  list.erase(out, list.end());
  return count;
}

/// The runs of a batch to put back after each predecessor, in their order:
/// an open-addressing table from the predecessor's address (never read: a
/// predecessor may be gone) to a chain of the runs that follow it.
class CFollowerTable {
public:
  static constexpr uint32_t kNone = uint32_t(-1);

  /// Indexes the runs starting at \p heads (indices into the batch, in
  /// order), whose predecessors are \p predecessors (by batch index).
  CFollowerTable(const CHugePageVector<const CGraphObj *> &predecessors,
                 const CHugePageVector<uint32_t> &heads)
      : m_next(predecessors.size(), kNone) {
    while ((size_t(1) << (64 - m_shift)) < 2 * heads.size())
      --m_shift;
    m_slots.assign(size_t(1) << (64 - m_shift), SSlot{});
    for (uint32_t head : heads) {
      SSlot &slot = Find(predecessors[head]);
      if (slot.first == kNone) {
        slot.key = predecessors[head];
        slot.first = head;
      } else {
        m_next[slot.last] = head;
      }
      slot.last = head;
    }
  }

  /// Whether runs follow \p predecessor.
  bool Has(const CGraphObj *predecessor) { return Find(predecessor).first != kNone; }
  /// The head of the first run after \p predecessor (kNone for none, or
  /// when they were taken already); they count as taken from then on.
  uint32_t Take(const CGraphObj *predecessor) {
    SSlot &slot = Find(predecessor);
    if (slot.first == kNone || slot.last == kNone)
      return kNone;
    slot.last = kNone; // taken
    return slot.first;
  }
  /// The head of the run after the run of \p head with the same predecessor.
  uint32_t Next(uint32_t head) const { return m_next[head]; }

private:
  struct SSlot {
    const CGraphObj *key = nullptr;
    uint32_t first = kNone;
    uint32_t last = kNone;
  };

  /// The slot of \p key, or the empty slot where it would go (Fibonacci
  /// hashing: the high bits of the product).
  SSlot &Find(const CGraphObj *key) {
    const size_t mask = m_slots.size() - 1;
    size_t at =
        size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    while (m_slots[at].first != kNone && m_slots[at].key != key)
      at = (at + 1) & mask;
    return m_slots[at];
  }

  /// 64 - log2 of the number of slots.
  int m_shift = 60;
  CHugePageVector<SSlot> m_slots;
  CHugePageVector<uint32_t> m_next;
};

/// Puts \p back into \p list in one pass, each right after its remembered
/// predecessor (see CNeuronNet::RestoreElements).
///
/// A batch taken out in list order falls into runs: elements that follow
/// the element before them in the batch. When no other element follows an
/// element inside a run, each run goes back as a whole and only the runs'
/// heads are looked up; otherwise every element is a run of its own.
template <class T>
void PutBackAfterPredecessors(std::vector<T *> &list, std::span<T *const> back) {
  if (back.empty())
    return;
  CHugePageVector<const CGraphObj *> predecessors;
  predecessors.reserve(back.size());
  for (T *element : back)
    predecessors.push_back(element->GetListPredecessor());
  auto chained = [&](size_t i) { return i > 0 && predecessors[i] == back[i - 1]; };
  CHugePageVector<uint32_t> heads;
  for (uint32_t i = 0; i < back.size(); ++i)
    if (!chained(i))
      heads.push_back(i);
  auto table = std::make_unique<CFollowerTable>(predecessors, heads);
  bool runs = heads.size() < back.size();
  for (size_t i = 1; runs && i < back.size(); ++i)
    runs = !(chained(i) && table->Has(back[i - 1]));
  if (!runs && heads.size() < back.size()) {
    heads.resize(back.size());
    for (uint32_t i = 0; i < back.size(); ++i)
      heads[i] = i;
    table = std::make_unique<CFollowerTable>(predecessors, heads);
  }
  // The end of the run of each head.
  auto runEnd = [&](uint32_t head) {
    uint32_t end = head + 1;
    while (runs && end < back.size() && chained(end))
      ++end;
    return end;
  };
  CHugePageVector<T *> merged;
  merged.reserve(list.size() + back.size());
  std::vector<uint32_t> pending; // heads of runs, the next on top
  std::vector<uint32_t> taken;
  auto push = [&](const CGraphObj *predecessor) {
    taken.clear();
    for (uint32_t head = table->Take(predecessor); head != CFollowerTable::kNone;
         head = table->Next(head))
      taken.push_back(head);
    pending.insert(pending.end(), taken.rbegin(), taken.rend());
  };
  // Emits \p element (when given), then (depth first) everything that
  // follows it or \p predecessor.
  auto emitWithFollowers = [&](T *element, const CGraphObj *predecessor) {
    if (element)
      merged.push_back(element);
    push(element ? element : predecessor);
    while (!pending.empty()) {
      const uint32_t head = pending.back();
      pending.pop_back();
      const uint32_t end = runEnd(head);
      merged.insert(merged.end(), back.begin() + head, back.begin() + end);
      push(back[end - 1]);
    }
  };
  emitWithFollowers(nullptr, nullptr);
  for (T *element : list)
    emitWithFollowers(element, element);
  // Predecessors no longer listed: those elements go to the tail, in order.
  for (uint32_t head : heads)
    emitWithFollowers(nullptr, predecessors[head]);
  // Into the list's own memory, which usually holds the batch from before.
  list.assign(merged.begin(), merged.end());
}

/// Finds elements by ID the way the reference resolution searches: starting
/// at the element the previous search found and wrapping around once. When
/// the neighbourhood search does not find the ID quickly, a map from ID to
/// the first element of that ID answers, so that lists in any order resolve
/// in linear time.
template <class T> class CIDSearch {
public:
  explicit CIDSearch(const std::vector<T *> &list) : m_list(list) {}

  /// The element of ID \p id, or null.
  T *Find(int32_t id) {
    const size_t n = m_list.size();
    if (n == 0)
      return nullptr;
    // The next few elements after the previous match (lists whose order
    // matches are resolved here).
    constexpr size_t kNearSteps = 4;
    for (size_t step = 0; step < std::min(n, kNearSteps); ++step) {
      size_t index = (m_next + step) % n;
      if (m_list[index]->GetID() == id)
        return Found(index);
    }
    if (n <= kNearSteps)
      return nullptr;
    if (m_index.empty())
      for (size_t i = n; i-- > 0;)
        m_index[m_list[i]->GetID()] = i; // the first of equal IDs wins
    auto found = m_index.find(id);
    return found == m_index.end() ? nullptr : Found(found->second);
  }

private:
  T *Found(size_t index) {
    m_next = index;
    return m_list[index];
  }

  const std::vector<T *> &m_list;
  size_t m_next = 0;
  std::unordered_map<int32_t, size_t> m_index;
};

/// Binds \p element to the shared weight \p shared (leaving the one it used
/// before).
void BindShared(CGraphObj *element, CSharedWeight *shared) { shared->AddSharer(element); }
} // namespace

LayerIndex ProcessingLayer(const CNeuron *neuron) {
  if (neuron->m_neuronType == NT_INPUT)
    return LI_INPUT;
  if (neuron->m_neuronType == NT_OUTPUT)
    return LI_OUTPUT;
  return neuron->m_layerIndex;
}

//===----------------------------------------------------------------------===//
// Construction, emptying and copying
//===----------------------------------------------------------------------===//

CNeuronNet::CNeuronNet() { NoteElementChange(); }

void CNeuronNet::NoteElementChange() {
  m_elementStamp = g_lastElementStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

CNeuronNet::~CNeuronNet() {
  UnregisterFromNeurons();
  if (m_ownsElements)
    DeleteContents();
  else
    CNeuronNet::ResetStructure(false, false);
}

void CNeuronNet::UnregisterFromNeurons() {
  for (CNeuron *neuron : m_neurons) {
    auto &nets = neuron->m_memberNets;
    nets.erase(std::remove(nets.begin(), nets.end(), this), nets.end());
    if (neuron->m_homeNet == this)
      neuron->m_homeNet = nullptr;
  }
}

void CNeuronNet::RegisterInNeurons() {
  for (CNeuron *neuron : m_neurons) {
    neuron->m_homeNet = this;
    auto &nets = neuron->m_memberNets;
    if (std::find(nets.begin(), nets.end(), this) == nets.end())
      nets.push_back(this);
  }
}

void CNeuronNet::DeleteElements() {
  DropFastPlan(!m_ownsElements); // owned links are about to go
  if (m_ownsElements) {
    // Groups first: they release their members and ports while the neurons
    // still exist.
    for (CGroup *group : m_groups)
      delete group;
    for (CLink *link : m_links)
      delete link;
    for (CNeuron *neuron : m_neurons)
      delete neuron;
    for (CSharedWeight *shared : m_sharedWeights)
      delete shared;
  }
  m_groups.clear();
  m_links.clear();
  m_neurons.clear();
  m_sharedWeights.clear();
  m_sharesLinks = false;
  NoteElementChange();
}

void CNeuronNet::ResetAfterEmptying() {
  ResetStructure(true, true);
  m_activeLesson = nullptr;
  {
    std::lock_guard guard(m_lock);
    m_netError = -1.0;
    m_trainError = -1.0;
  }
  m_highestID = 0;
  m_thinkStepCount.store(0, std::memory_order_relaxed);
  m_winner = nullptr;
}

void CNeuronNet::DeleteContents() {
  // The WebLink state bound to the elements: destroying a neuron's
  // publishers takes them out of the publisher table and every client.
  if (m_ownsElements) {
    for (CNeuron *neuron : m_neurons) {
      neuron->m_neuronPublisher.reset();
      neuron->m_extNeuronPublisher.reset();
    }
  }
  m_publishedList.clear();
  m_externalList.clear();
  UnregisterFromNeurons();
  DeleteElements();
  ResetAfterEmptying();
}

void CNeuronNet::CopyFrom(CNeuronNet &source, bool resolve) {
  if (&source == this)
    return;
  source.SyncLinkStates(); // the copies take the links' transport state
  UnregisterFromNeurons();
  DeleteElements();
  ResetAfterEmptying();
  AddElementCopies(&source.m_neurons, &source.m_links, &source.m_groups,
                   &source.m_sharedWeights, resolve);
  m_name = source.m_name;
  m_comment = source.m_comment;
  m_displayFlags = source.m_displayFlags;
  double netError = source.GetNetError();
  double trainError = source.GetTrainError();
  SetNetError(netError);
  SetTrainError(trainError);
}

namespace {
/// Fills \p to with the copies (by \p copyOf) of the neurons of \p from, in
/// order, and takes over its SOFTMAX state.
template <class CopyOf>
void CopyLayerList(const CNeuronLayer &from, CNeuronLayer &to, const CopyOf &copyOf) {
  for (const CObject *element : from)
    to.AddTail(copyOf(static_cast<const CNeuron *>(element)));
  to.m_hasSoftmax = from.m_hasSoftmax;
  to.m_activationSum = from.m_activationSum;
  to.m_softmaxSum = from.m_softmaxSum;
}
} // namespace

bool CNeuronNet::CopySharingLinks(CNeuronNet &source) {
  if (&source == this || !m_ownsElements || !m_neurons.empty() || !m_links.empty() ||
      source.m_sharesLinks || IsSubNet() || source.IsSubNet() || !source.m_structureValid ||
      !source.m_sharedWeights.empty() || !source.m_publishedList.empty() ||
      !source.m_externalList.empty())
    return false;
  CFastLayerPlan *plan = source.PrepareFastPlan();
  if (!plan || !plan->IsSelfContained(source, source.m_links.size()))
    return false;

  // The neurons, each listing the source's links.
  std::unordered_map<const CNeuron *, CNeuron *> copies;
  copies.reserve(source.m_neurons.size());
  m_neurons.reserve(source.m_neurons.size());
  for (const CNeuron *neuron : source.m_neurons) {
    m_neurons.push_back(nullptr);
    CNeuron *copy = m_neurons.back() = new CNeuron(*neuron);
    copy->m_inputLinks = neuron->m_inputLinks;
    copy->m_outputLinks = neuron->m_outputLinks;
    copy->m_teachExcluded = neuron->m_teachExcluded;
    copy->m_fullyLocked = neuron->m_fullyLocked;
    copies.emplace(neuron, copy);
    RaiseHighestID(copy->m_id);
  }
  NoteElementChange();
  auto copyOf = [&copies](const CNeuron *neuron) -> CNeuron * {
    auto it = copies.find(neuron);
    return it != copies.end() ? it->second : nullptr;
  };

  // The source's analysis over the copies.
  CopyLayerList(source.m_inputLayer, m_inputLayer, copyOf);
  CopyLayerList(source.m_outputLayer, m_outputLayer, copyOf);
  CopyLayerList(source.m_contextList, m_contextList, copyOf);
  CopyLayerList(source.m_loopBackSources, m_loopBackSources, copyOf);
  CopyLayerList(source.m_isolatedList, m_isolatedList, copyOf);
  for (const auto &hidden : source.m_hiddenLayers) {
    m_hiddenLayers.push_back(std::make_unique<CNeuronLayer>());
    CopyLayerList(*hidden, *m_hiddenLayers.back(), copyOf);
  }
  m_layerProps = source.m_layerProps;
  m_layerPropsValid = source.m_layerPropsValid;
  m_structureFlags = source.m_structureFlags;
  m_loopBackLinkCount = source.m_loopBackLinkCount;
  m_teachPrepared = source.m_teachPrepared;
  m_structureValid = true;
  RegisterInNeurons();
  UpdateLayerSnapshots();

  m_fastPlan = plan->CopyForLinkSharingNet(GetPlanLists(), copyOf);
  if (!m_fastPlan) {
    DeleteContents();
    return false;
  }
  m_sharesLinks = true;
  m_linkStateDeferral = FD_ALL;
  m_name = source.m_name;
  m_comment = source.m_comment;
  m_displayFlags = source.m_displayFlags;
  SetNetError(source.GetNetError());
  SetTrainError(source.GetTrainError());
  return true;
}

void CNeuronNet::AddElementCopies(const std::vector<CNeuron *> *neurons,
                                  const std::vector<CLink *> *links,
                                  const std::vector<CGroup *> *groups,
                                  const std::vector<CSharedWeight *> *sharedWeights,
                                  bool resolve) {
  if (neurons) {
    m_neurons.reserve(m_neurons.size() + neurons->size());
    for (const CNeuron *neuron : *neurons) {
      m_neurons.push_back(new CNeuron(*neuron));
      RaiseHighestID(m_neurons.back()->m_id);
    }
  }
  if (sharedWeights) {
    for (const CSharedWeight *shared : *sharedWeights) {
      m_sharedWeights.push_back(new CSharedWeight(*shared));
      RaiseHighestID(m_sharedWeights.back()->m_id);
    }
  }
  if (links) {
    m_links.reserve(m_links.size() + links->size());
    for (const CLink *link : *links)
      m_links.push_back(new CLink(*link));
  }
  if (groups) {
    for (const CGroup *group : *groups) {
      m_groups.push_back(new CGroup(*group));
      RaiseHighestID(m_groups.back()->m_id);
    }
  }
  NoteElementChange();
  if (!resolve)
    return;
  ResolveReferences();
  ResetStructure(true, true);
}

//===----------------------------------------------------------------------===//
// Elements
//===----------------------------------------------------------------------===//

bool CNeuronNet::AddElement(CGraphObj *element, bool restorePosition) {
  if (!element)
    return false;
  if (element->IsKindOf(KV_RUNTIME_CLASS(CNeuron))) {
    auto *neuron = static_cast<CNeuron *>(element);
    if (restorePosition) {
      InsertAfterPredecessor(m_neurons, neuron);
    } else {
      RaiseHighestID(neuron->m_id);
      m_neurons.push_back(neuron);
    }
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CSharedWeight))) {
    auto *shared = static_cast<CSharedWeight *>(element);
    if (restorePosition) {
      InsertAfterPredecessor(m_sharedWeights, shared);
    } else {
      RaiseHighestID(shared->m_id);
      m_sharedWeights.push_back(shared);
    }
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CLink))) {
    auto *link = static_cast<CLink *>(element);
    if (restorePosition)
      InsertAfterPredecessor(m_links, link);
    else
      m_links.push_back(link);
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CGroup))) {
    auto *group = static_cast<CGroup *>(element);
    if (restorePosition) {
      InsertAfterPredecessor(m_groups, group);
    } else {
      RaiseHighestID(group->m_id);
      m_groups.push_back(group);
    }
    // The relations between the group and the net's other groups come into
    // use, in both directions.
    group->RegisterRelationsAtTargets(m_groups);
    group->TakeIncomingRelations();
    for (CGroup *other : m_groups)
      for (CRelation *relation : other->GetRelations())
        if (relation->m_targetGroup == group)
          group->AddIncomingRelation(relation);
  } else {
    return false;
  }
  NoteElementChange();
  if (m_structureValid)
    ResetStructure(true, true);
  m_winner = nullptr;
  return true;
}

void CNeuronNet::RemoveElement(CGraphObj *element) {
  if (!element)
    return;
  CGraphObj *predecessor = nullptr;
  if (element->IsKindOf(KV_RUNTIME_CLASS(CNeuron))) {
    auto *neuron = static_cast<CNeuron *>(element);
    if (!TakeOut(m_neurons, neuron, predecessor))
      return;
    LeaveNet(neuron, this);
    m_publishedList.erase(std::remove(m_publishedList.begin(), m_publishedList.end(), neuron),
                          m_publishedList.end());
    m_externalList.erase(std::remove(m_externalList.begin(), m_externalList.end(), neuron),
                         m_externalList.end());
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CGroup))) {
    auto *group = static_cast<CGroup *>(element);
    if (!TakeOut(m_groups, group, predecessor))
      return;
    LeaveNet(group);
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CSharedWeight))) {
    if (!TakeOut(m_sharedWeights, element, predecessor))
      return;
  } else if (element->IsKindOf(KV_RUNTIME_CLASS(CLink))) {
    if (!TakeOut(m_links, element, predecessor))
      return;
  } else {
    return;
  }
  element->SetListPredecessor(predecessor);
  NoteElementChange();
  // Relations: the element leaves every relation's sub-net.
  for (CGroup *group : m_groups)
    for (CRelation *relation : group->GetRelations())
      relation->GetSubNet().RemoveElement(element);
  m_winner = nullptr;
  if (m_structureValid)
    ResetStructure(true, true);
}

void CNeuronNet::RemoveElements(const CGraphObjList &elements) {
  if (elements.empty())
    return;
  const CBatchMarks marks(elements);
  RemoveBatchMarked();
}

void CNeuronNet::RemoveBatchMarked() {
  std::vector<CNeuron *> neurons;
  std::vector<CGroup *> groups;
  TakeOutMarked(m_neurons, &neurons);
  TakeOutMarked(m_groups, &groups);
  const size_t others = TakeOutMarked<CSharedWeight>(m_sharedWeights, nullptr) +
                        TakeOutMarked<CLink>(m_links, nullptr);
  if (neurons.empty() && groups.empty() && others == 0)
    return;
  NoteElementChange();
  for (CNeuron *neuron : neurons)
    LeaveNet(neuron, this);
  if (!neurons.empty()) {
    auto marked = [](const CNeuron *neuron) { return neuron->IsBatchMarked(); };
    std::erase_if(m_publishedList, marked);
    std::erase_if(m_externalList, marked);
  }
  for (CGroup *group : groups)
    LeaveNet(group);
  // Relations: the elements leave every relation's sub-net.
  for (CGroup *group : m_groups)
    for (CRelation *relation : group->GetRelations())
      relation->GetSubNet().RemoveBatchMarked();
  m_winner = nullptr;
  if (m_structureValid)
    ResetStructure(true, true);
}

void CNeuronNet::RestoreElements(const CGraphObjList &elements) {
  std::vector<CNeuron *> neurons;
  std::vector<CGroup *> groups;
  std::vector<CSharedWeight *> sharedWeights;
  // Links make up most of a big batch: one allocation instead of a copy at
  // every doubling.
  CHugePageVector<CLink *> links;
  links.reserve(elements.size());
  for (CGraphObj *element : elements) {
    if (!element)
      continue;
    if (element->IsKindOf(KV_RUNTIME_CLASS(CNeuron)))
      neurons.push_back(static_cast<CNeuron *>(element));
    else if (element->IsKindOf(KV_RUNTIME_CLASS(CSharedWeight)))
      sharedWeights.push_back(static_cast<CSharedWeight *>(element));
    else if (element->IsKindOf(KV_RUNTIME_CLASS(CLink)))
      links.push_back(static_cast<CLink *>(element));
    else if (element->IsKindOf(KV_RUNTIME_CLASS(CGroup)))
      groups.push_back(static_cast<CGroup *>(element));
  }
  RestoreBatch(neurons, sharedWeights, links, groups);
}

void CNeuronNet::RestoreLinks(const std::vector<CLink *> &links) {
  RestoreBatch({}, {}, links, {});
}

void CNeuronNet::RestoreBatch(std::span<CNeuron *const> neurons,
                              std::span<CSharedWeight *const> sharedWeights,
                              std::span<CLink *const> links, std::span<CGroup *const> groups) {
  if (neurons.empty() && groups.empty() && sharedWeights.empty() && links.empty())
    return;
  NoteElementChange();
  PutBackAfterPredecessors(m_neurons, neurons);
  PutBackAfterPredecessors(m_sharedWeights, sharedWeights);
  PutBackAfterPredecessors(m_links, links);
  PutBackAfterPredecessors(m_groups, groups);
  for (CGroup *group : groups) {
    group->RegisterRelationsAtTargets(m_groups);
    group->TakeIncomingRelations();
    for (CGroup *other : m_groups)
      for (CRelation *relation : other->GetRelations())
        if (relation->m_targetGroup == group)
          group->AddIncomingRelation(relation);
  }
  if (m_structureValid)
    ResetStructure(true, true);
  m_winner = nullptr;
}

bool CNeuronNet::HasInputLinks(const CNeuron *neuron) const {
  return !neuron->m_inputLinks.empty();
}

bool CNeuronNet::HasOutputLinks(const CNeuron *neuron) const {
  return !neuron->m_outputLinks.empty();
}

//===----------------------------------------------------------------------===//
// Resolving references
//===----------------------------------------------------------------------===//

namespace {
/// Makes \p member a member of \p owner (owner group, owner's member list,
/// the owner releases its members).
void BindMember(CGraphObj *member, CGroup *owner) {
  member->SetOwnerGroup(owner);
  owner->m_members.push_back(member);
  owner->m_releasesMembers = true;
}

/// Binds one end of \p link to \p neuron: \p asSource the source end (the
/// link joins the neuron's output links), else the target end.
void BindLinkEnd(CLink *link, CNeuron *neuron, bool asSource) {
  CNeuron *&end = asSource ? link->m_sourceNeuron : link->m_targetNeuron;
  std::vector<CLink *> &list = asSource ? neuron->m_outputLinks : neuron->m_inputLinks;
  // A link that was bound to another neuron before leaves its list there.
  if (end && end != neuron) {
    auto &old = asSource ? end->m_outputLinks : end->m_inputLinks;
    old.erase(std::remove(old.begin(), old.end(), link), old.end());
  }
  // A link already bound to this neuron is in its list already.
  bool listed = end == neuron && std::find(list.begin(), list.end(), link) != list.end();
  end = neuron;
  if (asSource) {
    link->m_sourceID = neuron->m_id;
    link->SetLooseStart(CPoint());
  } else {
    link->m_targetID = neuron->m_id;
    link->SetLooseEnd(CPoint());
  }
  link->m_endWidth = neuron->m_width;
  link->UpdateBackwardFlag();
  if (!listed)
    list.push_back(link);
}
} // namespace

void CNeuronNet::ResolveReferences() {
  CBuildProgress silent;
  ResolveReferences(silent);
}

void CNeuronNet::ResolveReferences(CBuildProgress &progress) {
  // 1-3: group nesting and membership.
  for (CGroup *group : m_groups)
    group->m_members.clear();
  CIDSearch<CGroup> groupSearch(m_groups);
  for (CGroup *group : m_groups) {
    if (group->m_ownerGroupID == 0)
      continue;
    CGroup *owner = groupSearch.Find(group->m_ownerGroupID);
    if (owner && owner != group)
      BindMember(group, owner);
    else
      group->SetOwnerGroup(nullptr);
  }
  // A damaged record may nest groups in a circle; the group that closes a
  // circle is left without an owner.
  for (CGroup *group : m_groups) {
    CGroup *owner = group->m_ownerGroup;
    for (size_t steps = 0; owner && owner != group && steps < m_groups.size(); ++steps)
      owner = owner->m_ownerGroup;
    if (owner == group)
      group->SetOwnerGroup(nullptr);
  }
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_ownerGroupID == 0)
      continue;
    if (CGroup *owner = groupSearch.Find(neuron->m_ownerGroupID))
      BindMember(neuron, owner);
    else
      neuron->SetOwnerGroup(nullptr);
  }

  // 4: proxy ports, visibility and IDs of the groups.
  for (CGroup *group : m_groups) {
    group->ConnectProxyPorts();
    group->UpdateVisibility();
    RaiseHighestID(group->m_id);
  }

  // 5: the neurons; input neurons are locked with threshold 0.
  for (CNeuron *neuron : m_neurons) {
    neuron->UpdateVisibility();
    RaiseHighestID(neuron->m_id);
    if (neuron->m_neuronType != NT_INPUT)
      continue;
    neuron->m_locked = true;
    if (neuron->GetSharedWeight())
      neuron->GetSharedWeight()->m_sharedValue = 0.0;
    else
      neuron->m_actThres = 0.0;
  }

  // 6-7: shared weights.
  if (!m_sharedWeights.empty()) {
    CIDSearch<CSharedWeight> sharedSearch(m_sharedWeights);
    for (CNeuron *neuron : m_neurons)
      if (neuron->m_sharedWeightID != 0)
        if (CSharedWeight *shared = sharedSearch.Find(neuron->m_sharedWeightID))
          BindShared(neuron, shared);
    for (CLink *link : m_links)
      if (link->m_sharedWeightID != 0)
        if (CSharedWeight *shared = sharedSearch.Find(link->m_sharedWeightID))
          BindShared(link, shared);
  }
  for (CSharedWeight *shared : m_sharedWeights)
    RaiseHighestID(shared->m_id);

  // 8: link ends. An input neuron never becomes a link's target. The
  // neurons' link lists are sized first: a large net's lists then hold no
  // spare room (a list that grows by doubling holds up to twice its links).
  if (!m_neurons.empty() && !m_links.empty()) {
    CIDSearch<CNeuron> sourceSearch(m_neurons);
    CIDSearch<CNeuron> targetSearch(m_neurons);
    std::unordered_map<CNeuron *, std::pair<size_t, size_t>> added; // outputs, inputs
    progress.BeginPart(CBuildProgress::kLinksCounted, m_links.size());
    for (CLink *link : m_links) {
      if (CNeuron *source = sourceSearch.Find(link->m_sourceID))
        ++added[source].first;
      CNeuron *target = targetSearch.Find(link->m_targetID);
      if (target && target->m_neuronType != NT_INPUT)
        ++added[target].second;
      progress.Step();
    }
    progress.BeginPart(CBuildProgress::kLinkListsSized, added.size());
    for (auto &[neuron, counts] : added) {
      neuron->m_outputLinks.reserve(neuron->m_outputLinks.size() + counts.first);
      neuron->m_inputLinks.reserve(neuron->m_inputLinks.size() + counts.second);
      progress.Step();
    }
    progress.BeginPart(CBuildProgress::kLinksBound, m_links.size());
    for (CLink *link : m_links) {
      if (CNeuron *source = sourceSearch.Find(link->m_sourceID))
        BindLinkEnd(link, source, true);
      CNeuron *target = targetSearch.Find(link->m_targetID);
      if (target && target->m_neuronType != NT_INPUT)
        BindLinkEnd(link, target, false);
      progress.Step();
    }
  }
  progress.Reach(CBuildProgress::kLinksBound);

  // 9: relations.
  for (CGroup *group : m_groups) {
    for (CRelation *relation : group->GetRelations()) {
      relation->m_sourceGroup = group;
      relation->m_sourceGroupID = group->m_id;
    }
  }
  for (CGroup *group : m_groups) {
    for (CRelation *relation : group->GetRelations()) {
      // A copied relation still names the target group of its source net.
      CGroup *target = groupSearch.Find(relation->m_targetGroupID);
      if (relation->m_targetGroup != target) {
        if (relation->m_targetGroup && relation->m_registered &&
            std::find(m_groups.begin(), m_groups.end(), relation->m_targetGroup) != m_groups.end())
          relation->m_targetGroup->RemoveIncomingRelation(relation);
        relation->m_targetGroup = nullptr;
        relation->m_registered = false;
      }
      if (target)
        target->AddIncomingRelation(relation);
    }
  }

  // 10: groups left without members go.
  std::vector<CGroup *> empty;
  for (CGroup *group : m_groups)
    if (group->GetMemberCount() == 0)
      empty.push_back(group);
  for (CGroup *group : empty) {
    RemoveElement(group);
    if (m_ownsElements)
      delete group;
  }
}

//===----------------------------------------------------------------------===//
// Merging
//===----------------------------------------------------------------------===//

void CNeuronNet::PrepareMerge(CNeuronNet &other, bool placeRight, bool keepNames) {
  if (other.m_neurons.empty() && other.m_groups.empty() && other.m_sharedWeights.empty())
    return;

  // 1: placement.
  bool place = false;
  CSize offset;
  if (placeRight) {
    CRect mine;
    CNetCanvas(*this).GetBoundingRect(mine);
    if (!mine.IsRectEmpty()) {
      CRect theirs;
      CNetCanvas(other).GetBoundingRect(theirs);
      constexpr int kGap = 45;
      int dx = mine.right - theirs.left + kGap;
      if (theirs.right + dx > CNeuron::kCanvasMax - kGap)
        dx = CNeuron::kCanvasMax - kGap - theirs.right;
      offset = CSize(dx, mine.top - theirs.top);
      place = true;
    }
  }

  // 2: fresh IDs above this net's highest.
  int32_t next = m_highestID;
  for (CNeuron *neuron : other.m_neurons)
    neuron->SetID(uint32_t(++next), keepNames);
  for (CGroup *group : other.m_groups)
    group->SetID(++next, keepNames);
  for (CSharedWeight *shared : other.m_sharedWeights)
    shared->m_id = ++next;
  other.m_highestID = std::max(other.m_highestID, next);

  // 3: neurons.
  for (CNeuron *neuron : other.m_neurons) {
    if (neuron->m_inputProxyPort)
      neuron->m_inputProxyPort->m_targetID = neuron->m_id;
    if (neuron->m_outputProxyPort)
      neuron->m_outputProxyPort->m_targetID = neuron->m_id;
    if (place)
      neuron->MoveBy(offset);
    if (neuron->m_weblinkMode == 2) {
      neuron->m_remoteNeuronName = neuron->m_name;
      neuron->m_remoteNeuronID = neuron->m_id;
    }
    for (CLink *link : neuron->m_inputLinks) {
      link->m_targetNeuron = neuron;
      link->m_targetID = neuron->m_id;
      link->m_endWidth = neuron->m_width;
    }
    for (CLink *link : neuron->m_outputLinks) {
      link->m_sourceNeuron = neuron;
      link->m_sourceID = neuron->m_id;
      link->m_endWidth = neuron->m_width;
    }
  }

  // 4: groups.
  for (CGroup *group : other.m_groups) {
    for (CProxyPort *port : group->GetProxyPorts())
      if (port->m_outerPort)
        port->m_outerPort->m_targetID = group->m_id;
    if (place)
      group->MoveBy(offset);
    for (CGraphObj *member : group->m_members)
      member->SetOwnerGroup(group);
    for (CRelation *relation : group->GetRelations())
      relation->m_sourceGroupID = group->m_id;
    for (CRelation *relation : group->GetIncomingRelations())
      relation->m_targetGroupID = group->m_id;
    group->ConnectProxyPorts();
  }

  // 5: shared weights.
  for (CSharedWeight *shared : other.m_sharedWeights) {
    std::vector<CGraphObj *> sharers = shared->GetSharers();
    for (CGraphObj *sharer : sharers)
      shared->AddSharer(sharer);
  }
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

void CNeuronNet::SetNetError(double value) {
  std::lock_guard guard(m_lock);
  m_netError = value;
}

void CNeuronNet::SetTrainError(double value) {
  std::lock_guard guard(m_lock);
  m_trainError = value;
}

double CNeuronNet::GetNetError() {
  std::lock_guard guard(m_lock);
  return m_netError;
}

double CNeuronNet::GetTrainError() {
  std::lock_guard guard(m_lock);
  return m_trainError;
}

void CNeuronNet::SetRandomizeRequest(bool request) { m_randomizeRequest = request; }

double CNeuronNet::CalcShotgunDelta(double value) const {
  const SShotgunSettings &s = g_shotgunSettings;
  if (s.type == SHOTGUN_ABSOLUTE) {
    if (s.distribution == SHOTGUN_DISTRIBUTE_HOMOGENEOUS)
      return s.absoluteRange * (2.0 * UniformRandom() - 1.0);
    if (s.distribution == SHOTGUN_DISTRIBUTE_GAUSS)
      return GaussRandom(s.absoluteSigma, s.absoluteMean);
  } else if (s.type == SHOTGUN_PERCENTAGED) {
    if (s.distribution == SHOTGUN_DISTRIBUTE_HOMOGENEOUS)
      return (2.0 * UniformRandom() - 1.0) * value * s.percentageRange * 0.01;
    if (s.distribution == SHOTGUN_DISTRIBUTE_GAUSS)
      return GaussRandom(s.percentageSigma, s.percentageMean) * value * 0.01;
  }
  return 0.0;
}
