// Tests of CEvolutionarySimpleTeacher: the trial step after each lesson pass
// (first pass, kept trials repeating their changes by 1.5, failed trials taken
// back and replaced by random changes), locked elements, errors that are not
// a number, defaults, capabilities, clones and the record.

#include "training/EvolutionarySimpleTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A net of 3 inputs, 4 hidden and 2 output neurons, fully connected layer
/// to layer, with a fixed random seed, and a trial-and-error teacher on it.
class TrialAndError : public ::testing::Test {
protected:
  // The random generator is shared by the whole process. Its seeds are saved before they are fixed
  // and are restored in TearDown(), so the trials here repeat exactly and other tests are not
  // affected. The net has 9 thresholds and 4 * 2 + 3 * 4 = 20 weights, 29 values that a trial can
  // change.
  void SetUp() override {
    m_savedSeeds = GetUniformRandomSeeds();
    SetUniformRandomSeeds(12345, 67890);
    CNetBuilder builder(m_net);
    std::vector<CNeuron *> inputs, hidden;
    for (int i = 0; i < 3; ++i)
      inputs.push_back(
          builder.Neuron(NT_INPUT, "In " + std::to_string(i + 1), CPoint(1000 + 100 * i, 1000)));
    for (int i = 0; i < 4; ++i)
      hidden.push_back(
          builder.Neuron(NT_HIDDEN, "H" + std::to_string(i + 1), CPoint(1000 + 100 * i, 1500)));
    for (int i = 0; i < 2; ++i) {
      CNeuron *out =
          builder.Neuron(NT_OUTPUT, "Out " + std::to_string(i + 1), CPoint(1000 + 100 * i, 2000));
      for (CNeuron *h : hidden)
        builder.Link(h, out, 0.1 * i - 0.2);
    }
    for (CNeuron *h : hidden)
      for (CNeuron *in : inputs)
        builder.Link(in, h, 0.3);
    m_net.AnalyseStructure(nullptr, false);
    m_teacher.m_net = &m_net;
    m_teacher.m_learnRate = 0.05;
    m_teacher.ResetNeuronTemporaries();
  }

  void TearDown() override { SetUniformRandomSeeds(m_savedSeeds.first, m_savedSeeds.second); }

  /// One lesson pass that ended with training error \p error.
  void Pass(double error) {
    // Stands in for a real pass: the teacher reads the training error from the net, so it has to
    // be set before OnLessonRunDone(), where the trial is judged and the next one made.
    m_net.SetTrainError(error);
    ASSERT_EQ(m_teacher.OnLessonRunDone(2), TR_OK);
  }

  /// Every threshold, then every weight.
  std::vector<double> Values() const {
    // Values() and Marks() walk the neurons and then the links, so index i is the same element in
    // both; the tests below rely on this.
    std::vector<double> values;
    for (const CNeuron *neuron : m_net.GetNeurons())
      values.push_back(neuron->GetThreshold());
    for (const CLink *link : m_net.GetLinks())
      values.push_back(link->GetValue());
    return values;
  }

  /// Every changed mark, in the order of Values.
  std::vector<double> Marks() const {
    std::vector<double> marks;
    // The gradient fields serve this teacher as flags: 1.0 for an element the latest trial
    // changed, 0.0 for the rest.
    for (const CNeuron *neuron : m_net.GetNeurons())
      marks.push_back(neuron->m_rpropGradient);
    for (const CLink *link : m_net.GetLinks())
      marks.push_back(link->GetRpropGradient());
    return marks;
  }

  size_t CountMarked() const {
    size_t n = 0;
    for (double mark : Marks())
      n += mark == 1.0 ? 1 : 0;
    return n;
  }

  CNeuronNet m_net;
  CEvolutionarySimpleTeacher m_teacher;
  SUniformRandomSeeds m_savedSeeds{1, 1};
};

// The first pass counts as an improvement and repeats the recorded changes. A fresh net has none,
// so no value moves and no element is marked.
TEST_F(TrialAndError, FirstPassOfAFreshNetChangesNothing) {
  std::vector<double> before = Values();
  Pass(0.5);
  EXPECT_EQ(Values(), before);
  EXPECT_EQ(m_teacher.GetBestError(), 0.5);
  EXPECT_EQ(m_teacher.GetCurrentError(), 0.5);
  EXPECT_EQ(CountMarked(), 0u);
}

// A trial must be strictly better to be kept. The equal error makes the second pass fail, and
// since the first pass changed nothing there is nothing to take back, only a random trial to
// start.
TEST_F(TrialAndError, AnEqualErrorFailsAndStartsARandomTrialWithinTheLearnRate) {
  Pass(0.5);
  std::vector<double> before = Values();
  Pass(0.5);

  std::vector<double> after = Values();
  std::vector<double> marks = Marks();
  ASSERT_GT(CountMarked(), 0u);
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    double change = after[i] - before[i];
    if (marks[i] == 1.0) {
      // Random changes lie strictly inside plus and minus the learn rate of 0.05.
      EXPECT_GT(change, -0.05);
      EXPECT_LT(change, 0.05);
    } else {
      // An unmarked element must be exactly unchanged, so no tolerance is used.
      EXPECT_EQ(marks[i], 0.0);
      EXPECT_EQ(change, 0.0);
    }
  }
  EXPECT_EQ(m_teacher.GetBestError(), 0.5) << "a failed trial keeps the best error";
}

// On a failure the old trial is undone first and the new random changes are then added to the
// restored values. Otherwise failed trials would pile up in the weights.
TEST_F(TrialAndError, AWorseErrorTakesTheTrialBack) {
  Pass(0.5);
  std::vector<double> start = Values();
  Pass(0.5); // random trial
  std::vector<double> trialMarks = Marks();
  ASSERT_GT(CountMarked(), 0u);

  Pass(0.7); // worse: taken back, then a new trial

  std::vector<double> after = Values();
  std::vector<double> marks = Marks();
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    // Adding a change and subtracting it again can leave a rounding error, hence the small
    // tolerance. A marked element may differ from the start by its new change, but by less than
    // 0.05.
    if (marks[i] == 0.0) {
      EXPECT_NEAR(after[i], start[i], 1e-15) << "marked in the trial: " << trialMarks[i];
    } else {
      EXPECT_LT(std::fabs(after[i] - start[i]), 0.05 + 1e-15);
    }
  }
  // The current error follows each pass, while the best one stays as the measure for the next
  // trial.
  EXPECT_EQ(m_teacher.GetCurrentError(), 0.7);
  EXPECT_EQ(m_teacher.GetBestError(), 0.5);
}

TEST_F(TrialAndError, AnImprovementKeepsTheTrialAndRepeatsItEnlarged) {
  Pass(0.5);
  std::vector<double> start = Values();
  Pass(0.5); // random trial
  std::vector<double> trial = Values();
  std::vector<double> trialMarks = Marks();

  Pass(0.4); // improvement: kept and repeated by 1.5

  std::vector<double> after = Values();
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    double change = trial[i] - start[i];
    // A change of 0.02 that helped is followed by another of 0.03, so the value ends 0.05 from the
    // start. The same elements move, which is why the marks stay as they were.
    EXPECT_NEAR(after[i], trial[i] + 1.5 * change, 1e-15);
    EXPECT_EQ(Marks()[i], trialMarks[i]);
  }
  EXPECT_EQ(m_teacher.GetBestError(), 0.4);
}

// The factor compounds, because the enlarged change is itself recorded: 0.02 becomes 0.03 and then
// 0.045. Just one link has a recorded change, so just one element is marked.
TEST_F(TrialAndError, RepeatedImprovementsGrowTheChangeBy1_5) {
  CLink *link = m_net.GetLinks().front();
  link->SetLastWeightDelta(0.02);
  double w = link->GetValue();

  Pass(0.5); // first pass: a kept trial repeats the recorded change
  EXPECT_DOUBLE_EQ(link->GetValue(), w + 0.03);
  Pass(0.4);
  EXPECT_DOUBLE_EQ(link->GetValue(), w + 0.03 + 0.045);
  EXPECT_DOUBLE_EQ(link->GetLastWeightDelta(), 0.045);
  EXPECT_EQ(link->GetRpropGradient(), 1.0);
  EXPECT_EQ(CountMarked(), 1u);
}

// Unlike the earlier test with equal errors, there is a real change to undo here. Whether the link
// also joins the next random trial is left to chance, so both outcomes are checked.
TEST_F(TrialAndError, ReachingExactlyTheBestErrorCountsAsFailed) {
  CLink *link = m_net.GetLinks().front();
  link->SetLastWeightDelta(0.02);
  Pass(0.5); // kept: the recorded change is repeated as 0.03
  double base = link->GetValue() - 0.03;
  Pass(0.5); // failed: the 0.03 is taken back, then maybe a random change
  if (link->GetRpropGradient() == 0.0) {
    EXPECT_NEAR(link->GetValue(), base, 1e-15);
  } else {
    EXPECT_LT(std::fabs(link->GetValue() - base), m_teacher.m_learnRate);
  }
  EXPECT_EQ(m_teacher.GetBestError(), 0.5);
}

TEST_F(TrialAndError, LockedElementsAreNeverChanged) {
  CNeuron *neuron = m_net.GetNeurons()[4];
  CLink *link = m_net.GetLinks()[3];
  neuron->m_locked = true;
  link->m_locked = true;
  neuron->m_actThres = 0.25;
  // The planted changes would move both elements on the very first pass if the lock were ignored
  // when a kept trial is repeated.
  link->SetLastWeightDelta(0.1);
  neuron->m_lastThresDelta = 0.1;
  double w = link->GetValue();
  // Mixes the outcomes: first pass, equal, worse, better, equal, better, worse, better. Repeating,
  // taking back and random trials all meet the locked elements.
  const double errors[] = {0.5, 0.5, 0.6, 0.4, 0.4, 0.3, 0.9, 0.2};
  for (double error : errors) {
    Pass(error);
    EXPECT_EQ(neuron->GetThreshold(), 0.25);
    EXPECT_EQ(link->GetValue(), w);
  }
}

// A NaN pass counts as failed. If it became the best error, no later error could compare as lower
// and no trial would be kept again.
TEST_F(TrialAndError, AnErrorThatIsNotANumberNeverBecomesTheBest) {
  Pass(0.5);
  std::vector<double> start = Values();
  Pass(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(m_teacher.GetBestError(), 0.5);
  ASSERT_GT(CountMarked(), 0u);

  Pass(0.6); // still worse than the best: the NaN trial is taken back

  std::vector<double> after = Values();
  std::vector<double> marks = Marks();
  for (size_t i = 0; i < after.size(); ++i) {
    if (marks[i] == 0.0) {
      EXPECT_NEAR(after[i], start[i], 1e-15) << i;
    }
  }
  EXPECT_EQ(m_teacher.GetBestError(), 0.5);
}

// The value -1 stands for "no error yet" and makes the next pass count as the first. Without the
// reset a new run would be measured against the best error of the old one.
TEST_F(TrialAndError, ResetForgetsTheErrorsAndClearsTheAccumulators) {
  Pass(0.5);
  CLink *link = m_net.GetLinks().front();
  link->SetWeightDeltaSum(1.0);
  link->m_inputBlocked = true;
  m_net.GetNeurons().front()->m_thresDeltaSum = 1.0;

  m_teacher.ResetNeuronTemporaries();

  EXPECT_EQ(m_teacher.GetBestError(), -1.0);
  EXPECT_EQ(m_teacher.GetCurrentError(), -1.0);
  EXPECT_EQ(link->GetWeightDeltaSum(), 0.0);
  EXPECT_FALSE(link->m_inputBlocked);
  EXPECT_EQ(m_net.GetNeurons().front()->m_thresDeltaSum, 0.0);
}

// This teacher changes values only in OnLessonRunDone(), so the per-neuron step and the batch step
// must leave them alone.
TEST_F(TrialAndError, ProcessNeuronListDoesNothing) {
  std::vector<double> before = Values();
  EXPECT_EQ(m_teacher.ProcessNeuronList(m_net.GetOutputLayer(), false), TR_OK);
  m_teacher.ApplyBatchChanges();
  EXPECT_EQ(Values(), before);
}

// Runs 300 real passes on a net with one link. The weight starts at 0, so at first the output
// cannot tell the two patterns apart, although their targets are 0.8 and 0.2.
TEST(TrialAndErrorLearning, KeepsOnlyImprovementsAndLowersTheError) {
  SUniformRandomSeeds saved = GetUniformRandomSeeds();
  SetUniformRandomSeeds(4711, 815);
  CNeuronNet net;
  CNetBuilder builder(net);
  CNeuron *input = builder.Neuron(NT_INPUT, "In 1", CPoint(1000, 1000));
  input->m_actFunc = AF_IDENTICAL;
  input->m_fireThresLow = -10.0;
  input->m_fireThresHi = -10.0;
  CNeuron *output = builder.Neuron(NT_OUTPUT, "Out 1", CPoint(1000, 2000));
  builder.Link(input, output, 0.0);
  net.AnalyseStructure(nullptr, false);
  CLesson lesson;
  lesson.SetInputCount(1);
  lesson.SetOutputCount(1);
  lesson.SetSize(2);
  lesson.GetPattern(0)->SetInput(0, 0.5);
  lesson.GetPattern(0)->SetOutput(0, 0.8);
  lesson.GetPattern(1)->SetInput(0, -0.5);
  lesson.GetPattern(1)->SetOutput(0, 0.2);
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_ALL));

  CEvolutionarySimpleTeacher teacher;
  teacher.m_net = &net;
  teacher.m_lesson = &lesson;
  teacher.m_netErrLesson = &lesson;
  teacher.m_trainLast = 1;
  teacher.m_netErrLast = 1;
  teacher.m_learnRate = 0.2;
  teacher.ResetNeuronTemporaries();

  // The teach step: a pass, the training error of the pass, the trial step.
  auto trainingError = [&] {
    EXPECT_EQ(teacher.EvaluateTrainingLesson(), TR_OK);
    return net.m_trainErrorSum / net.m_trainErrorCount;
  };
  double first = trainingError();
  double best = first;
  for (int pass = 0; pass < 300; ++pass) {
    ASSERT_EQ(teacher.TeachLesson(), TR_OK);
    double error = trainingError();
    net.SetTrainError(error);
    teacher.OnLessonRunDone(2);
    EXPECT_EQ(teacher.GetCurrentError(), error);
    // Tracks the minimum independently of the teacher. Starting from the error before the loop is
    // sound, since TeachLesson() changes no weights and the first pass therefore measures the same
    // net.
    best = std::min(best, error);
    EXPECT_EQ(teacher.GetBestError(), best) << "pass " << pass;
  }
  EXPECT_LT(teacher.GetBestError(), 0.5 * first);
  SetUniformRandomSeeds(saved.first, saved.second);
}

//===----------------------------------------------------------------------===//
// Defaults, capabilities, clone and record
//===----------------------------------------------------------------------===//

TEST(TrialAndErrorTeacher, ConstructorSetsItsOwnTeacherDefaults) {
  // Batch mode is on by default because online learning is not supported: a trial can be judged
  // only after a whole pass.
  CEvolutionarySimpleTeacher teacher;
  EXPECT_EQ(teacher.m_name, "Trial and Error");
  EXPECT_EQ(teacher.m_lessonReps, 1);
  EXPECT_TRUE(teacher.m_batch);
  EXPECT_FALSE(teacher.m_waitForWeblinkData);
  EXPECT_EQ(teacher.m_patternSelect, RAND_ORDER);
  EXPECT_FALSE(teacher.m_renameWinners);
  EXPECT_EQ(teacher.m_learnRate, 0.01);
  EXPECT_EQ(teacher.GetCurrentError(), -1.0);
  EXPECT_EQ(teacher.GetBestError(), -1.0);
}

TEST(TrialAndErrorTeacher, AnswersTheCapabilitiesOfType8) {
  // The teacher compares errors to accept or reject a trial, so it needs target values and a net
  // error in each repetition.
  CEvolutionarySimpleTeacher teacher;
  EXPECT_EQ(teacher.GetTypeName(), "Trial and Error (Full loopback support)");
  EXPECT_TRUE(teacher.IsSupervised());
  EXPECT_TRUE(teacher.SupportsContinuousMode());
  EXPECT_FALSE(teacher.SupportsOnlineLearning());
  EXPECT_TRUE(teacher.UsesLearnRate());
  EXPECT_FALSE(teacher.SupportsMultithreading());
  EXPECT_FALSE(teacher.SupportsLessonBasedMT());
  EXPECT_TRUE(teacher.NeedsNetErrorEachRepetition());
  EXPECT_FALSE(teacher.HasExtendedProperties());
  EXPECT_EQ(teacher.GetErrorGraphKind(), 1);
  EXPECT_EQ(teacher.GetAlgorithmFamily(), 1);
}

TEST_F(TrialAndError, CloneCarriesSettingsAndErrors) {
  Pass(0.5);
  // A worse second error makes the current and the best error differ, so a clone that mixed them
  // up or copied just one would fail.
  m_net.SetTrainError(0.75);
  m_teacher.OnLessonRunDone(2);
  m_teacher.m_name = "mine";
  m_teacher.m_learnRate = 0.3;

  std::unique_ptr<CTeacher> clone = m_teacher.Clone();

  auto *copy = dynamic_cast<CEvolutionarySimpleTeacher *>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_name, "mine");
  EXPECT_EQ(copy->m_learnRate, 0.3);
  EXPECT_TRUE(copy->m_batch);
  EXPECT_EQ(copy->GetCurrentError(), 0.75);
  EXPECT_EQ(copy->GetBestError(), 0.5);
  // The clone is not attached to a net; its user has to set one before teaching.
  EXPECT_EQ(copy->m_net, nullptr);
}

TEST(TrialAndErrorRecord, IsTheTeacherRecordAlone) {
  CEvolutionarySimpleTeacher teacher;
  teacher.m_name = "T";
  teacher.m_learnRate = 0.02;
  teacher.m_onTheFlyNetError = true;

  std::vector<uint8_t> bytes = StoreObject(teacher);
  auto loaded = LoadObject<CTeacher>(bytes);

  auto *copy = dynamic_cast<CEvolutionarySimpleTeacher *>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_name, "T");
  EXPECT_EQ(copy->m_learnRate, 0.02);
  EXPECT_TRUE(copy->m_onTheFlyNetError);

  // The same fields under CTeacher's own class name take the same bytes.
  ByteBuilder expected;
  std::string name = "CEvolutionarySimpleTeacher";
  // A stored object is the class header followed by the record. Equal bytes show that the class
  // adds no fields of its own, so the errors and the trial state are not saved.
  expected.NewClass(name, 8);
  std::vector<uint8_t> record = StoreRecord(teacher);
  expected.Append(record);
  EXPECT_EQ(bytes, expected.Get());
}

TEST(TrialAndErrorRecord, ReadsAnOlderSchemaWithFloats) {
  ByteBuilder b;
  b.NewClass("CEvolutionarySimpleTeacher", 3);
  // After the name come two integers, the second being the repetitions, then learn rate and target
  // error as float32. Both are exact in that format, so the checks below need no tolerance.
  b.Str("Old").I32(1).I32(4).F32(0.5f).F32(0.125f).U8(1);
  // Schema 3 ends with five flag bytes and the pattern selection; the bytes that later schemas
  // append are absent.
  b.U8(1).U8(1).U8(0).U8(1).U8(0).U8(RAND_SELECT);

  auto loaded = LoadObject<CTeacher>(b.Get());

  auto *teacher = dynamic_cast<CEvolutionarySimpleTeacher *>(loaded.get());
  ASSERT_NE(teacher, nullptr);
  EXPECT_EQ(teacher->m_name, "Old");
  EXPECT_EQ(teacher->m_lessonReps, 4);
  EXPECT_EQ(teacher->m_learnRate, 0.5);
  EXPECT_EQ(teacher->m_targetNetError, 0.125);
  EXPECT_EQ(teacher->m_patternSelect, RAND_SELECT);
  EXPECT_FALSE(teacher->m_renameWinners);
}

} // namespace
