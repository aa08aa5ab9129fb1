//===- ScriptPropertyTransfer.h - Records to and from the net --*- C++ -*-===//
//
// The transfer of the script records SNeuronProp and SLinkProp to and from
// the net's neurons and links. Filling a record copies every field from the
// element; applying a record never fails: a value outside its range is
// limited or left out, and a neuron takes only the fields its kind has
// (input neurons only the identity activation functions and the sum input
// function, hidden neurons no normalisation, only output neurons an ignore
// value). The property commands of the scripts, the structure-building
// script types and their templates use them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRecords.h"

#include <cstdint>

class CLink;
class CNeuron;

/// The longest link a script record sets, in think steps.
inline constexpr uint16_t kMaxScriptLinkLength = 10000;
/// The range of a recovery time a script record sets, in think steps.
inline constexpr uint32_t kMaxScriptRecoveryTime = 100000;
/// The range of a neuron width a script record sets.
inline constexpr uint16_t kMinScriptNeuronWidth = 15;
inline constexpr uint16_t kMaxScriptNeuronWidth = 30000;

/// Fills every field of \p prop from \p neuron: the activation as a user
/// value when the neuron normalises, the threshold of its shared weight when
/// it has one. Padding bytes are zero.
void GetNeuronProp(SNeuronProp &prop, const CNeuron &neuron);

/// Applies \p prop to \p neuron by its kind, in this order: the
/// normalisation (input and output neurons) and the ignore value (output
/// neurons); for hidden and output neurons activation function (below 14),
/// input function (below 5), threshold (into the shared weight when there is
/// one, limited to the float range), its lock, the logistic exponent and the
/// tanh parameter; for input neurons only the activation functions 1, 2 and
/// 6, and the input function when it is 0; for every neuron sustain (0..1),
/// the display and teacher flags, the fire thresholds (the upper one at
/// least the lower), fire level (below 2), recovery time (1..100000), width
/// (15..30000, the links' geometry follows), then the activation (into the
/// activation range when the neuron normalises) and last leakage, BIN_DIFF
/// slope and ELU alpha (a negative value, or none, gives 0).
void ApplyNeuronProp(const SNeuronProp &prop, CNeuron &neuron);

/// Fills \p prop from \p link: the effective weight, the lock flag, the
/// length (at most 65535) and the weight display flag. Padding bytes are
/// zero.
void GetLinkProp(SLinkProp &prop, const CLink &link);

/// Applies \p prop to \p link: lock flag, length limited to 1..10000 (the
/// delay line resized and cleared when it changes), weight display flag,
/// and the weight through the link's value (limited to the float range).
void ApplyLinkProp(const SLinkProp &prop, CLink &link);
