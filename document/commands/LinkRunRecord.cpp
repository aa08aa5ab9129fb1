//===- LinkRunRecord.cpp - What think and teach runs changed in links -----===//

#include "document/commands/LinkRunRecord.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

//===----------------------------------------------------------------------===//
// CPartValues
//===----------------------------------------------------------------------===//

namespace {
/// The most distinct values a part keeps in a table (two-byte indexes).
constexpr size_t kMostTableValues = size_t(1) << 16;
/// The most distinct values a table with one-byte indexes holds.
constexpr size_t kMostNarrowValues = size_t(1) << 8;
} // namespace

template <class T> size_t CLinkRunRecord::CPartValues<T>::HashOf(const Key &key) {
  static_assert(sizeof(Key) == sizeof(T), "a part's value is whole 64-bit words");
  // The words mixed by odd multipliers, then the finaliser of MurmurHash3:
  // every bit of a double (its exponent and upper mantissa above all)
  // reaches the low bits, which pick the slot.
  constexpr uint64_t kMultipliers[] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu,
                                       0x165667B19E3779F9u};
  // Each 64-bit word of a key needs a multiplier of its own, so a part's value may be at most
  // three words long.
  static_assert(std::size(kMultipliers) >= std::tuple_size_v<Key>);
  uint64_t hash = 0;
  for (size_t i = 0; i < key.size(); ++i)
    hash += key[i] * kMultipliers[i];
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return size_t(hash);
}

// A count of 0 reserves nothing, which is how the record leaves out a part it does not keep.
template <class T> void CLinkRunRecord::CPartValues<T>::Start(size_t count) {
  *this = CPartValues();
  m_capacity = count;
  m_wide.reserve(count);
}

// The size must be a power of 2 for the mask to work, and larger than the number of taken slots,
// or the probing would find no free one. The keys are distinct already, so they are not compared;
// table indexes stay as they are.
template <class T> void CLinkRunRecord::CPartValues<T>::Rehash(size_t size) {
  std::vector<SSlot> lookup(size, SSlot{});
  const size_t mask = size - 1;
  for (const SSlot &entry : m_lookup) {
    if (entry.taken == 0)
      continue;
    size_t slot = HashOf(entry.key) & mask;
    while (lookup[slot].taken != 0)
      slot = (slot + 1) & mask;
    lookup[slot] = entry;
  }
  m_lookup = std::move(lookup);
}

template <class T> uint32_t CLinkRunRecord::CPartValues<T>::TableIndex(const T &value) {
  const Key key = KeyOf(value);
  // Runs of equal values (a teacher's step sizes) need no lookup.
  if (m_last.taken != 0 && m_last.key == key)
    return m_last.taken - 1;
  // Growing before the search keeps at least half of the slots free, so the probing below always
  // ends. The first value makes 16 slots; with 8 values in the table, 16 < 2 * 9 and the lookup
  // grows to 32.
  if (m_lookup.size() < 2 * (m_table.size() + 1))
    Rehash(std::max<size_t>(16, 2 * m_lookup.size()));
  const size_t mask = m_lookup.size() - 1;
  for (size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask) {
    SSlot &entry = m_lookup[slot];
    if (entry.taken == 0) {
      // A full table still finds the values it has; for a new one the result is 65536, one more
      // than the largest valid index, which tells Add to give up the table.
      if (m_table.size() >= kMostTableValues)
        return uint32_t(kMostTableValues);
      m_table.push_back(value);
      // The size after the push is 1 + the new index, so 0 stays free to mark an empty slot.
      entry = SSlot{key, uint32_t(m_table.size())};
    } else if (entry.key != key) {
      continue;
    }
    m_last = entry;
    return entry.taken - 1;
  }
}

template <class T> void CLinkRunRecord::CPartValues<T>::Add(const T &value) {
  if (!m_plain) {
    const uint32_t index = TableIndex(value);
    if (index < kMostTableValues) {
      m_wide.push_back(uint16_t(index));
      ++m_count;
      return;
    }
    // The entries so far are written out as values before the new one follows, so the order holds.
    // From here on the part skips the table.
    MakePlain();
  }
  m_values.push_back(value);
  ++m_count;
}

// Works both while entries are added and after Finish: whichever index list is filled decides, and
// with neither, every entry is m_first.
template <class T> T CLinkRunRecord::CPartValues<T>::Get(size_t i) const {
  if (m_plain)
    return m_values[i];
  if (!m_wide.empty())
    return m_table[m_wide[i]];
  if (!m_narrow.empty())
    return m_table[m_narrow[i]];
  return m_first;
}

// The values are read through Get while the old form still stands, and m_plain is set only
// afterwards; if the allocation throws, the part is unchanged. Swapping with empty vectors
// releases their memory, which clear() would not.
template <class T> void CLinkRunRecord::CPartValues<T>::MakePlain() {
  std::vector<T> values;
  values.reserve(std::max(m_capacity, m_count));
  for (size_t i = 0; i < m_count; ++i)
    values.push_back(Get(i));
  m_values = std::move(values);
  m_plain = true;
  std::vector<T>().swap(m_table);
  std::vector<uint16_t>().swap(m_wide);
  std::vector<uint8_t>().swap(m_narrow);
  std::vector<SSlot>().swap(m_lookup);
}

template <class T> void CLinkRunRecord::CPartValues<T>::Finish() {
  std::vector<SSlot>().swap(m_lookup);
  m_last = SSlot{};
  if (m_plain) {
    m_values.shrink_to_fit();
    return;
  }
  // With a single distinct value the indexes say nothing, so Get can do without them.
  if (m_table.size() <= 1) {
    if (!m_table.empty())
      m_first = m_table.front(); // kept once
    std::vector<T>().swap(m_table);
    std::vector<uint16_t>().swap(m_wide);
    return;
  }
  const bool narrow = m_table.size() <= kMostNarrowValues;
  // For 1000 doubles with 200 distinct values the table form takes 200 * 8 + 1000 = 2600 bytes
  // against 8000 and stays; with 900 distinct values it takes 900 * 8 + 2000 = 9200, and the part
  // becomes plain.
  const size_t tableBytes = m_table.size() * sizeof(T) + m_count * (narrow ? 1 : 2);
  if (m_count * sizeof(T) < tableBytes) {
    MakePlain();
    return;
  }
  m_table.shrink_to_fit();
  if (!narrow)
    return;
  // At most 256 values means that no index exceeds 255, so each fits in a byte.
  m_narrow.assign(m_wide.begin(), m_wide.end());
  std::vector<uint16_t>().swap(m_wide);
}

template <class T> size_t CLinkRunRecord::CPartValues<T>::GetBytes() const {
  return (m_table.capacity() + m_values.capacity()) * sizeof(T) + m_narrow.capacity() +
         m_wide.capacity() * sizeof(uint16_t);
}

//===----------------------------------------------------------------------===//
// CLinkRunRecord
//===----------------------------------------------------------------------===//

bool CLinkRunRecord::SameBits(double a, double b) {
  // Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to the same NaN, so an untouched NaN
  // does not count as a change.
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool CLinkRunRecord::SameBits(const SLinkTransportState &a, const SLinkTransportState &b) {
  return SameBits(a.currentValue, b.currentValue) && SameBits(a.previousValue, b.previousValue) &&
         a.ringIndex == b.ringIndex && a.activityCountdown == b.activityCountdown;
}

unsigned CLinkRunRecord::ChangedParts(const CLink &link, const CLink &copy) {
  unsigned parts = 0;
  // The four-iterator std::equal also compares the lengths, so delay lines of different length
  // count as a transport change.
  const std::span<const double> x = link.GetDelayLine(), y = copy.GetDelayLine();
  if (!SameBits(link.GetTransportState(), copy.GetTransportState()) ||
      !std::equal(x.begin(), x.end(), y.begin(), y.end(),
                  [](double a, double b) { return SameBits(a, b); }))
    parts |= kTransport;
  if (!SameBits(link.GetOwnWeight(), copy.GetOwnWeight()))
    parts |= kOwnWeight;
  if (!SameBits(link.GetWeightDeltaSum(), copy.GetWeightDeltaSum()))
    parts |= kDeltaSum;
  if (!SameBits(link.GetLastWeightDelta(), copy.GetLastWeightDelta()) ||
      !SameBits(link.GetPrevWeightDelta(), copy.GetPrevWeightDelta()))
    parts |= kWeightDeltas;
  if (!SameBits(link.GetRpropGradient(), copy.GetRpropGradient()) ||
      !SameBits(link.GetRpropUpdate(), copy.GetRpropUpdate()))
    parts |= kRprop;
  return parts;
}

size_t CLinkRunRecord::EntryBytes(unsigned parts) {
  return (parts & kTransport ? sizeof(SLinkTransportState) : 0) +
         (parts & kOwnWeight ? sizeof(double) : 0) + (parts & kDeltaSum ? sizeof(double) : 0) +
         (parts & kWeightDeltas ? sizeof(SWeightDeltas) : 0) +
         (parts & kRprop ? sizeof(SRpropState) : 0);
}

void CLinkRunRecord::Start(size_t count, size_t slotCount, unsigned parts) {
  m_size = 0;
  m_parts = parts;
  m_slots = {};
  m_transport.Start(parts & kTransport ? count : 0);
  m_ownWeights.Start(parts & kOwnWeight ? count : 0);
  m_deltaSums.Start(parts & kDeltaSum ? count : 0);
  m_weightDeltas.Start(parts & kWeightDeltas ? count : 0);
  m_rprop.Start(parts & kRprop ? count : 0);
  if (parts & kTransport)
    m_slots.reserve(slotCount);
}

void CLinkRunRecord::Add(const CLink &copy) {
  ++m_size;
  if (m_parts & kTransport) {
    m_transport.Add(copy.GetTransportState());
    // Only links longer than 1 add slots. No lengths are stored, so Exchange has to skip the same
    // links and read the lengths from them.
    if (copy.GetLength() > 1) {
      const std::span<const double> slots = copy.GetDelayLine();
      m_slots.insert(m_slots.end(), slots.begin(), slots.end());
    }
  }
  if (m_parts & kOwnWeight)
    m_ownWeights.Add(copy.GetOwnWeight());
  if (m_parts & kDeltaSum)
    m_deltaSums.Add(copy.GetWeightDeltaSum());
  if (m_parts & kWeightDeltas)
    m_weightDeltas.Add({copy.GetLastWeightDelta(), copy.GetPrevWeightDelta()});
  if (m_parts & kRprop)
    m_rprop.Add({copy.GetRpropGradient(), copy.GetRpropUpdate()});
}

void CLinkRunRecord::Finish() {
  m_transport.Finish();
  m_ownWeights.Finish();
  m_deltaSums.Finish();
  m_weightDeltas.Finish();
  m_rprop.Finish();
}

void CLinkRunRecord::Exchange(std::span<CLink *const> links) {
  // Entries are matched to links by position alone, so a list of another size cannot be paired.
  if (links.size() != m_size)
    return;
  // The links' values first, in parts of their own: nothing changes when
  // memory runs out.
  CPartValues<SLinkTransportState> transport;
  CPartValues<double> ownWeights, deltaSums;
  CPartValues<SWeightDeltas> weightDeltas;
  CPartValues<SRpropState> rprop;
  transport.Start(m_parts & kTransport ? m_size : 0);
  ownWeights.Start(m_parts & kOwnWeight ? m_size : 0);
  deltaSums.Start(m_parts & kDeltaSum ? m_size : 0);
  weightDeltas.Start(m_parts & kWeightDeltas ? m_size : 0);
  rprop.Start(m_parts & kRprop ? m_size : 0);
  for (const CLink *link : links) {
    if (m_parts & kTransport)
      transport.Add(link->GetTransportState());
    if (m_parts & kOwnWeight)
      ownWeights.Add(link->GetOwnWeight());
    if (m_parts & kDeltaSum)
      deltaSums.Add(link->GetWeightDeltaSum());
    if (m_parts & kWeightDeltas)
      weightDeltas.Add({link->GetLastWeightDelta(), link->GetPrevWeightDelta()});
    if (m_parts & kRprop)
      rprop.Add({link->GetRpropGradient(), link->GetRpropUpdate()});
  }
  transport.Finish();
  ownWeights.Finish();
  deltaSums.Finish();
  weightDeltas.Finish();
  rprop.Finish();

  // Runs through m_slots as Add filled it: links of length 1, 3 and 2 get no slots, slots 0 to 2
  // and slots 3 to 4. The slots are exchanged in place, which is why m_slots is not replaced at
  // the end.
  size_t slot = 0;
  for (size_t i = 0; i < m_size; ++i) {
    CLink &link = *links[i];
    if (m_parts & kTransport) {
      std::span<double> slots;
      const size_t length = size_t(link.GetLength());
      if (length > 1 && slot + length <= m_slots.size()) {
        slots = std::span<double>(m_slots).subspan(slot, length);
        slot += length;
      }
      SLinkTransportState state = m_transport.Get(i);
      link.SwapTransportState(state, slots); // the links' state is kept already
    }
    if (m_parts & kOwnWeight)
      link.SetOwnWeight(m_ownWeights.Get(i));
    if (m_parts & kDeltaSum)
      link.SetWeightDeltaSum(m_deltaSums.Get(i));
    if (m_parts & kWeightDeltas) {
      const SWeightDeltas deltas = m_weightDeltas.Get(i);
      link.SetLastWeightDelta(deltas.last);
      link.SetPrevWeightDelta(deltas.prev);
    }
    if (m_parts & kRprop) {
      const SRpropState state = m_rprop.Get(i);
      link.SetRpropGradient(state.gradient);
      link.SetRpropUpdate(state.update);
    }
  }
  // The record now holds what the links held before the call, so the next call reverses this one.
  // Size and parts stay the same.
  m_transport = std::move(transport);
  m_ownWeights = std::move(ownWeights);
  m_deltaSums = std::move(deltaSums);
  m_weightDeltas = std::move(weightDeltas);
  m_rprop = std::move(rprop);
}

// Counts capacities, not sizes, since the reserved memory is what is really held.
size_t CLinkRunRecord::GetBytes() const {
  return m_transport.GetBytes() + m_slots.capacity() * sizeof(double) + m_ownWeights.GetBytes() +
         m_deltaSums.GetBytes() + m_weightDeltas.GetBytes() + m_rprop.GetBytes();
}
