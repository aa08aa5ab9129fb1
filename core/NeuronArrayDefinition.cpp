//===- NeuronArrayDefinition.cpp - Settings of a neuron matrix ------------===//

#include "core/NeuronArrayDefinition.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

KV_IMPLEMENT_SERIAL(CNeuronArrayDefinition, CObject, 1)

CNeuronArrayDefinition::CNeuronArrayDefinition() { SetDefaults(); }

void CNeuronArrayDefinition::SetDefaults() {
  m_dimX = 5;
  m_dimY = 5;
  m_distX = 60;
  m_distY = 60;
  m_convolutionalThresholds = false;
  CNeuron fresh;
  m_neuronPropTemplate.CopyFrom(fresh);
}

void CNeuronArrayDefinition::CopyFrom(const CNeuronArrayDefinition &other) {
  if (&other == this)
    return;
  m_dimX = other.m_dimX;
  m_dimY = other.m_dimY;
  m_distX = other.m_distX;
  m_distY = other.m_distY;
  m_convolutionalThresholds = other.m_convolutionalThresholds;
  m_neuronPropTemplate.CopyFrom(other.m_neuronPropTemplate);
}

void CNeuronArrayDefinition::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion << m_dimX << m_dimY << m_distX << m_distY
       << uint8_t(m_convolutionalThresholds ? 1 : 0);
    m_neuronPropTemplate.Serialize(ar);
    return;
  }
  // The definition's own schema, handed over when it is read as an object,
  // is not the templates' file version: they read under the process-wide one.
  ar.GetObjectSchema();
  try {
    Load(ar);
  } catch (const CArchiveException &) {
    SetDefaults();
  }
}

void CNeuronArrayDefinition::Load(CArchive &ar) {
  int32_t version = 0;
  ar >> version;
  if (version != kRecordVersion) {
    SetDefaults();
    return;
  }
  uint8_t convolutional = 0;
  ar >> m_dimX >> m_dimY >> m_distX >> m_distY >> convolutional;
  m_convolutionalThresholds = convolutional == 1;
  m_neuronPropTemplate.Serialize(ar);
}
