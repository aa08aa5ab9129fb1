//===- LinkRunRecord.h - What think and teach runs changed in links -*- C++ -*-===//
//
// CLinkRunRecord keeps, for the links a think or teach run changed, only what
// such a run changes: the transport state and delay-line slots, and the own
// weight, the weight delta sum, the last two weight deltas and the RPROP
// teachers' gradient and step size. Whole copies
// of a large net's links would cost about four times as much per link. The
// entries lie in the order of the links they belong to, which the record
// does not keep; a part no entry changed is not kept at all. A part keeps
// its values in the smaller of two forms: each entry's value, or a table of
// the distinct values (bit patterns) with a one- or two-byte index per
// entry. Values in transit are the outputs of few source neurons and a
// teacher's weight steps take few sizes, so over a big net those parts
// shrink to an index per link; a part in which every entry holds the same
// bits (the transport state of a net that has not thought yet, the weight
// deltas before a first teach run) keeps that value once. Exchange swaps the
// kept values with the links', so that the same call undoes and redoes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

/// The run-changed values of a list of links (see the file comment).
class CLinkRunRecord {
public:
  /// The parts of a record entry: each is kept for every entry, or for none
  /// when no entry's link changed it.
  enum EPart : unsigned {
    kTransport = 1u << 0,    ///< transport state and delay-line slots
    kOwnWeight = 1u << 1,    ///< the own weight
    kDeltaSum = 1u << 2,     ///< the weight delta sum
    kWeightDeltas = 1u << 3, ///< the last two weight deltas
    kRprop = 1u << 4         ///< the RPROP gradient and step size
  };
  /// The parts (EPart) in which \p link and \p copy differ, bit for bit.
  static unsigned ChangedParts(const CLink &link, const CLink &copy);
  /// The bytes an entry of the \p parts (EPart) takes with a value of its
  /// own in each, the slots of a longer delay line not counted.
  static size_t EntryBytes(unsigned parts);

  /// Empties the record and readies it for \p count entries of the \p parts
  /// (EPart) given; \p slotCount is the number of slots of the entries' links
  /// longer than 1.
  void Start(size_t count, size_t slotCount, unsigned parts);
  /// Appends the values of \p copy, a link as it was before the run, as the
  /// next entry.
  void Add(const CLink &copy);
  /// After the last Add: each part takes its smaller form, and what only
  /// the adding needed is freed.
  void Finish();
  /// Exchanges the entries with the values of \p links, which are the links
  /// of the entries in the same order; nothing when their number is not the
  /// record's. Throws std::bad_alloc, changing nothing, when there is no
  /// memory to keep the links' values.
  void Exchange(std::span<CLink *const> links);

  /// The number of entries.
  size_t GetSize() const { return m_size; }
  /// The parts (EPart) kept.
  unsigned GetParts() const { return m_parts; }
  /// The bytes the record holds.
  size_t GetBytes() const;

private:
  /// The last and the previous weight delta.
  struct SWeightDeltas {
    double last = 0.0;
    double prev = 0.0;
  };
  /// The RPROP teachers' state of a link.
  struct SRpropState {
    double gradient = 0.0;
    double update = 0.0;
  };

  /// Whether \p a and \p b hold the same bits.
  static bool SameBits(double a, double b);
  static bool SameBits(const SLinkTransportState &a, const SLinkTransportState &b);

  /// The values of one part (see the file comment).
  template <class T> class CPartValues {
  public:
    /// Empties the part, which will hold \p count entries.
    void Start(size_t count);
    /// Appends an entry. Throws std::bad_alloc.
    void Add(const T &value);
    /// After the last Add: the smallest form, the lookup freed. Throws
    /// std::bad_alloc.
    void Finish();
    /// Entry \p i.
    T Get(size_t i) const;
    size_t GetBytes() const;

  private:
    /// A value's bits, as the lookup compares them.
    using Key = std::array<uint64_t, sizeof(T) / sizeof(uint64_t)>;
    /// A slot of the lookup: a value's bits and 1 + its index in the
    /// table, or 0 for a free slot.
    struct SSlot {
      Key key;
      uint32_t taken;
    };

    static Key KeyOf(const T &value) { return std::bit_cast<Key>(value); }
    static size_t HashOf(const Key &key);
    /// The index of \p value in the table, added to it when new; the most
    /// values a table holds (kMostTableValues) when it is full.
    uint32_t TableIndex(const T &value);
    /// Makes the lookup \p size slots long (a power of 2).
    void Rehash(size_t size);
    /// Gives every entry its own value.
    void MakePlain();

    /// The distinct values, while the part keeps them so (after Finish
    /// only when there are more than one).
    std::vector<T> m_table;
    /// Entry i's index in the table: wide while entries are added, narrow
    /// after Finish when the table has at most 256 values; none when every
    /// entry holds m_first.
    std::vector<uint16_t> m_wide;
    std::vector<uint8_t> m_narrow;
    /// Each entry's value, in the plain form.
    std::vector<T> m_values;
    /// Every entry's value, when the part holds only one.
    T m_first{};
    bool m_plain = false;
    size_t m_count = 0;
    size_t m_capacity = 0;
    /// While entries are added: the table's values by their bits (open
    /// addressing, at most half of the slots taken), and the slot of the
    /// value added last.
    std::vector<SSlot> m_lookup;
    SSlot m_last{};
  };

  size_t m_size = 0;
  unsigned m_parts = 0;
  CPartValues<SLinkTransportState> m_transport;
  /// The slots of the entries' links longer than 1, one after the other.
  std::vector<double> m_slots;
  CPartValues<double> m_ownWeights;
  CPartValues<double> m_deltaSums;
  CPartValues<SWeightDeltas> m_weightDeltas;
  CPartValues<SRpropState> m_rprop;
};
