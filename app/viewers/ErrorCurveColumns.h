//===- ErrorCurveColumns.h - A curve reduced to pixel columns ---*- C++ -*-===//
//
// A teach run adds a point to each net error curve after every teach step,
// so a long run holds far more points than the plot has pixel columns. A
// chart draws a line through every point it is given, and its cost grows
// with their number. CErrorCurveColumns keeps what a curve looks like
// instead: for each pixel column of the x axis the first, the lowest, the
// highest and the last point that fell into it. Drawing those (at most four a
// column, in x order) gives the same picture as drawing every point, at a
// cost bounded by the plot's width, however long the run.
//
// Each column keeps its extremes twice: over every value, and over the
// values above 0 only, which are all a logarithmic axis can place. So the
// axis can be switched without reading the points again.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <vector>

/// One point of a curve as drawn.
struct SCurvePoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const SCurvePoint &other) const = default;
};

/// A curve reduced to the pixel columns of an x range (see the file
/// comment).
class CErrorCurveColumns {
public:
  /// Empties the curve and splits [\p xMin, \p xMax] into \p columns
  /// columns (at least 1; an empty or reversed range keeps one column).
  void Reset(double xMin, double xMax, int columns);
  /// Adds the point (\p x, \p y); \p y is a finite number (only those
  /// above 0 count for a logarithmic axis). A point outside the range counts
  /// in the nearest end column.
  void Add(double x, double y);
  /// Appends the points to draw to \p out, in x order: for each column that
  /// holds points, its first, lowest, highest and last one (each once).
  /// With \p logarithmic only the points above 0 count.
  void AppendDrawn(bool logarithmic, std::vector<SCurvePoint> &out) const;
  /// The number of columns.
  int GetColumnCount() const { return int(m_columns.size()); }

private:
  /// The extremes of the points of one column.
  struct SExtremes {
    SCurvePoint first, last, lowest, highest;
    bool used = false;
    void Add(const SCurvePoint &p);
    void AppendTo(std::vector<SCurvePoint> &out) const;
  };
  struct SColumn {
    SExtremes all;      ///< every value
    SExtremes positive; ///< the values above 0
  };

  std::vector<SColumn> m_columns;
  double m_xMin = 0.0;
  double m_scale = 0.0; ///< columns per x unit
};

/// Replaces \p out with the curve through the points (\p x[i], \p y[i]), given
/// in x order, reduced to \p columns pixel columns of [\p xMin, \p xMax]
/// (CErrorCurveColumns::AppendDrawn on a linear axis).
void ReduceToColumns(const std::vector<double> &x, const std::vector<double> &y, double xMin,
                     double xMax, int columns, std::vector<SCurvePoint> &out);
