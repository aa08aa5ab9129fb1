//===- NetComparison.cpp - Best-net criterion of a teach run --------------===//

#include "core/NetComparison.h"

#include "core/NeuronNet.h"
#include "platform/Archive.h"

#include <cmath>
#include <limits>

// Judges whether a net's two errors improve on the best pair kept in the object. A run calls
// Reset, then asks IsBetter for each candidate and hands an accepted pair to Store, which becomes
// the yardstick for the next call. IsBetter leaves the object unchanged, so accepting a net takes
// the separate Store. Serialize carries the method and the tolerance, not the best pair.
KV_IMPLEMENT_SERIAL(CNetComparison, CObject, 1)

namespace {

/// The deviation of \p netError from \p trainError in percent of
/// \p trainError. A training error of 0 gives 0 when the net error is 0 as
/// well and infinity otherwise, instead of dividing by 0.
double DeviationPercent(double netError, double trainError) {
  if (trainError == 0.0)
    return netError == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  // Net error 0.3 against training error 0.2 gives about 50; the sign is dropped, so 0.1 gives
  // about 50 too.
  return std::fabs((netError - trainError) / trainError) * 100.0;
}

} // namespace

CNetComparison::~CNetComparison() = default;

bool CNetComparison::IsBetter(CNeuronNet &net) const {
  double netError = net.GetNetError();
  double trainError = net.GetTrainError();
  return IsBetter(netError, trainError);
}

bool CNetComparison::IsBetter(double netError, double trainError) const {
  if (m_noBestYet)
    return true;
  const double e = netError;
  const double t = trainError;
  const double bestE = m_bestNetError;
  const double bestT = m_bestTrainError;

  auto byNetError = [&] { return e >= 0.0 && e < bestE; };
  auto byMean = [&] {
    if (e < 0.0 || t < 0.0)
      return false;
    return (bestE + bestT) / 2.0 > (e + t) / 2.0;
  };

  switch (m_method) {
  case NET_COMP_NET_ERR:
    return byNetError();
  case NET_COMP_DIFF_TRAIN_NET_ERR:
    if (e < 0.0 || t < 0.0)
      return false;
    // A best pair with equal errors has difference 0, which no strict comparison can beat, so the
    // smaller net error decides instead.
    if (bestE == bestT)
      return bestE > e;
    return std::fabs(bestE - bestT) > std::fabs(e - t);
  case NET_COMP_MEAN_TRAIN_NET_ERR:
    return byMean();
  case NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV: {
    if (e < 0.0 || t < 0.0)
      return false;
    if (t == 0.0)
      return byNetError();
    double deviation = DeviationPercent(e, t);
    if (deviation <= m_maxDeviationPercent)
      return byMean();
    // The candidate is out of tolerance here, so it can win only against a best that is out too
    // and further off. With tolerance 5, about 20 percent beats a best of about 50 percent but
    // loses to one of 3.
    double bestDeviation = DeviationPercent(bestE, bestT);
    if (bestDeviation <= m_maxDeviationPercent)
      return false;
    return bestDeviation > deviation;
  }
  default:
    return false;
  }
}

void CNetComparison::Reset() {
  m_bestNetError = kNoError;
  m_bestTrainError = kNoError;
  m_noBestYet = true;
}

void CNetComparison::Store(double netError, double trainError) {
  m_bestNetError = netError;
  m_bestTrainError = trainError;
  m_noBestYet = false;
}

void CNetComparison::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kVersion << static_cast<uint8_t>(m_method);
    ar << m_maxDeviationPercent;
    return;
  }
  // Read into locals first so that a short record changes nothing.
  int32_t version = 0;
  uint8_t method = 0;
  ar >> version >> method;
  double maxDeviation = m_maxDeviationPercent;
  if (version >= 2)
    ar >> maxDeviation;
  m_method = method;
  m_maxDeviationPercent = maxDeviation;
}

CNetComparison &GetNetComparison() {
  // Built on the first call; the language makes that construction thread-safe, but not later use.
  static CNetComparison comparison;
  return comparison;
}
