//===- RelationTest.cpp - Relations, their check, lessons and wiring ------===//

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/UniformRandom.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"

#include "support/NetBuilder.h"
#include "support/RelationBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Positions of a grid of \p columns x \p rows neurons, 50 units apart,
/// starting at (100, \p top).
std::vector<CPoint> Grid(int columns, int rows, int top) {
  // Points run row by row, left to right: Grid(3, 2, 100) gives y = 100 for x = 100, 150, 200,
  // then y = 150 for the same x. Tests that compare neuron arrays with m_inputs rely on this
  // order.
  std::vector<CPoint> points;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      points.emplace_back(100 + 50 * c, top + 50 * r);
  return points;
}

/// A net of input neurons (group "A") feeding every hidden neuron (group
/// "B"), which all feed one output neuron (group "C"); the relation under
/// test is made by the test.
class CRelationNet {
public:
  // The neuron defaults are reset before Build creates a neuron, so a test does not depend on
  // defaults left behind by an earlier one.
  CRelationNet() : m_build(m_net) { ResetNeuronDefaults(); }

  /// Builds the net with inputs at \p sourcePositions and hidden neurons at
  /// \p targetPositions, and analyses it.
  void Build(const std::vector<CPoint> &sourcePositions,
             const std::vector<CPoint> &targetPositions) {
    for (size_t i = 0; i < sourcePositions.size(); ++i)
      m_inputs.push_back(m_build.Neuron(NT_INPUT, "I" + std::to_string(i + 1), sourcePositions[i]));
    for (size_t i = 0; i < targetPositions.size(); ++i)
      m_hidden.push_back(m_build.Neuron(NT_HIDDEN, "H" + std::to_string(i + 1), targetPositions[i]));
    m_output = m_build.Neuron(NT_OUTPUT, "O", CPoint(100, 3000));
    // The weights run 0.3, -0.45, 0.675, -1.0125 and so on. Changing sign and size gives each
    // hidden neuron its own input weights, so mixed-up neurons or patterns show in the
    // activations.
    double weight = 0.3;
    for (CNeuron *hidden : m_hidden) {
      for (CNeuron *input : m_inputs) {
        m_build.Link(input, hidden, weight);
        weight = -weight * 1.5;
      }
      m_build.Link(hidden, m_output, 0.4);
    }
    A = MakeGroup("A", m_inputs);
    B = MakeGroup("B", m_hidden);
    C = MakeGroup("C", {m_output});
    // Comes last because the analysis has to see the finished neurons, links and groups. A test
    // that changes the net afterwards must analyse it again or expect an outdated structure.
    m_net.AnalyseStructure(nullptr, false);
  }

  /// The standard net: two inputs in a row, two hidden neurons in a row.
  void BuildSmall() { Build(Grid(2, 1, 100), Grid(2, 1, 1000)); }

  CGroup *MakeGroup(const std::string &name, const std::vector<CNeuron *> &members) {
    return AddGroup(m_net, name, members);
  }

  /// A relation of \p type from \p source to \p target, held by the source
  /// and registered at the target; the net is analysed again.
  CRelation *Relate(CGroup *source, CGroup *target, int32_t type = REL_AUTOENCODER,
                    const std::string &name = "R") {
    return AddRelation(m_net, source, target, type, name);
  }

  // Must stay declared before m_build, which is constructed from it: members are initialised in
  // order of declaration and destroyed in reverse.
  CNeuronNet m_net;
  CNetBuilder m_build;
  // Plain pointers into the net, in order of creation, so m_inputs[0] is "I1". They do not own the
  // neurons, and a test that deletes one leaves its entry dangling.
  std::vector<CNeuron *> m_inputs;
  std::vector<CNeuron *> m_hidden;
  CNeuron *m_output = nullptr;
  // The groups and m_output stay null until Build has run, so Relate must not be called before it.
  CGroup *A = nullptr;
  CGroup *B = nullptr;
  CGroup *C = nullptr;
};

// GoogleTest constructs a new fixture for each test, so each one starts with an empty net and has
// to call Build or BuildSmall itself.
class RelationTest : public ::testing::Test, public CRelationNet {};

//===----------------------------------------------------------------------===//
// The relation as an element
//===----------------------------------------------------------------------===//

TEST_F(RelationTest, NewRelationHasItsDefaultsAndAnEmptySubNetBoundToIt) {
  CRelation relation;
  EXPECT_EQ(relation.m_type, REL_AUTOENCODER);
  EXPECT_EQ(relation.m_sourceGroup, nullptr);
  EXPECT_EQ(relation.m_targetGroup, nullptr);
  EXPECT_FALSE(relation.IsInUse());
  EXPECT_EQ(relation.m_teachInfo.m_noise.m_method, RM_GAUSS);
  // A relation starts with a noise range of 0.1, not the 0.01 that a default CRandomizeDefinition
  // holds, so the relation has to set it.
  EXPECT_EQ(relation.m_teachInfo.m_noise.m_range, 0.1);
  EXPECT_EQ(relation.m_teachInfo.m_noise.m_offset, 0.0);
  EXPECT_EQ(relation.m_teachInfo.m_patternProbability, 1.0);
  EXPECT_EQ(relation.m_teachInfo.m_inputProbability, 1.0);
  EXPECT_EQ(relation.GetSubNet().GetRelation(), &relation);
  EXPECT_TRUE(relation.GetSubNet().IsSubNet());
  // The sub net refers to neurons and links of the main net. If it owned them, they would be
  // deleted twice.
  EXPECT_FALSE(relation.GetSubNet().OwnsElements());
  EXPECT_TRUE(relation.GetSubNet().GetNeurons().empty());
}

TEST_F(RelationTest, CopyTakesTheSettingsButNotTheSubNetArraysOrLessons) {
  BuildSmall();
  CRelation *original = Relate(A, B);
  original->m_comment = "c";
  original->m_teachInfo.m_noise = CRandomizeDefinition(RM_RANDOM, 0.5, 0.25);
  original->m_teachInfo.m_patternProbability = 0.5;
  // The lesson is emptied before its input count changes and then grown to three patterns, so that
  // the zero size and zero input count expected of the copy differ from the original's.
  original->m_teachInfo.m_trainingLesson.SetSize(0);
  original->m_teachInfo.m_trainingLesson.SetInputCount(2);
  original->m_teachInfo.m_trainingLesson.SetSize(3);
  // Relate has already analysed the net and filled the sub net. Without this check the empty sub
  // net of the copy would prove nothing.
  ASSERT_FALSE(original->GetSubNet().GetNeurons().empty());

  CRelation copy(*original);
  // Equality covers the settings but not the sub net, neuron arrays, lessons or use, since those
  // differ here while IsEqual still holds.
  EXPECT_TRUE(copy.IsEqual(*original));
  EXPECT_EQ(copy.m_sourceGroup, A);
  EXPECT_EQ(copy.m_targetGroup, B);
  // The copy points at B and yet is not in use, so a target pointer alone does not make a relation
  // count as used.
  EXPECT_FALSE(copy.IsInUse());
  // The sub net of the copy must refer back to the copy. A pointer taken over from the original
  // would dangle once the original is gone.
  EXPECT_EQ(copy.GetSubNet().GetRelation(), &copy);
  EXPECT_TRUE(copy.GetSubNet().GetNeurons().empty());
  EXPECT_TRUE(copy.GetSourceNeurons().empty());
  EXPECT_EQ(copy.m_teachInfo.m_trainingLesson.GetSize(), 0);
  EXPECT_EQ(copy.m_teachInfo.m_trainingLesson.GetInputCount(), 0u);
}

TEST_F(RelationTest, DisplayTextNamesBothGroupsOrAQuestionMark) {
  BuildSmall();
  // The empty name makes the text fall back to "<Rel.>"; the groups are still named.
  CRelation *relation = Relate(A, B, REL_AUTOENCODER, "");
  EXPECT_EQ(relation->GetDisplayText(), "<Rel.> (A -> B)");
  relation->m_name = "R";
  relation->m_targetGroup = nullptr;
  EXPECT_EQ(relation->GetDisplayText(), "R (A -> ?)");
  relation->m_targetGroup = B; // registered at B: B's list must stay true
  CRelation loose;
  EXPECT_EQ(loose.GetDisplayText(), "<Rel.> (? -> ?)");
}

TEST_F(RelationTest, TypeNamesFollowTheKinds) {
  EXPECT_EQ(CRelation::GetTypeName(0), "AUTOENC. 1:1");
  EXPECT_EQ(CRelation::GetTypeName(1), "NOISY AUTOENC 1:1");
  EXPECT_EQ(CRelation::GetTypeName(2), "LESSON OUTPUTS TRAINING");
  EXPECT_EQ(CRelation::GetTypeName(3), "NOISY LESSON OUTPUTS TRAINING");
  // The names cover types 0 to 3. Values on either side, such as 4 and -1, give "?" instead of an
  // index outside the names.
  EXPECT_EQ(CRelation::GetTypeName(4), "?");
  EXPECT_EQ(CRelation::GetTypeName(-1), "?");
}

//===----------------------------------------------------------------------===//
// Feasibility
//===----------------------------------------------------------------------===//

struct SFeasibilityCase {
  // Shown through SCOPED_TRACE when a case fails.
  const char *label;
  std::vector<CPoint> sources;
  std::vector<CPoint> targets;
  /// Makes (and may spoil) the relation under test.
  std::function<CRelation *(CRelationNet &)> make;
  bool feasible;
  // The value CheckFeasibility must leave in its warnings argument. A relation can be feasible and
  // still carry warnings, as the layout cases show.
  bool warnings;
  // Either the whole report, beginning with "Relation ", or just the part after the common prefix.
  const char *report;
};

TEST(RelationFeasibilityTest, ReportsFollowTheFirstFailingTest) {
  const char *const kPrefix = "Relation <R> of type <AUTOENC. 1:1>";
  auto plain = [](CRelationNet &t) { return t.Relate(t.A, t.B); };
  // The rows go from missing groups to neuron counts to layouts. Grids of 3x2 and 2x3 both hold
  // six neurons, so they pass the count test and only draw a warning. Three neurons spread over
  // two columns and two rows do not fill 2 * 2 places and are reported as NON-RECT. Rows are told
  // apart with a tolerance: y 100 and 111 count as one row, y 1000 and 1012 as two.
  const SFeasibilityCase cases[] = {
      {"feasible", Grid(2, 1, 100), Grid(2, 1, 1000), plain, true, false,
       "Relation <R> of type <AUTOENC. 1:1>from <A> to <B> is feasible."},
      {"unnamed", Grid(2, 1, 100), Grid(2, 1, 1000),
       [](CRelationNet &t) { return t.Relate(t.A, t.B, REL_AUTOENCODER, ""); },
       true, false, "Relation <unnamed> of type <AUTOENC. 1:1>from <A> to <B> is feasible."},
      {"no target", Grid(2, 1, 100), Grid(2, 1, 1000),
       [](CRelationNet &t) {
         CRelation *r = t.Relate(t.A, t.B);
         // Unregistered while the relation still names its target; once the pointer is null, B
         // must not list the relation any more.
         t.B->RemoveIncomingRelation(r);
         r->m_targetGroup = nullptr;
         return r;
       },
       false, false, "from <A> to <?> is not feasible:\r\nTarget group not found: Deleted?"},
      {"not registered", Grid(2, 1, 100), Grid(2, 1, 1000),
       [](CRelationNet &t) {
         CRelation *r = t.Relate(t.A, t.B);
         // The pointer to B stays, so the check gets past "Target group not found" and fails on
         // the missing registration.
         t.B->RemoveIncomingRelation(r);
         return r;
       },
       false, false,
       "from <A> to <B> is not feasible:\r\nRelation not connected to target group. Target "
       "group deleted?"},
      {"no source", Grid(2, 1, 100), Grid(2, 1, 1000),
       [](CRelationNet &t) {
         CRelation *r = t.Relate(t.A, t.B);
         // The target side is left intact; otherwise one of the two target tests would fail first
         // and hide this message.
         r->m_sourceGroup = nullptr;
         return r;
       },
       false, false,
       "from <?> to <B> is not feasible:\r\nInternal software error: Relation not connected to "
       "source group."},
      {"counts 4 and 5", Grid(4, 1, 100), Grid(5, 1, 1000), plain, false, false,
       "from <A> to <B> is not feasible:\r\nNeuron count in source group (4) does not match "
       "neuron count in target group (5)."},
      {"layouts 3/2 and 2/3", Grid(3, 2, 100), Grid(2, 3, 1000), plain, true, true,
       "from <A> to <B> is feasible but warnings apply:\r\nSource and destination group have "
       "different X/Y layouts:\r\nSource Format (RECT X/Y) = 3/2\r\nDestination Format (RECT "
       "X/Y) = 2/3"},
      {"y 11 apart is one row, 12 apart two",
       {CPoint(100, 100), CPoint(150, 111)}, {CPoint(100, 1000), CPoint(150, 1012)}, plain, true,
       true,
       "from <A> to <B> is feasible but warnings apply:\r\nSource and destination group have "
       "different X/Y layouts:\r\nSource Format (RECT X/Y) = 2/1\r\nDestination Format (RECT "
       "X/Y) = 1/2"},
      {"non-rectangular source",
       {CPoint(100, 100), CPoint(150, 100), CPoint(100, 150)}, Grid(3, 1, 1000), plain, true, true,
       "from <A> to <B> is feasible but warnings apply:\r\nSource and destination group have "
       "different X/Y layouts:\r\nSource Format(NON-RECT X/Y) = 2/2\r\nDestination Format (RECT "
       "X/Y) = 3/1"},
  };
  for (const SFeasibilityCase &c : cases) {
    SCOPED_TRACE(c.label);
    // A new net for each case, since make may leave the relation and its groups in a state that
    // the next case must not see.
    CRelationNet t;
    t.Build(c.sources, c.targets);
    CRelation *relation = c.make(t);
    // Starts as true so that the cases expecting false also prove that CheckFeasibility writes the
    // flag, even when it returns false.
    bool warnings = true;
    std::string report;
    EXPECT_EQ(relation->CheckFeasibility(t.m_net, warnings, report), c.feasible);
    EXPECT_EQ(warnings, c.warnings);
    // Reports that do not start with "Relation " follow the common prefix.
    const std::string expected = c.report;
    // With start position 0, rfind can match at index 0 alone, which makes it a test for a leading
    // "Relation ".
    EXPECT_EQ(report, expected.rfind("Relation ", 0) == 0 ? expected : kPrefix + expected);
  }
}

TEST_F(RelationTest, LessonOutputsIntoInputNeuronsIsNotFeasible) {
  BuildSmall();
  // Runs backwards, from hidden group B into input group A. Both hold two neurons, so differing
  // counts cannot be the reason for the refusal.
  CRelation *relation = Relate(B, A, REL_LESSON_OUTPUTS);
  bool warnings = true;
  std::string report;
  EXPECT_FALSE(relation->CheckFeasibility(m_net, warnings, report));
  EXPECT_EQ(report, "Relation <R> of type <LESSON OUTPUTS TRAINING>from <B> to <A> is not "
                    "feasible:\r\nTarget group contains input neurons.");
}

TEST_F(RelationTest, SourcesAfterTargetsAreReportedFromThePathSearch) {
  BuildSmall();
  // C feeds nothing in B; the links run from B to C. The groups hold one and two neurons, yet the
  // report is about layers, because this type does not need equal counts.
  CRelation *relation = Relate(C, B, REL_LESSON_OUTPUTS);
  bool warnings = true;
  std::string report;
  EXPECT_FALSE(relation->CheckFeasibility(m_net, warnings, report));
  EXPECT_FALSE(warnings);
  // The text of the path search follows the usual "not feasible:" heading after two further line
  // breaks, so the whole string has to match, blank lines included.
  EXPECT_EQ(report, "Relation <R> of type <LESSON OUTPUTS TRAINING>from <C> to <B> is not "
                    "feasible:\r\n\r\n\r\nSource neurons found which are in a higher layer than "
                    "target neurons.");
}

TEST_F(RelationTest, UnknownTypeIsCheckedLikeAnAutoEncoder) {
  Build(Grid(2, 1, 100), Grid(3, 1, 1000));
  // Type 7 has no name and prints as "?". It still gets the comparison of neuron counts, 2 against
  // 3, that a lesson outputs relation goes without.
  CRelation *relation = Relate(A, B, 7);
  bool warnings = false;
  std::string report;
  EXPECT_FALSE(relation->CheckFeasibility(m_net, warnings, report));
  EXPECT_EQ(report, "Relation <R> of type <?>from <A> to <B> is not feasible:\r\nNeuron count in "
                    "source group (2) does not match neuron count in target group (3).");
}

TEST_F(RelationTest, FeasibleCheckFillsTheArraysInGridOrderAndTheSubNet) {
  // Targets listed right to left: the grid order puts them left to right.
  Build(Grid(2, 1, 100), {CPoint(150, 1000), CPoint(100, 1000)});
  // m_hidden[0] sits at x = 150 and m_hidden[1] at x = 100, so order of creation and order of
  // position disagree.
  CRelation *relation = Relate(A, B);
  bool warnings = false;
  std::string report;
  ASSERT_TRUE(relation->CheckFeasibility(m_net, warnings, report)) << report;
  EXPECT_EQ(relation->GetSourceNeurons(), m_inputs);
  // Sorted by position, m_hidden[1] comes first. Source and target neurons are paired by index, so
  // this order decides which hidden neuron is trained to reproduce which input.
  EXPECT_EQ(relation->GetTargetNeurons(), (std::vector<CNeuron *>{m_hidden[1], m_hidden[0]}));
  CSubNet &subNet = relation->GetSubNet();
  EXPECT_TRUE(subNet.IsStructureValid());
  // Two inputs and two hidden neurons. The output neuron lies behind the target group and stays
  // outside.
  EXPECT_EQ(subNet.GetNeurons().size(), 4u);
  EXPECT_FALSE(Lists<CNeuron>(subNet.GetNeurons(), m_output));
  EXPECT_EQ(subNet.GetInputLayer().GetCount(), 2u);
  EXPECT_EQ(subNet.GetOutputLayer().GetCount(), 2u);
}

TEST_F(RelationTest, CheckAnalysesANetWhoseStructureIsNotValid) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  // Relate has just analysed the net, so its structure must be invalidated on purpose to reach the
  // case under test.
  m_net.ResetStructure(false, true);
  ASSERT_FALSE(m_net.IsStructureValid());
  bool warnings = false;
  std::string report;
  EXPECT_TRUE(relation->CheckFeasibility(m_net, warnings, report)) << report;
  // The check repairs the main net as a side effect: a caller need not analyse first, but must
  // expect the layers to be rebuilt.
  EXPECT_TRUE(m_net.IsStructureValid());
}

//===----------------------------------------------------------------------===//
// Lessons for pre-training
//===----------------------------------------------------------------------===//

/// A lesson of \p inputs inputs and \p outputs outputs whose pattern p holds
/// input i = 0.1 * (p + 1) * (i + 1) and output j = -0.2 * (p + 1) - j.
void FillLesson(CLesson &lesson, size_t inputs, size_t outputs, int64_t patterns, int mode) {
  // The counts are set before SetSize creates the patterns, so each pattern has room for the
  // values written below. For two inputs and one output, pattern 1 holds inputs 0.2 and 0.4 and
  // output -0.4.
  lesson.SetSyncMode(mode);
  lesson.SetInputCount(inputs);
  lesson.SetOutputCount(outputs);
  lesson.SetSize(patterns);
  for (int64_t p = 0; p < patterns; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    for (size_t i = 0; i < inputs; ++i)
      pattern->SetInput(int64_t(i), 0.1 * double(p + 1) * double(i + 1));
    for (size_t j = 0; j < outputs; ++j)
      pattern->SetOutput(int64_t(j), -0.2 * double(p + 1) - double(j));
  }
}

TEST_F(RelationTest, AutoEncoderLessonOfInputNeuronsCopiesThePatternInputs) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  CLesson source;
  // Synchronised by order, so the lesson needs no names that match the neurons "I1" and "I2".
  FillLesson(source, 2, 1, 3, LSM_BY_ORDER);
  CLesson &target = relation->m_teachInfo.m_trainingLesson;
  std::string message;
  ASSERT_TRUE(relation->PrepareAutoEncoderLesson(m_net, source, target, message)) << message;
  EXPECT_EQ(target.GetSize(), 3);
  EXPECT_EQ(target.GetNames().GetInputNames(), (std::vector<std::string>{"I1", "I2"}));
  // The outputs carry the names of the target neurons although their values are copies of the
  // inputs: H1 is to learn what I1 supplies, and H2 what I2 supplies.
  EXPECT_EQ(target.GetNames().GetOutputNames(), (std::vector<std::string>{"H1", "H2"}));
  for (int64_t p = 0; p < 3; ++p) {
    for (int64_t i = 0; i < 2; ++i) {
      // Allows a few units of rounding against the source lesson, while the outputs compared next
      // must equal the stored inputs exactly.
      EXPECT_DOUBLE_EQ(target.GetPattern(p)->GetInput(i), source.GetPattern(p)->GetInput(i));
      EXPECT_EQ(target.GetPattern(p)->GetOutput(i), target.GetPattern(p)->GetInput(i));
    }
  }
  // The net did not think: the hidden neurons were never computed.
  EXPECT_EQ(m_hidden[0]->m_act, 0.0);
}

TEST_F(RelationTest, AutoEncoderLessonOfHiddenNeuronsLetsTheNetThink) {
  // B -> C needs equal counts: one hidden neuron, one output neuron.
  Build(Grid(2, 1, 100), Grid(1, 1, 1000));
  // The source group is hidden, so its values are not in the lesson. They have to be computed by
  // the net for each pattern.
  CRelation *relation = Relate(B, C);
  CLesson source;
  FillLesson(source, 2, 1, 2, LSM_BY_ORDER);
  CLesson target;
  std::string message;
  ASSERT_TRUE(relation->PrepareAutoEncoderLesson(m_net, source, target, message)) << message;
  ASSERT_EQ(target.GetSize(), 2);
  ASSERT_EQ(target.GetInputCount(), 1u);
  std::vector<double> seen;
  for (int64_t p = 0; p < 2; ++p) {
    // What the net computes for the pattern, by the net's own think step.
    source.ApplyPattern(&m_net, p, nullptr);
    // Repeats by hand what the preparation should have done for this pattern, so the stored value
    // is compared with an independent result.
    ASSERT_TRUE(m_net.ThinkStep(nullptr, false));
    EXPECT_DOUBLE_EQ(target.GetPattern(p)->GetInput(0), m_hidden[0]->m_act);
    EXPECT_EQ(target.GetPattern(p)->GetOutput(0), target.GetPattern(p)->GetInput(0));
    seen.push_back(target.GetPattern(p)->GetInput(0));
  }
  // Different patterns must give different activations; equal ones would mean that one result was
  // stored for both.
  EXPECT_NE(seen[0], seen[1]);
}

TEST_F(RelationTest, AutoEncoderLessonOfAnEmptySourceIsEmpty) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  CLesson source;
  FillLesson(source, 2, 1, 0, LSM_BY_ORDER);
  CLesson target;
  // The target starts with four patterns, one input and another sync mode, so a size of zero
  // afterwards shows that old content is discarded.
  FillLesson(target, 1, 1, 4, LSM_BY_NAME);
  std::string message;
  // An empty source is a success, not a failure, so a caller has to look at the size of the lesson
  // as well.
  EXPECT_TRUE(relation->PrepareAutoEncoderLesson(m_net, source, target, message));
  EXPECT_EQ(target.GetSize(), 0);
}

TEST(RelationLessonTest, AutoEncoderLessonFailures) {
  struct SCase {
    const char *label;
    // May be null, and is therefore tested before the call; calling an empty std::function throws.
    std::function<void(CRelationNet &)> extra; // changes made before the check
    std::function<CRelation *(CRelationNet &)> make;
    int sourceMode;
    const char *message;
  };
  // Each row gets one step further than the row before. By name, the input "nowhere" finds no
  // neuron. With H1 feeding H2, the two members of B no longer both end the sub net. From A to C
  // there are two inputs but one output, so the inputs cannot be copied to the outputs.
  const SCase cases[] = {
      {"inputs not synchronised", nullptr,
       [](CRelationNet &t) { return t.Relate(t.A, t.B); },
       LSM_BY_NAME, "Lesson inputs not synchronized with net inputs"},
      {"tail count", [](CRelationNet &t) { t.m_build.Link(t.m_hidden[0], t.m_hidden[1]); },
       [](CRelationNet &t) { return t.Relate(t.A, t.B); },
       LSM_BY_ORDER, "Tail count of sub net does not match sub net's destination group count"},
      {"fewer outputs than inputs", nullptr,
       [](CRelationNet &t) { return t.Relate(t.A, t.C, REL_LESSON_OUTPUTS); },
       LSM_BY_ORDER, "Unable to copy inputs of temporary lesson to its outputs."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.label);
    CRelationNet t;
    t.BuildSmall();
    if (c.extra)
      c.extra(t);
    CRelation *relation = c.make(t);
    t.m_net.AnalyseStructure(nullptr, false);
    CLesson source;
    FillLesson(source, 2, 1, 2, c.sourceMode);
    // Matters to the LSM_BY_NAME row alone. The rows that synchronise by order ignore the unknown
    // name and reach their own failure.
    source.GetNames().SetInputName(0, "nowhere");
    CLesson target;
    std::string message;
    EXPECT_FALSE(relation->PrepareAutoEncoderLesson(t.m_net, source, target, message));
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(RelationTest, LessonOutputsLessonTakesTheSubNetInputsAndTheLessonOutputs) {
  BuildSmall();
  // Two source neurons and one target neuron would not do for an auto-encoder lesson, but here the
  // outputs come from the lesson, so the counts may differ.
  CRelation *relation = Relate(A, C, REL_LESSON_OUTPUTS);
  CLesson source;
  FillLesson(source, 2, 1, 3, LSM_BY_ORDER);
  CLesson &target = relation->m_teachInfo.m_netErrorLesson;
  std::string message;
  ASSERT_TRUE(relation->PrepareLessonOutputsLesson(m_net, source, target, message)) << message;
  ASSERT_EQ(target.GetSize(), 3);
  EXPECT_EQ(target.GetNames().GetInputNames(), (std::vector<std::string>{"I1", "I2"}));
  EXPECT_EQ(target.GetNames().GetOutputNames(), (std::vector<std::string>{"O"}));
  for (int64_t p = 0; p < 3; ++p) {
    EXPECT_DOUBLE_EQ(target.GetPattern(p)->GetInput(0), source.GetPattern(p)->GetInput(0));
    EXPECT_DOUBLE_EQ(target.GetPattern(p)->GetInput(1), source.GetPattern(p)->GetInput(1));
    // The wanted output is the one in the source lesson, -0.2, -0.4 and -0.6 for the three
    // patterns, and not what the net computes at "O".
    EXPECT_EQ(target.GetPattern(p)->GetOutput(0), source.GetPattern(p)->GetOutput(0));
  }
}

TEST_F(RelationTest, LessonOutputsLessonFailures) {
  BuildSmall();
  CRelation *relation = Relate(A, C, REL_LESSON_OUTPUTS);
  std::string message;
  CLesson target;

  // Both input names match, which leaves the output name as the sole cause of the failed
  // synchronisation.
  CLesson unknownOutput;
  FillLesson(unknownOutput, 2, 1, 1, LSM_BY_NAME);
  unknownOutput.GetNames().SetInputName(0, "I1");
  unknownOutput.GetNames().SetInputName(1, "I2");
  unknownOutput.GetNames().SetOutputName(0, "nowhere");
  EXPECT_FALSE(relation->PrepareLessonOutputsLesson(m_net, unknownOutput, target, message));
  EXPECT_EQ(message, "Lesson not synchronized with net");

  // Without outputs there is no name left to mismatch, so synchronisation succeeds and the next
  // test fails: the sub net ends in one neuron, the lesson has no outputs.
  CLesson noOutputs;
  FillLesson(noOutputs, 2, 0, 1, LSM_BY_NAME);
  noOutputs.GetNames().SetInputName(0, "I1");
  noOutputs.GetNames().SetInputName(1, "I2");
  EXPECT_FALSE(relation->PrepareLessonOutputsLesson(m_net, noOutputs, target, message));
  EXPECT_EQ(message, "Tail count of sub net does not match number o outputs of active lesson");
}

//===----------------------------------------------------------------------===//
// Noise
//===----------------------------------------------------------------------===//

class RelationNoiseTest : public RelationTest {
protected:
  // Replaces the fixture's empty SetUp, so tests of this class must not call BuildSmall again.
  void SetUp() override {
    BuildSmall();
    m_relation = Relate(A, B, REL_NOISY_AUTOENCODER);
    // Inside the LOGISTIC range 0..1, as every value below.
    m_inputs[0]->m_act = 0.5;
    m_inputs[1]->m_act = 0.25;
    // Seeded last, so whatever happens while the net is built has no effect on the draws a test
    // sees.
    SetUniformRandomSeeds(12345, 67890);
  }
  CRelation *m_relation = nullptr;
};

TEST_F(RelationNoiseTest, UniformNoiseOfRangeZeroAddsTheCentre) {
  // With range 0 a uniform draw equals its offset, so the results are exact: 0.5 + 0.25 = 0.75 and
  // 0.25 + 0.25 = 0.5. Both probabilities are still 1.0, so no input is passed over.
  m_relation->m_teachInfo.m_noise = CRandomizeDefinition(RM_RANDOM, 0.0, 0.25);
  m_relation->AddNoise();
  EXPECT_DOUBLE_EQ(m_inputs[0]->m_act, 0.75);
  EXPECT_DOUBLE_EQ(m_inputs[1]->m_act, 0.5);
}

TEST_F(RelationNoiseTest, GaussianNoiseChangesEveryInput) {
  // Equal starting values make the last check meaningful: the results can differ only if each
  // input gets its own draw.
  m_inputs[0]->m_act = 0.1;
  m_inputs[1]->m_act = 0.1;
  m_relation->m_teachInfo.m_noise = CRandomizeDefinition(RM_GAUSS, 0.001, 0.5);
  m_relation->AddNoise();
  // 0.1 plus the centre 0.5 is 0.6, and the tolerance of 0.01 is ten times the spread of 0.001.
  EXPECT_NEAR(m_inputs[0]->m_act, 0.6, 0.01);
  EXPECT_NEAR(m_inputs[1]->m_act, 0.6, 0.01);
  EXPECT_NE(m_inputs[0]->m_act, m_inputs[1]->m_act);
}

TEST_F(RelationNoiseTest, NormalisedInputsTakeTheNoiseInTheUserRange) {
  CNeuron *input = m_inputs[0];
  input->m_actFunc = AF_LOGISTIC;
  input->m_useNormalization = true;
  input->m_normRangeLow = 0.0;
  input->m_normRangeHigh = 10.0;
  // Must follow the activation function and range set above, because the conversion depends on
  // them.
  input->m_act = input->NormalizeValue(2.0);
  m_relation->m_teachInfo.m_noise = CRandomizeDefinition(RM_RANDOM, 0.0, 3.0);
  m_relation->AddNoise();
  // The noise is applied in user units: 2.0 + 3.0 = 5.0 on the scale 0 to 10. Added straight to
  // the stored activation, 3.0 would leave the LOGISTIC range. The tolerance covers rounding on
  // the way there and back.
  EXPECT_NEAR(input->DenormalizeValue(input->m_act), 5.0, 1e-9);
}

TEST_F(RelationNoiseTest, ProbabilityZeroChangesNothingAndDrawsNothing) {
  struct SCase {
    const char *label;
    double pattern;
    double input;
  };
  for (const SCase &c : {SCase{"pattern", 0.0, 1.0}, SCase{"input", 1.0, 0.0},
                         SCase{"negative pattern", -1.0, 1.0}}) {
    SCOPED_TRACE(c.label);
    // The case before may have advanced the generator, so each one starts from the same seeds that
    // are compared below.
    SetUniformRandomSeeds(12345, 67890);
    m_relation->m_teachInfo.m_noise = CRandomizeDefinition(RM_RANDOM, 0.0, 0.25);
    m_relation->m_teachInfo.m_patternProbability = c.pattern;
    m_relation->m_teachInfo.m_inputProbability = c.input;
    m_relation->AddNoise();
    EXPECT_EQ(m_inputs[0]->m_act, 0.5);
    EXPECT_EQ(m_inputs[1]->m_act, 0.25);
    SUniformRandomSeeds seeds = GetUniformRandomSeeds();
    // A pattern probability of zero or less must end the call before any draw. For the input case
    // the seeds are left unchecked; there, unchanged activations are what counts.
    if (c.pattern <= 0.0) {
      EXPECT_EQ(seeds.first, 12345);
      EXPECT_EQ(seeds.second, 67890);
    }
  }
}

TEST_F(RelationNoiseTest, EditRandomizationOnlyForTheNoisyKinds) {
  int shown = 0;
  // Stands in for the dialog: it counts its calls, overwrites the three values through references
  // and returns true for OK.
  auto dialog = [&shown](CRandomizeDefinition &noise, double &pattern, double &input) {
    ++shown;
    noise = CRandomizeDefinition(RM_RANDOM, 2.0, 1.0);
    pattern = 0.5;
    input = 0.25;
    return true;
  };
  for (int32_t type : {REL_AUTOENCODER, REL_LESSON_OUTPUTS}) {
    // The same relation is switched from type to type, so the settings must still be untouched
    // when the noisy kinds are tried.
    m_relation->m_type = type;
    m_relation->EditRandomization(dialog);
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(m_relation->m_teachInfo.m_noise.m_method, RM_GAUSS);

  m_relation->m_type = REL_NOISY_LESSON_OUTPUTS;
  m_relation->EditRandomization(
      [&shown](CRandomizeDefinition &, double &pattern, double &) {
        ++shown;
        pattern = 0.0;
        return false; // Cancel
      });
  // The cancelled dialog had already written 0.0 through its reference, so the values it edits
  // must not reach the relation unless it returns true.
  EXPECT_EQ(m_relation->m_teachInfo.m_patternProbability, 1.0);

  m_relation->m_type = REL_NOISY_AUTOENCODER;
  m_relation->EditRandomization(dialog);
  // One call from the cancelled dialog and one from the accepted one.
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(m_relation->m_teachInfo.m_noise.m_method, RM_RANDOM);
  EXPECT_EQ(m_relation->m_teachInfo.m_noise.m_range, 2.0);
  EXPECT_EQ(m_relation->m_teachInfo.m_noise.m_offset, 1.0);
  EXPECT_EQ(m_relation->m_teachInfo.m_patternProbability, 0.5);
  EXPECT_EQ(m_relation->m_teachInfo.m_inputProbability, 0.25);
}

//===----------------------------------------------------------------------===//
// Wiring into the net
//===----------------------------------------------------------------------===//

TEST_F(RelationTest, AnalysisRebuildsTheSubNetOfRelationsInUseOnly) {
  BuildSmall();
  CRelation *used = Relate(A, B);
  CRelation *unused = Relate(A, C, REL_LESSON_OUTPUTS);
  C->RemoveIncomingRelation(unused);
  // Relate has already filled this sub net. It is emptied here so that neurons found after the
  // next analysis could only come from a rebuild.
  unused->ReleaseSubNet();
  m_net.AnalyseStructure(nullptr, false);
  EXPECT_TRUE(used->GetSubNet().IsStructureValid());
  EXPECT_EQ(used->GetSubNet().GetNeurons().size(), 4u);
  EXPECT_TRUE(unused->GetSubNet().GetNeurons().empty());
}

TEST_F(RelationTest, AnalysisResetsTheSubNetOfARelationNoLongerInUse) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  ASSERT_TRUE(relation->GetSubNet().IsStructureValid());
  // Unlike the test before, the sub net is not released, so it goes into the analysis with a
  // structure that was valid until now.
  B->RemoveIncomingRelation(relation);
  m_net.AnalyseStructure(nullptr, false);
  // Its layers were built on the layers the analysis replaced.
  EXPECT_FALSE(relation->GetSubNet().IsStructureValid());
  EXPECT_EQ(relation->GetSubNet().GetHiddenLayerCount(), 0u);
}

TEST_F(RelationTest, ResettingTheNetResetsTheSubNets) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  m_net.AnalyseStructure(nullptr, false);
  ASSERT_TRUE(relation->GetSubNet().IsStructureValid());
  // No element is removed and no relation is touched; the main net alone has to pass the reset on
  // to its sub nets.
  m_net.ResetStructure(false, false);
  EXPECT_FALSE(relation->GetSubNet().IsStructureValid());
}

TEST_F(RelationTest, RemovingANeuronTakesItOutOfTheSubNet) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  m_net.AnalyseStructure(nullptr, false);
  ASSERT_TRUE(Lists<CNeuron>(relation->GetSubNet().GetNeurons(), m_hidden[1]));
  // Copied, because RemoveOutputLink and RemoveInputLink below change the neurons' own lists while
  // this one is being walked. It holds three links: two from the inputs and one to the output.
  std::vector<CLink *> links = m_hidden[1]->m_inputLinks;
  for (CLink *link : m_hidden[1]->m_outputLinks)
    links.push_back(link);
  for (CLink *link : links)
    m_net.RemoveElement(link);
  // links[0] comes from the input side, so it lies between A and B and was part of the sub net.
  // The link to the output neuron would prove nothing.
  EXPECT_FALSE(Lists<CLink>(relation->GetSubNet().GetLinks(), links[0]));
  m_net.RemoveElement(m_hidden[1]);
  EXPECT_FALSE(Lists<CNeuron>(relation->GetSubNet().GetNeurons(), m_hidden[1]));
  // Membership is recorded on both sides. An entry left in m_memberNets would let the neuron refer
  // to a net that no longer lists it.
  EXPECT_FALSE(Lists<CNeuronNet>(m_hidden[1]->m_memberNets, &relation->GetSubNet()));
  // The detached elements are the caller's.
  B->m_members.erase(std::remove(B->m_members.begin(), B->m_members.end(), m_hidden[1]),
                     B->m_members.end());
  m_hidden[1]->SetOwnerGroup(nullptr);
  for (CLink *link : links) {
    // Both ends are unhooked before the link is deleted, since the neurons at the other ends live
    // on and would keep a dangling pointer. The neuron itself goes last, as these calls still
    // reach it through the link.
    link->m_sourceNeuron->RemoveOutputLink(link);
    link->m_targetNeuron->RemoveInputLink(link);
    delete link;
  }
  delete m_hidden[1];
}

TEST_F(RelationTest, RemovingTheSourceGroupEmptiesItsRelationsSubNets) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  m_net.AnalyseStructure(nullptr, false);
  ASSERT_FALSE(relation->GetSubNet().GetNeurons().empty());
  // Takes the group out of the net without deleting it, so the relation it holds can still be
  // examined and A can be added back below.
  m_net.RemoveElement(A);
  EXPECT_TRUE(relation->GetSubNet().GetNeurons().empty());
  EXPECT_TRUE(relation->GetSourceNeurons().empty());
  for (CNeuron *input : m_inputs)
    EXPECT_FALSE(Lists<CNeuronNet>(input->m_memberNets, &relation->GetSubNet()));
  // Back in the net, the next analysis fills it again.
  m_net.AddElement(A, true);
  m_net.AnalyseStructure(nullptr, false);
  // Two inputs and two hidden neurons again: the relation kept its groups and registration, and
  // only the content of its sub net was lost.
  EXPECT_EQ(relation->GetSubNet().GetNeurons().size(), 4u);
}

TEST_F(RelationTest, DestroyingTheTargetGroupClearsTheRelationsReference) {
  BuildSmall();
  CRelation *relation = Relate(A, B);
  // Has to come before the delete, or the net would be left with a pointer to a destroyed group.
  m_net.RemoveElement(B);
  // The hidden neurons outlive B, so they must drop their pointer to it, and B's member list is
  // cleared to match.
  for (CNeuron *hidden : m_hidden)
    hidden->SetOwnerGroup(nullptr);
  B->m_members.clear();
  delete B;
  // The relation is held by A and survives. Destroying B must clear the pointer in it, or the
  // display text and the check below would read freed memory.
  EXPECT_EQ(relation->m_targetGroup, nullptr);
  EXPECT_FALSE(relation->IsInUse());
  EXPECT_EQ(relation->GetDisplayText(), "R (A -> ?)");
  bool warnings = false;
  std::string report;
  EXPECT_FALSE(relation->CheckFeasibility(m_net, warnings, report));
  EXPECT_EQ(report, "Relation <R> of type <AUTOENC. 1:1>from <A> to <?> is not "
                    "feasible:\r\nTarget group not found: Deleted?");
}

TEST_F(RelationTest, DestroyingARegisteredRelationUnregistersIt) {
  BuildSmall();
  // Built by hand instead of through Relate, so that no group holds the relation and the
  // unique_ptr can destroy it.
  auto relation = std::make_unique<CRelation>();
  relation->m_targetGroup = B;
  relation->m_targetGroupID = B->m_id;
  ASSERT_TRUE(B->AddIncomingRelation(relation.get()));
  // B is still alive here. The destructor has to take the relation out of B's list, which would
  // otherwise keep a pointer to freed memory for the next analysis to follow.
  relation.reset();
  EXPECT_TRUE(B->GetIncomingRelations().empty());
}

} // namespace
