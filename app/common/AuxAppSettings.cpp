//===- AuxAppSettings.cpp - Templates of new matrices and layers ----------===//

#include "app/common/AuxAppSettings.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

KV_IMPLEMENT_SERIAL(CAuxAppSettings, CObject, 1)

void CAuxAppSettings::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion;
    m_arrayDefinition.Serialize(ar);
    m_layerDefinition.Serialize(ar);
    return;
  }
  try {
    int32_t version = 0;
    ar >> version;
    // The definitions carry no tags here, so they must be read in the order they were stored.
    if (version == kRecordVersion) {
      m_arrayDefinition.Serialize(ar);
      m_layerDefinition.Serialize(ar);
      return;
    }
  } catch (const CException &) {
  }
  // An unknown version and a caught failure both arrive here. Both definitions are reset, because
  // a failure in the second would otherwise leave the first loaded alone.
  m_arrayDefinition.SetDefaults();
  m_layerDefinition.SetDefaults();
}

CAuxAppSettings &GetAuxAppSettings() {
  static CAuxAppSettings settings;
  return settings;
}
