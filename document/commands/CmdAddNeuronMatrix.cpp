//===- CmdAddNeuronMatrix.cpp - Add a matrix of neurons --------------------===//

#include "document/commands/CmdAddNeuronMatrix.h"

#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"
#include "platform/MemoryFit.h"

#include <limits>
#include <new>

namespace {
/// Makes the neurons (and the shared threshold) of \p definition into
/// \p matrix, each listed as soon as it exists. \throws std::bad_alloc.
void FillNeuronMatrix(const CNeuronArrayDefinition &definition, int32_t highestID,
                      SNeuronMatrix &matrix);

/// Whether dim neurons dist apart, the first at 0, all lie on the canvas.
bool FitsCanvas(int32_t dim, int32_t dist) {
  if (dim == 1)
    return true;
  return dist >= 0 && int64_t(dim - 1) * dist <= CNeuron::kCanvasMax;
}
} // namespace

bool BuildNeuronMatrix(const CNeuronArrayDefinition &definition, int32_t highestID,
                       SNeuronMatrix &matrix) {
  matrix = SNeuronMatrix();
  const int32_t dimX = definition.m_dimX;
  const int32_t dimY = definition.m_dimY;
  if (dimX < 1 || dimY < 1 || !FitsCanvas(dimX, definition.m_distX) ||
      !FitsCanvas(dimY, definition.m_distY))
    return false;
  const int64_t count = int64_t(dimX) * dimY;
  const bool shareThreshold = definition.m_convolutionalThresholds;
  if (highestID < 0 ||
      count + (shareThreshold ? 1 : 0) > int64_t(std::numeric_limits<int32_t>::max()) - highestID)
    return false;

  // A size the process cannot get is refused before the first neuron is
  // made; a failure on the way deletes what was made.
  RequireFitsInMemory(uint64_t(count), sizeof(CNeuron) + sizeof(void *) + 64);
  try {
    FillNeuronMatrix(definition, highestID, matrix);
  } catch (const std::bad_alloc &) {
    DeleteNeuronMatrix(matrix);
    throw;
  }
  return true;
}

void DeleteNeuronMatrix(SNeuronMatrix &matrix) noexcept {
  for (CNeuron *neuron : matrix.neurons) {
    if (neuron->GetSharedWeight())
      neuron->UnshareValue();
    delete neuron;
  }
  delete matrix.sharedThreshold;
  matrix = SNeuronMatrix();
}

namespace {

void FillNeuronMatrix(const CNeuronArrayDefinition &definition, int32_t highestID,
                      SNeuronMatrix &matrix) {
  const int32_t dimX = definition.m_dimX;
  const int32_t dimY = definition.m_dimY;
  const CNeuron &prototype = definition.m_neuronPropTemplate;
  const std::string defaultName = GetNeuronDefaults().name;
  matrix.neurons.reserve(size_t(int64_t(dimX) * dimY));
  int32_t nextID = highestID;
  for (int32_t row = 0; row < dimY; ++row) {
    for (int32_t column = 0; column < dimX; ++column) {
      matrix.neurons.push_back(new CNeuron(prototype));
      CNeuron *neuron = matrix.neurons.back();
      neuron->m_sharedWeightID = 0; // the template's shared weight is not ours
      neuron->m_actThres = prototype.GetThreshold();
      neuron->m_ownerGroupID = 0;
      neuron->m_selected = false;
      neuron->m_position = CPoint(column * definition.m_distX, row * definition.m_distY);
      neuron->m_name = defaultName;
      neuron->SetID(uint32_t(++nextID), false);
    }
  }
  if (definition.m_convolutionalThresholds) {
    matrix.sharedThreshold = new CSharedWeight;
    matrix.sharedThreshold->m_id = ++nextID;
    matrix.sharedThreshold->m_sharedValue = prototype.GetThreshold();
    for (CNeuron *neuron : matrix.neurons)
      matrix.sharedThreshold->AddSharer(neuron);
  }
}

} // namespace

CCmdAddNeuronMatrix::CCmdAddNeuronMatrix(ICmdContext &context,
                                         const CNeuronArrayDefinition *definition)
    : CCmdAdd(context), m_definition(definition) {
  m_name = kCmdNameAddNeuronMatrix;
}

void CCmdAdd::TakeNeuronMatrix(SNeuronMatrix &matrix) {
  try {
    // The shared threshold first: once the neurons are listed, the command
    // owns everything.
    if (matrix.sharedThreshold)
      AddSharedWeights({matrix.sharedThreshold});
    AddNeurons(matrix.neurons);
  } catch (const std::bad_alloc &) {
    m_sharedWeights.clear();
    DeleteNeuronMatrix(matrix);
    throw;
  }
}

bool CCmdAddNeuronMatrix::Execute() {
  if (m_executed || m_applied)
    return CCmdAdd::Execute();
  SNeuronMatrix matrix;
  if (!m_definition || !BuildNeuronMatrix(*m_definition, GetNet().GetHighestID(), matrix))
    return false;
  TakeNeuronMatrix(matrix);
  if (!CCmdAdd::Execute()) {
    DeleteElements();
    return false;
  }
  m_context.SetSelection(CGraphObjList(matrix.neurons.begin(), matrix.neurons.end()));
  return true;
}
