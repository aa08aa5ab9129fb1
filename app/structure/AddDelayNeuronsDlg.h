//===- AddDelayNeuronsDlg.h - The "Add Delay Neurons" dialog ----*- C++ -*-===//
//
// CAddDelayNeuronsDlg asks for the range of link lengths of the delay
// neurons to hang below each selected neuron (one neuron per length).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/AuxNeuronsDlgBase.h"

class CKelvanorDoc;

/// The dialog "Add Delay Neurons".
class CAddDelayNeuronsDlg : public CAuxNeuronsDlgBase {
  Q_OBJECT

public:
  /// Shows \p values (From 2, To 6 for a new dialog).
  explicit CAddDelayNeuronsDlg(const SDelayValues &values = {}, QWidget *parent = nullptr);
  const SDelayValues &Values() const { return m_values; }

  /// "Delay Neurons...": the dialog, then on OK the document adds the
  /// neurons with \p spacing. Returns whether neurons were added.
  static bool Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent);

protected:
  std::optional<SFieldError> Check(const SAuxNeuronTexts &texts) override;

private:
  SDelayValues m_values;
};
