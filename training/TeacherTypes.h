//===- TeacherTypes.h - The teacher types a user can choose ------*- C++ -*-===//
//
// The eleven concrete teacher classes, numbered 0..10: the number indexes
// the type display names and the type factory. The class name is the
// run-time class name stored in the teacher file; the long display name is
// what each class's GetTypeName returns; the short name is a new teacher's
// name.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

class CTeacher;

/// One row of the teacher type table.
struct STeacherType {
  std::string_view className;   ///< run-time class name ("CRPropTeacher")
  std::string_view displayName; ///< long display name
  std::string_view shortName;   ///< default teacher name
};

/// Number of teacher types (0..10).
inline constexpr int kTeacherTypeCount = 11;
/// The type number of CRPropTeacher, the manager's fallback teacher.
inline constexpr int kRPropTeacherType = 7;
/// Display name of a type number outside 0..10.
inline constexpr std::string_view g_unknownTeacherTypeName = "Unknown Teacher Type!";
/// Name prefix of the hidden neurons the cascade-correlation teachers add.
inline constexpr std::string_view g_cascadeNeuronPrefix = "FD";

/// The type table, in type order.
std::span<const STeacherType> GetTeacherTypes();

/// The short name of \p type, or an empty string for a type outside 0..10.
std::string GetTeacherShortName(int type);

/// The type number whose class is \p teacher's run-time class, or -1.
int FindTeacherType(const CTeacher &teacher);


/// A new teacher of \p type's class (default constructed), or null for a
/// type outside 0..10 or one this build cannot create.
std::unique_ptr<CTeacher> CreateTeacherOfType(int type);
