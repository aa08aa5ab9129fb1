//===- NeuronLayerDefinition.h - Settings of a neuron layer -----*- C++ -*-===//
//
// CNeuronLayerDefinition holds what the editor needs to create a whole layer
// at once: a neuron matrix (CNeuronArrayDefinition), the link template, and
// the rules by which the layer is connected to the selected neurons. It backs
// the script type NeuronLayerDefinition, the define-layer dialog, the
// add-layer command and the stored defaults of the auxiliary application
// settings. What the modes do belongs to the add-layer command.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"
#include "core/NeuronArrayDefinition.h"
#include "platform/Object.h"

#include <cstdint>

class CArchive;

/// How a layer is created.
enum ENeuronLayerCreationMode : int32_t {
  NLCM_MANUAL = 0,
  NLCM_AUTO = 1,
};

/// How a layer is connected to the selected neurons.
enum EMatrixConnectMode : int32_t {
  MCM_FULL = 0,
  MCM_1_1 = 1,
  MCM_RAND = 2,
  MCM_GROUPED = 3,
};

/// The settings of a neuron layer (see the file comment).
class CNeuronLayerDefinition : public CObject {
  KV_DECLARE_SERIAL(CNeuronLayerDefinition)

public:
  /// The record version written and the only one read.
  static constexpr int32_t kRecordVersion = 1;

  /// A definition with the defaults (SetDefaults).
  CNeuronLayerDefinition();
  CNeuronLayerDefinition(const CNeuronLayerDefinition &) = delete;
  CNeuronLayerDefinition &operator=(const CNeuronLayerDefinition &) = delete;

  /// The matrix's defaults (CNeuronArrayDefinition::SetDefaults), both modes
  /// 0 and the link template made a copy of a newly constructed link (so it
  /// takes the link defaults in force now).
  void SetDefaults();

  /// Copies the link template, the matrix's sizes, distances,
  /// convolutional-thresholds flag and neuron template, and both modes from
  /// \p other.
  void CopyFrom(const CNeuronLayerDefinition &other);

  /// Storing writes int32 version 1, the matrix record, the link template's
  /// own record, then the creation and the connection mode as one byte each
  /// (their low eight bits). Loading reads the version; for version 1 the
  /// same items (each mode from its byte), for any other version nothing
  /// more, and the definition is set to its defaults. When the archive fails
  /// while the record is read (the matrix record included), the definition is set to its defaults
  /// and the failure is not passed on. A failure while storing is passed on.
  /// The templates are read under the process-wide file version, also when
  /// the definition itself is read as an archive object (its own schema is
  /// taken first).
  void Serialize(CArchive &ar) override;

  /// The layer's matrix.
  CNeuronArrayDefinition m_arrayDef;
  /// The properties every created link takes.
  CLink m_linkPropTemplate;
  /// ENeuronLayerCreationMode.
  int32_t m_createMode = NLCM_MANUAL;
  /// EMatrixConnectMode.
  int32_t m_connectMode = MCM_FULL;

private:
  /// Reads a record (see Serialize); throws CArchiveException.
  void Load(CArchive &ar);
};
