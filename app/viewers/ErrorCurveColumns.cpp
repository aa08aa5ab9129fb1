//===- ErrorCurveColumns.cpp - A curve reduced to pixel columns -----------===//

#include "app/viewers/ErrorCurveColumns.h"

#include <algorithm>
#include <array>
#include <cmath>

void CErrorCurveColumns::Reset(double xMin, double xMax, int columns) {
  m_columns.assign(size_t(std::max(columns, 1)), SColumn{});
  m_xMin = xMin;
  const double span = xMax - xMin;
  m_scale = span > 0.0 && std::isfinite(span) ? double(m_columns.size()) / span : 0.0;
}

void CErrorCurveColumns::Add(double x, double y) {
  if (m_columns.empty())
    Reset(x, x, 1);
  const double at = std::floor((x - m_xMin) * m_scale);
  // A NaN position (a NaN x) counts in the first column.
  const double last = double(m_columns.size() - 1);
  const size_t column = at > 0.0 ? size_t(std::min(at, last)) : 0;
  SColumn &c = m_columns[column];
  const SCurvePoint p{x, y};
  c.all.Add(p);
  if (y > 0.0)
    c.positive.Add(p);
}

void CErrorCurveColumns::AppendDrawn(bool logarithmic, std::vector<SCurvePoint> &out) const {
  for (const SColumn &c : m_columns)
    (logarithmic ? c.positive : c.all).AppendTo(out);
}

void CErrorCurveColumns::SExtremes::Add(const SCurvePoint &p) {
  if (!used) {
    first = last = lowest = highest = p;
    used = true;
    return;
  }
  last = p;
  if (p.y < lowest.y)
    lowest = p;
  if (p.y > highest.y)
    highest = p;
}

void CErrorCurveColumns::SExtremes::AppendTo(std::vector<SCurvePoint> &out) const {
  if (!used)
    return;
  std::array<SCurvePoint, 4> points{first, lowest, highest, last};
  // The points were added in x order; the extremes lie between first and
  // last. A stable sort keeps equal x in the order of the line.
  std::stable_sort(points.begin() + 1, points.begin() + 3,
                   [](const SCurvePoint &a, const SCurvePoint &b) { return a.x < b.x; });
  for (const SCurvePoint &p : points)
    if (out.empty() || !(out.back() == p))
      out.push_back(p);
}

void ReduceToColumns(const std::vector<double> &x, const std::vector<double> &y, double xMin,
                     double xMax, int columns, std::vector<SCurvePoint> &out) {
  CErrorCurveColumns curve;
  curve.Reset(xMin, xMax, columns);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    curve.Add(x[i], y[i]);
  out.clear();
  curve.AppendDrawn(false, out);
}
