//===- ErrorGraphData.h - What the net error viewer plots -------*- C++ -*-===//
//
// The net error viewer draws two curves over the lesson runs of a teach run:
// the error on the net-error lesson (series 0, green) and on the training
// lesson (series 1, black). CErrorGraphData holds what the window draws and
// exports, without any widget: the positions with their values, the ranges
// seen, the latest error value and the axis ranges computed from them.
//
// A value is plotted only when it is a finite number >= 0: -1.0 means "not
// computed", and NaN or infinity cannot be placed on an axis. The positions
// are kept aligned (one x with both series' values), so that the curves can
// be rebuilt and exported without pairing a value with the wrong x.
//
// What is drawn is not every position: each curve is kept reduced to the
// pixel columns of the x axis (CErrorCurveColumns), so that drawing costs
// the same after a million lesson runs as after a hundred. The reduction
// follows the x axis: when its range or the plot's width changes, the curves
// are reduced again from the positions; otherwise each point only updates
// its column.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/viewers/ErrorCurveColumns.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The range of a chart axis.
struct SAxisRange {
  double min = 0.0;
  double max = 1.0;
  bool operator==(const SAxisRange &other) const = default;
};

/// Rounds an axis maximum up to a "nice" value: 0 gives 1e-6; otherwise the
/// next multiple of the value's decade step at or above \p v, one step more
/// when that lies within 3 % of \p v (0.37 -> 0.4, 0.395 -> 0.5, 37 -> 40,
/// 1 -> 2). A negative or non-finite \p v gives 1e-6 as well.
double RoundAxisMax(double v);

/// The distance of the labelled ticks on an axis spanning \p span: 1, 2 or
/// 5 times a power of ten, at most 8 intervals, at least \p minimum (whole
/// lesson runs and pattern numbers take 1).
double NiceTickInterval(double span, double minimum);

/// The decades between two labels of a logarithmic axis over \p range
/// (min > 0): 1, or more when that would give more than 8 intervals, so
/// that the labels of an axis over many decades (down to an error of 1e-32)
/// still fit beside each other.
int LogAxisDecadesPerLabel(const SAxisRange &range);

/// The lower end to give the chart's logarithmic axis for the range minimum
/// \p min: a hair below it. The chart puts its lowest label on the first
/// power of the base at or above ln(min) / ln(base), and for most powers of
/// ten that quotient rounds a hair above the exponent (ln(1e-4) / ln(10) =
/// -3.9999999999999991), which would leave the lowest decade unlabelled.
double LogAxisLowerEnd(double min);

/// The factor by which a linear axis over \p range is drawn: 1, or for a
/// span below 1e-6 the power of ten that brings the axis maximum to 1 .. 10.
/// (The chart draws no labels of its own for a span near 1e-12 or below, the
/// net error of a converged run; the viewer then labels the scaled axis
/// with the true values.)
double LinearAxisScale(const SAxisRange &range);

/// Whether an error value is drawn: a finite number >= 0.
bool IsPlottableError(double y);

/// The data of the net error graph (see the file comment).
class CErrorGraphData {
public:
  /// The largest float value: the smallest y seen after a reset.
  static constexpr double kNoYMin = 3.4028234663852886e38;

  /// One position of the graph: its x and the values of both series (a
  /// value that was not plotted is NaN).
  struct SPosition {
    double x = 0.0;
    double y[2];
  };

  /// Starts again. With \p restartX the x range becomes 0 .. 1, otherwise
  /// \p total .. \p total + 1 (the graph continues after the last lesson
  /// run). The positions, the series count and the y range are cleared, the
  /// error value becomes -1.
  void Reset(bool restartX, double total);

  /// Takes one point (\p x, \p y) of \p series (0 net-error lesson, 1
  /// training lesson; others are ignored) and extends the x range to
  /// \p total (the x of the newest queued point). \returns the index of the
  /// position whose value was plotted, or -1 when the value is not plotted.
  int64_t AddPoint(double x, double y, int series, double total);

  /// The positions taken since the last reset.
  const std::vector<SPosition> &GetPositions() const { return m_positions; }
  /// 0 nothing taken yet, 1 net-error curve only, 2 both.
  int GetSeriesCount() const { return m_seriesCount; }
  /// The last net-error-lesson value (also when not plotted); -1 after a
  /// reset.
  double GetErrorValue() const { return m_errorValue; }
  double GetYMin() const { return m_yMin; }
  double GetYMax() const { return m_yMax; }

  /// The x axis: R(x maximum) as maximum; the x minimum truncated to a
  /// multiple of 10 toward zero as minimum.
  SAxisRange XAxis() const;
  /// The y axis: linear 0 .. R(y maximum); logarithmic from a power of ten
  /// below the smallest y above 0 (errors of 0 cannot be placed) to the
  /// power of ten of R(y maximum), truncated, or the next one up when that
  /// lies below the y maximum.
  SAxisRange YAxis(bool logarithmic) const;
  /// The y axis right after a reset: 0.01 .. 1 (logarithmic) or 0 .. 1.
  static SAxisRange ResetYAxis(bool logarithmic);

  /// The plot's width in pixel columns (at least 1; 600 until set). A new
  /// width reduces the curves again from the positions.
  void SetColumnCount(int columns);
  int GetColumnCount() const { return m_columnCount; }
  /// Replaces \p out with the points to draw of \p series (0 or 1) on a
  /// linear or \p logarithmic y axis: at most four a pixel column, in x
  /// order (CErrorCurveColumns::AppendDrawn).
  void GetDrawnCurve(int series, bool logarithmic, std::vector<SCurvePoint> &out) const;

  /// The export's column names: "Lesson runs #", "Error: Net error lesson"
  /// and, with both series, "Error: Training lesson".
  std::vector<std::string> ExportNames() const;
  /// The export's columns (x, then one per series in use) over the
  /// positions whose values of every exported series were plotted.
  std::vector<std::vector<double>> ExportColumns() const;

private:
  /// Reduces both curves again from the positions, for the x axis as it is
  /// now and the column count.
  void ReduceCurves();

  std::vector<SPosition> m_positions;
  int m_seriesCount = 0;
  double m_errorValue = -1.0;
  double m_xMin = 0.0;
  double m_xMax = 1.0;
  double m_yMin = kNoYMin;
  /// The smallest plotted y above 0 (kNoYMin while there is none).
  double m_yMinAboveZero = kNoYMin;
  double m_yMax = 0.0;
  int m_columnCount = 600;
  /// The x axis the curves are reduced for.
  SAxisRange m_curveAxis;
  CErrorCurveColumns m_curves[2];
};
