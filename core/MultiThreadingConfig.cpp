//===- MultiThreadingConfig.cpp - Multithreading settings -----------------===//

#include "core/MultiThreadingConfig.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/UsableProcessors.h"

#include <mutex>

// Keeps one process-wide copy of the multithreading settings, reads and writes it as a versioned
// archive record, and holds the processor count beside it. Readers and writers exchange whole
// copies under one mutex, so nobody holds a reference into the shared object. Loading falls back
// to the defaults on an unknown version or an archive failure. The dialog rules at the end are
// pure functions of the settings passed in and take no lock.
KV_IMPLEMENT_SERIAL(CMultiThreadingConfig, CObject, 1)

namespace {

/// Guards the process-wide settings; the GUI thread changes them while run
/// threads read them.
std::mutex &SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on the first call. Both callers hold SettingsMutex while they use the returned reference;
// a use without it would race with SetMultiThreadingConfig.
CMultiThreadingConfig &ProcessWideSettings() {
  static CMultiThreadingConfig settings;
  return settings;
}

constexpr SMultiThreadingRange kNeuronsPerThreadRange{1, 100};
constexpr SMultiThreadingRange kThresholdRange{1, 1000};

bool InRange(int32_t value, SMultiThreadingRange range) {
  return value >= range.m_min && value <= range.m_max;
}

} // namespace

// Initialised at run time, so a static initialiser in another source file that runs earlier may
// still read 0 here.
std::atomic<uint16_t> g_processorCount{DetectProcessorCount()};

CMultiThreadingConfig::CMultiThreadingConfig() { SetToDefaults(); }

CMultiThreadingConfig::~CMultiThreadingConfig() = default;

void CMultiThreadingConfig::SetToDefaults() {
  m_enabled = kDefaultEnabled;
  m_lessonBasedEnabled = kDefaultLessonBasedEnabled;
  m_neuronsPerThread = kDefaultNeuronsPerThread;
  m_activationThreshold = kDefaultActivationThreshold;
  m_firingThreshold = kDefaultFiringThreshold;
  m_teachingThreshold = kDefaultTeachingThreshold;
}

bool CMultiThreadingConfig::IsDefault() const { return *this == CMultiThreadingConfig(); }

bool CMultiThreadingConfig::operator==(const CMultiThreadingConfig &other) const {
  return m_enabled == other.m_enabled && m_lessonBasedEnabled == other.m_lessonBasedEnabled &&
         m_neuronsPerThread == other.m_neuronsPerThread &&
         m_activationThreshold == other.m_activationThreshold &&
         m_firingThreshold == other.m_firingThreshold &&
         m_teachingThreshold == other.m_teachingThreshold;
}

void CMultiThreadingConfig::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kVersion << static_cast<uint8_t>(m_enabled ? 1 : 0) << m_neuronsPerThread
       << m_activationThreshold << m_firingThreshold << m_teachingThreshold
       << static_cast<uint8_t>(m_lessonBasedEnabled ? 1 : 0);
    return;
  }
  try {
    Load(ar);
  } catch (const CException &) {
    // Covers a record that breaks off early, so the object ends with defaults whatever it held
    // before. Only CException is caught; other exception types pass through.
    SetToDefaults();
  }
}

void CMultiThreadingConfig::Load(CArchive &ar) {
  int32_t version = 0;
  ar >> version;
  if (version != 1 && version != 2) {
    SetToDefaults();
    return;
  }
  uint8_t enabled = 0;
  int32_t neuronsPerThread = 0, activation = 0, firing = 0, teaching = 0;
  ar >> enabled >> neuronsPerThread >> activation >> firing >> teaching;
  // Seeded with the present value because a version 1 record has no such byte: a false setting
  // becomes 0 here and is false again after the assignment below.
  uint8_t lessonBased = m_lessonBasedEnabled ? 1 : 0;
  if (version == 2)
    ar >> lessonBased;

  // The fields are assigned only after every read has succeeded, so a failing read never leaves a
  // half-loaded mix.
  m_enabled = enabled == 1;
  m_neuronsPerThread = neuronsPerThread;
  m_activationThreshold = activation;
  m_firingThreshold = firing;
  m_teachingThreshold = teaching;
  m_lessonBasedEnabled = lessonBased == 1;
}

CMultiThreadingConfig GetMultiThreadingConfig() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  // The returned copy is made before the lock is released, so it can't mix fields of two settings.
  return ProcessWideSettings();
}

void SetMultiThreadingConfig(const CMultiThreadingConfig &config) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  ProcessWideSettings() = config;
}

uint16_t ClampProcessorCount(int64_t count) {
  // A count above the range falls to 1, not to the upper limit: 128 stays 128, but 129 gives 1.
  // Testing before the cast keeps 65540 from wrapping to 4.
  return count >= 1 && count <= 128 ? static_cast<uint16_t>(count) : 1;
}

void SetProcessorCount(int64_t count) { g_processorCount = ClampProcessorCount(count); }

uint16_t DetectProcessorCount() { return ClampProcessorCount(CountUsableProcessors()); }

SMultiThreadingRange GetMultiThreadingRange(EMultiThreadingField field) {
  switch (field) {
  case MTF_NEURONS_PER_THREAD:
    return kNeuronsPerThreadRange;
  case MTF_ACTIVATION_THRESHOLD:
  case MTF_FIRING_THRESHOLD:
  case MTF_TEACHING_THRESHOLD:
    return kThresholdRange;
  case MTF_NONE:
    break;
  }
  return {0, 0};
}

// The order of the tests decides the answer: with 0 neurons per thread and a firing threshold of
// 2000, the neurons field is reported. Both range ends are valid.
EMultiThreadingField FindInvalidMultiThreadingField(const CMultiThreadingConfig &config) {
  if (!InRange(config.m_neuronsPerThread, kNeuronsPerThreadRange))
    return MTF_NEURONS_PER_THREAD;
  if (!InRange(config.m_activationThreshold, kThresholdRange))
    return MTF_ACTIVATION_THRESHOLD;
  if (!InRange(config.m_firingThreshold, kThresholdRange))
    return MTF_FIRING_THRESHOLD;
  if (!InRange(config.m_teachingThreshold, kThresholdRange))
    return MTF_TEACHING_THRESHOLD;
  return MTF_NONE;
}

bool AreMultiThreadingRulesEnabled(const CMultiThreadingConfig &config) {
  return config.m_enabled;
}

bool IsSetToDefaultsEnabled(const CMultiThreadingConfig &config) { return !config.IsDefault(); }
