//===- GaussPlot.cpp - The curve of the shotgun's Gaussian ----------------===//

#include "app/training/GaussPlot.h"

#include "app/viewers/ErrorGraphData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Samples a normal density into points and axis ranges; ComputeGaussPlot tracks the highest sample
// and lets GaussAxisTop round it to the axis end.
double GaussAxisTop(double yTop) { return RoundAxisMax(yTop); }

SGaussPlot ComputeGaussPlot(double mu, double sigma, double k) {
  SGaussPlot plot;
  // Written as a negated comparison so that NaN is caught too, before the divisions by sigma.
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
    // Dividing by 999 puts the last point on xMax: with mu 0, sigma 1 and k 5, x runs from -5 to 5
    // in steps of 10/999.
    const double x = plot.xMin + i * (2.0 * k * sigma) / (kGaussPlotPoints - 1);
    const double z = (x - mu) / sigma;
    const double y = std::exp(-z * z / 2.0) * scale;
    top = std::max(top, y);
    plot.points.push_back({x, y});
  }
  plot.yMax = GaussAxisTop(top);
  return plot;
}
