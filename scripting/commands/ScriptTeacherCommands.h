//===- ScriptTeacherCommands.h - Choosing and setting the teacher -*- C++ -*-===//
//
// The script commands SelectTeacher and the three forms of TeacherSetting:
// both halves, the posting script functions and the dispatcher's rows.
// SelectTeacher is refused while a teach run goes on (it reads the teacher
// list again, which would delete the running teacher). A
// setting refused for its value is reported (the script ends with the
// text; without a script a box shows it) and the teacher file is saved all
// the same; an unknown setting is reported and nothing is saved.
//
// Every TeacherSetting form passes its value both as a uint (uint slot 1)
// and as a double (double slot 0), so that the setting reads the value that
// was given whichever form the script called (LESSON_REPS with 2.0 sets 2).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

#include <cstdint>
#include <optional>
#include <string>

class CTeacher;

/// ETeachSetting of the script API.
enum EScriptTeachSetting : uint32_t {
  kTeachLearnRate = 0,
  kTeachTargetError = 1,
  kTeachLessonReps = 2,
  kTeachPatternReps = 3,
  kTeachPatternSelect = 4,
};

/// The three texts of a refused command: the script's abort text, and the
/// box text and caption shown without a script.
struct SScriptErrorTexts {
  std::string script;
  std::string box;
  std::string caption;
  bool operator==(const SScriptErrorTexts &) const = default;
};

/// The part of the script API that binds this family's script functions.
void RegisterScriptTeacherFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptTeacherCommands(CScriptCommandTable &table);

/// \p value as the uint form of a teacher setting: whole numbers toward
/// zero, 0 for negative values and NaN, 4294967295 at most.
uint32_t ScriptSettingUInt(double value);

/// Applies \p setting to \p teacher: \p real for the learn rate and the
/// target error, \p whole for the repetitions (at most 2147483647) and the
/// pattern selection. The texts of the refusal, or nothing when the value
/// was taken.
std::optional<SScriptErrorTexts> ApplyTeacherSetting(CTeacher &teacher, uint32_t setting,
                                                     double real, uint32_t whole);
/// The texts of a setting above PATTERN_SELECT.
SScriptErrorTexts UnknownTeacherSettingTexts();
