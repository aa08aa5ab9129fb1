//===- EditRandomizationSettingsDlg.h - The net's randomisation -*- C++ -*-===//
//
// CEditRandomizationSettingsDlg edits the two randomisation definitions a
// net is randomised with: one for thresholds (biases), one for weights.
// "Defaults" shows the built-in definition in both groups.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/RandomizeDefinition.h"

#include <QDialog>

class CRandomizeDefinitionBox;

/// The dialog "Net specific settings: Randomization technique".
class CEditRandomizationSettingsDlg : public QDialog {
public:
  explicit CEditRandomizationSettingsDlg(QWidget *parent = nullptr);

  /// Shows both definitions.
  void SetDefinitions(const CRandomizeDefinition &thresholds, const CRandomizeDefinition &weights);
  /// The definitions shown at opening, or those taken by OK.
  const CRandomizeDefinition &GetThresholds() const { return m_thresholds; }
  const CRandomizeDefinition &GetWeights() const { return m_weights; }

  /// "Defaults": range 0.01, centre 0 and GAUSSIAN in both groups.
  void OnDefaults();

  /// Takes both groups, or shows the message and stays open.
  void accept() override;

private:
  CRandomizeDefinition m_thresholds;
  CRandomizeDefinition m_weights;
  CRandomizeDefinitionBox *m_thresholdBox;
  CRandomizeDefinitionBox *m_weightBox;
};
