//===- SubNetTeachingTest.cpp - Teaching a relation's sub-net -------------===//
//
// A relation's sub-net taught by RPROP, back-propagation and
// Levenberg-Marquardt through the teach run: serially, with the teach neuron
// pool and lesson-parallel. The pool gives the serial result bit for bit,
// lesson-parallel teaching gives it to the tolerance of whole nets, and a
// step changes exactly the weights and thresholds of the sub-net.
//
//===----------------------------------------------------------------------===//

#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "tests/training/GradientNets.h"
#include "tests/training/RelationNets.h"
#include "tests/training/RunTestSupport.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardLMTeacher.h"
#include "training/TeacherManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace runtest;

/// The document stand-in while a relation's sub-net is taught.
class CRelationHost : public CTestHost {
public:
  CRelationHost(CNeuronNet &net, CRelation &relation) : CTestHost(net), m_relation(relation) {}
  CRelation *GetCurrentRelation() override { return &m_relation; }

private:
  CRelation &m_relation;
};

/// How the teach run spreads the work.
enum class EMode { Serial, Pool, LessonParallel };

const char *ModeName(EMode mode) {
  switch (mode) {
  case EMode::Serial:
    return "serial";
  case EMode::Pool:
    return "teach pool";
  case EMode::LessonParallel:
    return "lesson-parallel";
  }
  return "?";
}

/// Sets the multithreading configuration of \p mode on four processors for
/// its lifetime: one neuron a thread on every list, so the pool takes every
/// list of more than one neuron.
class CModeScope {
public:
  explicit CModeScope(EMode mode)
      : m_saved(GetMultiThreadingConfig()), m_savedProcessors(g_processorCount.load()) {
    CMultiThreadingConfig config = OneNeuronAThread(1);
    config.m_enabled = mode != EMode::Serial;
    config.m_lessonBasedEnabled = mode == EMode::LessonParallel;
    SetMultiThreadingConfig(config);
    SetProcessorCount(4);
  }
  ~CModeScope() {
    SetMultiThreadingConfig(m_saved);
    g_processorCount.store(m_savedProcessors);
  }
  CModeScope(const CModeScope &) = delete;
  CModeScope &operator=(const CModeScope &) = delete;

private:
  CMultiThreadingConfig m_saved;
  uint16_t m_savedProcessors;
};

struct STeacherCase {
  const char *name;
  std::function<std::unique_ptr<CTeacher>()> make;
  /// Whether the teacher splits the lesson (else lesson-parallel teaching
  /// falls back to one instance).
  bool lessonParallel;
};

const STeacherCase kTeachers[] = {
    {"RPROP", [] { return std::unique_ptr<CTeacher>(new CRPropTeacher); }, true},
    {"BP batch",
     [] {
       auto t = std::make_unique<CBackPropTeacher>();
       t->m_batch = true;
       t->m_learnRate = 0.5;
       return std::unique_ptr<CTeacher>(std::move(t));
     },
     true},
    {"LM", [] { return std::unique_ptr<CTeacher>(new CStandardLMTeacherHighPrec); }, false},
};

/// The outcome of one run.
struct SRun {
  std::vector<double> before;
  std::vector<double> after;
  size_t instances = 0;
  intptr_t result = -1;
  double netError = -1.0;
  /// The threads the teach pool was given for the sub-net's input list.
  int inputThreads = 0;
};

std::vector<double> LinkAndNeuronValues(const CNeuronNet &net) {
  std::vector<double> values;
  for (const CLink *link : net.GetLinks())
    values.push_back(link->GetValue());
  for (const CNeuron *n : net.GetNeurons())
    values.push_back(n->GetValue());
  return values;
}

/// Teaches the sub-net of a new relation net with the teacher of \p c for
/// \p steps steps of two lesson passes in \p mode.
SRun TeachRelation(const STeacherCase &c, EMode mode, uint32_t steps) {
  CRelationTeachNet setup;
  CRelationHost host(setup.m_net, *setup.m_relation);
  SetTeachHost(&host);
  CTeacherManager manager;
  manager.m_fullNet = false;
  std::unique_ptr<CTeacher> owned = c.make();
  CTeacher &teacher = *owned;
  manager.AppendTeacher(std::move(owned));
  manager.SetSelectedIndex(0);
  g_teachStopRequest.store(false);
  g_teachExitRequest.store(false);
  g_teachWaitTime.store(0);

  SRun run;
  {
    CModeScope scope(mode);
    CTestView view;
    setup.Attach(teacher);
    teacher.m_patternSelect = ORDERED;
    teacher.m_lessonReps = 2;
    teacher.m_targetNetError = 0.0;
    teacher.PrepareTeaching();
    g_teachStepsToRun.store(steps);
    run.before = LinkAndNeuronValues(setup.m_net);
    EXPECT_TRUE(manager.StartTeaching());
    EXPECT_TRUE(view.PumpUntilReceived(WM_APP_TEACH_DONE));
    std::vector<SReceived> done = view.Get(WM_APP_TEACH_DONE);
    run.result = done.empty() ? -1 : done.back().wParam;
    run.instances = manager.GetTeachInstanceCount();
    run.inputThreads = setup.Sub().GetInputLayer().GetTeachThreadCount();
    run.netError = setup.Sub().GetNetError();
  }
  manager.StopTeaching(true);
  SetTeachHost(nullptr);
  run.after = LinkAndNeuronValues(setup.m_net);
  return run;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SubNetTeaching : public ::testing::TestWithParam<STeacherCase> {};

TEST_P(SubNetTeaching, PoolAndLessonParallelRunsGiveTheSerialResult) {
  const STeacherCase &c = GetParam();
  const SRun serial = TeachRelation(c, EMode::Serial, 3);
  ASSERT_EQ(serial.result, TR_OK);
  EXPECT_EQ(serial.instances, 1u);
  EXPECT_GT(serial.netError, 0.0);

  const SRun pool = TeachRelation(c, EMode::Pool, 3);
  ASSERT_EQ(pool.result, TR_OK);
  EXPECT_EQ(pool.instances, 1u);
  EXPECT_EQ(pool.inputThreads, 2) << "the pool walks the sub-net's inputs on two threads";
  ASSERT_EQ(pool.after.size(), serial.after.size());
  size_t differing = 0;
  for (size_t i = 0; i < serial.after.size(); ++i)
    differing += SameBits(pool.after[i], serial.after[i]) ? 0 : 1;
  EXPECT_EQ(differing, 0u) << "pool and serial runs differ";
  EXPECT_TRUE(SameBits(pool.netError, serial.netError));

  const SRun parallel = TeachRelation(c, EMode::LessonParallel, 3);
  ASSERT_EQ(parallel.result, TR_OK);
  EXPECT_EQ(parallel.instances, c.lessonParallel ? 4u : 1u);
  ASSERT_EQ(parallel.after.size(), serial.after.size());
  for (size_t i = 0; i < serial.after.size(); ++i)
    EXPECT_NEAR(parallel.after[i], serial.after[i], 1e-12) << "value " << i;
  EXPECT_NEAR(parallel.netError, serial.netError, 1e-12);
}

TEST_P(SubNetTeaching, AStepChangesTheSubNetAndNothingElse) {
  const STeacherCase &c = GetParam();
  for (EMode mode : {EMode::Serial, EMode::Pool, EMode::LessonParallel}) {
    SCOPED_TRACE(ModeName(mode));
    CRelationTeachNet reference; // the same net: which element is which
    const SRun run = TeachRelation(c, mode, 1);
    ASSERT_EQ(run.result, TR_OK);
    const std::vector<CLink *> &links = reference.m_net.GetLinks();
    const std::vector<CNeuron *> &neurons = reference.m_net.GetNeurons();
    ASSERT_EQ(run.after.size(), links.size() + neurons.size());
    for (size_t i = 0; i < links.size(); ++i) {
      const bool member = reference.InSubNet(links[i]);
      EXPECT_EQ(run.after[i] != run.before[i], member)
          << "link " << links[i]->m_sourceNeuron->m_name << " -> "
          << links[i]->m_targetNeuron->m_name;
    }
    for (size_t i = 0; i < neurons.size(); ++i) {
      const CNeuron *n = neurons[i];
      const bool hidden = std::find(reference.m_hidden.begin(), reference.m_hidden.end(), n) !=
                          reference.m_hidden.end();
      const bool side = n == reference.m_sideOutput ||
                        std::find(reference.m_side.begin(), reference.m_side.end(), n) !=
                            reference.m_side.end();
      const double before = run.before[links.size() + i];
      const double after = run.after[links.size() + i];
      if (hidden) {
        EXPECT_NE(after, before) << "threshold of " << n->m_name;
      }
      if (side || n->m_neuronType == NT_INPUT) {
        EXPECT_EQ(after, before) << "threshold of " << n->m_name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Teachers, SubNetTeaching, testing::ValuesIn(kTeachers),
                         [](const testing::TestParamInfo<STeacherCase> &param) {
                           std::string name = param.param.name;
                           for (char &ch : name)
                             if (ch == ' ')
                               ch = '_';
                           return name;
                         });

} // namespace
