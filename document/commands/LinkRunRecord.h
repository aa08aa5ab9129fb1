//===- LinkRunRecord.h - What think and teach runs changed in links -*- C++ -*-===//
//
// CLinkRunRecord keeps, for the links a think or teach run changed, only what
// such a run changes: the transport state and delay-line slots, and the own
// weight, the weight delta sum and the last two weight deltas. Whole copies
// of a large net's links would cost about four times as much per link. The
// entries lie in the order of the links they belong to, which the record
// does not keep; a part no entry changed is not kept at all, and a part in
// which every entry holds the same bits (the transport state of a net that
// has not thought yet, the weight deltas before a first teach run) is kept
// once. Exchange swaps the kept values with the links', so that the same
// call undoes and redoes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"

#include <span>
#include <vector>

/// The run-changed values of a list of links (see the file comment).
class CLinkRunRecord {
public:
  /// The parts of a record entry: each is kept for every entry, or for none
  /// when no entry's link changed it.
  enum EPart : unsigned {
    kTransport = 1u << 0,   ///< transport state and delay-line slots
    kOwnWeight = 1u << 1,   ///< the own weight
    kDeltaSum = 1u << 2,    ///< the weight delta sum
    kWeightDeltas = 1u << 3 ///< the last two weight deltas
  };
  /// The parts (EPart) in which \p link and \p copy differ, bit for bit.
  static unsigned ChangedParts(const CLink &link, const CLink &copy);

  /// Empties the record and readies it for \p count entries of the \p parts
  /// (EPart) given; \p slotCount is the number of slots of the entries' links
  /// longer than 1.
  void Start(size_t count, size_t slotCount, unsigned parts);
  /// Appends the values of \p copy, a link as it was before the run, as the
  /// next entry.
  void Add(const CLink &copy);
  /// Exchanges the entries with the values of \p links, which are the links
  /// of the entries in the same order. Throws std::bad_alloc, changing
  /// nothing, when a part kept once finds no memory for the links' values.
  void Exchange(std::span<CLink *const> links);

  /// The number of entries.
  size_t GetSize() const { return m_size; }
  /// The bytes the record holds.
  size_t GetBytes() const;

private:
  /// The last and the previous weight delta.
  struct SWeightDeltas {
    double last = 0.0;
    double prev = 0.0;
  };

  /// Whether \p a and \p b hold the same bits.
  static bool SameBits(double a, double b);
  static bool SameBits(const SLinkTransportState &a, const SLinkTransportState &b);
  static bool SameBits(const SWeightDeltas &a, const SWeightDeltas &b);

  /// The values of one part, an entry's each; while every entry's value
  /// has the same bits, that value alone.
  template <class T> class CPartValues {
  public:
    /// Empties the part, which will hold up to \p count entries.
    void Start(size_t count);
    void Add(const T &value);
    /// Gives every entry its own value (before an exchange). Throws
    /// std::bad_alloc.
    void Spread();
    /// Entry \p i, after Spread.
    T &operator[](size_t i) { return m_values[i]; }
    /// Back to one value when every entry holds the same bits.
    void Compact() noexcept;
    size_t GetBytes() const { return m_values.capacity() * sizeof(T); }

  private:
    std::vector<T> m_values;
    /// Every entry's value while m_values is empty.
    T m_same{};
    size_t m_count = 0;
    size_t m_capacity = 0;
  };

  size_t m_size = 0;
  unsigned m_parts = 0;
  CPartValues<SLinkTransportState> m_transport;
  /// The slots of the entries' links longer than 1, one after the other.
  std::vector<double> m_slots;
  CPartValues<double> m_ownWeights;
  CPartValues<double> m_deltaSums;
  CPartValues<SWeightDeltas> m_weightDeltas;
};
