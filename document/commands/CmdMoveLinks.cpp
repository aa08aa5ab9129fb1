//===- CmdMoveLinks.cpp - Reassign links to other neurons ------------------===//

#include "document/commands/CmdMoveLinks.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "document/undo/CmdContext.h"

#include <algorithm>

namespace {
// Hands the input or output links of each source neuron to the target neuron at the same index,
// and back on Undo. Both neuron lists are filled in grid order, batch by batch with nulls dropped,
// and that order decides the pairing. Execute works from a stored copy of the link lists,
// m_movedLinks, and notes in m_moved which links the targets accepted. Undo calls the same
// Reattach with the ends swapped, for the accepted links only.
void AppendInReadingOrder(const std::vector<CNeuron *> &neurons, std::vector<CNeuron *> &list) {
  CNeuronList sortable;
  for (CNeuron *neuron : neurons)
    if (neuron)
      sortable.AddTail(neuron);
  std::vector<CNeuron *> ordered;
  sortable.SortIntoGrid(ordered);
  list.insert(list.end(), ordered.begin(), ordered.end());
}

/// Moves the last entry of \p list to \p index (or leaves it last).
void MoveLastTo(std::vector<CLink *> &list, size_t index) {
  // The empty test comes first because size() - 1 would wrap around on an empty list.
  if (list.empty() || index >= list.size() - 1)
    return;
  CLink *link = list.back();
  list.pop_back();
  list.insert(list.begin() + std::ptrdiff_t(index), link);
}
} // namespace

CCmdMoveLinks::CCmdMoveLinks(ICmdContext &context, bool inputSide)
    : m_context(context), m_inputSide(inputSide) {
  m_name = kCmdNameReassignLinks;
}

void CCmdMoveLinks::AddToNeurons(const std::vector<CNeuron *> &neurons) {
  AppendInReadingOrder(neurons, m_targets);
}

void CCmdMoveLinks::AddFromNeurons(const std::vector<CNeuron *> &neurons) {
  AppendInReadingOrder(neurons, m_sources);
}

// Draws from m_movedLinks, so Execute must fill that before its first call here.
void CCmdMoveLinks::UpdateViews() {
  if (!m_context.AreLinksDrawn())
    return;
  CGraphObjList links;
  for (const std::vector<CLink *> &list : m_movedLinks)
    links.insert(links.end(), list.begin(), list.end());
  if (!links.empty())
    m_context.UpdateAllViews(kHintRedrawElements, &links);
}

// The link leaves its old neuron before the new one is asked. On refusal it is added again and
// moved from the end to index, its place before the call, which restores the old order.
bool CCmdMoveLinks::Reattach(CLink *link, CNeuron *from, CNeuron *to, size_t index) {
  if (m_inputSide) {
    from->RemoveInputLink(link);
    if (to->AddInputLink(link))
      return true;
    from->AddInputLink(link);
    MoveLastTo(from->m_inputLinks, index);
    return false;
  }
  from->RemoveOutputLink(link);
  if (to->AddOutputLink(link))
    return true;
  from->AddOutputLink(link);
  MoveLastTo(from->m_outputLinks, index);
  return false;
}

bool CCmdMoveLinks::Execute() {
  if (m_applied || m_sources.empty() || m_sources.size() != m_targets.size())
    return false;
  m_applied = true;
  if (!m_executed) {
    m_movedLinks.clear();
    // Every list is copied before a link moves. With sources A, B and targets B, C, the links B
    // gains from A are not in B's copy and so do not travel on to C.
    for (CNeuron *source : m_sources)
      m_movedLinks.push_back(m_inputSide ? source->m_inputLinks : source->m_outputLinks);
  }
  UpdateViews();
  m_moved.assign(m_sources.size(), {});
  for (size_t i = 0; i < m_sources.size(); ++i) {
    const std::vector<CLink *> &links = m_movedLinks[i];
    m_moved[i].assign(links.size(), false);
    for (size_t k = 0; k < links.size(); ++k) {
      const std::vector<CLink *> &current =
          m_inputSide ? m_sources[i]->m_inputLinks : m_sources[i]->m_outputLinks;
      // Searched afresh because earlier moves shift the list. From a, b, c, link b is found at 0
      // once a has gone, but at 1 if a was refused.
      size_t index = size_t(std::find(current.begin(), current.end(), links[k]) - current.begin());
      if (index == current.size())
        continue; // no longer the source's link
      m_moved[i][k] = Reattach(links[k], m_sources[i], m_targets[i], index);
    }
  }
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdMoveLinks::Undo() {
  if (!m_applied || m_sources.empty() || m_sources.size() != m_targets.size())
    return false;
  UpdateViews();
  for (size_t i = 0; i < m_sources.size() && i < m_moved.size(); ++i) {
    const std::vector<CLink *> &links = m_movedLinks[i];
    for (size_t k = 0; k < links.size(); ++k) {
      if (!m_moved[i][k])
        continue;
      const std::vector<CLink *> &current =
          m_inputSide ? m_targets[i]->m_inputLinks : m_targets[i]->m_outputLinks;
      size_t index = size_t(std::find(current.begin(), current.end(), links[k]) - current.begin());
      // Back in the order of the stored list, each at its former index.
      if (Reattach(links[k], m_targets[i], m_sources[i], index)) {
        std::vector<CLink *> &back =
            m_inputSide ? m_sources[i]->m_inputLinks : m_sources[i]->m_outputLinks;
        // Ascending k rebuilds the stored order around refused links. If b of a, b, c was refused,
        // the source holds b; a is appended and moved to 0, then c is appended and stays at 2.
        MoveLastTo(back, k);
      }
      m_moved[i][k] = false;
    }
  }
  m_applied = false;
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
