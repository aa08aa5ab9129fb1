//===- CascadeCorrelationTeacherTest.cpp - Teachers that grow the net ----===//
//
// The two cascade-correlation teachers: their answers, records and clones,
// the run state, the phase switch, the creation, wiring, training and
// installation of candidates through the teach recording, the end of a run
// by the candidate limit, and the RPROP variant growing a net that learns
// XOR. Lesson runs are driven as the teach run drives them (lesson pass,
// batch step, OnLessonRunDone, then the net error of the pass).
//
//===----------------------------------------------------------------------===//

#include "core/SubNet.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "platform/Archive.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"
#include "tests/training/GradientNets.h"
#include "tests/training/RelationNets.h"
#include "tests/training/TeacherRecordBytes.h"
#include "training/BackPropTeacher.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/NetErrorFunction.h"
#include "training/RPropTeacher.h"
#include "training/TeachRecording.h"
#include "training/TeacherTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using MakeTeacher = std::function<std::unique_ptr<CCascadeCorrelationBase>()>;

std::unique_ptr<CCascadeCorrelationBase> MakeRProp() {
  return std::make_unique<CCascadeCorrelationRPropTeacher>();
}
std::unique_ptr<CCascadeCorrelationBase> MakeBP() {
  return std::make_unique<CCascadeCorrelationTeacher>();
}

/// Both variants, for tests that hold for each.
struct SVariant {
  // The name is more than a trace label: SwitchesAfterTeStableRuns compares it with "RPROP" to
  // choose the expected m_calcOutputDeltas, so renaming an entry changes what that test expects.
  const char *name;
  // Makes a new teacher on each call, so no setting or run state passes from one variant or test
  // to the next.
  MakeTeacher make;
};
const SVariant kVariants[] = {{"RPROP", MakeRProp}, {"BP", MakeBP}};

/// One lesson run as the teach run makes it: the pass, the batch step,
/// OnLessonRunDone (which reads the net error of the previous run), then
/// the net error of this run (training lesson = net-error lesson). \returns
/// the first nonzero code.
int LessonRun(CTeacher &teacher) {
  // A failed lesson pass returns at once: no batch step is made, OnLessonRunDone is not called and
  // the net keeps the error of the run before.
  int code = teacher.TeachLesson();
  if (code != TR_OK)
    return code;
  // The batch step comes after the whole pass, because it applies the changes summed over all
  // patterns. A teacher with m_batch off skips it.
  if (teacher.m_batch)
    teacher.ApplyBatchChanges();
  // The code is kept, not returned at once, so the net error is still brought up to date when the
  // teacher asks to end the run. An error from the evaluation below takes precedence over it.
  code = teacher.OnLessonRunDone(1);
  const int evaluated = teacher.EvaluateTrainingLesson();
  if (evaluated != TR_OK)
    return evaluated;
  CNeuronNet &net = *teacher.m_net;
  // The start value is negative on purpose: the growth tests accept an error only from 0 upwards,
  // so a value left at -1 is never taken for a reached target.
  double error = -1.0;
  GetNetErrorFunction().CalculateNetError(net.m_trainErrorSum, uint32_t(net.m_trainErrorCount),
                                          error);
  // This is the value the next call of OnLessonRunDone reads, so the phase switch lags one lesson
  // run behind the weights.
  net.SetNetError(error);
  return code;
}

/// A net of \p sizes with the XOR patterns (2 inputs, 1 output) or, for
/// other sizes, patterns of zeros; the teacher attached and prepared.
struct SCascadeSetup {
  // Settings that size the run, such as m_candidateCount, must be set on the teacher before this
  // constructor, since it already calls ResetNeuronTemporaries. The teacher is only borrowed; the
  // caller keeps it alive.
  SCascadeSetup(CCascadeCorrelationBase &teacher, const std::vector<int> &sizes, uint32_t seed = 7)
      : net(sizes, AF_LOGISTIC, seed) {
    const std::vector<double> zeros(size_t(sizes.back()), 0.0);
    // Bit 0 of p feeds the first input and bit 1 the second, and the first target is their XOR: p
    // = 2 gives inputs 0, 1 and target 1, while p = 3 gives 1, 1 and target 0. Further inputs and
    // outputs stay 0.
    for (int p = 0; p < 4; ++p) {
      std::vector<double> inputs(size_t(sizes.front()), 0.0);
      inputs[0] = double(p & 1);
      if (inputs.size() > 1)
        inputs[1] = double((p >> 1) & 1);
      std::vector<double> targets = zeros;
      targets[0] = double((p & 1) ^ ((p >> 1) & 1));
      net.AddPattern(inputs, targets);
    }
    // The order matters: the teacher needs its net first, PrepareTeaching then clears the run
    // state and drops the slots, and ResetNeuronTemporaries sizes them anew from the net's outputs
    // and the candidate count.
    net.Attach(teacher);
    teacher.PrepareTeaching();
    teacher.ResetNeuronTemporaries();
  }
  CLayeredNet net;
};

/// Drives \p teacher with a constant net error until it enters the
/// candidate phase (at most \p limit calls). \returns whether it did.
bool ReachCandidatePhase(CCascadeCorrelationBase &teacher, int limit = 100) {
  // No lesson is taught here, so the weights stay as they are. The first call sets the reference
  // error and the later ones count as stable, so a stable time of 1 takes two calls and a stable
  // time of 3 takes four. The default of 300 would not be reached within the limit of 100, which
  // is why the tests lower it.
  for (int i = 0; i < limit && teacher.m_outputPhase; ++i) {
    teacher.m_net->SetNetError(0.25);
    // An unexpected code is reported but does not stop the loop; the limit does, and the caller
    // then sees false.
    EXPECT_EQ(teacher.OnLessonRunDone(1), TR_OK);
  }
  return !teacher.m_outputPhase;
}

/// A teach recording that logs the calls and changes the net directly.
class CLoggingRecording : public ITeachRecording {
public:
  // The net given here is the one that is changed. For a teacher that trains a sub-net it must be
  // the document net that holds the sub-net.
  explicit CLoggingRecording(CNeuronNet &net) : m_direct(net) {}
  CNeuronNet *GetDocumentNet() override { return m_direct.GetDocumentNet(); }
  void TeachAddNeurons(const std::vector<CNeuron *> &n) override {
    // The line is logged before the call is passed on and holds only the count, so a test can
    // compare the order and the size of the changes without knowing any neuron.
    m_log.push_back("add neurons " + std::to_string(n.size()));
    m_direct.TeachAddNeurons(n);
  }
  void TeachAddLinks(const std::vector<CLink *> &l) override {
    m_log.push_back("add links " + std::to_string(l.size()));
    m_direct.TeachAddLinks(l);
  }
  void TeachRemoveNeurons(const std::vector<CNeuron *> &n) override {
    m_log.push_back("remove neurons " + std::to_string(n.size()));
    m_direct.TeachRemoveNeurons(n);
  }
  void TeachRemoveLinks(const std::vector<CLink *> &l) override {
    m_log.push_back("remove links " + std::to_string(l.size()));
    m_direct.TeachRemoveLinks(l);
  }
  // One entry for each call, in call order. A batch of eight neurons is a single entry, which lets
  // the tests see that changes are made in one step.
  std::vector<std::string> m_log;

private:
  CDirectTeachRecording m_direct;
};

/// Installs a recording for the scope of a test.
class CRecordingScope {
public:
  // SetTeachRecording hands back the recording that was active, which is kept for the destructor.
  // Null is allowed and means that no recording is installed.
  explicit CRecordingScope(ITeachRecording *recording)
      : m_before(SetTeachRecording(recording)) {}
  // Runs on every way out of a test, also when an ASSERT returns early. Declare the scope after
  // its recording: locals are destroyed in reverse order, so the global pointer is put back before
  // the recording dies.
  ~CRecordingScope() { SetTeachRecording(m_before); }

private:
  ITeachRecording *m_before;
};

// Compares addresses only and never reads through n, so the question can also be asked about a
// neuron that the net may have let go.
bool InNet(const CNeuronNet &net, const CNeuron *n) {
  const auto &all = net.GetNeurons();
  return std::find(all.begin(), all.end(), n) != all.end();
}

//===----------------------------------------------------------------------===//
// Answers, defaults and clones
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationTypes, AnswerAsTheirTablesSay) {
  struct SRow {
    MakeTeacher make;
    int type;
    const char *className, *typeName, *name;
    // One flag serves two checks, because the teacher that can learn online is also the one that
    // uses the learning rate: BP does both, RPROP neither.
    bool online;
    int family;
  };
  const SRow rows[] = {
      {MakeBP, 5, "CCascadeCorrelationTeacher", "Cascade Correlation BP (Full loopback support)",
       "Cascade Correlation BP", true, 0},
      {MakeRProp, 6, "CCascadeCorrelationRPropTeacher",
       "Cascade Correlation RPROP (Full loopback support)", "Cascade Correlation RPROP", false, 2},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.className);
    std::unique_ptr<CCascadeCorrelationBase> t = row.make();
    EXPECT_STREQ(t->GetRuntimeClass()->m_className, row.className);
    // The schema is the number 8 combined with the flag that lets records of other schemas be
    // read, which the record tests below rely on.
    EXPECT_EQ(t->GetRuntimeClass()->m_schema, VERSIONABLE_SCHEMA | 8u);
    // Looking the class up by name must lead to the same class object the instance reports, as
    // loading finds the class by the name in the record.
    EXPECT_EQ(CRuntimeClass::FromName(row.className), t->GetRuntimeClass());
    EXPECT_TRUE(t->IsKindOf(KV_RUNTIME_CLASS(CBPTeacher)));
    EXPECT_EQ(t->GetTypeName(), row.typeName);
    // The static lookup by type number and the virtual call on an instance must give the same
    // text.
    EXPECT_EQ(CTeacher::GetTypeDisplayName(row.type), row.typeName);
    EXPECT_EQ(t->m_name, row.name);
    EXPECT_EQ(t->m_targetNetError, 0.05);
    EXPECT_TRUE(t->m_batch);
    EXPECT_EQ(t->m_learnRate, 0.05);
    EXPECT_TRUE(t->HasExtendedProperties());
    EXPECT_TRUE(t->IsSupervised());
    EXPECT_TRUE(t->SupportsContinuousMode());
    EXPECT_TRUE(t->SupportsMultithreading());
    EXPECT_EQ(t->SupportsOnlineLearning(), row.online);
    EXPECT_EQ(t->UsesLearnRate(), row.online);
    EXPECT_FALSE(t->SupportsLessonBasedMT());
    EXPECT_FALSE(t->NeedsNetErrorEachRepetition());
    EXPECT_EQ(t->GetAlgorithmFamily(), row.family);
    EXPECT_EQ(t->GetErrorGraphKind(), 1);
    // There has been no candidate run yet, so the best correlation is still at its start value.
    EXPECT_EQ(t->GetBestCandidateCorrelation(), 0.0);
    EXPECT_TRUE(t->m_outputPhase);
    EXPECT_EQ(t->m_candidateCount, 8);
    EXPECT_EQ(t->m_errorStableTime, 300);
    EXPECT_EQ(t->m_errorStableTolerance, 5.0);
    EXPECT_EQ(t->m_corrStableTime, 300);
    EXPECT_EQ(t->m_corrStableTolerance, 5.0);
    EXPECT_EQ(t->m_maxCandidates, 10);
    EXPECT_EQ(t->m_candidateActFunc, AF_LOGISTIC);
    EXPECT_FALSE(t->m_candidateSelfLinks);
    EXPECT_EQ(t->m_candidateLearnRatePercent, 100.0);
  }
  CCascadeCorrelationRPropTeacher rprop;
  // The values are, in order, start step, smallest step, largest step, growth factor and shrink
  // factor. The start step 0.01 is the one that new links and neurons show in the tests below.
  ExpectSameRPropParams(rprop.m_params, {0.01, 0.00001, 1.0, 1.2, 0.5});
  CCascadeCorrelationTeacher bp;
  EXPECT_EQ(bp.m_lastChangeFactor, 0.5);
  EXPECT_EQ(bp.m_prevChangeFactor, 0.3);
}

TEST(CascadeCorrelationTypes, TheFactoryMakesBoth) {
  std::unique_ptr<CTeacher> bp = CreateTeacherOfType(5);
  std::unique_ptr<CTeacher> rprop = CreateTeacherOfType(6);
  // The cast gives null both for a missing object and for one of another class, so a single check
  // covers both.
  EXPECT_NE(dynamic_cast<CCascadeCorrelationTeacher *>(bp.get()), nullptr);
  EXPECT_NE(dynamic_cast<CCascadeCorrelationRPropTeacher *>(rprop.get()), nullptr);
}

TEST(CascadeCorrelationClone, CopiesSettingsPhaseAndParametersButNoRunState) {
  CCascadeCorrelationRPropTeacher rprop;
  rprop.m_name = "grow";
  // Set by hand, without any candidates, to show that the phase is copied as a plain setting.
  rprop.m_outputPhase = false;
  // Each value from here on differs from its default, for example 3 instead of 8 candidates, so a
  // field that was not copied would show. The error and correlation values differ from each other
  // too, so a mix-up of the pairs would show as well.
  rprop.m_candidateCount = 3;
  rprop.m_errorStableTime = 11;
  rprop.m_errorStableTolerance = 1.5;
  rprop.m_corrStableTime = 12;
  rprop.m_corrStableTolerance = 2.5;
  rprop.m_maxCandidates = 4;
  rprop.m_candidateActFunc = AF_TAN_H;
  rprop.m_candidateSelfLinks = true;
  rprop.m_candidateLearnRatePercent = 50.0;
  rprop.m_params.etaPlus = 1.5;
  std::unique_ptr<CTeacher> clone = rprop.Clone();
  auto *r = dynamic_cast<CCascadeCorrelationRPropTeacher *>(clone.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_name, "grow");
  EXPECT_FALSE(r->m_outputPhase);
  EXPECT_EQ(r->m_candidateCount, 3);
  EXPECT_EQ(r->m_errorStableTime, 11);
  EXPECT_EQ(r->m_errorStableTolerance, 1.5);
  EXPECT_EQ(r->m_corrStableTime, 12);
  EXPECT_EQ(r->m_corrStableTolerance, 2.5);
  EXPECT_EQ(r->m_maxCandidates, 4);
  EXPECT_EQ(r->m_candidateActFunc, AF_TAN_H);
  EXPECT_TRUE(r->m_candidateSelfLinks);
  EXPECT_EQ(r->m_candidateLearnRatePercent, 50.0);
  EXPECT_EQ(r->m_params.etaPlus, 1.5);
  EXPECT_TRUE(r->GetCandidates().empty());
  // Slots come from ResetNeuronTemporaries, so a clone has none until a run prepares it.
  EXPECT_EQ(r->GetCandidateSlotCount(), 0u);

  CCascadeCorrelationTeacher bp;
  bp.m_lastChangeFactor = 0.11;
  bp.m_prevChangeFactor = 0.22;
  // The assignment destroys the RPROP clone, so r must not be used from here on.
  clone = bp.Clone();
  auto *b = dynamic_cast<CCascadeCorrelationTeacher *>(clone.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_lastChangeFactor, 0.11);
  EXPECT_EQ(b->m_prevChangeFactor, 0.22);
}

//===----------------------------------------------------------------------===//
// Records
//===----------------------------------------------------------------------===//

/// The common teacher record of \p schema of the teachers SetCascade set.
ByteBuilder CommonRecord(const std::string &className, unsigned schema) {
  // The name "cc" has to match the one SetCascade passes to SetCommonTeacherValues, or the
  // expected bytes differ from the stored ones.
  return CommonTeacherRecord(className, schema, "cc");
}

/// The cascade fields as SetCascade sets them, numbers as floats unless 8.
void AppendCascade(ByteBuilder &b, unsigned schema) {
  // Only schema 8 holds doubles. Schema 9 is treated like the older ones, so the test is for
  // equality and not for "8 or more".
  const bool asFloat = schema != 8;
  // The order is candidate count, error time and tolerance, correlation time and tolerance,
  // candidate limit, activation function, self links and, on the next line, the learning rate
  // percentage. The widths differ: the candidate count takes one byte but the limit two, which is
  // why the limit is 300, a value that one byte cannot hold.
  b.U8(5).I32(17).Real(2.5, asFloat).I32(19).Real(0.1, asFloat).U16(300).U8(AF_TAN_H).U8(1);
  b.Real(0.3, asFloat);
}

// Must stay in step with AppendCascade, which writes the same values as literals. 0.1 and 0.3 have
// no exact binary form, so a number stored in the wrong width comes back changed; 2.5 is exact in
// both widths and would not show it.
void SetCascade(CCascadeCorrelationBase &t) {
  SetCommonTeacherValues(t, "cc");
  t.m_candidateCount = 5;
  t.m_errorStableTime = 17;
  t.m_errorStableTolerance = 2.5;
  t.m_corrStableTime = 19;
  t.m_corrStableTolerance = 0.1;
  t.m_maxCandidates = 300;
  t.m_candidateActFunc = AF_TAN_H;
  t.m_candidateSelfLinks = true;
  t.m_candidateLearnRatePercent = 0.3;
}

TEST(CascadeCorrelationRecord, Schema8RoundTripsByteForByte) {
  CCascadeCorrelationRPropTeacher rprop;
  SetCascade(rprop);
  rprop.m_params = {0.02, 1e-6, 2.0, 1.3, 0.4};
  ByteBuilder expected = CommonRecord("CCascadeCorrelationRPropTeacher", 8);
  // The algorithm's own parameters stand between the common teacher fields and the cascade fields;
  // swapping the two calls would give another record.
  AppendRPropParams(expected, rprop.m_params);
  AppendCascade(expected, 8);
  const std::vector<uint8_t> bytes = StoreObject(rprop);
  EXPECT_EQ(bytes, expected.Get());
  auto loadedR = LoadObject<CCascadeCorrelationRPropTeacher>(bytes);
  ASSERT_NE(loadedR, nullptr);
  // Storing the loaded teacher again compares every stored field at once, so the two direct checks
  // that follow are only samples.
  EXPECT_EQ(StoreObject(*loadedR), bytes);
  EXPECT_EQ(loadedR->m_corrStableTolerance, 0.1);
  EXPECT_TRUE(loadedR->m_candidateSelfLinks);
  // Cutting the record short at any point has to end in an exception, never in a teacher that is
  // only partly filled.
  ExpectEveryTruncationThrows(bytes, [](const std::vector<uint8_t> &cut) {
    LoadObject<CCascadeCorrelationRPropTeacher>(cut);
  });

  CCascadeCorrelationTeacher bp;
  SetCascade(bp);
  bp.m_lastChangeFactor = 0.1;
  bp.m_prevChangeFactor = 0.7;
  expected = CommonRecord("CCascadeCorrelationTeacher", 8);
  // In schema 8 the two momentum factors are doubles; the test of the other schemas writes the
  // same pair as floats.
  expected.F64(0.1).F64(0.7);
  AppendCascade(expected, 8);
  const std::vector<uint8_t> bpBytes = StoreObject(bp);
  EXPECT_EQ(bpBytes, expected.Get());
  auto loadedB = LoadObject<CCascadeCorrelationTeacher>(bpBytes);
  ASSERT_NE(loadedB, nullptr);
  EXPECT_EQ(StoreObject(*loadedB), bpBytes);
  ExpectEveryTruncationThrows(bpBytes, [](const std::vector<uint8_t> &cut) {
    LoadObject<CCascadeCorrelationTeacher>(cut);
  });
}

TEST(CascadeCorrelationRecord, OlderSchemasHoldFloatsButRPropDoubles) {
  // The list holds schemas below 8 and one above it, because both sides are read in the float
  // layout.
  for (unsigned schema : {1u, 3u, 7u, 9u}) {
    SCOPED_TRACE(schema);
    ByteBuilder r = CommonRecord("CCascadeCorrelationRPropTeacher", schema);
    // These parameters are doubles in every schema, so 1e-6 and 0.4 must come back exactly, unlike
    // the cascade numbers that follow them.
    AppendRPropParams(r, {0.02, 1e-6, 2.0, 1.3, 0.4});
    AppendCascade(r, schema);
    auto rprop = LoadObject<CCascadeCorrelationRPropTeacher>(r.Get());
    ASSERT_NE(rprop, nullptr);
    EXPECT_EQ(rprop->m_params.minStep, 1e-6);
    EXPECT_EQ(rprop->m_params.etaMinus, 0.4);
    EXPECT_EQ(rprop->m_learnRate, double(0.25f));
    EXPECT_EQ(rprop->m_candidateCount, 5);
    EXPECT_EQ(rprop->m_errorStableTime, 17);
    EXPECT_EQ(rprop->m_errorStableTolerance, 2.5);
    EXPECT_EQ(rprop->m_corrStableTime, 19);
    // The float nearest to 0.1 is about 0.1000000015 as a double, so this holds only if the
    // four-byte value was read and widened without rounding back to 0.1.
    EXPECT_EQ(rprop->m_corrStableTolerance, double(0.1f));
    EXPECT_EQ(rprop->m_maxCandidates, 300);
    EXPECT_EQ(rprop->m_candidateActFunc, AF_TAN_H);
    EXPECT_TRUE(rprop->m_candidateSelfLinks);
    EXPECT_EQ(rprop->m_candidateLearnRatePercent, double(0.3f));

    ByteBuilder b = CommonRecord("CCascadeCorrelationTeacher", schema);
    b.F32(0.1f).F32(0.7f);
    AppendCascade(b, schema);
    auto bp = LoadObject<CCascadeCorrelationTeacher>(b.Get());
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->m_lastChangeFactor, double(0.1f));
    EXPECT_EQ(bp->m_prevChangeFactor, double(0.7f));
    EXPECT_EQ(bp->m_corrStableTolerance, double(0.1f));
    EXPECT_EQ(bp->m_candidateLearnRatePercent, double(0.3f));
    // Written again, the record is schema 8.
    EXPECT_EQ(StoreObject(*bp)[2], 8);
  }
}

//===----------------------------------------------------------------------===//
// Run state
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationRun, PrepareTeachingStartsOverInTheOutputPhase) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 2;
    t->m_candidateCount = 3;
    SCascadeSetup setup(*t, {2, 1});
    ASSERT_TRUE(ReachCandidatePhase(*t));
    // The cycle is counted when the candidates are created, not when one is installed.
    EXPECT_EQ(t->GetCandidateCycles(), 1);
    EXPECT_TRUE(t->AreCandidatesPresent());
    EXPECT_EQ(t->GetErrorGraphKind(), 2);
    // OnTeachEnd takes the candidates out of the net and frees their slots. It comes before the
    // new PrepareTeaching, so that call starts without candidates.
    t->OnTeachEnd();
    EXPECT_FALSE(t->AreCandidatesPresent());
    EXPECT_EQ(t->GetCandidateSlotCount(), 0u);
    t->PrepareTeaching();
    EXPECT_TRUE(t->m_outputPhase);
    EXPECT_TRUE(t->m_calcOutputDeltas);
    EXPECT_EQ(t->GetErrorGraphKind(), 1);
    EXPECT_EQ(t->GetCandidateCycles(), 0);
    EXPECT_EQ(t->GetErrorStableCount(), 0u);
    // A reference of 0 makes the first run of the new teaching set its own reference, so no error
    // of the previous run is compared.
    EXPECT_EQ(t->GetReferenceNetError(), 0.0);
    EXPECT_EQ(t->GetBestCandidateIndex(), -1);
    EXPECT_FALSE(t->IsFirstCandidateRun());
    // PrepareTeaching leaves the slots empty; they return with the next ResetNeuronTemporaries.
    EXPECT_EQ(t->GetOutputSlotCount(), 0u);
  }
}

TEST(CascadeCorrelationRun, ResetNeuronTemporariesSizesArraysAndClearsSums) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_candidateCount = 4;
    t->m_learnRate = 0.2;
    t->m_candidateLearnRatePercent = 50.0;
    // Three outputs and four candidates give different slot counts, so the two arrays cannot be
    // mistaken for each other.
    CLayeredNet net({2, 2, 3}, AF_LOGISTIC, 5);
    net.Attach(*t);
    CLink *link = net.m_net.GetLinks().front();
    CNeuron *out = net.Outputs().front();
    // The sums, the block flag and the RPROP values are filled with leftovers, to tell what the
    // reset clears from what it keeps.
    link->SetWeightDeltaSum(1.0);
    link->m_inputBlocked = true;
    link->SetRpropUpdate(0.7);
    out->m_thresDeltaSum = 2.0;
    out->m_rpropGradient = 0.3;
    // This flag decides about the RPROP steps: while it is set, a continued teaching goes on with
    // the steps it had reached.
    net.m_net.m_teacherStateValid = true;
    t->PrepareTeaching();
    t->ResetNeuronTemporaries();
    EXPECT_EQ(t->GetOutputSlotCount(), 3u);
    EXPECT_EQ(t->GetCandidateSlotCount(), 4u);
    EXPECT_EQ(link->GetWeightDeltaSum(), 0.0);
    EXPECT_FALSE(link->m_inputBlocked);
    EXPECT_EQ(out->m_thresDeltaSum, 0.0);
    // A valid teach state keeps the RPROP steps.
    EXPECT_EQ(link->GetRpropUpdate(), 0.7);
    EXPECT_EQ(out->m_rpropGradient, 0.3);
    if (auto *bp = dynamic_cast<CCascadeCorrelationTeacher *>(t.get())) {
      // 50 % of the learning rate 0.2 is 0.1. The comparison allows for rounding, since the value
      // is computed.
      EXPECT_DOUBLE_EQ(bp->GetCandidateLearnRate(), 0.1);
    }

    // With the flag off, the RPROP variant puts every step back to the start step 0.01 and clears
    // the gradients, since values from another teaching would mislead it.
    net.m_net.m_teacherStateValid = false;
    t->ResetNeuronTemporaries();
    if (dynamic_cast<CCascadeCorrelationRPropTeacher *>(t.get())) {
      EXPECT_EQ(link->GetRpropUpdate(), 0.01);
      EXPECT_EQ(out->m_rpropGradient, 0.0);
      EXPECT_EQ(out->m_rpropUpdate, 0.01);
    } else {
      EXPECT_EQ(link->GetRpropUpdate(), 0.7); // the BP variant has no RPROP state
    }
  }
}

//===----------------------------------------------------------------------===//
// Phase switch
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationPhase, SwitchesAfterTeStableRuns) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 3;
    t->m_candidateCount = 2;
    SCascadeSetup setup(*t, {2, 1});
    CNeuronNet &net = setup.net.m_net;
    // The first run always sets the reference.
    net.SetNetError(0.30);
    EXPECT_EQ(t->OnLessonRunDone(1), TR_OK);
    EXPECT_EQ(t->GetReferenceNetError(), 0.30);
    EXPECT_EQ(t->GetErrorStableCount(), 0u);
    // Within 5 %: stable.
    net.SetNetError(0.31);
    EXPECT_EQ(t->OnLessonRunDone(1), TR_OK);
    EXPECT_EQ(t->GetErrorStableCount(), 1u);
    EXPECT_EQ(t->GetReferenceNetError(), 0.30);
    // Beyond it: a new reference.
    net.SetNetError(0.2);
    EXPECT_EQ(t->OnLessonRunDone(1), TR_OK);
    EXPECT_EQ(t->GetErrorStableCount(), 0u);
    // The error stays at 0.2, so these two runs bring the count to 1 and 2. The third reaches the
    // stable time of 3 and switches.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(t->OnLessonRunDone(1), TR_OK);
      EXPECT_TRUE(t->m_outputPhase);
    }
    EXPECT_EQ(t->OnLessonRunDone(1), TR_OK);
    EXPECT_FALSE(t->m_outputPhase);
    EXPECT_TRUE(t->IsFirstCandidateRun());
    // The candidates are created within the call that switches, so they are in place before the
    // next lesson run.
    EXPECT_EQ(t->GetCandidates().size(), 2u);
    EXPECT_EQ(t->GetErrorGraphKind(), 2);
    // RPROP still computes output deltas in the candidate phase, BP does not.
    EXPECT_EQ(t->m_calcOutputDeltas, std::string(v.name) == "RPROP");
    t->OnTeachEnd();
  }
}

TEST(CascadeCorrelationPhase, AFallingErrorNeverCountsAsStable) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 2;
  SCascadeSetup setup(t, {2, 1});
  double error = 1.0;
  // The reference moves with each run (1.0, 0.9, 0.81 and so on), so the count never leaves 0.
  // From i = 29 on the error is below the default target of 0.05 and the answer is still TR_OK:
  // comparing with the target is left to the caller, as the training tests do.
  for (int i = 0; i < 50; ++i) {
    setup.net.m_net.SetNetError(error);
    EXPECT_EQ(t.OnLessonRunDone(1), TR_OK);
    EXPECT_EQ(t.GetErrorStableCount(), 0u);
    error *= 0.9; // 10 % per run, beyond the 5 % tolerance
  }
  EXPECT_TRUE(t.m_outputPhase);
}

TEST(CascadeCorrelationPhase, NoCandidatesAllowedEndsTheRunWithoutAddingANeuron) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 2;
  // With a limit of 0 the cycle count of 0 already meets it, so the first wish for candidates ends
  // the run.
  t.m_maxCandidates = 0;
  SCascadeSetup setup(t, {2, 1});
  const size_t neurons = setup.net.m_net.GetNeurons().size();
  // Set once for all four calls: the first makes it the reference, the second counts 1 and the
  // third reaches the stable time of 2.
  setup.net.m_net.SetNetError(0.2);
  EXPECT_EQ(t.OnLessonRunDone(1), TR_OK);
  EXPECT_EQ(t.OnLessonRunDone(1), TR_OK);
  EXPECT_EQ(t.OnLessonRunDone(1), TR_MAX_NEURONS_ADDED);
  // Asking again gives the same code; the teacher neither falls back to TR_OK nor creates
  // candidates late.
  EXPECT_EQ(t.OnLessonRunDone(1), TR_MAX_NEURONS_ADDED);
  EXPECT_EQ(setup.net.m_net.GetNeurons().size(), neurons);
  EXPECT_TRUE(t.m_outputPhase);
}

TEST(CascadeCorrelationPhase, AnEmptyCandidateSetSpendsTheCycle) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 1;
  // The phase is still entered with no candidates, and the cycle counts towards the limit.
  // Otherwise the teacher would switch back and forth without end.
  t.m_candidateCount = 0;
  t.m_maxCandidates = 1;
  SCascadeSetup setup(t, {2, 1});
  ASSERT_TRUE(ReachCandidatePhase(t));
  EXPECT_TRUE(t.GetCandidates().empty());
  // With nothing to train or install, a single lesson run leads back to the output phase.
  EXPECT_EQ(LessonRun(t), TR_OK);
  EXPECT_TRUE(t.m_outputPhase);
  EXPECT_EQ(t.GetCandidateCycles(), 1);
  // The error is set again because LessonRun has put in the real one. The first call takes it as
  // the reference, the second is stable and finds the limit of 1 cycle used up.
  setup.net.m_net.SetNetError(0.2);
  EXPECT_EQ(t.OnLessonRunDone(1), TR_OK);
  EXPECT_EQ(t.OnLessonRunDone(1), TR_MAX_NEURONS_ADDED);
}

//===----------------------------------------------------------------------===//
// Candidates
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationCandidates, AreCreatedAndWiredFromInputsAndHiddenNeurons) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 1;
  t.m_candidateCount = 3;
  t.m_candidateActFunc = AF_TAN_H;
  SCascadeSetup setup(t, {2, 2, 1});
  CNeuronNet &net = setup.net.m_net;
  // A hidden neuron that may not feed new neurons is left out.
  CNeuron *closed = setup.net.Layers()[1][1];
  closed->m_allowTeacherOutputConnect = false;
  // Taken before the candidates exist, since their IDs must follow on from it without gaps.
  const int32_t highest = net.GetHighestID();
  const size_t links = net.GetLinks().size();
  CLoggingRecording recording(net);
  CRecordingScope scope(&recording);
  ASSERT_TRUE(ReachCandidatePhase(t));

  const std::vector<CNeuron *> &candidates = t.GetCandidates();
  ASSERT_EQ(candidates.size(), 3u);
  // The order is part of the check: inputs first, then the hidden neurons that are allowed to feed
  // new ones.
  const std::vector<CNeuron *> sources = {setup.net.Inputs()[0], setup.net.Inputs()[1],
                                          setup.net.Layers()[1][0]};
  const int w = GetNeuronDefaults().width;
  for (size_t i = 0; i < candidates.size(); ++i) {
    SCOPED_TRACE(i);
    CNeuron *c = candidates[i];
    EXPECT_TRUE(InNet(net, c));
    EXPECT_EQ(c->m_id, highest + 1 + int32_t(i));
    // The number follows the hidden layers present: one exists here, so the new one is 2. A net
    // without hidden layers gives "FD 1".
    EXPECT_EQ(c->m_name, "FD 2");
    EXPECT_EQ(c->m_neuronType, NT_HIDDEN);
    EXPECT_EQ(c->m_actFunc, AF_TAN_H);
    EXPECT_FALSE(c->m_locked);
    EXPECT_FALSE(c->m_displayAct);
    // A candidate is open to later ones, so that once installed it can feed the next cycle.
    EXPECT_TRUE(c->m_allowTeacherOutputConnect);
    EXPECT_GT(c->GetThreshold(), -0.5);
    EXPECT_LT(c->GetThreshold(), 0.5);
    // Candidates are created after ResetNeuronTemporaries has run, so they must receive the RPROP
    // start step on their own; a step of 0 could not grow by multiplication.
    EXPECT_EQ(c->m_rpropUpdate, 0.01);
    // Without output links a candidate cannot influence the net while it is trained.
    EXPECT_TRUE(c->m_outputLinks.empty());
    ASSERT_EQ(c->m_inputLinks.size(), sources.size());
    for (size_t s = 0; s < sources.size(); ++s) {
      const CLink *link = c->m_inputLinks[s];
      EXPECT_EQ(link->m_sourceNeuron, sources[s]);
      EXPECT_FALSE(link->m_locked);
      EXPECT_GT(link->GetEffectiveWeight(), -0.5);
      EXPECT_LT(link->GetEffectiveWeight(), 0.5);
      EXPECT_EQ(link->GetRpropUpdate(), 0.01);
    }
    // Below the hidden layer, 0.25 w apart.
    const CNeuron *h0 = setup.net.Layers()[1][0];
    const CNeuron *h1 = setup.net.Layers()[1][1];
    // The offset is cut to a whole number: with a width of 30, the second candidate would stand
    // int(7.5) = 7 further right. The closed neuron counts for the position although it feeds no
    // candidate.
    EXPECT_EQ(c->m_position.x, std::min(h0->m_position.x, h1->m_position.x) + w +
                                   int32_t(0.25 * w * double(i)));
    EXPECT_EQ(c->m_position.y, std::max(h0->m_position.y, h1->m_position.y) + w);
  }
  // Three candidates with three sources each give nine links.
  EXPECT_EQ(net.GetLinks().size(), links + 9);
  // All neurons are added in one call and then all links in another. The neurons come first
  // because a link needs both its ends in the net.
  EXPECT_EQ(recording.m_log, (std::vector<std::string>{"add neurons 3", "add links 9"}));
  EXPECT_FALSE(net.IsRandomizeRequested());
  t.OnTeachEnd();
}

TEST(CascadeCorrelationCandidates, WithoutHiddenLayersTheyStandBelowTheInputsAndMayLoop) {
  CCascadeCorrelationTeacher t;
  t.m_errorStableTime = 1;
  t.m_candidateCount = 2;
  t.m_candidateSelfLinks = true;
  SCascadeSetup setup(t, {2, 1});
  ASSERT_TRUE(ReachCandidatePhase(t));
  const int w = GetNeuronDefaults().width;
  const CNeuron *in0 = setup.net.Inputs()[0];
  const CNeuron *in1 = setup.net.Inputs()[1];
  for (CNeuron *c : t.GetCandidates()) {
    EXPECT_EQ(c->m_name, "FD 1");
    // Twice the width below the inputs, against once below a hidden layer.
    EXPECT_EQ(c->m_position.y, std::max(in0->m_position.y, in1->m_position.y) + 2 * w);
    // Two inputs and the self link, which is added last.
    ASSERT_EQ(c->m_inputLinks.size(), 3u);
    EXPECT_EQ(c->m_inputLinks.back()->m_sourceNeuron, c); // the self link
    // The self link stands in both lists of the neuron, so it also appears as an output link
    // although nothing else is fed.
    ASSERT_EQ(c->m_outputLinks.size(), 1u);
    EXPECT_EQ(c->m_outputLinks.front()->m_targetNeuron, c);
  }
  t.OnTeachEnd();
}

TEST(CascadeCorrelationCandidates, OnTeachEndRemovesThemAll) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 1;
    SCascadeSetup setup(*t, {2, 1});
    CNeuronNet &net = setup.net.m_net;
    const size_t neurons = net.GetNeurons().size();
    const size_t links = net.GetLinks().size();
    CLoggingRecording recording(net);
    CRecordingScope scope(&recording);
    ASSERT_TRUE(ReachCandidatePhase(*t));
    EXPECT_EQ(net.GetNeurons().size(), neurons + 8);
    // A lesson run in the candidate phase, so that the removal is also checked after training has
    // begun.
    EXPECT_EQ(LessonRun(*t), TR_OK);
    t->OnTeachEnd();
    EXPECT_EQ(net.GetNeurons().size(), neurons);
    EXPECT_EQ(net.GetLinks().size(), links);
    for (CNeuron *n : setup.net.Inputs())
      EXPECT_EQ(n->m_outputLinks.size(), 1u);
    // The last change is the removal of the neurons; no separate call for their links follows, yet
    // the link count is back to its old value.
    EXPECT_EQ(recording.m_log.back(), "remove neurons 8");
    EXPECT_TRUE(net.IsStructureValid());
    EXPECT_FALSE(t->AreCandidatesPresent());
  }
}

TEST(CascadeCorrelationCandidates, ATrainedSubNetLetsGoOfRemovedCandidates) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 1;
  t.m_candidateCount = 3;
  SCascadeSetup setup(t, {2, 1});
  CNeuronNet &document = setup.net.m_net;
  CSubNet sub;
  // The sub-net holds the same neuron objects as the document, not copies, so both lists must
  // change when candidates come and go.
  ASSERT_TRUE(sub.SetNeurons(document.GetNeurons()));
  // From here on the teacher trains the sub-net, while structural changes still go through the
  // recording to the document net.
  t.m_net = &sub;
  CLoggingRecording recording(document);
  CRecordingScope scope(&recording);
  ASSERT_TRUE(ReachCandidatePhase(t));
  EXPECT_EQ(document.GetNeurons().size(), 6u);
  EXPECT_EQ(sub.GetNeurons().size(), 6u);
  t.OnTeachEnd();
  EXPECT_EQ(document.GetNeurons().size(), 3u);
  EXPECT_EQ(sub.GetNeurons().size(), 3u);
  // Each remaining neuron must name the sub-net exactly once: a second entry would mean it was
  // joined twice, none that it was lost when the candidates went.
  for (CNeuron *n : document.GetNeurons())
    EXPECT_EQ(std::count(n->m_memberNets.begin(), n->m_memberNets.end(), &sub), 1);
}

TEST(CascadeCorrelationCandidates, ARelationsSubNetGrowsAndKeepsItsListsInStep) {
  // One candidate (the installed one is then the only one) and three (two
  // are removed before the installation reads the sub-net's outputs), with
  // and without the document's recording.
  for (const SVariant &v : kVariants) {
    for (uint8_t count : {uint8_t(1), uint8_t(3)}) {
      for (bool recorded : {false, true}) {
        SCOPED_TRACE(std::string(v.name) + ", " + std::to_string(count) + " candidates" +
                     (recorded ? ", recorded" : ", direct"));
        // Fixed seeds are set before each combination, so each starts from the same random numbers
        // and does not depend on the order of the loops.
        SetUniformRandomSeeds(11, 12);
        std::unique_ptr<CCascadeCorrelationBase> t = v.make();
        t->m_errorStableTime = 1;
        t->m_corrStableTime = 2;
        t->m_corrStableTolerance = 100.0;
        t->m_candidateCount = count;
        CRelationTeachNet setup(0, 1);
        CNeuronNet &document = setup.m_net;
        CSubNet &sub = setup.Sub();
        CLoggingRecording recording(document);
        // Null in the direct case: no recording is installed and the teacher has to find the net
        // that holds the sub-net by itself.
        CRecordingScope scope(recorded ? &recording : nullptr);
        setup.Attach(*t);
        t->PrepareTeaching();
        t->ResetNeuronTemporaries();
        const size_t neurons = document.GetNeurons().size();
        const size_t members = sub.GetNeurons().size();

        ASSERT_TRUE(ReachCandidatePhase(*t));
        EXPECT_EQ(document.GetNeurons().size(), neurons + count) << "the net holds them";
        for (CNeuron *candidate : t->GetCandidates()) {
          EXPECT_TRUE(InNet(sub, candidate));
          // One link from each of the two source neurons of the relation.
          ASSERT_EQ(candidate->m_inputLinks.size(), 2u);
          for (CLink *link : candidate->m_inputLinks)
            EXPECT_TRUE(setup.InSubNet(link)) << "the sub-net lists the links into a candidate";
        }
        setup.ExpectConsistent();

        int runs = 0;
        // The bound of 10 keeps a teacher that never installs from hanging the test; the check
        // after the loop then reports it.
        while (!t->m_outputPhase && runs < 10) {
          ASSERT_EQ(LessonRun(*t), TR_OK);
          ++runs;
        }
        ASSERT_TRUE(t->m_outputPhase);
        // One neuron remains for one candidate and for three alike, since all but the best are
        // removed.
        ASSERT_EQ(document.GetNeurons().size(), neurons + 1);
        // New neurons are appended, so the surviving candidate is the last of the list.
        CNeuron *installed = document.GetNeurons().back();
        EXPECT_TRUE(InNet(sub, installed));
        EXPECT_EQ(sub.GetNeurons().size(), members + 1);
        EXPECT_TRUE(installed->m_locked);
        // A wrongly read output list could take the new neuron for an output and link it to
        // itself, which would make this count 2.
        ASSERT_EQ(installed->m_outputLinks.size(), 1u) << "no link to itself";
        EXPECT_EQ(installed->m_outputLinks[0]->m_targetNeuron, setup.m_targets[0]);
        for (CLink *link : installed->m_inputLinks)
          EXPECT_TRUE(link->m_locked);
        setup.ExpectConsistent();
        // The installed neuron feeds the target, so the sub-net must still see one output only.
        EXPECT_EQ(sub.GetOutputLayer().GetCount(), 1u);

        // Another cycle, ended while its candidates are in place.
        ASSERT_TRUE(ReachCandidatePhase(*t));
        EXPECT_EQ(LessonRun(*t), TR_OK);
        // Ending the run now removes the new candidates but not the neuron installed in the cycle
        // before.
        t->OnTeachEnd();
        EXPECT_EQ(document.GetNeurons().size(), neurons + 1);
        EXPECT_EQ(sub.GetNeurons().size(), members + 1);
        setup.ExpectConsistent();
      }
    }
  }
}

TEST(CascadeCorrelationCandidates, TheBestIsInstalledAndTheOthersRemoved) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    SetUniformRandomSeeds(11, 12);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 1;
    t->m_corrStableTime = 2;
    t->m_corrStableTolerance = 100.0; // every run after the first counts as stable
    t->m_candidateCount = 4;
    t->m_candidateSelfLinks = true;
    SCascadeSetup setup(*t, {2, 1});
    CNeuronNet &net = setup.net.m_net;
    const size_t neurons = net.GetNeurons().size();
    ASSERT_TRUE(ReachCandidatePhase(*t));
    // A copy, because the teacher's own list is emptied by the installation. Afterwards only the
    // pointer to the installed neuron may be followed; the others have been removed.
    std::vector<CNeuron *> candidates = t->GetCandidates();
    const CPoint firstPlace = candidates[0]->m_position;
    std::vector<double> before;
    // The start thresholds are saved to show later that the installed candidate was trained.
    for (CNeuron *c : candidates)
      before.push_back(c->GetThreshold());
    int runs = 0;
    while (!t->m_outputPhase && runs < 10) {
      ASSERT_EQ(LessonRun(*t), TR_OK);
      ++runs;
    }
    // The first run sets the averages; the second sets each reference
    // (from 0 any correlation counts as a change); two more reach T_c = 2.
    EXPECT_EQ(runs, 4);
    ASSERT_TRUE(t->m_outputPhase);
    double best = -1.0;
    size_t bestIndex = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
      // The comparison is strict, so equal correlations keep the lower index, the same rule the
      // teacher follows. The correlations can still be read after the installation, though the
      // index of the best is back to -1.
      if (t->GetCandidateCorrelation(c) > best) {
        best = t->GetCandidateCorrelation(c);
        bestIndex = c;
      }
    }
    EXPECT_GT(best, 0.0);
    EXPECT_EQ(t->GetBestCandidateCorrelation(), best);
    EXPECT_EQ(t->GetBestCandidateIndex(), -1);
    CNeuron *installed = candidates[bestIndex];
    EXPECT_EQ(net.GetNeurons().size(), neurons + 1);
    EXPECT_TRUE(InNet(net, installed));
    EXPECT_TRUE(installed->m_locked);
    EXPECT_NE(installed->GetThreshold(), before[bestIndex]); // trained
    // Two inputs and its own self link. They are locked, so later output phases leave the new
    // neuron's input side as it was trained.
    ASSERT_EQ(installed->m_inputLinks.size(), 3u);
    for (const CLink *link : installed->m_inputLinks)
      EXPECT_TRUE(link->m_locked);
    // Its own self link and one link to the output.
    ASSERT_EQ(installed->m_outputLinks.size(), 2u);
    const CLink *toOutput = installed->m_outputLinks.back();
    EXPECT_EQ(toOutput->m_targetNeuron, setup.net.Outputs()[0]);
    // The link to the output stays open, because the output phase has to train it.
    EXPECT_FALSE(toOutput->m_locked);
    // Whichever candidate wins, it moves to the place of the first, so installed neurons stand in
    // line.
    EXPECT_EQ(installed->m_position, firstPlace);
    EXPECT_FALSE(t->AreCandidatesPresent());
    EXPECT_TRUE(t->GetCandidates().empty());
    EXPECT_TRUE(t->m_calcOutputDeltas);
    // Cleared so that the next output phase sets a fresh reference and does not compare with the
    // net as it was before it grew.
    EXPECT_EQ(t->GetReferenceNetError(), 0.0);
    // The output phase trains again; the next cycle's candidates are "FD 2".
    for (int i = 0; i < 5 && t->m_outputPhase; ++i)
      EXPECT_EQ(LessonRun(*t), TR_OK);
    ASSERT_FALSE(t->m_outputPhase);
    EXPECT_EQ(t->GetCandidates().front()->m_name, "FD 2");
    EXPECT_EQ(t->GetCandidates().front()->m_inputLinks.size(), 4u); // 2 inputs, FD 1, self
    t->OnTeachEnd();
    EXPECT_EQ(net.GetNeurons().size(), neurons + 1);
  }
}

TEST(CascadeCorrelationCandidates, EqualCorrelationsPickTheLowerIndex) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 1;
  t.m_corrStableTime = 0; // install after the first run that counts
  t.m_candidateCount = 3;
  SCascadeSetup setup(t, {2, 1});
  ASSERT_TRUE(ReachCandidatePhase(t));
  // Identical candidates correlate identically.
  for (CNeuron *c : t.GetCandidates()) {
    // The same threshold and the same weights, 0.2 and 0.4, for each candidate. As their RPROP
    // start steps are equal too, training keeps them identical.
    c->SetValue(0.1);
    for (size_t i = 0; i < c->m_inputLinks.size(); ++i)
      c->m_inputLinks[i]->CLink::SetValue(0.2 * double(i + 1));
  }
  std::vector<CNeuron *> candidates = t.GetCandidates();
  ASSERT_EQ(LessonRun(t), TR_OK); // first run
  // The first run only gathers averages. The second gives the first correlation, and with a stable
  // time of 0 that is enough to install.
  ASSERT_EQ(LessonRun(t), TR_OK);
  ASSERT_TRUE(t.m_outputPhase);
  EXPECT_EQ(t.GetCandidateCorrelation(0), t.GetCandidateCorrelation(2));
  EXPECT_TRUE(InNet(setup.net.m_net, candidates[0]));
  // Two inputs, one output and the installed candidate.
  EXPECT_EQ(setup.net.m_net.GetNeurons().size(), 4u);
}

TEST(CascadeCorrelationCandidates, TheCandidateLimitEndsTheRunWithCode2) {
  CCascadeCorrelationRPropTeacher t;
  t.m_errorStableTime = 1;
  t.m_corrStableTime = 0;
  t.m_candidateCount = 2;
  t.m_maxCandidates = 2;
  // A target of 0 makes it plain that the run is to end by the limit and not by the error.
  t.m_targetNetError = 0.0;
  SCascadeSetup setup(t, {2, 1});
  const size_t neurons = setup.net.m_net.GetNeurons().size();
  int code = TR_OK;
  int runs = 0;
  // Each of the two cycles installs one neuron. The third time the error is stable the limit is
  // used up and the code arrives; 200 runs are a bound against hanging.
  while (code == TR_OK && runs < 200) {
    code = LessonRun(t);
    ++runs;
  }
  EXPECT_EQ(code, TR_MAX_NEURONS_ADDED);
  EXPECT_EQ(t.GetCandidateCycles(), 2);
  EXPECT_EQ(setup.net.m_net.GetNeurons().size(), neurons + 2);
  EXPECT_TRUE(t.m_outputPhase);
}

TEST(CascadeCorrelationCandidates, AnActivationFunctionWithoutDerivativeGivesCode5) {
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 1;
    // Creating the candidates does not check the function, so the phase is still reached and the
    // error shows only when a derivative is needed.
    t->m_candidateActFunc = 20; // no such function
    SCascadeSetup setup(*t, {2, 1});
    ASSERT_TRUE(ReachCandidatePhase(*t));
    EXPECT_EQ(LessonRun(*t), TR_OK); // the first run computes no gradient
    EXPECT_EQ(LessonRun(*t), TR_ACT_FUNC_NOT_SUPPORTED);
    // The failed run leaves its candidates in the net, so they still have to be removed here.
    t->OnTeachEnd();
  }
}

TEST(CascadeCorrelationCandidates, CandidateGradientsClimbTheCorrelation) {
  // One BP candidate on a net without hidden neurons: with the learning
  // rate high enough, the correlation after a few candidate runs exceeds
  // the one of the start weights.
  CCascadeCorrelationTeacher t;
  t.m_errorStableTime = 1;
  // Far more than the 42 runs made here, so the candidate is not installed and stays under
  // training throughout.
  t.m_corrStableTime = 1000;
  t.m_candidateCount = 1;
  t.m_learnRate = 1.0;
  // Both momentum factors are 0, so each step follows the current gradient alone and a rise comes
  // from its direction.
  t.m_lastChangeFactor = 0.0;
  t.m_prevChangeFactor = 0.0;
  SetUniformRandomSeeds(5, 6);
  SCascadeSetup setup(t, {2, 1});
  ASSERT_TRUE(ReachCandidatePhase(t));
  ASSERT_EQ(LessonRun(t), TR_OK);
  // The correlation can be read only after the second run, since the first just collects the
  // averages it is measured against.
  ASSERT_EQ(LessonRun(t), TR_OK);
  const double start = t.GetCandidateCorrelation(0);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(LessonRun(t), TR_OK);
  EXPECT_GT(t.GetCandidateCorrelation(0), start);
  t.OnTeachEnd();
}

//===----------------------------------------------------------------------===//
// Growing a net
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationTraining, RPropGrowsANetThatLearnsXor) {
  SetUniformRandomSeeds(1, 2);
  CCascadeCorrelationRPropTeacher t;
  // A short stable time with a narrow tolerance of 1 % lets the phases change quickly but only
  // once the error has really levelled out.
  t.m_errorStableTime = 20;
  t.m_errorStableTolerance = 1.0;
  t.m_corrStableTime = 20;
  t.m_corrStableTolerance = 1.0;
  t.m_maxCandidates = 5;
  t.m_targetNetError = 0.01;
  SCascadeSetup setup(t, {2, 1}, 3);
  CNeuronNet &net = setup.net.m_net;
  const size_t neurons = net.GetNeurons().size();
  int runs = 0;
  double error = 1.0;
  int code = TR_OK;
  for (; runs < 3000 && code == TR_OK; ++runs) {
    code = LessonRun(t);
    error = net.GetNetError();
    // The target counts only in the output phase, when no candidates are in the net and its
    // outputs are being trained. The break skips the increment, so the printed number is one lower
    // than the lesson runs made.
    if (t.m_outputPhase && error >= 0.0 && error <= t.m_targetNetError)
      break;
  }
  std::printf("[ runs   ] cascade RPROP XOR to 0.01: %d runs, %zu neurons added\n", runs,
              net.GetNeurons().size() - neurons);
  EXPECT_EQ(code, TR_OK);
  EXPECT_LE(error, 0.01);
  // XOR is not linearly separable, so a net with inputs joined directly to the output cannot reach
  // this error; at least one neuron must have been added.
  EXPECT_GT(net.GetNeurons().size(), neurons);
  t.OnTeachEnd();
}

TEST(CascadeCorrelationTraining, BothVariantsGrowARelationsSubNetToTheTarget) {
  // XOR from the relation's source group to its target group, which no
  // hidden neuron joins at the start; nothing records the changes, so the
  // teacher changes the net that holds the sub-net.
  for (const SVariant &v : kVariants) {
    SCOPED_TRACE(v.name);
    SetUniformRandomSeeds(1, 2);
    std::unique_ptr<CCascadeCorrelationBase> t = v.make();
    t->m_errorStableTime = 20;
    t->m_errorStableTolerance = 1.0;
    t->m_corrStableTime = 20;
    t->m_corrStableTolerance = 1.0;
    t->m_maxCandidates = 5;
    t->m_targetNetError = 0.01;
    // Raised for the BP variant; RPROP works with its own step sizes and reports that it does not
    // use a learning rate.
    t->m_learnRate = 1.0;
    CRelationTeachNet setup(0, 1, 3);
    setup.Attach(*t);
    t->PrepareTeaching();
    t->ResetNeuronTemporaries();
    CSubNet &sub = setup.Sub();
    const size_t neurons = setup.m_net.GetNeurons().size();
    // Values outside the sub-net, kept to show that teaching and growing leave the rest of the
    // document alone.
    const std::vector<double> sideBefore = {setup.m_side[0]->GetValue(),
                                            setup.m_sideOutput->GetValue()};
    int runs = 0;
    double error = 1.0;
    int code = TR_OK;
    for (; runs < 5000 && code == TR_OK; ++runs) {
      code = LessonRun(*t);
      // Read from the sub-net, because LessonRun stores the error in the net the teacher trains.
      error = sub.GetNetError();
      if (t->m_outputPhase && error >= 0.0 && error <= t->m_targetNetError)
        break;
    }
    const size_t grown = setup.m_net.GetNeurons().size() - neurons;
    std::printf("[ runs   ] cascade %s XOR in a sub-net to 0.01: %d runs, %zu neurons added\n",
                v.name, runs, grown);
    EXPECT_EQ(code, TR_OK);
    EXPECT_LE(error, 0.01);
    EXPECT_GT(grown, 0u);
    t->OnTeachEnd();
    setup.ExpectConsistent();
    // The sub-net began with two source neurons and one target, and each neuron added to the
    // document must have joined it as well.
    EXPECT_EQ(sub.GetNeurons().size(), 3 + grown);
    EXPECT_EQ(setup.m_side[0]->GetValue(), sideBefore[0]) << "the side branch is not taught";
    EXPECT_EQ(setup.m_sideOutput->GetValue(), sideBefore[1]);
  }
}

//===----------------------------------------------------------------------===//
// Dialog
//===----------------------------------------------------------------------===//

TEST(CascadeCorrelationDialog, ComboPositionsSkipMinEuclidDist) {
  // The list leaves one function out, so positions and function numbers part there: binary stands
  // at 4 and the function after the gap moves up to 5. A number without a position gives -1, and
  // the same holds the other way round.
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(AF_LOGISTIC), 0);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(AF_BINARY), 4);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(AF_MIN_EUCLID_DIST), -1);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(AF_IDENTICAL_M11), 5);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(AF_GELU), 12);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::ComboPositionOf(14), -1);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::FunctionAtPosition(4), AF_BINARY);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::FunctionAtPosition(5), AF_IDENTICAL_M11);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::FunctionAtPosition(12), AF_GELU);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::FunctionAtPosition(13), -1);
  EXPECT_EQ(CCascCorrExtPropertiesDlg::FunctionAtPosition(-1), -1);
}

TEST(CascadeCorrelationDialog, RangeChecks) {
  struct SCase {
    // Changes one value of a dialog that otherwise holds its defaults, so the control reported can
    // only come from that value.
    std::function<void(CCascCorrExtPropertiesDlg &)> set;
    // The control that holds the invalid value, or 0 if all values are accepted.
    int control;
  };
  // The limits are those of the stored fields: 255 fits one byte but 256 does not, 65536 exceeds
  // 16 bits and 2147483648 is one more than a signed 32-bit number holds. Times may not be
  // negative, but a negative tolerance is accepted.
  const SCase cases[] = {
      {[](CCascCorrExtPropertiesDlg &) {}, 0},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_candidateCount = 255; }, 0},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_candidateCount = 256; },
       CCascCorrExtPropertiesDlg::kIdCandidateCount},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_maxCandidates = 65536; },
       CCascCorrExtPropertiesDlg::kIdMaxCandidates},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_corrTime = -1; },
       CCascCorrExtPropertiesDlg::kIdCorrTime},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_errTime = 2147483648LL; },
       CCascCorrExtPropertiesDlg::kIdErrTime},
      {[](CCascCorrExtPropertiesDlg &d) { d.m_errTolerance = -3.0; }, 0},
  };
  for (const SCase &c : cases) {
    CCascCorrExtPropertiesDlg dialog;
    c.set(dialog);
    EXPECT_EQ(dialog.FindInvalidControl(), c.control);
  }
}

/// A dialog port that checks what it was given and edits it.
class CEditingPort : public ICascCorrDialogPort {
public:
  bool RunDialog(CCascCorrExtPropertiesDlg &dialog) override {
    // Copied before the edits, so the test can check what the teacher put into the dialog.
    m_seen = dialog;
    dialog.m_candidateCount = 12;
    dialog.m_maxCandidates = 3;
    dialog.m_selfLinks = true;
    dialog.m_errTime = 40;
    dialog.m_corrTolerance = 7.0;
    dialog.m_actFunc = AF_GELU;
    dialog.m_rprop.etaPlus = 1.7;
    dialog.m_lastChangeFactor = 0.9;
    // The edits are made even when the answer is false, so a cancelled dialog tests that the
    // teacher drops changed values.
    return m_ok;
  }
  CCascCorrExtPropertiesDlg m_seen;
  bool m_ok = true;
};

TEST(CascadeCorrelationDialog, OKCopiesEveryValueBack) {
  CEditingPort port;
  // The port is a local of this test, so the previous pointer is kept and must be put back before
  // the test ends.
  ICascCorrDialogPort *before = SetCascCorrDialogPort(&port);
  CCascadeCorrelationRPropTeacher rprop;
  rprop.EditExtendedProperties();
  EXPECT_EQ(port.m_seen.m_algorithmKind, CCascCorrExtPropertiesDlg::kKindRProp);
  EXPECT_FALSE(port.m_seen.IsLearningRateEnabled());
  // Still the default of 8, which shows that the dialog was filled from the teacher before it was
  // edited.
  EXPECT_EQ(port.m_seen.m_candidateCount, 8);
  EXPECT_EQ(rprop.m_candidateCount, 12);
  EXPECT_EQ(rprop.m_maxCandidates, 3);
  EXPECT_TRUE(rprop.m_candidateSelfLinks);
  EXPECT_EQ(rprop.m_errorStableTime, 40);
  EXPECT_EQ(rprop.m_corrStableTolerance, 7.0);
  EXPECT_EQ(rprop.m_candidateActFunc, AF_GELU);
  EXPECT_EQ(rprop.m_params.etaPlus, 1.7);

  CCascadeCorrelationTeacher bp;
  bp.EditExtendedProperties();
  EXPECT_EQ(port.m_seen.m_algorithmKind, CCascCorrExtPropertiesDlg::kKindBackProp);
  EXPECT_TRUE(port.m_seen.IsLearningRateEnabled());
  EXPECT_EQ(bp.m_lastChangeFactor, 0.9);

  // The port now edits as before but answers as if cancelled, so the teacher must keep its
  // defaults, 8 and 0.5.
  port.m_ok = false;
  CCascadeCorrelationTeacher cancelled;
  cancelled.EditExtendedProperties();
  EXPECT_EQ(cancelled.m_candidateCount, 8);
  EXPECT_EQ(cancelled.m_lastChangeFactor, 0.5);
  SetCascCorrDialogPort(before);

  // Without a port nothing is shown and nothing changes.
  cancelled.EditExtendedProperties();
  EXPECT_EQ(cancelled.m_candidateCount, 8);
}

class CMomentumPort : public IMomentumDialogPort {
public:
  // The first value goes to the last-change factor and the second to the previous-change factor.
  // They differ, so a swap would be noticed.
  bool RunMomentumDialog(double &a1, double &a2) override {
    a1 = 0.25;
    a2 = 0.125;
    return true;
  }
};
class CRPropPort : public IRPropDialogPort {
public:
  // Changes the largest step before it answers, so an answer of false checks that the caller does
  // not take over the edit.
  bool RunDialog(CRPropExtPropDlg &dialog) override {
    dialog.m_params.maxStep = 5.0;
    return m_ok;
  }
  bool m_ok = true;
};

TEST(CascadeCorrelationDialog, TheParametersButtonOpensTheAlgorithmsDialog) {
  CMomentumPort momentum;
  CRPropPort rprop;
  IMomentumDialogPort *momentumBefore = SetMomentumDialogPort(&momentum);
  IRPropDialogPort *rpropBefore = SetRPropDialogPort(&rprop);
  CCascCorrExtPropertiesDlg dialog;
  // A new dialog is of the back-propagation kind, so the button leads to the momentum port.
  EXPECT_TRUE(dialog.EditAlgorithmParameters());
  EXPECT_EQ(dialog.m_lastChangeFactor, 0.25);
  EXPECT_EQ(dialog.m_prevChangeFactor, 0.125);
  dialog.m_algorithmKind = CCascCorrExtPropertiesDlg::kKindRProp;
  rprop.m_ok = false;
  EXPECT_FALSE(dialog.EditAlgorithmParameters());
  // The port had set 5.0 and then refused, so the largest step is still its default of 1.0.
  EXPECT_EQ(dialog.m_rprop.maxStep, 1.0);
  rprop.m_ok = true;
  EXPECT_TRUE(dialog.EditAlgorithmParameters());
  EXPECT_EQ(dialog.m_rprop.maxStep, 5.0);
  // Both ports are locals, so the global pointers must not keep pointing at them after the test.
  SetMomentumDialogPort(momentumBefore);
  SetRPropDialogPort(rpropBefore);
}

} // namespace
