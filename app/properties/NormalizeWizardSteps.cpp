//===- NormalizeWizardSteps.cpp - The steps of the normalisation wizard ---===//

#include "app/properties/NormalizeWizardSteps.h"

#include "core/Neuron.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"

#include <algorithm>
#include <cmath>

// Works out the range to propose for a column and walks the selected columns, inputs before
// outputs. One position counter serves both lists, and a flag tells which list it refers to; the
// neuron and the settings index are derived from these two.
SNormalizationProposal ProposeNormalization(bool isOutput, double min, double max) {
  const double margin = std::fabs(max - min) * 0.03;
  SNormalizationProposal proposal{min, max};
  if (isOutput) {
    proposal.lower -= margin;
    proposal.upper += margin;
  } else {
    // Data already in 0..1 keep their exact bounds.
    if (proposal.lower != 0.0 && proposal.lower != 1.0)
      proposal.lower -= margin;
    // Input data 0 .. 10 give a margin of 0.3 and the proposal 0 .. 10.3; as an output they give
    // -0.3 .. 10.3.
    if (proposal.upper != 0.0 && proposal.upper != 1.0)
      proposal.upper += margin;
  }
  // A column holding only the value 5 has no margin and ends up as 4.5 .. 5.5.
  if (proposal.lower >= proposal.upper) {
    proposal.lower -= 0.5;
    proposal.upper += 0.5;
  }
  return proposal;
}

bool ProposalDiffersFromRange(const CNeuron &neuron, const SNormalizationProposal &proposal) {
  double low = 0.0;
  double high = 0.0;
  neuron.GetActivationRange(low, high);
  // The comparison is exact, so the smallest deviation counts as a difference.
  return proposal.lower != low || proposal.upper != high;
}

CNormalizeWizardWalk::CNormalizeWizardWalk(const SNormalizationWizardSetup &setup)
    : m_setup(setup), m_selected(setup.neurons.size()) {}

bool CNormalizeWizardWalk::Advance() {
  if (m_ended || !m_setup.lesson)
    return false;
  const std::vector<CNeuron *> &inputs = m_setup.lesson->GetInputNeurons();
  const std::vector<CNeuron *> &outputs = m_setup.lesson->GetOutputNeurons();
  // Clamped to the list's length and signed, because the index starts at -1.
  const int64_t inputCount = int64_t(std::min(m_setup.inputCount, inputs.size()));
  const int64_t outputCount = int64_t(std::min(m_setup.outputCount, outputs.size()));
  for (;;) {
    ++m_index;
    if (m_walkingInputs) {
      if (m_index < inputCount) {
        if (inputs[size_t(m_index)] && inputs[size_t(m_index)]->m_selected)
          return true;
        continue;
      }
      m_walkingInputs = false;
      // The increment at the top of the loop turns this into output column 0.
      m_index = -1;
      continue;
    }
    if (m_index >= outputCount) {
      m_ended = true;
      return false;
    }
    if (outputs[size_t(m_index)] && outputs[size_t(m_index)]->m_selected)
      return true;
  }
}

CNeuron *CNormalizeWizardWalk::GetNeuron() const {
  if (m_ended || m_index < 0 || !m_setup.lesson)
    return nullptr;
  const std::vector<CNeuron *> &neurons =
      m_walkingInputs ? m_setup.lesson->GetInputNeurons() : m_setup.lesson->GetOutputNeurons();
  return size_t(m_index) < neurons.size() ? neurons[size_t(m_index)] : nullptr;
}

size_t CNormalizeWizardWalk::GetSettingIndex() const {
  // With an input count of 3, output column 1 has setting 4. A current column is required.
  return size_t(m_index) + (m_walkingInputs ? 0 : m_setup.inputCount);
}
