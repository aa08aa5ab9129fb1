//===- AveragedLessonTest.cpp - Lessons with block-averaged inputs --------===//

#include "lessons/AveragedLesson.h"

#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/UiService.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using Row = std::vector<double>;

/// A pattern with the inputs \p inputs (and no outputs).
void Fill(CInOutSet &pattern, const Row &inputs) {
  // The count comes first because SetInput ignores an index past the end, so values set before it
  // would be lost.
  pattern.SetInputCount(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    pattern.SetInput(int64_t(i), inputs[i]);
}

TEST(AverageInputBlocksTest, AveragesConsecutiveBlocks) {
  struct Case {
    // The number of blocks the ten inputs are split into.
    size_t targetInputs;
    Row expected;
  };
  // Inputs 0, 1, ..., 9.
  const Case cases[] = {
      {3, {1.0, 4.0, 7.5}},                 // 0-2, 3-5, 6-9: the last block takes the rest
      {5, {0.5, 2.5, 4.5, 6.5, 8.5}},       // equal blocks
      {1, {4.5}},                           // the mean of all
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, // unchanged
      {4, {0.5, 2.5, 4.5, 7.5}},            // blocks of 2, the last of 2 + 2
  };
  CInOutSet source;
  Row ten(10);
  std::iota(ten.begin(), ten.end(), 0.0);
  Fill(source, ten);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.targetInputs);
    CInOutSet target;
    // The size of the target is the request: AverageInputBlocks takes the number of blocks from it
    // and fills in one mean for each.
    target.SetInputCount(c.targetInputs);
    // With 4 blocks the length is 10 / 4 = 2 in whole numbers, so the first three cover 0-1, 2-3
    // and 4-5. The last starts at 6 and takes all that is left: (6 + 7 + 8 + 9) / 4 = 7.5.
    ASSERT_TRUE(AverageInputBlocks(source, target));
    EXPECT_EQ(target.GetInputs(), c.expected);
  }
}

TEST(AverageInputBlocksTest, RefusesNoOrMoreInputs) {
  CInOutSet source;
  Fill(source, {1, 2, 3});
  // Three inputs can't be split into no blocks, nor into four blocks of at least one value. The
  // refusal must leave the target as it was, with the zeros from its resizing.
  for (size_t inputs : {0u, 4u}) {
    CInOutSet target;
    target.SetInputCount(inputs);
    EXPECT_FALSE(AverageInputBlocks(source, target));
    EXPECT_EQ(target.GetInputs(), Row(inputs, 0.0));
  }
}

class AveragedLessonTest : public ::testing::Test {
protected:
  // Pattern p gets the inputs 10p to 10p + 3 and the outputs p and -p, so a value tells which
  // pattern and column it came from. Pattern 2, for example, holds 20, 21, 22, 23 and 2, -2.
  void SetUp() override {
    CLesson &lesson = *m_editor.GetCurrentLesson();
    lesson.Clear();
    lesson.SetInputCount(4);
    lesson.SetOutputCount(2);
    lesson.GetNames().SetOutputName(0, "y");
    lesson.GetNames().SetOutputName(1, "z");
    lesson.SetSize(3);
    for (int64_t p = 0; p < 3; ++p) {
      CInOutSet &pattern = *lesson.GetPattern(p);
      for (int64_t i = 0; i < 4; ++i)
        pattern.SetInput(i, double(10 * p + i));
      pattern.SetOutput(0, double(p));
      pattern.SetOutput(1, -double(p));
    }
    // The editor's count fields are kept apart from the lesson's own counts and have to be set to
    // match, since CheckAveragingSource looks at the input field.
    m_editor.SetInputCountField(4);
    m_editor.SetOutputCountField(2);
  }

  // Declared before the editor, so the service is built first and destroyed last.
  CScriptedUiService m_ui;
  CLessonEditor m_editor;
};

TEST_F(AveragedLessonTest, AppendsTheAveragedLesson) {
  int index = -1;
  ASSERT_TRUE(CreateInputAverageLesson(m_editor, index, 2));
  // The index counts from 0 while GetLesson counts from 1, so index 1 is GetLesson(2). The new
  // lesson is appended without becoming the current one.
  EXPECT_EQ(index, 1);
  ASSERT_EQ(m_editor.GetLessonCount(), 2);
  EXPECT_EQ(m_editor.GetCurrentLessonNumber(), 1);
  const CLesson &averaged = *m_editor.GetLesson(2);
  EXPECT_EQ(averaged.GetName(), "New Lesson");
  ASSERT_EQ(averaged.GetSize(), 3);
  EXPECT_EQ(averaged.GetInputCount(), 2u);
  EXPECT_EQ(averaged.GetNames().GetOutputNames(), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(averaged.GetCurrentPattern(), 0);
  for (int64_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const CInOutSet &pattern = *averaged.GetPattern(p);
    // Four inputs in two blocks give means of two neighbours: for pattern 1, 10 and 11 give 10.5,
    // and 12 and 13 give 12.5. The outputs are taken over as they are.
    EXPECT_EQ(pattern.GetInputs(), (Row{10.0 * double(p) + 0.5, 10.0 * double(p) + 2.5}));
    EXPECT_EQ(pattern.GetOutputs(), (Row{double(p), -double(p)}));
    EXPECT_EQ(pattern.GetName(), "New Pattern");
    EXPECT_NE(averaged.GetCurrentOutputSet(p), nullptr);
  }
}

TEST_F(AveragedLessonTest, BadCountsLeaveTheLessonsUnchanged) {
  int index = -1;
  // Both ends of the range are tried: 0 is too few and 5 is one more than the lesson's 4 inputs.
  // The cleared lesson below then fails with a count that was valid before.
  EXPECT_FALSE(CreateInputAverageLesson(m_editor, index, 0));
  EXPECT_FALSE(CreateInputAverageLesson(m_editor, index, 5));
  EXPECT_EQ(m_editor.GetLessonCount(), 1);
  m_editor.GetCurrentLesson()->Clear();
  EXPECT_FALSE(CreateInputAverageLesson(m_editor, index, 2));
  EXPECT_EQ(m_editor.GetLessonCount(), 1);
}

TEST_F(AveragedLessonTest, ImpossibleInputCountIsRefusedBeforeAnythingIsSized) {
  // A million inputs for a lesson of 4 would first make a million column
  // names (32 MB), only to be refused at the first pattern.
  int index = -1;
  CAllocationProbe probe;
  EXPECT_FALSE(CreateInputAverageLesson(m_editor, index, 1000000));
  // The largest single block must stay under 1 << 20 bytes, or 1 MiB, which leaves room for small
  // allocations but not for the names of a million columns.
  EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  EXPECT_EQ(m_editor.GetLessonCount(), 1);
}

TEST_F(AveragedLessonTest, CommandChecksAndMessages) {
  // The check returns a message when something is wrong, so an empty result means that the lesson
  // can be averaged. ValidateAveragedInputs works the same way.
  EXPECT_FALSE(CheckAveragingSource(m_editor));
  EXPECT_EQ(ProposedAveragedInputs(4), 2u);
  // Half of one input would round down to 0, which ValidateAveragedInputs refuses, so the proposal
  // stays at 1.
  EXPECT_EQ(ProposedAveragedInputs(1), 1u);
  EXPECT_EQ(ValidateAveragedInputs(5, 4),
            "Remaining input cannot be greater than current input count!");
  EXPECT_EQ(ValidateAveragedInputs(0, 4), "Remaining input cannot be 0!");
  EXPECT_FALSE(ValidateAveragedInputs(4, 4));

  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(RunAveragingCommand(m_editor, 1));
  // The command leads to a message box whether it succeeds or fails, so each run needs its own
  // queued answer. The 9 exceeds the 4 inputs and ends in the general creation error, not in the
  // text of ValidateAveragedInputs.
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(RunAveragingCommand(m_editor, 9));
  auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Lesson with averaged inputs successfully created in new lesson number 2.");
  EXPECT_EQ(boxes[1].text, "Unknown error during averaged lesson creation!");
  EXPECT_EQ(boxes[1].caption, "Unable to create averaged lesson");

  m_editor.SetInputCountField(0);
  EXPECT_EQ(CheckAveragingSource(m_editor), "The current lesson does not have any inputs!");
  // The input field is still 0 here, yet the message is now about patterns: missing patterns are
  // reported before missing inputs.
  m_editor.GetCurrentLesson()->Clear();
  EXPECT_EQ(CheckAveragingSource(m_editor), "The current lesson has no patterns!");
}

} // namespace
