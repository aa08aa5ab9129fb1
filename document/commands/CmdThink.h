//===- CmdThink.h - The undoable record of a think run ----------*- C++ -*-===//
//
// A think run (and the net error evaluation, which thinks the net through the
// patterns) changes activations, outputs and delay lines of many elements at
// once. CCmdThink records such a run as one command: opened before the run
// over every link, neuron and group of the net, it keeps a copy of each; its
// first execution, when the run has ended, drops the copies of everything the
// run left unchanged. Undo and redo exchange the elements with their copies.
// A run changes values only, never where the elements lie: a record of many
// elements has the views redraw their values as a whole (RedrawValues)
// instead of each element's area.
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
  /// while undo is on); with \p captureOnRun the run's thread does both
  /// (Capture) before its first change.
  void Open(CNeuronNet &net, bool captureOnRun = false);
  /// Lists and captures the elements of the net of Open(net, true); nothing
  /// after the first call or when Open captured already.
  void Capture();
  /// Compares the elements with their copies and drops the unchanged ones,
  /// on the run's thread after its last change, so that the first
  /// execution need not.
  void CloseRecord();
  /// The first execution writes deferred link states back first, so that the
  /// links compare by what they really hold. A record whose capture never
  /// came (the run did not start) records nothing.
  bool Execute() override;
  /// Whether the closed command still holds a changed element (always true
  /// while undo is off: nothing was captured to compare with).
  virtual bool HasChanges() const;
  /// Each element's area, or for more than kMostRedrawAreas elements the
  /// whole view with values only (ICmdContext::RedrawValues).
  void UpdateViews() override;

protected:
  /// The net's mark that the teachers' per-element state belongs to its
  /// weights, as the capture found it.
  bool m_teacherStateValidBefore = false;

private:
  CNeuronNet *m_net = nullptr;
  /// Listed by Open(net, true), not captured yet.
  bool m_capturePending = false;
  /// CloseRecord has synced the link states and compared.
  bool m_closed = false;
};
