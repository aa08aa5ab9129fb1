// Tests of CCompetitiveMomentumTeacher: the weight rule around the winner
// (distance, radius, Mexican hat, momentum, backward links), batch mode, the
// schedule over the lesson passes, the reset before a run, nets without a
// winner, the record in every schema, clones and the settings dialog model.

#include "training/CompetitiveMomentumTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/NetBuilder.h"
#include "tests/training/GradientNets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The hat of the rule, written out independently of the teacher.
double ExpectedHat(double c, double width, double stamping) {
  // The constant is ln 2, which puts the zero of the hat exactly at c = width: there 2·exp(-g·c²)
  // equals exp(-h·c²), because (g - h)·c² = ln 2. At c = 0 the hat is 2 - 1 = 1, below the width
  // it is positive, and beyond it negative.
  double g = 0.6931471805599453 / (width * width * stamping);
  double h = (1.0 - stamping) * g;
  return 2.0 * std::exp(-g * c * c) - std::exp(-h * c * c);
}

/// The weight a link reaches under the online rule without momentum.
double ExpectedWeight(double w, double v, double hat, double rate) {
  // A positive hat pulls the weight towards the input v, a negative one pushes it towards -v. With
  // w = 0.25, v = 1, hat = -0.5 and rate = 0.1 the result is 0.25 - 0.05 * 1.25 = 0.1875.
  return w + (hat >= 0.0 ? hat * rate * (v - w) : hat * rate * (v + w));
}

/// A net with one input neuron feeding a winner output neuron (weight 2) at
/// (5000, 5000) and a second output neuron (weight 0.25) at an offset from
/// it. After Think() the first output neuron is the winner.
class CompetitiveNet : public ::testing::Test {
protected:
  // Must run before Think(). The learn rate has to be set before PrepareTeaching(), which derives
  // the running schedule values; a test that changes the settings afterwards calls
  // PrepareTeaching() again for the same reason.
  void Build(CPoint otherOffset) {
    CNetBuilder builder(m_net);
    m_input = builder.Neuron(NT_INPUT, "in", CPoint(5000, 3000));
    m_winner = builder.Neuron(NT_OUTPUT, "win", CPoint(5000, 5000));
    m_other =
        builder.Neuron(NT_OUTPUT, "other", CPoint(5000 + otherOffset.x, 5000 + otherOffset.y));
    // Both links leave the same input neuron, so the larger weight alone decides that the first
    // output neuron wins.
    m_winnerLink = builder.Link(m_input, m_winner, 2.0);
    m_otherLink = builder.Link(m_input, m_other, 0.25);
    m_net.AnalyseStructure(nullptr, false);
    m_teacher.m_net = &m_net;
    m_teacher.m_learnRate = 0.1;
    m_teacher.PrepareTeaching();
  }

  /// Applies input 1.0 and thinks once.
  void Think() {
    // The ASSERT macros return from the enclosing function, so a helper that uses them has to
    // return void.
    m_input->SetActivation(1.0, true);
    ASSERT_TRUE(m_net.ThinkStep(nullptr, false));
    ASSERT_EQ(m_net.GetWinner(), m_winner);
  }

  // Declared before the teacher, so it is destroyed after it; the teacher's m_net pointer stays
  // valid for the teacher's whole life. The raw neuron and link pointers below refer to elements
  // of this net.
  CNeuronNet m_net;
  CCompetitiveMomentumTeacher m_teacher;
  CNeuron *m_input = nullptr;
  CNeuron *m_winner = nullptr;
  CNeuron *m_other = nullptr;
  CLink *m_winnerLink = nullptr;
  CLink *m_otherLink = nullptr;
};

//===----------------------------------------------------------------------===//
// The weight rule
//===----------------------------------------------------------------------===//

struct SDistanceCase {
  // Becomes the suffix of the test name, so it must be unique among the cases and made of letters,
  // digits or underscores.
  const char *label;
  CPoint offset;   ///< of the second output neuron from the winner
  double width;    ///< start width of the hat
  double distance; ///< the integer distance the rule uses
  bool adapted;    ///< whether the second neuron lies within the radius
};

// WithParamInterface adds the parameter to the existing fixture, so the cases reuse the net of
// CompetitiveNet.
class CompetitiveDistance : public CompetitiveNet,
                            public ::testing::WithParamInterface<SDistanceCase> {};

// The winner and its neighbour are checked in one step. The old weights are read before
// AdaptToPattern() because the online rule overwrites them at once.
TEST_P(CompetitiveDistance, MovesWeightsByTheHatOfTheTruncatedDistance) {
  const SDistanceCase &param = GetParam();
  Build(param.offset);
  SCompetitiveSettings settings;
  settings.startWidth = param.width;
  m_teacher.SetSettings(settings);
  // Build() has already prepared the teacher with the default settings; this second call brings
  // the changed start width into the current hat.
  m_teacher.PrepareTeaching();
  Think();
  double v = m_otherLink->GetCurrentValue();
  double wOther = m_otherLink->GetValue();
  double wWinner = m_winnerLink->GetValue();
  // Both expectations below use the one v, which is valid only while the two links carry the same
  // value.
  ASSERT_EQ(m_winnerLink->GetCurrentValue(), v);

  EXPECT_EQ(m_teacher.AdaptToPattern(), TR_OK);

  // The winner always moves towards its input by the current learn rate.
  EXPECT_DOUBLE_EQ(m_winnerLink->GetValue(), wWinner + 0.1 * (v - wWinner));
  // 0.3 is the default stamping, which the cases leave alone. For "near" the distance is sqrt(30²
  // + 40²) = 50, and with width 700 the hat is about 0.985, so the neighbour moves almost as far
  // as the winner, whose hat at distance 0 is 1.
  double hat = ExpectedHat(param.distance, param.width, 0.3);
  double expected = param.adapted ? ExpectedWeight(wOther, v, hat, 0.1) : wOther;
  EXPECT_DOUBLE_EQ(m_otherLink->GetValue(), expected);
  // The hat turns negative past its width, which among the adapted cases happens only in
  // "inhibitingRing": distance 200 with width 100 gives about -0.0014.
  if (param.adapted && hat < 0.0) {
    EXPECT_LT(m_otherLink->GetValue(), wOther) << "the inhibiting ring moves towards -v";
  }
}

// The radius stays at its default of 600 in these cases and belongs to the neighbourhood itself:
// 600 is still adapted, 601 is not. Width and radius are independent, so a width of 100 leaves a
// ring from 100 to 600 where weights are pushed away. For "diagonalAbove" sqrt(300² + 300²) =
// 424.26 becomes 424.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompetitiveDistance,
    ::testing::Values(SDistanceCase{"near", CPoint(30, 40), 700.0, 50.0, true},
                      SDistanceCase{"atRadius", CPoint(600, 0), 700.0, 600.0, true},
                      SDistanceCase{"pastRadius", CPoint(601, 0), 700.0, 601.0, false},
                      // sqrt(600^2 + 24^2) = 600.48 is truncated to 600.
                      SDistanceCase{"truncated", CPoint(600, 24), 700.0, 600.0, true},
                      SDistanceCase{"diagonalAbove", CPoint(-300, -300), 700.0, 424.0, true},
                      SDistanceCase{"inhibitingRing", CPoint(0, 200), 100.0, 200.0, true}),
    [](const ::testing::TestParamInfo<SDistanceCase> &caseInfo) { return caseInfo.param.label; });

// Each online step adds the last change and the one before it, scaled by their factors, to the
// plain rate term. It then shifts the history, so the new change becomes the last one and the old
// last one becomes the previous one.
TEST_F(CompetitiveNet, AddsMomentumOfTheLastTwoChanges) {
  Build(CPoint(5000, 0));
  SCompetitiveSettings settings;
  settings.lastChangeFactor = 0.5;
  settings.preLastChangeFactor = 0.25;
  m_teacher.SetSettings(settings);
  m_teacher.PrepareTeaching();
  Think();
  // The history is planted by hand after the preparation and the think step, so the following step
  // starts from known changes.
  m_winnerLink->SetLastWeightDelta(0.2);
  m_winnerLink->SetPrevWeightDelta(-0.4);
  double v = m_winnerLink->GetCurrentValue();
  double w = m_winnerLink->GetValue();

  m_teacher.AdaptToPattern();

  // The older change contributes 0.25 * -0.4 = -0.1 and the newer one 0.5 * 0.2 = 0.1. The rate
  // term has no hat factor, since the hat is 1 at the winner.
  double delta = 0.25 * -0.4 + 0.5 * 0.2 + 0.1 * (v - w);
  EXPECT_DOUBLE_EQ(m_winnerLink->GetValue(), w + delta);
  EXPECT_DOUBLE_EQ(m_winnerLink->GetLastWeightDelta(), delta);
  EXPECT_DOUBLE_EQ(m_winnerLink->GetPrevWeightDelta(), 0.2);
  EXPECT_EQ(m_otherLink->GetValue(), 0.25) << "5000 units away: outside the radius";
}

// A self loop delivers the output its neuron had one step earlier, so the rule has to learn from
// the previous value of such a link and not from the current one.
TEST_F(CompetitiveNet, BackwardLinksAndSelfLoopsUseTheValueOfTheStepBefore) {
  Build(CPoint(5000, 0));
  CNetBuilder builder(m_net);
  CLink *loop = builder.Link(m_winner, m_winner, 0.5);
  ASSERT_NE(loop, nullptr);
  // The structure analysis of Build() did not know the loop, so it is repeated before the net
  // thinks again.
  m_net.AnalyseStructure(nullptr, false);
  Think();
  // Two steps are needed so that the previous and the current value differ. The assertion below
  // guards this: with equal values the test could not tell which of them the rule used.
  Think();
  double previous = loop->GetPreviousValue();
  ASSERT_NE(previous, loop->GetCurrentValue());

  m_teacher.AdaptToPattern();

  EXPECT_DOUBLE_EQ(loop->GetValue(), 0.5 + 0.1 * (previous - 0.5));
}

// Two exceptions in one step: the winner's link is blocked and must keep its weight, while the
// neighbour's link carries a NaN that has to count as input 0.
TEST_F(CompetitiveNet, SkipsBlockedLinksAndReadsNaNAsZero) {
  Build(CPoint(30, 40));
  Think();
  m_winnerLink->m_inputBlocked = true;
  m_input->m_output = std::numeric_limits<double>::quiet_NaN();
  // The NaN is placed in the source neuron and in the link itself, so it is met whichever of the
  // two the rule reads.
  m_otherLink->Transport(m_input->m_output);
  double wOther = m_otherLink->GetValue();

  m_teacher.AdaptToPattern();

  EXPECT_EQ(m_winnerLink->GetValue(), 2.0);
  double hat = ExpectedHat(50.0, 700.0, 0.3);
  // With v = 0 the weight simply shrinks: 0.25 - 0.0985 * 0.25 is about 0.2254. Had the NaN
  // entered the formula, the weight would be NaN from then on.
  EXPECT_DOUBLE_EQ(m_otherLink->GetValue(), ExpectedWeight(wOther, 0.0, hat, 0.1));
}

// The lock has to hold on both paths. In batch mode no change may even be accumulated, because a
// sum left on a locked link would be applied once the link is unlocked; online the weight itself
// must stay.
TEST_F(CompetitiveNet, LockedLinksKeepTheirWeights) {
  Build(CPoint(30, 40));
  Think();
  m_winnerLink->m_locked = true;
  m_teacher.m_batch = true;
  m_teacher.AdaptToPattern();
  EXPECT_EQ(m_winnerLink->GetWeightDeltaSum(), 0.0);
  m_teacher.ApplyBatchChanges();
  m_teacher.m_batch = false;
  m_teacher.AdaptToPattern();
  EXPECT_EQ(m_winnerLink->GetValue(), 2.0);
}

//===----------------------------------------------------------------------===//
// No winner
//===----------------------------------------------------------------------===//

TEST_F(CompetitiveNet, WithoutAWinnerNothingChanges) {
  // Build() does not think, so the net has no winner yet. That counts as a normal outcome: the
  // teacher answers TR_OK and leaves weights and change history alone, also when a single neuron
  // is handed to it directly.
  Build(CPoint(30, 40));
  ASSERT_EQ(m_net.GetWinner(), nullptr) << "no think step yet";
  EXPECT_EQ(m_teacher.AdaptToPattern(), TR_OK);
  EXPECT_EQ(m_teacher.ProcessNeuron(m_other, false), TR_OK);
  EXPECT_EQ(m_winnerLink->GetValue(), 2.0);
  EXPECT_EQ(m_otherLink->GetValue(), 0.25);
  EXPECT_EQ(m_otherLink->GetLastWeightDelta(), 0.0);
}

// The winner is taken out after the net has chosen it. The teacher must ask the net anew and find
// none, and not work with a neuron that is no longer part of the net.
TEST_F(CompetitiveNet, ARemovedWinnerIsForgottenAndNothingChanges) {
  Build(CPoint(30, 40));
  Think();
  // The link is detached from both end neurons before it leaves the net; otherwise they would keep
  // pointers to an element the net no longer has.
  m_input->RemoveOutputLink(m_winnerLink);
  m_winner->RemoveInputLink(m_winnerLink);
  m_net.RemoveElement(m_winnerLink);
  // RemoveElement() takes the element out without deleting it, so the test becomes its owner and
  // frees it at the end of its scope.
  std::unique_ptr<CLink> removedLink(m_winnerLink);
  m_net.RemoveElement(m_winner);
  std::unique_ptr<CNeuron> removedNeuron(m_winner);
  m_net.AnalyseStructure(nullptr, false);
  ASSERT_EQ(m_net.GetWinner(), nullptr);

  EXPECT_EQ(m_teacher.AdaptToPattern(), TR_OK);

  EXPECT_EQ(m_otherLink->GetValue(), 0.25);
  EXPECT_EQ(m_otherLink->GetLastWeightDelta(), 0.0);
}

//===----------------------------------------------------------------------===//
// Batch learning
//===----------------------------------------------------------------------===//

TEST_F(CompetitiveNet, BatchAccumulatesAndAppliesWithMomentum) {
  // In batch mode the patterns only add up their changes, and momentum enters once, when the pass
  // is applied. With v = 1 each pattern would give 0.1 * (1 - 2) = -0.1, the sum would be -0.2 and
  // the final weight 2 + 0.05 - 0.2 = 1.85.
  Build(CPoint(30, 40));
  SCompetitiveSettings settings;
  settings.lastChangeFactor = 0.5;
  m_teacher.SetSettings(settings);
  m_teacher.PrepareTeaching();
  m_teacher.m_batch = true;
  Think();
  double v = m_winnerLink->GetCurrentValue();
  m_winnerLink->SetLastWeightDelta(0.1);

  m_teacher.AdaptToPattern();
  m_teacher.AdaptToPattern();

  double change = 0.1 * (v - 2.0);
  EXPECT_EQ(m_winnerLink->GetValue(), 2.0) << "nothing applied before the end of the pass";
  EXPECT_DOUBLE_EQ(m_winnerLink->GetWeightDeltaSum(), 2.0 * change);

  m_teacher.ApplyBatchChanges();

  EXPECT_DOUBLE_EQ(m_winnerLink->GetValue(), 2.0 + 0.5 * 0.1 + 2.0 * change);
  // Applying empties the sums, on the neighbour's link too. A sum left over would be applied a
  // second time after the next pass.
  EXPECT_EQ(m_winnerLink->GetWeightDeltaSum(), 0.0);
  EXPECT_EQ(m_otherLink->GetWeightDeltaSum(), 0.0);
}

//===----------------------------------------------------------------------===//
// Shared weights on the teach neuron pool
//===----------------------------------------------------------------------===//

/// Three inputs feeding sixteen output neurons in a row 30 units apart (all
/// within the start radius of the winner), with four patterns. With sharing
/// on, the link from input k to every output shares one weight per input.
struct SCompetitiveSharedNet {
  // Builds the same net, lesson and teacher on every call, so two instances differ only in what
  // the test changes afterwards. The row spans 15 * 30 = 450 units, less than the start radius of
  // 600, so at first every output neuron adapts whichever of them wins.
  explicit SCompetitiveSharedNet(bool share) {
    CNetBuilder builder(net);
    std::vector<CNeuron *> inputs;
    for (int i = 0; i < 3; ++i)
      inputs.push_back(builder.Neuron(NT_INPUT, "in" + std::to_string(i), CPoint(5000 + 100 * i, 3000)));
    std::vector<CSharedWeight *> shared;
    // Without sharing the vector stays empty; the check of share in the link loop below keeps it
    // from being indexed then.
    for (int i = 0; i < 3 && share; ++i)
      shared.push_back(builder.Shared(0.1 * (i + 1)));
    for (int o = 0; o < 16; ++o) {
      CNeuron *out = builder.Neuron(NT_OUTPUT, "out" + std::to_string(o), CPoint(5000 + 30 * o, 5000));
      for (int i = 0; i < 3; ++i) {
        CLink *link = builder.Link(inputs[size_t(i)], out, 0.03 * (o + 1) - 0.1 * i);
        // Eight output neurons feed each shared weight. Floating-point sums depend on the order of
        // their terms, so a pool that combined their changes in a different order than the serial
        // run could end with different low bits.
        if (share && o % 2 == 0) // every other output shares, the rest keep their own
          shared[size_t(i)]->AddSharer(link);
      }
    }
    net.AnalyseStructure(nullptr, false);
    // The teacher learns without target values, so the lesson has inputs but no outputs. The input
    // names must be set before SyncWithNet(), which matches the lesson to the neurons by name.
    lesson.SetInputCount(3);
    lesson.SetOutputCount(0);
    for (size_t i = 0; i < 3; ++i)
      lesson.GetNames().SetInputName(i, inputs[i]->m_name);
    lesson.SetSize(4);
    // The sine takes the arguments 1 to 12, which gives fixed, irregular inputs of both signs
    // without using the random generator.
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 3; ++i)
        lesson.GetPattern(p)->SetInput(i, std::sin(1.0 + p * 3 + i));
    uint32_t flags = 0;
    // EXPECT is used because the ASSERT macros cannot return from a constructor.
    EXPECT_TRUE(lesson.SyncWithNet(&net, flags, nullptr, LSM_BY_NAME, LSS_INPUTS_ONLY));
    teacher.m_net = &net;
    teacher.m_lesson = teacher.m_netErrLesson = &lesson;
    // First and last are inclusive indices: 0 to 3 covers all four patterns.
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = 3;
    // The teacher's default is a random pattern order, which could present the patterns
    // differently to the two nets and make a bit-exact comparison meaningless.
    teacher.m_patternSelect = ORDERED;
    teacher.m_renameWinners = false;
    teacher.m_learnRate = 0.2;
    teacher.m_lessonReps = 20;
    SCompetitiveSettings settings;
    settings.lastChangeFactor = 0.3;
    settings.preLastChangeFactor = 0.1;
    teacher.SetSettings(settings);
    // Settings, learn rate and repetitions come first, because the schedule starts from them. The
    // reset then clears the accumulators and zeroes the thresholds.
    teacher.PrepareTeaching();
    teacher.ResetNeuronTemporaries();
  }

  /// Twenty lesson passes as a teach step makes them.
  void Teach() {
    for (int pass = 1; pass <= 20; ++pass) {
      ASSERT_EQ(teacher.TeachLesson(), TR_OK);
      if (teacher.m_batch)
        teacher.ApplyBatchChanges();
      // The argument is the number of the coming pass, so the schedule is set before that pass
      // runs. After pass 19 it is 20 of 20 and the radius has fallen to its end value of 60, which
      // reaches two neighbours on each side at a spacing of 30.
      teacher.OnLessonRunDone(pass + 1);
    }
  }

  // Follows the link order of the net. Both nets are built by the same steps, so the same index
  // means the same link in each.
  std::vector<double> Weights() const {
    std::vector<double> values;
    for (const CLink *link : net.GetLinks())
      values.push_back(link->GetValue());
    return values;
  }

  CNeuronNet net;
  CLesson lesson;
  CCompetitiveMomentumTeacher teacher;
};

/// While it lives, the teach neuron pool runs \p teacher on four threads and
/// the output layer of \p net is spread over them.
class CCompetitivePool {
public:
  CCompetitivePool(CNeuronNet &net, CTeacher &teacher) : m_run(&teacher) {
    // Output neurons have no output links: threshold 0 lets the pool take them.
    net.UpdateLayerSnapshots();
    // Needs the layer snapshots refreshed just above. The expectation that follows makes sure the
    // layer really is split over four threads; on one thread the comparison would prove nothing
    // about the pool.
    net.GetOutputLayer().UpdateThreadCounts(OneNeuronAThread(0), 4);
    EXPECT_EQ(net.GetOutputLayer().GetTeachThreadCount(), 4);
  }

private:
  CTeachPoolRun m_run;
};

// Covers online and batch learning, each with shared and with separate weights, so a difference
// can be traced to the sharing or to the pool itself.
TEST(CompetitivePool, SharedWeightsGiveTheSerialResultBitForBit) {
  for (bool batch : {false, true}) {
    for (bool share : {true, false}) {
      SCOPED_TRACE(std::string(batch ? "batch" : "online") + (share ? ", shared" : ", own weights"));
      SCompetitiveSharedNet serial(share);
      serial.teacher.m_batch = batch;
      serial.Teach();
      SCompetitiveSharedNet pooled(share);
      pooled.teacher.m_batch = batch;
      {
        // The inner scope ends the pool run before the weights are read.
        CCompetitivePool pool(pooled.net, pooled.teacher);
        pooled.Teach();
      }
      const std::vector<double> expected = serial.Weights();
      const std::vector<double> actual = pooled.Weights();
      ASSERT_EQ(actual.size(), expected.size());
      size_t differing = 0;
      // Compares the bytes, because == would treat 0.0 and -0.0 as equal and a NaN as different
      // from itself.
      for (size_t i = 0; i < expected.size(); ++i)
        differing += std::memcmp(&actual[i], &expected[i], sizeof(double)) == 0 ? 0 : 1;
      EXPECT_EQ(differing, 0u);
      // A freshly built net supplies the start weights. Two runs that both changed nothing would
      // also agree bit for bit, and this check rules that out.
      EXPECT_NE(actual, SCompetitiveSharedNet(share).Weights()) << "the passes taught something";
    }
  }
}

//===----------------------------------------------------------------------===//
// Reset before a run
//===----------------------------------------------------------------------===//

TEST_F(CompetitiveNet, ResetZeroesUnlockedThresholdsAndKeepsLockedOnes) {
  // Each neuron stands for one case: input, unlocked and locked. The planted sums and the blocked
  // flag are leftovers of an earlier run that must not reach the next one.
  Build(CPoint(30, 40));
  m_input->m_actThres = 0.7;
  m_winner->m_actThres = 0.3;
  m_other->m_actThres = -0.4;
  m_other->m_locked = true;
  m_winner->m_thresDeltaSum = 1.0;
  m_otherLink->SetWeightDeltaSum(1.0);
  m_otherLink->m_inputBlocked = true;

  m_teacher.ResetNeuronTemporaries();

  EXPECT_EQ(m_input->GetThreshold(), 0.7) << "input neurons keep their thresholds";
  EXPECT_EQ(m_winner->GetThreshold(), 0.0);
  EXPECT_EQ(m_other->GetThreshold(), -0.4) << "a locked threshold stays untouched";
  EXPECT_EQ(m_winner->m_thresDeltaSum, 0.0);
  EXPECT_EQ(m_otherLink->GetWeightDeltaSum(), 0.0);
  EXPECT_FALSE(m_otherLink->m_inputBlocked);
}

// A shared threshold has its value in the shared weight, so the reset must write there; clearing
// the neuron's own field alone would leave the other sharers at 0.9.
TEST_F(CompetitiveNet, ResetZeroesASharedThresholdThroughItsSharedWeight) {
  Build(CPoint(30, 40));
  CNetBuilder builder(m_net);
  CSharedWeight *shared = builder.Shared(0.9);
  shared->AddSharer(m_winner);
  m_teacher.ResetNeuronTemporaries();
  EXPECT_EQ(shared->m_sharedValue, 0.0);
  // Separates the neuron from the shared weight while both still exist.
  m_winner->UnshareValue();
}

//===----------------------------------------------------------------------===//
// Schedule
//===----------------------------------------------------------------------===//

TEST(CompetitiveSchedule, ConstructorStartsAtTheStartValues) {
  // The hat factors must be valid before any PrepareTeaching(): g = ln 2 / (700² * 0.3) is about
  // 4.715e-6, and h = 0.7 * g about 3.301e-6.
  CCompetitiveMomentumTeacher teacher;
  EXPECT_EQ(teacher.GetCurrentLearnRate(), 0.01);
  EXPECT_EQ(teacher.GetCurrentRadius(), 600.0);
  EXPECT_EQ(teacher.GetCurrentWidth(), 700.0);
  EXPECT_NEAR(teacher.GetHatG(), 4.715286942584662e-06, 1e-20);
  EXPECT_NEAR(teacher.GetHatH(), 3.300700859809263e-06, 1e-20);
}

// Each value follows start * (end / start)^t, with t the given pass number divided by
// m_lessonReps. One repetition and pass number 2 give t = 2, beyond the end of the run, which
// shows that t is not clamped to 1.
TEST(CompetitiveSchedule, FallsExponentiallyOverTheLessonPasses) {
  CCompetitiveMomentumTeacher teacher;
  teacher.m_learnRate = 0.5;
  teacher.m_lessonReps = 1;
  teacher.PrepareTeaching();
  EXPECT_EQ(teacher.GetCurrentLearnRate(), 0.5);
  EXPECT_EQ(teacher.GetCurrentRadius(), 600.0);

  EXPECT_EQ(teacher.OnLessonRunDone(2), TR_OK);

  // t = 2: radius 600 * (60/600)^2, learn rate 0.5 * 0.01^2.
  EXPECT_NEAR(teacher.GetCurrentRadius(), 6.0, 1e-12);
  EXPECT_NEAR(teacher.GetCurrentLearnRate(), 0.5 * 1e-4, 1e-15);
  // 700 * (100 / 700)² is about 14.29. The hat factors have to be renewed along with the width, or
  // the hat would keep its start shape.
  double width = 700.0 * std::pow(100.0 / 700.0, 2.0);
  EXPECT_NEAR(teacher.GetCurrentWidth(), width, 1e-9);
  double g = 0.6931471805599453 / (width * width * 0.3);
  EXPECT_NEAR(teacher.GetHatG(), g, g * 1e-12);
  EXPECT_NEAR(teacher.GetHatH(), 0.7 * g, g * 1e-12);

  teacher.m_lessonReps = 4;
  // t = 4 / 4 = 1 gives 600 * 0.1 = 60, although the radius stood at 6 just before: each call
  // computes from the start values and not from the previous result.
  teacher.OnLessonRunDone(4);
  EXPECT_NEAR(teacher.GetCurrentRadius(), 60.0, 1e-12) << "the last pass runs with the end values";
}

//===----------------------------------------------------------------------===//
// Defaults, capabilities and clones
//===----------------------------------------------------------------------===//

TEST(CompetitiveTeacher, ConstructorSetsItsOwnTeacherDefaults) {
  CCompetitiveMomentumTeacher teacher;
  EXPECT_EQ(teacher.m_name, "Competitive with Momentum");
  EXPECT_EQ(teacher.m_lessonReps, 10000);
  EXPECT_FALSE(teacher.m_batch);
  EXPECT_FALSE(teacher.m_waitForWeblinkData);
  EXPECT_EQ(teacher.m_patternSelect, RAND_ORDER);
  EXPECT_TRUE(teacher.m_renameWinners);
  EXPECT_EQ(teacher.m_learnRate, 0.01);
  EXPECT_EQ(teacher.GetSettings(), SCompetitiveSettings());
}

TEST(CompetitiveTeacher, AnswersTheCapabilitiesOfType4) {
  CCompetitiveMomentumTeacher teacher;
  EXPECT_EQ(teacher.GetTypeName(), "Competitive with Momentum (Full loopback support)");
  EXPECT_FALSE(teacher.IsSupervised());
  EXPECT_FALSE(teacher.SupportsContinuousMode());
  EXPECT_TRUE(teacher.SupportsOnlineLearning());
  EXPECT_TRUE(teacher.UsesLearnRate());
  EXPECT_TRUE(teacher.SupportsMultithreading());
  EXPECT_TRUE(teacher.SupportsLessonBasedMT());
  EXPECT_FALSE(teacher.NeedsNetErrorEachRepetition());
  EXPECT_TRUE(teacher.HasExtendedProperties());
  EXPECT_EQ(teacher.GetErrorGraphKind(), 0);
  EXPECT_EQ(teacher.GetAlgorithmFamily(), 0);
}

// The schedule is moved to t = 2/3 first, so a clone that copied the settings but restarted the
// schedule would show a radius of 600 instead of about 81.
TEST(CompetitiveTeacher, CloneCarriesSettingsAndTheCurrentSchedule) {
  CCompetitiveMomentumTeacher teacher;
  SCompetitiveSettings settings;
  settings.lastChangeFactor = 0.1;
  settings.endRadius = 30.0;
  settings.stamping = 0.5;
  teacher.SetSettings(settings);
  teacher.m_learnRate = 0.2;
  teacher.m_lessonReps = 3;
  teacher.m_name = "mine";
  teacher.PrepareTeaching();
  teacher.OnLessonRunDone(2);

  std::unique_ptr<CTeacher> clone = teacher.Clone();

  auto *copy = dynamic_cast<CCompetitiveMomentumTeacher *>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSettings(), settings);
  EXPECT_EQ(copy->m_learnRate, 0.2);
  EXPECT_EQ(copy->m_lessonReps, 3);
  EXPECT_EQ(copy->m_name, "mine");
  EXPECT_EQ(copy->GetCurrentLearnRate(), teacher.GetCurrentLearnRate());
  EXPECT_EQ(copy->GetCurrentRadius(), teacher.GetCurrentRadius());
  EXPECT_EQ(copy->GetCurrentWidth(), teacher.GetCurrentWidth());
  EXPECT_EQ(copy->GetHatG(), teacher.GetHatG());
  EXPECT_EQ(copy->GetHatH(), teacher.GetHatH());
}

//===----------------------------------------------------------------------===//
// Record
//===----------------------------------------------------------------------===//

/// The teacher record's bytes for \p schema (fields as far as the schema
/// carries them), numbers as float32 before schema 8.
ByteBuilder TeacherRecord(unsigned schema) {
  ByteBuilder b;
  b.NewClass("CCompetitiveMomentumTeacher", schema);
  // Only schema 8 stores doubles. Schema 9 is written with floats like the old ones and, since
  // each range below ends at 8, without any of the optional bytes.
  bool asFloat = schema != 8;
  b.Str("Old").I32(2).I32(7).Real(0.25, asFloat).Real(0.0, asFloat).U8(1);
  if (schema >= 2 && schema <= 8)
    b.U8(0).U8(1).U8(0).U8(1).U8(0);
  if (schema >= 3 && schema <= 8)
    b.U8(ORDERED);
  if (schema >= 5 && schema <= 8)
    b.U8(1);
  if (schema >= 6 && schema <= 8)
    b.U8(0);
  if (schema == 7 || schema == 8)
    b.U8(0);
  return b;
}

TEST(CompetitiveRecord, RoundTripsEverySetting) {
  CCompetitiveMomentumTeacher teacher;
  // The eight values differ from each other, so two fields swapped between storing and loading
  // would be noticed. The learn rate 0.123456789 does not fit a float32 and shows that the record
  // keeps full double precision.
  SCompetitiveSettings settings{0.1, 0.2, 3.5, 500.0, 40.0, 0.4, 650.0, 90.0};
  teacher.SetSettings(settings);
  teacher.m_name = "Round trip";
  teacher.m_learnRate = 0.123456789;

  std::vector<uint8_t> bytes = StoreObject(teacher);
  auto loaded = LoadObject<CTeacher>(bytes);

  auto *copy = dynamic_cast<CCompetitiveMomentumTeacher *>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSettings(), settings);
  EXPECT_EQ(copy->m_name, "Round trip");
  EXPECT_EQ(copy->m_learnRate, 0.123456789);
  // A record cut at any point has to throw; it must not yield a half-filled teacher.
  ExpectEveryTruncationThrows(bytes,
                              [](const std::vector<uint8_t> &cut) { LoadObject<CTeacher>(cut); });
}

struct SOldSchemaCase {
  unsigned schema;
  // True where the record holds all eight settings. Otherwise it has five, the last being the end
  // radius as a percentage.
  bool eightValues;
};

class CompetitiveOldRecord : public ::testing::TestWithParam<SOldSchemaCase> {};

TEST_P(CompetitiveOldRecord, ReadsFloatSettings) {
  const SOldSchemaCase &param = GetParam();
  ByteBuilder b = TeacherRecord(param.schema);
  // These numbers are exact in float32, so the loaded doubles can be compared with EXPECT_EQ.
  b.F32(0.5f).F32(0.25f).F32(2.0f).F32(800.0f);
  if (param.eightValues)
    b.F32(50.0f).F32(0.5f).F32(900.0f).F32(120.0f);
  else
    b.F32(10.0f); // end radius in percent of the start radius

  auto loaded = LoadObject<CTeacher>(b.Get());

  auto *teacher = dynamic_cast<CCompetitiveMomentumTeacher *>(loaded.get());
  ASSERT_NE(teacher, nullptr);
  const SCompetitiveSettings &s = teacher->GetSettings();
  EXPECT_EQ(s.lastChangeFactor, 0.5);
  EXPECT_EQ(s.preLastChangeFactor, 0.25);
  EXPECT_EQ(s.endLearnRatePercent, 2.0);
  EXPECT_EQ(s.startRadius, 800.0);
  SCompetitiveSettings defaults;
  if (param.eightValues) {
    EXPECT_EQ(s.endRadius, 50.0);
    EXPECT_EQ(s.stamping, 0.5);
    EXPECT_EQ(s.startWidth, 900.0);
    EXPECT_EQ(s.endWidth, 120.0);
  } else {
    // 10 percent of 800. The settings the short layout lacks must keep the defaults of a new
    // object.
    EXPECT_DOUBLE_EQ(s.endRadius, 80.0);
    EXPECT_EQ(s.stamping, defaults.stamping);
    EXPECT_EQ(s.startWidth, defaults.startWidth);
    EXPECT_EQ(s.endWidth, defaults.endWidth);
  }
  EXPECT_EQ(teacher->m_name, "Old");
  EXPECT_EQ(teacher->m_lessonReps, 7);
  EXPECT_EQ(teacher->m_learnRate, 0.25);
}

// Schema 9 uses the short five-value layout like 0 to 3, so a higher number does not mean more
// fields. Schema 8, the one with doubles, is left to the round trip.
INSTANTIATE_TEST_SUITE_P(Schemas, CompetitiveOldRecord,
                         ::testing::Values(SOldSchemaCase{0, false}, SOldSchemaCase{1, false},
                                           SOldSchemaCase{2, false}, SOldSchemaCase{3, false},
                                           SOldSchemaCase{4, true}, SOldSchemaCase{7, true},
                                           SOldSchemaCase{9, false}));

TEST(CompetitiveRecord, Schema2EndRadiusIsAPercentageOfTheStartRadius) {
  ByteBuilder b = TeacherRecord(2);
  b.F32(0.0f).F32(0.0f).F32(1.0f).F32(600.0f).F32(10.0f);
  auto loaded = LoadObject<CTeacher>(b.Get());
  auto *teacher = dynamic_cast<CCompetitiveMomentumTeacher *>(loaded.get());
  ASSERT_NE(teacher, nullptr);
  EXPECT_DOUBLE_EQ(teacher->GetSettings().endRadius, 60.0);
}

//===----------------------------------------------------------------------===//
// Settings dialog model
//===----------------------------------------------------------------------===//

struct SRangeCase {
  int control;
  // A pointer to member lets one test body reach whichever setting the case names.
  double SCompetitiveSettings::*field;
  double refused;
  double accepted;
};

class CompetitiveDialogRange : public ::testing::TestWithParam<SRangeCase> {};

TEST_P(CompetitiveDialogRange, RefusesValuesOutsideTheRange) {
  const SRangeCase &param = GetParam();
  CWTIAExtPropertiesDlg dialog(SCompetitiveSettings(), 10);
  ASSERT_EQ(dialog.FindInvalidControl(), 0);
  // The dot binds tighter than .*, so this reads as m_settings.*(param.field). One field changes
  // at a time, so the reported control can only stem from it.
  dialog.m_settings.*param.field = param.refused;
  EXPECT_EQ(dialog.FindInvalidControl(), param.control);
  dialog.m_settings.*param.field = param.accepted;
  EXPECT_EQ(dialog.FindInvalidControl(), 0);
  // Comparisons with NaN are false, so a check of the form "below minimum or above maximum" would
  // let it through; the range test has to demand that the value lies inside.
  dialog.m_settings.*param.field = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(dialog.FindInvalidControl(), param.control);
}

// The refused values sit just past a limit in most cases. The float 0.001 widens to about
// 0.00100000005, which explains why the plain double 0.001 is refused while double(0.001f) is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Controls, CompetitiveDialogRange,
    ::testing::Values(SRangeCase{1069, &SCompetitiveSettings::lastChangeFactor, 1.01, 1.0},
                      SRangeCase{1070, &SCompetitiveSettings::preLastChangeFactor, -0.01, 0.0},
                      // 0.001 itself lies below the float 0.001 widened to double.
                      SRangeCase{1071, &SCompetitiveSettings::endLearnRatePercent, 0.001, 10000.0},
                      SRangeCase{1072, &SCompetitiveSettings::startRadius, 0.5, 32000.0},
                      SRangeCase{1073, &SCompetitiveSettings::endRadius, 32000.5, 1.0},
                      SRangeCase{1074, &SCompetitiveSettings::stamping, 0.001, double(0.001f)},
                      SRangeCase{1170, &SCompetitiveSettings::startWidth, 0.0, 1.0},
                      SRangeCase{1171, &SCompetitiveSettings::endWidth, 40000.0, 32000.0}));

TEST(CompetitiveDialog, ChecksTheGraphRadius) {
  CWTIAExtPropertiesDlg dialog(SCompetitiveSettings(), 10);
  dialog.m_maxGraphRadius = 0;
  EXPECT_EQ(dialog.FindInvalidControl(), 1168);
  dialog.m_maxGraphRadius = 32001;
  EXPECT_EQ(dialog.FindInvalidControl(), 1168);
}

// The curves have one point per unit from -300 to 300, hence 2 * 300 + 1 = 601 points, and index i
// lies at x = i - 300. Index 450 is x = 150, where the end curve with width 100 is already
// negative, about -0.015.
TEST(CompetitiveDialog, CurvesSpanTheGraphRadiusWithStartAndEndWidth) {
  SCompetitiveSettings settings;
  settings.startRadius = 5.0; // radius and rates do not shape the curves
  CWTIAExtPropertiesDlg dialog(settings, 10);
  dialog.m_maxGraphRadius = 300;
  std::vector<CWTIAExtPropertiesDlg::SPoint> start, end;

  dialog.ComputeCurves(start, end);

  ASSERT_EQ(start.size(), 601u);
  ASSERT_EQ(end.size(), 601u);
  EXPECT_EQ(start.front().x, -300.0);
  EXPECT_EQ(start.back().x, 300.0);
  EXPECT_DOUBLE_EQ(start[300].y, 1.0);
  EXPECT_DOUBLE_EQ(start[450].y, ExpectedHat(150.0, 700.0, 0.3));
  EXPECT_DOUBLE_EQ(end[450].y, ExpectedHat(150.0, 100.0, 0.3));
  EXPECT_EQ(start[150].y, start[450].y) << "symmetric around the winner";
}

/// Plays the program's dialog: edits the values and answers OK or Cancel.
class CScriptedDialogPort : public ICompetitiveDialogPort {
public:
  // Writes the edit before answering, so a Cancel arrives with changed values in the dialog and
  // the teacher has to discard them.
  bool RunDialog(CWTIAExtPropertiesDlg &dialog) override {
    m_shownRepetitions = dialog.m_lessonReps;
    dialog.m_settings.endWidth = 42.0;
    return m_answerOk;
  }
  bool m_answerOk = true;
  int32_t m_shownRepetitions = 0;
};

TEST(CompetitiveDialog, TakesTheSettingsOnlyOnOk) {
  CScriptedDialogPort port;
  // The port is a global setting and this one lives on the stack, so the former port is put back
  // before the test ends.
  ICompetitiveDialogPort *before = SetCompetitiveDialogPort(&port);
  CCompetitiveMomentumTeacher teacher;
  teacher.m_lessonReps = 12;

  port.m_answerOk = false;
  teacher.EditExtendedProperties();
  // Still the default, although the port wrote 42 into the dialog's settings: the dialog works on
  // a copy.
  EXPECT_EQ(teacher.GetSettings().endWidth, 100.0);
  EXPECT_EQ(port.m_shownRepetitions, 12);

  port.m_answerOk = true;
  teacher.EditExtendedProperties();
  EXPECT_EQ(teacher.GetSettings().endWidth, 42.0);
  SetCompetitiveDialogPort(before);
}

} // namespace
