//===- RunControlSupport.h - Nets, teachers and busy states for run tests -*- C++ -*-===//
//
// The run control tests of the document share: the XOR problem in the
// document's net and lesson editor with an RPROP teacher, the weights and
// thresholds of a net as bits (to compare undo and redo exactly), small
// teachers that misbehave on purpose, and a scope that makes the busy flags
// say that a run is in progress without one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/DocTestSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "lessons/Lesson.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/RunTestSupport.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace doctest {

/// Every weight and threshold of a net, as bits.
struct SNetValues {
  std::vector<uint64_t> bits;
  bool operator==(const SNetValues &other) const = default;
};

/// The weights (link list order), then the thresholds (neuron list order).
inline SNetValues TakeValues(CNeuronNet &net) {
  SNetValues values;
  for (const CLink *link : net.GetLinks())
    values.bits.push_back(std::bit_cast<uint64_t>(link->GetEffectiveWeight()));
  for (const CNeuron *neuron : net.GetNeurons())
    values.bits.push_back(std::bit_cast<uint64_t>(neuron->GetThreshold()));
  return values;
}

/// Makes the busy flags say that teaching (or thinking) runs while the
/// object lives; no thread is involved.
class CPretendedRun {
public:
  explicit CPretendedRun(bool teach) : m_teach(teach) { Set(false); }
  ~CPretendedRun() { Set(true); }
  CPretendedRun(const CPretendedRun &) = delete;
  CPretendedRun &operator=(const CPretendedRun &) = delete;

private:
  void Set(bool idle) {
    (m_teach ? g_teachThreadIdle : g_thinkThreadIdle).store(idle);
    (m_teach ? g_teachDisabled : g_thinkDisabled).store(idle);
  }
  bool m_teach;
};

/// A teacher that nudges every weight in each pattern and fails with
/// \p failCode once it has taught \p goodPatterns patterns (or at once).
class CFailingTeacher : public CTeacher {
public:
  CFailingTeacher(int failCode, int goodPatterns) : m_failCode(failCode), m_good(goodPatterns) {
    m_name = "Failing";
  }
  int TeachPattern(int64_t index) override {
    (void)index;
    if (m_taught++ >= m_good)
      return m_failCode;
    for (CLink *link : m_net->GetLinks())
      link->ChangeWeight(0.125);
    return TR_OK;
  }
  bool SupportsContinuousMode() const override { return m_continuous; }
  int GetErrorGraphKind() const override { return m_graphKind; }

  bool m_continuous = true;
  int m_graphKind = 1;

private:
  int m_failCode;
  int m_good;
  int m_taught = 0;
};

/// A document test with the XOR problem set up for teaching.
class RunControlTest : public DocumentTest {
protected:
  RunControlTest() {
    g_teachStopRequest.store(false);
    g_teachExitRequest.store(false);
    g_teachWaitTime.store(0);
    g_thinkWaitTime.store(0);
    g_screenUpdateEnabled.store(true);
    g_updateViewDuringTeach.store(true);
    g_updateViewDuringThink.store(true);
  }
  ~RunControlTest() override {
    // No run may outlive the test's document.
    Doc().StopAllRuns();
    Doc().CompleteFinishedRuns();
  }

  /// The XOR net (2-2-1, logistic) in the document, the four patterns in the
  /// lesson editor's current lesson (also the net-error lesson) and an RPROP
  /// teacher with \p target as target net error, selected.
  CRPropTeacher &SetUpXor(double target) {
    SetUniformRandomSeeds(1, 2);
    CLayeredNet xor2({2, 2, 1}, AF_LOGISTIC, 7, 1.0);
    Net().CopyFrom(xor2.m_net, true);
    Net().AnalyseStructure(nullptr, false);
    Doc().UpdateSelection(); // the lists held the old net's elements
    CLesson &lesson = *Doc().LessonEditor().GetCurrentLesson();
    FillXorLesson(lesson);
    auto teacher = std::make_unique<CRPropTeacher>();
    CRPropTeacher &t = *teacher;
    t.m_targetNetError = target;
    Select(std::move(teacher));
    return t;
  }

  /// Appends \p teacher to the teacher manager and selects it.
  template <class T> T &Select(std::unique_ptr<T> teacher) {
    T &t = *teacher;
    CTeacherManager &manager = Doc().TeacherManager();
    manager.AppendTeacher(std::move(teacher));
    manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
    return t;
  }

  CLesson &Lesson() { return *Doc().LessonEditor().GetCurrentLesson(); }
};

} // namespace doctest
