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

bool CLinkRunRecord::TransportDiffers(const CLink &link, const CLink &copy) {
  const SLinkTransportState a = link.GetTransportState();
  const SLinkTransportState b = copy.GetTransportState();
  if (!LinkRunRecordSameBits(a.currentValue, b.currentValue) ||
      !LinkRunRecordSameBits(a.previousValue, b.previousValue) || a.ringIndex != b.ringIndex ||
      a.activityCountdown != b.activityCountdown)
    return true;
  const std::span<const double> x = link.GetDelayLine(), y = copy.GetDelayLine();
  return !std::equal(x.begin(), x.end(), y.begin(), y.end(), LinkRunRecordSameBits);
}

bool CLinkRunRecord::WeightsDiffer(const CLink &link, const CLink &copy) {
  return !LinkRunRecordSameBits(link.GetOwnWeight(), copy.GetOwnWeight()) ||
         !LinkRunRecordSameBits(link.GetWeightDeltaSum(), copy.GetWeightDeltaSum()) ||
         !LinkRunRecordSameBits(link.GetLastWeightDelta(), copy.GetLastWeightDelta()) ||
         !LinkRunRecordSameBits(link.GetPrevWeightDelta(), copy.GetPrevWeightDelta());
}

void CLinkRunRecord::Start(size_t count, size_t slotCount, bool transport, bool weights) {
  m_size = 0;
  m_keepsTransport = transport;
  m_keepsWeights = weights;
  m_transport = {};
  m_slots = {};
  m_weights = {};
  if (transport) {
    m_transport.reserve(count);
    m_slots.reserve(slotCount);
  }
  if (weights)
    m_weights.reserve(count);
}

void CLinkRunRecord::Add(const CLink &copy) {
  ++m_size;
  if (m_keepsTransport) {
    m_transport.push_back(copy.GetTransportState());
    if (copy.GetLength() > 1) {
      const std::span<const double> slots = copy.GetDelayLine();
      m_slots.insert(m_slots.end(), slots.begin(), slots.end());
    }
  }
  if (m_keepsWeights)
    m_weights.push_back({copy.GetOwnWeight(), copy.GetWeightDeltaSum(), copy.GetLastWeightDelta(),
                         copy.GetPrevWeightDelta()});
}

void CLinkRunRecord::Exchange(std::span<CLink *const> links) {
  const size_t count = std::min(links.size(), m_size);
  size_t slot = 0;
  for (size_t i = 0; i < count; ++i) {
    CLink &link = *links[i];
    if (m_keepsTransport && i < m_transport.size()) {
      std::span<double> slots;
      const size_t length = size_t(link.GetLength());
      if (length > 1 && slot + length <= m_slots.size()) {
        slots = std::span<double>(m_slots).subspan(slot, length);
        slot += length;
      }
      link.SwapTransportState(m_transport[i], slots);
    }
    if (m_keepsWeights && i < m_weights.size()) {
      SWeights &kept = m_weights[i];
      const SWeights now{link.GetOwnWeight(), link.GetWeightDeltaSum(), link.GetLastWeightDelta(),
                         link.GetPrevWeightDelta()};
      link.SetOwnWeight(kept.own);
      link.SetWeightDeltaSum(kept.deltaSum);
      link.SetLastWeightDelta(kept.lastDelta);
      link.SetPrevWeightDelta(kept.prevDelta);
      kept = now;
    }
  }
}

size_t CLinkRunRecord::GetBytes() const {
  return m_transport.capacity() * sizeof(SLinkTransportState) +
         m_slots.capacity() * sizeof(double) + m_weights.capacity() * sizeof(SWeights);
}
