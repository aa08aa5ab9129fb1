//===- ThresholdWindowDlg.h - A window of values for auto selection -*- C++ -*-===//
//
// CThresholdWindowDlg is the common form of the two auto-selection window
// dialogs: a lower and an upper border and the choice between the values
// inside the window (borders included) and those outside it. The neuron
// window refuses borders the wrong way round; the link window takes any
// pair.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/dialogs/SmallDialogValues.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

/// An auto-selection window dialog (see the file comment).
class CThresholdWindowDlg : public QDialog {
public:
  /// A dialog captioned \p caption; \p ordered: OK refuses a lower border
  /// above the upper one.
  CThresholdWindowDlg(const char *caption, bool ordered, QWidget *parent);

  /// Shows \p window.
  void SetWindow(const SThresholdWindow &window);
  /// The window shown at opening, or the one taken by OK.
  const SThresholdWindow &GetWindow() const { return m_window; }

  /// Reads both borders and the choice; stays open with the standard
  /// message for a non-number and, when ordered, with "Lower border must be
  /// equal to or lower than upper border!" (caption "Conflicting Data").
  void accept() override;

private:
  bool m_ordered;
  SThresholdWindow m_window;
  QLineEdit *m_low;
  QLineEdit *m_high;
  QRadioButton *m_inside;
  QRadioButton *m_outside;
};
