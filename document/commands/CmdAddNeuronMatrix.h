//===- CmdAddNeuronMatrix.h - Add a matrix of neurons -------------*- C++ -*-===//
//
// CCmdAddNeuronMatrix adds a matrix of neurons copied from the template of a
// CNeuronArrayDefinition in one undoable step: dimY rows of dimX neurons,
// distX and distY canvas units apart, numbered after the net's highest ID
// and optionally sharing one threshold. The new neurons become the
// selection. BuildNeuronMatrix makes the neurons; the layer command uses it
// as well.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdAdd.h"

#include <cstdint>
#include <vector>

class CNeuronArrayDefinition;

/// The default display name of CCmdAddNeuronMatrix.
inline constexpr const char kCmdNameAddNeuronMatrix[] = "Add Neuron Matrix";

/// A new neuron matrix, not yet in any net.
struct SNeuronMatrix {
  /// The neurons, row after row.
  std::vector<CNeuron *> neurons;
  /// The shared threshold of the neurons, or null.
  CSharedWeight *sharedThreshold = nullptr;
};

/// Builds the matrix of \p definition for a net whose highest ID is
/// \p highestID: dimY rows of dimX copies of the template neuron, the neuron
/// in row r and column c at (c * distX, r * distY). The neurons take the IDs
/// highestID + 1 on in row order and the default neuron name followed by
/// their ID; with convolutional thresholds they share one new shared weight
/// (the next ID) whose value is the template's threshold. A copy takes the
/// template's threshold as its own and belongs to no group or shared weight
/// otherwise. Refuses (false, \p matrix empty) a dimension below 1, a
/// position off the canvas (a negative distance, or one that puts the last
/// row or column beyond 30000) and more neurons than the ID range holds.
/// \throws std::bad_alloc (CMemoryRefusal for a size the process cannot
/// get, before anything is made), \p matrix empty.
bool BuildNeuronMatrix(const CNeuronArrayDefinition &definition, int32_t highestID,
                       SNeuronMatrix &matrix);
/// Deletes the neurons and the shared threshold of \p matrix (one that no
/// net or command has taken) and empties it.
void DeleteNeuronMatrix(SNeuronMatrix &matrix) noexcept;

/// Adds the neuron matrix of a definition (see the file comment).
///
/// Ownership as CCmdAdd.
class CCmdAddNeuronMatrix : public CCmdAdd {
public:
  /// A command named kCmdNameAddNeuronMatrix over the net of \p context that
  /// builds the matrix of \p definition (not owned; read by the first
  /// Execute).
  CCmdAddNeuronMatrix(ICmdContext &context, const CNeuronArrayDefinition *definition);

  /// The first execution builds the matrix (false, nothing changed, when
  /// that is refused), adds it (CCmdAdd::Execute) and makes the new neurons
  /// the selection. A redo only re-adds.
  bool Execute() override;

private:
  const CNeuronArrayDefinition *m_definition;
};
