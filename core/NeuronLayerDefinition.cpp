//===- NeuronLayerDefinition.cpp - Settings of a neuron layer -------------===//

#include "core/NeuronLayerDefinition.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

KV_IMPLEMENT_SERIAL(CNeuronLayerDefinition, CObject, 1)

CNeuronLayerDefinition::CNeuronLayerDefinition() { SetDefaults(); }

void CNeuronLayerDefinition::SetDefaults() {
  m_arrayDef.SetDefaults();
  m_createMode = NLCM_MANUAL;
  m_connectMode = MCM_FULL;
  CLink fresh;
  m_linkPropTemplate.CopyFrom(fresh);
}

void CNeuronLayerDefinition::CopyFrom(const CNeuronLayerDefinition &other) {
  if (&other == this)
    return;
  m_linkPropTemplate.CopyFrom(other.m_linkPropTemplate);
  m_arrayDef.CopyFrom(other.m_arrayDef);
  m_createMode = other.m_createMode;
  m_connectMode = other.m_connectMode;
}

void CNeuronLayerDefinition::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion;
    m_arrayDef.Serialize(ar);
    m_linkPropTemplate.Serialize(ar);
    ar << uint8_t(m_createMode & 0xFF) << uint8_t(m_connectMode & 0xFF);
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

void CNeuronLayerDefinition::Load(CArchive &ar) {
  int32_t version = 0;
  ar >> version;
  if (version != kRecordVersion) {
    SetDefaults();
    return;
  }
  m_arrayDef.Load(ar);
  m_linkPropTemplate.Serialize(ar);
  uint8_t createMode = 0;
  uint8_t connectMode = 0;
  ar >> createMode >> connectMode;
  m_createMode = createMode;
  m_connectMode = connectMode;
}
