//===- ConfigureLstmGroupDlg.h - The LSTM block dialogs ---------*- C++ -*-===//
//
// CConfigureLstmGroupDlg ("Configure LSTM Block") asks for the number of
// inputs and of cells of an LSTM block; its "Advanced..." opens
// CConfigureLstmGroupAdvancedDlg ("Configure LSTM Block: Advanced
// settings") on a copy of the configuration: the gate activation
// functions, the peepholes, and the incremental delay and decay of the
// cells. Both edit the configuration they are given only on OK. The rules
// are in LstmDialogRules.h.
//
// Child widgets are named by their control numbers ("edit1398",
// "combo1404", "check1406", "button1306").
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/LstmWizard.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// "Configure LSTM Block" (see the file comment).
class CConfigureLstmGroupDlg : public QDialog {
  Q_OBJECT

public:
  /// Edits \p config (1..100000 inputs and cells).
  explicit CConfigureLstmGroupDlg(CLstmConfig &config, QWidget *parent = nullptr);

  QLineEdit *InputsEdit() const { return m_inputs; }
  QLineEdit *CellsEdit() const { return m_cells; }
  QPushButton *AdvancedButton() const { return m_advanced; }

  /// Checks both counts (the range message, the dialog stays open) and
  /// stores them; the two reserved values go back to 20 and 30.
  void accept() override;
  /// "Advanced...": the counts go into the configuration first (a count out
  /// of range: its message, and nothing more), then the advanced dialog
  /// runs on a copy that OK hands back.
  void OnAdvanced();

private:
  /// Reads both counts into \p config; false after a range message.
  bool ReadCounts(CLstmConfig &config);

  CLstmConfig &m_config;
  QLineEdit *m_inputs;
  QLineEdit *m_cells;
  QPushButton *m_advanced;
};

/// "Configure LSTM Block: Advanced settings" (see the file comment).
class CConfigureLstmGroupAdvancedDlg : public QDialog {
  Q_OBJECT

public:
  /// Edits \p config; opens with its sustain values clamped.
  explicit CConfigureLstmGroupAdvancedDlg(CLstmConfig &config, QWidget *parent = nullptr);

  /// The control \p id (null for an unknown number).
  QComboBox *Combo(int id) const;
  QCheckBox *Check(int id) const;
  QLineEdit *Edit(int id) const;

  /// With incremental decay the sustain checks ("Ivalid data entered", the
  /// focus into the edit named, the dialog stays open); then every control
  /// is written into the configuration.
  void accept() override;

private:
  /// The sustain edits' enable rule.
  void UpdateSustainEdits();

  CLstmConfig &m_config;
  std::map<int, QWidget *> m_controls;
};

/// Runs dialog 268 (with 269 behind "Advanced...") on \p config; true for
/// OK.
bool RunConfigureLstmGroupDialog(CLstmConfig &config, QWidget *parent);
