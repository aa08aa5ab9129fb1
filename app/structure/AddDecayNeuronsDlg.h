//===- AddDecayNeuronsDlg.h - The "Add Decay Neurons" dialog ----*- C++ -*-===//
//
// CAddDecayNeuronsDlg asks for the number of decay neurons to hang below
// each selected neuron and the range of their sustain factors.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/AuxNeuronsDlgBase.h"

class CKelvanorDoc;

/// The dialog "Add Decay Neurons".
class CAddDecayNeuronsDlg : public CAuxNeuronsDlgBase {
  Q_OBJECT

public:
  /// Shows \p values (count 5, Max 0.99, Min 0.1 for a new dialog).
  explicit CAddDecayNeuronsDlg(const SDecayValues &values = {}, QWidget *parent = nullptr);
  /// The values that passed the check (valid after OK).
  const SDecayValues &Values() const { return m_values; }

  /// "Decay Neurons...": the dialog, then on OK the document adds the
  /// neurons with \p spacing. Returns whether neurons were added.
  static bool Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent);

protected:
  std::optional<SFieldError> Check(const SAuxNeuronTexts &texts) override;

private:
  SDecayValues m_values;
};
