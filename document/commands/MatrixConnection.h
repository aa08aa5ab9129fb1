//===- MatrixConnection.h - A group-by-group matrix connection --*- C++ -*-===//
//
// SMatrixConnection describes one matrix connection: a source grid and a
// target grid of neurons in reading order, each cut into rectangular blocks
// (neighbouring blocks may overlap), and whether the links at the same place
// of every block pair share one weight. Block number w of the sources is
// fully connected to block number w of the targets. A block here is a set of
// grid neurons; it has nothing to do with CGroup.
//
// The matrix and layer commands fill it; the connect command reads it during
// its first execution. The grids belong to the creator.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <vector>

class CNeuron;

/// One matrix connection (see the file comment).
struct SMatrixConnection {
  /// The source neurons in reading order, row after row (not owned).
  const std::vector<CNeuron *> *sourceGrid = nullptr;
  uint32_t sDimX = 0;       ///< columns of the source grid
  uint32_t sDimY = 0;       ///< rows of the source grid
  uint32_t sGrpDimX = 1;    ///< columns of one source block
  uint32_t sGrpDimY = 1;    ///< rows of one source block
  uint32_t sGrpOverlap = 0; ///< neurons neighbouring source blocks share
  /// The target neurons in reading order, row after row (not owned).
  const std::vector<CNeuron *> *targetGrid = nullptr;
  uint32_t tDimX = 0;
  uint32_t tDimY = 0;
  uint32_t tGrpDimX = 1;
  uint32_t tGrpDimY = 1;
  uint32_t tGrpOverlap = 0;
  /// The links at the same place of every block pair share one weight.
  bool convolutionalWeights = false;
};
