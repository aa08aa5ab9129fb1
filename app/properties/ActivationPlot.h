//===- ActivationPlot.h - Curves of the activation functions ----*- C++ -*-===//
//
// CActivationPlotNet computes the curve that the activation function page
// plots: it runs a small private net of real neurons (an input neuron feeding
// two probe neurons through links of length 1), so the curve is exactly what
// a neuron with the chosen settings computes, never a second formula. The net
// belongs to the plot alone and is never part of a document.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronCompute.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CLink;
class CNeuron;

/// A computed curve with its axes.
struct SActivationPlot {
  /// The points (x, y) in input order; points whose value is not finite are
  /// left out.
  std::vector<std::pair<double, double>> points;
  double xMin = -5.0;
  double xMax = 5.0;
  double yMin = -10.0;
  double yMax = 10.0;
  std::string title;
  std::string xTitle;
  std::string yTitle;
};

/// The private plot net (see the file comment).
class CActivationPlotNet {
public:
  /// The number of points of a curve.
  static constexpr int kPointCount = 1000;

  CActivationPlotNet();
  ~CActivationPlotNet();
  CActivationPlotNet(const CActivationPlotNet &) = delete;
  CActivationPlotNet &operator=(const CActivationPlotNet &) = delete;

  /// Whether the derivative of \p actFunc is plotted (not for MIN EUCLID
  /// DIST, which shows its function instead).
  static bool PlotsDerivative(int actFunc);

  /// The curve of \p actFunc (or its derivative, with \p derivative) with the
  /// parameters \p params.
  SActivationPlot Plot(int actFunc, const SActivationParams &params, bool derivative);

private:
  void Configure(CNeuron &probe, CLink &link, int actFunc, const SActivationParams &params,
                 double weight);

  std::unique_ptr<CNeuron> m_input;
  std::unique_ptr<CNeuron> m_probeA;
  std::unique_ptr<CNeuron> m_probeB;
  std::unique_ptr<CLink> m_linkA;
  std::unique_ptr<CLink> m_linkB;
};
