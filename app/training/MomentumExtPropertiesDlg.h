//===- MomentumExtPropertiesDlg.h - The momentum factors dialog --*- C++ -*-===//
//
// CMomentumExtPropertiesDlg ("Extended Teacher Properties") edits the two
// momentum factors of the back-propagation teachers with momentum and of the
// cascade-correlation teacher's candidate training: the share of the last
// and of the pre-last weight change, each 0..1000000. The caller's values
// change only after OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QLineEdit;

/// The dialog "Extended Teacher Properties" of the momentum teachers.
class CMomentumExtPropertiesDlg : public QDialog {
  Q_OBJECT

public:
  /// The accepted range of both factors.
  static constexpr double kLow = 0.0;
  static constexpr double kHigh = 1000000.0;

  /// Shows \p lastFactor and \p prevFactor.
  CMomentumExtPropertiesDlg(double lastFactor, double prevFactor, QWidget *parent = nullptr);

  /// The factors (the edited ones after OK).
  double GetLastFactor() const { return m_last; }
  double GetPrevFactor() const { return m_prev; }

  /// Reads and checks both fields; closes only when both pass.
  void accept() override;

private:
  double m_last;
  double m_prev;
  QLineEdit *m_lastEdit;
  QLineEdit *m_prevEdit;
};
