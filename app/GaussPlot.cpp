//===- GaussPlot.cpp - The curve of the shotgun's Gaussian ----------------===//

#include "app/GaussPlot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Samples a Gaussian over mu plus or minus k sigma and picks a rounded axis top that leaves some
// room above the highest sample.
double GaussAxisTop(double yTop) {
  if (!(yTop > 0.0) || !std::isfinite(yTop))
    return 0.000001;
  // The step is the power of ten at or below yTop. For 0.3989 it is 0.1, which gives a top of 0.4;
  // the gap of 0.0011 is under 3 percent of that, so the top moves on to 0.5.
  const double step = std::pow(10.0, std::floor(std::log10(yTop)));
  double top = std::ceil(yTop / step) * step;
  if (top < yTop) // rounding of the division
    top += step;
  if (top - yTop < 0.03 * top)
    top += step;
  return top;
}

SGaussPlot ComputeGaussPlot(double mu, double sigma, double k) {
  SGaussPlot plot;
  // Returns before dividing by sigma; the plot then has axes but no points.
  if (!(sigma > 0.0) || !std::isfinite(sigma) || !std::isfinite(mu)) {
    plot.xMin = mu - 1.0;
    plot.xMax = mu + 1.0;
    plot.yMax = GaussAxisTop(0.0);
    return plot;
  }
  plot.xMin = mu - k * sigma;
  plot.xMax = mu + k * sigma;
  const double scale = 1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi));
  double top = 0.0;
  plot.points.reserve(kGaussPlotPoints);
  for (int i = 0; i < kGaussPlotPoints; ++i) {
    const double x = plot.xMin + i * (2.0 * k * sigma) / (kGaussPlotPoints - 1);
    const double z = (x - mu) / sigma;
    const double y = std::exp(-z * z / 2.0) * scale;
    top = std::max(top, y);
    plot.points.push_back({x, y});
  }
  plot.yMax = GaussAxisTop(top);
  return plot;
}
