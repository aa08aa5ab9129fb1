//===- LinkRunRecord.cpp - What think and teach runs changed in links -----===//

#include "document/commands/LinkRunRecord.h"

#include <algorithm>
#include <bit>
#include <cstdint>

//===----------------------------------------------------------------------===//
// CPartValues
//===----------------------------------------------------------------------===//

template <class T> void CLinkRunRecord::CPartValues<T>::Start(size_t count) {
  m_values = {};
  m_same = T{};
  m_count = 0;
  m_capacity = count;
}

template <class T> void CLinkRunRecord::CPartValues<T>::Add(const T &value) {
  if (m_values.empty()) {
    if (m_count == 0 || SameBits(value, m_same)) {
      m_same = value;
      ++m_count;
      return;
    }
    m_values.reserve(std::max(m_capacity, m_count + 1));
    m_values.assign(m_count, m_same);
  }
  m_values.push_back(value);
  ++m_count;
}

template <class T> void CLinkRunRecord::CPartValues<T>::Spread() {
  if (m_values.empty() && m_count > 0)
    m_values.assign(m_count, m_same);
}

template <class T> void CLinkRunRecord::CPartValues<T>::Compact() noexcept {
  if (m_values.empty())
    return;
  const T &first = m_values.front();
  if (!std::all_of(m_values.begin(), m_values.end(),
                   [&](const T &value) { return SameBits(value, first); }))
    return;
  m_same = first;
  std::vector<T>().swap(m_values);
}

//===----------------------------------------------------------------------===//
// CLinkRunRecord
//===----------------------------------------------------------------------===//

bool CLinkRunRecord::SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool CLinkRunRecord::SameBits(const SLinkTransportState &a, const SLinkTransportState &b) {
  return SameBits(a.currentValue, b.currentValue) && SameBits(a.previousValue, b.previousValue) &&
         a.ringIndex == b.ringIndex && a.activityCountdown == b.activityCountdown;
}

bool CLinkRunRecord::SameBits(const SWeightDeltas &a, const SWeightDeltas &b) {
  return SameBits(a.last, b.last) && SameBits(a.prev, b.prev);
}

unsigned CLinkRunRecord::ChangedParts(const CLink &link, const CLink &copy) {
  unsigned parts = 0;
  const std::span<const double> x = link.GetDelayLine(), y = copy.GetDelayLine();
  if (!SameBits(link.GetTransportState(), copy.GetTransportState()) ||
      !std::equal(x.begin(), x.end(), y.begin(), y.end(),
                  [](double a, double b) { return SameBits(a, b); }))
    parts |= kTransport;
  if (!SameBits(link.GetOwnWeight(), copy.GetOwnWeight()))
    parts |= kOwnWeight;
  if (!SameBits(link.GetWeightDeltaSum(), copy.GetWeightDeltaSum()))
    parts |= kDeltaSum;
  if (!SameBits(SWeightDeltas{link.GetLastWeightDelta(), link.GetPrevWeightDelta()},
                SWeightDeltas{copy.GetLastWeightDelta(), copy.GetPrevWeightDelta()}))
    parts |= kWeightDeltas;
  return parts;
}

void CLinkRunRecord::Start(size_t count, size_t slotCount, unsigned parts) {
  m_size = 0;
  m_parts = parts;
  m_slots = {};
  m_transport.Start(parts & kTransport ? count : 0);
  m_ownWeights.Start(parts & kOwnWeight ? count : 0);
  m_deltaSums.Start(parts & kDeltaSum ? count : 0);
  m_weightDeltas.Start(parts & kWeightDeltas ? count : 0);
  if (parts & kTransport)
    m_slots.reserve(slotCount);
}

void CLinkRunRecord::Add(const CLink &copy) {
  ++m_size;
  if (m_parts & kTransport) {
    m_transport.Add(copy.GetTransportState());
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
}

void CLinkRunRecord::Exchange(std::span<CLink *const> links) {
  const size_t count = std::min(links.size(), m_size);
  // Every entry its own value first: nothing changes when memory runs out.
  m_transport.Spread();
  m_ownWeights.Spread();
  m_deltaSums.Spread();
  m_weightDeltas.Spread();
  size_t slot = 0;
  for (size_t i = 0; i < count; ++i) {
    CLink &link = *links[i];
    if (m_parts & kTransport) {
      std::span<double> slots;
      const size_t length = size_t(link.GetLength());
      if (length > 1 && slot + length <= m_slots.size()) {
        slots = std::span<double>(m_slots).subspan(slot, length);
        slot += length;
      }
      link.SwapTransportState(m_transport[i], slots);
    }
    if (m_parts & kOwnWeight) {
      const double now = link.GetOwnWeight();
      link.SetOwnWeight(m_ownWeights[i]);
      m_ownWeights[i] = now;
    }
    if (m_parts & kDeltaSum) {
      const double now = link.GetWeightDeltaSum();
      link.SetWeightDeltaSum(m_deltaSums[i]);
      m_deltaSums[i] = now;
    }
    if (m_parts & kWeightDeltas) {
      const SWeightDeltas now{link.GetLastWeightDelta(), link.GetPrevWeightDelta()};
      link.SetLastWeightDelta(m_weightDeltas[i].last);
      link.SetPrevWeightDelta(m_weightDeltas[i].prev);
      m_weightDeltas[i] = now;
    }
  }
  m_transport.Compact();
  m_ownWeights.Compact();
  m_deltaSums.Compact();
  m_weightDeltas.Compact();
}

size_t CLinkRunRecord::GetBytes() const {
  return m_transport.GetBytes() + m_slots.capacity() * sizeof(double) + m_ownWeights.GetBytes() +
         m_deltaSums.GetBytes() + m_weightDeltas.GetBytes();
}
