// Tests of CMultiThreadingConfig (defaults, record of every version, the
// process-wide settings, the dialog's rules), of the processor count and of
// the thread counts of CNeuronList.

#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/ThreadProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

/// A non-default configuration.
CMultiThreadingConfig MakeChanged() {
  // Each of the six fields differs from its default, so a load that leaves any field untouched, or
  // resets it by mistake, shows up in a comparison with this value.
  CMultiThreadingConfig config;
  config.m_enabled = false;
  config.m_lessonBasedEnabled = false;
  config.m_neuronsPerThread = 17;
  config.m_activationThreshold = 250;
  config.m_firingThreshold = 3;
  config.m_teachingThreshold = 999;
  return config;
}

// Works on a local copy, so callers can pass a const or temporary configuration and their own
// object is not involved in the storing.
std::vector<uint8_t> Store(const CMultiThreadingConfig &config) {
  CMultiThreadingConfig copy = config;
  return StoreRecord(copy);
}

/// Loads \p bytes into \p config; returns how many bytes the record took.
uint64_t Load(CMultiThreadingConfig &config, const std::vector<uint8_t> &bytes) {
  return LoadRecord(bytes, config);
}

// The defaults are spelled out as literals besides asking IsDefault(), because a changed default
// would still agree with itself if the class were only compared with its own idea of them.
void ExpectDefaults(const CMultiThreadingConfig &config) {
  EXPECT_TRUE(config.m_enabled);
  EXPECT_TRUE(config.m_lessonBasedEnabled);
  EXPECT_EQ(config.m_neuronsPerThread, 8);
  EXPECT_EQ(config.m_activationThreshold, 100);
  EXPECT_EQ(config.m_firingThreshold, 100);
  EXPECT_EQ(config.m_teachingThreshold, 35);
  EXPECT_TRUE(config.IsDefault());
}

} // namespace

//===----------------------------------------------------------------------===//
// The record
//===----------------------------------------------------------------------===//

TEST(MultiThreadingConfig, NewConfigHoldsTheDefaults) {
  ExpectDefaults(CMultiThreadingConfig());
  CMultiThreadingConfig changed = MakeChanged();
  EXPECT_FALSE(changed.IsDefault());
  EXPECT_NE(changed, CMultiThreadingConfig());
  changed.SetToDefaults();
  ExpectDefaults(changed);
}

// One field at a time leaves its default, the numbers by just 1, so a comparison that skips a
// field fails for that field alone. A new field needs a case of its own and a higher loop bound.
TEST(MultiThreadingConfig, ComparisonLooksAtEveryField) {
  const CMultiThreadingConfig base;
  for (int field = 0; field < 6; ++field) {
    SCOPED_TRACE(field);
    CMultiThreadingConfig other;
    switch (field) {
    case 0: other.m_enabled = false; break;
    case 1: other.m_lessonBasedEnabled = false; break;
    case 2: other.m_neuronsPerThread = 9; break;
    case 3: other.m_activationThreshold = 101; break;
    case 4: other.m_firingThreshold = 99; break;
    default: other.m_teachingThreshold = 36; break;
    }
    EXPECT_FALSE(other == base);
    EXPECT_TRUE(other != base);
  }
}

// The layout is version, enabled flag, neurons per thread, activation, firing and teaching
// thresholds, then the lesson-based flag: 4 + 1 + 4 * 4 + 1 = 22 bytes. Fixed bytes are compared
// before reading back, since a round trip alone would not notice a layout changed on both sides.
TEST(MultiThreadingConfig, RecordIsVersionTwoInTwentyTwoBytes) {
  const std::vector<uint8_t> expected =
      ByteBuilder().I32(2).U8(0).I32(17).I32(250).I32(3).I32(999).U8(0).Get();
  EXPECT_EQ(Store(MakeChanged()), expected);
  EXPECT_EQ(Store(CMultiThreadingConfig()),
            ByteBuilder().I32(2).U8(1).I32(8).I32(100).I32(100).I32(35).U8(1).Get());

  CMultiThreadingConfig read;
  EXPECT_EQ(Load(read, expected), 22u);
  EXPECT_EQ(read, MakeChanged());
}

// The flag bytes 2 and 0xFF both load as false, so a reader that treats any nonzero byte as true
// would fail here.
TEST(MultiThreadingConfig, OnlyTheByteOneIsTrue) {
  CMultiThreadingConfig read;
  Load(read, ByteBuilder().I32(2).U8(2).I32(8).I32(100).I32(100).I32(35).U8(0xFF).Get());
  EXPECT_FALSE(read.m_enabled);
  EXPECT_FALSE(read.m_lessonBasedEnabled);
}

// A version 1 record ends before the lesson-based byte and so takes 21 bytes. That flag keeps
// whatever the object held before the load; trying both values rules out a reader that sets it to
// a constant.
TEST(MultiThreadingConfig, VersionOneKeepsTheLessonBasedFlag) {
  const std::vector<uint8_t> record =
      ByteBuilder().I32(1).U8(1).I32(4).I32(50).I32(60).I32(70).Get();
  for (bool lessonBased : {false, true}) {
    SCOPED_TRACE(lessonBased);
    CMultiThreadingConfig read = MakeChanged();
    read.m_lessonBasedEnabled = lessonBased;
    EXPECT_EQ(Load(read, record), 21u);
    EXPECT_TRUE(read.m_enabled);
    EXPECT_EQ(read.m_lessonBasedEnabled, lessonBased);
    EXPECT_EQ(read.m_neuronsPerThread, 4);
    EXPECT_EQ(read.m_activationThreshold, 50);
    EXPECT_EQ(read.m_firingThreshold, 60);
    EXPECT_EQ(read.m_teachingThreshold, 70);
  }
}

// After an unknown version the read stops at 4 bytes. The object starts out changed and the rest
// of the record holds non-default values, so the defaults can come neither from the object nor
// from the record.
TEST(MultiThreadingConfig, OtherVersionsGiveTheDefaults) {
  for (int32_t version : {0, 3, -1, 27}) {
    SCOPED_TRACE(version);
    CMultiThreadingConfig read = MakeChanged();
    EXPECT_EQ(Load(read, ByteBuilder().I32(version).U8(0).I32(1).I32(1).I32(1).I32(1).U8(0).Get()),
              4u)
        << "only the version is read";
    ExpectDefaults(read);
  }
}

// A cut record must not leave a mix of loaded and old fields. If it ends just after the 17, for
// example, neurons per thread still has to come out as 8. A version 2 record lacking its last byte
// is not accepted as a version 1 record either.
TEST(MultiThreadingConfig, UnreadableRecordGivesTheDefaultsWithoutAnError) {
  const std::vector<uint8_t> record =
      ByteBuilder().I32(2).U8(0).I32(17).I32(250).I32(3).I32(999).U8(0).Get();
  ForEachTruncation(record, [](const std::vector<uint8_t> &cut) {
    CMultiThreadingConfig read = MakeChanged();
    EXPECT_NO_THROW(Load(read, cut));
    ExpectDefaults(read);
  });
}

TEST(MultiThreadingConfig, ProcessWideSettingsAreCopiedInAndOut) {
  // The settings outlive this test, so they are saved first and put back at the end. The checks
  // are EXPECT rather than ASSERT so that a failure does not skip the restoring.
  const CMultiThreadingConfig saved = GetMultiThreadingConfig();
  SetMultiThreadingConfig(MakeChanged());
  EXPECT_EQ(GetMultiThreadingConfig(), MakeChanged());
  SetMultiThreadingConfig(saved);
  EXPECT_EQ(GetMultiThreadingConfig(), saved);
}

//===----------------------------------------------------------------------===//
// Dialog rules and the processor count
//===----------------------------------------------------------------------===//

TEST(MultiThreadingConfigDialog, RangesAndTheFirstInvalidField) {
  EXPECT_EQ(GetMultiThreadingRange(MTF_NEURONS_PER_THREAD).m_min, 1);
  EXPECT_EQ(GetMultiThreadingRange(MTF_NEURONS_PER_THREAD).m_max, 100);
  for (auto field : {MTF_ACTIVATION_THRESHOLD, MTF_FIRING_THRESHOLD, MTF_TEACHING_THRESHOLD}) {
    EXPECT_EQ(GetMultiThreadingRange(field).m_min, 1);
    EXPECT_EQ(GetMultiThreadingRange(field).m_max, 1000);
  }

  struct SCase {
    int32_t perThread, activation, firing, teaching;
    EMultiThreadingField expected;
  };
  // Both ends of each range are valid. Where two fields are wrong, the earlier one is reported:
  // 101 neurons per thread wins over activation 0, and firing 0 wins over teaching 0.
  const SCase cases[] = {
      {8, 100, 100, 35, MTF_NONE},          {1, 1, 1, 1, MTF_NONE},
      {100, 1000, 1000, 1000, MTF_NONE},    {0, 100, 100, 35, MTF_NEURONS_PER_THREAD},
      {101, 0, 100, 35, MTF_NEURONS_PER_THREAD}, {8, 1001, 100, 35, MTF_ACTIVATION_THRESHOLD},
      {8, 100, 0, 0, MTF_FIRING_THRESHOLD}, {8, 100, 100, -5, MTF_TEACHING_THRESHOLD},
  };
  for (const SCase &c : cases) {
    CMultiThreadingConfig config;
    config.m_neuronsPerThread = c.perThread;
    config.m_activationThreshold = c.activation;
    config.m_firingThreshold = c.firing;
    config.m_teachingThreshold = c.teaching;
    EXPECT_EQ(FindInvalidMultiThreadingField(config), c.expected)
        << c.perThread << " " << c.activation << " " << c.firing << " " << c.teaching;
  }
}

TEST(MultiThreadingConfigDialog, EnableRules) {
  CMultiThreadingConfig config;
  EXPECT_TRUE(AreMultiThreadingRulesEnabled(config));
  EXPECT_FALSE(IsSetToDefaultsEnabled(config));
  // Changing one field is enough to make the reset available, while the rules depend on m_enabled.
  config.m_lessonBasedEnabled = false;
  EXPECT_TRUE(IsSetToDefaultsEnabled(config));
  config.m_enabled = false;
  EXPECT_FALSE(AreMultiThreadingRulesEnabled(config));
}

// A count outside the range falls back to 1 and not to the nearest bound: 129 gives 1, not 128.
// The input is 64 bits wide, so 70000 is judged before it could wrap in the 16-bit result.
TEST(ProcessorCount, CountsOutsideOneTo128CountAsOne) {
  const std::pair<int64_t, uint16_t> cases[] = {{1, 1},  {2, 2},   {16, 16}, {128, 128},
                                                {0, 1},  {-4, 1},  {129, 1}, {70000, 1}};
  for (auto [count, expected] : cases)
    EXPECT_EQ(ClampProcessorCount(count), expected) << count;
  const uint16_t detected = DetectProcessorCount();
  EXPECT_GE(detected, 1);
  EXPECT_LE(detected, 128);
}

TEST(ProcessorCount, DetectedCountFollowsTheAffinityMask) {
  // A process started with taskset (or in a container given part of the
  // machine) sizes its pools for the processors it may run on.
  const std::vector<int> all = ThreadProcessors();
  if (all.size() < 2)
    GTEST_SKIP() << "the test runs on one processor";
  EXPECT_LE(DetectProcessorCount(), all.size());
  // Zero is outside the detected range of 1 to 128, so a callback that never ran cannot pass for a
  // detected count.
  uint16_t narrowed = 0;
  ASSERT_TRUE(RunOnProcessors({all.back()}, [&] { narrowed = DetectProcessorCount(); }));
  EXPECT_EQ(narrowed, 1);
  ASSERT_TRUE(
      RunOnProcessors({all[0], all[1]}, [&] { narrowed = DetectProcessorCount(); }));
  // Two processors are expected unless the detection outside the callback itself gives 1, in which
  // case the minimum is 1 as well.
  EXPECT_EQ(narrowed, std::min<uint16_t>(2, DetectProcessorCount()));
}

//===----------------------------------------------------------------------===//
// Thread counts of a neuron list
//===----------------------------------------------------------------------===//

namespace {

/// Neurons with given link counts in a neuron list. The links are stand-ins:
/// only their number matters to the thread counts.
class NeuronListThreadCounts : public ::testing::Test {
protected:
  // Runs before the fixture's members are destroyed, so no neuron is destroyed while its link
  // arrays still hold null entries.
  void TearDown() override {
    for (auto &neuron : m_neurons) {
      neuron->m_inputLinks.clear();
      neuron->m_outputLinks.clear();
    }
  }

  // Neurons from earlier calls are reused and their links replaced, and m_neurons never shrinks:
  // filling 100 and then 7 leaves 100 neurons owned but 7 in the list. List position i is always
  // m_neurons[i].
  void Fill(int count, size_t inputLinks, size_t outputLinks) {
    m_list.RemoveAll();
    for (int i = 0; i < count; ++i) {
      if (size_t(i) >= m_neurons.size())
        m_neurons.push_back(std::make_unique<CNeuron>());
      CNeuron &neuron = *m_neurons[size_t(i)];
      neuron.m_inputLinks.assign(inputLinks, nullptr);
      neuron.m_outputLinks.assign(outputLinks, nullptr);
      m_list.AddTail(&neuron);
    }
  }

  // Owns the neurons, while the list just refers to them. Being declared first, it is destroyed
  // after m_list, and the unique_ptrs keep neuron addresses stable when the vector grows.
  std::vector<std::unique_ptr<CNeuron>> m_neurons;
  CNeuronList m_list;
};

} // namespace

TEST_F(NeuronListThreadCounts, NewListCountsOneThread) {
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 1);
  EXPECT_EQ(m_list.GetPass2ThreadCount(), 1);
  EXPECT_EQ(m_list.GetTeachThreadCount(), 1);
}

TEST_F(NeuronListThreadCounts, CountsFollowTheSettings) {
  struct SCase {
    const char *name;
    int neurons;
    size_t inputs, outputs;
    bool enabled;
    int32_t perThread;
    unsigned processors;
    uint16_t pass1, pass2, teach;
  };
  // The thread count is neurons / neurons per thread, rounded down, at least 1 and at most the
  // processor count. A pass gets it when its average link count reaches its threshold: inputs for
  // pass 1, outputs for pass 2 and teaching. With the defaults, 100 / 8 gives 12; 120 inputs reach
  // 100, while 50 outputs miss the firing threshold of 100 but reach the teaching threshold of 35,
  // hence 12, 1, 12.
  const SCase cases[] = {
      {"defaults, 16 processors", 100, 120, 50, true, 8, 16, 12, 1, 12},
      {"below one thread's neurons", 7, 1000, 1000, true, 8, 16, 1, 1, 1},
      {"disabled", 100, 500, 500, false, 8, 16, 1, 1, 1},
      {"empty list", 0, 0, 0, true, 8, 16, 1, 1, 1},
      {"capped by the processors", 1000, 200, 200, true, 8, 4, 4, 4, 4},
      {"thresholds reached exactly", 16, 100, 35, true, 8, 16, 2, 1, 2},
      {"just below the thresholds", 16, 99, 34, true, 8, 16, 1, 1, 1},
      {"firing spread", 64, 10, 150, true, 8, 16, 1, 8, 8},
      {"neurons per thread below 1 counts as 1", 5, 300, 300, true, 0, 8, 5, 5, 5},
      {"negative neurons per thread", 3, 300, 300, true, -2, 8, 3, 3, 3},
      {"no processor count", 100, 300, 300, true, 8, 0, 1, 1, 1},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.neurons, c.inputs, c.outputs);
    // The three thresholds stay at their defaults of 100, 100 and 35, which the link counts in the
    // table are chosen around.
    CMultiThreadingConfig config;
    config.m_enabled = c.enabled;
    config.m_neuronsPerThread = c.perThread;
    m_list.UpdateThreadCounts(config, c.processors);
    EXPECT_EQ(m_list.GetPass1ThreadCount(), c.pass1);
    EXPECT_EQ(m_list.GetPass2ThreadCount(), c.pass2);
    EXPECT_EQ(m_list.GetTeachThreadCount(), c.teach);
  }
}

TEST_F(NeuronListThreadCounts, AveragesAreTakenOverTheWholeList) {
  // Half the neurons with 150 input links, half with 50: the average of 100
  // reaches the activation threshold.
  Fill(16, 50, 0);
  for (int i = 0; i < 8; ++i)
    m_neurons[size_t(i)]->m_inputLinks.assign(150, nullptr);
  m_list.UpdateThreadCounts(CMultiThreadingConfig(), 16);
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 2);
  // One link fewer makes 1599 links over 16 neurons, an average of 99.94. That must count as below
  // 100, so the average may not be rounded up.
  m_neurons[0]->m_inputLinks.pop_back();
  m_list.UpdateThreadCounts(CMultiThreadingConfig(), 16);
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 1);
}

TEST_F(NeuronListThreadCounts, ProcessWideSettingsAndProcessorCountApply) {
  // Both process-wide values are saved because the calls below replace them for every later test
  // in the process.
  const CMultiThreadingConfig savedConfig = GetMultiThreadingConfig();
  const uint16_t savedCount = g_processorCount;
  Fill(100, 120, 50);
  EXPECT_EQ(m_list.GetNeuron(3), m_neurons[3].get());

  SetMultiThreadingConfig(CMultiThreadingConfig());
  SetProcessorCount(16);
  m_list.UpdateThreadCounts();
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 12);
  EXPECT_EQ(m_list.GetPass2ThreadCount(), 1);
  EXPECT_EQ(m_list.GetTeachThreadCount(), 12);

  // The 12 threads that 100 neurons allow are now cut to 5. The list keeps its counts between
  // updates, so UpdateThreadCounts() is called again after each change.
  SetProcessorCount(5);
  m_list.UpdateThreadCounts();
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 5);

  CMultiThreadingConfig disabled;
  disabled.m_enabled = false;
  SetMultiThreadingConfig(disabled);
  m_list.UpdateThreadCounts();
  EXPECT_EQ(m_list.GetPass1ThreadCount(), 1);
  EXPECT_EQ(m_list.GetTeachThreadCount(), 1);

  SetMultiThreadingConfig(savedConfig);
  // Assigned directly, so the saved count returns exactly as it was.
  g_processorCount = savedCount;
}
