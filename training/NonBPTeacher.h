//===- NonBPTeacher.h - The base of the non-gradient teachers ---*- C++ -*-===//
//
// CNonBPTeacher is the base of the teachers that do not back-propagate error
// terms (the competitive and the trial-and-error teacher). It supplies their
// pattern step (apply the pattern, think, take the pattern error, adapt) and
// their net check; what a teacher changes for a pattern is AdaptToPattern.
//
// Unlike the gradient teachers the pattern step adds no relation noise, sends
// no per-neuron WebLink sync and does not wait for WebLink data, and only a
// supervised teacher takes the pattern error.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/Teacher.h"

#include <cstdint>
#include <memory>
#include <string>

/// The base of the non-gradient teachers (no teacher type of its own; the
/// teacher file can still create it by class name).
class CNonBPTeacher : public CTeacher {
  KV_DECLARE_SERIAL(CNonBPTeacher)

public:
  CNonBPTeacher();
  ~CNonBPTeacher() override;

  /// The teacher record of CTeacher, unchanged.
  void Serialize(CArchive &ar) override;
  /// Base: nothing.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "undefined".
  std::string GetTypeName() const override;
  /// No own teach type to clone: null.
  std::unique_ptr<CTeacher> Clone() const override;
  /// CTeacher's check, then: duplicate input names with use lesson on fail;
  /// a supervised teacher also fails for duplicate output names, and for a
  /// net without output neurons while use lesson is on. Each failure
  /// appends its reason to the error text.
  bool CheckNet(uint32_t structureFlags) override;
  /// Teaches training pattern \p index: applies it (once, or before every
  /// repetition with re-apply on), thinks, takes the pattern error of the
  /// last repetition (supervised, and use lesson off or on-the-fly on) and
  /// calls AdaptToPattern per repetition; then sleeps g_teachWaitTime ms
  /// after a success. Returns 6 when use lesson is on and the pattern does
  /// not exist, 7 without a net, else the first nonzero code (11 from the
  /// pattern error, or AdaptToPattern's), else 0.
  int TeachPattern(int64_t index) override;

  /// The teacher's change for the pattern the net has just thought about.
  /// Returns a teach result code. Base: 0.
  virtual int AdaptToPattern();
};
