//===- AdjustDecPlacesDlg.cpp - The display precision dialog --------------===//

#include "app/dialogs/AdjustDecPlacesDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

/// Adds the text, the edit and "Decimal places" of one precision to
/// \p grid at \p row (the text spans the row above the edit).
QLineEdit *AddPlacesRow(QDialog *dialog, QGridLayout *grid, int row, const char *text,
                        const char *name) {
  // Each call fills two grid rows, the text in row and the edit with its unit label in row + 1, so
  // a second pair has to start two rows further down.
  auto *label = new QLabel(text, dialog);
  grid->addWidget(label, row, 0, 1, 2);
  auto *edit = new QLineEdit(dialog);
  edit->setObjectName(name);
  label->setBuddy(edit);
  edit->setMaximumWidth(80);
  grid->addWidget(edit, row + 1, 0);
  grid->addWidget(new QLabel("Decimal places", dialog), row + 1, 1);
  return edit;
}

} // namespace

CAdjustDecPlacesDlg::CAdjustDecPlacesDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 245);
  setWindowTitle("Adjust number of decimal places for display");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  m_activationEdit = AddPlacesRow(
      this, grid, 0,
      "Maximum number of significant decimal places shown for activation values:", "activation");
  m_weightEdit = AddPlacesRow(
      this, grid, 2,
      "Maximum number of significant decimal places shown for weight values:", "weight");
  layout->addLayout(grid);
  AddOkCancelButtons(this, layout);
  // Runs last because SetPlaces writes into both edits, which must exist by then. The fields open
  // with the members' initial 1 and 1 until the caller sets others.
  SetPlaces(m_activation, m_weight);
}

void CAdjustDecPlacesDlg::SetPlaces(uint8_t activation, uint8_t weight) {
  m_activation = activation;
  m_weight = weight;
  ShowFieldValue(m_activationEdit, activation, EFieldType::Byte);
  ShowFieldValue(m_weightEdit, weight, EFieldType::Byte);
}

void CAdjustDecPlacesDlg::accept() {
  // Both fields are read into locals before either member changes. With 5 typed for activations
  // and a refused weight, the early return keeps both old values and leaves the dialog open.
  const std::optional<double> activation = ReadField(m_activationEdit, kDecimalPlacesRule);
  if (!activation)
    return;
  const std::optional<double> weight = ReadField(m_weightEdit, kDecimalPlacesRule);
  if (!weight)
    return;
  // The accepted range of 1 to 17 fits uint8_t, so the narrowing from double loses no magnitude.
  m_activation = static_cast<uint8_t>(*activation);
  m_weight = static_cast<uint8_t>(*weight);
  QDialog::accept();
}
