//===- CmdAddNeuronLayer.cpp - Add a neuron layer connected to sources -----===//

#include "document/CmdAddNeuronLayer.h"

#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "document/CmdAddNeuronMatrix.h"
#include "document/CmdContext.h"

#include <algorithm>
#include <limits>

namespace {
// Layer sides and the random link limit are stored as int32_t, so sizes worked out in 64 bits are
// checked against this bound before they are narrowed.
constexpr uint64_t kIntMax = uint64_t(std::numeric_limits<int32_t>::max());
} // namespace

CCmdAddNeuronLayer::CCmdAddNeuronLayer(ICmdContext &context, CNeuronLayerDefinition *definition)
    : CCmdAddAndConnect(context), m_definition(definition) {
  m_name = kCmdNameAddNeuronLayer;
}

// The base class works through a pointer to the source list, so the command keeps its own copy and
// points there; the caller's vector may then go away before the command runs.
void CCmdAddNeuronLayer::SetSourceCopy(const std::vector<CNeuron *> &sources) {
  m_sourceCopy = sources;
  SetSources(&m_sourceCopy);
}

// Copying the spec alone would leave its grid pointer on the caller's vector, so the grid is
// copied too and the pointer redirected. A null grid becomes an empty one. The target grid stays
// null until Execute has built the neurons it lists.
void CCmdAddNeuronLayer::SetSpecCopy(const MatrixConnectSpec &spec) {
  m_spec = spec;
  m_sourceGridCopy = spec.sourceGrid ? *spec.sourceGrid : std::vector<CNeuron *>();
  m_spec.sourceGrid = &m_sourceGridCopy;
  m_spec.targetGrid = nullptr;
}

// Counts the groups that tile a grid when neighbours share overlap cells, or gives 0 when they do
// not fit exactly. With a width of 10, groups of 4 and an overlap of 2, the step is 2 and (10 - 4)
// / 2 + 1 = 4 groups fit across; a width of 9 leaves a remainder and gives 0.
uint64_t CCmdAddNeuronLayer::CountBlocks(uint64_t dimX, uint64_t dimY, uint64_t gx, uint64_t gy,
                                         uint64_t overlap) {
  // These checks must come first: they keep the unsigned subtractions below from wrapping and both
  // steps at 1 or more, so the remainders never divide by zero.
  if (gx == 0 || gy == 0 || gx > dimX || gy > dimY || overlap >= gx || overlap >= gy)
    return 0;
  uint64_t stepX = gx - overlap;
  uint64_t stepY = gy - overlap;
  if ((dimX - gx) % stepX != 0 || (dimY - gy) % stepY != 0)
    return 0;
  return ((dimX - gx) / stepX + 1) * ((dimY - gy) / stepY + 1);
}

// Finds the layer size that holds one target group for each source group. A source width of 10
// with groups of 4 and overlap 2 takes 3 steps after the first group; target groups of 3 with
// overlap 1 then need 3 + 3 * 2 = 9 columns. On failure the output arguments stay unchanged.
bool CCmdAddNeuronLayer::AutoLayerSize(const MatrixConnectSpec &spec, uint32_t &dimX,
                                       uint32_t &dimY) {
  if (CountBlocks(spec.sDimX, spec.sDimY, spec.sGrpDimX, spec.sGrpDimY, spec.sGrpOverlap) == 0)
    return false;
  if (spec.tGrpDimX == 0 || spec.tGrpDimY == 0 || spec.tGrpOverlap >= spec.tGrpDimX ||
      spec.tGrpOverlap >= spec.tGrpDimY)
    return false;
  // The divisions are exact because CountBlocks has already refused a source grid that leaves a
  // remainder.
  uint64_t wx = (uint64_t(spec.sDimX) - spec.sGrpDimX) / (spec.sGrpDimX - spec.sGrpOverlap);
  uint64_t wy = (uint64_t(spec.sDimY) - spec.sGrpDimY) / (spec.sGrpDimY - spec.sGrpOverlap);
  uint64_t x = spec.tGrpDimX + wx * (uint64_t(spec.tGrpDimX) - spec.tGrpOverlap);
  uint64_t y = spec.tGrpDimY + wy * (uint64_t(spec.tGrpDimY) - spec.tGrpOverlap);
  if (x > kIntMax || y > kIntMax)
    return false;
  dimX = uint32_t(x);
  dimY = uint32_t(y);
  return true;
}

// Settles the layer size before any neuron is built. In automatic mode the result goes both to the
// spec, for linking, and to the definition, from which Execute builds the matrix; the two must
// agree.
bool CCmdAddNeuronLayer::SizeBlockLayer() {
  CNeuronArrayDefinition &matrix = m_definition->m_arrayDef;
  if (m_definition->m_createMode == NLCM_AUTO) {
    uint32_t dimX = 0;
    uint32_t dimY = 0;
    if (!AutoLayerSize(m_spec, dimX, dimY))
      return false;
    m_spec.tDimX = dimX;
    m_spec.tDimY = dimY;
    matrix.m_dimX = int32_t(dimX);
    matrix.m_dimY = int32_t(dimY);
    return true;
  }
  if (matrix.m_dimX < 1 || matrix.m_dimY < 1)
    return false;
  m_spec.tDimX = uint32_t(matrix.m_dimX);
  m_spec.tDimY = uint32_t(matrix.m_dimY);
  uint64_t sources =
      CountBlocks(m_spec.sDimX, m_spec.sDimY, m_spec.sGrpDimX, m_spec.sGrpDimY, m_spec.sGrpOverlap);
  uint64_t targets =
      CountBlocks(m_spec.tDimX, m_spec.tDimY, m_spec.tGrpDimX, m_spec.tGrpDimY, m_spec.tGrpOverlap);
  // Only the totals are compared: 2 by 3 source groups match 3 by 2 target groups.
  return sources != 0 && sources == targets;
}

bool CCmdAddNeuronLayer::Execute() {
  // The neurons are built on the first execution only; a repeated one goes straight to the base
  // class with the elements the command already holds.
  if (m_executed || m_applied)
    return CCmdAddAndConnect::Execute();
  if (!m_definition)
    return false;
  if (m_connectMode == MCM_GROUPED && !SizeBlockLayer())
    return false;

  SNeuronMatrix matrix;
  if (!BuildNeuronMatrix(m_definition->m_arrayDef, GetNet().GetHighestID(), matrix))
    return false;
  AddNeurons(matrix.neurons);
  if (matrix.sharedThreshold)
    AddSharedWeights({matrix.sharedThreshold});

  SetTargets(&m_neurons);
  std::vector<CNeuron *> targetGrid;
  // The grid order is needed only for grouped linking with sources present. The vector is local,
  // so its pointer must be taken out of the spec again before this method returns.
  if (m_definition->m_connectMode == MCM_GROUPED && m_sources && !m_sources->empty()) {
    CNeuronList sortable;
    for (CNeuron *neuron : matrix.neurons)
      sortable.AddTail(neuron);
    sortable.SortIntoGrid(targetGrid);
    m_spec.targetGrid = &targetGrid;
  }
  m_linkTemplate.CopyFrom(m_definition->m_linkPropTemplate);
  m_connectMode = m_definition->m_connectMode;

  bool added = CCmdAddAndConnect::Execute();
  m_spec.targetGrid = nullptr; // the grid lives for this execution only
  SetTargets(nullptr);
  if (!added) {
    // Refused: the built neurons never reached the net; nobody else would
    // delete them.
    DeleteElements();
    return false;
  }
  m_context.SetSelection(CGraphObjList(matrix.neurons.begin(), matrix.neurons.end()));
  return true;
}

//===----------------------------------------------------------------------===//
// The document's side
//===----------------------------------------------------------------------===//

SLayerSources OrderLayerSources(const std::vector<CNeuron *> &selected) {
  // The sorted order comes with the size of the grid: dimX is the widest row and dimY the number
  // of rows, so the two describe a full grid only when rectangular is set.
  SLayerSources result;
  CNeuronList sortable;
  for (CNeuron *neuron : selected)
    sortable.AddTail(neuron);
  size_t widest = 0;
  size_t rows = 0;
  sortable.SortIntoGrid(result.ordered, &result.rectangular, &widest, &rows, false);
  result.dimX = uint32_t(widest);
  result.dimY = uint32_t(rows);
  return result;
}

// The command keeps a pointer to the definition, not a copy, so the definition must live at least
// until the first execution, which reads it and may write the automatic size into it.
std::unique_ptr<CCmdAddNeuronLayer>
CreateAddNeuronLayerCmd(ICmdContext &context, CNeuronLayerDefinition &definition,
                        const std::vector<CNeuron *> &selected, uint32_t maxRandomLinks,
                        const MatrixConnectSpec *spec) {
  auto command = std::make_unique<CCmdAddNeuronLayer>(context, &definition);
  int32_t mode = definition.m_connectMode;
  command->SetConnectMode(mode == CCmdAddAndConnect::kNoConnect ? int32_t(MCM_FULL) : mode);
  if (mode == MCM_GROUPED && spec)
    command->SetSpecCopy(*spec);
  command->SetSourceCopy(selected);
  // The limit is clamped before the cast, so 4000000000 becomes 2147483647 instead of a negative
  // number.
  command->SetRandomLinkLimit(int32_t(std::min<uint64_t>(maxRandomLinks, kIntMax)));
  command->SetFilled();
  return command;
}
