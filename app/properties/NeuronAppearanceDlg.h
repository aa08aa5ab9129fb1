//===- NeuronAppearanceDlg.h - The neuron appearance dialog -----*- C++ -*-===//
//
// CNeuronAppearanceDlg ("Neuron Appearance") edits how the neurons of the
// neuron property page are drawn: "Display Name", "Display Activation", "Is
// Pixel" (three-state when the neurons differ) and the width with its
// "Change" box. The page hands in the values and marks and reads them back
// after OK; Cancel leaves them as they were.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/NeuronPageValues.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

/// The neuron appearance dialog (see the file comment).
class CNeuronAppearanceDlg : public QDialog {
  Q_OBJECT

public:
  /// The accepted width range.
  static constexpr int kMinWidth = 15;
  static constexpr int kMaxWidth = 30000;

  explicit CNeuronAppearanceDlg(const SAppearanceValues &values, QWidget *parent = nullptr);

  /// The values (after OK: as entered).
  const SAppearanceValues &GetValues() const { return m_values; }

  /// OK: reads the boxes and the width (15..30000); a refused width keeps
  /// the dialog open.
  void accept() override;

private:
  SAppearanceValues m_values;
  QCheckBox *m_displayName = nullptr;
  QCheckBox *m_displayAct = nullptr;
  QCheckBox *m_isPixel = nullptr;
  QLineEdit *m_width = nullptr;
  QCheckBox *m_change = nullptr;
};
