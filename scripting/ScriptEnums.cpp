//===- ScriptEnums.cpp - The script API's enumerations --------------------===//

#include "scripting/ScriptEnums.h"

#include "core/Constants.h"
#include "platform/UiService.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptRegistrar.h"
#include "training/NetErrorFunction.h"
#include "training/Teacher.h"

#include <array>
#include <string>

using namespace AngelScript;

namespace {

// The numbers are literals here, not taken from a C++ enumeration: code that receives one of these
// settings from a script has to use the same ones, and renumbering an entry changes what existing
// scripts ask for.
constexpr SScriptEnumValue kViewSetting[] = {
    {"UPDATE_TEACH", 0}, {"UPDATE_THINK", 1}, {"SHOW_LINKS", 2}, {"SHOW_ACT_SPIKES", 3},
    {"SHOW_FIRE", 4},    {"SHOW_GRID", 5},    {"BLACK_BG", 6},   {"SHOW_WINNER", 7},
};
constexpr SScriptEnumValue kTeachSetting[] = {
    {"LEARNRATE", 0},    {"TARGET_ERR", 1},     {"LESSON_REPS", 2},
    {"PATTERN_REPS", 3}, {"PATTERN_SELECT", 4},
};
// These values come from the C++ constants themselves, so a changed constant reaches scripts
// without an edit here. The order of the entries is still kept by hand, because RegisterEnum
// registers them as listed.
constexpr SScriptEnumValue kPatternSelect[] = {
    {"ORDERED", ORDERED}, {"RAND_SELECT", RAND_SELECT}, {"RAND_ORDER", RAND_ORDER}};
constexpr SScriptEnumValue kRecType[] = {{"RT_ACT", 0}, {"RT_OUT", 1}};
// Alphabetical order of the names.
constexpr SScriptEnumValue kMsgBoxType[] = {
    {"MB_ABORTRETRYIGNORE", int(MB_ABORTRETRYIGNORE)},
    {"MB_OK", int(MB_OK)},
    {"MB_OKCANCEL", int(MB_OKCANCEL)},
    {"MB_RETRYCANCEL", int(MB_RETRYCANCEL)},
    {"MB_YESNO", int(MB_YESNO)},
    {"MB_YESNOCANCEL", int(MB_YESNOCANCEL)},
};
// Alphabetical order of the names.
constexpr SScriptEnumValue kDlgRet[] = {
    {"IDABORT", IDABORT}, {"IDCANCEL", IDCANCEL}, {"IDIGNORE", IDIGNORE}, {"IDNO", IDNO},
    {"IDOK", IDOK},       {"IDRETRY", IDRETRY},   {"IDYES", IDYES},
};
constexpr SScriptEnumValue kTeachResult[] = {
    {"TR_OK", TR_OK},
    {"TR_TARGET_NET_ERROR_REACHED", TR_TARGET_NET_ERROR_REACHED},
    {"TR_MAX_NEURONS_ADDED", TR_MAX_NEURONS_ADDED},
    {"TR_TEACH_ABORTED", TR_TEACH_ABORTED},
};
constexpr SScriptEnumValue kInputFunc[] = {
    {"IF_SUM", IF_SUM}, {"IF_MUL", IF_MUL},   {"IF_MAX", IF_MAX},
    {"IF_AVG", IF_AVG}, {"IF_RAND", IF_RAND},
};
// A new activation function gets a name in scripts only through an entry here. Its place follows
// from its value, not from its kinship with other functions.
constexpr SScriptEnumValue kActFunc[] = {
    {"AF_LOGISTIC", AF_LOGISTIC},
    {"AF_IDENTICAL", AF_IDENTICAL},
    {"AF_IDENTICAL_0_1", AF_IDENTICAL_0_1},
    {"AF_TAN_H", AF_TAN_H},
    {"AF_BINARY", AF_BINARY},
    {"AF_MIN_EUCLID_DIST", AF_MIN_EUCLID_DIST},
    {"AF_IDENTICAL_M11", AF_IDENTICAL_M11},
    {"AF_RELU", AF_RELU},
    {"AF_SOFTPLUS", AF_SOFTPLUS},
    {"AF_BIN_DIFF", AF_BIN_DIFF},
    {"AF_SOFTMAX", AF_SOFTMAX},
    {"AF_SOFTSIGN", AF_SOFTSIGN},
    {"AF_ELU", AF_ELU},
    {"AF_GELU", AF_GELU},
};
constexpr SScriptEnumValue kOutputFireLevel[] = {{"OFL_1", OFL_1}, {"OFL_ACT", OFL_ACT}};
constexpr SScriptEnumValue kPattErrSummation[] = {
    {"PATT_SUM_SQUARED", PATT_SUM_SQUARED},
    {"PATT_SUM_BINARY_BY_THRESH", PATT_SUM_BINARY_BY_THRESH},
    {"PATT_SUM_USR", PATT_SUM_USR},
};
constexpr SScriptEnumValue kNetErrFunc[] = {
    {"NET_ERR_MEAN", NET_ERR_MEAN},
    {"NET_ERR_ROOT_MEAN", NET_ERR_ROOT_MEAN},
    {"NET_ERR_IDENTITY", NET_ERR_IDENTITY},
    {"NET_ERR_USR", NET_ERR_USR},
};
constexpr SScriptEnumValue kShotgunType[] = {{"SHOTGUN_PERCENTAGED", 0}, {"SHOTGUN_ABSOLUTE", 1}};
constexpr SScriptEnumValue kShotgunDistribution[] = {{"SHOTGUN_DISTRIBUTE_HOMOGENEOUS", 0},
                                                     {"SHOTGUN_DISTRIBUTE_GAUSS", 1}};
constexpr SScriptEnumValue kPatternViewerLesson[] = {{"TRAIN_LESSON", 0}, {"NET_ERR_LESSON", 1}};
constexpr SScriptEnumValue kRandomizeMethod[] = {{"RM_RANDOM", 0}, {"RM_GAUSS", 1}};
constexpr SScriptEnumValue kNetComparisonMethod[] = {
    {"NET_COMP_NET_ERR", 0},
    {"NET_COMP_DIFF_TRAIN_NET_ERR", 1},
    {"NET_COMP_MEAN_TRAIN_NET_ERR", 2},
    {"NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV", 3},
};
constexpr SScriptEnumValue kNeuronType[] = {
    {"NT_INPUT", NT_INPUT}, {"NT_HIDDEN", NT_HIDDEN}, {"NT_OUTPUT", NT_OUTPUT}};
constexpr SScriptEnumValue kNeuronLayerCreationMode[] = {{"NLCM_MANUAL", 0}, {"NLCM_AUTO", 1}};
constexpr SScriptEnumValue kMatrixConnectMode[] = {
    {"MCM_FULL", 0}, {"MCM_1_1", 1}, {"MCM_RAND", 2}, {"MCM_GROUPED", 3}};

// The order is the registration order and the size is part of the type. One entry too many does
// not compile, but raising the size without adding an entry leaves an element with an empty name
// and no values, which RegisterEnum would still hand to the engine. Each element only views its
// table above, so the tables need static storage.
constexpr std::array<SScriptEnum, 20> kEnums = {{
    {"EViewSetting", kViewSetting},
    {"ETeachSetting", kTeachSetting},
    {"EPatternSelect", kPatternSelect},
    {"ERecType", kRecType},
    {"EMsgBoxType", kMsgBoxType},
    {"EDlgRet", kDlgRet},
    {"ETeachResult", kTeachResult},
    {"EInputFunc", kInputFunc},
    {"EActFunc", kActFunc},
    {"EOutputFireLevel", kOutputFireLevel},
    {"EPattErrSummation", kPattErrSummation},
    {"ENetErrFunc", kNetErrFunc},
    {"EShotgunType", kShotgunType},
    {"EShotgunDistribution", kShotgunDistribution},
    {"EPatternViewerLesson", kPatternViewerLesson},
    {"ERandomizeMethod", kRandomizeMethod},
    {"ENetComparisonMethod", kNetComparisonMethod},
    {"ENeuronType", kNeuronType},
    {"ENeuronLayerCreationMode", kNeuronLayerCreationMode},
    {"EMatrixConnectMode", kMatrixConnectMode},
}};

/// The records follow the enumerations before this index.
constexpr size_t kEnumsBeforeRecords = 10;
// Index 9 has to be EOutputFireLevel, which makes index 10, EPattErrSummation, the first
// enumeration after the records. Inserting or removing an entry ahead of that point stops the
// build here until kEnumsBeforeRecords is adjusted.
static_assert(kEnums[kEnumsBeforeRecords - 1].name == "EOutputFireLevel");

// Registers the type first and then its constants, because the engine accepts a constant only for
// a known enumeration. If the type is refused, its constants are skipped; if a single constant is
// refused, the loop goes on with the next one.
void RegisterEnum(CScriptRegistrar &registrar, const SScriptEnum &scriptEnum) {
  asIScriptEngine &engine = registrar.GetEngine();
  // The engine takes C strings, and a string_view does not promise a terminating null, hence the
  // copies of both names.
  const std::string type(scriptEnum.name);
  if (!registrar.Check(engine.RegisterEnum(type.c_str()), type))
    return;
  for (const SScriptEnumValue &value : scriptEnum.values) {
    const std::string name(value.name);
    // The label passed to Check names the constant with its type, for example
    // "EInputFunc::IF_SUM".
    registrar.Check(engine.RegisterEnumValue(type.c_str(), name.c_str(), value.value),
                    type + "::" + name);
  }
}

} // namespace

// The span views a constant with static storage, so callers may keep it and the names in it for
// the life of the program.
std::span<const SScriptEnum> GetScriptApiEnums() { return kEnums; }

void RegisterScriptApiEnums(CScriptRegistrar &registrar) {
  for (size_t i = 0; i < kEnums.size(); ++i) {
    // Passes 0 to 9 register enumerations only; pass 10 registers the records first and then
    // EPattErrSummation. The test holds once, so the records are registered a single time.
    if (i == kEnumsBeforeRecords)
      RegisterScriptRecords(registrar);
    RegisterEnum(registrar, kEnums[i]);
  }
}
