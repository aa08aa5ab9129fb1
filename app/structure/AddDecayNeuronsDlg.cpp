//===- AddDecayNeuronsDlg.cpp - The "Add Decay Neurons" dialog ------------===//

#include "app/structure/AddDecayNeuronsDlg.h"

#include "document/KelvanorDoc.h"
#include "app/widgets/DialogHelp.h"

#include <QLineEdit>

namespace {

// Supplies the captions and field numbers for the decay form, fills in its starting values and
// hands the accepted ones to the document. Check stores into m_values, which Run reads after the
// dialog was accepted.
const CAuxNeuronsDlgBase::SLayout kLayout{
    "Add Decay Neurons",
    "Number of decay neurons to add:",
    "Activation Sustain Factor",
    "Max:",
    "Min:",
    "Note: If only one decay neuron is created then the 'Min' edit field is not relevant.",
    kFieldDecayCount,
    kFieldDecayMax,
    kFieldDecayMin};

} // namespace

CAddDecayNeuronsDlg::CAddDecayNeuronsDlg(const SDecayValues &values, QWidget *parent)
    : CAuxNeuronsDlgBase(kLayout, parent), m_values(values) {
  SetDialogHelpId(this, 212);
  Field(kFieldDecayCount)->setText(QString::number(values.count));
  Field(kFieldDecayMax)->setText(QString::number(values.max));
  Field(kFieldDecayMin)->setText(QString::number(values.min));
}

std::optional<SFieldError> CAddDecayNeuronsDlg::Check(const SAuxNeuronTexts &texts) {
  // m_values is overwritten only when all checks pass; a refused input leaves the previous values
  // in place.
  return CheckDecayNeurons(texts, m_values);
}

bool CAddDecayNeuronsDlg::Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent) {
  // The empty braces select the defaults of SDecayValues, so each run starts afresh.
  CAddDecayNeuronsDlg dialog({}, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const SDecayValues &v = dialog.Values();
  return doc.OnAddDecayNeurons(v.count, v.max, v.min, spacing);
}
