//===- ConfigureShotgunDlg.h - The shotgun configuration dialog --*- C++ -*-===//
//
// CConfigureShotgunDlg ("Configure Shotgun") edits a copy of the eight
// shotgun settings: the distribution, the effect method and, for each
// combination, its maximum change or its standard deviation and centre
// value. Only the fields of the chosen combination are enabled; "Plot" shows
// the chosen Gaussian. The caller takes the settings after OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNet.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;

/// The dialog "Configure Shotgun".
class CConfigureShotgunDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p settings.
  explicit CConfigureShotgunDlg(const SShotgunSettings &settings, QWidget *parent = nullptr);

  /// The settings (the edited ones after OK).
  const SShotgunSettings &GetSettings() const { return m_settings; }

  /// Reads the six fields; closes only when all pass their ranges.
  void accept() override;

  /// Opens the plot dialog non-modally (tests) instead of modally.
  void SetPlotModeless(bool modeless) { m_plotModeless = modeless; }

private:
  /// Reads the radio buttons and the six fields into \p into; false
  /// (message shown) on a refused field.
  bool ReadInto(SShotgunSettings &into);
  /// Applies the enable rules to the chosen radio buttons.
  void UpdateEnables();
  /// "Plot": the fields must pass, then the Gaussian of the chosen method.
  void OnPlot();

  SShotgunSettings m_settings;
  QButtonGroup *m_distribution;
  QButtonGroup *m_type;
  QLineEdit *m_homPercent;
  QLineEdit *m_homAbsolute;
  QLineEdit *m_sigmaPercent;
  QLineEdit *m_sigmaAbsolute;
  QLineEdit *m_meanPercent;
  QLineEdit *m_meanAbsolute;
  QPushButton *m_plot;
  bool m_plotModeless = false;
};
