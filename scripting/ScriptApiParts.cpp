//===- ScriptApiParts.cpp - The program's parts of the script API ---------===//
//
// Each part of the script API (ScriptRegistrar.h) that the program registers,
// in registration order. A part that registers script types is listed before
// the parts whose declarations use them.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptFile.h"
#include "scripting/ScriptFileFunctions.h"
#include "scripting/ScriptLesson.h"
#include "scripting/ScriptLessonQueries.h"
#include "scripting/ScriptNetQueries.h"
#include "scripting/ScriptNetSettings.h"
#include "scripting/ScriptRegistrar.h"
#include "scripting/ScriptSerialPort.h"
#include "scripting/ScriptStructureTypes.h"
#include "scripting/ScriptWaitFunctions.h"
#include "scripting/commands/ScriptControlCommands.h"
#include "scripting/commands/ScriptDialogCommands.h"
#include "scripting/commands/ScriptEditCommands.h"
#include "scripting/commands/ScriptLessonCommands.h"
#include "scripting/commands/ScriptNetFileCommands.h"
#include "scripting/commands/ScriptRunControlCommands.h"
#include "scripting/commands/ScriptSelectCommands.h"
#include "scripting/commands/ScriptTeacherCommands.h"
#include "scripting/commands/ScriptWindowCommands.h"

#include <array>

namespace {

constexpr std::array<ScriptApiPart, 19> kParts = {
    RegisterScriptFileType,
    RegisterScriptSerialPort,
    RegisterScriptNeuronArrayDefinition,
    RegisterScriptLesson,
    RegisterScriptLayerTypes,
    RegisterScriptFileFunctions,
    RegisterScriptLessonQueries,
    RegisterScriptNetQueries,
    RegisterScriptNetSettings,
    RegisterScriptWaitFunctions,
    // The command families (scripting/commands/ScriptCommandFamilies.cpp).
    RegisterScriptWindowFunctions,
    RegisterScriptDialogFunctions,
    RegisterScriptControlFunctions,
    RegisterScriptTeacherFunctions,
    RegisterScriptLessonFunctions,
    RegisterScriptNetFileFunctions,
    RegisterScriptSelectFunctions,
    RegisterScriptEditFunctions,
    RegisterScriptRunControlFunctions,
};

} // namespace

std::span<const ScriptApiPart> GetScriptApiParts() { return kParts; }
