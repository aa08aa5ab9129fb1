//===- NormalizeWizardSteps.h - The steps of the normalisation wizard -*- C++ -*-===//
//
// What the normalisation wizard (CNormalizeWizard) does between its buttons,
// without a window: the walk over the active lesson's selected input neurons,
// then its selected output neurons, and the normalisation range it proposes
// for each from the range of its lesson column.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

class CNeuron;
struct SNormalizationWizardSetup;

/// A proposed normalisation range.
struct SNormalizationProposal {
  double lower = 0.0;
  double upper = 0.0;
};

/// The range proposed for a column whose data lie in \p min .. \p max. The
/// margin is 3 % of the data's width. An output column is widened by the
/// margin on both sides. An input bound of exactly 0 or 1 stays; every
/// other input bound is widened. An empty range becomes lower - 0.5 ..
/// upper + 0.5.
SNormalizationProposal ProposeNormalization(bool isOutput, double min, double max);

/// Whether \p proposal differs from the activation range of \p neuron's
/// activation function (the box "Use Normalization" starts ticked then).
bool ProposalDiffersFromRange(const CNeuron &neuron, const SNormalizationProposal &proposal);

/// The walk over the selected columns of the wizard's lesson.
class CNormalizeWizardWalk {
public:
  /// Walks \p setup's lesson; it starts before the first input.
  explicit CNormalizeWizardWalk(const SNormalizationWizardSetup &setup);

  /// Moves to the next selected input or output neuron; false (and no
  /// current neuron) when there is none.
  bool Advance();
  /// The neuron of the current column, or null.
  CNeuron *GetNeuron() const;
  /// The current column is an output column.
  bool IsOutput() const { return !m_walkingInputs; }
  /// The column within the inputs or the outputs.
  size_t GetColumn() const { return size_t(m_index); }
  /// The index of the current column's setting (outputs follow the inputs).
  size_t GetSettingIndex() const;
  /// Neurons shown so far and the number of selected neurons.
  size_t GetShownCount() const { return m_shown; }
  size_t GetSelectedCount() const { return m_selected; }
  /// Counts the current neuron as shown.
  void CountShown() { ++m_shown; }

private:
  const SNormalizationWizardSetup &m_setup;
  int64_t m_index = -1;
  bool m_walkingInputs = true;
  bool m_ended = false;
  size_t m_shown = 0;
  size_t m_selected = 0;
};
