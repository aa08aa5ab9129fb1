//===- MultiThreadingConfig.h - Multithreading settings ---------*- C++ -*-===//
//
// CMultiThreadingConfig holds the rules by which the worker pools spread work:
// whether multithreading and lesson-based multithreading are on, how many
// neurons a layer needs per thread, and the average link counts from which a
// layer's think and teach passes are worth spreading. One process-wide copy
// holds the settings in force; the settings file stores and loads it through
// its record. The processor count that limits every pool lives here as well.
//
// The settings dialog's checks and enable rules are plain functions below.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <atomic>
#include <cstdint>

class CArchive;

/// The multithreading settings. A plain value record.
class CMultiThreadingConfig : public CObject {
  KV_DECLARE_SERIAL(CMultiThreadingConfig)

public:
  /// The record version written.
  static constexpr int32_t kVersion = 2;

  static constexpr bool kDefaultEnabled = true;
  static constexpr bool kDefaultLessonBasedEnabled = true;
  static constexpr int32_t kDefaultNeuronsPerThread = 8;
  static constexpr int32_t kDefaultActivationThreshold = 100;
  static constexpr int32_t kDefaultFiringThreshold = 100;
  static constexpr int32_t kDefaultTeachingThreshold = 35;

  /// The defaults: enabled, lesson-based enabled, 8, 100, 100, 35.
  CMultiThreadingConfig();
  CMultiThreadingConfig(const CMultiThreadingConfig &) = default;
  CMultiThreadingConfig &operator=(const CMultiThreadingConfig &) = default;
  ~CMultiThreadingConfig() override;

  /// Writes or reads the settings record.
  /// Storing: int32 version 2, byte enabled (0 or 1), int32 neurons per
  /// thread, int32 activation, firing and teaching thresholds, byte
  /// lesson-based enabled (0 or 1).
  /// Loading: version 1 carries the first five items (lesson-based enabled
  /// keeps its value), version 2 all seven; any other version gives every
  /// field its default. A byte is true only when it is 1. When the archive
  /// fails while the record is read, every field takes its default and the
  /// failure goes no further. Storing throws what the archive throws.
  void Serialize(CArchive &ar) override;

  /// Gives every field its default.
  void SetToDefaults();
  /// Whether every field holds its default.
  bool IsDefault() const;

  /// Field-by-field comparison.
  bool operator==(const CMultiThreadingConfig &other) const;
  bool operator!=(const CMultiThreadingConfig &other) const { return !(*this == other); }

  /// Layers may be processed by several threads.
  bool m_enabled;
  /// Teaching may split lessons into chunks taught in parallel.
  bool m_lessonBasedEnabled;
  /// Neurons a layer needs per thread (dialog range 1..100).
  int32_t m_neuronsPerThread;
  /// Minimum average input-link count for spreading the activations
  /// (dialog range 1..1000).
  int32_t m_activationThreshold;
  /// Minimum average output-link count for spreading the firing towards the
  /// next layer (dialog range 1..1000).
  int32_t m_firingThreshold;
  /// Minimum average output-link count for spreading the teaching of the
  /// links towards the next layer (dialog range 1..1000).
  int32_t m_teachingThreshold;

private:
  /// Reads the record (see Serialize); throws when the archive fails.
  void Load(CArchive &ar);
};

//===----------------------------------------------------------------------===//
// Process-wide settings
//===----------------------------------------------------------------------===//

/// The multithreading settings in force (a copy). Safe on any thread.
CMultiThreadingConfig GetMultiThreadingConfig();
/// Makes \p config the settings in force. Safe on any thread; a pool already
/// sized keeps its size until its user sizes it again.
void SetMultiThreadingConfig(const CMultiThreadingConfig &config);

/// The number of processor cores, 1..128; no worker pool uses more threads.
/// Set at start-up (SetProcessorCount); until then the count of processors
/// the process may use (DetectProcessorCount).
extern std::atomic<uint16_t> g_processorCount;

/// The processor count that \p count stands for: \p count when it lies in
/// 1..128, otherwise 1.
uint16_t ClampProcessorCount(int64_t count);
/// Sets g_processorCount to ClampProcessorCount(\p count).
void SetProcessorCount(int64_t count);
/// The number of processors the process may use (the calling thread's
/// affinity mask, limited by the process's CPU quota; see
/// platform/UsableProcessors.h), clamped as ClampProcessorCount does.
uint16_t DetectProcessorCount();

//===----------------------------------------------------------------------===//
// Settings dialog rules
//===----------------------------------------------------------------------===//

/// The numeric fields of the settings, in the dialog's order.
enum EMultiThreadingField {
  MTF_NONE = -1,
  MTF_NEURONS_PER_THREAD = 0,
  MTF_ACTIVATION_THRESHOLD = 1,
  MTF_FIRING_THRESHOLD = 2,
  MTF_TEACHING_THRESHOLD = 3,
};

/// The range the dialog accepts for a numeric field.
struct SMultiThreadingRange {
  int32_t m_min;
  int32_t m_max;
};

/// The accepted range of \p field: 1..100 for neurons per thread, 1..1000
/// for the three thresholds; {0, 0} for MTF_NONE.
SMultiThreadingRange GetMultiThreadingRange(EMultiThreadingField field);

/// The first numeric field of \p config outside its range, in dialog order,
/// or MTF_NONE when all are valid (the dialog applies only then).
EMultiThreadingField FindInvalidMultiThreadingField(const CMultiThreadingConfig &config);

/// Whether the dialog enables the lesson-based check box and the four edits
/// for \p config: only while multithreading is enabled.
bool AreMultiThreadingRulesEnabled(const CMultiThreadingConfig &config);

/// Whether the dialog enables "Set to Defaults" while showing \p config: only
/// when it differs from the defaults.
bool IsSetToDefaultsEnabled(const CMultiThreadingConfig &config);
