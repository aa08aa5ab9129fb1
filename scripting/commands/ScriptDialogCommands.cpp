//===- ScriptDialogCommands.cpp - Boxes and dialogs a script shows --------===//

#include "scripting/commands/ScriptDialogCommands.h"

#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "scripting/ScriptEngine.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"

#include <optional>

using namespace AngelScript;

namespace {

// Lets a script show message boxes, ask for a number or text and choose files, by splitting each
// command between two threads. The script function puts its arguments into the engine's slots,
// posts the command code and waits; the row under the same code runs on the GUI thread, shows the
// dialog and stores the answer in result slots, which the script function then reads. The halves
// share nothing but the code and the slot numbers, counted separately for each type, so both sides
// must change together. Int result 0 holds the button in each command that returns an answer.
constexpr int kMessageBox = ScriptApiCode("void MessageBox(const string &in message)");
constexpr int kMessageBoxTyped =
    ScriptApiCode("EDlgRet MessageBox(const string &in message, EMsgBoxType type)");
constexpr int kInputDouble = ScriptApiCode(
    "EDlgRet UserInput(const string &in explanation, double &in initValue, double &out userValue)");
constexpr int kInputInt = ScriptApiCode(
    "EDlgRet UserInput(const string &in explanation, int &in initValue, int &out userValue)");
constexpr int kInputString =
    ScriptApiCode("EDlgRet UserInput(const string &in explanation, const string &in initValue, "
                  "string &out userValue)");
constexpr int kFileOpen =
    ScriptApiCode("EDlgRet FileOpenDlg(const string &in title, const string &in extension, const "
                  "string &in fileNameInit, string &out fileName)");
constexpr int kFileSave =
    ScriptApiCode("EDlgRet FileSaveDlg(const string &in title, const string &in extension, const "
                  "string &in fileNameInit, string &out fileName)");

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

void ScriptMessageBox(const std::string &message) { PostScriptCommand(kMessageBox, message); }

int ScriptMessageBoxTyped(const std::string &message, uint32_t type) {
  // The message becomes string argument 0 and the type uint argument 0, the slots that
  // ShowMessageBoxTyped reads.
  CScriptEngine *host = PostScriptCommand(kMessageBoxTyped, message, type);
  // A null host has no result slot to read. The answer is then chosen for the same style that the
  // box would have had, so a type out of range counts as MB_OK here too.
  return host ? IntResult(*host) : GetNoWindowAnswer(ScriptMessageBoxStyle(type));
}

int ScriptUserInputDouble(const std::string &explanation, const double &initValue,
                          double &userValue) {
  // Set before the post, so that the early return and every answer other than IDOK leave the
  // initial value in the script's variable.
  userValue = initValue;
  CScriptEngine *host = PostScriptCommand(kInputDouble, explanation, initValue);
  // Without a host nothing was answered, which the script sees as Cancel.
  if (!host)
    return IDCANCEL;
  const int answer = IntResult(*host);
  if (answer == IDOK)
    userValue = DoubleResult(*host);
  return answer;
}

int ScriptUserInputInt(const std::string &explanation, const int32_t &initValue,
                       int32_t &userValue) {
  userValue = initValue;
  CScriptEngine *host = PostScriptCommand(kInputInt, explanation, initValue);
  if (!host)
    return IDCANCEL;
  const int answer = IntResult(*host);
  // Int slot 0 already holds the button, so the number entered travels in int slot 1. The double
  // and string forms have a result slot of their own type and need no second index.
  if (answer == IDOK)
    userValue = IntResult(*host, 1);
  return answer;
}

int ScriptUserInputString(const std::string &explanation, const std::string &initValue,
                          std::string &userValue) {
  userValue = initValue;
  CScriptEngine *host = PostScriptCommand(kInputString, explanation, initValue);
  if (!host)
    return IDCANCEL;
  const int answer = IntResult(*host);
  if (answer == IDOK)
    userValue = StringResult(*host);
  return answer;
}

// The shared half of both file dialogs; only the code differs. The three strings take string
// arguments 0 to 2 in this order, and FileDialog reads them by these numbers. The chosen path
// comes back as the string result and is copied for IDOK alone, because the row stores none on
// Cancel.
int PostFileDialog(int code, const std::string &title, const std::string &extension,
                   const std::string &fileNameInit, std::string &fileName) {
  CScriptEngine *host = PostScriptCommand(code, title, extension, fileNameInit);
  if (!host)
    return IDCANCEL;
  const int answer = IntResult(*host);
  if (answer == IDOK)
    fileName = StringResult(*host);
  return answer;
}

int ScriptFileOpenDlg(const std::string &title, const std::string &extension,
                      const std::string &fileNameInit, std::string &fileName) {
  return PostFileDialog(kFileOpen, title, extension, fileNameInit, fileName);
}

int ScriptFileSaveDlg(const std::string &title, const std::string &extension,
                      const std::string &fileNameInit, std::string &fileName) {
  return PostFileDialog(kFileSave, title, extension, fileNameInit, fileName);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

void ShowMessageBox(CScriptCommandDispatcher &d) {
  d.Doc().ShowMessage(d.StringArg(0), kScriptMessageCaption, MB_OK);
}

void ShowMessageBoxTyped(CScriptCommandDispatcher &d) {
  // The raw type is mapped to a style here, on the GUI side, with the function that also serves
  // the answer without a host.
  const int answer = d.Doc().ShowMessage(d.StringArg(0), kScriptMessageCaption,
                                         ScriptMessageBoxStyle(d.UIntArg(0)));
  d.SetIntResult(0, answer);
}

/// \p explanation, or \p fallback when it is empty.
std::string Explanation(const std::string &explanation, const char *fallback) {
  return explanation.empty() ? std::string(fallback) : explanation;
}

/// Whether nobody watches the run (see CScriptCommandDispatcher::PassOver):
/// the input \p explanation is then cancelled without being shown.
bool InputPassedOver(CScriptCommandDispatcher &d, const std::string &explanation) {
  // The text names the input in quotes together with the answer given for it. When PassOver
  // returns false, nothing has been stored and the caller must show the dialog.
  if (!d.PassOver("the input \"" + explanation + "\"", "Cancel"))
    return false;
  // Only the button is stored here. The caller stores the value, since its slot depends on the
  // type.
  d.SetIntResult(0, IDCANCEL);
  return true;
}

void InputDouble(CScriptCommandDispatcher &d) {
  // The value serves as both input and output: it starts as the initial value and the dialog
  // changes it in place.
  double value = d.DoubleArg(0);
  const std::string explanation = Explanation(d.StringArg(0), kDefaultDoubleExplanation);
  if (InputPassedOver(d, explanation)) {
    // The unchanged initial value is stored even though the answer is Cancel, so the result slot
    // holds this command's value and not an earlier one.
    d.SetDoubleResult(value);
    return;
  }
  const int answer = d.CommandWindows().InputDouble(explanation, value);
  d.SetIntResult(0, answer);
  d.SetDoubleResult(value);
}

void InputInt(CScriptCommandDispatcher &d) {
  int32_t value = d.IntArg(0);
  const std::string explanation = Explanation(d.StringArg(0), kDefaultIntExplanation);
  if (InputPassedOver(d, explanation)) {
    d.SetIntResult(1, value);
    return;
  }
  const int answer = d.CommandWindows().InputInt(explanation, value);
  // Slot 0 is the button and slot 1 the number, matching what ScriptUserInputInt reads.
  d.SetIntResult(0, answer);
  d.SetIntResult(1, value);
}

void InputString(CScriptCommandDispatcher &d) {
  // String argument 0 is the explanation and 1 the initial text, because both are strings and are
  // numbered in the order posted.
  std::string value = d.StringArg(1);
  const std::string explanation = Explanation(d.StringArg(0), kDefaultStringExplanation);
  if (InputPassedOver(d, explanation)) {
    d.SetStringResult(value);
    return;
  }
  const int answer = d.CommandWindows().InputString(explanation, value);
  d.SetIntResult(0, answer);
  d.SetStringResult(value);
}

void FileDialog(CScriptCommandDispatcher &d, bool save) {
  const SFileDialogOptions options = ScriptFileDialogOptions(
      d.StringArg(0), d.StringArg(1), d.StringArg(2), d.Engine().GetCurrentScript(), save);
  IUiService &ui = GetUiService();
  const std::optional<std::string> chosen =
      save ? ui.ChooseSaveFile(options) : ui.ChooseOpenFile(options);
  // An empty optional means that no file was chosen. The string slot is then left alone, which is
  // harmless because PostFileDialog reads it only for IDOK.
  if (chosen)
    d.SetStringResult(*chosen);
  d.SetIntResult(0, chosen ? IDOK : IDCANCEL);
}

// The table takes functions with the dispatcher as their only parameter, so these two wrappers fix
// the save flag.
void FileOpen(CScriptCommandDispatcher &d) { FileDialog(d, false); }
void FileSave(CScriptCommandDispatcher &d) { FileDialog(d, true); }

} // namespace

// The comparison relies on the button sets being numbered from MB_OK (0) to MB_RETRYCANCEL (5):
// type 4 stays 4, while 6 or a larger number becomes MB_OK.
unsigned ScriptMessageBoxStyle(uint32_t type) { return type <= MB_RETRYCANCEL ? type : MB_OK; }

SFileDialogOptions ScriptFileDialogOptions(const std::string &title, const std::string &extension,
                                           const std::string &fileNameInit,
                                           const std::string &scriptPath, bool save) {
  // The extension is expected without its dot, which is added below: "txt" gives the pattern
  // "*.txt", and an empty one gives "*.*".
  const std::string ext = extension.empty() ? std::string("*") : extension;
  SFileDialogOptions options;
  options.title = title;
  options.filters = {{"(*." + ext + ")", "*." + ext}};
  // A "*" is a pattern and no real extension, so it must not be appended to a name the user types.
  options.defaultExtension = ext == "*" ? std::string() : ext;
  options.mustExist = !save;
  options.promptOverwrite = true;
  const size_t slash = fileNameInit.find_last_of('/');
  if (slash == std::string::npos) {
    options.initialFolder = GetPathFolder(scriptPath);
    options.initialName = fileNameInit;
    return options;
  }
  // "/data/a.txt" starts in "/data" with the name "a.txt". For "/a.txt" the slash is at 0 and the
  // part before it would be empty, hence the explicit root. A trailing slash, as in "data/",
  // leaves the name empty.
  options.initialFolder = slash == 0 ? std::string("/") : fileNameInit.substr(0, slash);
  options.initialName = fileNameInit.substr(slash + 1);
  return options;
}

void RegisterScriptDialogFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Registration runs in stages, and this family has functions only, so the other stages add
  // nothing.
  if (stage != EScriptApiStage::functions)
    return;
  registrar.BindApiFunction(kMessageBox, asFUNCTION(ScriptMessageBox));
  registrar.BindApiFunction(kMessageBoxTyped, asFUNCTION(ScriptMessageBoxTyped));
  registrar.BindApiFunction(kInputDouble, asFUNCTION(ScriptUserInputDouble));
  registrar.BindApiFunction(kInputInt, asFUNCTION(ScriptUserInputInt));
  registrar.BindApiFunction(kInputString, asFUNCTION(ScriptUserInputString));
  registrar.BindApiFunction(kFileOpen, asFUNCTION(ScriptFileOpenDlg));
  registrar.BindApiFunction(kFileSave, asFUNCTION(ScriptFileSaveDlg));
}

void AddScriptDialogCommands(CScriptCommandTable &table) {
  // Each code bound above needs its row here, as the code is the only link between the two halves.
  table.Add(kMessageBox, ShowMessageBox);
  table.Add(kMessageBoxTyped, ShowMessageBoxTyped);
  table.Add(kInputDouble, InputDouble);
  table.Add(kInputInt, InputInt);
  table.Add(kInputString, InputString);
  table.Add(kFileOpen, FileOpen);
  table.Add(kFileSave, FileSave);
}
