//===- NetPaths.cpp - The think chain between two neuron sets -------------===//
//
// A relation pre-trains the part of a net that lies between its source group
// and its target group. The search below finds that part from the layers of
// the last analysis: starting at the targets it walks backwards over input
// links, layer by layer, and keeps every neuron that lies after the sources
// and is fed by one of them. Every neuron is examined at most once, so the
// search ends on nets with loops as well.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"

#include "core/Link.h"
#include "core/Neuron.h"

#include <algorithm>
#include <unordered_set>

namespace {
using NeuronSet = std::unordered_set<const CNeuron *>;

bool IsOutputNeuron(const CNeuron *neuron) { return neuron->m_neuronType == NT_OUTPUT; }

/// The last layer of the sources: LI_NOT_ASSIGNED for an empty set, LI_OUTPUT
/// as soon as an output neuron is met, else the deepest layer, LI_ISOLATED
/// when no neuron has one (unassigned and isolated neurons are left out).
LayerIndex LastLayerOf(const std::vector<CNeuron *> &neurons) {
  if (neurons.empty())
    return LI_NOT_ASSIGNED;
  LayerIndex last = LI_ISOLATED;
  for (const CNeuron *neuron : neurons) {
    const LayerIndex layer = ProcessingLayer(neuron);
    if (layer == LI_NOT_ASSIGNED || layer == LI_ISOLATED)
      continue;
    if (layer == LI_OUTPUT)
      return LI_OUTPUT;
    last = std::max(last, layer);
  }
  return last;
}

/// Appends the sources of \p neuron's input links (self-links and links
/// without a source left out) that are not yet in \p seen.
void AppendPredecessors(const CNeuron *neuron, NeuronSet &seen, std::vector<CNeuron *> &out) {
  for (const CLink *link : neuron->m_inputLinks) {
    CNeuron *source = link->m_sourceNeuron;
    if (!source || source == neuron)
      continue;
    if (seen.insert(source).second)
      out.push_back(source);
  }
}

/// IsReachableFrom with the sources as a set.
bool IsReachable(const CNeuron *neuron, const NeuronSet &sources) {
  NeuronSet visited;
  std::vector<CNeuron *> stack;
  AppendPredecessors(neuron, visited, stack);
  while (!stack.empty()) {
    const CNeuron *current = stack.back();
    stack.pop_back();
    if (sources.count(current) && !current->m_outputLinks.empty())
      return true;
    AppendPredecessors(current, visited, stack);
  }
  return false;
}

/// Whether \p neuron should stand before \p predecessor in a chain ordered by
/// layer: input neurons first, hidden neurons by their layer.
bool GoesBefore(const CNeuron *neuron, const CNeuron *predecessor) {
  if (predecessor->m_neuronType == NT_INPUT)
    return false;
  if (neuron->m_neuronType == NT_INPUT)
    return true;
  const LayerIndex layer = ProcessingLayer(neuron);
  return neuron->m_neuronType == NT_HIDDEN && layer >= LI_FIRST_HIDDEN &&
         layer != LI_NOT_ASSIGNED && layer < ProcessingLayer(predecessor);
}

/// Orders \p chain by layer with passes of neighbour exchanges. Every
/// exchange puts one pair of a strict order right, so the passes end.
void OrderByLayer(std::vector<CNeuron *> &chain) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < chain.size(); ++i) {
      if (GoesBefore(chain[i], chain[i - 1])) {
        std::swap(chain[i], chain[i - 1]);
        swapped = true;
      }
    }
  }
}
} // namespace

LayerIndex CNeuronNet::FirstLayerOf(const std::vector<CNeuron *> &neurons) {
  if (neurons.empty())
    return LI_NOT_ASSIGNED;
  LayerIndex first = LI_ISOLATED;
  for (const CNeuron *neuron : neurons) {
    const LayerIndex layer = ProcessingLayer(neuron);
    if (layer == LI_NOT_ASSIGNED || layer == LI_ISOLATED)
      continue;
    if (layer == LI_OUTPUT) {
      if (first == LI_ISOLATED)
        first = LI_OUTPUT;
      continue;
    }
    // The output layer comes after every other layer, so any other layer
    // replaces it, whatever the order of the set.
    if (first == LI_ISOLATED || first == LI_OUTPUT || layer < first)
      first = layer;
    if (first == LI_INPUT)
      return LI_INPUT;
  }
  return first;
}

std::vector<CNeuron *> CNeuronNet::CollectPredecessors(const std::vector<CNeuron *> &neurons) {
  NeuronSet seen;
  std::vector<CNeuron *> predecessors;
  for (const CNeuron *neuron : neurons)
    AppendPredecessors(neuron, seen, predecessors);
  return predecessors;
}

bool CNeuronNet::IsReachableFrom(const CNeuron *neuron, const std::vector<CNeuron *> &sources) {
  return IsReachable(neuron, NeuronSet(sources.begin(), sources.end()));
}

uint32_t CNeuronNet::FindConnectingNeurons(const std::vector<CNeuron *> &sources,
                                           const std::vector<CNeuron *> &targets,
                                           std::vector<CNeuron *> &chain) {
  chain.clear();
  const LayerIndex firstTarget = FirstLayerOf(targets);
  const LayerIndex firstSource = FirstLayerOf(sources);
  const LayerIndex lastSource = LastLayerOf(sources);
  if (!sources.empty() && lastSource != LI_ISOLATED && firstTarget != LI_OUTPUT &&
      firstTarget != LI_ISOLATED && (lastSource == LI_OUTPUT || lastSource > firstTarget))
    return CNR_SOURCES_AFTER_TARGETS;

  const NeuronSet sourceSet(sources.begin(), sources.end());
  NeuronSet examined;
  NeuronSet inChain;
  // Built back to front: each neuron found joins the head of the chain.
  std::vector<CNeuron *> reversedChain;
  size_t sourcesFound = 0;
  bool anyExamined = false;

  std::vector<CNeuron *> frontier = CollectPredecessors(targets);
  while (!frontier.empty()) {
    std::vector<CNeuron *> followed;
    for (CNeuron *neuron : frontier) {
      if (!examined.insert(neuron).second)
        continue;
      anyExamined = true;
      const LayerIndex layer = ProcessingLayer(neuron);
      const bool isSource = sourceSet.count(neuron) != 0;
      const bool unplaced = layer == LI_NOT_ASSIGNED || layer == LI_ISOLATED;
      const bool isOutput = IsOutputNeuron(neuron);

      if (isSource) {
        ++sourcesFound;
      } else if (!unplaced && firstSource != LI_OUTPUT && (isOutput || layer > firstSource)) {
        if (inChain.insert(neuron).second)
          reversedChain.push_back(neuron);
      }

      // Neurons before the sources cannot lie on a chain from them.
      if (!unplaced && !isOutput && firstSource != LI_INPUT && layer < firstSource)
        continue;
      const bool notAfterSources =
          unplaced || lastSource == LI_OUTPUT || (!isOutput && lastSource >= layer);
      if (notAfterSources && (layer == firstSource || isSource))
        continue;
      if (IsReachable(neuron, sourceSet))
        followed.push_back(neuron);
    }
    frontier = CollectPredecessors(followed);
  }
  chain.assign(reversedChain.rbegin(), reversedChain.rend());

  uint32_t result = 0;
  if (!anyExamined && firstTarget != LI_ISOLATED) {
    result |= CNR_NO_SOURCE_FEEDS_TARGETS;
  } else {
    for (CNeuron *target : targets)
      if (inChain.insert(target).second)
        chain.push_back(target);
  }
  if (sourcesFound < sourceSet.size())
    result |= CNR_SOURCES_NOT_ALL_ON_CHAIN;

  std::vector<CNeuron *> head;
  for (CNeuron *source : sources)
    if (inChain.insert(source).second)
      head.push_back(source);
  chain.insert(chain.begin(), head.begin(), head.end());
  OrderByLayer(chain);
  return result;
}
