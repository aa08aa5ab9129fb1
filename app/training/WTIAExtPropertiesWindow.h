//===- WTIAExtPropertiesWindow.h - The competitive teacher's dialog -*- C++ -*-===//
//
// CWTIAExtPropertiesWindow is the window of the competitive teacher's dialog
// "Extended Teacher Properties: Course and momentums" over its model
// CWTIAExtPropertiesDlg: the eight settings and the largest radius of the
// graph with their ranges, and a chart of the Mexican hat at the start and at
// the end of teaching, redrawn by "Update Graph" once the fields pass. The
// model's values change only on OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogRows.h"

#include <QDialog>

#include <memory>

class CWTIAExtPropertiesDlg;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

/// The window of the competitive teacher's dialog.
class CWTIAExtPropertiesWindow : public QDialog {
  Q_OBJECT

public:
  /// Shows the values of \p model (and draws the graph), which it updates on
  /// OK.
  explicit CWTIAExtPropertiesWindow(CWTIAExtPropertiesDlg &model, QWidget *parent = nullptr);
  ~CWTIAExtPropertiesWindow() override;

  /// Reads the fields; closes only when all pass their ranges.
  void accept() override;

  /// The two curves as drawn (start of teaching, end of teaching).
  QLineSeries *StartSeries() const { return m_start; }
  QLineSeries *EndSeries() const { return m_end; }
  /// The horizontal axis.
  QValueAxis *DistanceAxis() const { return m_axisX; }

private:
  /// "Update Graph": reads the fields into a copy of the model and redraws.
  void OnUpdateGraph();
  /// Reads every field into \p into; false (message shown) on a refusal.
  bool ReadInto(CWTIAExtPropertiesDlg &into) const;
  /// Draws the curves of \p values.
  void Draw(const CWTIAExtPropertiesDlg &values);

  CWTIAExtPropertiesDlg &m_model;
  std::unique_ptr<CFieldRows> m_rows;
  QLineSeries *m_start = nullptr;
  QLineSeries *m_end = nullptr;
  QValueAxis *m_axisX = nullptr;
  QValueAxis *m_axisY = nullptr;
};
