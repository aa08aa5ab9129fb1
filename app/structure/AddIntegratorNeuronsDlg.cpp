//===- AddIntegratorNeuronsDlg.cpp - "Add Integrator Neurons" -------------===//

#include "app/structure/AddIntegratorNeuronsDlg.h"

#include "document/KelvanorDoc.h"
#include "app/widgets/DialogHelp.h"

#include <QLineEdit>

namespace {

// Sets up the integrator form with its captions, field numbers and starting values, and passes the
// accepted count and capacities to the document. Check fills m_values from the typed texts, and
// Run uses them only after the dialog was accepted.
const CAuxNeuronsDlgBase::SLayout kIntegratorLayout{
    "Add Integrator Neurons",
    "Number of integrator neurons to add:",
    "Guaranteed integration capacity (Think Steps)",
    "Max:",
    "Min:",
    "Note: If only one integrator neuron is created then the 'Min' edit field is not relevant.",
    kFieldIntegratorCount,
    kFieldIntegratorMax,
    kFieldIntegratorMin};

} // namespace

CAddIntegratorNeuronsDlg::CAddIntegratorNeuronsDlg(const SIntegratorValues &values,
                                                   QWidget *parent)
    : CAuxNeuronsDlgBase(kIntegratorLayout, parent), m_values(values) {
  SetDialogHelpId(this, 239);
  Field(kFieldIntegratorCount)->setText(QString::number(values.count));
  Field(kFieldIntegratorMax)->setText(QString::number(values.max));
  Field(kFieldIntegratorMin)->setText(QString::number(values.min));
}

std::optional<SFieldError> CAddIntegratorNeuronsDlg::Check(const SAuxNeuronTexts &texts) {
  // On a refusal the returned error names the field at fault and m_values keeps its earlier
  // content.
  return CheckIntegratorNeurons(texts, m_values);
}

bool CAddIntegratorNeuronsDlg::Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent) {
  CAddIntegratorNeuronsDlg dialog({}, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const SIntegratorValues &v = dialog.Values();
  // The order here is min, max, count, unlike the decay call with count, max, min; as all three
  // are unsigned integers, the compiler would not notice a swap.
  return doc.AddIntegratorNeurons(v.min, v.max, v.count, spacing);
}
