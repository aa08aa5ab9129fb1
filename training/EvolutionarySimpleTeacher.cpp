//===- EvolutionarySimpleTeacher.cpp - Trial and error ----------------------===//

#include "training/EvolutionarySimpleTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"

#include <cmath>

// Searches for a lower training error by changing the net between lesson passes and judging each
// change one pass later. OnLessonRunDone reads the error of the pass just finished, which measures
// the changes made by its previous call, and then either repeats them enlarged or replaces them
// with a new random trial. The marks on neurons and links carry the record of the last trial from
// one call to the next, and the best error is the yardstick. ResetNeuronTemporaries starts the
// search afresh.
KV_IMPLEMENT_SERIAL(CEvolutionarySimpleTeacher, CNonBPTeacher,
                    VERSIONABLE_SCHEMA | CTeacher::kSchema)

namespace {
constexpr double kMarked = 1.0;
constexpr double kUnmarked = 0.0;

bool IsMarked(double mark) { return mark > 0.5; }
} // namespace

CEvolutionarySimpleTeacher::CEvolutionarySimpleTeacher() {
  m_name = "Trial and Error";
  m_lessonReps = 1;
  m_batch = true;
  m_waitForWeblinkData = false;
  m_patternSelect = RAND_ORDER;
  m_renameWinners = false;
  m_learnRate = 0.01;
}

CEvolutionarySimpleTeacher::~CEvolutionarySimpleTeacher() = default;

std::string CEvolutionarySimpleTeacher::GetTypeName() const {
  return "Trial and Error (Full loopback support)";
}

std::unique_ptr<CTeacher> CEvolutionarySimpleTeacher::Clone() const {
  auto clone = std::make_unique<CEvolutionarySimpleTeacher>();
  clone->CopySettings(*this);
  clone->m_currentError = m_currentError;
  clone->m_bestError = m_bestError;
  return clone;
}

int CEvolutionarySimpleTeacher::ProcessNeuronList(CNeuronList &list, bool flag) {
  (void)list;
  (void)flag;
  return TR_OK;
}

void CEvolutionarySimpleTeacher::ResetNeuronTemporaries() {
  CNonBPTeacher::ResetNeuronTemporaries();
  // A negative best error means none yet, so the next error that is a number is taken as the best.
  m_currentError = -1.0;
  m_bestError = -1.0;
}

int CEvolutionarySimpleTeacher::OnLessonRunDone(int n) {
  (void)n;
  if (!m_net)
    return TR_OK;
  double e = m_net->GetTrainError();
  m_currentError = e;
  // Drawn once per pass and used for every element: a share of 0.2 changes about a fifth of them.
  double share = UniformRandom();
  if (std::isnan(e)) {
    // An error that is not a number is never an improvement: made the best
    // error it would let every later trial count as kept. Before any best
    // error the marks may be left from another teacher, so nothing is taken
    // back then.
    RandomTrial(share, m_bestError >= 0.0);
  } else if (m_bestError >= 0.0 && e >= m_bestError) {
    // An equal error lands here too, so a trial that gains nothing is not kept.
    RandomTrial(share, true);
  } else {
    m_bestError = e;
    RepeatLastChanges();
  }
  return TR_OK;
}

void CEvolutionarySimpleTeacher::RandomTrial(double share, bool takeBack) {
  const double lr = m_learnRate;
  for (CNeuron *neuron : m_net->GetNeurons()) {
    // The undo relies on the last recorded change, so it must precede the new one. Locked elements
    // can be marked as well, hence the separate lock test.
    if (takeBack && IsMarked(neuron->m_rpropGradient) && !neuron->m_locked)
      neuron->UndoThresholdChange();
    if (share >= UniformRandom()) {
      // Maps a draw from 0..1 to -lr..lr: 0.75 with a rate of 0.01 gives +0.005.
      neuron->ChangeThreshold((2.0 * UniformRandom() - 1.0) * lr);
      neuron->m_rpropGradient = kMarked;
    } else {
      neuron->m_rpropGradient = kUnmarked;
    }
  }
  for (CLink *link : m_net->GetLinks()) {
    if (takeBack && IsMarked(link->GetRpropGradient()) && !link->m_locked) {
      // With weight 0.507, last change 0.007 and the one before 0.004, this restores 0.5 and makes
      // 0.004 the last change again. Nothing older is kept, so the earlier slot becomes 0.
      link->SetValue(link->GetValue() - link->GetLastWeightDelta());
      link->SetLastWeightDelta(link->GetPrevWeightDelta());
      link->SetPrevWeightDelta(0.0);
    }
    if (share >= UniformRandom()) {
      link->ChangeWeight((2.0 * UniformRandom() - 1.0) * lr);
      link->SetRpropGradient(kMarked);
    } else {
      link->SetRpropGradient(kUnmarked);
    }
  }
}

void CEvolutionarySimpleTeacher::RepeatLastChanges() {
  for (CNeuron *neuron : m_net->GetNeurons()) {
    // Goes by the recorded change and not by the mark, so elements the last trial skipped can move
    // too. A last change of 0.004 is repeated as 0.006; a zero one leaves the element unmarked.
    double s = neuron->m_lastThresDelta * kGrowth;
    if (s != 0.0) {
      neuron->ChangeThreshold(s);
      neuron->m_rpropGradient = kMarked;
    } else {
      neuron->m_rpropGradient = kUnmarked;
    }
  }
  for (CLink *link : m_net->GetLinks()) {
    double s = link->GetLastWeightDelta() * kGrowth;
    if (s != 0.0) {
      link->ChangeWeight(s);
      link->SetRpropGradient(kMarked);
    } else {
      link->SetRpropGradient(kUnmarked);
    }
  }
}
