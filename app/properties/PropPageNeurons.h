//===- PropPageNeurons.h - The neuron property page -------------*- C++ -*-===//
//
// CPropPageNeurons ("Neuron Properties") edits the core properties of every
// neuron of its list at once under the multi-selection convention. Its
// buttons open the appearance dialog (CNeuronAppearanceDlg) and the
// normalisation settings dialog (CNormalizeDlg), whose values it keeps and
// writes with its own. The values, the type rules and the apply steps live in
// app/properties/NeuronPageValues.h; this class shows and reads them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/NeuronPageValues.h"
#include "app/properties/PropPage.h"

#include <vector>

class CNeuron;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// The neuron property page (see the file comment).
class CPropPageNeurons : public CPropPage {
  Q_OBJECT

public:
  /// A page editing \p neurons (the list belongs to the opener and outlives
  /// the page).
  explicit CPropPageNeurons(const std::vector<CNeuron *> &neurons, QWidget *parent = nullptr);

  /// Set when an apply changed a neuron's type, name or preferred-context
  /// mark, or wrote the activation function.
  bool GetStructureChanged() const { return m_structureChanged; }
  /// The values as last shown or read.
  const SNeuronPageValues &GetValues() const { return m_values; }

  bool OnKillActive() override;
  void OnApply() override;

  /// "Appearance..." and "Normalization...": run the sub-dialog modally and
  /// keep its values after OK.
  void OnAppearance();
  void OnNormalization();

protected:
  void OnInitPage() override;

private:
  struct SChangeRow {
    QWidget *control = nullptr;
    QCheckBox *change = nullptr;
  };

  void BuildControls();
  /// Shows m_values in the controls.
  void ShowValues();
  /// Reads the controls into m_values; with \p check a refused field shows
  /// its message and gives false, without it a refused field keeps its
  /// value quietly.
  bool ReadControls(bool check);
  void OnTypeChanged(int index);
  void OnActFuncChanged(int index);
  void OnInputFuncChanged(int index);

  const std::vector<CNeuron *> &m_neurons;
  SNeuronPageValues m_values;
  bool m_structureChanged = false;
  /// The controls are being filled (list changes are no user choice).
  bool m_showing = false;

  QLineEdit *m_name = nullptr;
  QComboBox *m_type = nullptr;
  QCheckBox *m_preferredContext = nullptr;
  QComboBox *m_inputFunc = nullptr;
  QPushButton *m_appearance = nullptr;
  QPushButton *m_normalization = nullptr;
  QLineEdit *m_activation = nullptr;
  QLineEdit *m_threshold = nullptr;
  QCheckBox *m_lock = nullptr;
  QComboBox *m_actFunc = nullptr;
  QLineEdit *m_sustain = nullptr;
  QCheckBox *m_allowOutputConnect = nullptr;
  QComboBox *m_fireLevel = nullptr;
  QLineEdit *m_recoveryTime = nullptr;
  QLineEdit *m_fireLow = nullptr;
  QLineEdit *m_fireHigh = nullptr;
  QCheckBox *m_changeName = nullptr;
  QCheckBox *m_changeType = nullptr;
  QCheckBox *m_changeInputFunc = nullptr;
  QCheckBox *m_changeActivation = nullptr;
  QCheckBox *m_changeThreshold = nullptr;
  QCheckBox *m_changeActFunc = nullptr;
  QCheckBox *m_changeSustain = nullptr;
  QCheckBox *m_changeFireLevel = nullptr;
  QCheckBox *m_changeRecoveryTime = nullptr;
  QCheckBox *m_changeFireLow = nullptr;
  QCheckBox *m_changeFireHigh = nullptr;
};
