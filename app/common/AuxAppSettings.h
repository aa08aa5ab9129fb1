//===- AuxAppSettings.h - Templates of new matrices and layers --*- C++ -*-===//
//
// CAuxAppSettings keeps the neuron matrix and neuron layer definitions last
// used by the document's "Neuron Matrix..." and "Neuron Layer..." commands;
// the settings file stores it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "platform/Object.h"

/// The auxiliary settings (see the file comment).
class CAuxAppSettings : public CObject {
  KV_DECLARE_SERIAL(CAuxAppSettings)

public:
  static constexpr int32_t kRecordVersion = 1;

  /// Stores int32 1, then the array and the layer definition. Loading reads
  /// an int32: for 1 both definitions read themselves; any other value, or
  /// any failure while reading, gives both their defaults (the failure goes
  /// no further).
  void Serialize(CArchive &ar) override;

  CNeuronArrayDefinition m_arrayDefinition;
  CNeuronLayerDefinition m_layerDefinition;
};

/// The process-wide object, created on first use.
CAuxAppSettings &GetAuxAppSettings();
