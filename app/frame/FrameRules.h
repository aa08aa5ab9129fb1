//===- FrameRules.h - The main window's rules without a window --*- C++ -*-===//
//
// What the main window's own commands decide, as plain functions: the texts
// of the WebLink server's notices (how they are shown is
// app/weblink/WebLinkNoticeReporter.h), the help context to help topic mapping, the rule
// that enables "Launch Script Debugger" and the debugger's argument vector.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/weblink/WebLinkTexts.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CHostAddress;

/// Caption of every WebLink notice box.
inline constexpr const char *kWebLinkErrorCaption = "WebLink Error";

// The host part of a notice box: WebLinkHostText (app/weblink/WebLinkTexts.h).
/// The box text of WebLink notice \p code about \p host; nullopt for the
/// codes that show nothing (1 received, 2 list done, 7 closed here).
std::optional<std::string> WebLinkNoticeText(int code, const CHostAddress &host);

/// Help context numbers: menu commands and dialogs.
inline constexpr unsigned kHelpContextCommand = 0x10000;
inline constexpr unsigned kHelpContextDialog = 0x20000;
/// The topic of a context number not in the map.
inline constexpr int kDefaultHelpTopic = 5000;
/// The help topic of context number \p context (0x10000 + command number or
/// 0x20000 + dialog number); kDefaultHelpTopic for one the map lacks.
int HelpTopicOfContext(unsigned context);
/// The text of the box that answers every help request: no help file ships
/// with the program.
std::string NoHelpInstalledText(int topic);

/// Name of the script debugger program beside the program.
inline constexpr const char *kScriptDebuggerProgram = "KelvanorScriptDebugger";
/// Whether "Launch Script Debugger" is enabled: the debugger's folder is
/// known and the debugger link is not connected.
bool CanLaunchScriptDebugger(const std::string &debuggerFolder, bool debuggerConnected);
/// The full path of the debugger program in \p debuggerFolder (no length
/// limit).
std::string ScriptDebuggerPath(const std::string &debuggerFolder);

/// The lesson editor's window as the main window drives it; empty functions
/// stand for a lesson editor that is not shown.
struct SLessonEditorWindow {
  std::function<bool()> isShown;
  std::function<bool()> isMinimised;
  std::function<void()> minimise;
  std::function<void()> restore;
};

/// Makes the lesson editor follow the main window: minimised with it, and
/// restored with it when it was the main window that minimised it.
class CLessonEditorFollower {
public:
  /// The main window was minimised.
  void OnFrameMinimised(const SLessonEditorWindow &editor);
  /// The main window was restored or maximised.
  void OnFrameRestored(const SLessonEditorWindow &editor);
  /// Whether the main window minimised the lesson editor and has not
  /// restored it yet.
  bool IsMinimisedByFrame() const { return m_minimisedByFrame; }
  /// The lesson editor was restored on its own: the main window's next
  /// restore leaves it alone.
  void Forget() { m_minimisedByFrame = false; }

private:
  bool m_minimisedByFrame = false;
};

/// How long the status bar shows why a command did not run (ms).
inline constexpr int kRefusalShownMs = 8000;
/// The status bar's text for command \p command (its menu text) refused in
/// the current state: \p reason when the command gave one, else the run or
/// script that blocks it, else that it does not apply to the current net and
/// selection.
std::string RefusalText(const std::string &command, const std::string &reason, bool teaching,
                        bool thinking, bool scriptRuns);

/// The question of "Reactivate All <Don't Show Again> Messages".
inline constexpr const char *kReactivateHintsQuestion =
    "Reset the state of all <Don't Show Again> messages to enabled?";

/// The pane that F6 (\p step 1) or Shift+F6 (-1) moves the focus to: the
/// next usable one after \p current (-1: none has the focus) in that
/// direction, around the end; -1 when none is usable.
int NextPaneIndex(const std::vector<bool> &usable, int current, int step);
