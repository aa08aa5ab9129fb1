//===- FrameRules.cpp - The main window's rules without a window ----------===//

#include "app/frame/FrameRules.h"

#include "platform/ProgramFolders.h"

// Turns state passed in as arguments into the main window's texts, help topics, enable decisions
// and focus moves, so no rule here needs a widget. Only the lesson editor follower carries
// changing state between calls: one flag, set on minimise and read on restore. It reaches the
// editor through callbacks, which are tested before use.
std::optional<std::string> WebLinkNoticeText(int code, const CHostAddress &host) {
  return CommunicationErrorText(code, host, "Lost Connection to service!");
}

int HelpTopicOfContext(unsigned context) {
  // Context numbers of the help file's topics; the rest open the overview.
  static const std::map<unsigned, int> topics = {
      {kHelpContextCommand + 32772, 30}, // New Neurons
      {kHelpContextDialog + 107, 60},    // dialog 107
      {kHelpContextDialog + 100, 2000},  // the about box
  };
  auto it = topics.find(context);
  return it == topics.end() ? kDefaultHelpTopic : it->second;
}

std::string NoHelpInstalledText(int topic) {
  return "No help file is installed with Kelvanor.\r\n\r\n(Help topic " + std::to_string(topic) + ")";
}

bool CanLaunchScriptDebugger(const std::string &debuggerFolder, bool debuggerConnected) {
  return !debuggerFolder.empty() && !debuggerConnected;
}

std::string ScriptDebuggerPath(const std::string &debuggerFolder) {
  return ProgramPathIn(debuggerFolder, kScriptDebuggerProgram);
}

namespace {
// An empty std::function throws when called, so an unset query counts as "no".
bool Holds(const std::function<bool()> &query) { return query && query(); }
} // namespace

void CLessonEditorFollower::OnFrameMinimised(const SLessonEditorWindow &editor) {
  if (!Holds(editor.isShown) || Holds(editor.isMinimised) || !editor.minimise)
    return;
  // Reached only for a shown editor that was not minimised yet; one the user minimised earlier
  // does not set the flag, so restoring the frame leaves it down.
  editor.minimise();
  m_minimisedByFrame = true;
}

void CLessonEditorFollower::OnFrameRestored(const SLessonEditorWindow &editor) {
  if (!m_minimisedByFrame || !Holds(editor.isShown))
    return;
  if (editor.restore)
    editor.restore();
  m_minimisedByFrame = false;
}

std::string RefusalText(const std::string &command, const std::string &reason, bool teaching,
                        bool thinking, bool scriptRuns) {
  // A reason from the command wins; otherwise teaching is tested before thinking, and thinking
  // before a script.
  std::string why = reason;
  if (why.empty()) {
    if (teaching)
      why = "a teach run is in progress";
    else if (thinking)
      why = "a think run is in progress";
    else if (scriptRuns)
      why = "a script is running";
    else
      why = "it does not apply to the current net and selection";
  }
  return "\"" + command + "\" cannot run now: " + why + ".";
}

int NextPaneIndex(const std::vector<bool> &usable, int current, int step) {
  const int count = int(usable.size());
  if (count == 0)
    return -1;
  int index = current;
  // Without focus, start just outside the range: with 4 panes, step 1 goes from -1 to 0 and step
  // -1 from 4 to 3.
  if (index < 0)
    index = step > 0 ? -1 : count;
  for (int tried = 0; tried < count; ++tried) {
    // Adding count keeps the index non-negative, as C++ % can yield a negative: from 0 with step
    // -1 and 4 panes, -1 becomes 3. With steps of 1 or -1 the current pane is tried last.
    index = ((index + step) % count + count) % count;
    if (usable[size_t(index)])
      return index;
  }
  return -1;
}
