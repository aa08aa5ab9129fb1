//===- EvolutionarySimpleTeacher.h - Trial and error ------------*- C++ -*-===//
//
// CEvolutionarySimpleTeacher trains by random hill climbing on the training
// error. After every lesson pass it compares the net's training error with
// the best error so far: after an improvement (or on the first pass) every
// threshold and weight repeats its last change enlarged by 1.5; otherwise
// the last trial is taken back and a random share of thresholds and weights
// receives uniform random changes smaller than the learn rate. Its pattern
// step only thinks; all changes happen between lesson passes.
//
// Each neuron's and link's first teach-state value (m_rpropGradient,
// GetRpropGradient) serves as its changed mark: 1.0 when the last trial changed the element, else 0.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/NonBPTeacher.h"

#include <memory>
#include <string>

/// The trial-and-error teacher (teacher type 8). See the file comment.
class CEvolutionarySimpleTeacher : public CNonBPTeacher {
  KV_DECLARE_SERIAL(CEvolutionarySimpleTeacher)

public:
  /// Factor by which a kept trial repeats the last changes.
  static constexpr double kGrowth = 1.5;

  /// A teacher named "Trial and Error" with 1 repetition per lesson, batch
  /// learning, no waiting for WebLink data, random pattern order, no winner
  /// renaming and learn rate 0.01; no error seen yet.
  CEvolutionarySimpleTeacher();
  ~CEvolutionarySimpleTeacher() override;

  /// "Trial and Error (Full loopback support)".
  std::string GetTypeName() const override;
  /// False: changes are made between passes only.
  bool SupportsOnlineLearning() const override { return false; }
  /// False.
  bool SupportsMultithreading() const override { return false; }
  /// True: the trial step reads the training error of every pass.
  bool NeedsNetErrorEachRepetition() const override { return true; }
  /// A new teacher with CopySettings and the current and best error.
  std::unique_ptr<CTeacher> Clone() const override;
  /// 1.
  int GetAlgorithmFamily() const override { return 1; }
  /// The trial step after a lesson pass (\p n is not used). Returns 0.
  int OnLessonRunDone(int n) override;
  /// Nothing: returns 0.
  int ProcessNeuronList(CNeuronList &list, bool flag) override;
  /// Clears the batch accumulators and input-blocked marks, and forgets the
  /// errors seen (both -1.0).
  void ResetNeuronTemporaries() override;

  /// The training error seen after the last pass; -1.0 when none.
  double GetCurrentError() const { return m_currentError; }
  /// The smallest training error seen since the last reset; -1.0 when none.
  double GetBestError() const { return m_bestError; }

private:
  /// With \p takeBack, takes back the last changes of the marked unlocked
  /// elements; then changes each element with probability \p share by a
  /// uniform random amount within the learn rate, marking what it changed.
  void RandomTrial(double share, bool takeBack);
  /// Repeats every element's last change enlarged by kGrowth, marking what
  /// it changed.
  void RepeatLastChanges();

  double m_currentError = -1.0;
  double m_bestError = -1.0;
};
