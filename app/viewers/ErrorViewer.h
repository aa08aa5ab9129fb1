//===- ErrorViewer.h - The "Net Error Viewer" window ------------*- C++ -*-===//
//
// CErrorViewer charts the net error of a teach run as it happens: the error
// on the net-error lesson (green) and on the training lesson (black) over the
// lesson runs, on a linear or logarithmic y axis, with the latest error value,
// an update-rate field and a CSV export. It mirrors the document's
// CNetErrorGraph: the teach thread queues points there, the document takes
// them over on the GUI thread at most once per update rate, and the viewer
// adds the points taken to its curves (CErrorGraphData keeps them). Closing
// the window hides it; it lives as long as the document.
//
// The chart is given the curves reduced to the plot's pixel columns, never
// every point (see CErrorGraphData): an update, a switch of the y axis and a
// resize cost the same however long the run has been. Both y axes are made
// once; a switch swaps them and redraws the reduced curves.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/viewers/ErrorGraphData.h"
#include "document/display/NetErrorGraph.h"

#include <QDialog>

#include <cstddef>
#include <string>
#include <vector>

class QAbstractAxis;
class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;

/// The net error viewer window (see the file comment).
class CErrorViewer : public QDialog {
  Q_OBJECT

public:
  /// The window of \p graph (which must outlive it); the viewer observes the
  /// graph from now on.
  explicit CErrorViewer(CNetErrorGraph &graph, QWidget *parent = nullptr);
  ~CErrorViewer() override;

  /// Adds the points the document has taken over since the last call to the
  /// curves, with one redraw at the end.
  void UpdateGraph();
  /// Starts the graph again; \p restartX puts the x axis back to 0, else it
  /// continues after the last lesson run. The points queued at the reset
  /// are not drawn.
  void ResetGraph(bool restartX);
  /// Switches the y axis between linear and logarithmic and rebuilds the
  /// curves from the stored data; nothing when \p on is the present setting.
  void SetLogScale(bool on);
  bool IsLogScale() const { return m_logarithmic; }
  /// Writes the curves as a CSV file to \p path. \returns false when no
  /// position was taken since the last reset or the file was not written;
  /// \p failure (when given) then says why.
  bool ExportGraph(const std::string &path, std::string *failure = nullptr);
  /// The window is visible and not minimised.
  bool IsShown() const;

  /// The folder the export dialog opens in while no export was made.
  void SetWorkingFolder(const std::string &folder) { m_workingFolder = folder; }
  const std::string &GetLastExportPath() const { return m_lastExportPath; }
  /// What is plotted (for the window's own fields and for tests).
  const CErrorGraphData &GetData() const { return m_data; }
  /// The chart's axes as shown.
  SAxisRange GetXAxisRange() const;
  SAxisRange GetYAxisRange() const;
  /// Number of chart redraws requested so far (one per UpdateGraph that took
  /// points, plus resets and axis switches).
  size_t GetRedrawCount() const { return m_redrawCount; }
  /// The chart (for tests and pictures).
  QChart *GetChart() const { return m_chart; }
  /// Number of points in the net-error (0) or training (1) curve as the
  /// chart holds it (the reduced curve, see CErrorGraphData).
  int GetCurvePointCount(int series) const;
  /// The chart's y axis and the axis the curves are drawn on are one.
  bool CurvesUseTheShownYAxis() const;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void OnGraphChange(CNetErrorGraph::EChange change);
  /// Empties the curves and the stored data (x continuing after \p total).
  void ClearData(double total);
  void ApplyCaptions();
  void CreateCurves();
  /// Makes both y axes; the linear or logarithmic one goes on the chart.
  void MakeYAxes();
  /// Puts the y axis of the present setting on the chart in place of the
  /// other, at its reset range.
  void SwitchYAxis();
  /// Gives the chart the reduced curves of the stored data.
  void RedrawCurves();
  /// Follows a new plot width (the reduced curves' column count).
  void OnPlotAreaChanged();
  void RecomputeAxes();
  void SetYRange(const SAxisRange &y);
  void SetXRange(const SAxisRange &x);
  void RefreshFields();
  void UpdateShownState();
  /// Takes the queued points over at once (showing and resizing).
  void DrainNow();
  void OnExport();
  void OnUpdateRateEdited(const QString &text);

  CNetErrorGraph &m_graph;
  CErrorGraphData m_data;
  /// Number of the graph's drawn points already added to the curves.
  size_t m_consumed = 0;
  /// Points queued at the last reset, not drawn when they arrive.
  size_t m_dropQueued = 0;
  bool m_logarithmic = false;
  bool m_initialised = false;
  size_t m_redrawCount = 0;
  std::string m_lastExportPath;
  std::string m_workingFolder;

  QChart *m_chart = nullptr;
  QChartView *m_chartView = nullptr;
  QAbstractAxis *m_xAxis = nullptr;
  /// The linear y axis's range, and the factor its values are drawn with
  /// (LinearAxisScale).
  SAxisRange m_linearRange;
  double m_linearScale = 1.0;
  /// The logarithmic y axis's range (the chart's starts a hair lower,
  /// LogAxisLowerEnd).
  SAxisRange m_logRange;
  /// The y axis on the chart, and the two it switches between.
  QAbstractAxis *m_yAxis = nullptr;
  QAbstractAxis *m_linearYAxis = nullptr;
  QAbstractAxis *m_logYAxis = nullptr;
  /// Scratch of RedrawCurves.
  std::vector<SCurvePoint> m_drawnScratch;
  QLineSeries *m_netErrorCurve = nullptr;
  QLineSeries *m_trainingCurve = nullptr;
  QCheckBox *m_logBox = nullptr;
  QPushButton *m_exportButton = nullptr;
  QLineEdit *m_updateRateEdit = nullptr;
  QLabel *m_valueLabel = nullptr;
  QLineEdit *m_valueEdit = nullptr;
};
