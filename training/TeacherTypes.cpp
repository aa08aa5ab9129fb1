//===- TeacherTypes.cpp - The teacher types a user can choose -------------===//

#include "training/TeacherTypes.h"

#include "training/Teacher.h"

#include <array>

// Each teacher class joins the factory once its header exists.
#include "training/StandardBackPropTeacher.h"
#include "training/BackPropTeacher.h"
#include "training/CompetitiveMomentumTeacher.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/RPropTeacher.h"
#include "training/EvolutionarySimpleTeacher.h"
#include "training/StandardLMTeacher.h"

namespace {
// A teacher type is a row's position in this table: the lookups below index it directly, and
// NewTeacher repeats the same numbers in its switch. Reordering or inserting a row therefore means
// renumbering the cases too. Type 7, for example, is the "RPROP" row here and CRPropTeacher there.
// A row beyond kTeacherTypeCount does not compile, but a missing one leaves an empty entry at the
// end.
constexpr std::array<STeacherType, kTeacherTypeCount> kTypes = {{
    {"CStandardBackPropTeacher", "Std. BP (No loopback support)", "Std. BP"},
    {"CBackPropTeacher", "BP (Full loopback support)", "BP"},
    {"CStandardBackPropMomentumTeacher", "Std. BP with Momentum (No loopback support)",
     "Std. BP with Momentum"},
    {"CBackPropMomentumTeacher", "BP with Momentum (Full loopback support)", "BP with Momentum"},
    {"CCompetitiveMomentumTeacher", "Competitive with Momentum (Full loopback support)",
     "Competitive with Momentum"},
    {"CCascadeCorrelationTeacher", "Cascade Correlation BP (Full loopback support)",
     "Cascade Correlation BP"},
    {"CCascadeCorrelationRPropTeacher", "Cascade Correlation RPROP (Full loopback support)",
     "Cascade Correlation RPROP"},
    {"CRPropTeacher", "RPROP (Full loopback support)", "RPROP"},
    {"CEvolutionarySimpleTeacher", "Trial and Error (Full loopback support)", "Trial and Error"},
    {"CStandardLMTeacher", "Std. Levenberg-Marquardt (Single Precision)", "Std. LM-SP"},
    {"CStandardLMTeacherHighPrec", "Std. Levenberg-Marquardt (Double Precision)", "Std. LM-DP"},
}};

// Guards the table accesses, since indexing the array does no range check and a negative type cast
// to size_t would become huge.
bool IsKnownType(int type) { return type >= 0 && type < kTeacherTypeCount; }

/// Creates a teacher of \p type, or returns null for an unknown type.
CTeacher *NewTeacher(int type) {
  switch (type) {
  case 0:
    return new CStandardBackPropTeacher;
  case 2:
    return new CStandardBackPropMomentumTeacher;
  case 1:
    return new CBackPropTeacher;
  case 3:
    return new CBackPropMomentumTeacher;
  case 4:
    return new CCompetitiveMomentumTeacher;
  case 5:
    return new CCascadeCorrelationTeacher;
  case 6:
    return new CCascadeCorrelationRPropTeacher;
  case 7:
    return new CRPropTeacher;
  case 8:
    return new CEvolutionarySimpleTeacher;
  case 9:
    return new CStandardLMTeacher;
  case 10:
    return new CStandardLMTeacherHighPrec;
  default:
    return nullptr;
  }
}
} // namespace

// The span views a constant with static lifetime, so callers may keep it; an element's index is
// its type number.
std::span<const STeacherType> GetTeacherTypes() { return kTypes; }

std::string CTeacher::GetTypeDisplayName(int type) {
  if (!IsKnownType(type))
    return std::string(g_unknownTeacherTypeName);
  return std::string(kTypes[size_t(type)].displayName);
}

// An unknown type gives an empty string here, whereas GetTypeDisplayName gives a placeholder name.
std::string GetTeacherShortName(int type) {
  if (!IsKnownType(type))
    return {};
  return std::string(kTypes[size_t(type)].shortName);
}

// Compares the text of the object's own runtime class name, so a class without a row gives -1 even
// if its base class has one. The other functions here treat -1 as unknown.
int FindTeacherType(const CTeacher &teacher) {
  std::string_view name = teacher.GetRuntimeClass()->m_className;
  for (int type = 0; type < kTeacherTypeCount; ++type)
    if (kTypes[size_t(type)].className == name)
      return type;
  return -1;
}

// The caller owns the new teacher; an unknown type gives null, so test the result before use.
std::unique_ptr<CTeacher> CreateTeacherOfType(int type) {
  if (!IsKnownType(type))
    return nullptr;
  return std::unique_ptr<CTeacher>(NewTeacher(type));
}
