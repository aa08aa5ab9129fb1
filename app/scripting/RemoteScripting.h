//===- RemoteScripting.h - Remote scripting switch and folder ---*- C++ -*-===//
//
// The commands "Enable Remote Scripting" and "Remote Scripting Path..." and
// the start of remote scripting at start-up. The switch and the folder are
// the program's settings (g_remoteScriptingEnabled, GetRemoteScriptFolder);
// the remote script processor polls the folder while the switch is on. A
// folder the processor refuses (not this user's, or writable by others)
// leaves remote scripting off, and the user is told why. So is what keeps
// requests back while remote scripting is on (ShowRemoteRequestNotice).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CRemoteScriptProcessor;
class IUiService;
class QMainWindow;

/// Makes \p processor read the switch and the folder from the settings.
void ConnectRemoteScriptSettings(CRemoteScriptProcessor &processor);

/// Starts polling: an empty folder becomes \p scriptFolder first. A refused
/// folder switches remote scripting off and shows the reason through \p ui.
/// True when the polling thread runs.
bool StartRemoteScripting(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                          IUiService &ui);

/// "Enable Remote Scripting": switched off, the polling thread is stopped
/// (the command returns when it has ended); switched on, it is started
/// (StartRemoteScripting).
void ToggleRemoteScripting(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                           IUiService &ui);

/// "Remote Scripting Path...": a chooser for a file in the folder, which
/// proposes "scrstart.txt" in the present folder (or \p scriptFolder). The
/// chosen file's folder, or on Cancel the folder it started in, becomes the
/// folder. While remote scripting is on, a refused folder switches it off
/// and the user is told why.
void ChooseRemoteScriptingPath(CRemoteScriptProcessor &processor, const std::string &scriptFolder,
                               IUiService &ui);

/// Tells why remote script requests are kept back (\p text, from
/// WM_APP_REMOTE_REQUEST_NOTICE): in \p window's status bar and, when
/// \p boxed (somebody watches), in a box that holds nothing up. One such
/// box at a time: a newer notice takes the place of the text of an open one
/// and brings it before the other windows. An empty \p text (nothing keeps
/// requests back any more) closes the box and takes the last notice off the
/// status bar.
void ShowRemoteRequestNotice(QMainWindow &window, const std::string &text, bool boxed);
