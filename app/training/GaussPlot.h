//===- GaussPlot.h - The curve of the shotgun's Gaussian ---------*- C++ -*-===//
//
// The points and axis ranges of the plot of a normal distribution that the
// shotgun configuration shows: 1000 points over the centre plus and minus k
// standard deviations, and a left axis that ends at a round number just
// above the highest point.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <vector>

/// The plot of one normal distribution.
struct SGaussPlot {
  struct SPoint {
    double x;
    double y;
  };
  std::vector<SPoint> points; ///< empty for a standard deviation of 0
  double xMin = 0.0;
  double xMax = 0.0;
  double yMax = 0.0; ///< the left axis spans 0 .. yMax
};

/// The number of points of a drawn curve.
inline constexpr int kGaussPlotPoints = 1000;

/// The plot of the normal density with centre \p mu and standard deviation
/// \p sigma over mu - k sigma .. mu + k sigma (\p k the range factor). A
/// sigma that is not above 0 (or not a number) draws nothing: no points,
/// the bottom axis mu - 1 .. mu + 1, the left axis 0 .. 0.000001.
SGaussPlot ComputeGaussPlot(double mu, double sigma, double k = 5.0);

/// The end of the left axis for a highest point \p yTop: RoundAxisMax(yTop),
/// so 0.000001 for a yTop of 0 or below.
double GaussAxisTop(double yTop);
