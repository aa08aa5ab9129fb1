//===- CmdAddAndConnect.cpp - Add elements, then connect neurons -----------===//

#include "document/commands/CmdAddAndConnect.h"

#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "core/Utilities.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>

namespace {
/// The list \p list points to, or an empty one.
const std::vector<CNeuron *> &ListOrEmpty(const std::vector<CNeuron *> *list) {
  static const std::vector<CNeuron *> empty;
  return list ? *list : empty;
}

/// One side of a block-by-block connection: a grid and its blocks.
struct SGridSide {
  const std::vector<CNeuron *> *grid;
  uint64_t dimX, dimY, blockX, blockY, overlap;

  /// The number of blocks, or 0 when the blocks do not fit the grid.
  uint64_t CountBlocks() const {
    if (blockX == 0 || blockY == 0 || blockX > dimX || blockY > dimY || overlap >= blockX ||
        overlap >= blockY)
      return 0;
    uint64_t stepX = blockX - overlap;
    uint64_t stepY = blockY - overlap;
    if ((dimX - blockX) % stepX != 0 || (dimY - blockY) % stepY != 0)
      return 0;
    return ((dimX - blockX) / stepX + 1) * ((dimY - blockY) / stepY + 1);
  }

  /// Fills \p indices with the grid positions of block \p number, row after
  /// row; false when a position lies outside the grid.
  bool CollectBlock(uint64_t number, std::vector<size_t> &indices) const {
    uint64_t stepX = blockX - overlap;
    uint64_t stepY = blockY - overlap;
    uint64_t perRow = (dimX - blockX) / stepX + 1;
    uint64_t first = stepX * (number % perRow) + (number / perRow) * stepY * dimX;
    indices.clear();
    for (uint64_t row = 0; row < blockY; ++row) {
      for (uint64_t column = 0; column < blockX; ++column) {
        uint64_t index = first + row * dimX + column;
        if (index >= grid->size())
          return false;
        indices.push_back(size_t(index));
      }
    }
    return true;
  }
};

/// The neurons of \p list in reading order, each placed at the proxy port
/// that shows its output side (\p outputSide) or input side when hidden.
std::vector<CNeuron *> InReadingOrder(const std::vector<CNeuron *> &list, bool outputSide) {
  CNeuronList sortable;
  for (CNeuron *neuron : list)
    sortable.AddTail(neuron);
  std::vector<CNeuron *> ordered;
  sortable.SortIntoGrid(ordered, nullptr, nullptr, nullptr, outputSide);
  return ordered;
}
} // namespace

CCmdAddAndConnect::CCmdAddAndConnect(ICmdContext &context) : CCmdAdd(context) {
  m_name = kCmdNameConnect;
}

CCmdAddAndConnect::~CCmdAddAndConnect() = default;

void CCmdAddAndConnect::SetTargets(const std::vector<CNeuron *> *targets) { m_targets = targets; }

void CCmdAddAndConnect::SetSources(const std::vector<CNeuron *> *sources) { m_sources = sources; }

void CCmdAddAndConnect::UpdateViewsOf(const CGraphObjList &list) { RedrawList(list); }

//===----------------------------------------------------------------------===//
// Checking the input
//===----------------------------------------------------------------------===//

bool CCmdAddAndConnect::CheckConnectInput(SBlockPlan &plan) {
  const std::vector<CNeuron *> &sources = ListOrEmpty(m_sources);
  const std::vector<CNeuron *> &targets = ListOrEmpty(m_targets);
  // Every neuron the mode reads must be one the command may link.
  auto connectable = [this](const std::vector<CNeuron *> &list) {
    std::unordered_set<const CNeuron *> known(m_neurons.begin(), m_neurons.end());
    const auto &inNet = m_context.GetNet().GetNeurons();
    known.insert(inNet.begin(), inNet.end());
    return std::all_of(list.begin(), list.end(), [&known](const CNeuron *neuron) {
      return neuron && known.contains(neuron);
    });
  };
  switch (m_connectMode) {
  case MCM_FULL:
    return !sources.empty() && !targets.empty() && connectable(sources) && connectable(targets);
  case MCM_1_1:
    return !sources.empty() && sources.size() == targets.size() && connectable(sources) &&
           connectable(targets);
  case MCM_RAND:
    return m_randomLinkLimit >= 0 && connectable(sources) && connectable(targets);
  case MCM_GROUPED:
    break;
  case kNoConnect:
    return true;
  default:
    return false;
  }

  if (!m_blockPlan.sourceGrid || !m_blockPlan.targetGrid)
    return false;
  SGridSide source{m_blockPlan.sourceGrid, m_blockPlan.sDimX,    m_blockPlan.sDimY,
                   m_blockPlan.sGrpDimX,   m_blockPlan.sGrpDimY, m_blockPlan.sGrpOverlap};
  SGridSide target{m_blockPlan.targetGrid, m_blockPlan.tDimX,    m_blockPlan.tDimY,
                   m_blockPlan.tGrpDimX,   m_blockPlan.tGrpDimY, m_blockPlan.tGrpOverlap};
  uint64_t count = source.CountBlocks();
  if (count == 0 || target.CountBlocks() != count)
    return false;
  // Every block must lie in its grid; a grid can hold no more blocks than
  // positions, so the count is bounded by the grid's size.
  if (count > source.grid->size() || count > target.grid->size())
    return false;
  plan.sourceBlocks.resize(size_t(count));
  plan.targetBlocks.resize(size_t(count));
  for (uint64_t number = 0; number < count; ++number) {
    if (!source.CollectBlock(number, plan.sourceBlocks[number]) ||
        !target.CollectBlock(number, plan.targetBlocks[number]))
      return false;
  }
  return connectable(*source.grid) && connectable(*target.grid);
}

//===----------------------------------------------------------------------===//
// Execute
//===----------------------------------------------------------------------===//

bool CCmdAddAndConnect::Execute() {
  SBlockPlan plan;
  if (!m_executed && !CheckConnectInput(plan))
    return false;
  bool added = CCmdAdd::Execute();
  if (!added || m_executed)
    return added; // a redo puts the links back with the other elements

  size_t firstNewLink = m_links.size();
  // A failure part-way leaves the links made so far in the list, the one
  // being made pending: the caller abandons the command, which takes them
  // out again (CCmdAdd::AbandonAfterFailure).
  try {
    switch (m_connectMode) {
    case MCM_FULL:
      ConnectAll(ListOrEmpty(m_sources), ListOrEmpty(m_targets), [](CLink *) {});
      break;
    case MCM_1_1:
      ConnectOneToOne();
      break;
    case MCM_RAND:
      ConnectRandom();
      break;
    case MCM_GROUPED:
      ConnectBlocks(plan);
      break;
    default:
      break;
    }
  } catch (const std::bad_alloc &) {
    DropPendingLink();
    throw;
  }
  m_context.UpdateSelection();
  UpdateViewsOf(CGraphObjList(m_links.begin() + std::ptrdiff_t(firstNewLink), m_links.end()));
  return true;
}

//===----------------------------------------------------------------------===//
// Making links
//===----------------------------------------------------------------------===//

CLink *CCmdAddAndConnect::MakeLinkFrom(CNeuron *source) {
  auto *link = new CLink(m_linkTemplate);
  m_pendingLink = link;
  link->m_sharedWeightID = 0; // a template's shared-weight ID means nothing here
  source->AddOutputLink(link);
  return link;
}

bool CCmdAddAndConnect::OfferLink(CLink *link, CNeuron *target) {
  if (!target->AddInputLink(link))
    return false;
  m_links.push_back(link);
  m_pendingLink = nullptr; // the list holds it now
  GetNet().AddElement(link, false);
  return true;
}

void CCmdAddAndConnect::DropLink(CLink *link) {
  if (m_pendingLink == link)
    m_pendingLink = nullptr;
  if (link->m_sourceNeuron)
    link->m_sourceNeuron->RemoveOutputLink(link);
  delete link;
}

void CCmdAddAndConnect::DropPendingLink() noexcept {
  CLink *link = std::exchange(m_pendingLink, nullptr);
  if (!link)
    return;
  for (CNeuron *end : {link->m_sourceNeuron, link->m_targetNeuron})
    if (end)
      end->ForgetLink(link);
  delete link;
}

template <class OnPair>
void CCmdAddAndConnect::ConnectAll(const std::vector<CNeuron *> &sources,
                                   const std::vector<CNeuron *> &targets, OnPair &&onPair) {
  for (CNeuron *source : sources) {
    CLink *link = MakeLinkFrom(source);
    for (size_t i = 0; i < targets.size(); ++i) {
      bool last = i + 1 == targets.size();
      if (!OfferLink(link, targets[i])) {
        onPair(nullptr);
        if (last)
          DropLink(link);
        continue;
      }
      onPair(link);
      link = last ? nullptr : MakeLinkFrom(source);
    }
    if (targets.empty())
      DropLink(link);
  }
}

void CCmdAddAndConnect::ConnectOneToOne() {
  std::vector<CNeuron *> sources = InReadingOrder(ListOrEmpty(m_sources), true);
  std::vector<CNeuron *> targets = InReadingOrder(ListOrEmpty(m_targets), false);
  for (size_t i = 0; i < sources.size(); ++i) {
    CLink *link = MakeLinkFrom(sources[i]);
    if (!OfferLink(link, targets[i]))
      DropLink(link);
  }
}

void CCmdAddAndConnect::ConnectRandom() {
  const std::vector<CNeuron *> &targets = ListOrEmpty(m_targets);
  for (CNeuron *source : ListOrEmpty(m_sources)) {
    std::vector<CNeuron *> remaining = targets;
    size_t draws = std::min(size_t(m_randomLinkLimit), remaining.size());
    for (size_t draw = 0; draw < draws; ++draw) {
      auto picked = size_t(UniformRandomInt(int64_t(remaining.size()) - 1));
      CLink *link = MakeLinkFrom(source);
      if (!OfferLink(link, remaining[picked]))
        DropLink(link); // a refusal costs its draw
      remaining.erase(remaining.begin() + std::ptrdiff_t(picked));
    }
  }
}

void CCmdAddAndConnect::ConnectBlocks(const SBlockPlan &plan) {
  CNeuronNet &net = GetNet();
  const size_t firstShared = m_sharedWeights.size();
  if (m_blockPlan.convolutionalWeights) {
    // One shared weight per (source, target) place of a block pair.
    uint64_t places =
        uint64_t(m_blockPlan.sGrpDimX) * m_blockPlan.sGrpDimY * m_blockPlan.tGrpDimX * m_blockPlan.tGrpDimY;
    for (uint64_t place = 0; place < places; ++place) {
      auto *shared = new CSharedWeight;
      shared->m_id = net.GetNextID();
      shared->m_sharedValue = m_linkTemplate.GetOwnWeight();
      m_sharedWeights.push_back(shared);
      net.AddElement(shared, false);
    }
  }

  std::vector<CNeuron *> sources;
  std::vector<CNeuron *> targets;
  for (size_t block = 0; block < plan.sourceBlocks.size(); ++block) {
    sources.clear();
    targets.clear();
    for (size_t index : plan.sourceBlocks[block])
      sources.push_back((*m_blockPlan.sourceGrid)[index]);
    for (size_t index : plan.targetBlocks[block])
      targets.push_back((*m_blockPlan.targetGrid)[index]);
    size_t cursor = firstShared;
    ConnectAll(sources, targets, [&](CLink *link) {
      if (link && m_blockPlan.convolutionalWeights) {
        link->UnshareValue();
        m_sharedWeights[cursor]->AddSharer(link);
      }
      ++cursor;
    });
  }

  // Weights that no link took are dropped again.
  for (size_t i = m_sharedWeights.size(); i-- > firstShared;) {
    CSharedWeight *shared = m_sharedWeights[i];
    if (!shared->GetSharers().empty())
      continue;
    net.RemoveElement(shared);
    m_sharedWeights.erase(m_sharedWeights.begin() + std::ptrdiff_t(i));
    delete shared;
  }
}
