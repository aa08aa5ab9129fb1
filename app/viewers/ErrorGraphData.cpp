//===- ErrorGraphData.cpp - What the net error viewer plots ---------------===//

#include "app/viewers/ErrorGraphData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// NaN stands for a value that was not plotted. AddPoint writes it into a position, and
// ReduceCurves and ExportColumns find the gaps with std::isnan, because NaN never compares equal,
// not even to itself.
constexpr double kNotPlotted = std::numeric_limits<double>::quiet_NaN();
constexpr double kZeroAxisMax = 1e-6;
/// The lowest power of ten a double holds above 0 (a subnormal).
constexpr int16_t kLowestLogExponent = -323;
} // namespace

// The two loops settle on the power of ten at or below v, then whole steps are counted up to v.
// For 250 the step is 100 and 3 steps give 300. For 98 the step is 10 and 10 steps give 100, but
// the gap of 2 is under 3 % of 100, so the result is 110.
double RoundAxisMax(double v) {
  if (!(v > 0.0) || !std::isfinite(v))
    return kZeroAxisMax;
  double step = 1.0;
  while (step > v)
    step /= 10.0;
  while (step * 10.0 <= v)
    step *= 10.0;
  int steps = 1;
  while (steps * step < v)
    ++steps;
  if (steps * step - v < 0.03 * (steps * step))
    ++steps;
  return steps * step;
}

double NiceTickInterval(double span, double minimum) {
  if (!(span > 0.0) || !std::isfinite(span))
    return minimum;
  // For a span of 90, 90 / 8 = 11.25 gives the decade 10. An interval of 10 would make 9 parts, so
  // the factor 2 is taken and the result is 20.
  double decade = std::pow(10.0, std::floor(std::log10(span / 8.0)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (span / (factor * decade) <= 8.0)
      return std::max(minimum, factor * decade);
  return std::max(minimum, 10.0 * decade);
}

int LogAxisDecadesPerLabel(const SAxisRange &range) {
  if (!(range.min > 0.0) || !(range.max > range.min) || !std::isfinite(range.max))
    return 1;
  // Rounding absorbs the floating-point error of the quotient before ceil, which would otherwise
  // turn a hair over 8 decades into 2 per label. A range of 1e-32 to 1 has 32 decades and gets 4
  // per label.
  const double decades = std::round(std::log10(range.max / range.min));
  return std::max(1, int(std::ceil(decades / 8.0)));
}

double LogAxisLowerEnd(double min) { return min * (1.0 - 1e-12); }

double LinearAxisScale(const SAxisRange &range) {
  const double span = range.max - range.min;
  if (!(span > 0.0) || span >= 1e-6 || !(range.max > 0.0))
    return 1.0;
  // A maximum of 4e-9 has the floored exponent -9, so the factor is 1e9 and the axis is drawn up
  // to 4.
  return std::pow(10.0, -std::floor(std::log10(range.max)));
}

bool IsPlottableError(double y) { return std::isfinite(y) && y >= 0.0; }

void CErrorGraphData::Reset(bool restartX, double total) {
  m_positions.clear();
  m_seriesCount = 0;
  m_errorValue = -1.0;
  m_yMin = kNoYMin;
  m_yMinAboveZero = kNoYMin;
  m_yMax = 0.0;
  m_xMin = restartX ? 0.0 : total;
  m_xMax = m_xMin + 1.0;
  // Must come last: it takes the x axis from the range set above.
  ReduceCurves();
}

int64_t CErrorGraphData::AddPoint(double x, double y, int series, double total) {
  if (series < 0 || series > 1)
    return -1;
  const bool plotted = IsPlottableError(y);
  const double value = plotted ? y : kNotPlotted;
  // A training value joins the last position only when its x is the same, so the net-error value
  // of an x has to arrive first to share a row with it. A net-error value opens a new position
  // even at a repeated x.
  if (series == 0 || m_positions.empty() || m_positions.back().x != x)
    m_positions.push_back({x, {kNotPlotted, kNotPlotted}});
  m_positions.back().y[series] = value;
  if (plotted) {
    m_yMin = std::min(m_yMin, y);
    m_yMax = std::max(m_yMax, y);
    if (y > 0.0)
      m_yMinAboveZero = std::min(m_yMinAboveZero, y);
  }
  // The newest queued x is never behind the point's own; both are covered.
  m_xMin = std::min({m_xMin, total, x});
  m_xMax = std::max({m_xMax, total, x});
  // Stored even when y is not plotted, so a "not computed" -1 replaces the previous value.
  if (series == 0)
    m_errorValue = y;
  m_seriesCount = series == 1 ? 2 : std::max(m_seriesCount, 1);
  // A changed axis moves the column borders, so every position is sorted in again. The point is
  // already in m_positions by now and must not be added a second time.
  if (XAxis() != m_curveAxis)
    ReduceCurves(); // the new point included
  else if (plotted)
    m_curves[series].Add(x, y);
  return plotted ? int64_t(m_positions.size() - 1) : -1;
}

void CErrorGraphData::SetColumnCount(int columns) {
  // Clamped before the comparison, so that 0 or a negative width counts as 1 and does not reduce
  // the curves again each time.
  columns = std::max(columns, 1);
  if (columns == m_columnCount)
    return;
  m_columnCount = columns;
  ReduceCurves();
}

void CErrorGraphData::ReduceCurves() {
  // Remembered so that AddPoint can tell when the columns no longer fit the axis.
  m_curveAxis = XAxis();
  for (CErrorCurveColumns &curve : m_curves)
    curve.Reset(m_curveAxis.min, m_curveAxis.max, m_columnCount);
  for (const SPosition &position : m_positions)
    for (int s = 0; s < 2; ++s)
      if (!std::isnan(position.y[s]))
        m_curves[s].Add(position.x, position.y[s]);
}

void CErrorGraphData::GetDrawnCurve(int series, bool logarithmic,
                                    std::vector<SCurvePoint> &out) const {
  out.clear();
  if (series == 0 || series == 1)
    m_curves[series].AppendDrawn(logarithmic, out);
}

SAxisRange CErrorGraphData::XAxis() const {
  const double max = RoundAxisMax(m_xMax);
  const double whole = std::trunc(m_xMin);
  // An x range of 137 to 138 gives an axis from 130 to 200.
  return {whole - std::fmod(whole, 10.0), max};
}

SAxisRange CErrorGraphData::YAxis(bool logarithmic) const {
  const double max = RoundAxisMax(m_yMax);
  if (!logarithmic)
    return {0.0, max};
  // Below 1 the truncation goes up: a rounded maximum of 0.04 has the logarithm -1.4 and gives
  // 0.1.
  auto maxExp = int16_t(std::trunc(std::log10(max)));
  // The exponent of a maximum of 1 or more is truncated down: one decade
  // more, so that the curve's top stays on the axis.
  if (std::pow(10.0, maxExp) < m_yMax)
    maxExp = int16_t(std::ceil(std::log10(m_yMax)));
  // Two decades are shown when there is no value above 0 or when all of them are equal.
  int16_t minExp = int16_t(maxExp - 2);
  // Only the values above 0 are placed on the axis: an error of 0 does not
  // take the lower end away from the smallest of them.
  if (m_yMinAboveZero < m_yMax)
    minExp = int16_t(int16_t(std::trunc(std::log10(m_yMinAboveZero))) - 1);
  // 1e-324 is no double above 0; an error near the smallest one keeps the
  // axis at 1e-323.
  minExp = std::max(minExp, kLowestLogExponent);
  return {std::pow(10.0, minExp), std::pow(10.0, maxExp)};
}

SAxisRange CErrorGraphData::ResetYAxis(bool logarithmic) {
  return logarithmic ? SAxisRange{0.01, 1.0} : SAxisRange{0.0, 1.0};
}

std::vector<std::string> CErrorGraphData::ExportNames() const {
  std::vector<std::string> names{"Lesson runs #", "Error: Net error lesson"};
  if (m_seriesCount > 1)
    names.emplace_back("Error: Training lesson");
  return names;
}

std::vector<std::vector<double>> CErrorGraphData::ExportColumns() const {
  const size_t series = m_seriesCount > 1 ? 2 : 1;
  std::vector<std::vector<double>> columns(series + 1);
  for (const SPosition &position : m_positions) {
    bool complete = true;
    for (size_t s = 0; s < series; ++s)
      complete = complete && !std::isnan(position.y[s]);
    // Skipping the whole row keeps the columns equally long.
    if (!complete)
      continue;
    columns[0].push_back(position.x);
    for (size_t s = 0; s < series; ++s)
      columns[s + 1].push_back(position.y[s]);
  }
  return columns;
}
