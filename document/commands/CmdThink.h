//===- CmdThink.h - The undoable record of a think run ----------*- C++ -*-===//
//
// A think run (and the net error evaluation, which thinks the net through the
// patterns) changes activations, outputs and delay lines of many elements at
// once. CCmdThink records such a run as one command: opened before the run
// over every link, neuron and group of the net, it keeps a copy of each; its
// first execution, when the run has ended, drops the copies of everything the
// run left unchanged. Undo and redo exchange the elements with their copies.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdChangeProperties.h"

class CNeuronNet;

/// The default display name of CCmdThink.
inline constexpr const char kCmdNameThinkStep[] = "THINK STEP";

/// The record of one think run (see the file comment).
class CCmdThink : public CCmdChangeProperties {
public:
  explicit CCmdThink(ICmdContext &context);

  /// Lists every link, neuron and group of \p net and captures them (only
  /// while undo is on).
  void Open(CNeuronNet &net);
  /// The first execution writes deferred link states back first, so that the
  /// links compare by what they really hold.
  bool Execute() override;
  /// Whether the closed command still holds a changed element (always true
  /// while undo is off: nothing was captured to compare with).
  virtual bool HasChanges() const;
};
