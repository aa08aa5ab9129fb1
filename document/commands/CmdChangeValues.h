//===- CmdChangeValues.h - Record changed values of elements -----*- C++ -*-===//
//
// Four commands record a change of one kind of value of neurons and links
// without changing the net's structure: activations (CCmdChangeActivity),
// core values, that is thresholds and weights (CCmdChangeCoreProperties),
// lock flags (CCmdChangeLock) and WebLink scopes (CCmdChangeScope). They
// share one pattern. The document creates the command over the elements and
// captures their values (CaptureBefore); the change is then made on the
// elements directly; the first Execute drops every element whose value did
// not change. Undo and redo exchange the stored values with the current
// ones. While undo is off (the undo stack's maximum size is 0) nothing is
// captured and nothing is dropped.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

#include <cstdint>
#include <vector>

/// The default display names of the four commands.
inline constexpr const char kCmdNameChangeActivation[] = "CHANGE ACTIVATION";
inline constexpr const char kCmdNameChangeCoreProperties[] = "CHANGE CORE PROPERTIES";
inline constexpr const char kCmdNameChangeLock[] = "CHANGE CORE PROPERTIES LOCK";
inline constexpr const char kCmdNameChangeScope[] = "CHANGE NEURON SCOPE";

/// Whether the undo stack keeps commands (its maximum size is above 0);
/// commands capture old values only then.
bool IsUndoOn();

/// What the four value commands share: the protocol of Execute and Undo.
class CCmdChangeValues : public CNeuronLinkCmd {
public:
  /// Stores the elements' current values (only while undo is on).
  virtual void CaptureBefore() = 0;

  /// The first execution drops the unchanged elements (while undo is on)
  /// and redraws; a redo exchanges the stored values with the current ones.
  /// False for a command that is applied and committed.
  bool Execute() override;
  /// Exchanges the stored values with the current ones. False, doing
  /// nothing, when the command is not applied.
  bool Undo() override;
  /// Each element's area, or for more than kMostRedrawAreas elements the
  /// whole view with values only (ICmdContext::RedrawValues): a value
  /// changes no element's place.
  void UpdateViews() override;

protected:
  explicit CCmdChangeValues(ICmdContext &context) : CNeuronLinkCmd(context) {}

  /// Drops the elements whose value equals the stored one.
  virtual void DropUnchanged() = 0;
  /// Exchanges stored and current values.
  virtual void Exchange() = 0;
};

/// Records changed activations of neurons.
class CCmdChangeActivity : public CCmdChangeValues {
public:
  explicit CCmdChangeActivity(ICmdContext &context);
  void CaptureBefore() override;
  const std::vector<double> &GetValues() const { return m_values; }

protected:
  void DropUnchanged() override;
  void Exchange() override;

private:
  std::vector<double> m_values;
};

/// Records changed thresholds and weights. Of several elements that share
/// one weight, one stands for the shared weight and the others are only
/// redrawn.
class CCmdChangeCoreProperties : public CCmdChangeValues {
public:
  explicit CCmdChangeCoreProperties(ICmdContext &context);
  void CaptureBefore() override;
  const std::vector<double> &GetNeuronValues() const { return m_neuronValues; }
  /// The stored values of the listed links (ListedLinks), in their order.
  const std::vector<double> &GetLinkValues() const { return m_linkValues; }

protected:
  /// Over the net's whole link list, a value for every link without the
  /// list when most links changed (KeepEveryLinkValue); otherwise the
  /// changed elements only.
  void DropUnchanged() override;
  /// Sets each unlocked element's value to the stored one (limited to the
  /// float range); every element stores its value before.
  void Exchange() override;

private:
  /// Refers to the net's link list instead of dropping the unchanged links
  /// when the link list is the net's whole list, most of its links changed
  /// and no unchanged one differs in its bits (an unchanged +0 for a -0,
  /// a NaN for another): the exchange passes over the links whose value
  /// holds the kept bits. Whether it did.
  bool KeepEveryLinkValue();

  std::vector<double> m_neuronValues;
  std::vector<double> m_linkValues;
};

/// Records changed lock flags of neurons and links.
class CCmdChangeLock : public CCmdChangeValues {
public:
  explicit CCmdChangeLock(ICmdContext &context);
  void CaptureBefore() override;

protected:
  void DropUnchanged() override;
  void Exchange() override;

private:
  std::vector<bool> m_linkFlags;
  std::vector<bool> m_neuronFlags;
};

/// Records changed WebLink scopes of neurons (0 local, 1 public, 2 extern).
class CCmdChangeScope : public CCmdChangeValues {
public:
  explicit CCmdChangeScope(ICmdContext &context);
  void CaptureBefore() override;

protected:
  void DropUnchanged() override;
  /// Sets each stored mode (ending the neuron's former role) and takes up
  /// the role of the mode: publishing for 1, the external connection for 2.
  void Exchange() override;

private:
  std::vector<uint8_t> m_modes;
};
