//===- ScriptedElements.cpp - The scripted-elements object ----------------===//

#include "scripting/ScriptedElements.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

KV_IMPLEMENT_SERIAL(CScriptedElements, CObject, 1)

void CScriptedElements::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion << m_path << int32_t(m_enabled ? 1 : 0);
    return;
  }
  m_path.clear();
  try {
    int32_t version = 0;
    ar >> version;
    if (version != kRecordVersion)
      return;
    int32_t enabled = 0;
    std::string path;
    ar >> path >> enabled;
    m_path = std::move(path);
    m_enabled = enabled == 1;
  } catch (const CException &) {
    m_path.clear();
    m_enabled = false;
  }
}

CScriptedElements &GetScriptedElements() {
  static CScriptedElements elements;
  return elements;
}

bool CompileScriptedElements(CScriptedElements &) { return false; }
