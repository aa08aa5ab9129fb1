//===- ShotgunGaussDlg.h - The plot of the shotgun's Gaussian ----*- C++ -*-===//
//
// CShotgunGaussDlg ("Configure Gaussian Distribution for Shotgun") draws the
// normal density the shotgun draws its changes from, over the centre plus
// and minus five standard deviations, in percent or absolute.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QLineSeries;
class QValueAxis;

/// The dialog "Configure Gaussian Distribution for Shotgun".
class CShotgunGaussDlg : public QDialog {
  Q_OBJECT

public:
  /// The range factor: the curve spans the centre +- 5 standard deviations.
  static constexpr double kRangeFactor = 5.0;

  /// Plots the density with centre \p mean and standard deviation \p sigma;
  /// \p absolute chooses the bottom axis title.
  CShotgunGaussDlg(bool absolute, double sigma, double mean, QWidget *parent = nullptr);

  QLineSeries *Series() const { return m_series; }
  QValueAxis *BottomAxis() const { return m_bottom; }
  QValueAxis *LeftAxis() const { return m_left; }

private:
  QLineSeries *m_series;
  QValueAxis *m_bottom;
  QValueAxis *m_left;
};
