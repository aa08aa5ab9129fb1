//===- LstmWizard.h - The LSTM block wizard ---------------------*- C++ -*-===//
//
// CLstmWizard builds one long short-term memory block out of ordinary
// elements: A input neurons and B memory cells, each cell five gate neurons
// (F, I, J, O and the cell transfer CT) and six internal neurons (IxJ, C,
// C_CTX, FxC_CTX, H, H_CTX) wired by locked links, so that a cell computes
// C = I*J + F*C_CTX and H = CT*O, and H_CTX feeds H back to every gate one
// step later. Every cell is a collapsed group "U n" with the ports H and
// H_CTX; the block is a collapsed group "LSTM A:B" with an input port per
// input neuron and an output port per cell. The configuration CLstmConfig
// is kept by the settings file through the wizard list; the build is in
// LstmWizardBuild.cpp.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/NetWizard.h"

#include <array>
#include <cstdint>
#include <vector>

class CGroup;

/// The range of the input and the cell count of a block.
inline constexpr int32_t kLstmMinCount = 1;
inline constexpr int32_t kLstmMaxCount = 100000;
/// The activation functions of the F, I, J and O gates and of CT by
/// default: LOGISTIC, LOGISTIC, TAN_H, LOGISTIC, TAN_H.
inline constexpr std::array<int32_t, 5> kLstmDefaultGateActFuncs = {0, 0, 3, 0, 3};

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
  std::array<int32_t, 5> m_gateActFuncs = kLstmDefaultGateActFuncs;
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

/// The gate neurons of a cell, in build order.
enum ELstmGate : int { LG_F, LG_I, LG_J, LG_O, LG_CT, LG_COUNT };
/// The internal neurons of a cell, in build order.
enum ELstmCellNeuron : int { LC_IXJ, LC_C, LC_C_CTX, LC_FXC_CTX, LC_H, LC_H_CTX, LC_COUNT };

/// The LSTM block wizard (see the file comment); keeps the configuration of
/// its last use. The element containers refer to the elements of the build
/// in progress only; the returned net owns them.
class CLstmWizard : public CNetWizard {
  KV_DECLARE_SERIAL(CLstmWizard)

public:
  CLstmWizard() = default;
  /// Deletes what a build left in the containers (nothing after a build).
  ~CLstmWizard() override;

  /// The two base version words, one more uint32 1, then the configuration.
  void Serialize(CArchive &ar) override;
  /// Builds the block of the configuration into a new net, every neuron and
  /// group position passed through \p snapGrid. Null, with every element it
  /// made deleted once, when a count lies outside 1..100000 or a link cannot
  /// be attached. A gate function outside 0..13 builds as that gate's
  /// default; the configuration itself is not changed.
  CNeuronNet *CreateNet(const CGrid &snapGrid) override;
  /// The placement back to its start (ResetLayout) and the ID counter to 1;
  /// with \p deleteElements every element in the containers is deleted,
  /// otherwise they are only emptied.
  virtual void Reset(bool deleteElements);

  /// The sustain factor of cell \p cell's context neurons: 0 without
  /// incremental decay, else falling linearly from maxSustain (first cell)
  /// to minSustain (last cell).
  double CellSustain(int32_t cell) const;
  /// The length of cell \p cell's two context links: cell + 1 with
  /// incremental delay, else 1.
  int32_t ContextLength(int32_t cell) const;
  /// The activation function the build gives gate \p gate.
  int32_t GateActFunc(int gate) const;

  CLstmConfig m_config;

  // The elements of the build in progress.
  std::vector<CNeuron *> m_inputs;
  std::array<std::vector<CNeuron *>, LG_COUNT> m_gates;
  std::array<std::vector<CNeuron *>, LC_COUNT> m_cellNeurons;
  std::vector<CLink *> m_trainableLinks;
  std::vector<CLink *> m_fixedLinks;
  std::vector<CGroup *> m_cellGroups;
  CGroup *m_blockGroup = nullptr;
  /// The ID of the next element of the build.
  int32_t m_nextID = 1;

  /// Added to the row of every gate and internal neuron, to the row and to
  /// the column of every neuron.
  static constexpr uint16_t kRowOffset = 2;
  static constexpr uint16_t kRowBase = 0;
  static constexpr uint16_t kColumnBase = 0;

private:
  /// Steps 2 to 10 of a build (see CreateNet); null at the first failure.
  CNeuronNet *Build(const CGrid &snapGrid, CNeuronNet *&net);
  /// A new neuron of the build: the next ID, \p name, prepared at (\p row,
  /// \p column) with \p actFunc.
  CNeuron *MakeNeuron(const char *name, uint16_t row, uint16_t column, int32_t actFunc);
  /// The trainable links, then the fixed links of every cell.
  bool Connect();
  /// The fixed links of cell \p cell.
  bool ConnectCell(int32_t cell);
  /// The collapsed cell group \p cell with its members.
  CGroup *MakeCellGroup(int32_t cell);
  /// The two output ports H and H_CTX of cell \p cell's group.
  void AddCellPorts(int32_t cell);
  /// The block group's input and output ports.
  void AddBlockPorts();
  /// The failure end: \p net (made or not) and every element, each deleted
  /// once; the containers are emptied.
  void DeleteBuild(CNeuronNet *net);
};
