//===- NetAnalysis.cpp - Layers and the structure analysis ----------------===//
//
// The analysis sorts the neurons into the processing order: the input layer,
// the context list, hidden layers 0, 1, ... in order of depth, the output
// layer and the isolated list. Cycles are broken by moving one neuron of the
// cycle into the context list (it then delivers the previous step's value).
// Afterwards context neurons that can be computed in a hidden layer without
// a loop are moved there, every link is classified as forward or loop-back,
// and the per-layer properties and per-neuron teach flags are set.
//
// Every loop below removes at least one neuron from the work list per round
// or ends, so the analysis ends on every net, cycles and all.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"

#include "core/BuildProgress.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"

#include "lessons/Lesson.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {
bool IsUnassigned(const CNeuron *neuron) { return neuron->m_layerIndex == LI_NOT_ASSIGNED; }

/// Every relation's sub-net drops its layers: they are built on the layers
/// of the net, which are being dropped.
void ResetRelationSubNets(const std::vector<CGroup *> &groups) {
  for (CGroup *group : groups)
    for (CRelation *relation : group->GetRelations())
      relation->GetSubNet().ResetStructure(false, false);
}

/// The highest processing layer among the sources of \p neuron's input
/// links, links from the neuron to itself and links without a source left
/// out. Returns false when a source is unassigned or no such link exists
/// (the neuron has to wait).
bool HighestSourceLayer(const CNeuron *neuron, LayerIndex &highest) {
  bool any = false;
  highest = std::numeric_limits<LayerIndex>::min();
  for (const CLink *link : neuron->m_inputLinks) {
    const CNeuron *source = link->m_sourceNeuron;
    if (!source || source == neuron)
      continue;
    LayerIndex layer = ProcessingLayer(source);
    if (layer == LI_NOT_ASSIGNED)
      return false;
    any = true;
    highest = std::max(highest, layer);
  }
  return any;
}

/// The hidden layer a neuron whose deepest source lies in \p highest goes to.
LayerIndex LayerAfter(LayerIndex highest) { return highest < LI_FIRST_HIDDEN ? 0 : highest + 1; }

bool HasInputFromOutputNeuron(const CNeuron *neuron) {
  for (const CLink *link : neuron->m_inputLinks)
    if (link->m_sourceNeuron && link->m_sourceNeuron->m_neuronType == NT_OUTPUT)
      return true;
  return false;
}

bool IsContextNeuron(const CNeuron *neuron) {
  return neuron->m_neuronType == NT_HIDDEN && neuron->m_layerIndex == LI_CONTEXT;
}

bool IsIsolatedHidden(const CNeuron *neuron) {
  return neuron->m_neuronType == NT_HIDDEN && neuron->m_layerIndex == LI_ISOLATED;
}

template <class Pred> bool AllLinks(const std::vector<CLink *> &links, Pred pred) {
  return std::all_of(links.begin(), links.end(), pred);
}

/// Removes every element of \p list for which \p pred holds, keeping the order.
template <class Pred> void RemoveFromLayer(CNeuronLayer &layer, Pred pred) {
  std::vector<CObject *> kept;
  kept.reserve(layer.GetCount());
  for (CObject *element : layer)
    if (!pred(static_cast<CNeuron *>(element)))
      kept.push_back(element);
  layer.RemoveAll();
  for (CObject *element : kept)
    layer.AddTail(element);
}
} // namespace

//===----------------------------------------------------------------------===//
// Layer lists
//===----------------------------------------------------------------------===//

template <class Fn> void CNeuronNet::ForEachLayerList(Fn fn) {
  fn(m_inputLayer);
  fn(m_outputLayer);
  fn(m_contextList);
  fn(m_loopBackSources);
  fn(m_isolatedList);
  for (auto &layer : m_hiddenLayers)
    fn(*layer);
  // A sub-net hands the teachers input and output lists of its own.
  CNeuronLayer &inputs = GetInputLayer();
  if (&inputs != &m_inputLayer)
    fn(inputs);
  CNeuronLayer &outputs = GetOutputLayer();
  if (&outputs != &m_outputLayer)
    fn(outputs);
}

void CNeuronNet::ClearLayerLists() {
  ForEachLayerList([](CNeuronLayer &layer) { layer.RemoveAll(); });
  m_hiddenLayers.clear();
  m_publishedList.clear();
  m_externalList.clear();
  m_workList.clear();
}

void CNeuronNet::AddToHiddenLayer(CNeuron *neuron, LayerIndex index) {
  while (m_hiddenLayers.size() <= size_t(index))
    m_hiddenLayers.push_back(std::make_unique<CNeuronLayer>());
  m_hiddenLayers[size_t(index)]->AddTail(neuron);
  neuron->m_layerIndex = index;
}

void CNeuronNet::ResetNetStructure(bool randomizeRequest, bool clearIndices) {
  DropFastPlan(true); // the compiled think plan belongs to the structure
  m_structureValid = false;
  m_structureFlags = 0;
  m_teachPrepared = false; // teach preparation belongs to the structure just dropped
  ClearLayerLists();
  if (clearIndices)
    for (CNeuron *neuron : m_neurons)
      neuron->m_layerIndex = LI_NOT_ASSIGNED;
  {
    std::lock_guard guard(m_lock);
    m_netError = -1.0;
    m_trainError = -1.0;
  }
  m_layerProps.clear();
  if (randomizeRequest) {
    m_randomizeRequest = true;
    m_teacherStateValid = false;
  }
  m_layerPropsValid = false;
  // The analyser's figures belong to the structure just dropped.
  m_analyser.Clear();
}

void CNeuronNet::ResetStructure(bool randomizeRequest, bool clearIndices) {
  if (m_activeLesson)
    m_activeLesson->Unsync();
  ResetNetStructure(randomizeRequest, clearIndices);
  ResetRelationSubNets(m_groups);
}

//===----------------------------------------------------------------------===//
// The analysis
//===----------------------------------------------------------------------===//

NetStructureFlags CNeuronNet::AnalyseStructure(CGraphObjList *collected, bool leaveOutUnlinked) {
  // A copy that shares another net's links keeps the analysis it was made
  // with: its neurons' links lead to the other net's neurons.
  if (m_sharesLinks)
    return m_structureFlags;
  // The lesson's lock comes before the net lock: the active lesson lets go
  // of the net before the analysis takes the net lock.
  if (m_activeLesson)
    m_activeLesson->Unsync();
  std::lock_guard guard(m_lock);

  // The neurons' link lists give back the room they grew into while the net
  // was built or loaded (up to half of each list).
  for (CNeuron *neuron : m_neurons) {
    neuron->m_inputLinks.shrink_to_fit();
    neuron->m_outputLinks.shrink_to_fit();
  }

  // 1: provisional loop-back flags from the drawing.
  std::vector<uint8_t> provisional(m_links.size());
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->UpdateBackwardFlag();
    provisional[i] = m_links[i]->m_isBackward ? 1 : 0;
  }

  // 2-5: layer assignment, hidden layers, cycles. The reset takes the
  // relations' sub-nets with it; those in use are rebuilt in step 12.
  ResetNetStructure(false, true);
  ResetRelationSubNets(m_groups);
  NetStructureFlags flags = AssignLayers(collected, leaveOutUnlinked);
  while (HiddenLayerSweep() != 0) {
  }
  while (!m_workList.empty()) {
    if (!BreakCycle())
      break;
    while (HiddenLayerSweep() != 0) {
    }
  }

  // 6: context neurons that fit in a hidden layer move there.
  flags |= RelocateContextNeurons(collected);

  // 7-8: final loop-back flags, layer properties.
  SetFinalLoopBackFlags(collected, &provisional);
  FinishLayers();

  // 9: proxy ports not bound to a neuron.
  for (const CGroup *group : m_groups)
    for (const CProxyPort *port : group->GetProxyPorts())
      if (!port->FindFinalNeuron())
        flags |= NSF_UNBOUND_PROXY_PORT;

  // 10-11.
  m_structureValid = true;
  RegisterInNeurons();
  m_structureFlags = flags;
  // 12: every relation in use rebuilds its sub-net; the report is dropped.
  for (CGroup *group : m_groups) {
    for (CRelation *relation : group->GetRelations()) {
      if (!relation->IsInUse())
        continue;
      bool warnings = false;
      std::string report;
      relation->CheckFeasibility(*this, warnings, report);
    }
  }
  // 13: the analyser recounts the net.
  m_analyser.Analyse();
  return flags;
}

NetStructureFlags CNeuronNet::AssignLayers(CGraphObjList *collected, bool leaveOutUnlinked) {
  if (m_neurons.empty())
    return NSF_NO_NEURONS;
  BuildWeblinkLists();

  auto collect = [&](CGraphObj *element) {
    if (collected && !leaveOutUnlinked)
      collected->push_back(element);
  };

  // 3-4: input and output neurons take their layers; the rest waits.
  NetStructureFlags flags = 0;
  m_workList.clear();
  m_workList.reserve(m_neurons.size());
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_neuronType == NT_INPUT) {
      neuron->m_layerIndex = LI_INPUT;
      m_inputLayer.AddTail(neuron);
    }
  }
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_neuronType == NT_OUTPUT) {
      neuron->m_layerIndex = LI_OUTPUT;
      m_outputLayer.AddTail(neuron);
    } else if (neuron->m_neuronType != NT_INPUT) {
      m_workList.push_back(neuron);
    }
  }

  // 5: missing input or output neurons, duplicate names.
  if (m_inputLayer.IsEmpty())
    flags |= NSF_NO_INPUT_NEURONS;
  if (m_outputLayer.IsEmpty())
    flags |= NSF_NO_OUTPUT_NEURONS;
  if (FindDuplicateNames(m_inputLayer, collected))
    flags |= NSF_DUPLICATE_INPUT_NAMES;
  if (FindDuplicateNames(m_outputLayer, collected))
    flags |= NSF_DUPLICATE_OUTPUT_NAMES;

  // 6: unlinked input and output neurons.
  for (CObject *element : m_inputLayer) {
    auto *neuron = static_cast<CNeuron *>(element);
    if (neuron->m_outputLinks.empty()) {
      flags |= NSF_MISSING_OUTPUT_LINKS;
      collect(neuron);
    }
  }
  for (CObject *element : m_outputLayer) {
    auto *neuron = static_cast<CNeuron *>(element);
    if (neuron->m_inputLinks.empty()) {
      flags |= NSF_MISSING_INPUT_LINKS;
      collect(neuron);
    }
  }

  // 7: hidden neurons without input or output links.
  size_t keep = 0;
  for (CNeuron *neuron : m_workList) {
    bool noInputs = neuron->m_inputLinks.empty();
    bool noOutputs = neuron->m_outputLinks.empty();
    if (noInputs && noOutputs) {
      neuron->m_layerIndex = LI_ISOLATED;
      m_isolatedList.AddTail(neuron);
      flags |= NSF_MISSING_OUTPUT_LINKS | NSF_MISSING_INPUT_LINKS;
      collect(neuron);
      continue;
    }
    if (noInputs) {
      neuron->m_layerIndex = LI_CONTEXT;
      m_contextList.AddTail(neuron);
      flags |= NSF_MISSING_INPUT_LINKS;
      collect(neuron);
      continue;
    }
    if (noOutputs) {
      flags |= NSF_MISSING_OUTPUT_LINKS;
      collect(neuron);
    }
    m_workList[keep++] = neuron;
  }
  m_workList.resize(keep);

  // 8: neurons fed by an output neuron go to the context list.
  keep = 0;
  for (CNeuron *neuron : m_workList) {
    if (HasInputFromOutputNeuron(neuron)) {
      neuron->m_layerIndex = LI_CONTEXT;
      m_contextList.AddTail(neuron);
    } else {
      m_workList[keep++] = neuron;
    }
  }
  m_workList.resize(keep);
  return flags;
}

NetStructureFlags CNeuronNet::FindDuplicateNames(CNeuronLayer &layer, CGraphObjList *collected) {
  const size_t n = layer.GetCount();
  if (n < 2)
    return 0;
  // How often each name occurs (external WebLink neurons do not count); the
  // first neuron whose name occurs again is reported, after the later
  // neurons of its name.
  std::unordered_map<std::string_view, size_t> counts;
  counts.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const CNeuron *neuron = layer.GetNeuron(i);
    if (neuron->m_weblinkMode != 2)
      ++counts[neuron->m_name];
  }
  for (size_t i = 0; i < n; ++i) {
    CNeuron *first = layer.GetNeuron(i);
    if (first->m_weblinkMode == 2 || counts[first->m_name] < 2)
      continue;
    if (collected) {
      for (size_t j = i + 1; j < n; ++j) {
        CNeuron *later = layer.GetNeuron(j);
        if (later->m_weblinkMode != 2 && later->m_name == first->m_name)
          collected->push_back(later);
      }
      collected->push_back(first);
    }
    return 1;
  }
  return 0;
}

size_t CNeuronNet::HiddenLayerSweep() {
  size_t placed = 0;
  size_t keep = 0;
  for (CNeuron *neuron : m_workList) {
    LayerIndex highest;
    if (!HighestSourceLayer(neuron, highest)) {
      m_workList[keep++] = neuron;
      continue;
    }
    AddToHiddenLayer(neuron, LayerAfter(highest));
    ++placed;
  }
  m_workList.resize(keep);
  return placed;
}

bool CNeuronNet::BreakCycle() {
  if (m_workList.empty())
    return false;

  // The best candidate: marked as preferred first, then fewest input links;
  // the first of equal candidates.
  size_t best = 0;
  for (size_t i = 1; i < m_workList.size(); ++i) {
    const CNeuron *b = m_workList[best];
    const CNeuron *c = m_workList[i];
    if (!b->m_PreferredContextCandidate && c->m_PreferredContextCandidate)
      best = i;
    else if (b->m_PreferredContextCandidate == c->m_PreferredContextCandidate &&
             c->m_inputLinks.size() < b->m_inputLinks.size())
      best = i;
  }

  // Among the best and the later neurons that tie with it, the ratio of
  // flagged input links (in whole numbers: 1 when all are flagged) decides.
  const CNeuron *b = m_workList[best];
  auto ratio = [](const CNeuron *neuron) {
    size_t inputs = neuron->m_inputLinks.size();
    if (inputs == 0)
      return size_t(0);
    size_t flagged = size_t(std::count_if(neuron->m_inputLinks.begin(), neuron->m_inputLinks.end(),
                                          [](const CLink *link) { return link->m_isBackward; }));
    return flagged / inputs;
  };
  size_t choice = best;
  size_t choiceRatio = ratio(b);
  for (size_t i = best + 1; i < m_workList.size(); ++i) {
    const CNeuron *c = m_workList[i];
    if (c->m_PreferredContextCandidate != b->m_PreferredContextCandidate ||
        c->m_inputLinks.size() != b->m_inputLinks.size())
      continue;
    size_t r = ratio(c);
    if (choiceRatio == 0 || r < choiceRatio) {
      choice = i;
      choiceRatio = r;
    }
  }

  CNeuron *chosen = m_workList[choice];
  chosen->m_layerIndex = LI_CONTEXT;
  m_contextList.AddTail(chosen);
  m_workList.erase(m_workList.begin() + ptrdiff_t(choice));
  return true;
}

size_t CNeuronNet::ContextSweep() {
  size_t placed = 0;
  size_t keep = 0;
  for (CNeuron *neuron : m_workList) {
    LayerIndex highest;
    bool placeable = HighestSourceLayer(neuron, highest);
    if (placeable) {
      const auto &outputs = neuron->m_outputLinks;
      bool onlyToOutputs = !outputs.empty() && AllLinks(outputs, [](const CLink *link) {
        return !link->m_targetNeuron || link->m_targetNeuron->m_neuronType == NT_OUTPUT;
      });
      if (!onlyToOutputs) {
        // The lowest hidden layer among the targets must lie after the
        // deepest source.
        LayerIndex lowest = LI_NOT_ASSIGNED;
        bool unassignedTarget = false;
        for (const CLink *link : outputs) {
          const CNeuron *target = link->m_targetNeuron;
          if (!target || target == neuron || target->m_neuronType != NT_HIDDEN)
            continue;
          if (IsUnassigned(target)) {
            unassignedTarget = true;
            break;
          }
          if (target->m_layerIndex >= LI_FIRST_HIDDEN)
            lowest = std::min(lowest, target->m_layerIndex);
        }
        placeable = !unassignedTarget && lowest != LI_NOT_ASSIGNED && lowest > highest;
      }
    }
    if (!placeable) {
      m_workList[keep++] = neuron;
      continue;
    }
    AddToHiddenLayer(neuron, LayerAfter(highest));
    ++placed;
  }
  m_workList.resize(keep);
  return placed;
}

NetStructureFlags CNeuronNet::RelocateContextNeurons(CGraphObjList *collected) {
  NetStructureFlags flags = 0;
  while (!m_contextList.IsEmpty()) {
    // a: context neurons with input links, none of them from an output
    // neuron, are placed anew.
    m_workList.clear();
    for (CObject *element : m_contextList) {
      auto *neuron = static_cast<CNeuron *>(element);
      if (!neuron->m_inputLinks.empty() && !HasInputFromOutputNeuron(neuron))
        m_workList.push_back(neuron);
    }
    if (m_workList.empty())
      break;
    for (CNeuron *neuron : m_workList)
      neuron->m_layerIndex = LI_NOT_ASSIGNED;
    RemoveFromLayer(m_contextList, IsUnassigned);

    // b: sweeps until nothing moves.
    bool placedAny = false;
    while (ContextSweep() != 0)
      placedAny = true;

    // c: what is left goes back to the context list cycle by cycle.
    while (!m_workList.empty()) {
      if (!BreakCycle()) {
        // Never reached while the work list holds a neuron; kept so that the
        // loop cannot run on without progress.
        for (CNeuron *neuron : m_workList) {
          neuron->m_layerIndex = LI_ISOLATED;
          m_isolatedList.AddTail(neuron);
          if (collected)
            collected->push_back(neuron);
        }
        m_workList.clear();
        flags |= NSF_UNPLACEABLE_NEURONS;
        break;
      }
      while (ContextSweep() != 0) {
      }
    }
    if (!placedAny)
      break;
  }
  return flags;
}

//===----------------------------------------------------------------------===//
// Links, layer properties, flags
//===----------------------------------------------------------------------===//

void CNeuronNet::SetFinalLoopBackFlags(CGraphObjList *collected,
                                       const std::vector<uint8_t> *provisional) {
  m_loopBackLinkCount = 0;
  for (size_t i = 0; i < m_links.size(); ++i) {
    CLink *link = m_links[i];
    const CNeuron *source = link->m_sourceNeuron;
    const CNeuron *target = link->m_targetNeuron;
    bool flagged = false;
    if (source && target) {
      if (source == target) {
        ++m_loopBackLinkCount;
      } else {
        LayerIndex s = ProcessingLayer(source);
        LayerIndex t = ProcessingLayer(target);
        bool forward = t != s && (t == LI_OUTPUT || t == LI_ISOLATED || t > s);
        flagged = !forward;
        if (flagged)
          ++m_loopBackLinkCount;
      }
    }
    if (collected && provisional && i < provisional->size() &&
        flagged != ((*provisional)[i] != 0))
      collected->push_back(link);
    link->m_isBackward = flagged;
  }
}

void CNeuronNet::FillLoopBackSources() {
  m_loopBackSources.RemoveAll();
  if (m_neurons.empty() || (m_contextList.IsEmpty() && m_outputLayer.IsEmpty()))
    return;
  for (CNeuron *neuron : m_neurons)
    if (std::any_of(neuron->m_outputLinks.begin(), neuron->m_outputLinks.end(),
                    [](const CLink *link) { return link->m_isBackward; }))
      m_loopBackSources.AddTail(neuron);
}

void CNeuronNet::FinishLayers() {
  FillLoopBackSources();
  m_layerProps.assign(4 + m_hiddenLayers.size(), CLayerProp());

  auto hasSoftmax = [](const CNeuronLayer &layer) {
    return std::any_of(layer.begin(), layer.end(), [](const CObject *element) {
      return static_cast<const CNeuron *>(element)->m_actFunc == AF_SOFTMAX;
    });
  };
  m_inputLayer.m_hasSoftmax = hasSoftmax(m_inputLayer);
  m_contextList.m_hasSoftmax = hasSoftmax(m_contextList);
  m_outputLayer.m_hasSoftmax = hasSoftmax(m_outputLayer);
  for (auto &layer : m_hiddenLayers)
    layer->m_hasSoftmax = hasSoftmax(*layer);
  m_isolatedList.m_hasSoftmax = false;
  m_loopBackSources.m_hasSoftmax = false;

  UpdateLayerActiveFlags();
  UpdateLayerLockFlags();
  m_layerPropsValid = true;
  UpdateLayerSnapshots();
}

void CNeuronNet::ClassifyNeuron(CNeuron *neuron) {
  const bool noOutputs = neuron->m_outputLinks.empty();
  bool passive;
  if (neuron->m_neuronType == NT_INPUT && noOutputs) {
    passive = true;
  } else if (neuron->m_neuronType == NT_HIDDEN && (IsIsolatedHidden(neuron) || noOutputs)) {
    passive = true;
  } else {
    passive = neuron->m_locked &&
              AllLinks(neuron->m_outputLinks, [](const CLink *link) { return link->m_locked; });
    if (passive) {
      if (IsContextNeuron(neuron))
        passive = AllLinks(neuron->m_inputLinks, [](const CLink *link) { return link->m_locked; });
      else
        passive = AllLinks(neuron->m_inputLinks, [](const CLink *link) {
          return !link->m_sourceNeuron || link->m_sourceNeuron->m_teachExcluded;
        });
    }
  }
  neuron->m_teachExcluded = passive;
}

namespace {
/// Calls \p work for each layer list in the order isolated, input, context,
/// hidden 0..n-1, output, with the index of its layer property record.
template <class Work>
void ForEachLayerInClassifyOrder(CNeuronLayer &isolated, CNeuronLayer &input, CNeuronLayer &context,
                                 std::vector<std::unique_ptr<CNeuronLayer>> &hidden,
                                 CNeuronLayer &output, Work work) {
  work(isolated, size_t(LI_ISOLATED + 4));
  work(input, size_t(LI_INPUT + 4));
  work(context, size_t(LI_CONTEXT + 4));
  for (size_t i = 0; i < hidden.size(); ++i)
    work(*hidden[i], 4 + i);
  work(output, size_t(LI_OUTPUT + 4));
}
} // namespace

void CNeuronNet::UpdateLayerActiveFlags() {
  ForEachLayerInClassifyOrder(
      m_isolatedList, m_inputLayer, m_contextList, m_hiddenLayers, m_outputLayer,
      [this](CNeuronLayer &layer, size_t propIndex) {
        bool all = true;
        for (CObject *element : layer) {
          auto *neuron = static_cast<CNeuron *>(element);
          ClassifyNeuron(neuron);
          all = all && neuron->m_teachExcluded;
        }
        if (propIndex < m_layerProps.size())
          m_layerProps[propIndex].m_allPassive = all;
      });
}

void CNeuronNet::UpdateLayerLockFlags() {
  ForEachLayerInClassifyOrder(
      m_isolatedList, m_inputLayer, m_contextList, m_hiddenLayers, m_outputLayer,
      [this](CNeuronLayer &layer, size_t propIndex) {
        bool all = true;
        for (CObject *element : layer) {
          auto *neuron = static_cast<CNeuron *>(element);
          neuron->m_fullyLocked =
              IsIsolatedHidden(neuron) ||
              (neuron->m_locked &&
               AllLinks(neuron->m_inputLinks, [](const CLink *link) { return link->m_locked; }));
          all = all && neuron->m_fullyLocked;
        }
        if (propIndex < m_layerProps.size())
          m_layerProps[propIndex].m_allLocked = all;
      });
}

void CNeuronNet::UpdateLayerSnapshots() {
  ForEachLayerList([](CNeuronLayer &layer) { layer.UpdateSnapshot(); });
  UpdateLayerThreadCounts();
}

void CNeuronNet::UpdateLayerThreadCounts() {
  ForEachLayerList([](CNeuronLayer &layer) { layer.UpdateThreadCounts(); });
}

//===----------------------------------------------------------------------===//
// Restoring stored layers
//===----------------------------------------------------------------------===//

void CNeuronNet::RestoreLayers() {
  CBuildProgress silent;
  RestoreLayers(silent);
}

void CNeuronNet::RestoreLayers(CBuildProgress &progress) {
  DropFastPlan(true); // the compiled think plan belongs to the structure
  m_structureValid = false;
  m_hiddenLayers.clear();
  m_inputLayer.RemoveAll();
  m_outputLayer.RemoveAll();
  m_contextList.RemoveAll();
  m_isolatedList.RemoveAll();

  bool complete = true;
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_neuronType == NT_INPUT) {
      m_inputLayer.AddTail(neuron);
      continue;
    }
    if (neuron->m_neuronType == NT_OUTPUT) {
      m_outputLayer.AddTail(neuron);
      continue;
    }
    LayerIndex index = neuron->m_layerIndex;
    if (index == LI_NOT_ASSIGNED || index < LI_ISOLATED) {
      complete = false;
      break;
    }
    switch (index) {
    case LI_ISOLATED:
      m_isolatedList.AddTail(neuron);
      break;
    case LI_INPUT:
      m_inputLayer.AddTail(neuron);
      break;
    case LI_CONTEXT:
      m_contextList.AddTail(neuron);
      break;
    case LI_OUTPUT:
      m_outputLayer.AddTail(neuron);
      break;
    default:
      AddToHiddenLayer(neuron, index);
      break;
    }
  }

  if (complete && !m_neurons.empty()) {
    m_structureValid = true;
    SetFinalLoopBackFlags(nullptr, nullptr);
    progress.Reach(CBuildProgress::kLoopBacksFlagged);
    // A sub-net's own lists are built before the neurons are classified:
    // the classification of a sub-net reads its output list.
    RegisterInNeurons();
    BuildInputList();
    BuildOutputList();
    FinishLayers();
    progress.Reach(CBuildProgress::kLayersFinished);
    // The analyser recounts the restored net.
    m_analyser.Analyse();
  } else {
    // No half-filled layer lists stay behind an invalid structure.
    ClearLayerLists();
  }
  BuildWeblinkLists();
}
