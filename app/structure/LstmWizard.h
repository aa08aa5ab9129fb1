//===- LstmWizard.h - The LSTM block wizard's configuration -----*- C++ -*-===//
//
// CLstmWizard builds one long short-term memory block (input neurons and
// memory cells made of gate and internal neurons). This file holds the
// wizard's configuration CLstmConfig and its stored record, which the
// settings file keeps through the wizard list.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/NetWizard.h"

#include <array>
#include <cstdint>

/// The configuration of one LSTM block.
class CLstmConfig : public CObject {
  KV_DECLARE_SERIAL(CLstmConfig)

public:
  /// Stores uint32 1 and the 50-byte record: the five gate activation
  /// function ids as one byte each, reserved1 and reserved2 (two int32
  /// each), inputCount, cellCount, the three peephole flags, the incremental
  /// delay flag (bytes), minSustain, maxSustain (doubles) and the incremental
  /// decay flag. Loading ignores the version word; a byte flag is true when
  /// not 0. A short record raises the archive's end-of-file exception.
  void Serialize(CArchive &ar) override;

  bool operator==(const CLstmConfig &other) const;

  int32_t m_inputCount = 1;
  int32_t m_cellCount = 1;
  /// Activation function ids of the F, I, J and O gates and of the cell
  /// transfer neuron CT.
  std::array<int32_t, 5> m_gateActFuncs = {0, 0, 3, 0, 3};
  std::array<int32_t, 2> m_reserved1 = {0, 0};
  std::array<int32_t, 2> m_reserved2 = {20, 30};
  bool m_peepholeF = false;
  bool m_peepholeI = false;
  bool m_peepholeO = false;
  bool m_incrementalDelay = false;
  double m_minSustain = 0.1;
  double m_maxSustain = 0.99;
  bool m_incrementalDecay = false;
};

/// The LSTM block wizard; keeps the configuration of its last use.
class CLstmWizard : public CNetWizard {
  KV_DECLARE_SERIAL(CLstmWizard)

public:
  /// The two base version words, one more uint32 1, then the configuration.
  void Serialize(CArchive &ar) override;

  CLstmConfig m_config;
};
