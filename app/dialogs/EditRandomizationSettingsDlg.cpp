//===- EditRandomizationSettingsDlg.cpp - The net's randomisation ---------===//

#include "app/dialogs/EditRandomizationSettingsDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/RandomizeDefinitionBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Edits a pair of randomisation definitions, one box for thresholds and one for weights.
// SetDefinitions stores a pair and shows it in the boxes, and accept reads the boxes back into the
// members. Until accept succeeds, edits live only in the boxes, so the getters keep returning the
// earlier pair.
CEditRandomizationSettingsDlg::CEditRandomizationSettingsDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 252);
  setWindowTitle("Net specific settings: Randomization technique");
  auto *layout = new QVBoxLayout(this);
  m_thresholdBox =
      new CRandomizeDefinitionBox("Randomization of thresholds (biases)", "threshold", this);
  m_weightBox = new CRandomizeDefinitionBox("Randomization of weights (links)", "weight", this);
  layout->addWidget(m_thresholdBox);
  layout->addWidget(m_weightBox);
  auto *defaultsRow = new QHBoxLayout;
  auto *defaults = new QPushButton("Defaults", this);
  defaults->setObjectName("defaults");
  defaultsRow->addWidget(defaults);
  defaultsRow->addStretch();
  layout->addLayout(defaultsRow);
  AddOkCancelButtons(this, layout);
  connect(defaults, &QPushButton::clicked, this, &CEditRandomizationSettingsDlg::OnDefaults);
  // Needs both boxes to exist, since SetDefinitions writes into them at once.
  SetDefinitions(m_thresholds, m_weights);
}

void CEditRandomizationSettingsDlg::SetDefinitions(const CRandomizeDefinition &thresholds,
                                                   const CRandomizeDefinition &weights) {
  m_thresholds = thresholds;
  m_weights = weights;
  m_thresholdBox->Show(thresholds);
  m_weightBox->Show(weights);
}

// Changes only what the boxes show. The members keep their values, so Cancel after "Defaults"
// still discards the change.
void CEditRandomizationSettingsDlg::OnDefaults() {
  m_thresholdBox->Show(CRandomizeDefinition());
  m_weightBox->Show(CRandomizeDefinition());
}

void CEditRandomizationSettingsDlg::accept() {
  // Both boxes must read successfully before either member is written; a refused weight box
  // therefore does not leave new thresholds beside old weights.
  const std::optional<CRandomizeDefinition> thresholds = m_thresholdBox->Read();
  if (!thresholds)
    return;
  const std::optional<CRandomizeDefinition> weights = m_weightBox->Read();
  if (!weights)
    return;
  m_thresholds = *thresholds;
  m_weights = *weights;
  QDialog::accept();
}
