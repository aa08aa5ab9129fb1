//===- ScriptFileFunctions.cpp - Folders, number text, separators, passwords ===//
//
// A string a script hands over lies on the script engine's stack, at 4-byte
// alignment: it is copied before it goes on to the core.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptFileFunctions.h"

#include "core/Encryption.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/File.h"
#include "scripting/ScriptEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

using namespace AngelScript;

namespace {

/// The script exception of StringToDouble with an empty separator.
constexpr const char *kNoDecimalSeparatorText =
    "Invalid argument: StringToDouble was given an empty decimal separator";

/// Sets or removes the current lesson's password; false without a document.
bool SetLessonPassword(const std::string &pwd, bool encrypted) {
  // The document is that of the calling script's host; without one the function gives false before
  // any lesson is looked for.
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  if (!document)
    return false;
  CLessonEditor &editor = document->LessonEditor();
  // The guard is held until the function returns, so code that takes the same lock cannot change
  // the current lesson between the lookup and the two setters.
  std::lock_guard guard(editor.GetLock());
  CLesson *lesson = editor.GetCurrentLesson();
  if (!lesson)
    return false;
  // Password and flag change as a pair: the callers pass either a checked password with true or an
  // empty text with false.
  lesson->SetPassword(pwd);
  lesson->SetEncrypted(encrypted);
  return true;
}

/// White space as the "C" locale's isspace has it.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

//===----------------------------------------------------------------------===//
// Folders and files
//===----------------------------------------------------------------------===//

bool ScriptMakeDir(const std::string &dirName) {
  if (dirName.empty())
    return false;
  // The folder is created without asking first whether it exists, so one that another process
  // makes at the same moment still counts as success. The process umask narrows the mode 0777.
  if (::mkdir(dirName.c_str(), 0777) == 0)
    return true;
  struct stat info;
  // EEXIST is also reported when a plain file has that name, so stat decides: an existing folder,
  // or a link to one, gives true and a file gives false. errno is tested first because stat may
  // overwrite it.
  return errno == EEXIST && ::stat(dirName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ScriptRemoveDir(const std::string &dirName) {
  return !dirName.empty() && ::rmdir(dirName.c_str()) == 0;
}

bool ScriptDeleteFile(const std::string &fileName) {
  // The test for special files has to come before unlink, which removes the node of a FIFO or
  // device as readily as a regular file.
  return !fileName.empty() && !IsSpecialFile(fileName) && ::unlink(fileName.c_str()) == 0;
}

void ScriptGetWorkDir(std::string &workDir) {
  CScriptEngine *host = CScriptEngine::GetCallingHost();
  // The output is assigned on both paths, so a text the caller passed in never survives the call.
  workDir = host ? GetPathFolder(host->GetCurrentScript()) : std::string();
}

//===----------------------------------------------------------------------===//
// Numbers from text
//===----------------------------------------------------------------------===//

double ScriptStringToDouble(const std::string &s) {
  double value = 0.0;
  // The result of ParseNumber is not looked at: the preset 0.0 is what the script gets if value is
  // left untouched.
  ParseNumber(std::string(s), value, '.');
  return value;
}

double ScriptStringToDoubleSep(const std::string &s, const std::string &decSep) {
  // This must precede decSep[0], which for an empty text is a NUL character and would be taken as
  // the decimal point. SetException only marks the running context and returns, so 0.0 is still
  // handed back; with no active context there is just the 0.0.
  if (decSep.empty()) {
    // There is no separator to look for in a text: a script error.
    if (!s.empty())
      if (asIScriptContext *context = asGetActiveContext())
        context->SetException(kNoDecimalSeparatorText);
    return 0.0;
  }
  double value = 0.0;
  // Characters of decSep after the first are ignored: ",;" works like ",".
  ParseNumber(std::string(s), value, decSep[0]);
  return value;
}

int32_t ScriptStringToInt(const std::string &s) {
  // The limits are held in 64 bits because the magnitude of the smallest int, 2147483648, does not
  // fit in 32.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  size_t i = 0;
  while (i < s.size() && IsCSpace(s[i]))
    ++i;
  bool negative = false;
  // At most one sign is consumed: in "--5" the second '-' is no digit, so the digit loop ends at
  // once and the result is 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    negative = s[i++] == '-';
  int64_t magnitude = 0;
  // Capping after each digit keeps the next step within 64 bits however long the text is: at most
  // 2147483648 * 10 + 9. The cap is one above the largest int so that "-2147483648" is reached
  // exactly.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    magnitude = std::min<int64_t>(magnitude * 10 + (s[i] - '0'), kMax + 1);
  // For "99999999999" the magnitude stops at 2147483648: with a minus sign that is the smallest
  // int, without one it is cut to 2147483647 below.
  if (negative)
    return int32_t(std::max(-magnitude, kMin));
  return int32_t(std::min(magnitude, kMax));
}

double ScriptRandom() { return UniformRandom(); }

//===----------------------------------------------------------------------===//
// CSV separators
//===----------------------------------------------------------------------===//

void ScriptGetCsvFileSeparators(std::string &listSep, std::string &decSep) {
  listSep = GetCsvListSeparator();
  decSep = GetCsvDecimalSeparator();
}

bool ScriptSetCsvFileSeparators(const std::string &listSep, const std::string &decSep) {
  // Both separators go over in one call because they are judged as a pair. Set singly, decimal
  // separator first, a change from "," and "." to ";" and "," would pass through two equal
  // separators.
  return SetCsvSeparators(std::string(listSep), std::string(decSep));
}

//===----------------------------------------------------------------------===//
// Passwords
//===----------------------------------------------------------------------===//

bool ScriptSetNetFilePwd(const std::string &pwd) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // Both checks come before the first assignment, so a refused password leaves the document's old
  // password and flag in place.
  if (!document || !CEncryption::IsValidApiPassword(pwd))
    return false;
  document->m_filePassword = pwd;
  document->m_fileEncrypted = true;
  return true;
}

void ScriptRemoveNetFilePwd() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  if (!document)
    return;
  // The password is cleared along with the flag, so the old one does not stay in the document.
  document->m_filePassword.clear();
  document->m_fileEncrypted = false;
}

bool ScriptSetLessonFilePwd(const std::string &pwd) {
  // The check runs first, so an invalid password never reaches the lesson; a valid one still gives
  // false without a document or a current lesson.
  return CEncryption::IsValidApiPassword(pwd) && SetLessonPassword(pwd, true);
}

// The result is dropped: without a document or a current lesson the call does nothing, and the
// script is not told.
void ScriptRemoveLessonFilePwd() { SetLessonPassword(std::string(), false); }

bool ScriptSetDefaultPwd(const std::string &pwd) {
  if (!CEncryption::IsValidApiPassword(pwd))
    return false;
  // This needs no document, unlike the net and lesson passwords, since the key holder is shared by
  // the whole process.
  CEncryption::GetInstance()->SetDefaultPassword(std::string(pwd));
  return true;
}

void ScriptRemoveDefaultFilePwd() { CEncryption::GetInstance()->RemoveDefaultPassword(); }

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void RegisterScriptFileFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // A call for another stage binds nothing.
  if (stage != EScriptApiStage::functions)
    return;
  // asFUNCTION erases the C++ signature, so the compiler cannot notice when a declaration below
  // and its function disagree; change both together.
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  bind(ScriptApiCode("bool MakeDir(const string &in dirName)"), asFUNCTION(ScriptMakeDir));
  bind(ScriptApiCode("bool RemoveDir(const string &in dirName)"), asFUNCTION(ScriptRemoveDir));
  bind(ScriptApiCode("bool DeleteFile(const string &in fileName)"), asFUNCTION(ScriptDeleteFile));
  bind(ScriptApiCode("void GetWorkDir(string &out workDir)"), asFUNCTION(ScriptGetWorkDir));
  bind(ScriptApiCode("double StringToDouble(const string &in s)"),
       asFUNCTION(ScriptStringToDouble));
  // The two script overloads have separate C++ names because asFUNCTION cannot choose between
  // overloaded functions.
  bind(ScriptApiCode("double StringToDouble(const string &in s, const string &in decSep)"),
       asFUNCTION(ScriptStringToDoubleSep));
  bind(ScriptApiCode("int StringToInt(const string &in s)"), asFUNCTION(ScriptStringToInt));
  bind(ScriptApiCode("double Random()"), asFUNCTION(ScriptRandom));
  bind(ScriptApiCode("void GetCsvFileSeparators(string& out listSep, string& out decSep)"),
       asFUNCTION(ScriptGetCsvFileSeparators));
  bind(ScriptApiCode("bool SetCsvFileSeparators(string& in listSep, string& in decSep)"),
       asFUNCTION(ScriptSetCsvFileSeparators));
  bind(ScriptApiCode("bool SetNetFilePwd(string& in pwd)"), asFUNCTION(ScriptSetNetFilePwd));
  bind(ScriptApiCode("void RemoveNetFilePwd()"), asFUNCTION(ScriptRemoveNetFilePwd));
  bind(ScriptApiCode("bool SetLessonFilePwd(string& in pwd)"), asFUNCTION(ScriptSetLessonFilePwd));
  bind(ScriptApiCode("void RemoveLessonFilePwd()"), asFUNCTION(ScriptRemoveLessonFilePwd));
  bind(ScriptApiCode("bool SetDefaultPwd(string& in pwd)"), asFUNCTION(ScriptSetDefaultPwd));
  bind(ScriptApiCode("void RemoveDefaultFilePwd()"), asFUNCTION(ScriptRemoveDefaultFilePwd));
}
