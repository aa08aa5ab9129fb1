//===- NetComparison.h - Best-net criterion of a teach run ------*- C++ -*-===//
//
// CNetComparison decides, during a teach run, whether the net's current
// errors beat the best errors seen so far, so that the run can capture the
// best net into the net stock. Its method and tolerance are user settings
// (the "Capture Best Net Settings" dialog and the scripts) stored in the
// settings file; the best errors belong to the current run.
//
// One process-wide object exists from program load to end (GetNetComparison).
// It has no lock: the teach thread changes it during a run, the dialog and
// the scripts between runs.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>

class CArchive;
class CNeuronNet;

/// The criteria by which a net counts as better than the best so far.
enum ENetComparisonMethod : int32_t {
  /// "By smallest Net Error"
  NET_COMP_NET_ERR = 0,
  /// "By smallest absolute difference Net Error / Train Err"
  NET_COMP_DIFF_TRAIN_NET_ERR = 1,
  /// "By smallest mean value of Net Error and Train Err"
  NET_COMP_MEAN_TRAIN_NET_ERR = 2,
  /// "By smallest mean value of Net Error and Train Err within max range"
  NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV = 3,
};

/// The best-net criterion and the best errors of the current teach run.
class CNetComparison : public CObject {
  KV_DECLARE_SERIAL(CNetComparison)

public:
  /// The settings record version written.
  static constexpr int32_t kVersion = 2;
  /// The best errors before anything is stored (the largest float).
  static constexpr double kNoError = 3.4028234663852886e38;
  /// The default tolerance of NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, percent.
  static constexpr double kDefaultMaxDeviationPercent = 5.0;

  /// The defaults: method NET_COMP_NET_ERR, best errors kNoError, no best
  /// yet, max deviation 5 percent.
  CNetComparison() = default;
  CNetComparison(const CNetComparison &) = default;
  CNetComparison &operator=(const CNetComparison &) = default;
  ~CNetComparison() override;

  /// Whether the current errors of \p net beat the stored best. Reads the
  /// net error and the training error, each under the net lock, and decides
  /// as IsBetter(double, double) does.
  bool IsBetter(CNeuronNet &net) const;

  /// Whether a net with net error \p netError and training error
  /// \p trainError beats the stored best under the current method. True
  /// whenever no best is stored yet. Otherwise an error below 0 (not
  /// computed) is never better, every comparison is strict, and an unknown
  /// method gives false. Under NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV a stored
  /// best training error of 0 counts as a deviation of 0 when the stored net
  /// error is 0 too and as an unbounded one otherwise (no division by 0).
  bool IsBetter(double netError, double trainError) const;

  /// Forgets the best errors (done when a teach run starts).
  void Reset();
  /// Stores \p netError and \p trainError as the best errors (after
  /// IsBetter returned true).
  void Store(double netError, double trainError);

  /// Writes or reads the settings record: int32 version (2), uint8 method,
  /// double max deviation percent (read only for version 2 or more; an older
  /// record leaves the current value). The best errors are not stored.
  /// Throws CArchiveException when the record is cut short; the object then
  /// keeps its previous settings.
  void Serialize(CArchive &ar) override;

  /// The criterion, an ENetComparisonMethod (other values: never better).
  int32_t m_method = NET_COMP_NET_ERR;
  /// Net error of the best net so far.
  double m_bestNetError = kNoError;
  /// Training error of the best net so far.
  double m_bestTrainError = kNoError;
  /// Nothing has been stored since the last reset.
  bool m_noBestYet = true;
  /// Tolerance of NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, in percent of the
  /// training error.
  double m_maxDeviationPercent = kDefaultMaxDeviationPercent;
};

/// The process-wide comparison object (lives from program load to end).
CNetComparison &GetNetComparison();
