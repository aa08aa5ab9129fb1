//===- CmdAddNeuronLayer.cpp - Add a neuron layer connected to sources -----===//

#include "document/commands/CmdAddNeuronLayer.h"

#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdAddNeuronMatrix.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {
constexpr uint64_t kIntMax = uint64_t(std::numeric_limits<int32_t>::max());
} // namespace

// The definition is kept by address, not copied; it must live until the first Execute, which reads
// it and in automatic block mode also writes the layer size into it.
CCmdAddNeuronLayer::CCmdAddNeuronLayer(ICmdContext &context, CNeuronLayerDefinition *definition)
    : CCmdAddAndConnect(context), m_definition(definition) {
  m_name = kCmdNameAddNeuronLayer;
}

// Copies the list, not the neurons, so the caller's vector may go away before Execute.
void CCmdAddNeuronLayer::SetSourceCopy(const std::vector<CNeuron *> &sources) {
  m_sourceCopy = sources;
  SetSources(&m_sourceCopy);
}

// The grid pointers are replaced after the plan is copied: the source grid points to the command's
// own copy, empty if none was given, and the target grid stays null until Execute has built the
// layer.
void CCmdAddNeuronLayer::SetBlockPlanCopy(const SMatrixConnection &blockPlan) {
  m_blockPlan = blockPlan;
  m_sourceGridCopy = blockPlan.sourceGrid ? *blockPlan.sourceGrid : std::vector<CNeuron *>();
  m_blockPlan.sourceGrid = &m_sourceGridCopy;
  m_blockPlan.targetGrid = nullptr;
}

uint64_t CCmdAddNeuronLayer::CountBlocks(uint64_t dimX, uint64_t dimY, uint64_t gx, uint64_t gy,
                                         uint64_t overlap) {
  // An overlap smaller than the block keeps both steps at 1 or more, so nothing below wraps or
  // divides by zero.
  if (gx == 0 || gy == 0 || gx > dimX || gy > dimY || overlap >= gx || overlap >= gy)
    return 0;
  uint64_t stepX = gx - overlap;
  uint64_t stepY = gy - overlap;
  if ((dimX - gx) % stepX != 0 || (dimY - gy) % stepY != 0)
    return 0;
  // Width 10 with blocks of 4 overlapping by 2 has step 2 and (10 - 4) / 2 + 1 = 4 blocks across;
  // width 9 leaves a remainder and counts as 0, meaning no fit.
  return ((dimX - gx) / stepX + 1) * ((dimY - gy) / stepY + 1);
}

bool CCmdAddNeuronLayer::AutoLayerSize(const SMatrixConnection &blockPlan, uint32_t &dimX,
                                       uint32_t &dimY) {
  // Passing this check also makes the divisions below valid.
  if (CountBlocks(blockPlan.sDimX, blockPlan.sDimY, blockPlan.sGrpDimX, blockPlan.sGrpDimY, blockPlan.sGrpOverlap) == 0)
    return false;
  if (blockPlan.tGrpDimX == 0 || blockPlan.tGrpDimY == 0 || blockPlan.tGrpOverlap >= blockPlan.tGrpDimX ||
      blockPlan.tGrpOverlap >= blockPlan.tGrpDimY)
    return false;
  uint64_t wx = (uint64_t(blockPlan.sDimX) - blockPlan.sGrpDimX) / (blockPlan.sGrpDimX - blockPlan.sGrpOverlap);
  uint64_t wy = (uint64_t(blockPlan.sDimY) - blockPlan.sGrpDimY) / (blockPlan.sGrpDimY - blockPlan.sGrpOverlap);
  // Reverses the block count: the layer gets as many steps as the source grid. With 3 source steps
  // and target blocks of 3 overlapping by 1, the width is 3 + 3 * 2 = 9, which holds 4 blocks.
  uint64_t x = blockPlan.tGrpDimX + wx * (uint64_t(blockPlan.tGrpDimX) - blockPlan.tGrpOverlap);
  uint64_t y = blockPlan.tGrpDimY + wy * (uint64_t(blockPlan.tGrpDimY) - blockPlan.tGrpOverlap);
  // The outputs are written only when both sizes fit an int32_t, the type of the matrix
  // dimensions.
  if (x > kIntMax || y > kIntMax)
    return false;
  dimX = uint32_t(x);
  dimY = uint32_t(y);
  return true;
}

bool CCmdAddNeuronLayer::SizeBlockLayer() {
  CNeuronArrayDefinition &matrix = m_definition->m_arrayDef;
  if (m_definition->m_createMode == NLCM_AUTO) {
    uint32_t dimX = 0;
    uint32_t dimY = 0;
    if (!AutoLayerSize(m_blockPlan, dimX, dimY))
      return false;
    m_blockPlan.tDimX = dimX;
    m_blockPlan.tDimY = dimY;
    // The definition must get the same size as the plan, because BuildNeuronMatrix reads it to
    // create the neurons.
    matrix.m_dimX = int32_t(dimX);
    matrix.m_dimY = int32_t(dimY);
    return true;
  }
  // Tested while still signed; a cast of -1 would pass as a huge size.
  if (matrix.m_dimX < 1 || matrix.m_dimY < 1)
    return false;
  m_blockPlan.tDimX = uint32_t(matrix.m_dimX);
  m_blockPlan.tDimY = uint32_t(matrix.m_dimY);
  uint64_t sources =
      CountBlocks(m_blockPlan.sDimX, m_blockPlan.sDimY, m_blockPlan.sGrpDimX, m_blockPlan.sGrpDimY, m_blockPlan.sGrpOverlap);
  uint64_t targets =
      CountBlocks(m_blockPlan.tDimX, m_blockPlan.tDimY, m_blockPlan.tGrpDimX, m_blockPlan.tGrpDimY, m_blockPlan.tGrpOverlap);
  // Blocks are linked in pairs, so both grids need the same non-zero number of them.
  return sources != 0 && sources == targets;
}

bool CCmdAddNeuronLayer::Execute() {
  if (m_executed || m_applied)
    return CCmdAddAndConnect::Execute();
  if (!m_definition)
    return false;
  // Sizing comes before building, since it may change the matrix dimensions.
  if (m_connectMode == MCM_GROUPED && !SizeBlockLayer())
    return false;

  SNeuronMatrix matrix;
  if (!BuildNeuronMatrix(m_definition->m_arrayDef, GetNet().GetHighestID(), matrix))
    return false;
  TakeNeuronMatrix(matrix);

  // The targets are the command's own neurons, which are not in the net yet.
  SetTargets(&m_neurons);
  std::vector<CNeuron *> targetGrid;
  if (m_definition->m_connectMode == MCM_GROUPED && m_sources && !m_sources->empty()) {
    CNeuronList sortable;
    for (CNeuron *neuron : matrix.neurons)
      sortable.AddTail(neuron);
    sortable.SortIntoGrid(targetGrid);
    m_blockPlan.targetGrid = &targetGrid;
  }
  m_linkTemplate.CopyFrom(m_definition->m_linkPropTemplate);
  // From here the definition's mode replaces the one set on the command, so a definition with
  // kNoConnect adds the layer without links.
  m_connectMode = m_definition->m_connectMode;

  bool added = CCmdAddAndConnect::Execute();
  m_blockPlan.targetGrid = nullptr; // the grid lives for this execution only
  SetTargets(nullptr);
  if (!added) {
    // Refused: the built neurons never reached the net; nobody else would
    // delete them.
    DeleteElements();
    return false;
  }
  // Only the new neurons end up selected, not their links.
  m_context.SetSelection(CGraphObjList(matrix.neurons.begin(), matrix.neurons.end()));
  return true;
}

//===----------------------------------------------------------------------===//
// The document's side
//===----------------------------------------------------------------------===//

SLayerSources OrderLayerSources(const std::vector<CNeuron *> &selected) {
  SLayerSources result;
  CNeuronList sortable;
  for (CNeuron *neuron : selected)
    sortable.AddTail(neuron);
  size_t widest = 0;
  size_t rows = 0;
  // SortIntoGrid reports its sizes as size_t, hence the locals that are narrowed afterwards.
  sortable.SortIntoGrid(result.ordered, &result.rectangular, &widest, &rows, false);
  result.dimX = uint32_t(widest);
  result.dimY = uint32_t(rows);
  return result;
}

std::unique_ptr<CCmdAddNeuronLayer>
CreateAddNeuronLayerCmd(ICmdContext &context, CNeuronLayerDefinition &definition,
                        const std::vector<CNeuron *> &selected, uint32_t maxRandomLinks,
                        const SMatrixConnection *blockPlan) {
  auto command = std::make_unique<CCmdAddNeuronLayer>(context, &definition);
  int32_t mode = definition.m_connectMode;
  // This mode holds only until the first Execute takes over the definition's.
  command->SetConnectMode(mode == CCmdAddAndConnect::kNoConnect ? int32_t(MCM_FULL) : mode);
  if (mode == MCM_GROUPED && blockPlan)
    command->SetBlockPlanCopy(*blockPlan);
  command->SetSourceCopy(selected);
  // Capped before the cast: 3000000000 becomes 2147483647 instead of a negative limit, which
  // Execute would refuse.
  command->SetRandomLinkLimit(int32_t(std::min<uint64_t>(maxRandomLinks, kIntMax)));
  command->SetFilled();
  return command;
}
