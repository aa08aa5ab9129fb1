//===- TeachOptionRules.h - Enable rules of the teach option dialogs -*- C++ -*-===//
//
// Which controls the capture-best-net and the shotgun dialogs enable for the
// values they show, as plain functions.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The enable states of "Capture Best Net Settings".
struct SCaptureBestNetEnables {
  bool methods = false;   ///< the four method radio buttons
  bool deviation = false; ///< the maximum deviation field
};

/// The methods are enabled only while capturing is ticked; the deviation
/// field only while capturing is ticked and \p method is 3.
SCaptureBestNetEnables GetCaptureBestNetEnables(bool capture, int32_t method);

/// The enable states of "Configure Shotgun".
struct SShotgunEnables {
  bool homogeneousPercent = false; ///< maximum change in percent
  bool homogeneousAbsolute = false;
  bool gaussPercent = false;  ///< standard deviation and centre in percent
  bool gaussAbsolute = false; ///< standard deviation and centre, absolute
  bool plot = false;          ///< the "Plot" button
};

/// The fields of the chosen \p distribution (EShotgunDistribution) and effect
/// method \p type (EShotgunType); "Plot" only for the Gaussian.
SShotgunEnables GetShotgunEnables(int32_t distribution, int32_t type);
