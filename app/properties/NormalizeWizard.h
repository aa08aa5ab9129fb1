//===- NormalizeWizard.h - The normalisation wizard -------------*- C++ -*-===//
//
// CNormalizeWizard ("Normalization Wizard") steps through the selected input
// and output neurons of the active lesson, proposes for each a normalisation
// range from the lesson's data and lets the user accept or edit it. "Next"
// stores the shown neuron's setting and goes on; "Apply" (available once
// every selected neuron was shown) stores it and closes with OK; Cancel
// stores nothing. The document's "Normalization Wizard..." command prepares
// the setup and applies the settings as one undoable change.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/NormalizeWizardSteps.h"

#include <QDialog>

struct SNormalizationWizardSetup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The normalisation wizard (see the file comment).
class CNormalizeWizard : public QDialog {
  Q_OBJECT

public:
  /// A wizard filling \p setup's settings (the setup outlives the wizard).
  explicit CNormalizeWizard(SNormalizationWizardSetup &setup, QWidget *parent = nullptr);

  /// "Next": stores the current setting, shows the next neuron.
  void OnNext();
  /// "Apply": stores the current setting and closes with OK.
  void accept() override;

  /// The proposal shown for the current neuron.
  const SNormalizationProposal &GetProposal() const { return m_proposal; }
  QPushButton *GetNextButton() const { return m_next; }
  QPushButton *GetApplyButton() const { return m_apply; }

private:
  void ShowCurrent();
  void UpdateButtons();
  /// Takes the controls into the current neuron's setting; false (nothing
  /// stored) when a limit edit holds no number.
  bool StoreCurrent();

  SNormalizationWizardSetup &m_setup;
  CNormalizeWizardWalk m_walk;
  SNormalizationProposal m_proposal;
  QLabel *m_name = nullptr;
  QLabel *m_type = nullptr;
  QCheckBox *m_use = nullptr;
  QLineEdit *m_upper = nullptr;
  QLineEdit *m_lower = nullptr;
  QLineEdit *m_dataUpper = nullptr;
  QLineEdit *m_dataLower = nullptr;
  QPushButton *m_next = nullptr;
  QPushButton *m_apply = nullptr;
};

/// Runs the wizard modally over \p setup; true for "Apply" (the document's
/// OnNormalizationWizard takes this as its dialog).
bool RunNormalizeWizard(SNormalizationWizardSetup &setup, QWidget *parent = nullptr);
