//===- AddDelayNeuronsDlg.cpp - The "Add Delay Neurons" dialog ------------===//

#include "app/structure/AddDelayNeuronsDlg.h"

#include "document/KelvanorDoc.h"
#include "app/widgets/DialogHelp.h"

#include <QLineEdit>

namespace {

// Describes the delay form, which works with a range of link lengths and no count, and passes the
// accepted range to the document. Check stores the range in m_values and Run reads it back after
// OK.
const CAuxNeuronsDlgBase::SLayout kDelayLayout{
    "Add Delay Neurons",
    "",
    "Lengths of Delay Links",
    "From:",
    "To:",
    "Note: For every link length step a separate delay neuron will be created.\nIf you want to "
    "create only one delay neuron then enter the same link length in both edit fields.",
    0,
    kFieldDelayFrom,
    kFieldDelayTo};

} // namespace

CAddDelayNeuronsDlg::CAddDelayNeuronsDlg(const SDelayValues &values, QWidget *parent)
    : CAuxNeuronsDlgBase(kDelayLayout, parent), m_values(values) {
  SetDialogHelpId(this, 213);
  Field(kFieldDelayFrom)->setText(QString::number(values.from));
  Field(kFieldDelayTo)->setText(QString::number(values.to));
}

std::optional<SFieldError> CAddDelayNeuronsDlg::Check(const SAuxNeuronTexts &texts) {
  // Only the first and second texts are read by this check; the count text is ignored.
  return CheckDelayNeurons(texts, m_values);
}

bool CAddDelayNeuronsDlg::Run(CKelvanorDoc &doc, uint32_t spacing, QWidget *parent) {
  CAddDelayNeuronsDlg dialog({}, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const SDelayValues &v = dialog.Values();
  // The checked lengths are unsigned while the document is given signed ones, hence the explicit
  // casts.
  return doc.OnAddDelayNeurons(static_cast<int32_t>(v.from), static_cast<int32_t>(v.to), spacing);
}
