//===- NetErrorFunction.h - From output deviations to one error number -*- C++ -*-===//
//
// CNetErrorFunction turns the difference between a net's outputs and a
// pattern's targets into one error number: each output neuron of each pattern
// gives a summand, and the sum of the summands over a lesson with their count
// gives the net error. Both steps are configurable, each with a scripted kind
// that calls a function of the scripted-elements script (ScriptedElements.h).
// One process-wide instance serves every teacher, the teach run and the
// document; its settings are a record of the settings file.
//
// The plain settings are read by the teach thread and the lesson-pool workers
// without a lock (they are atomics); the scripted calls take the function's
// lock, so at most one of them runs at a time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>

class CArchive;

/// The value a net stores for a net error or training error that was not
/// computed (no summands, or the computation failed).
inline constexpr double kNetErrorNotComputed = -1.0;

/// Pattern error summation (script enum).
enum EPattErrSummation : int32_t {
  PATT_SUM_SQUARED = 0,          ///< (actual - target)^2
  PATT_SUM_BINARY_BY_THRESH = 1, ///< 1 when |actual - target| > threshold, else 0
  PATT_SUM_USR = 2,              ///< the scripted summand function
};

/// Net error function (script enum).
enum ENetErrFunc : int32_t {
  NET_ERR_MEAN = 0,      ///< sum / count
  NET_ERR_ROOT_MEAN = 1, ///< sqrt(sum / count)
  NET_ERR_IDENTITY = 2,  ///< sum
  NET_ERR_USR = 3,       ///< the scripted net error function
};

/// The configurable pattern-error summand and net error.
class CNetErrorFunction : public CObject {
  KV_DECLARE_SERIAL(CNetErrorFunction)

public:
  /// Schema of the run-time class.
  static constexpr unsigned kSchema = 2;
  /// The record version written.
  static constexpr int32_t kRecordVersion = 2;
  /// Default binary summand threshold.
  static constexpr double kDefaultThreshold = 0.5;

  /// Kinds 0, threshold 0.5, normalised values on.
  CNetErrorFunction() = default;

  /// Sets kinds 0, threshold 0.5 and normalised values on.
  void ResetToDefaults();

  /// The summand of output \p index (from 0) for \p actual against
  /// \p target into \p summand. Kind 2 calls the scripted function (under the
  /// lock) with the output number index + 1. \returns false for a failed or
  /// missing scripted function and for an unknown kind.
  bool CalculateSummand(double actual, double target, uint32_t index, double &summand);
  /// Whether CalculateSummand calls the scripted function (kind 2).
  bool IsSummandScripted() const {
    return m_summandKind.load(std::memory_order_relaxed) == PATT_SUM_USR;
  }

  /// The net error of \p count summands adding up to \p sum into
  /// \p netError. With no summands (count 0) the net error is not computed:
  /// \p netError becomes kNetErrorNotComputed (-1) and the call succeeds
  /// without calling a scripted function. Otherwise by the function: mean,
  /// root mean, identity, or the scripted function (under the lock).
  /// \returns false for a failed or missing scripted function and for an
  /// unknown function; \p netError then is kNetErrorNotComputed.
  bool CalculateNetError(double sum, uint32_t count, double &netError);

  /// Writes the settings record (version 2: version, summand kind, function,
  /// threshold as float64, normalised flag as int32) or reads it: defaults
  /// first; version 1 without the flag (it stays on), version 2 with it, any
  /// other version reads nothing more. An archive error while reading is
  /// absorbed: the defaults stay, nothing is raised.
  void Serialize(CArchive &ar) override;

  /// The threshold the configuration dialog shows: the present one, or 0.5
  /// (also stored) when it lies outside 0..1 or is not a number.
  double GetCheckedThreshold();

  /// Summand kind (EPattErrSummation).
  std::atomic<int32_t> m_summandKind{PATT_SUM_SQUARED};
  /// Net error function (ENetErrFunc).
  std::atomic<int32_t> m_netErrorFunc{NET_ERR_MEAN};
  /// Threshold of the binary summand; 0..1.
  std::atomic<double> m_threshold{kDefaultThreshold};
  /// Compare in the neurons' normalised range.
  std::atomic<bool> m_useNormalized{true};

private:
  /// Held around the scripted calls.
  CCriticalSection m_lock;
};

/// The process-wide net error function, created on first use.
CNetErrorFunction &GetNetErrorFunction();
