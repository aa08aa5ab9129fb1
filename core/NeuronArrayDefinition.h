//===- NeuronArrayDefinition.h - Settings of a neuron matrix ----*- C++ -*-===//
//
// CNeuronArrayDefinition holds what the editor needs to create a whole matrix
// of neurons at once: dimX by dimY neurons spaced distX by distY canvas units,
// all made from one neuron template, optionally with convolutional
// thresholds. It backs the script type NeuronArrayDefinition, the define-layer
// dialog, the add-matrix command and the stored defaults of the auxiliary
// application settings.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Neuron.h"
#include "platform/Object.h"

#include <cstdint>

class CArchive;

/// The settings of a neuron matrix (see the file comment).
class CNeuronArrayDefinition : public CObject {
  KV_DECLARE_SERIAL(CNeuronArrayDefinition)

public:
  /// The record version written and the only one read.
  static constexpr int32_t kRecordVersion = 1;

  /// A definition with the defaults (SetDefaults).
  CNeuronArrayDefinition();
  CNeuronArrayDefinition(const CNeuronArrayDefinition &) = delete;
  CNeuronArrayDefinition &operator=(const CNeuronArrayDefinition &) = delete;

  /// dimX 5, dimY 5, distX 60, distY 60, no convolutional thresholds, and the
  /// neuron template made a copy of a newly constructed neuron (so it takes
  /// the neuron defaults in force now).
  void SetDefaults();

  /// Copies the sizes, the distances, the convolutional-thresholds flag and
  /// the neuron template's settings (CNeuron::CopyFrom) from \p other.
  void CopyFrom(const CNeuronArrayDefinition &other);

  /// Storing writes int32 version 1, int32 dimX, dimY, distX, distY, the byte
  /// 0 or 1 for convolutional thresholds and the neuron template's own
  /// record. Loading reads the version; for version 1 the same items (the
  /// byte counts as true only when it is 1), for any other version nothing
  /// more, and the definition is set to its defaults. When the archive fails
  /// while the record is read, the definition is set to its defaults and the
  /// failure is not passed on (the surrounding settings go on being read).
  /// A failure while storing is passed on. The neuron template is read under
  /// the process-wide file version, also when the definition itself is read
  /// as an archive object (its own schema is taken first).
  void Serialize(CArchive &ar) override;

  /// Neurons per row.
  int32_t m_dimX = 5;
  /// Rows.
  int32_t m_dimY = 5;
  /// Horizontal distance between neighbouring neurons, canvas units.
  int32_t m_distX = 60;
  /// Vertical distance between rows, canvas units.
  int32_t m_distY = 60;
  /// The matrix is created with convolutional thresholds.
  bool m_convolutionalThresholds = false;
  /// The properties every created neuron takes.
  CNeuron m_neuronPropTemplate;

private:
  friend class CNeuronLayerDefinition;

  /// Reads a record (see Serialize); throws CArchiveException and leaves the
  /// definition partly read on a failure. The layer definition reads its
  /// matrix with it, so that a damaged matrix record fails the whole layer.
  void Load(CArchive &ar);
};
