//===- ScriptTeacherCommands.cpp - Choosing and setting the teacher -------===//

#include "scripting/commands/ScriptTeacherCommands.h"

#include "document/KelvanorDoc.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "training/Teacher.h"
#include "training/TeacherManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace AngelScript;

namespace {

// Lets scripts select a teacher and change the settings of the selected one. The three setting
// overloads post the same layout, with the setting in uint slot 0 and the value both as a whole
// number in uint slot 1 and as a real in double slot 0, so that a single row can serve them. That
// row hands both values to ApplyTeacherSetting, which uses the one that suits the setting and
// returns either nothing or the texts of a refusal, and then saves the teacher file.
constexpr int kSelectTeacher = ScriptApiCode("void SelectTeacher(const string &in teacherName)");
constexpr int kSettingDouble =
    ScriptApiCode("void TeacherSetting(ETeachSetting setting, double value)");
constexpr int kSettingUInt =
    ScriptApiCode("void TeacherSetting(ETeachSetting setting, uint value)");
constexpr int kSettingSelect =
    ScriptApiCode("void TeacherSetting(ETeachSetting setting, EPatternSelect patternSelectMethod)");

/// The largest repetition count a teacher keeps.
constexpr uint32_t kMaxRepetitions = uint32_t(std::numeric_limits<int32_t>::max());

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

void ScriptSelectTeacher(const std::string &name) { PostScriptCommand(kSelectTeacher, name); }

// The rounded value goes along so that a setting counted in whole numbers also works from a
// double: 3.7 lesson repetitions are stored as 3.
void ScriptTeacherSettingDouble(uint32_t setting, double value) {
  PostScriptCommand(kSettingDouble, setting, ScriptSettingUInt(value), value);
}

// Each 32-bit whole number has an exact double, so a learn rate given as the uint 1 arrives as
// 1.0.
void ScriptTeacherSettingUInt(uint32_t setting, uint32_t value) {
  PostScriptCommand(kSettingUInt, setting, value, double(value));
}

void ScriptTeacherSettingSelect(uint32_t setting, uint32_t method) {
  PostScriptCommand(kSettingSelect, setting, method, double(method));
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

void SelectTeacher(CScriptCommandDispatcher &d) {
  const std::string name = d.StringArg(0);
  // Selecting reads the teacher list again, which deletes the teachers: not
  // while one of them teaches.
  if (!CKelvanorDoc::IsTeaching() && d.Doc().TeacherManager().SelectTeacher(name))
    return;
  // A running teach run and a name that cannot be selected end in the same report.
  d.ReportError("Select teacher error: Unable to select teacher " + name + "!",
                "Unable to select teacher " + name + "!", "Error");
}

void TeacherSetting(CScriptCommandDispatcher &d) {
  CTeacherManager &manager = d.Doc().TeacherManager();
  CTeacher *teacher = manager.GetSelectedTeacher();
  const uint32_t setting = d.UIntArg(0);
  // The comparison relies on kTeachPatternSelect being the highest setting number; a new setting
  // placed after it would be refused here. A missing teacher gets the same texts as an unknown
  // setting.
  if (!teacher || setting > kTeachPatternSelect) {
    const SScriptErrorTexts texts = UnknownTeacherSettingTexts();
    d.ReportError(texts.script, texts.box, texts.caption);
    return;
  }
  if (auto refused = ApplyTeacherSetting(*teacher, setting, d.DoubleArg(0), d.UIntArg(1)))
    d.ReportError(refused->script, refused->box, refused->caption);
  // The file is written after a refusal too; the teacher then still holds its former value, since
  // ApplyTeacherSetting refuses before it assigns.
  manager.SaveTeacherFile();
}

} // namespace

uint32_t ScriptSettingUInt(double value) {
  // Written as a negated comparison so that NaN ends here too, along with zero and negative
  // values. Converting NaN or an out-of-range double to an integer is undefined in C++.
  if (!(value > 0.0))
    return 0;
  // Larger values, infinity included, stop at the maximum instead of reaching the conversion.
  if (value >= 4294967295.0)
    return std::numeric_limits<uint32_t>::max();
  // The fraction is cut off, not rounded: 2.9 gives 2, and 0.4 gives 0, which the repetition
  // settings then refuse.
  return uint32_t(std::trunc(value));
}

// Learn rate and target error read the real value, the other settings the whole one. An empty
// result means the value was stored; with texts returned, the teacher is unchanged.
std::optional<SScriptErrorTexts> ApplyTeacherSetting(CTeacher &teacher, uint32_t setting,
                                                     double real, uint32_t whole) {
  switch (setting) {
  case kTeachLearnRate:
    teacher.m_learnRate = real;
    return std::nullopt;
  case kTeachTargetError:
    if (!teacher.IsSupervised())
      return SScriptErrorTexts{
          "Error in setting target error: The active teacher is non-supervised!",
          "The active teacher is non-supervised!", "Error in setting target error"};
    teacher.m_targetNetError = real;
    return std::nullopt;
  case kTeachLessonReps:
    if (whole == 0)
      return SScriptErrorTexts{
          "Error in setting lesson repetitions: Lesson repetitions value must be > 0!",
          "Lesson repetitions value must be > 0!", "Error in setting lesson repetitions"};
    // The field is a signed 32-bit number, so 3000000000 is stored as 2147483647 and cannot turn
    // negative.
    teacher.m_lessonReps = int32_t(std::min(whole, kMaxRepetitions));
    return std::nullopt;
  case kTeachPatternReps:
    if (whole == 0)
      return SScriptErrorTexts{
          "Error in setting pattern repetitions: Pattern repetitions value must be > 0!",
          "Pattern repetitions value must be > 0!", "Error in setting pattern repetitions"};
    teacher.m_patternReps = int32_t(std::min(whole, kMaxRepetitions));
    return std::nullopt;
  case kTeachPatternSelect:
    // The test runs on the full 32-bit value, because narrowing to 8 bits first would turn 256
    // into 0.
    if (whole > RAND_ORDER)
      return SScriptErrorTexts{"Error in setting teacher pattern access method: Invalid value!",
                               "Invalid value for teacher pattern access methos!",
                               "Error in setting teacher pattern access method"};
    teacher.m_patternSelect = uint8_t(whole);
    return std::nullopt;
  default:
    // Covers callers that have not checked the setting number beforehand as TeacherSetting does.
    return UnknownTeacherSettingTexts();
  }
}

// One source for these texts keeps the row's own check and the default case above reporting alike.
SScriptErrorTexts UnknownTeacherSettingTexts() {
  return {"Error in setting teacher parameter: Unknown error!", "Unknown error!",
          "Error in setting teacher parameter"};
}

void RegisterScriptTeacherFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  registrar.BindApiFunction(kSelectTeacher, asFUNCTION(ScriptSelectTeacher));
  registrar.BindApiFunction(kSettingDouble, asFUNCTION(ScriptTeacherSettingDouble));
  registrar.BindApiFunction(kSettingUInt, asFUNCTION(ScriptTeacherSettingUInt));
  registrar.BindApiFunction(kSettingSelect, asFUNCTION(ScriptTeacherSettingSelect));
}

void AddScriptTeacherCommands(CScriptCommandTable &table) {
  table.Add(kSelectTeacher, SelectTeacher);
  // The three forms share one operation; each passes its value in both
  // slots.
  for (int code : {kSettingDouble, kSettingUInt, kSettingSelect})
    table.Add(code, TeacherSetting);
}
