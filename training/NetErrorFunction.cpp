//===- NetErrorFunction.cpp - From output deviations to one error number --===//

#include "training/NetErrorFunction.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "training/ScriptedElements.h"

#include <cmath>
#include <mutex>

// kSchema describes the run-time class; the settings record carries its own kRecordVersion, which
// Serialize writes and checks separately.
KV_IMPLEMENT_SERIAL(CNetErrorFunction, CObject, CNetErrorFunction::kSchema)

void CNetErrorFunction::ResetToDefaults() {
  m_summandKind.store(PATT_SUM_SQUARED);
  m_netErrorFunc.store(NET_ERR_MEAN);
  m_threshold.store(kDefaultThreshold);
  m_useNormalized.store(true);
}

bool CNetErrorFunction::CalculateSummand(double actual, double target, uint32_t index,
                                         double &summand) {
  // The kind is loaded once per call, so a change made meanwhile takes effect from the next
  // summand.
  switch (m_summandKind.load(std::memory_order_relaxed)) {
  case PATT_SUM_SQUARED:
    summand = (actual - target) * (actual - target);
    return true;
  case PATT_SUM_BINARY_BY_THRESH:
    // The comparison is strict: with threshold 0.5 a deviation of exactly 0.5 gives 0 and 0.75
    // gives 1.
    summand = std::fabs(actual - target) > m_threshold.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    return true;
  case PATT_SUM_USR: {
    std::lock_guard guard(m_lock);
    IScriptedElementsPort &script = GetScriptedElementsPort();
    if (!script.IsEnabled() || !script.HasSummandFunction())
      return false;
    // A local result keeps the caller's summand untouched when the script fails.
    double result = 0.0;
    if (!script.CallSummand(actual, target, index + 1, result))
      return false;
    summand = result;
    return true;
  }
  default:
    return false;
  }
}

bool CNetErrorFunction::CalculateNetError(double sum, uint32_t count, double &netError) {
  // Set before anything can fail, so each failing return below leaves -1 rather than a stale
  // value.
  netError = kNetErrorNotComputed;
  // No summands: there is no error to speak of (a mean over nothing is not 0).
  if (count == 0)
    return true;
  // For sum 8 and count 2 the mean is 4, the root mean 2 and the identity 8.
  const double mean = sum / double(count);
  switch (m_netErrorFunc.load(std::memory_order_relaxed)) {
  case NET_ERR_MEAN:
    netError = mean;
    return true;
  case NET_ERR_ROOT_MEAN:
    netError = std::sqrt(mean);
    return true;
  case NET_ERR_IDENTITY:
    netError = sum;
    return true;
  case NET_ERR_USR: {
    std::lock_guard guard(m_lock);
    IScriptedElementsPort &script = GetScriptedElementsPort();
    if (!script.IsEnabled() || !script.HasNetErrorFunction())
      return false;
    double result = 0.0;
    // The script gets the raw sum and count, not the mean, and does any division itself.
    if (!script.CallNetError(sum, count, result))
      return false;
    netError = result;
    return true;
  }
  default:
    return false;
  }
}

void CNetErrorFunction::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    // The order and types here are the record format and must match the reads below; the flag
    // travels as an int32.
    ar << kRecordVersion << m_summandKind.load() << m_netErrorFunc.load() << m_threshold.load()
       << int32_t(m_useNormalized.load() ? 1 : 0);
    return;
  }
  // Defaults come first because an unknown version returns early without storing anything.
  ResetToDefaults();
  try {
    int32_t version = 0;
    ar >> version;
    if (version != 1 && version != 2)
      return;
    int32_t kind = 0;
    int32_t function = 0;
    double threshold = 0.0;
    ar >> kind >> function >> threshold;
    bool normalized = true;
    if (version == 2) {
      int32_t flag = 0;
      ar >> flag;
      normalized = flag != 0;
    }
    // Nothing is stored until every read has succeeded, so a truncated record can't mix its values
    // with the defaults.
    m_summandKind.store(kind);
    m_netErrorFunc.store(function);
    m_threshold.store(threshold);
    m_useNormalized.store(normalized);
  } catch (const CArchiveException &) {
    ResetToDefaults();
  }
}

double CNetErrorFunction::GetCheckedThreshold() {
  double threshold = m_threshold.load();
  // The negated range test also catches NaN, for which both comparisons are false.
  if (!(threshold >= 0.0 && threshold <= 1.0)) {
    threshold = kDefaultThreshold;
    m_threshold.store(threshold);
  }
  return threshold;
}

CNetErrorFunction &GetNetErrorFunction() {
  // C++ initialises a local static once, even when several threads make the first call together.
  static CNetErrorFunction instance;
  return instance;
}
