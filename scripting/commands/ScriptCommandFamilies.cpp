//===- ScriptCommandFamilies.cpp - The program's script command families --===//
//
// Every family of script commands whose rows the dispatcher runs. A family
// listed here binds its posting script functions in GetScriptApiParts too.
//
//===----------------------------------------------------------------------===//

#include "scripting/commands/ScriptCommandTable.h"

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

constexpr std::array<ScriptCommandFamily, 9> kFamilies = {
    AddScriptWindowCommands,
    AddScriptDialogCommands,
    AddScriptControlCommands,
    AddScriptTeacherCommands,
    AddScriptLessonCommands,
    AddScriptNetFileCommands,
    AddScriptSelectCommands,
    AddScriptEditCommands,
    AddScriptRunControlCommands,
};

} // namespace

std::span<const ScriptCommandFamily> GetScriptCommandFamilies() { return kFamilies; }
