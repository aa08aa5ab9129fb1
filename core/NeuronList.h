//===- NeuronList.h - A list of neurons with its thread counts --*- C++ -*-===//
//
// CNeuronList is an object list of neurons (not owned) with a read snapshot
// for the worker pools and three thread counts: how many threads a pass over
// the list may use for the activations (pass 1), for the firing towards the
// next layer (pass 2) and for teaching the links towards the next layer. The
// counts follow from the multithreading settings and the average link counts
// of the list's neurons. The net's layers are neuron lists.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/ObListThreadSafeRead.h"
#include "platform/DrawContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMultiThreadingConfig;
class CNeuron;
class CNeuronLayer;

/// A list of neurons (not owned) with a snapshot and three thread counts.
/// Every element added must be a CNeuron.
class CNeuronList : public CObListThreadSafeRead {
  KV_DECLARE_DYNAMIC(CNeuronList)

public:
  /// An empty list; every thread count 1.
  CNeuronList();
  ~CNeuronList() override;

  /// The neuron at \p index (below GetCount()).
  CNeuron *GetNeuron(size_t index) const;

  /// Recomputes the three thread counts from the process-wide multithreading
  /// settings and g_processorCount (see the overload).
  void UpdateThreadCounts();

  /// Recomputes the three thread counts from \p config and \p processorCount.
  /// With multithreading disabled, or an empty list, all three are 1.
  /// Otherwise t = count / neurons per thread (a setting below 1 counts as
  /// 1), at least 1 and at most \p processorCount (at least 1). Pass 1 gets t
  /// when the average input-link count reaches the activation threshold,
  /// pass 2 when the average output-link count reaches the firing threshold,
  /// teaching when it reaches the teaching threshold; each count is 1
  /// otherwise.
  void UpdateThreadCounts(const CMultiThreadingConfig &config, unsigned processorCount);

  /// Threads a pass computing the activations may use.
  uint16_t GetPass1ThreadCount() const { return m_pass1ThreadCount; }
  /// Threads a pass firing towards the next layer may use.
  uint16_t GetPass2ThreadCount() const { return m_pass2ThreadCount; }
  /// Threads teaching the links towards the next layer may use.
  uint16_t GetTeachThreadCount() const { return m_teachThreadCount; }

  //===--------------------------------------------------------------------===//
  // Reading order: rows by y, columns by x
  //===--------------------------------------------------------------------===//

  /// Neurons whose y lies within this distance below a row's topmost neuron
  /// (inclusive) belong to that row.
  static constexpr int kRowTolerance = 11;

  /// Puts the list's neurons into reading order: repeatedly the remaining
  /// neuron with the smallest y (the first of equal ones in list order)
  /// opens a row that takes every remaining neuron whose y lies within
  /// kRowTolerance of it; rows are written top to bottom, each ordered by x
  /// (the first of equal ones in list order first).
  ///
  /// A neuron hidden in a collapsed group is placed at the visible proxy port
  /// that stands for its output-side (\p outputSide) or input-side port, when
  /// there is one; otherwise at its own position.
  ///
  /// \p ordered is emptied first and receives the neurons. The optional outs
  /// (each may be null): \p allRowsEqual, whether every row is as long as the
  /// first; \p widestRow, the longest row; \p rowCount, the number of rows.
  /// An empty list gives an empty array, true, 0 and 0.
  void SortIntoGrid(std::vector<CNeuron *> &ordered, bool *allRowsEqual = nullptr,
                    size_t *widestRow = nullptr, size_t *rowCount = nullptr,
                    bool outputSide = false) const;

  /// Splits the list into rows as SortIntoGrid does, from each neuron's own
  /// position. \p rows is emptied first and receives one new list per row,
  /// top to bottom, each ordered by x; \p rowPositions is emptied first and
  /// receives each row's topmost y. The caller owns the row lists.
  void SortTopToBottom(std::vector<std::unique_ptr<CNeuronLayer>> &rows,
                       std::vector<int> &rowPositions) const;

  /// The indices of \p positions in the reading order of SortIntoGrid (for
  /// elements other than neurons, each at the position given).
  static std::vector<size_t> ReadingOrder(const std::vector<CPoint> &positions);

private:
  uint16_t m_pass1ThreadCount = 1;
  uint16_t m_pass2ThreadCount = 1;
  uint16_t m_teachThreadCount = 1;
};
