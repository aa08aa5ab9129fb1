//===- TeachOptionRules.cpp - Enable rules of the teach option dialogs ----===//

#include "app/training/TeachOptionRules.h"

#include "core/NetComparison.h"
#include "core/NeuronNet.h"

// Both functions derive enable flags from their arguments alone and fill the result by position,
// so the initialisers must follow the field order in the header.
SCaptureBestNetEnables GetCaptureBestNetEnables(bool capture, int32_t method) {
  return {capture, capture && method == NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV};
}

SShotgunEnables GetShotgunEnables(int32_t distribution, int32_t type) {
  const bool homogeneous = distribution == SHOTGUN_DISTRIBUTE_HOMOGENEOUS;
  const bool gauss = distribution == SHOTGUN_DISTRIBUTE_GAUSS;
  const bool percent = type == SHOTGUN_PERCENTAGED;
  const bool absolute = type == SHOTGUN_ABSOLUTE;
  // Example: Gaussian with percent gives false, false, true, false, true.
  return {homogeneous && percent, homogeneous && absolute, gauss && percent, gauss && absolute,
          gauss};
}
