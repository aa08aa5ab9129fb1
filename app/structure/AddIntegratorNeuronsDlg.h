//===- AddIntegratorNeuronsDlg.h - "Add Integrator Neurons" -----*- C++ -*-===//
//
// CAddIntegratorNeuronsDlg asks for the number of integrator neurons to hang
// below each selected neuron and the range of their capacities.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/AuxNeuronsDlgBase.h"

class CKelvanorDoc;

/// The dialog "Add Integrator Neurons".
class CAddIntegratorNeuronsDlg : public CAuxNeuronsDlgBase {
  Q_OBJECT

public:
  /// Shows \p values (count 1, Max 1000, Min 1000 for a new dialog).
  explicit CAddIntegratorNeuronsDlg(const SIntegratorValues &values = {},
                                    QWidget *parent = nullptr);
  const SIntegratorValues &Values() const { return m_values; }

  /// "Integrator Neurons...": the dialog, then on OK the document adds the
  /// neurons with \p spacing. Returns whether neurons were added.
  static bool Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent);

protected:
  std::optional<SFieldError> Check(const SAuxNeuronTexts &texts) override;

private:
  SIntegratorValues m_values;
};
