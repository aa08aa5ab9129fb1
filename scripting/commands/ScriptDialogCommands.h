//===- ScriptDialogCommands.h - Boxes and dialogs a script shows -*- C++ -*-===//
//
// The script commands that ask the user: MessageBox (two forms), UserInput
// (double, int and string) and the file dialogs FileOpenDlg and FileSaveDlg;
// both halves, the posting script functions and the dispatcher's rows. The
// dialogs are modal on the GUI thread while the script waits. Message boxes
// and file dialogs go through the user-interaction port (IUiService), the
// input dialogs through the script command windows.
//
// An out-parameter of a script function takes the dialog's value only for
// IDOK. The script engine writes every out-parameter back, whatever the
// function did: on Cancel UserInput's userValue takes the initial value (so
// the usual call UserInput(text, value, value) keeps its value, and none is
// left undefined), a file dialog's fileName is empty.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/UiService.h"
#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

#include <string>

/// The caption of the script's message boxes.
inline constexpr const char *kScriptMessageCaption = "Script Message";
/// What the input dialogs show for an empty explanation.
inline constexpr const char *kDefaultDoubleExplanation =
    "The script requests input of a floating point value:";
inline constexpr const char *kDefaultIntExplanation =
    "The script requests input of an integer value:";
inline constexpr const char *kDefaultStringExplanation =
    "The script requests input of a string value:";

/// The part of the script API that binds this family's script functions.
void RegisterScriptDialogFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptDialogCommands(CScriptCommandTable &table);

/// The message box style of EMsgBoxType \p type: the button sets MB_OK ..
/// MB_RETRYCANCEL pass through; any other value shows OK.
unsigned ScriptMessageBoxStyle(uint32_t type);

/// The file dialog of FileOpenDlg (\p save false) or FileSaveDlg: titled
/// \p title, one filter "(*." + ext + ")" with the pattern "*." + ext, where
/// ext is \p extension or "*" when it is empty (also the default extension
/// unless "*"); asking before an existing file is replaced, the open form
/// accepting existing files only. It starts in the folder part of
/// \p fileNameInit (before its last '/') with the rest as file name; without
/// a folder part in the folder of \p scriptPath (the running script) with
/// \p fileNameInit as file name.
SFileDialogOptions ScriptFileDialogOptions(const std::string &title, const std::string &extension,
                                           const std::string &fileNameInit,
                                           const std::string &scriptPath, bool save);
