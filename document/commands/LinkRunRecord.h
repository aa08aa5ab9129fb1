//===- LinkRunRecord.h - What think and teach runs changed in links -*- C++ -*-===//
//
// CLinkRunRecord keeps, for the links a think or teach run changed, only what
// such a run changes: the transport state and delay-line slots, and the own
// weight, the weight delta sum and the last two weight deltas. Whole copies
// of a large net's links would cost about four times as much per link. The
// entries lie in the order of the links they belong to, which the record
// does not keep; a part no entry changed is not kept at all. Exchange swaps
// the kept values with the links', so that the same call undoes and redoes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"

#include <span>
#include <vector>

/// The run-changed values of a list of links (see the file comment).
class CLinkRunRecord {
public:
  /// Whether the transport state or the slots of \p link and \p copy differ
  /// (bit for bit).
  static bool TransportDiffers(const CLink &link, const CLink &copy);
  /// Whether the own weight, the weight delta sum or the last two weight
  /// deltas of \p link and \p copy differ (bit for bit).
  static bool WeightsDiffer(const CLink &link, const CLink &copy);

  /// Empties the record and makes room for \p count entries, keeping the
  /// transport part when \p transport and the weight part when \p weights;
  /// \p slotCount is the number of slots of the entries' links longer than 1.
  void Start(size_t count, size_t slotCount, bool transport, bool weights);
  /// Appends the values of \p copy, a link as it was before the run, as the
  /// next entry.
  void Add(const CLink &copy);
  /// Exchanges the entries with the values of \p links, which are the links
  /// of the entries in the same order.
  void Exchange(std::span<CLink *const> links);

  /// The number of entries.
  size_t GetSize() const { return m_size; }
  /// The bytes the record holds.
  size_t GetBytes() const;

private:
  struct SWeights {
    double own = 0.0;
    double deltaSum = 0.0;
    double lastDelta = 0.0;
    double prevDelta = 0.0;
  };

  size_t m_size = 0;
  bool m_keepsTransport = false;
  bool m_keepsWeights = false;
  std::vector<SLinkTransportState> m_transport;
  /// The slots of the entries' links longer than 1, one after the other.
  std::vector<double> m_slots;
  std::vector<SWeights> m_weights;
};
