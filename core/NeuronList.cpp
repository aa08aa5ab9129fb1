//===- NeuronList.cpp - A list of neurons with its thread counts ----------===//

#include "core/NeuronList.h"

#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/ProxyPort.h"

#include <algorithm>

KV_IMPLEMENT_DYNAMIC(CNeuronList, CObListThreadSafeRead)

CNeuronList::CNeuronList() = default;

CNeuronList::~CNeuronList() = default;

CNeuron *CNeuronList::GetNeuron(size_t index) const {
  return static_cast<CNeuron *>(GetAt(index));
}

void CNeuronList::UpdateThreadCounts() {
  UpdateThreadCounts(GetMultiThreadingConfig(), g_processorCount.load());
}

void CNeuronList::UpdateThreadCounts(const CMultiThreadingConfig &config,
                                     unsigned processorCount) {
  m_pass1ThreadCount = m_pass2ThreadCount = m_teachThreadCount = 1;
  const size_t count = GetCount();
  if (!config.m_enabled || count == 0)
    return;

  const size_t perThread = static_cast<size_t>(std::max<int32_t>(config.m_neuronsPerThread, 1));
  const size_t limit = std::clamp(processorCount, 1u, 0xFFFFu);
  const auto threads = static_cast<uint16_t>(std::clamp<size_t>(count / perThread, 1, limit));

  size_t inputLinks = 0;
  size_t outputLinks = 0;
  for (CObject *element : *this) {
    const auto *neuron = static_cast<const CNeuron *>(element);
    inputLinks += neuron->m_inputLinks.size();
    outputLinks += neuron->m_outputLinks.size();
  }
  const double averageInputs = static_cast<double>(inputLinks) / static_cast<double>(count);
  const double averageOutputs = static_cast<double>(outputLinks) / static_cast<double>(count);

  if (averageInputs >= config.m_activationThreshold)
    m_pass1ThreadCount = threads;
  if (averageOutputs >= config.m_firingThreshold)
    m_pass2ThreadCount = threads;
  if (averageOutputs >= config.m_teachingThreshold)
    m_teachThreadCount = threads;
}

//===----------------------------------------------------------------------===//
// Reading order
//===----------------------------------------------------------------------===//

namespace {
/// A neuron with the position it is sorted by and its place in the list.
struct SPlaced {
  CNeuron *neuron;
  CPoint position;
  size_t listIndex;
};

/// Where \p neuron is shown: at the visible proxy port that stands for its
/// output-side (\p outputSide) or input-side port, else at its own position.
CPoint ShownPosition(CNeuron &neuron, bool outputSide) {
  CProxyPort *port = outputSide ? neuron.m_outputProxyPort : neuron.m_inputProxyPort;
  if (port) {
    if (CProxyPort *visible = port->FindVisiblePort())
      return visible->GetPosition();
  }
  return neuron.m_position;
}

/// Splits \p placed into rows: sorted by y (list order among equal y), the
/// first remaining neuron opens a row that takes every following neuron
/// within kRowTolerance of its y; each row is then ordered by x (list order
/// among equal x).
std::vector<std::vector<SPlaced>> SplitIntoRows(std::vector<SPlaced> placed) {
  std::stable_sort(placed.begin(), placed.end(), [](const SPlaced &a, const SPlaced &b) {
    return a.position.y < b.position.y;
  });
  std::vector<std::vector<SPlaced>> rows;
  for (size_t start = 0; start < placed.size();) {
    // Widened before adding so that a y near INT_MAX cannot overflow.
    const int64_t limit = int64_t(placed[start].position.y) + CNeuronList::kRowTolerance;
    size_t end = start;
    while (end < placed.size() && placed[end].position.y <= limit)
      ++end;
    std::vector<SPlaced> row(placed.begin() + ptrdiff_t(start), placed.begin() + ptrdiff_t(end));
    std::sort(row.begin(), row.end(), [](const SPlaced &a, const SPlaced &b) {
      if (a.position.x != b.position.x)
        return a.position.x < b.position.x;
      return a.listIndex < b.listIndex;
    });
    rows.push_back(std::move(row));
    start = end;
  }
  return rows;
}
} // namespace

void CNeuronList::SortIntoGrid(std::vector<CNeuron *> &ordered, bool *allRowsEqual,
                               size_t *widestRow, size_t *rowCount, bool outputSide) const {
  ordered.clear();
  std::vector<SPlaced> placed;
  placed.reserve(GetCount());
  for (size_t i = 0; i < GetCount(); ++i) {
    CNeuron *neuron = GetNeuron(i);
    placed.push_back({neuron, ShownPosition(*neuron, outputSide), i});
  }
  const std::vector<std::vector<SPlaced>> rows = SplitIntoRows(std::move(placed));

  bool equal = true;
  size_t widest = 0;
  ordered.reserve(GetCount());
  for (const std::vector<SPlaced> &row : rows) {
    equal = equal && row.size() == rows.front().size();
    widest = std::max(widest, row.size());
    for (const SPlaced &p : row)
      ordered.push_back(p.neuron);
  }
  if (allRowsEqual)
    *allRowsEqual = equal;
  if (widestRow)
    *widestRow = widest;
  if (rowCount)
    *rowCount = rows.size();
}

std::vector<size_t> CNeuronList::ReadingOrder(const std::vector<CPoint> &positions) {
  std::vector<SPlaced> placed;
  placed.reserve(positions.size());
  for (size_t i = 0; i < positions.size(); ++i)
    placed.push_back({nullptr, positions[i], i});
  std::vector<size_t> order;
  order.reserve(positions.size());
  for (const std::vector<SPlaced> &row : SplitIntoRows(std::move(placed)))
    for (const SPlaced &p : row)
      order.push_back(p.listIndex);
  return order;
}

void CNeuronList::SortTopToBottom(std::vector<std::unique_ptr<CNeuronLayer>> &rows,
                                  std::vector<int> &rowPositions) const {
  rows.clear();
  rowPositions.clear();
  std::vector<SPlaced> placed;
  placed.reserve(GetCount());
  for (size_t i = 0; i < GetCount(); ++i) {
    CNeuron *neuron = GetNeuron(i);
    placed.push_back({neuron, neuron->m_position, i});
  }
  for (const std::vector<SPlaced> &row : SplitIntoRows(std::move(placed))) {
    auto layer = std::make_unique<CNeuronLayer>();
    for (const SPlaced &p : row)
      layer->AddTail(p.neuron);
    // The row is ordered by x; its topmost y is the smallest one in it.
    int top = row.front().position.y;
    for (const SPlaced &p : row)
      top = std::min(top, p.position.y);
    rowPositions.push_back(top);
    rows.push_back(std::move(layer));
  }
}
