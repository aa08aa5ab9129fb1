//===- NeuronCompute.h - Activation functions and their kin -----*- C++ -*-===//
//
// The arithmetic of one neuron, free of the neuron itself: the 14 activation
// functions, their derivatives, the clamp of a value set from outside, the
// activation ranges, and the normalisation between user values and
// activations. CNeuron calls these on the think and teach hot paths; they
// allocate nothing, lock nothing and switch on the function id, so the
// compiler inlines them into the caller.
//
// Where a parameter makes a formula divide by zero, the functions give a
// defined value instead (documented with each function).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Constants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

/// The largest float, the limit of thresholds and of SOFTMAX activations.
inline constexpr double kFltMax = 3.4028234663852886e38;
/// The smallest normal float: activations within -kFltMin..kFltMin become 0.
inline constexpr double kFltMin = 1.1754943508222875e-38;

/// \p v where \p keep, else +0.0; computed without a branch, so that a run
/// over many values of which some are 0 costs no mispredicted jumps.
inline double KeepOrZero(bool keep, double v) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) & (uint64_t(0) - uint64_t(keep)));
}

/// \p v, or 0 where it lies within -kFltMin..kFltMin (NaN stays NaN).
inline double FlushTiny(double v) { return KeepOrZero(!(std::fabs(v) <= kFltMin), v); }

/// \p v, or 0 where it lies within -kFltMin..kFltMin or is NaN.
inline double FlushTinyOrNaN(double v) { return KeepOrZero(std::fabs(v) > kFltMin, v); }

/// The parameters of a neuron's activation function.
struct SActivationParams {
  double expLogistic = 3.0;   ///< steepness of LOGISTIC
  double parmTanHyp = 3.0;    ///< steepness of TAN HYP
  double leakage = 0.01;      ///< slope outside the linear range
  double binDiffSlope = 100.0; ///< slope of BINARY DIFF.
  double alphaElu = 1.0;      ///< ELU alpha
};

namespace kv_detail {
/// \p v limited to \p low..\p high; NaN stays NaN.
inline double ClampKeepNaN(double v, double low, double high) {
  if (v < low)
    return low;
  if (v > high)
    return high;
  return v;
}
} // namespace kv_detail

/// Applies activation function \p actFunc to the net input \p x, starting
/// from the sustained activation \p act, and returns the new activation.
/// MIN EUCLID DIST depends on the links and is computed by the neuron; here it
/// (and every value outside 0..13) returns \p act unchanged.
///
/// BINARY DIFF. with a slope of 0 has no linear range (it stays at the
/// sustained value); where its formula would compute x - 1/slope above 1, the
/// result is 1, the function's upper bound, instead of minus infinity.
/// SOFTPLUS returns x + act where e^x overflows (x > 700), the value the
/// formula tends to.
inline double ApplyActivationFunction(uint8_t actFunc, double x, double act,
                                      const SActivationParams &p) {
  switch (actFunc) {
  case AF_LOGISTIC: {
    double m = kv_detail::ClampKeepNaN(-(x * p.expLogistic), -10000.0, 10000.0);
    act = 1.0 / (std::exp(m) + 1.0) + act;
    return act > 1.0 ? 1.0 : act;
  }
  case AF_IDENTICAL:
    return x + act;
  case AF_IDENTICAL_0_1: {
    double s = x + act;
    if (s > 1.0)
      return (x - 1.0) * p.leakage + 1.0;
    if (s >= 0.0)
      return s;
    return x * p.leakage;
  }
  case AF_TAN_H: {
    double m = kv_detail::ClampKeepNaN(x * p.parmTanHyp, -10000.0, 10000.0);
    return kv_detail::ClampKeepNaN(std::tanh(m) + act, -1.0, 1.0);
  }
  case AF_BINARY:
    return x > 0.0 ? 1.0 : act;
  case AF_IDENTICAL_M11: {
    double s = x + act;
    if (s > 1.0)
      return (x - 1.0) * p.leakage + 1.0;
    if (s >= -1.0)
      return s;
    return (x + 1.0) * p.leakage - 1.0;
  }
  case AF_RELU:
    if (x > 0.0)
      return x + act;
    if (p.leakage > 0.0)
      return p.leakage * x + act;
    return act;
  case AF_SOFTPLUS:
    if (x > 700.0)
      return x + act;
    return std::log(std::exp(x) + 1.0) + act;
  case AF_BIN_DIFF: {
    double s = p.binDiffSlope * x + act;
    if (s > 1.0)
      return p.binDiffSlope == 0.0 ? 1.0 : (x - 1.0 / p.binDiffSlope) * p.leakage + 1.0;
    if (s >= 0.0)
      return s;
    return x * p.leakage;
  }
  case AF_SOFTMAX:
    act = std::exp(x) + act;
    return act > kFltMax ? kFltMax : act;
  case AF_SOFTSIGN:
    return kv_detail::ClampKeepNaN(x / (std::fabs(x) + 1.0) + act, -1.0, 1.0);
  case AF_ELU:
    if (x > 0.0)
      return x + act;
    if (p.alphaElu > 0.0)
      return (std::exp(x) - 1.0) * p.alphaElu + act;
    return act;
  case AF_GELU: {
    double m = x * x * (x * 0.035677408136300125) + x * 0.7978845608028654;
    return (std::tanh(m) + 1.0) * x * 0.5 + act;
  }
  default:
    return act;
  }
}

/// The derivative of activation function \p actFunc that the teachers use,
/// from the activation \p a and the net input \p x. \p valid becomes false
/// (and the result 0) for a value outside 0..13. BINARY DIFF. with a slope of
/// 0 gives 0 (its linear range is flat) without dividing by the slope.
inline double ActivationDerivative(uint8_t actFunc, double a, double x,
                                   const SActivationParams &p, bool &valid) {
  valid = true;
  switch (actFunc) {
  case AF_LOGISTIC:
    return a * p.expLogistic * (1.0 - a);
  case AF_IDENTICAL:
  case AF_BINARY:
  case AF_MIN_EUCLID_DIST:
    return 1.0;
  case AF_IDENTICAL_0_1:
    return (x >= 0.0 && x <= 1.0) ? 1.0 : p.leakage;
  case AF_TAN_H:
    return (1.0 - a * a) * p.parmTanHyp;
  case AF_IDENTICAL_M11:
    return (x >= -1.0 && x <= 1.0) ? 1.0 : p.leakage;
  case AF_RELU:
    return x < 0.0 ? p.leakage : 1.0;
  case AF_SOFTPLUS:
    return 1.0 / (std::exp(-x) + 1.0);
  case AF_BIN_DIFF: {
    if (p.binDiffSlope == 0.0)
      return 0.0;
    double edge = 1.0 / p.binDiffSlope;
    return (-edge < x && x < edge) ? p.binDiffSlope : p.leakage;
  }
  case AF_SOFTMAX:
    return a - a * a;
  case AF_SOFTSIGN: {
    double d = std::fabs(x) + 1.0;
    return 1.0 / (d * d);
  }
  case AF_ELU:
    return x <= 0.0 ? p.alphaElu + a : 1.0;
  case AF_GELU: {
    double c = x * x * x;
    double d = 0.0356774 * c + 0.797885 * x;
    double ch = std::cosh(d);
    return 0.5 * std::tanh(d) + (0.398942 * x + 0.0535161 * c) / (ch * ch) + 0.5;
  }
  default:
    valid = false;
    return 0.0;
  }
}

/// The limits of ClampActivation for one activation function: none, a low
/// and a high end, or a low end only.
struct SActivationClamp {
  enum EKind : uint8_t { AC_NONE, AC_RANGE, AC_AT_LEAST };
  EKind kind = AC_NONE;
  double low = 0.0, high = 0.0;
};

/// The limits ClampActivation applies for \p actFunc.
inline SActivationClamp ActivationClamp(uint8_t actFunc, double leakage, double alphaElu) {
  using C = SActivationClamp;
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_BINARY:
  case AF_SOFTMAX:
    return {C::AC_RANGE, 0.0, 1.0};
  case AF_IDENTICAL_0_1:
  case AF_BIN_DIFF:
    return leakage == 0.0 ? C{C::AC_RANGE, 0.0, 1.0} : C{};
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_SOFTSIGN:
    return {C::AC_RANGE, -1.0, 1.0};
  case AF_IDENTICAL_M11:
    return leakage == 0.0 ? C{C::AC_RANGE, -1.0, 1.0} : C{};
  case AF_RELU:
    return leakage == 0.0 ? C{C::AC_AT_LEAST, 0.0, 0.0} : C{};
  case AF_SOFTPLUS:
    return {C::AC_AT_LEAST, 0.0, 0.0};
  case AF_ELU:
    return {C::AC_AT_LEAST, -alphaElu, 0.0};
  default:
    return {};
  }
}

/// \p value within the limits \p clamp (a NaN value becomes the low end
/// where there is one).
inline double ApplyActivationClamp(const SActivationClamp &clamp, double value) {
  if (clamp.kind == SActivationClamp::AC_NONE)
    return value;
  if (!(value >= clamp.low)) // also NaN
    return clamp.low;
  return clamp.kind == SActivationClamp::AC_RANGE && value > clamp.high ? clamp.high : value;
}

/// Limits \p value, an activation set from outside, to the range of
/// activation function \p actFunc: LOGISTIC, BINARY, SOFTMAX 0..1; IDENT. 0 TO
/// 1 and BINARY DIFF. 0..1 when \p leakage is 0; TAN HYP, MIN EUCLID DIST,
/// SOFTSIGN -1..1; IDENT. -1 TO 1 -1..1 when \p leakage is 0; RELU at least 0
/// when \p leakage is 0; SOFTPLUS at least 0; ELU at least -\p alphaElu; the
/// others unlimited. A NaN value becomes the low end where one applies.
inline double ClampActivation(uint8_t actFunc, double value, double leakage, double alphaElu) {
  return ApplyActivationClamp(ActivationClamp(actFunc, leakage, alphaElu), value);
}

/// The activation that setting \p value from outside gives a neuron of
/// activation function \p actFunc: a value within -kFltMin..kFltMin counts
/// as 0, then ClampActivation.
inline double ExternalActivation(uint8_t actFunc, double value, double leakage, double alphaElu) {
  return ClampActivation(actFunc, FlushTiny(value), leakage, alphaElu);
}

/// Sets \p low and \p high to the range of activation function \p actFunc
/// (see CNeuron::GetActivationRange); -kFltMax..kFltMax stands for unlimited.
inline void ActivationRange(uint8_t actFunc, double leakage, double alphaElu, double &low,
                            double &high) {
  low = -kFltMax;
  high = kFltMax;
  switch (actFunc) {
  case AF_LOGISTIC:
  case AF_BINARY:
  case AF_SOFTMAX:
    low = 0.0;
    high = 1.0;
    return;
  case AF_IDENTICAL_0_1:
  case AF_BIN_DIFF:
    if (leakage <= 0.0) {
      low = 0.0;
      high = 1.0;
    }
    return;
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_SOFTSIGN:
    low = -1.0;
    high = 1.0;
    return;
  case AF_IDENTICAL_M11:
    if (leakage <= 0.0) {
      low = -1.0;
      high = 1.0;
    }
    return;
  case AF_RELU:
    if (leakage <= 0.0)
      low = 0.0;
    return;
  case AF_SOFTPLUS:
    low = 0.0;
    return;
  case AF_ELU:
    low = -alphaElu;
    return;
  default:
    return;
  }
}

/// The low end of the activation range that normalisation maps onto: -1 for
/// IDENTICAL, TAN HYP, MIN EUCLID DIST and IDENT. -1 TO 1, 0 for the others
/// (the high end is always 1).
inline double NormalizationTargetLow(uint8_t actFunc) {
  switch (actFunc) {
  case AF_IDENTICAL:
  case AF_TAN_H:
  case AF_MIN_EUCLID_DIST:
  case AF_IDENTICAL_M11:
    return -1.0;
  default:
    return 0.0;
  }
}

/// Maps the user value \p u from \p rangeLow..\p rangeHigh linearly onto the
/// target range of \p actFunc. An empty user range (\p rangeLow equal to
/// \p rangeHigh, or so narrow or wide that the scale is not a finite non-zero
/// number) maps every value onto the target range's low end.
inline double NormalizeUserValue(uint8_t actFunc, double u, double rangeLow, double rangeHigh) {
  double a = NormalizationTargetLow(actFunc);
  double c = (1.0 - a) / (rangeHigh - rangeLow);
  if (!std::isfinite(c) || c == 0.0)
    return a;
  return a - rangeLow * c + c * u;
}

/// Maps the activation \p y back onto the user range \p rangeLow..\p rangeHigh
/// (the inverse of NormalizeUserValue); a result within -kFltMin..kFltMin is
/// returned as 0. An empty user range (as NormalizeUserValue tells it) gives
/// \p rangeLow for every activation.
inline double DenormalizeActivation(uint8_t actFunc, double y, double rangeLow,
                                    double rangeHigh) {
  double a = NormalizationTargetLow(actFunc);
  double c = (1.0 - a) / (rangeHigh - rangeLow);
  if (!std::isfinite(c) || c == 0.0)
    return rangeLow;
  double u = (y - (a - rangeLow * c)) / c;
  return (u >= -kFltMin && u <= kFltMin) ? 0.0 : u;
}
