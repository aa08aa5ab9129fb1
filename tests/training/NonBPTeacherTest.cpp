// Tests of CNonBPTeacher: the net check of supervised and unsupervised
// teachers, the pattern step (apply, think, pattern error, adapt per
// repetition, winner renaming, failures), and one lesson pass of the
// competitive teacher over a small lesson.

#include "training/NonBPTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "support/ArchiveBytes.h"
#include "support/NetBuilder.h"
#include "training/CompetitiveMomentumTeacher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A non-gradient teacher that records its adaptations.
class CRecordingTeacher : public CNonBPTeacher {
public:
  bool IsSupervised() const override { return m_supervised; }
  int AdaptToPattern() override {
    ++m_adaptations;
    // Taken at the moment of adapting, this shows whether the pattern had already reached the
    // input neuron.
    m_inputSeen.push_back(m_net->GetInputLayer().GetNeuron(0)->m_act);
    // A test can set this result to make the adaptation fail.
    return m_adaptResult;
  }

  bool m_supervised = true;
  int m_adaptResult = TR_OK;
  int m_adaptations = 0;
  std::vector<double> m_inputSeen;
};

//===----------------------------------------------------------------------===//
// CheckNet
//===----------------------------------------------------------------------===//

struct SCheckCase {
  // The label becomes part of the test name, so it must be unique and hold no spaces or
  // punctuation.
  const char *label;
  uint32_t flags;
  bool supervised;
  bool useLesson;
  bool passes;
  const char *text;
};

class NonBPCheckNet : public ::testing::TestWithParam<SCheckCase> {};

TEST_P(NonBPCheckNet, FailsWithItsReason) {
  const SCheckCase &param = GetParam();
  CRecordingTeacher teacher;
  teacher.m_supervised = param.supervised;
  teacher.m_useLesson = param.useLesson;
  // The stale text proves that CheckNet clears the old message: passing rows expect an empty one.
  teacher.m_errorText = "old";
  EXPECT_EQ(teacher.CheckNet(param.flags), param.passes);
  EXPECT_EQ(teacher.m_errorText, param.text);
}

// Duplicate input names matter only with a lesson, for an unsupervised teacher too. Duplicate
// output names matter to a supervised teacher even without a lesson. Missing output neurons matter
// only when the teacher is supervised and uses a lesson.
INSTANTIATE_TEST_SUITE_P(
    Cases, NonBPCheckNet,
    ::testing::Values(
        SCheckCase{"fine", 0, true, true, true, ""},
        SCheckCase{"empty", NSF_NO_NEURONS | NSF_NO_OUTPUT_NEURONS, false, true, false,
                   "- There are no neurons in the net!\r\n\r\n"},
        SCheckCase{"duplicateInputs", NSF_DUPLICATE_INPUT_NAMES, false, true, false,
                   "- There are input neurons with duplicate names!\r\n\r\n"},
        SCheckCase{"duplicateInputsNoLesson", NSF_DUPLICATE_INPUT_NAMES, true, false, true, ""},
        SCheckCase{"duplicateOutputs", NSF_DUPLICATE_OUTPUT_NAMES, true, false, false,
                   "- There are output neurons with duplicate names!\r\n\r\n"},
        SCheckCase{"duplicateOutputsUnsupervised", NSF_DUPLICATE_OUTPUT_NAMES, false, true, true,
                   ""},
        SCheckCase{"noOutputs", NSF_NO_OUTPUT_NEURONS, true, true, false,
                   "- There are no output neurons in the net!\r\n\r\n"},
        SCheckCase{"noOutputsNoLesson", NSF_NO_OUTPUT_NEURONS, true, false, true, ""},
        SCheckCase{"noOutputsUnsupervised", NSF_NO_OUTPUT_NEURONS, false, true, true, ""}),
    [](const ::testing::TestParamInfo<SCheckCase> &caseInfo) { return caseInfo.param.label; });

//===----------------------------------------------------------------------===//
// TeachPattern
//===----------------------------------------------------------------------===//

/// One input "In 1", two output neurons "Out 1" (right of "Out 2"), and a
/// lesson of three patterns bound to them.
class NonBPPattern : public ::testing::Test {
protected:
  void SetUp() override {
    CNetBuilder builder(m_net);
    m_input = builder.Neuron(NT_INPUT, "In 1", CPoint(1000, 1000));
    // An input that passes negative values on.
    m_input->m_actFunc = AF_IDENTICAL;
    m_input->m_fireThresLow = -10.0;
    m_input->m_fireThresHi = -10.0;
    m_out1 = builder.Neuron(NT_OUTPUT, "Out 1", CPoint(1100, 2000));
    m_out2 = builder.Neuron(NT_OUTPUT, "Out 2", CPoint(1000, 2000));
    // Opposite weights let the sign of the input choose the winner: 0.9 gives 1.35 at "Out 1" and
    // -1.35 at "Out 2", while -0.8 gives -1.2 and 1.2.
    m_link1 = builder.Link(m_input, m_out1, 1.5);
    m_link2 = builder.Link(m_input, m_out2, -1.5);
    m_net.AnalyseStructure(nullptr, false);

    m_lesson.SetInputCount(1);
    m_lesson.SetOutputCount(2);
    m_lesson.SetSize(3);
    const double inputs[] = {0.9, -0.8, 0.3};
    for (int p = 0; p < 3; ++p) {
      CInOutSet *pattern = m_lesson.GetPattern(p);
      pattern->SetName("P" + std::to_string(p));
      pattern->SetInput(0, inputs[p]);
      pattern->SetOutput(0, 1.0);
      pattern->SetOutput(1, 0.0);
    }
    uint32_t flags = 0;
    // A fatal failure here ends SetUp before Attach, and the test body is then skipped, so no test
    // runs with an unattached teacher.
    ASSERT_TRUE(m_lesson.SyncWithNet(&m_net, flags, nullptr, LSM_KEEP, LSS_ALL));
    Attach(m_teacher);
  }

  // Both ranges include their last index, so 0 to 2 covers the three patterns. One lesson serves
  // for training and for the net error. The teacher gets plain addresses, so the fixture's net and
  // lesson must outlive it.
  void Attach(CTeacher &teacher) {
    teacher.m_net = &m_net;
    teacher.m_lesson = &m_lesson;
    teacher.m_netErrLesson = &m_lesson;
    teacher.m_trainFirst = 0;
    teacher.m_trainLast = 2;
    teacher.m_netErrFirst = 0;
    teacher.m_netErrLast = 2;
  }

  // Net and lesson are declared before the teacher that points to them; members are destroyed in
  // reverse order, so the teacher goes first.
  CNeuronNet m_net;
  CLesson m_lesson;
  CRecordingTeacher m_teacher;
  CNeuron *m_input = nullptr;
  CNeuron *m_out1 = nullptr;
  CNeuron *m_out2 = nullptr;
  CLink *m_link1 = nullptr;
  CLink *m_link2 = nullptr;
};

TEST_F(NonBPPattern, AppliesThinksAndAdaptsOncePerRepetition) {
  m_teacher.m_patternReps = 3;
  EXPECT_EQ(m_teacher.TeachPattern(1), TR_OK);
  EXPECT_EQ(m_teacher.m_adaptations, 3);
  // This is the count-and-value constructor: three entries of -0.8, one for each repetition.
  EXPECT_EQ(m_teacher.m_inputSeen, std::vector<double>(3, -0.8));
  EXPECT_EQ(m_teacher.m_currentPattern, m_lesson.GetPattern(1));
  EXPECT_EQ(m_net.GetWinner(), m_out2);
}

TEST_F(NonBPPattern, KeepsTheCurrentPatternIndex) {
  // The lesson has no index 7, so any index TeachPattern wrote here would stand out.
  m_teacher.m_currentPatternIndex = 7;
  m_teacher.TeachPattern(2);
  EXPECT_EQ(m_teacher.m_currentPatternIndex, 7);
}

TEST_F(NonBPPattern, AMissingPatternIsReported) {
  // Index 3 is the first one past the end of the lesson, and the step must give up before adapting
  // anything.
  EXPECT_EQ(m_teacher.TeachPattern(3), TR_PATTERN_MISSING);
  EXPECT_EQ(m_teacher.m_adaptations, 0);
}

TEST_F(NonBPPattern, AFailingAdaptationEndsTheRepetitions) {
  m_teacher.m_patternReps = 4;
  m_teacher.m_adaptResult = TR_ACT_FUNC_NOT_SUPPORTED;
  // The adaptation's own result code is handed to the caller, and the three remaining repetitions
  // are dropped.
  EXPECT_EQ(m_teacher.TeachPattern(0), TR_ACT_FUNC_NOT_SUPPORTED);
  EXPECT_EQ(m_teacher.m_adaptations, 1);
}

TEST_F(NonBPPattern, AStopRequestEndsBeforeTheFirstRepetition) {
  m_teacher.m_stopRequest = true;
  // A stop is not an error: the result is TR_OK although nothing was adapted, so a caller can't
  // tell the two apart by the result.
  EXPECT_EQ(m_teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(m_teacher.m_adaptations, 0);
}

// Pattern 0 is won by "Out 1" and pattern 1 by "Out 2", so each neuron takes the name of the
// pattern it won.
TEST_F(NonBPPattern, RenamesTheWinnerAfterThePattern) {
  m_teacher.m_renameWinners = true;
  m_teacher.TeachPattern(0);
  EXPECT_EQ(m_out1->m_name, "P0");
  m_teacher.TeachPattern(1);
  EXPECT_EQ(m_out2->m_name, "P1");
}

TEST_F(NonBPPattern, OnTheFlyErrorIsTakenInTheLastRepetitionOfASupervisedTeacher) {
  m_teacher.m_patternReps = 2;
  m_teacher.m_onTheFlyNetError = true;
  m_teacher.TeachPattern(0);
  EXPECT_GT(m_net.m_trainErrorSum, 0.0);
  // Two repetitions with two output neurons would give 4 if each repetition counted; 2 shows that
  // one did.
  EXPECT_EQ(m_net.m_trainErrorCount, 2) << "one summand per output neuron";
  CInOutSet *outputs = m_lesson.GetCurrentOutputSet(0);
  ASSERT_NE(outputs, nullptr);
  // The recording teacher changes no weights, so the activations are still those the outputs were
  // stored from.
  EXPECT_DOUBLE_EQ(outputs->GetOutput(0), m_out1->m_act) << "recorded outputs stored";
}

TEST_F(NonBPPattern, AnUnsupervisedTeacherNeverAddsToTheTrainingError) {
  m_teacher.m_supervised = false;
  m_teacher.m_onTheFlyNetError = true;
  m_teacher.TeachPattern(0);
  // The second step repeats the check without a lesson.
  m_teacher.m_useLesson = false;
  m_teacher.TeachPattern(0);
  EXPECT_EQ(m_net.m_trainErrorSum, 0.0);
  // The count is checked as well, since summands of zero would leave the sum unchanged.
  EXPECT_EQ(m_net.m_trainErrorCount, 0);
}

TEST_F(NonBPPattern, WithoutLessonTheNetThinksOnWhatItsInputsHold) {
  m_teacher.m_useLesson = false;
  m_teacher.m_patternReps = 2;
  // No pattern has the input 0.25, and pattern 0 would have put 0.9 here, so the value seen later
  // tells whether the lesson was used.
  m_input->SetActivation(0.25, true);
  EXPECT_EQ(m_teacher.TeachPattern(0), TR_OK);
  EXPECT_EQ(m_teacher.m_adaptations, 2);
  ASSERT_EQ(m_teacher.m_inputSeen.size(), 2u);
  EXPECT_EQ(m_teacher.m_inputSeen[0], 0.25) << "no pattern was applied over it";
}

TEST(NonBPTeacher, IsAnUndefinedTypeWithoutClone) {
  CNonBPTeacher teacher;
  EXPECT_EQ(teacher.GetTypeName(), "undefined");
  // Code that clones through a CTeacher must be ready for a null result from this class.
  EXPECT_EQ(teacher.Clone(), nullptr);
  EXPECT_TRUE(teacher.IsSupervised());
  EXPECT_FALSE(teacher.HasExtendedProperties());
  // The base adaptation reports success, so a derived class that doesn't override it fails
  // silently and never learns.
  EXPECT_EQ(teacher.AdaptToPattern(), TR_OK);
  EXPECT_EQ(teacher.GetAlgorithmFamily(), 0);
  EXPECT_EQ(teacher.OnLessonRunDone(2), TR_OK);
}

TEST(NonBPTeacher, RecordRoundTripsAsItsOwnClass) {
  CNonBPTeacher teacher;
  teacher.m_name = "base";
  auto loaded = LoadObject<CTeacher>(StoreObject(teacher));
  // The object is loaded through the base type, so the cast checks that the record brought back
  // the actual class.
  ASSERT_NE(dynamic_cast<CNonBPTeacher *>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->m_name, "base");
}

//===----------------------------------------------------------------------===//
// A lesson pass of the competitive teacher
//===----------------------------------------------------------------------===//

TEST_F(NonBPPattern, ACompetitivePassMovesEachWinnerTowardsItsPatterns) {
  CCompetitiveMomentumTeacher teacher;
  Attach(teacher);
  // The names checked below depend on the order 0, 1, 2; any other order could leave "Out 1" named
  // after pattern 0.
  teacher.m_patternSelect = ORDERED;
  teacher.m_learnRate = 0.5;
  teacher.PrepareTeaching();
  teacher.ResetNeuronTemporaries();

  EXPECT_EQ(teacher.TeachLesson(), TR_OK);

  // Pattern 0 (0.9) and 2 (0.3) are won by "Out 1", pattern 1 (-0.8) by
  // "Out 2"; the names follow the last pattern each won.
  EXPECT_EQ(m_out1->m_name, "P2");
  // The test doesn't set m_renameWinners itself, so the new names show that this teacher renames
  // winners without being told to.
  EXPECT_EQ(m_out2->m_name, "P1");
  // "Out 1" starts at 1.5, above both inputs it wins (0.9 and 0.3), so its weight must fall; "Out
  // 2" starts at -1.5, below -0.8, so its weight must rise. Only the direction is checked, not the
  // size of the step.
  EXPECT_LT(m_link1->GetValue(), 1.5);
  EXPECT_GT(m_link2->GetValue(), -1.5);
  EXPECT_EQ(m_net.m_trainErrorCount, 0);
}

} // namespace
