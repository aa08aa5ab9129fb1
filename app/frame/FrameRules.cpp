//===- FrameRules.cpp - The main window's rules without a window ----------===//

#include "app/frame/FrameRules.h"

#include "core/HostAddress.h"
#include "weblink/WebLinkProtocol.h"

using namespace weblink;

#include <iostream>

std::optional<std::string> WebLinkNoticeText(int code, const CHostAddress &host) {
  const char *head = nullptr;
  switch (code) {
  case WL_NOTIFY_RECEIVED:
  case WL_NOTIFY_LIST_DONE:
    return std::nullopt;
  case WL_NOTIFY_TIMEOUT:
    head = "Communication Timeout!";
    break;
  case WL_NOTIFY_CONNECT_FAILED:
    head = "Unable to Connect to Service!";
    break;
  case WL_NOTIFY_LOST:
    head = "Lost Connection to service!";
    break;
  default:
    head = "Unknown Communication Error!";
    break;
  }
  return std::string(head) + "\r\n\r\n" + WebLinkHostText(host);
}

bool CNoticeGate::TryOpen(int kind) {
  bool &open = m_open[kind];
  if (open)
    return false;
  open = true;
  return true;
}

void CNoticeGate::Close(int kind) { m_open[kind] = false; }

bool CNoticeGate::IsOpen(int kind) const {
  auto it = m_open.find(kind);
  return it != m_open.end() && it->second;
}

void CNoticeGate::Log(const std::string &text) {
  constexpr size_t kKept = 100;
  if (m_log.size() == kKept)
    m_log.erase(m_log.begin());
  m_log.push_back(text);
  std::string line = text;
  for (char &c : line) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  std::cerr << kWebLinkErrorCaption << ": " << line << '\n';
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
  if (debuggerFolder.empty())
    return {};
  std::string path = debuggerFolder;
  if (path.back() != '/')
    path += '/';
  return path + kScriptDebuggerProgram;
}

namespace {
bool Holds(const std::function<bool()> &query) { return query && query(); }
} // namespace

void CLessonEditorFollower::OnFrameMinimised(const SLessonEditorWindow &editor) {
  if (!Holds(editor.isShown) || Holds(editor.isMinimised) || !editor.minimise)
    return;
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
  if (index < 0)
    index = step > 0 ? -1 : count;
  for (int tried = 0; tried < count; ++tried) {
    index = ((index + step) % count + count) % count;
    if (usable[size_t(index)])
      return index;
  }
  return -1;
}
