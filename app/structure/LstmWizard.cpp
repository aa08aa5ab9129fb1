//===- LstmWizard.cpp - The LSTM block wizard's configuration -------------===//

#include "app/structure/LstmWizard.h"

#include "platform/Archive.h"

// Reads and writes the LSTM wizard and its configuration as a flat binary record. The wizard
// handles its base part first, then a version word of its own, then hands the archive to the
// configuration, which starts with another version word. No field carries a tag or length, so the
// storing and loading branches must keep the same order and widths.
KV_IMPLEMENT_SERIAL(CLstmConfig, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLstmWizard, CNetWizard, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kRecordVersion = 1;

void StoreFlag(CArchive &ar, bool flag) { ar << uint8_t(flag ? 1 : 0); }

bool LoadFlag(CArchive &ar) {
  uint8_t byte = 0;
  ar >> byte;
  return byte != 0;
}

} // namespace

void CLstmConfig::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion;
    // Just the low byte of an id is kept, so -1 is stored as 255 and comes back as 255, not as -1.
    for (int32_t id : m_gateActFuncs)
      ar << uint8_t(id & 0xFF);
    for (int32_t value : m_reserved1)
      ar << value;
    for (int32_t value : m_reserved2)
      ar << value;
    ar << m_inputCount << m_cellCount;
    StoreFlag(ar, m_peepholeF);
    StoreFlag(ar, m_peepholeI);
    StoreFlag(ar, m_peepholeO);
    StoreFlag(ar, m_incrementalDelay);
    ar << m_minSustain << m_maxSustain;
    StoreFlag(ar, m_incrementalDecay);
    return;
  }
  // The word is read to move the archive on to the first gate id.
  uint32_t ignored = 0;
  ar >> ignored;
  for (int32_t &id : m_gateActFuncs) {
    uint8_t byte = 0;
    ar >> byte;
    id = byte;
  }
  for (int32_t &value : m_reserved1)
    ar >> value;
  for (int32_t &value : m_reserved2)
    ar >> value;
  ar >> m_inputCount >> m_cellCount;
  m_peepholeF = LoadFlag(ar);
  m_peepholeI = LoadFlag(ar);
  m_peepholeO = LoadFlag(ar);
  m_incrementalDelay = LoadFlag(ar);
  ar >> m_minSustain >> m_maxSustain;
  m_incrementalDecay = LoadFlag(ar);
}

// The sustain doubles are compared exactly, so a configuration holding a NaN sustain is not equal
// even to itself.
bool CLstmConfig::operator==(const CLstmConfig &other) const {
  return m_inputCount == other.m_inputCount && m_cellCount == other.m_cellCount &&
         m_gateActFuncs == other.m_gateActFuncs && m_reserved1 == other.m_reserved1 &&
         m_reserved2 == other.m_reserved2 && m_peepholeF == other.m_peepholeF &&
         m_peepholeI == other.m_peepholeI && m_peepholeO == other.m_peepholeO &&
         m_incrementalDelay == other.m_incrementalDelay && m_minSustain == other.m_minSustain &&
         m_maxSustain == other.m_maxSustain && m_incrementalDecay == other.m_incrementalDecay;
}

void CLstmWizard::Serialize(CArchive &ar) {
  CNetWizard::Serialize(ar);
  if (ar.IsStoring()) {
    ar << kRecordVersion;
  } else {
    uint32_t ignored = 0;
    ar >> ignored;
  }
  m_config.Serialize(ar);
}
