//===- CaptureBestNetDlg.h - The capture-best-net settings dialog -*- C++ -*-===//
//
// CCaptureBestNetDlg ("Capture Best Net Settings") edits whether a teach run
// captures its best net on the stock (the caller's flag) and how the best
// net is chosen (the process-wide net comparison's method and maximum
// deviation). Nothing reaches the net comparison or the caller before OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

/// The dialog "Capture Best Net Settings".
class CCaptureBestNetDlg : public QDialog {
  Q_OBJECT

public:
  /// The accepted range of the maximum deviation, percent.
  static constexpr double kMaxDeviationLow = 0.0;
  static constexpr double kMaxDeviationHigh = 10000.0;

  /// Shows \p capture and the net comparison's method and deviation.
  explicit CCaptureBestNetDlg(bool capture, QWidget *parent = nullptr);

  /// The capture flag (the edited one after OK).
  bool GetCapture() const { return m_capture; }

  /// Reads the fields; when they pass, stores the method and the deviation
  /// into the net comparison and closes.
  void accept() override;

private:
  /// Applies the enable rules to the controls' present state.
  void UpdateEnables();

  bool m_capture;
  QCheckBox *m_captureBox;
  QButtonGroup *m_methods;
  std::array<QRadioButton *, 4> m_methodButtons{};
  QLineEdit *m_deviation;
};
