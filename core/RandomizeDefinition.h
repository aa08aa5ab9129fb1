//===- RandomizeDefinition.h - How random values are drawn -------*- C++ -*-===//
//
// A CRandomizeDefinition says how one random value is drawn: uniformly from an
// interval around a centre, or from a normal distribution. Two process-wide
// definitions drive the randomisation of a net, one for link weights and one
// for neuron thresholds; every net record stores and restores both. Relations
// keep further definitions for their noise settings.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>

class CArchive;

/// How a CRandomizeDefinition draws its values (the stored method byte).
enum ERandomizeMethod : uint8_t {
  RM_RANDOM = 0, ///< uniform in (offset - range, offset + range); "RANDOM"
  RM_GAUSS = 1,  ///< normal with sigma range and mean offset; "GAUSSIAN"
};

/// A randomisation setting: method, range and offset. A plain value record;
/// every combination of values is allowed (a method byte other than 0 or 1
/// draws uniformly).
class CRandomizeDefinition : public CObject {
  KV_DECLARE_SERIAL(CRandomizeDefinition)

public:
  /// The defaults: GAUSSIAN, range 0.01, offset 0.0.
  CRandomizeDefinition();
  /// A definition with the given values.
  CRandomizeDefinition(uint8_t method, double range, double offset);
  CRandomizeDefinition(const CRandomizeDefinition &) = default;
  CRandomizeDefinition &operator=(const CRandomizeDefinition &) = default;
  ~CRandomizeDefinition() override;

  /// Writes or reads the record: method byte, range double, offset double
  /// (17 bytes, no version word). Reading a short record throws
  /// CArchiveException(endOfFile); the fields read so far keep their new
  /// values.
  void Serialize(CArchive &ar) override;

  /// Sets method, range and offset back to the defaults.
  void SetToDefaults();

  /// The method byte: RM_RANDOM, RM_GAUSS, or any other value read from a
  /// file (drawn like RM_RANDOM).
  uint8_t m_method;
  /// RANDOM: half width of the interval. GAUSSIAN: standard deviation.
  double m_range;
  /// Centre of the interval, or mean of the distribution.
  double m_offset;

  static constexpr uint8_t kDefaultMethod = RM_GAUSS;
  static constexpr double kDefaultRange = 0.01;
  static constexpr double kDefaultOffset = 0.0;
};

/// Draws one value as \p definition says: GAUSSIAN draws GaussRandom with
/// sigma = range and mean = offset; any other method draws u = UniformRandom()
/// and returns (2u - 1) * range + offset. Advances the process-wide combined
/// generator of UniformRandom; never fails.
double RandomizeValue(const CRandomizeDefinition &definition);

/// The process-wide setting for randomising link weights.
extern CRandomizeDefinition g_weightRandomization;
/// The process-wide setting for randomising neuron thresholds.
extern CRandomizeDefinition g_thresholdRandomization;
