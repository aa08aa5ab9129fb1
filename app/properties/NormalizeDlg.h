//===- NormalizeDlg.h - The normalisation settings dialog -------*- C++ -*-===//
//
// CNormalizeDlg ("Normalization Settings") is the normalisation sub-dialog of
// the neuron property page: "Use Normalization" with the upper and lower
// limit of the user range, and "Use Activation Ignore Value during Teaching:"
// with the ignore value, each value with its "Change" box. The page hands in
// the values and marks (SNormalizeValues) and reads them back after OK;
// Cancel leaves them as they were.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/NeuronPageValues.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

/// The normalisation settings dialog (see the file comment).
class CNormalizeDlg : public QDialog {
  Q_OBJECT

public:
  explicit CNormalizeDlg(const SNormalizeValues &values, QWidget *parent = nullptr);

  /// The values (after OK: as entered).
  const SNormalizeValues &GetValues() const { return m_values; }

  /// OK: reads the boxes and the three numbers; a field that holds no number
  /// keeps the dialog open.
  void accept() override;

private:
  /// Takes the check boxes into the values (the clicks' first step).
  void ReadBoxes();
  void OnLimitClicked();
  void OnIgnoreClicked();

  SNormalizeValues m_values;
  QCheckBox *m_use = nullptr;
  QLineEdit *m_high = nullptr;
  QLineEdit *m_low = nullptr;
  QCheckBox *m_changeHigh = nullptr;
  QCheckBox *m_changeLow = nullptr;
  QCheckBox *m_useIgnore = nullptr;
  QLineEdit *m_ignore = nullptr;
  QCheckBox *m_changeIgnore = nullptr;
};
