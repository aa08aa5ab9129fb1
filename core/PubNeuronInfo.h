//===- PubNeuronInfo.h - A neuron as a WebLink peer describes it -*- C++ -*-===//
//
// CPubNeuronInfo is one record of a neuron listing: what a WebLink peer tells
// about one of its public neurons. The WebLink server fills the records of a
// listing; the document invokes external neurons from them or rebinds its
// external neurons to them. The values come from another program, so they
// are checked (IsUsableNeuronInfo) before a neuron takes them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Constants.h"

#include <cstdint>
#include <string>

/// One neuron description of a listing (see the file comment).
struct CPubNeuronInfo {
  /// The name, at most 30 characters ("?" when the peer sent a longer one).
  std::string m_name;
  /// The neuron's element ID in the peer's net.
  int32_t m_id = 0;
  /// Position of the neuron's publisher in the peer's publisher table.
  int32_t m_index = 0;
  uint8_t m_neuronType = 0;
  uint8_t m_actFunc = 0;
  double m_threshold = 0.0;
  double m_actSustain = 0.0;
  uint8_t m_outputFireLevel = 0;
  int32_t m_outputRecoveryTime = 0;
  double m_fireThresLow = 0.0;
  double m_fireThresHi = 0.0;
  /// Position in the peer's net, each 0..30000.
  int32_t m_x = 0;
  int32_t m_y = 0;
};

/// Whether a neuron may take the values of \p info: type 0..2, activation
/// function 0..13, output fire level 0 or 1 and a recovery time of at least
/// one step.
inline bool IsUsableNeuronInfo(const CPubNeuronInfo &info) {
  return info.m_neuronType <= NT_OUTPUT && info.m_actFunc <= AF_GELU &&
         info.m_outputFireLevel <= 1 && info.m_outputRecoveryTime >= 1;
}
