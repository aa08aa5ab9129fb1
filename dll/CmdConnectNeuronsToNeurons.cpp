//===- CmdConnectNeuronsToNeurons.cpp - Links two neuron sets ------------===//

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

namespace {
/// Chooses, source by source, the targets that take a new link: every target
/// but input neurons and those the source links to already, each target
/// once (one listed twice takes one link). A source listed twice links
/// nothing the second time: its first time linked it to every target that
/// takes a link from it.
class CTargetChooser {
public:
  explicit CTargetChooser(const std::vector<CNeuron *> &targets)
      : m_targets(targets), m_place(targets.size()), m_linkedBy(targets.size(), 0) {
    m_firstPlace.reserve(targets.size());
    for (size_t j = 0; j < targets.size(); ++j)
      m_place[j] = m_firstPlace.emplace(targets[j], j).first->second;
  }

  /// Calls \p visit(target, place) for each target that takes a new link
  /// from \p source, in target order, with the target's first place in the
  /// target set.
  template <class Visit> void ForEachTarget(CNeuron &source, Visit &&visit) {
    if (!m_seenSources.insert(&source).second)
      return;
    ++m_turn;
    for (const CLink *link : source.m_outputLinks) {
      auto found = m_firstPlace.find(link->m_targetNeuron);
      if (found != m_firstPlace.end())
        m_linkedBy[found->second] = m_turn;
    }
    for (size_t j = 0; j < m_targets.size(); ++j) {
      CNeuron *target = m_targets[j];
      const size_t place = m_place[j];
      if (target->m_neuronType == NT_INPUT || m_linkedBy[place] == m_turn)
        continue;
      m_linkedBy[place] = m_turn;
      visit(*target, place);
    }
  }

private:
  const std::vector<CNeuron *> &m_targets;
  std::unordered_map<const CNeuron *, size_t> m_firstPlace;
  /// The first place of the target at each place.
  std::vector<size_t> m_place;
  /// The turn in which a first place was last linked (or found linked).
  std::vector<size_t> m_linkedBy;
  std::unordered_set<const CNeuron *> m_seenSources;
  size_t m_turn = 0;
};
} // namespace

size_t CCmdConnectNeuronsToNeurons::ReserveForNewLinks() {
  // Each neuron's link lists grow once, to their final size.
  CTargetChooser chooser(m_targets);
  std::vector<size_t> incoming(m_targets.size(), 0);
  size_t total = 0;
  for (CNeuron *source : m_sources) {
    size_t outgoing = 0;
    chooser.ForEachTarget(*source, [&](CNeuron &, size_t place) {
      ++outgoing;
      ++incoming[place];
    });
    if (outgoing > 0)
      source->m_outputLinks.reserve(source->m_outputLinks.size() + outgoing);
    total += outgoing;
  }
  for (size_t j = 0; j < m_targets.size(); ++j)
    if (incoming[j] > 0)
      m_targets[j]->m_inputLinks.reserve(m_targets[j]->m_inputLinks.size() + incoming[j]);
  return total;
}

void CCmdConnectNeuronsToNeurons::CreateLinks() {
  m_created = true;
  if (m_sources.empty() || m_targets.empty())
    return;
  const size_t total = ReserveForNewLinks();
  CNeuronNet &net = m_context.GetNet();
  m_links.reserve(total);
  net.ReserveLinks(total);
  CTargetChooser chooser(m_targets);
  for (CNeuron *source : m_sources) {
    chooser.ForEachTarget(*source, [&](CNeuron &target, size_t) {
      auto link = std::make_unique<CLink>();
      AttachNewLink(*source, target, *link);
      m_links.push_back(link.get());
      net.AddElement(link.release(), false);
    });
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
  if (m_linkSources.size() != m_links.size()) {
    // The ends of each link, for a redo.
    m_linkSources.clear();
    m_linkTargets.clear();
    m_linkSources.reserve(m_links.size());
    m_linkTargets.reserve(m_links.size());
    for (const CLink *link : m_links) {
      m_linkSources.push_back(link->m_sourceNeuron);
      m_linkTargets.push_back(link->m_targetNeuron);
    }
  }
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
