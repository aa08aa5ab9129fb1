//===- CmdAddNeuronLayer.h - Add a neuron layer connected to sources -*- C++ -*-===//
//
// CCmdAddNeuronLayer adds the neuron matrix of a CNeuronLayerDefinition as a
// new layer and connects source neurons (the selection) to it in one
// undoable step, with the definition's link template and connection mode:
// fully, one to one, randomly, or block by block (SMatrixConnection). In
// the block mode the layer's size either follows from the source grid and
// the blocks (NLCM_AUTO) or is the definition's (NLCM_MANUAL), and both
// grids must cut into the same number of blocks.
//
// CreateAddNeuronLayerCmd makes the command the way the document's
// "Neuron Layer..." and the script's layer insertion do; OrderLayerSources
// gives the selection's reading order and grid size for the layer dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdAddAndConnect.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNeuronLayerDefinition;

/// The default display name of CCmdAddNeuronLayer.
inline constexpr const char kCmdNameAddNeuronLayer[] = "Add Neuron Layer";

/// Adds and connects a neuron layer (see the file comment).
///
/// Ownership as CCmdAdd; the neurons built by a first execution that is
/// refused are deleted at once.
class CCmdAddNeuronLayer : public CCmdAddAndConnect {
public:
  /// A command named kCmdNameAddNeuronLayer over the net of \p context that
  /// builds the layer of \p definition (not owned; read, and in NLCM_AUTO
  /// block mode written, by the first Execute).
  CCmdAddNeuronLayer(ICmdContext &context, CNeuronLayerDefinition *definition);

  /// The first execution: in block mode sizes the layer and checks both
  /// grids (see the file comment); builds the matrix (BuildNeuronMatrix);
  /// takes the new neurons as targets (in block mode their reading order as
  /// the target grid), the definition's link template and connection mode;
  /// then adds and connects (CCmdAddAndConnect::Execute) and makes the new
  /// neurons the selection. Anything refused returns false with the net
  /// unchanged. A redo only re-adds.
  bool Execute() override;

  /// Stores a copy of \p sources and makes it the command's sources.
  void SetSourceCopy(const std::vector<CNeuron *> &sources);
  /// Stores a copy of \p blockPlan with a copy of its source grid as the block
  /// connection.
  void SetBlockPlanCopy(const SMatrixConnection &blockPlan);

  /// The layer size NLCM_AUTO gives for the source side of \p blockPlan and its
  /// target blocks: with wx = (sDimX - sGrpDimX) / (sGrpDimX - sGrpOverlap),
  /// tDimX = tGrpDimX + wx * (tGrpDimX - tGrpOverlap), and tDimY likewise.
  /// False when the source blocks do not fit the source grid, a target
  /// block side is 0, the target overlap is not smaller than both sides, or
  /// the size leaves the int32 range.
  static bool AutoLayerSize(const SMatrixConnection &blockPlan, uint32_t &dimX, uint32_t &dimY);
  /// The number of blocks of gx by gy neurons, neighbours overlapping by
  /// \p overlap, that cut a grid of dimX by dimY exactly; 0 when they do not.
  static uint64_t CountBlocks(uint64_t dimX, uint64_t dimY, uint64_t gx, uint64_t gy,
                              uint64_t overlap);

private:
  /// Block mode: sizes the target side; false when a check fails.
  bool SizeBlockLayer();

  CNeuronLayerDefinition *m_definition;
  std::vector<CNeuron *> m_sourceCopy;
  std::vector<CNeuron *> m_sourceGridCopy;
};

/// The selected neurons as the layer dialog sees them.
struct SLayerSources {
  /// In reading order (rows within 11 units of y, each by x; a neuron
  /// hidden in a collapsed group stands at the port that shows its input).
  std::vector<CNeuron *> ordered;
  /// The longest row and the number of rows.
  uint32_t dimX = 0;
  uint32_t dimY = 0;
  /// Every row is as long as the first.
  bool rectangular = true;
};

/// Orders \p selected for the layer dialog.
SLayerSources OrderLayerSources(const std::vector<CNeuron *> &selected);

/// The layer command as the document records it: over \p definition, with
/// a copy of \p selected as sources, \p maxRandomLinks links per source in
/// random mode, and for block mode a copy of \p blockPlan (when given). Its
/// connect mode is the definition's, with 4 (none) made MCM_FULL; the first
/// execution takes the definition's mode again.
std::unique_ptr<CCmdAddNeuronLayer>
CreateAddNeuronLayerCmd(ICmdContext &context, CNeuronLayerDefinition &definition,
                        const std::vector<CNeuron *> &selected, uint32_t maxRandomLinks,
                        const SMatrixConnection *blockPlan);
