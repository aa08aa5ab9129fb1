//===- EditRelationRandomizationDlg.cpp - A relation's noise settings -----===//

#include "app/dialogs/EditRelationRandomizationDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/RandomizeDefinitionBox.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so installing a dialog function does not depend
// on the order in which other files' globals are initialised.
RelationRandomizationDialog &InstalledDialog() {
  static RelationRandomizationDialog dialog;
  return dialog;
}

/// A group box titled \p title holding one probability edit named \p name.
QLineEdit *AddProbabilityGroup(QDialog *dialog, QVBoxLayout *layout, const char *title,
                               const char *name) {
  auto *group = new QGroupBox(title, dialog);
  auto *groupLayout = new QVBoxLayout(group);
  auto *edit = new QLineEdit(group);
  edit->setObjectName(name);
  groupLayout->addWidget(edit);
  layout->addWidget(group);
  return edit;
}

} // namespace

CEditRelationRandomizationDlg::CEditRelationRandomizationDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 255);
  setWindowTitle("Randomization technique");
  auto *layout = new QVBoxLayout(this);
  m_noiseBox = new CRandomizeDefinitionBox("Distribution of random values", "noise", this);
  layout->addWidget(m_noiseBox);
  m_patternEdit = AddProbabilityGroup(this, layout, "Probability of randomizing a pattern",
                                      "patternProbability");
  m_inputEdit = AddProbabilityGroup(this, layout, "Probability of randomizing a specific input",
                                    "inputProbability");
  AddOkCancelButtons(this, layout);
  // Shows the members' initial values, 1.0 for both probabilities, once the noise box and both
  // edits exist.
  SetValues(m_noise, m_patternProbability, m_inputProbability);
}

// Stores the values as well as showing them, so the getters return them even if the dialog is
// never accepted.
void CEditRelationRandomizationDlg::SetValues(const CRandomizeDefinition &noise,
                                              double patternProbability, double inputProbability) {
  m_noise = noise;
  m_patternProbability = patternProbability;
  m_inputProbability = inputProbability;
  m_noiseBox->Show(noise);
  ShowFieldValue(m_patternEdit, patternProbability, EFieldType::Double);
  ShowFieldValue(m_inputEdit, inputProbability, EFieldType::Double);
}

void CEditRelationRandomizationDlg::accept() {
  // Fields are read from top to bottom, and the first refusal returns at once, so the user meets
  // one refused group at a time. The members are written only after all three reads succeed.
  const std::optional<CRandomizeDefinition> noise = m_noiseBox->Read();
  if (!noise)
    return;
  const std::optional<double> pattern = ReadField(m_patternEdit, kProbabilityRule);
  if (!pattern)
    return;
  const std::optional<double> input = ReadField(m_inputEdit, kProbabilityRule);
  if (!input)
    return;
  m_noise = *noise;
  m_patternProbability = *pattern;
  m_inputProbability = *input;
  QDialog::accept();
}

// Returns a callable that builds a new dialog on each run, so no field contents carry over from
// one run to the next. The three references serve as both input and output: they fill the dialog
// first and receive the result after OK.
RelationRandomizationDialog MakeRelationRandomizationDialog(QWidget *parent) {
  // The parent may go before the function does; the dialog then has none.
  return [owner = QPointer<QWidget>(parent)](CRandomizeDefinition &noise,
                                             double &patternProbability, double &inputProbability) {
    CEditRelationRandomizationDlg dialog(owner.data());
    dialog.SetValues(noise, patternProbability, inputProbability);
    // Leaving here on Cancel keeps the caller's three values untouched; false tells it that
    // nothing was taken.
    if (dialog.exec() != QDialog::Accepted)
      return false;
    noise = dialog.GetNoise();
    patternProbability = dialog.GetPatternProbability();
    inputProbability = dialog.GetInputProbability();
    return true;
  };
}

// Replaces whatever was installed before; there is one slot, not a list.
void SetRelationRandomizationDialog(RelationRandomizationDialog dialog) {
  InstalledDialog() = std::move(dialog);
}

// The reference is to the slot itself, so one that is kept across a later
// SetRelationRandomizationDialog call sees the new function. Test it for empty before calling,
// since calling an empty function throws.
const RelationRandomizationDialog &GetRelationRandomizationDialog() { return InstalledDialog(); }
