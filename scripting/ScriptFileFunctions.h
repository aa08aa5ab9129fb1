//===- ScriptFileFunctions.h - Folders, number text, separators, passwords -*- C++ -*-===//
//
// Script API functions that run on the script thread without posting a
// command: folders and files, the running script's folder, numbers from
// text, a random number, the CSV separators of every import and export, and
// the passwords that net files, lesson files and (by default) every
// encrypted file are written with. Each gives false, 0 or an empty text for
// a bad argument or a failing call; none raises a script exception.
//
// The passwords are set from the script thread without a lock (the GUI
// thread saves no file for itself while a script runs); the current lesson
// is taken under the lesson editor's lock. Passwords are never logged.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>
#include <string>

/// "bool MakeDir(const string &in dirName)": creates one folder (its parent
/// must exist); true when it was created or is a folder already.
bool ScriptMakeDir(const std::string &dirName);
/// "bool RemoveDir(const string &in dirName)": removes an empty folder.
bool ScriptRemoveDir(const std::string &dirName);
/// "bool DeleteFile(const string &in fileName)": deletes a file (not a
/// folder, a FIFO, a device or a socket).
bool ScriptDeleteFile(const std::string &fileName);
/// "void GetWorkDir(string &out workDir)": the folder of the calling host's
/// current script, before its last '/' ("" when it has none or no host
/// calls).
void ScriptGetWorkDir(std::string &workDir);

/// "double StringToDouble(const string &in s)": the text-to-double rules of
/// strtod in the "C" locale, whatever the process locale is ('.' as decimal
/// point, leading white space skipped, conversion up to the first character
/// that does not fit, 0.0 when none does).
double ScriptStringToDouble(const std::string &s);
/// "double StringToDouble(const string &in s, const string &in decSep)": the
/// same with the first character of \p decSep as decimal point. An empty
/// \p decSep gives 0.0, and for a text that is not empty also a script
/// exception on the running script.
double ScriptStringToDoubleSep(const std::string &s, const std::string &decSep);
/// "int StringToInt(const string &in s)": the rules of atoi (white space,
/// sign, decimal digits up to the first other character; 0 when there are
/// none), saturated at the limits of a 32-bit int.
int32_t ScriptStringToInt(const std::string &s);
/// "double Random()": the next value in (0, 1) of the generator shared with
/// the teachers.
double ScriptRandom();

/// "void GetCsvFileSeparators(string& out listSep, string& out decSep)".
void ScriptGetCsvFileSeparators(std::string &listSep, std::string &decSep);
/// "bool SetCsvFileSeparators(string& in listSep, string& in decSep)": both
/// are stored when each is one character, they differ, the list separator is
/// not a blank and the decimal separator is "," or "."; otherwise false and
/// nothing changes.
bool ScriptSetCsvFileSeparators(const std::string &listSep, const std::string &decSep);

/// "bool SetNetFilePwd(string& in pwd)": a password of 1 to 31 bytes of
/// UTF-8 text (CEncryption::IsValidApiPassword) becomes the net file's, and
/// the net file is written encrypted. False (nothing changes) for another
/// length or without a document.
bool ScriptSetNetFilePwd(const std::string &pwd);
/// "void RemoveNetFilePwd()": the net file is written plain again.
void ScriptRemoveNetFilePwd();
/// "bool SetLessonFilePwd(string& in pwd)": the same for the current lesson.
bool ScriptSetLessonFilePwd(const std::string &pwd);
/// "void RemoveLessonFilePwd()".
void ScriptRemoveLessonFilePwd();
/// "bool SetDefaultPwd(string& in pwd)": the default password of the
/// process-wide key holder (CEncryption); 1 to 31 bytes as above.
bool ScriptSetDefaultPwd(const std::string &pwd);
/// "void RemoveDefaultFilePwd()".
void ScriptRemoveDefaultFilePwd();

/// The part of the script API that binds the functions above.
void RegisterScriptFileFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
