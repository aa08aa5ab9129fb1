//===- RandomizeDefinition.cpp - How random values are drawn --------------===//

#include "core/RandomizeDefinition.h"

#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "platform/Archive.h"

// Implements a value record that says how to draw a random number, the two process-wide instances
// of it, and the function that draws from any such record.
KV_IMPLEMENT_SERIAL(CRandomizeDefinition, CObject, VERSIONABLE_SCHEMA | 23)

CRandomizeDefinition g_weightRandomization;
CRandomizeDefinition g_thresholdRandomization;

CRandomizeDefinition::CRandomizeDefinition()
    : m_method(kDefaultMethod), m_range(kDefaultRange),
      m_offset(kDefaultOffset) {}

CRandomizeDefinition::CRandomizeDefinition(uint8_t method, double range,
                                           double offset)
    : m_method(method), m_range(range), m_offset(offset) {}

CRandomizeDefinition::~CRandomizeDefinition() = default;

void CRandomizeDefinition::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << m_method << m_range << m_offset;
    return;
  }
  // The fields come back in exactly the order in which the storing branch wrote them, because the
  // record carries no tags or version to tell them apart.
  ar >> m_method >> m_range >> m_offset;
}

void CRandomizeDefinition::SetToDefaults() {
  m_method = kDefaultMethod;
  m_range = kDefaultRange;
  m_offset = kDefaultOffset;
}

double RandomizeValue(const CRandomizeDefinition &definition) {
  if (definition.m_method == RM_GAUSS)
    return GaussRandom(definition.m_range, definition.m_offset);
  double u = UniformRandom();
  // Stretches the draw from 0..1 to -1..1, then scales and shifts it: with range 0.01 and offset
  // 0, u = 0.25 gives -0.005.
  return (2.0 * u - 1.0) * definition.m_range + definition.m_offset;
}
