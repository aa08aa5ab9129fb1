//===- LinkRunRecord.cpp - What think and teach runs changed in links -----===//

#include "document/commands/LinkRunRecord.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
bool LinkRunRecordSameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
} // namespace

unsigned CLinkRunRecord::ChangedParts(const CLink &link, const CLink &copy) {
  unsigned parts = 0;
  const SLinkTransportState a = link.GetTransportState();
  const SLinkTransportState b = copy.GetTransportState();
  const std::span<const double> x = link.GetDelayLine(), y = copy.GetDelayLine();
  if (!LinkRunRecordSameBits(a.currentValue, b.currentValue) ||
      !LinkRunRecordSameBits(a.previousValue, b.previousValue) || a.ringIndex != b.ringIndex ||
      a.activityCountdown != b.activityCountdown ||
      !std::equal(x.begin(), x.end(), y.begin(), y.end(), LinkRunRecordSameBits))
    parts |= kTransport;
  if (!LinkRunRecordSameBits(link.GetOwnWeight(), copy.GetOwnWeight()))
    parts |= kOwnWeight;
  if (!LinkRunRecordSameBits(link.GetWeightDeltaSum(), copy.GetWeightDeltaSum()))
    parts |= kDeltaSum;
  if (!LinkRunRecordSameBits(link.GetLastWeightDelta(), copy.GetLastWeightDelta()) ||
      !LinkRunRecordSameBits(link.GetPrevWeightDelta(), copy.GetPrevWeightDelta()))
    parts |= kWeightDeltas;
  return parts;
}

void CLinkRunRecord::Start(size_t count, size_t slotCount, unsigned parts) {
  m_size = 0;
  m_parts = parts;
  m_transport = {};
  m_slots = {};
  m_ownWeights = {};
  m_deltaSums = {};
  m_weightDeltas = {};
  if (parts & kTransport) {
    m_transport.reserve(count);
    m_slots.reserve(slotCount);
  }
  if (parts & kOwnWeight)
    m_ownWeights.reserve(count);
  if (parts & kDeltaSum)
    m_deltaSums.reserve(count);
  if (parts & kWeightDeltas)
    m_weightDeltas.reserve(count);
}

void CLinkRunRecord::Add(const CLink &copy) {
  ++m_size;
  if (m_parts & kTransport) {
    m_transport.push_back(copy.GetTransportState());
    if (copy.GetLength() > 1) {
      const std::span<const double> slots = copy.GetDelayLine();
      m_slots.insert(m_slots.end(), slots.begin(), slots.end());
    }
  }
  if (m_parts & kOwnWeight)
    m_ownWeights.push_back(copy.GetOwnWeight());
  if (m_parts & kDeltaSum)
    m_deltaSums.push_back(copy.GetWeightDeltaSum());
  if (m_parts & kWeightDeltas)
    m_weightDeltas.push_back({copy.GetLastWeightDelta(), copy.GetPrevWeightDelta()});
}

void CLinkRunRecord::Exchange(std::span<CLink *const> links) {
  const size_t count = std::min(links.size(), m_size);
  size_t slot = 0;
  for (size_t i = 0; i < count; ++i) {
    CLink &link = *links[i];
    if (i < m_transport.size()) {
      std::span<double> slots;
      const size_t length = size_t(link.GetLength());
      if (length > 1 && slot + length <= m_slots.size()) {
        slots = std::span<double>(m_slots).subspan(slot, length);
        slot += length;
      }
      link.SwapTransportState(m_transport[i], slots);
    }
    if (i < m_ownWeights.size()) {
      const double now = link.GetOwnWeight();
      link.SetOwnWeight(m_ownWeights[i]);
      m_ownWeights[i] = now;
    }
    if (i < m_deltaSums.size()) {
      const double now = link.GetWeightDeltaSum();
      link.SetWeightDeltaSum(m_deltaSums[i]);
      m_deltaSums[i] = now;
    }
    if (i < m_weightDeltas.size()) {
      const SWeightDeltas now{link.GetLastWeightDelta(), link.GetPrevWeightDelta()};
      link.SetLastWeightDelta(m_weightDeltas[i].last);
      link.SetPrevWeightDelta(m_weightDeltas[i].prev);
      m_weightDeltas[i] = now;
    }
  }
}

size_t CLinkRunRecord::GetBytes() const {
  return m_transport.capacity() * sizeof(SLinkTransportState) +
         m_slots.capacity() * sizeof(double) + m_ownWeights.capacity() * sizeof(double) +
         m_deltaSums.capacity() * sizeof(double) +
         m_weightDeltas.capacity() * sizeof(SWeightDeltas);
}
