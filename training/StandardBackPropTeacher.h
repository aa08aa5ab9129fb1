//===- StandardBackPropTeacher.h - Feed-forward back-propagation -*- C++ -*-===//
//
// The standard back-propagation teachers train only the feed-forward part of
// a net: backward links and self-loops are left alone (they pass no error
// back and their weights never change), and the backward walk has the
// standard form of CBPTeacher (hidden layers from the last to the first, the
// context list, the input layer; no loop-back pass, no output self-loops):
//
//   CStandardBackPropTeacher          "Std. BP (No loopback support)";
//   CStandardBackPropMomentumTeacher  "Std. BP with Momentum (No loopback
//                                     support)".
//
// Everything else (update rules, batch application, record, dialog, Clone
// contents) is that of the matching full teacher in BackPropTeacher.h.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BackPropTeacher.h"

#include <memory>
#include <string>

/// Plain back-propagation, standard form (teacher type 0).
class CStandardBackPropTeacher : public CBPTeacher {
  KV_DECLARE_SERIAL(CStandardBackPropTeacher)

public:
  /// CTeacher's defaults with the name "Std. BP".
  CStandardBackPropTeacher();
  ~CStandardBackPropTeacher() override;

  /// Applies the batch sums of \p list (kv_bp::ApplyPlainBatch).
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// The plain batch step of runs of walked links
  /// (kv_bp::StepPlainWalkedLinks).
  bool GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const override;
  /// The plain batch threshold steps (kv_bp::ApplyPlainBatchThresholds).
  void ApplyBatchThresholdsInPlan(CNeuronList &list) override;
  /// "Std. BP (No loopback support)".
  std::string GetTypeName() const override;
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new CStandardBackPropTeacher with the settings and the output-delta
  /// switch.
  std::unique_ptr<CTeacher> Clone() const override;
  /// The standard-form step of the backward walk with the plain rules (the
  /// pass is not used).
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms with the plain threshold rule.
  int CalcOutputDeltas() override;
  /// The standard walk.
  int BackPropagate() override;
  /// Through the compiled plan where it can (WalkListBackProp).
  int WalkList(CNeuronList &list, bool writesShared) override;
};

/// Back-propagation with momentum, standard form (teacher type 2).
class CStandardBackPropMomentumTeacher : public CBPTeacher {
  KV_DECLARE_SERIAL(CStandardBackPropMomentumTeacher)

public:
  /// CTeacher's defaults with the name "Std. BP with Momentum", a1 0.5,
  /// a2 0.3.
  CStandardBackPropMomentumTeacher();
  ~CStandardBackPropMomentumTeacher() override;

  /// CTeacher's record, then a1 and a2 (see SerializeMomentumFactors).
  void Serialize(CArchive &ar) override;
  /// Applies the batch sums of \p list with the momentum terms.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "Std. BP with Momentum (No loopback support)".
  std::string GetTypeName() const override;
  bool HasExtendedProperties() const override { return true; }
  /// The momentum dialog on a1 and a2 (taken over on OK only).
  void EditExtendedProperties() override;
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new CStandardBackPropMomentumTeacher with the settings, the
  /// output-delta switch, a1 and a2.
  std::unique_ptr<CTeacher> Clone() const override;
  /// The standard-form step of the backward walk with the momentum rules.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms with the momentum threshold rule.
  int CalcOutputDeltas() override;
  /// The standard walk.
  int BackPropagate() override;
  /// Through the compiled plan where it can (WalkListBackProp).
  int WalkList(CNeuronList &list, bool writesShared) override;

  /// a1: factor of the element's last change.
  double m_lastChangeFactor = CBackPropMomentumTeacher::kDefaultLastFactor;
  /// a2: factor of the element's pre-last change.
  double m_prevChangeFactor = CBackPropMomentumTeacher::kDefaultPrevFactor;
};
