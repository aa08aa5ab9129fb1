//===- LessonMemoryTest.cpp - Lessons when memory runs short --------------===//
//
// Every lesson change that allocates happens whole or not at all: swept with
// an allocation failing at each point in turn (CAllocationFault), the
// lessons are exactly as before after every failure. A growth beyond what
// the process can get is refused before anything of its size is allocated,
// and memory that a lesson no longer needs goes back to the system.
//
//===----------------------------------------------------------------------===//

#include "lessons/Lesson.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/AveragedLesson.h"
#include "lessons/LessonCSV.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFFT.h"
#include "lessons/LessonFile.h"
#include "lessons/LessonSplit.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/MemoryFit.h"
#include "tests/lessons/LessonEditorFakes.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ProcessMemoryLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

/// Everything of a lesson an operation may change: its record as a lesson
/// file holds it, the current-output sets, the current pattern, the binding.
struct SLessonState {
  std::vector<uint8_t> record;
  std::vector<std::vector<double>> currentOutputs;
  int64_t currentPattern = -1;
  CNeuronNet *syncNet = nullptr;

  bool operator==(const SLessonState &) const = default;
};

SLessonState StateOf(CLesson &lesson) {
  SLessonState state;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    lesson.Serialize(ar);
    ar.Close();
  }
  state.record = file.GetData();
  for (int64_t p = 0; lesson.GetCurrentOutputSet(p); ++p)
    state.currentOutputs.push_back(lesson.GetCurrentOutputSet(p)->GetOutputs());
  state.currentPattern = lesson.GetCurrentPattern();
  state.syncNet = lesson.GetSyncNet();
  return state;
}

/// A lesson of \p inputs and \p outputs columns and \p size patterns whose
/// values, names and current outputs all differ; pattern 3 (or the last) is
/// current.
std::unique_ptr<CLesson> DistinctLesson(size_t inputs, size_t outputs, int64_t size,
                                        double start = 1.0) {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetName("Distinct " + std::to_string(start));
  lesson->SetComment("a comment that does not fit into the string itself");
  lesson->SetInputCount(inputs);
  lesson->SetOutputCount(outputs);
  lesson->SetSize(size);
  for (int64_t p = 0; p < size; ++p) {
    CInOutSet &pattern = *lesson->GetPattern(p);
    for (size_t c = 0; c < inputs; ++c)
      pattern.SetInput(int64_t(c), start + 100.0 * double(p) + double(c));
    for (size_t c = 0; c < outputs; ++c) {
      pattern.SetOutput(int64_t(c), -(start + 100.0 * double(p) + double(c)));
      lesson->GetCurrentOutputSet(p)->SetOutput(int64_t(c), 0.5 * double(p + 1) + double(c));
    }
    pattern.SetName("Pattern number " + std::to_string(p) + " of " + std::to_string(start));
  }
  lesson->GetNames().SetInputName(0, "the first input column");
  lesson->SetCurrentPattern(std::min<int64_t>(3, size - 1));
  return lesson;
}

/// Runs \p operation with allocation number 0, 1, 2, ... of at least
/// \p minBytes bytes failing (and every later one) until it completes.
/// After each failure it must have thrown std::bad_alloc and left every
/// lesson \p states watches as it was. \returns the failure points tried.
size_t SweepAllocationFailures(const std::function<std::vector<SLessonState>()> &states,
                               const std::function<void()> &operation, size_t minBytes = 0) {
  for (size_t failAt = 0;; ++failAt) {
    const std::vector<SLessonState> before = states();
    bool threw = false;
    bool failed = false;
    {
      CAllocationFault fault(failAt, minBytes);
      try {
        operation();
      } catch (const std::bad_alloc &) {
        threw = true;
      }
      failed = fault.HasFailed();
    }
    // A failure the operation could do without (the room it gives back
    // after a shrink) lets it complete.
    if (!failed || !threw)
      return failAt;
    if (!(states() == before)) {
      ADD_FAILURE() << "allocation " << failAt << " failed and changed a lesson";
      return failAt;
    }
  }
}

//===----------------------------------------------------------------------===//
// Lessons change whole or not at all
//===----------------------------------------------------------------------===//

struct SLessonChange {
  const char *what;
  std::function<void(CLesson &lesson, CLesson &other)> run;
  /// What the lesson looks like once the change went through.
  std::function<void(const CLesson &lesson)> check;
};

TEST(LessonAllOrNothingTest, EveryFailurePointLeavesTheLessonBitIdentical) {
  const SLessonChange changes[] = {
      {"more inputs", [](CLesson &l, CLesson &) { l.SetInputCount(40); },
       [](const CLesson &l) { EXPECT_EQ(l.GetPattern(20)->GetInputCount(), 40u); }},
      {"fewer inputs", [](CLesson &l, CLesson &) { l.SetInputCount(2); },
       [](const CLesson &l) { EXPECT_EQ(l.GetNames().GetInputNames().size(), 2u); }},
      {"more outputs", [](CLesson &l, CLesson &) { l.SetOutputCount(30); },
       [](const CLesson &l) { EXPECT_EQ(l.GetCurrentOutputSet(24)->GetOutputCount(), 30u); }},
      {"more patterns", [](CLesson &l, CLesson &) { l.SetSize(90); },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 90); }},
      {"append", [](CLesson &l, CLesson &o) { EXPECT_TRUE(l.Append(o)); },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 37); }},
      {"append to itself", [](CLesson &l, CLesson &) { EXPECT_TRUE(l.Append(l)); },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 50); }},
      {"copy patterns past the end",
       [](CLesson &l, CLesson &o) { EXPECT_TRUE(l.CopyPatterns(o, 2, 20, 10)); },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 30); }},
      {"clone", [](CLesson &l, CLesson &o) { l.Clone(o); },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 12); }},
      {"read a record",
       [](CLesson &l, CLesson &o) {
         CMemFile file(StateOf(o).record);
         CArchive ar(&file, CArchive::load);
         l.Serialize(ar);
       },
       [](const CLesson &l) { EXPECT_EQ(l.GetSize(), 12); }},
  };
  for (const SLessonChange &change : changes) {
    SCOPED_TRACE(change.what);
    auto lesson = DistinctLesson(6, 3, 25);
    auto other = DistinctLesson(6, 3, 12, 5000.0);
    const SLessonState otherBefore = StateOf(*other);
    const size_t points = SweepAllocationFailures(
        [&] { return std::vector<SLessonState>{StateOf(*lesson), StateOf(*other)}; },
        [&] { change.run(*lesson, *other); });
    EXPECT_GT(points, 1u);
    change.check(*lesson);
    EXPECT_TRUE(StateOf(*other) == otherBefore);
  }
}

TEST(LessonAllOrNothingTest, ACountThatFailsPartWayThroughThePatternsChangesNoValue) {
  // The user's case: the room for the new values runs out after some of the
  // patterns got theirs.
  auto lesson = DistinctLesson(90, 10, 300);
  const SLessonState before = StateOf(*lesson);
  for (size_t failAt : {size_t(0), size_t(150), size_t(299)}) {
    SCOPED_TRACE(failAt);
    bool threw = false;
    {
      // Only the patterns' new arrays (2000 values) are big enough to count.
      CAllocationFault fault(failAt, 2000 * sizeof(double), true);
      try {
        lesson->SetInputCount(2000);
      } catch (const std::bad_alloc &) {
        threw = true;
      }
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(StateOf(*lesson) == before);
    EXPECT_EQ(lesson->GetInputCount(), 90u);
    // No pattern keeps room for the values it did not get.
    EXPECT_LT(lesson->GetPattern(0)->GetValueBytes(), 2000 * sizeof(double));
  }
  lesson->SetInputCount(2000);
  EXPECT_EQ(lesson->GetPattern(299)->GetInputCount(), 2000u);
}

/// A net with inputs named "x", "y", "z" and outputs "p", "q".
class LessonFailureNetTest : public ::testing::Test {
protected:
  LessonFailureNetTest() {
    int x = 100;
    for (const char *name : {"x", "y", "z"})
      Add(NT_INPUT, name, x += 100, 100);
    for (const char *name : {"p", "q"})
      Add(NT_OUTPUT, name, x += 100, 500);
  }
  void Add(uint8_t type, const char *name, int x, int y) {
    auto *neuron = new CNeuron;
    neuron->m_neuronType = type;
    neuron->m_name = name;
    neuron->m_position = CPoint(x, y);
    neuron->m_id = m_net.GetNextID();
    EXPECT_TRUE(m_net.AddElement(neuron, false));
  }

  CNeuronNet m_net;
};

TEST_F(LessonFailureNetTest, TakingColumnsFromTheNetIsWholeOrNothing) {
  uint32_t flags = 0;
  for (bool byName : {true, false}) {
    SCOPED_TRACE(byName ? "names from the net" : "sync by order");
    auto lesson = DistinctLesson(1, 1, 20);
    SweepAllocationFailures([&] { return std::vector<SLessonState>{StateOf(*lesson)}; },
                            [&] {
                              if (byName)
                                lesson->NamesFromNet(&m_net, flags, nullptr);
                              else
                                lesson->SyncWithNet(&m_net, flags, nullptr, LSM_BY_ORDER, LSS_ALL);
                            });
    EXPECT_EQ(lesson->GetInputCount(), 3u);
    EXPECT_EQ(lesson->GetOutputCount(), 2u);
    EXPECT_TRUE(lesson->IsSyncedWith(&m_net));
    if (byName) {
      EXPECT_EQ(lesson->GetNames().GetOutputNames(), (std::vector<std::string>{"p", "q"}));
    }
  }
}

//===----------------------------------------------------------------------===//
// The editor's operations
//===----------------------------------------------------------------------===//

class LessonEditorFailureTest : public ::testing::Test {
protected:
  LessonEditorFailureTest() {
    m_editor.SetView(&m_view);
    CLesson &lesson = *m_editor.GetCurrentLesson();
    lesson.TakeRecordOf(*DistinctLesson(8, 2, 30));
    lesson.SetCurrentPattern(5);
    m_editor.SetInputCountField(8);
    m_editor.SetOutputCountField(2);
  }
  ~LessonEditorFailureTest() override { m_editor.SetView(nullptr); }

  /// Every lesson's state, with the lesson count and the current number as
  /// the pattern and name of a last pseudo-lesson.
  std::vector<SLessonState> States() {
    std::vector<SLessonState> states;
    for (int n = 1; n <= m_editor.GetLessonCount(); ++n)
      states.push_back(StateOf(*m_editor.GetLesson(n)));
    SLessonState numbers;
    numbers.currentPattern = m_editor.GetCurrentLessonNumber();
    states.push_back(numbers);
    return states;
  }

  CFakeHost m_host;
  CFakeView m_view;
  CLessonEditor m_editor{&m_host};
  CTempFolder m_folder;
};

TEST_F(LessonEditorFailureTest, EveryFailurePointLeavesTheLessonsAsTheyWere) {
  auto source = DistinctLesson(8, 2, 14, 700.0);
  const std::string file = m_folder.Path("append.kvl");
  ASSERT_TRUE(WriteLessonFile(file, *source));
  const std::string csv = m_folder.Path("import.csv");
  ASSERT_TRUE(CLessonExportFile::Export(source.get(), csv, 0).Succeeded());
  int index = 0;
  const struct {
    const char *what;
    std::function<void()> run;
    int lessonsAfter;
    int64_t sizeAfter;
  } operations[] = {
      {"add patterns", [&] { m_editor.AddPattern(40); }, 1, 70},
      {"more lessons", [&] { m_editor.SetLessonCount(4, true); }, 4, 30},
      {"split", [&] { EXPECT_TRUE(SplitLessonOrdered(m_editor, 40.0)); }, 2, 18},
      {"FFT", [&] { EXPECT_TRUE(CreateFftLessonFromRows(m_editor, false, index, 0, 100)); }, 2,
       30},
      {"averaged inputs", [&] { EXPECT_TRUE(CreateInputAverageLesson(m_editor, index, 3)); }, 2,
       30},
      {"load a lesson", [&] { EXPECT_TRUE(m_editor.LoadLesson(source.get(), 1)); }, 1, 14},
      {"append a file", [&] { EXPECT_TRUE(m_editor.AppendLessonFile(file)); }, 1, 44},
      {"import a CSV file", [&] { EXPECT_TRUE(m_editor.ImportLesson(csv)); }, 1, 14},
  };
  for (const auto &operation : operations) {
    SCOPED_TRACE(operation.what);
    m_editor.SetLessonCount(1, false);
    m_editor.GetCurrentLesson()->TakeRecordOf(*DistinctLesson(8, 2, 30));
    const size_t points =
        SweepAllocationFailures([this] { return States(); }, operation.run);
    EXPECT_GT(points, 2u);
    EXPECT_EQ(m_editor.GetLessonCount(), operation.lessonsAfter);
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), operation.sizeAfter);
  }
}

//===----------------------------------------------------------------------===//
// Sizes beyond what the process can get
//===----------------------------------------------------------------------===//

TEST(LessonMemoryLimitTest, AGrowthBeyondWhatTheProcessCanGetIsRefusedBeforeAnyAllocation) {
  if (!kMemoryFiguresHold)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live under an address space limit";
  auto lesson = DistinctLesson(1000, 10, 3);
  auto other = DistinctLesson(1000, 10, 3);
  const SLessonState before = StateOf(*lesson);
  const struct {
    const char *what;
    std::function<void()> run;
  } growths[] = {
      // 3,000,000 patterns of 1000 inputs: about 24 GB.
      {"size", [&] { lesson->SetSize(3000000); }},
      {"inputs", [&] { lesson->SetInputCount(200000000); }},
      {"outputs", [&] { lesson->SetOutputCount(100000000); }},
      {"copy", [&] { lesson->CopyPatterns(*other, 0, 3000000, 3); }},
  };
  constexpr uint64_t kHeadroom = uint64_t(256) << 20;
  for (const auto &growth : growths) {
    SCOPED_TRACE(growth.what);
    std::string reason;
    bool otherFailure = false;
    size_t largest = 0;
    {
      CAddressSpaceLimit limit(kHeadroom);
      ASSERT_TRUE(limit.IsActive());
      CAllocationProbe probe;
      try {
        growth.run();
      } catch (const CMemoryRefusal &refusal) {
        reason = refusal.what();
      } catch (const std::bad_alloc &) {
        otherFailure = true;
      }
      largest = probe.GetLargest();
    }
    EXPECT_FALSE(otherFailure) << "the growth was tried before it failed";
    EXPECT_NE(reason.find("This needs "), std::string::npos) << reason;
    EXPECT_LT(largest, size_t(1) << 20) << "something of the size was allocated";
    EXPECT_TRUE(StateOf(*lesson) == before);
  }
}

TEST(LessonMemoryLimitTest, WhatTheProcessCanGetFollowsItsAddressSpaceLimit) {
  if (!kMemoryFiguresHold)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live under an address space limit";
  constexpr uint64_t kHeadroom = uint64_t(64) << 20;
  SObtainableMemory obtainable;
  {
    CAddressSpaceLimit limit(kHeadroom);
    ASSERT_TRUE(limit.IsActive());
    obtainable = GetObtainableMemory();
  }
  EXPECT_LE(obtainable.bytes, kHeadroom);
  EXPECT_EQ(std::string(obtainable.limit), "the address space limit of the process");
  // Without the limit the figure is what the computer has available.
  EXPECT_GT(GetObtainableMemory().bytes, kHeadroom);
}

//===----------------------------------------------------------------------===//
// Memory given back
//===----------------------------------------------------------------------===//

/// The resident size grown since \p base, in MB (negative when it shrank).
double GrownSince(uint64_t base) { return (double(ResidentBytes()) - double(base)) / 1048576.0; }

TEST(LessonMemoryReturnTest, DeletingAndShrinkingGiveTheMemoryBack) {
  if (!kMemoryFiguresHold)
    GTEST_SKIP() << "the sanitizers keep freed memory in quarantine";
  const uint64_t base = ResidentBytes();
  ASSERT_GT(base, 0u);
  // 40,000 patterns of 100 inputs and 10 outputs: about 55 MB.
  CLesson lesson;
  lesson.SetInputCount(100);
  lesson.SetOutputCount(10);
  lesson.SetSize(40000);
  // Something allocated after the lesson keeps the heap's top in place, as
  // everything else the program makes does.
  auto pin = std::make_unique<std::vector<char>>(64);
  const double full = GrownSince(base);
  ASSERT_GT(full, 40.0);

  // Delete All Patterns.
  lesson.Clear();
  EXPECT_LT(GrownSince(base), full / 4) << "of " << full << " MB";

  // A lesson shrunk to one pattern.
  lesson.SetSize(40000);
  auto pin2 = std::make_unique<std::vector<char>>(64);
  lesson.SetSize(1);
  EXPECT_LT(GrownSince(base), full / 4) << "of " << full << " MB";

  // Inputs 100 -> 300 -> 100: the patterns do not keep the room of 300.
  lesson.SetSize(40000);
  auto pin3 = std::make_unique<std::vector<char>>(64);
  const double at100 = GrownSince(base);
  lesson.SetInputCount(300);
  const double at300 = GrownSince(base);
  ASSERT_GT(at300, at100 + 40.0);
  lesson.SetInputCount(100);
  EXPECT_LT(GrownSince(base), at100 + (at300 - at100) / 4)
      << "100 inputs: " << at100 << " MB, 300 inputs: " << at300 << " MB";
}

} // namespace
