//===- DebuggerConstants.h - The script debugger's fixed names --*- C++ -*-===//
//
// The names and texts the script debugger program is built with: its
// version (also the identity it sends to the main program), its folders and
// settings file, the main program it starts, the socket both programs meet
// at, and its profile in QSettings.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/DebuggerPipePath.h"

#include <string>

/// The program's version; the identity sent to the main program.
inline constexpr const char *g_versionText = "Kelvanor Script Debugger V03.00.00.00";
/// The build date the about box shows.
inline constexpr const char *g_buildDate = "Dec 15 2023";
/// The about box's version text: the version, CR LF, the date in parentheses.
std::string AboutVersionText();

/// The main program, looked for beside this program, else on PATH.
inline constexpr const char *g_kelvanorExeName = "Kelvanor";
/// The program's folder below the user's data folder.
inline constexpr const char *g_productFolderName = "KelvanorScriptDebugger";
/// The folder of the settings file below the data folder.
inline constexpr const char *g_configFolderName = "Config";
/// The settings file.
inline constexpr const char *g_settingsFileName = "Settings.cfg";

/// The host the main program runs on: empty for this computer.
inline constexpr const char *g_pipeHostDefault = "";
/// The socket's name, the same in both programs.
inline constexpr const char *g_pipeName = kDebuggerPipeName;

/// The QSettings profile: organisation and application name.
inline constexpr const char *g_profileCompany = "Local AppWizard-Generated Applications";
inline constexpr const char *g_profileApplication = "KelvanorScriptDebugger";
/// The number of recent files the profile keeps.
inline constexpr int g_recentFileCount = 8;
/// The profile value of the window look, and its default.
inline constexpr const char *g_applicationLookValue = "ApplicationLook";
inline constexpr int g_applicationLookDefault = 214;

/// Script documents: the file filter, the extension, the name of a new one.
inline constexpr const char *g_scriptFilter = "Kelvanor Script Files (*.as)";
inline constexpr const char *g_scriptExtension = "as";
inline constexpr const char *g_newScriptName = "Kelvanor Script";

/// "Display Line Numbers": whether the editors show line numbers; kept in the
/// settings file. GUI thread only.
extern bool g_showLineNumbers;
