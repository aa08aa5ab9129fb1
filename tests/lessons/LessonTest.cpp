//===- LessonTest.cpp - Lessons: counts, copies, ranges and the record ----===//
//
// The expected record bytes are built from the record tables with
// ByteBuilder, independently of the Serialize code under test.
//
//===----------------------------------------------------------------------===//

#include "lessons/Lesson.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Serialize works in both directions, chosen by the mode of the archive. The archive is closed
// before the bytes are taken, so that nothing it still buffers is missing from them.
Bytes Store(CLesson &lesson) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  lesson.Serialize(ar);
  ar.Close();
  return file.GetData();
}

// An exception from a damaged record passes through to the caller; the tests of such records
// depend on that.
void Load(CLesson &lesson, const Bytes &bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  lesson.Serialize(ar);
  ar.Close();
}

/// A lesson with \p inputs and \p outputs columns and \p size patterns whose
/// values count up from \p start (pattern p, column c: start + 10 p + c).
std::unique_ptr<CLesson> MakeLesson(size_t inputs, size_t outputs, int64_t size,
                                    double start = 1.0) {
  // The counts are set before the size, so the patterns are created with their columns and the
  // loops below can write straight into them.
  auto lesson = std::make_unique<CLesson>();
  lesson->SetInputCount(inputs);
  lesson->SetOutputCount(outputs);
  lesson->SetSize(size);
  for (int64_t p = 0; p < size; ++p) {
    CInOutSet *pattern = lesson->GetPattern(p);
    for (size_t c = 0; c < inputs; ++c)
      pattern->SetInput(int64_t(c), start + 10.0 * double(p) + double(c));
    // Outputs are the negated values, so a mix-up of the two sides shows up. With the default
    // start, pattern 2 has output -21 in column 0.
    for (size_t c = 0; c < outputs; ++c)
      pattern->SetOutput(int64_t(c), -(start + 10.0 * double(p) + double(c)));
    pattern->SetName("P" + std::to_string(p));
  }
  return lesson;
}

/// Checks the lesson invariants: equal array sizes and every pattern and
/// current-output set sized to the column counts.
void ExpectConsistent(const CLesson &lesson) {
  int64_t size = lesson.GetSize();
  for (int64_t p = 0; p < size; ++p) {
    // The assertion leaves this helper only, before the null pointer would be used below; the
    // calling test goes on.
    ASSERT_NE(lesson.GetPattern(p), nullptr) << p;
    ASSERT_NE(lesson.GetCurrentOutputSet(p), nullptr) << p;
    EXPECT_EQ(lesson.GetPattern(p)->GetInputCount(), lesson.GetInputCount()) << p;
    EXPECT_EQ(lesson.GetPattern(p)->GetOutputCount(), lesson.GetOutputCount()) << p;
    // A current-output set holds what the net put out for a pattern, so it has output values and
    // no inputs.
    EXPECT_EQ(lesson.GetCurrentOutputSet(p)->GetInputCount(), 0u) << p;
    EXPECT_EQ(lesson.GetCurrentOutputSet(p)->GetOutputCount(), lesson.GetOutputCount()) << p;
  }
  // Reading one past the last pattern must give null, otherwise there would be more current-output
  // sets than patterns.
  EXPECT_EQ(lesson.GetCurrentOutputSet(size), nullptr);
}

//===----------------------------------------------------------------------===//
// Defaults, size and patterns
//===----------------------------------------------------------------------===//

TEST(LessonTest, NewLessonIsEmptyWithTheDefaults) {
  CLesson lesson;
  EXPECT_EQ(lesson.GetSize(), 0);
  EXPECT_EQ(lesson.GetInputCount(), 0u);
  EXPECT_EQ(lesson.GetOutputCount(), 0u);
  EXPECT_EQ(lesson.GetName(), "New Lesson");
  EXPECT_EQ(lesson.GetComment(), "---");
  // With no patterns there is no current one, which is expressed as -1.
  EXPECT_EQ(lesson.GetCurrentPattern(), -1);
  EXPECT_FALSE(lesson.IsOutDataDisabled());
  EXPECT_FALSE(lesson.IsEncrypted());
  EXPECT_EQ(lesson.GetPassword(), "");
  EXPECT_EQ(lesson.GetFilePath(), "");
  EXPECT_EQ(lesson.GetSyncNet(), nullptr);
  EXPECT_EQ(lesson.GetSyncMode(), LSM_BY_NAME);
  EXPECT_EQ(lesson.GetSyncScope(), LSS_ALL);
  EXPECT_FALSE(lesson.AreCurrentOutputsValid());
  EXPECT_FALSE(lesson.SharesPatterns());
}

// An index past the end is an ordinary question answered with null, while a negative index is a
// caller's error and throws.
TEST(LessonTest, AccessorsOutsideTheLesson) {
  auto lesson = MakeLesson(2, 1, 3);
  EXPECT_EQ(lesson->GetPattern(3), nullptr);
  EXPECT_EQ(lesson->GetCurrentOutputSet(3), nullptr);
  EXPECT_THROW(lesson->GetPattern(-1), CInvalidArgException);
  EXPECT_THROW(lesson->GetCurrentOutputSet(-1), CInvalidArgException);
  EXPECT_THROW(lesson->SetSize(-1), CInvalidArgException);
  EXPECT_THROW(lesson->NewCurrentOutputSet(3), CInvalidArgException);
  // The value -1 is left out here because NewCurrentOutputSet takes it as a request to append.
  EXPECT_THROW(lesson->NewCurrentOutputSet(-2), CInvalidArgException);
  EXPECT_EQ(lesson->GetSize(), 3);
  ExpectConsistent(*lesson);
}

// New patterns start with zeros in the existing columns and the default name, and shrinking cuts
// from the end.
TEST(LessonTest, SetSizeGrowsWithZeroPatternsAndShrinksFromTheEnd) {
  auto lesson = MakeLesson(2, 3, 2);
  lesson->SetSize(4);
  ASSERT_EQ(lesson->GetSize(), 4);
  EXPECT_EQ(lesson->GetPattern(3)->GetInputs(), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(lesson->GetPattern(3)->GetName(), "New Pattern");
  ExpectConsistent(*lesson);
  // The current pattern is put on index 3, which the shrink removes, so it must fall back to the
  // last one left, index 0.
  lesson->SetCurrentPattern(3);
  lesson->SetSize(1);
  EXPECT_EQ(lesson->GetSize(), 1);
  EXPECT_EQ(lesson->GetPattern(0)->GetName(), "P0");
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);
  ExpectConsistent(*lesson);
}

// A valid index swaps in a fresh set of zeros, so the 5.0 stored before is gone; -1 adds a set at
// the end.
TEST(LessonTest, NewCurrentOutputSetReplacesOrAppends) {
  auto lesson = MakeLesson(1, 2, 2);
  lesson->GetCurrentOutputSet(1)->SetOutput(0, 5.0);
  lesson->NewCurrentOutputSet(1);
  EXPECT_EQ(lesson->GetCurrentOutputSet(1)->GetOutputs(), (std::vector<double>{0.0, 0.0}));
  lesson->NewCurrentOutputSet(-1);
  // The lesson now has three current-output sets for two patterns. The append does not add a
  // pattern, so ExpectConsistent would fail here.
  EXPECT_NE(lesson->GetCurrentOutputSet(2), nullptr);
}

// The pattern is passed as a unique_ptr by reference and is taken over only on success. After a
// refusal the caller still owns it, which the null checks show.
TEST(LessonTest, ReplacePatternChecksCountsAndIndex) {
  auto lesson = MakeLesson(2, 1, 2);
  auto wrong = std::make_unique<CInOutSet>();
  wrong->SetInputCount(3);
  wrong->SetOutputCount(1);
  EXPECT_FALSE(lesson->ReplacePattern(0, wrong));
  EXPECT_NE(wrong, nullptr);

  auto fitting = std::make_unique<CInOutSet>();
  fitting->SetInputCount(2);
  fitting->SetOutputCount(1);
  fitting->SetName("new");
  // Index 2 equals the size and is refused with false, while a negative index throws, as with the
  // other accessors.
  EXPECT_FALSE(lesson->ReplacePattern(2, fitting));
  EXPECT_NE(fitting, nullptr);
  EXPECT_THROW(lesson->ReplacePattern(-1, fitting), CInvalidArgException);
  EXPECT_TRUE(lesson->ReplacePattern(1, fitting));
  EXPECT_EQ(fitting, nullptr);
  EXPECT_EQ(lesson->GetPattern(1)->GetName(), "new");
}

TEST(LessonTest, DeletePatternsRefusesBadRanges) {
  // The ranges are empty, negative or reach past the 4 patterns: start 3 with count 2 would end at
  // 5. The pairs with INT64_MAX would overflow if start and count were simply added and compared
  // with the size.
  struct Case {
    int64_t start, count;
  } cases[] = {{0, 0}, {-1, 1}, {0, -1}, {3, 2}, {4, 1}, {0, 5}, {INT64_MAX, 1}, {1, INT64_MAX}};
  for (const Case &c : cases) {
    auto lesson = MakeLesson(1, 1, 4);
    lesson->SetCurrentPattern(2);
    EXPECT_FALSE(lesson->DeletePatterns(c.start, c.count)) << c.start << "," << c.count;
    EXPECT_EQ(lesson->GetSize(), 4);
    // A refusal must not move the current pattern either.
    EXPECT_EQ(lesson->GetCurrentPattern(), 2);
  }
}

// When the current pattern is deleted at the end, the selection moves to the new last one, from 2
// to 1 here. Once the lesson is empty it becomes -1.
TEST(LessonTest, DeletingTheLastPatternWhileCurrentSelectsThePreviousOne) {
  auto lesson = MakeLesson(1, 1, 3);
  lesson->SetCurrentPattern(2);
  EXPECT_TRUE(lesson->DeletePatterns(2, 1));
  EXPECT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetCurrentPattern(), 1);
  EXPECT_TRUE(lesson->DeletePatterns(0, 2));
  EXPECT_EQ(lesson->GetCurrentPattern(), -1);
  ExpectConsistent(*lesson);
}

// Removing two patterns from index 1 drops P1 and P2, and the later ones move up in their old
// order.
TEST(LessonTest, DeletingTheMiddleClosesTheGap) {
  auto lesson = MakeLesson(1, 1, 5);
  EXPECT_TRUE(lesson->DeletePatterns(1, 2));
  ASSERT_EQ(lesson->GetSize(), 3);
  EXPECT_EQ(lesson->GetPattern(0)->GetName(), "P0");
  EXPECT_EQ(lesson->GetPattern(1)->GetName(), "P3");
  EXPECT_EQ(lesson->GetPattern(2)->GetName(), "P4");
  ExpectConsistent(*lesson);
}

// Clearing removes the patterns and the selection. The columns with their names and the out-data
// setting stay, so the lesson can be filled again in the same shape.
TEST(LessonTest, ClearKeepsNamesAndFlags) {
  auto lesson = MakeLesson(2, 2, 3);
  lesson->SetOutDataDisabled(true);
  lesson->SetCurrentPattern(1);
  lesson->Clear();
  EXPECT_EQ(lesson->GetSize(), 0);
  EXPECT_EQ(lesson->GetCurrentPattern(), -1);
  EXPECT_EQ(lesson->GetInputCount(), 2u);
  EXPECT_EQ(lesson->GetNames().GetOutputName(1), "Out 2");
  EXPECT_TRUE(lesson->IsOutDataDisabled());
}

//===----------------------------------------------------------------------===//
// Columns
//===----------------------------------------------------------------------===//

TEST(LessonTest, InputCountNamesNewColumnsAndKeepsValues) {
  // New columns are named by their 1-based position, and the count applies to the patterns as well
  // as to the names.
  CLesson lesson;
  lesson.SetInputCount(3);
  EXPECT_EQ(lesson.GetNames().GetInputNames(), (std::vector<std::string>{"In 1", "In 2", "In 3"}));
  lesson.SetSize(2);
  lesson.GetPattern(0)->SetInput(0, 1.5);
  lesson.GetPattern(0)->SetInput(1, 2.5);
  lesson.GetPattern(1)->SetInput(0, -1.0);

  lesson.SetInputCount(1);
  EXPECT_EQ(lesson.GetNames().GetInputNames(), (std::vector<std::string>{"In 1"}));
  EXPECT_EQ(lesson.GetPattern(0)->GetInputs(), (std::vector<double>{1.5}));
  EXPECT_EQ(lesson.GetPattern(1)->GetInputs(), (std::vector<double>{-1.0}));

  // The dropped column comes back with 0.0 and not with its old 2.5: shrinking loses the values
  // for good.
  lesson.SetInputCount(2);
  EXPECT_EQ(lesson.GetNames().GetInputNames(), (std::vector<std::string>{"In 1", "In 2"}));
  EXPECT_EQ(lesson.GetPattern(0)->GetInputs(), (std::vector<double>{1.5, 0.0}));
  ExpectConsistent(lesson);
}

// Output columns exist in three places, the names, the patterns and the current-output sets, and a
// change of the count must reach all of them. Values and names of the columns that stay are kept.
TEST(LessonTest, OutputCountResizesPatternsAndCurrentOutputSets) {
  auto lesson = MakeLesson(1, 1, 2);
  lesson->GetNames().SetOutputName(0, "Target");
  lesson->SetOutputCount(3);
  EXPECT_EQ(lesson->GetNames().GetOutputNames(),
            (std::vector<std::string>{"Target", "Out 2", "Out 3"}));
  EXPECT_EQ(lesson->GetPattern(1)->GetOutputs(), (std::vector<double>{-11.0, 0.0, 0.0}));
  ExpectConsistent(*lesson);
  // Zero columns is a valid shape: patterns and current-output sets stay, with no outputs in them.
  lesson->SetOutputCount(0);
  ExpectConsistent(*lesson);
}

// The header covers the name, comment, out-data setting and columns. The path and encryption
// belong to the file and are not taken over.
TEST(LessonTest, CopyHeaderTakesNamesButNotFileOrPatterns) {
  auto source = MakeLesson(2, 3, 4);
  source->SetName("Src");
  source->SetComment("comment");
  source->SetOutDataDisabled(true);
  source->GetNames().SetInputName(0, "A");
  source->SetFilePath("/tmp/x.kvl");
  source->SetEncrypted(true);
  source->SetPassword("pw");

  auto target = MakeLesson(1, 1, 2);
  target->CopyHeader(*source);
  EXPECT_EQ(target->GetName(), "Src");
  EXPECT_EQ(target->GetComment(), "comment");
  EXPECT_TRUE(target->IsOutDataDisabled());
  EXPECT_EQ(target->GetNames().GetInputNames(), source->GetNames().GetInputNames());
  EXPECT_EQ(target->GetNames().GetOutputNames(), source->GetNames().GetOutputNames());
  EXPECT_EQ(target->GetSize(), 2);
  EXPECT_EQ(target->GetFilePath(), "");
  EXPECT_FALSE(target->IsEncrypted());
  // The target keeps its own two patterns, so they must have been resized from 1 and 1 columns to
  // the 2 and 3 of the source.
  ExpectConsistent(*target);
}

//===----------------------------------------------------------------------===//
// Copying between lessons
//===----------------------------------------------------------------------===//

TEST(LessonTest, AppendCopiesPatternsOfEqualShape) {
  // Different start values keep the target's patterns and the source's apart.
  auto target = MakeLesson(2, 1, 2, 1.0);
  target->SetCurrentPattern(1);
  auto source = MakeLesson(2, 1, 3, 100.0);
  ASSERT_TRUE(target->Append(*source));
  ASSERT_EQ(target->GetSize(), 5);
  EXPECT_EQ(target->GetPattern(2)->GetInputs(), source->GetPattern(0)->GetInputs());
  EXPECT_EQ(target->GetPattern(4)->GetOutputs(), source->GetPattern(2)->GetOutputs());
  // The copies are separate objects, so later changes to the source do not reach the target.
  EXPECT_NE(target->GetPattern(2), source->GetPattern(0));
  EXPECT_EQ(target->GetCurrentPattern(), 1);
  ExpectConsistent(*target);

  auto otherShape = MakeLesson(2, 2, 1);
  // A lesson with another number of columns is refused as a whole, leaving the size at 5.
  EXPECT_FALSE(target->Append(*otherShape));
  EXPECT_EQ(target->GetSize(), 5);

  // Appending a lesson to itself doubles it once.
  ASSERT_TRUE(target->Append(*target));
  // The number of patterns to copy must be fixed before the lesson starts to grow, or the append
  // would chase its own end.
  EXPECT_EQ(target->GetSize(), 10);
}

// The arguments after the source are the source start, the target start and the count. Copying 2
// patterns to index 5 of an empty lesson makes it 7 long, and the gap from 0 to 4 is filled with
// fresh patterns.
TEST(LessonTest, CopyPatternsIntoAnEmptyLessonGrowsIt) {
  auto source = MakeLesson(1, 1, 3);
  CLesson target;
  target.SetInputCount(1);
  target.SetOutputCount(1);
  ASSERT_TRUE(target.CopyPatterns(*source, 1, 5, 2));
  ASSERT_EQ(target.GetSize(), 7);
  for (int64_t p = 0; p < 5; ++p) {
    EXPECT_EQ(target.GetPattern(p)->GetName(), "New Pattern");
    EXPECT_EQ(target.GetPattern(p)->GetInput(0), 0.0);
  }
  EXPECT_EQ(target.GetPattern(5)->GetName(), "P1");
  // This is the source's pattern 2, whose input is 1 + 10 times 2.
  EXPECT_EQ(target.GetPattern(6)->GetInput(0), 21.0);
  // The target had no current pattern before and now has its last one selected.
  EXPECT_EQ(target.GetCurrentPattern(), 6);
  ExpectConsistent(target);
}

TEST(LessonTest, CopyPatternsRefusesBadArguments) {
  auto source = MakeLesson(1, 1, 3);
  // The source range must lie within the 3 patterns: start 2 with count 2 reaches past them. The
  // target may grow, but a start of INT64_MAX leaves no room for even one more index.
  struct Case {
    int64_t sourceStart, targetStart, count;
  } cases[] = {{0, 0, 0}, {-1, 0, 1}, {0, -1, 1}, {2, 0, 2}, {0, 0, 4}, {0, INT64_MAX, 1}};
  for (const Case &c : cases) {
    auto target = MakeLesson(1, 1, 1);
    EXPECT_FALSE(target->CopyPatterns(*source, c.sourceStart, c.targetStart, c.count))
        << c.sourceStart << "," << c.targetStart << "," << c.count;
    EXPECT_EQ(target->GetSize(), 1);
  }
  auto otherShape = MakeLesson(2, 1, 1);
  EXPECT_FALSE(otherShape->CopyPatterns(*source, 0, 0, 1));
}

// Source and target ranges overlap by one step. A plain forward copy in place would read values it
// had just written and spread the first one, giving 1, 1, 1 in place of 1, 11, 21.
TEST(LessonTest, CopyPatternsWithinOneLessonReadsTheOldValues) {
  auto lesson = MakeLesson(1, 0, 4);
  ASSERT_TRUE(lesson->CopyPatterns(*lesson, 0, 1, 3));
  EXPECT_EQ(lesson->GetPattern(1)->GetInput(0), 1.0);
  EXPECT_EQ(lesson->GetPattern(2)->GetInput(0), 11.0);
  EXPECT_EQ(lesson->GetPattern(3)->GetInput(0), 21.0);
}

TEST(LessonTest, CloneMakesAnIndependentCopy) {
  auto source = MakeLesson(3, 2, 4);
  source->SetName("S");
  // The target starts with another shape and more patterns, so the clone has to replace both and
  // not merge them.
  auto clone = MakeLesson(1, 1, 9);
  clone->Clone(*source);
  EXPECT_EQ(clone->GetName(), "S");
  ASSERT_EQ(clone->GetSize(), 4);
  // The clone has its last pattern selected.
  EXPECT_EQ(clone->GetCurrentPattern(), 3);
  for (int64_t p = 0; p < 4; ++p) {
    EXPECT_NE(clone->GetPattern(p), source->GetPattern(p));
    EXPECT_EQ(clone->GetPattern(p)->GetInputs(), source->GetPattern(p)->GetInputs());
    EXPECT_EQ(clone->GetPattern(p)->GetName(), source->GetPattern(p)->GetName());
  }
  // Changing the source afterwards shows that the values were copied and are not shared.
  source->GetPattern(0)->SetInput(0, 99.0);
  EXPECT_EQ(clone->GetPattern(0)->GetInput(0), 1.0);
  ExpectConsistent(*clone);

  CLesson empty;
  clone->Clone(empty);
  EXPECT_EQ(clone->GetSize(), 0);
  EXPECT_EQ(clone->GetCurrentPattern(), -1);
}

TEST(LessonTest, CopiesOfPatternsThatDoNotFitTheirColumnsKeepTheirValues) {
  // A pattern that lost its last input and gained an output (seen through
  // its lesson's columns: the missing input reads 0.0, the extra output is
  // never used) is copied with its values and shaped to the columns, never
  // dropped or left as zeros.
  auto source = MakeLesson(2, 1, 3);
  // These calls go to the pattern and not to the lesson, so the columns stay at 2 and 1 while this
  // one pattern has 1 and 2.
  source->GetPattern(1)->SetInputCount(1);
  source->GetPattern(1)->SetOutputCount(2);
  const std::vector<double> inputs = {11.0, 0.0};
  const std::vector<double> outputs = {-11.0};

  CLesson copied;
  copied.SetInputCount(2);
  copied.SetOutputCount(1);
  ASSERT_TRUE(copied.CopyPatterns(*source, 0, 0, 3));
  CLesson cloned;
  cloned.Clone(*source);
  CLesson appended;
  appended.SetInputCount(2);
  appended.SetOutputCount(1);
  ASSERT_TRUE(appended.Append(*source));
  // All three ways of copying must give the same result, with the missing input filled in, the
  // extra output dropped and the name kept.
  for (const CLesson *lesson : {&copied, &cloned, &appended}) {
    ASSERT_EQ(lesson->GetSize(), 3);
    EXPECT_EQ(lesson->GetPattern(1)->GetInputs(), inputs);
    EXPECT_EQ(lesson->GetPattern(1)->GetOutputs(), outputs);
    EXPECT_EQ(lesson->GetPattern(1)->GetName(), "P1");
    // The neighbouring pattern fits its columns and must come through unchanged: 1 + 10 times 2 +
    // 1 is 22.
    EXPECT_EQ(lesson->GetPattern(2)->GetInput(1), 22.0);
    ExpectConsistent(*lesson);
  }
}

// Sharing hands out the same pattern and current-output objects, not copies, so a change through
// one lesson is seen in the other.
TEST(LessonTest, SharedPatternsAreTheSameObjectsAndOutliveTheSource) {
  auto source = MakeLesson(2, 1, 3);
  source->SetSyncMode(LSM_BY_ORDER);
  CLesson shared;
  // The count must be between 1 and the source's 3 patterns, and a refused call leaves the lesson
  // unshared.
  EXPECT_FALSE(shared.SharePatternsOf(*source, 0));
  EXPECT_FALSE(shared.SharePatternsOf(*source, 4));
  EXPECT_FALSE(shared.SharesPatterns());

  ASSERT_TRUE(shared.SharePatternsOf(*source, 3));
  EXPECT_TRUE(shared.SharesPatterns());
  EXPECT_EQ(shared.GetSyncMode(), LSM_BY_ORDER);
  EXPECT_EQ(shared.GetCurrentPattern(), 2);
  for (int64_t p = 0; p < 3; ++p) {
    EXPECT_EQ(shared.GetPattern(p), source->GetPattern(p));
    EXPECT_EQ(shared.GetCurrentOutputSet(p), source->GetCurrentOutputSet(p));
  }
  // The shared lesson holds the patterns on its own account; were they plain pointers into the
  // source, the read below would touch freed memory.
  source.reset();
  EXPECT_EQ(shared.GetPattern(2)->GetInput(1), 22.0);
}

// Current outputs are worth copying only once the source marks them as valid, and the two lessons
// must have equal shapes. The copy passes the valid mark on to the target.
TEST(LessonTest, CopyCurrentOutputsNeedsValidOutputsOfTheSameShape) {
  auto source = MakeLesson(1, 2, 2);
  source->GetCurrentOutputSet(1)->SetOutput(1, 7.0);
  auto target = MakeLesson(1, 2, 2);
  EXPECT_FALSE(target->CopyCurrentOutputs(*source));
  source->SetCurrentOutputsValid(true);
  // One pattern against two: the outputs could not be matched to patterns, so the copy is refused
  // even though they are valid.
  auto shorter = MakeLesson(1, 2, 1);
  EXPECT_FALSE(shorter->CopyCurrentOutputs(*source));
  ASSERT_TRUE(target->CopyCurrentOutputs(*source));
  EXPECT_TRUE(target->AreCurrentOutputsValid());
  EXPECT_EQ(target->GetCurrentOutputSet(1)->GetOutput(1), 7.0);
  EXPECT_NE(target->GetCurrentOutputSet(1), source->GetCurrentOutputSet(1));
}

//===----------------------------------------------------------------------===//
// Column range
//===----------------------------------------------------------------------===//

TEST(LessonTest, ColumnMinMaxOverAllPatterns) {
  auto lesson = MakeLesson(2, 1, 3);
  double min = 0.0, max = 0.0;
  // The first argument chooses the side, false for inputs and true for outputs. Input column 1
  // holds 2, 12 and 22.
  ASSERT_TRUE(lesson->GetColumnMinMax(false, 1, min, max, nullptr));
  EXPECT_EQ(min, 2.0);
  EXPECT_EQ(max, 22.0);
  ASSERT_TRUE(lesson->GetColumnMinMax(true, 0, min, max, nullptr));
  // The outputs are negated, so the last pattern gives the minimum: -1, -11 and -21.
  EXPECT_EQ(min, -21.0);
  EXPECT_EQ(max, -1.0);

  // Both variables get a marker value, so the checks at the end show that a failed call leaves
  // them untouched.
  min = max = 5.0;
  EXPECT_FALSE(lesson->GetColumnMinMax(false, 2, min, max, nullptr));
  EXPECT_FALSE(lesson->GetColumnMinMax(true, 1, min, max, nullptr));
  CLesson empty;
  empty.SetInputCount(1);
  EXPECT_FALSE(empty.GetColumnMinMax(false, 0, min, max, nullptr));
  EXPECT_EQ(min, 5.0);
  EXPECT_EQ(max, 5.0);
}

// Outputs equal to the neuron's ignore value do not count for the range. If nothing else is in the
// column there is no range, and the call fails.
TEST(LessonTest, ColumnMinMaxSkipsTheNeuronsIgnoreValue) {
  auto lesson = MakeLesson(1, 1, 3);
  for (int64_t p = 0; p < 3; ++p)
    lesson->GetPattern(p)->SetOutput(0, -2.0);
  CNeuron neuron;
  neuron.m_useActIgnoreVal = true;
  neuron.m_actIgnoreVal = -2.0;
  double min = 0.0, max = 0.0;
  EXPECT_FALSE(lesson->GetColumnMinMax(true, 0, min, max, &neuron));

  // With one value left that counts, it is both the minimum and the maximum.
  lesson->GetPattern(1)->SetOutput(0, 0.5);
  ASSERT_TRUE(lesson->GetColumnMinMax(true, 0, min, max, &neuron));
  EXPECT_EQ(min, 0.5);
  EXPECT_EQ(max, 0.5);

  // Inputs and neurons without the ignore value count every value.
  neuron.m_useActIgnoreVal = false;
  ASSERT_TRUE(lesson->GetColumnMinMax(true, 0, min, max, &neuron));
  EXPECT_EQ(min, -2.0);
}

//===----------------------------------------------------------------------===//
// Lesson record
//===----------------------------------------------------------------------===//

TEST(LessonRecordTest, RecordMatchesTheTable) {
  // The out-data setting is stored in the record, so both of its values are compared with the
  // expected bytes.
  for (bool disabled : {false, true}) {
    auto lesson = SmallLesson();
    lesson->SetOutDataDisabled(disabled);
    Bytes bytes = Store(*lesson);
    EXPECT_EQ(bytes, SmallLessonRecord(disabled).Get()) << "disabled " << disabled;
    // It ends with the version 03 00 00 00 and the out-data byte.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()),
              (Bytes{0x03, 0x00, 0x00, 0x00, uint8_t(disabled ? 1 : 0)}));
  }
}

TEST(LessonRecordTest, RecordReadsBackWithOneCurrentOutputSetPerPattern) {
  CLesson lesson;
  // The path is not part of the record, so reading one must leave it as it was.
  lesson.SetFilePath("/keep/me.kvl");
  Load(lesson, SmallLessonRecord(true).Get());
  EXPECT_EQ(lesson.GetName(), "L");
  EXPECT_EQ(lesson.GetComment(), "c");
  ASSERT_EQ(lesson.GetSize(), 2);
  EXPECT_EQ(lesson.GetPattern(1)->GetComment(), "note");
  EXPECT_EQ(lesson.GetPattern(1)->GetOutputs(), (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(lesson.GetNames().GetOutputNames(), (std::vector<std::string>{"y", "z"}));
  EXPECT_TRUE(lesson.IsOutDataDisabled());
  EXPECT_EQ(lesson.GetFilePath(), "/keep/me.kvl");
  // The reading has to create the current-output sets itself, one for each pattern and sized to
  // the output columns.
  ExpectConsistent(lesson);

  // Storing it again gives the same bytes.
  EXPECT_EQ(Store(lesson), SmallLessonRecord(true).Get());
}

// The end of the record grew over the versions, so what follows the names decides whether the
// out-data setting is read. If it is absent, the lesson keeps the setting it had before.
TEST(LessonRecordTest, OlderRecordsKeepOrReadTheOutDataSetting) {
  struct Case {
    const char *what;
    // Fewer than four bytes are no version and are ignored, and version 1 does not use a byte that
    // follows. From version 2 on the byte is read, and in version 3 a byte of 2 counts as enabled.
    std::vector<uint8_t> tail;
    bool before;
    bool after;
  } cases[] = {
      {"ends after the names", {}, true, true},
      {"ends after the names", {}, false, false},
      {"two bytes after the names", {0x03, 0x00}, true, true},
      {"version 1", {0x01, 0, 0, 0}, true, true},
      {"version 1 followed by a byte", {0x01, 0, 0, 0, 0x00}, true, true},
      {"version 2 enabled", {0x02, 0, 0, 0, 0x00}, true, false},
      {"version 2 disabled", {0x02, 0, 0, 0, 0x01}, false, true},
      {"version 3 byte 2", {0x03, 0, 0, 0, 0x02}, true, false},
  };
  for (const Case &c : cases) {
    // The second argument leaves off the version and the out-data byte, so each case can attach
    // its own ending.
    ByteBuilder bytes = SmallLessonRecord(false, false);
    bytes.Append(c.tail);
    CLesson lesson;
    lesson.SetOutDataDisabled(c.before);
    Load(lesson, bytes.Get());
    EXPECT_EQ(lesson.IsOutDataDisabled(), c.after) << c.what;
    EXPECT_EQ(lesson.GetSize(), 2) << c.what;
  }
}

TEST(LessonRecordTest, FloatPatternsOfOlderFilesReadAsDoubles) {
  // The pattern is written with class version 2 and 32-bit values. Both 0.5 and 0.25 are exact in
  // binary, so they can be compared for equality after widening to double.
  ByteBuilder b;
  b.Str("old").Str("---").Count(1);
  b.NewClass("CInOutSet", 2).Str("p").Str("---").Count(2).F32(0.5f).F32(0.25f).Count(0);
  b.Count(2).Str("a").Str("b").Count(0);
  CLesson lesson;
  Load(lesson, b.Get());
  ASSERT_EQ(lesson.GetSize(), 1);
  EXPECT_EQ(lesson.GetPattern(0)->GetInputs(), (std::vector<double>{0.5, 0.25}));
  ExpectConsistent(lesson);
}

TEST(LessonRecordTest, DamagedRecordRaisesAndChangesNothing) {
  Bytes good = SmallLessonRecord(true).Get();
  // Every cut inside the names or before them leaves a record that cannot be
  // read; a cut inside the version is an older record and reads.
  size_t versionStart = good.size() - 5;
  for (size_t cut = 0; cut < versionStart; ++cut) {
    auto lesson = MakeLesson(2, 2, 3);
    lesson->SetName("Before");
    lesson->SetCurrentPattern(1);
    EXPECT_THROW(Load(*lesson, Bytes(good.begin(), good.begin() + cut)), CArchiveException)
        << "cut " << cut;
    // The old contents must survive, which means that a record has to be read completely before it
    // replaces anything in the lesson.
    EXPECT_EQ(lesson->GetName(), "Before");
    EXPECT_EQ(lesson->GetSize(), 3);
    EXPECT_EQ(lesson->GetInputCount(), 2u);
    EXPECT_EQ(lesson->GetCurrentPattern(), 1);
    ExpectConsistent(*lesson);
  }
}

TEST(LessonRecordTest, PatternsAreShapedToTheColumnsOfTheirRecord) {
  // Older versions could store patterns shorter or longer than the columns
  // (a raw CSV import of one side changed the count but not every pattern).
  // They read back shaped to the columns: missing values 0.0, extra values
  // (which no column shows) gone.
  ByteBuilder b;
  b.Str("L").Str("c").Count(2);
  // The first pattern has one input for two columns and no output for one column, so both sides
  // are filled up.
  b.NewClass("CInOutSet", 3).Str("short").Str("---").Count(1).F64(0.5).Count(0);
  // The second pattern refers back to the class already written instead of naming it again. It has
  // one input and one output too many, the 3 and the 5.
  b.ClassRef(1).Str("long").Str("---").Count(3).F64(1).F64(2).F64(3).Count(2).F64(4).F64(5);
  b.Count(2).Str("a").Str("b").Count(1).Str("y").I32(3).U8(0);
  CLesson lesson;
  Load(lesson, b.Get());
  ASSERT_EQ(lesson.GetSize(), 2);
  ExpectConsistent(lesson);
  EXPECT_EQ(lesson.GetPattern(0)->GetInputs(), (std::vector<double>{0.5, 0.0}));
  EXPECT_EQ(lesson.GetPattern(0)->GetOutputs(), (std::vector<double>{0.0}));
  EXPECT_EQ(lesson.GetPattern(1)->GetInputs(), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(lesson.GetPattern(1)->GetOutputs(), (std::vector<double>{4.0}));
}

TEST(LessonRecordTest, ShapingMayNotOutgrowTheRecord) {
  // 3000 empty patterns under 2000 column names (about 26 kB) would grow to
  // six million values: a damaged record, refused before anything grows.
  ByteBuilder b;
  b.Str("L").Str("c").Count(3000);
  // The first pattern brings the class definition with it, which is why the loop below starts at 1
  // and writes only references.
  b.NewClass("CInOutSet", 3).Str("").Str("").Count(0).Count(0);
  for (int p = 1; p < 3000; ++p)
    b.ClassRef(1).Str("").Str("").Count(0).Count(0);
  b.Count(2000);
  for (int i = 0; i < 2000; ++i)
    b.Str("");
  b.Count(0).I32(3).U8(0);
  auto lesson = MakeLesson(1, 1, 2);
  // The probe starts after the target lesson is built, so it watches the reading and the handling
  // of the record's bytes.
  CAllocationProbe probe;
  EXPECT_THROW(Load(*lesson, b.Get()), CArchiveException);
  // No single allocation may reach 1 MiB. The record itself is far below that, while six million
  // doubles would take 48 million bytes.
  EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  EXPECT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetInputCount(), 1u);
}

// The pattern list may hold CInOutSet objects only, each one once. Null entries, other classes and
// repeated references would break the rule that a lesson has a separate pattern at each index.
TEST(LessonRecordTest, ForeignObjectsInThePatternListAreRefused) {
  struct Case {
    const char *what;
    ByteBuilder patterns;
  } cases[] = {
      {"null entry", ByteBuilder().Count(1).U16(0)},
      {"another class", ByteBuilder().Count(1).NewClass("CInOutNameSet", 3).Count(0).Count(0)},
      {"unknown class", ByteBuilder().Count(1).NewClass("CNoSuchThing", 1)},
      {"one object twice",
       ByteBuilder().Count(2).NewClass("CInOutSet", 3).Str("p").Str("c").Count(0).Count(0).U16(2)},
  };
  for (Case &c : cases) {
    ByteBuilder b;
    // What follows the patterns is well formed, with no columns, version 3 and a 0 byte, so the
    // refusal must come from the pattern list.
    b.Str("L").Str("c").Append(c.patterns.Get()).Count(0).Count(0).I32(3).U8(0);
    CLesson lesson;
    EXPECT_THROW(Load(lesson, b.Get()), CArchiveException) << c.what;
    // The name comes first in the record, yet it must not have been set when the list after it is
    // refused.
    EXPECT_EQ(lesson.GetName(), "New Lesson") << c.what;
  }
}

TEST(LessonRecordTest, TakeRecordOfMovesTheContents) {
  auto source = SmallLesson();
  source->SetEncrypted(true);
  source->SetPassword("pw");
  source->SetFilePath("/src.kvl");
  auto target = MakeLesson(5, 5, 5);
  target->SetFilePath("/target.kvl");
  // Keeping the address of the first pattern shows below that the object itself was moved and not
  // copied.
  CInOutSet *first = source->GetPattern(0);
  target->TakeRecordOf(*source);
  EXPECT_EQ(target->GetName(), "L");
  EXPECT_EQ(target->GetPattern(0), first);
  EXPECT_EQ(target->GetCurrentPattern(), 0);
  // The target keeps its own path and stays unencrypted, as these belong to the file and not to
  // the record.
  EXPECT_EQ(target->GetFilePath(), "/target.kvl");
  EXPECT_FALSE(target->IsEncrypted());
  EXPECT_EQ(source->GetSize(), 0);
  ExpectConsistent(*target);
  // The emptied source must still be a usable lesson, with counts and arrays that agree.
  ExpectConsistent(*source);
}

} // namespace

//===----------------------------------------------------------------------===//
// Lesson and net
//===----------------------------------------------------------------------===//

namespace {

/// A net whose input and output neurons the tests place by name and position.
class LessonNetTest : public ::testing::Test {
protected:
  /// Adds a neuron with the identity activation function.
  CNeuron *Add(uint8_t type, const std::string &name, int x, int y) {
    auto *neuron = new CNeuron;
    neuron->m_neuronType = type;
    // With the identity function a value passes between lesson and neuron unchanged, so the tests
    // can compare exact numbers.
    neuron->m_actFunc = AF_IDENTICAL;
    neuron->m_name = name;
    neuron->m_position = CPoint(x, y);
    neuron->m_id = m_net.GetNextID();
    // This function returns a value, so the check has to be an EXPECT; an ASSERT returns without
    // one and would not compile here.
    EXPECT_TRUE(m_net.AddElement(neuron, false));
    return neuron;
  }
  // Inputs are placed at y 100 and outputs at y 500 unless told otherwise, so x alone decides the
  // order within a side.
  CNeuron *Input(const std::string &name, int x, int y = 100) { return Add(NT_INPUT, name, x, y); }
  CNeuron *Output(const std::string &name, int x, int y = 500) {
    return Add(NT_OUTPUT, name, x, y);
  }

  /// A lesson with the given column names and \p size patterns of zeros.
  static std::unique_ptr<CLesson> Named(const std::vector<std::string> &inputs,
                                        const std::vector<std::string> &outputs, int64_t size = 1) {
    // The counts come first because they create the columns with default names, which the loops
    // then overwrite.
    auto lesson = std::make_unique<CLesson>();
    lesson->SetInputCount(inputs.size());
    lesson->SetOutputCount(outputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
      lesson->GetNames().SetInputName(int64_t(i), inputs[i]);
    for (size_t i = 0; i < outputs.size(); ++i)
      lesson->GetNames().SetOutputName(int64_t(i), outputs[i]);
    lesson->SetSize(size);
    return lesson;
  }

  // Being a member, the net outlives the lessons that are local to a test, so they unbind while it
  // still exists.
  CNeuronNet m_net;
  // Passed to the synchronising calls, which report through it what stopped them.
  uint32_t m_flags = 0;
};

// A name carried by two neurons cannot be bound to one column, so the sync by name fails, sets the
// flag and lists both neurons.
TEST_F(LessonNetTest, DuplicateInputNamesRefuseASyncByName) {
  Input("A", 100);
  Input("A", 200);
  Output("O", 100);
  auto lesson = Named({"A"}, {"O"});
  CGraphObjList offending;
  EXPECT_FALSE(lesson->SyncWithNet(&m_net, m_flags, &offending, LSM_BY_NAME, LSS_ALL));
  EXPECT_NE(m_flags & NSF_DUPLICATE_INPUT_NAMES, 0u);
  EXPECT_EQ(offending.size(), 2u);
  EXPECT_FALSE(lesson->IsSyncedWith(&m_net));
  // Only the outputs: the duplicate inputs do not matter.
  EXPECT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_OUTPUTS_ONLY));
  EXPECT_EQ(lesson->GetSyncScope(), LSS_OUTPUTS_ONLY);
}

TEST_F(LessonNetTest, SyncByNameBindsColumnsToTheirNeurons) {
  CNeuron *a = Input("A", 100);
  CNeuron *b = Input("B", 200);
  CNeuron *c = Input("C", 300);
  CNeuron *out = Output("O", 100);
  // The columns are in another order than the neurons, and neuron C has no column.
  auto lesson = Named({"B", "A"}, {"O"});
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  EXPECT_EQ(m_flags, 0u);
  EXPECT_TRUE(lesson->IsSyncedWith(&m_net));
  EXPECT_EQ(m_net.m_activeLesson, lesson.get());
  // The list follows the columns and not the positions in the net: column 0 is "B", so its neuron
  // comes first.
  EXPECT_EQ(lesson->GetInputNeurons(), (std::vector<CNeuron *>{b, a}));
  EXPECT_EQ(lesson->GetOutputNeurons(), (std::vector<CNeuron *>{out}));

  // C gets a value of its own, to show that applying a pattern leaves neurons without a column
  // alone.
  c->SetActivation(0.75, true);
  lesson->GetPattern(0)->SetInput(0, 2.0);
  lesson->GetPattern(0)->SetInput(1, -3.0);
  lesson->GetPattern(0)->SetOutput(0, 9.0);
  CGraphObjList changed;
  lesson->ApplyPattern(&m_net, 0, &changed);
  EXPECT_EQ(b->m_act, 2.0);
  EXPECT_EQ(a->m_act, -3.0);
  EXPECT_EQ(c->m_act, 0.75);
  // The pattern's output of 9.0 is not written to the output neuron; applying a pattern sets the
  // inputs only.
  EXPECT_EQ(out->m_act, 0.0);
  // The list receives the neurons whose activation really changed, which are A and B.
  EXPECT_EQ(changed.size(), 2u);

  // Applying the same values again changes nothing.
  changed.clear();
  lesson->ApplyPattern(&m_net, 0, &changed);
  EXPECT_TRUE(changed.empty());
}

// Names must match exactly, including case, and a neuron can serve one column only: with two
// columns "In 1" and one such neuron the sync fails.
TEST_F(LessonNetTest, SyncByNameFailsForMissingOrCaseDifferentNames) {
  Input("In 1", 100);
  Output("O", 100);
  struct Case {
    const char *what;
    std::vector<std::string> inputs;
  } cases[] = {
      {"case differs", {"in 1"}},
      {"more columns than neurons", {"In 1", "In 1"}},
      {"unknown name", {"X"}},
  };
  for (const Case &c : cases) {
    auto lesson = Named(c.inputs, {"O"});
    EXPECT_FALSE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL)) << c.what;
    // A failed sync must not leave the lesson half bound to the net.
    EXPECT_FALSE(lesson->IsSyncedWith(&m_net)) << c.what;
    // Outputs only still bind.
    EXPECT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_OUTPUTS_ONLY))
        << c.what;
  }
}

TEST_F(LessonNetTest, OutputColumnsAreIgnoredWhileOutDataIsDisabled) {
  Input("A", 100);
  auto lesson = Named({"A"}, {"missing"});
  // No output neuron is called "missing", so the sync fails as long as the output columns count.
  EXPECT_FALSE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  lesson->SetOutDataDisabled(true);
  EXPECT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  // The sync succeeds by skipping the outputs, so no neurons are bound to them.
  EXPECT_TRUE(lesson->GetOutputNeurons().empty());
}

TEST_F(LessonNetTest, SyncByOrderTakesTheNeuronsInReadingOrder) {
  // Two rows: y 100 and y 108 form one row, y 300 another.
  CNeuron *n1 = Input("p", 300, 108);
  CNeuron *n2 = Input("q", 100, 100);
  CNeuron *n3 = Input("r", 50, 300);
  CNeuron *n4 = Input("s", 200, 104);
  Output("O", 100);
  // The lesson has two input columns and the net four input neurons; syncing by order changes the
  // lesson to fit the net.
  auto lesson = Named({"X", "Y"}, {"Z"}, 2);
  lesson->GetPattern(1)->SetInput(1, 5.0);
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_ORDER, LSS_ALL));
  EXPECT_EQ(lesson->GetSyncMode(), LSM_BY_ORDER);
  // The upper row is read from left to right by x, 100, 200 and 300, before the neuron in the row
  // below, although that one has the smallest x of all.
  EXPECT_EQ(lesson->GetInputNeurons(), (std::vector<CNeuron *>{n2, n4, n1, n3}));
  // Existing columns keep their names, though no neuron is called so, and the added ones get
  // default names. The value 5.0 stays in its column and the new columns hold zeros.
  EXPECT_EQ(lesson->GetNames().GetInputNames(),
            (std::vector<std::string>{"X", "Y", "In 3", "In 4"}));
  EXPECT_EQ(lesson->GetPattern(1)->GetInputs(), (std::vector<double>{0.0, 5.0, 0.0, 0.0}));
  EXPECT_TRUE(lesson->IsSyncedWith(&m_net));
  ExpectConsistent(*lesson);

  // Keeping the lesson's mode stays by order.
  lesson->Unsync();
  // The column names do not occur in the net, so a sync by name would fail; success shows that the
  // mode kept is by order.
  EXPECT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_KEEP, LSS_INPUTS_ONLY));
  EXPECT_EQ(lesson->GetSyncScope(), LSS_INPUTS_ONLY);
  EXPECT_TRUE(lesson->GetOutputNeurons().empty());
}

// The bound neurons match the columns one to one, so a change of either count makes the binding
// stale and must drop it.
TEST_F(LessonNetTest, ChangingACountUnsynchronises) {
  Input("A", 100);
  Output("O", 100);
  auto lesson = Named({"A"}, {"O"});
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  lesson->SetInputCount(2);
  EXPECT_FALSE(lesson->IsSyncedWith(&m_net));
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_ORDER, LSS_ALL));
  lesson->SetOutputCount(3);
  EXPECT_FALSE(lesson->IsSyncedWith(&m_net));
}

TEST_F(LessonNetTest, NamesFromNetTakesCountsAndNames) {
  Input("right", 200);
  Input("left", 100);
  Output("o1", 100);
  // With y 400 this neuron lies above o1, so it is read first even though it was added later.
  Output("o2", 50, 400);
  auto lesson = Named({"x"}, {});
  ASSERT_TRUE(lesson->NamesFromNet(&m_net, m_flags, nullptr));
  EXPECT_EQ(lesson->GetNames().GetInputNames(), (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(lesson->GetNames().GetOutputNames(), (std::vector<std::string>{"o2", "o1"}));
  // The names now come from the net itself, so the lesson can be bound by name at once.
  EXPECT_EQ(lesson->GetSyncMode(), LSM_BY_NAME);
  EXPECT_TRUE(lesson->IsSyncedWith(&m_net));
  ExpectConsistent(*lesson);

  // Duplicate output names refuse by name, unless out data is disabled.
  Output("o1", 300);
  auto other = Named({}, {});
  EXPECT_FALSE(other->NamesFromNet(&m_net, m_flags, nullptr));
  EXPECT_NE(m_flags & NSF_DUPLICATE_OUTPUT_NAMES, 0u);
  // The refused call leaves the lesson without the net's input columns too, though the inputs have
  // no duplicates.
  EXPECT_EQ(other->GetInputCount(), 0u);
  other->SetOutDataDisabled(true);
  EXPECT_TRUE(other->NamesFromNet(&m_net, m_flags, nullptr));
  // With out data disabled the output neurons are left out altogether, and their duplicate names
  // cannot get in the way.
  EXPECT_EQ(other->GetOutputCount(), 0u);
  // By order the duplicates are taken.
  auto ordered = Named({}, {});
  EXPECT_TRUE(ordered->NamesFromNetOrdered(&m_net, m_flags, nullptr));
  // By order the neurons are told apart by position, so both neurons named "o1" get a column.
  EXPECT_EQ(ordered->GetOutputCount(), 3u);
  EXPECT_EQ(ordered->GetSyncMode(), LSM_BY_ORDER);
}

// Lessons hold values in the neuron's normalisation range, the net holds activations, and both
// directions convert between them.
TEST_F(LessonNetTest, ValuesTravelNormalisedBetweenLessonAndNet) {
  CNeuron *in = Input("I", 100);
  in->m_actFunc = AF_LOGISTIC; // activation range 0..1
  in->m_useNormalization = true;
  in->m_normRangeLow = -1.0;
  in->m_normRangeHigh = 1.0;
  CNeuron *out = Output("O", 100);
  auto lesson = Named({"I"}, {"O"}, 2);
  lesson->GetPattern(0)->SetInput(0, 0.5);
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  lesson->ApplyPattern(&m_net, 0, nullptr);
  // The range -1 to 1 is mapped onto 0 to 1, so 0.5 becomes (0.5 + 1) / 2.
  EXPECT_DOUBLE_EQ(in->m_act, 0.75);

  out->SetActivation(-4.0, true);
  // Activation and output get different values, so it can be seen which one is read. The last
  // argument of PatternFromNet chooses: false takes the activation -4.0, true the output 0.125.
  out->m_output = 0.125;
  ASSERT_TRUE(lesson->PatternFromNet(&m_net, m_flags, nullptr, 1, false));
  EXPECT_DOUBLE_EQ(lesson->GetPattern(1)->GetInput(0), 0.5);
  EXPECT_EQ(lesson->GetPattern(1)->GetOutput(0), -4.0);
  ASSERT_TRUE(lesson->PatternFromNet(&m_net, m_flags, nullptr, 1, true));
  EXPECT_EQ(lesson->GetPattern(1)->GetOutput(0), 0.125);
  // The lesson has two patterns, so index 2 is the first invalid one and throws.
  EXPECT_THROW(lesson->PatternFromNet(&m_net, m_flags, nullptr, 2, false), CInvalidArgException);

  lesson->StoreCurrentOutputs(0);
  // The current outputs are taken from the activation, not from the neuron's output of 0.125.
  EXPECT_EQ(lesson->GetCurrentOutputSet(0)->GetOutputs(), (std::vector<double>{-4.0}));
  EXPECT_THROW(lesson->StoreCurrentOutputs(2), CInvalidArgException);
  in->SetActivation(0.25, true);
  lesson->InputsFromNet(0);
  // The way back turns 0.25 into 2 times 0.25 minus 1.
  EXPECT_DOUBLE_EQ(lesson->GetPattern(0)->GetInput(0), -0.5);
}

// The output column "P" has no neuron, so the lesson cannot be bound, and the pattern must keep
// its 7.0 although the input column would fit.
TEST_F(LessonNetTest, PatternFromNetFailsWhenTheLessonDoesNotFit) {
  Input("A", 100);
  Output("O", 100);
  auto lesson = Named({"A"}, {"P"});
  lesson->GetPattern(0)->SetInput(0, 7.0);
  EXPECT_FALSE(lesson->PatternFromNet(&m_net, m_flags, nullptr, 0, false));
  EXPECT_EQ(lesson->GetPattern(0)->GetInput(0), 7.0);
}

TEST_F(LessonNetTest, ApplyPatternNeedsTheBoundNet) {
  CNeuron *a = Input("A", 100);
  auto lesson = Named({"A"}, {});
  lesson->GetPattern(0)->SetInput(0, 3.0);
  // The lesson is not bound to a net yet, so the call does nothing.
  lesson->ApplyPattern(&m_net, 0, nullptr);
  EXPECT_EQ(a->m_act, 0.0);
  CNeuronNet other;
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  // Neither a net other than the bound one nor an index past the single pattern has an effect;
  // both are ignored without an exception.
  lesson->ApplyPattern(&other, 0, nullptr);
  lesson->ApplyPattern(&m_net, 5, nullptr);
  EXPECT_EQ(a->m_act, 0.0);
  lesson->ApplyPattern(&m_net, 0, nullptr);
  EXPECT_EQ(a->m_act, 3.0);
}

// Lesson and net point to each other, so whichever goes first must clear the other's pointer, or
// it would be left pointing to a deleted object.
TEST_F(LessonNetTest, LessonsAndNetsLetGoOfEachOther) {
  Input("A", 100);
  auto first = Named({"A"}, {});
  auto second = Named({"A"}, {});
  ASSERT_TRUE(first->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  ASSERT_TRUE(second->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  EXPECT_EQ(m_net.m_activeLesson, second.get());
  // Several lessons can be bound to one net, but the net refers back only to the one synced last.
  EXPECT_TRUE(first->IsSyncedWith(&m_net));
  first.reset();
  // Deleting a lesson that is not the active one must leave the net's reference to the other
  // alone.
  EXPECT_EQ(m_net.m_activeLesson, second.get());
  second.reset();
  EXPECT_EQ(m_net.m_activeLesson, nullptr);
  m_net.ResetStructure(false, false); // touches no deleted lesson

  // A net that goes first leaves its active lesson unbound.
  auto lesson = Named({"X"}, {});
  {
    // The inner block destroys this net while the lesson bound to it lives on.
    CNeuronNet other;
    auto *neuron = new CNeuron;
    neuron->m_neuronType = NT_INPUT;
    neuron->m_name = "X";
    neuron->m_id = 1;
    ASSERT_TRUE(other.AddElement(neuron, false));
    ASSERT_TRUE(lesson->SyncWithNet(&other, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
    EXPECT_EQ(other.m_activeLesson, lesson.get());
  }
  EXPECT_EQ(lesson->GetSyncNet(), nullptr);
  // Binding to another net moves the back reference.
  Input("X", 300);
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  EXPECT_EQ(m_net.m_activeLesson, lesson.get());
}

TEST_F(LessonNetTest, CopiedHeadersBindTheirOwnNames) {
  // The target was bound to A, B; after taking a header that names the
  // columns B, A, column "B" must feed neuron B.
  CNeuron *a = Input("A", 100);
  CNeuron *b = Input("B", 200);
  CNeuron *o = Output("O", 100);
  struct Case {
    const char *what;
    // SharePatternsOf takes a count as well, so lambdas bring the three calls to one signature.
    void (*copy)(CLesson &target, const CLesson &source);
  } cases[] = {
      {"CopyHeader", [](CLesson &t, const CLesson &s) { t.CopyHeader(s); }},
      {"Clone", [](CLesson &t, const CLesson &s) { t.Clone(s); }},
      {"SharePatternsOf", [](CLesson &t, const CLesson &s) { t.SharePatternsOf(s, s.GetSize()); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh target is bound first, so that there are old neurons which the copy could wrongly
    // leave in place.
    auto target = Named({"A", "B"}, {"O"});
    ASSERT_TRUE(target->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
    auto source = Named({"B", "A"}, {"O"});
    source->GetPattern(0)->SetInput(0, 1.0);
    source->GetPattern(0)->SetInput(1, 2.0);
    c.copy(*target, *source);
    ASSERT_TRUE(target->SyncWithNet(&m_net, m_flags, nullptr, LSM_KEEP, LSS_ALL));
    // Column 0 is now "B" and must lead to neuron B. Had the earlier binding been kept, the list
    // would still be A, B.
    EXPECT_EQ(target->GetInputNeurons(), (std::vector<CNeuron *>{b, a}));
    EXPECT_EQ(target->GetOutputNeurons(), (std::vector<CNeuron *>{o}));
  }
}

// The binding holds pointers to neurons of the old structure, so the net must release its active
// lesson when it resets.
TEST_F(LessonNetTest, ResettingTheNetStructureUnsynchronisesTheActiveLesson) {
  Input("A", 100);
  auto lesson = Named({"A"}, {});
  ASSERT_TRUE(lesson->SyncWithNet(&m_net, m_flags, nullptr, LSM_BY_NAME, LSS_ALL));
  m_net.ResetStructure(false, false);
  EXPECT_FALSE(lesson->IsSyncedWith(&m_net));
}

} // namespace
