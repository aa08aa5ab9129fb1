//===- LaunchSettings.cpp - Firing programs of a neuron set ---------------===//

#include "app/LaunchSettings.h"

#include "core/Neuron.h"

// Gathers the launch state that a set of neurons shares, and prepares the file chooser for picking
// a program. An empty set gives default settings.
SLaunchSettings ReadLaunchSettings(const std::vector<CNeuron *> &neurons) {
  SLaunchSettings settings;
  if (neurons.empty())
    return settings;
  const bool first = neurons.front()->m_launchOnFire;
  bool shown = false;
  for (const CNeuron *neuron : neurons) {
    // Runs before the comparison below, so with the states off, on the second neuron still
    // supplies its program although the loop ends there as mixed.
    if (neuron->m_launchOnFire && !shown) {
      settings.program = neuron->m_launchProgram;
      settings.arguments = neuron->m_launchArguments;
      shown = true;
    }
    if (neuron->m_launchOnFire != first) {
      settings.openOnFire.reset();
      return settings;
    }
    settings.openOnFire = first;
  }
  // Reached only when all neurons agree, so a false first means that none launches.
  if (!first) {
    // No neuron launches: the last path, the last argument beside a path.
    settings.program = neurons.back()->m_launchProgram;
    settings.arguments.clear();
    for (const CNeuron *neuron : neurons)
      if (!neuron->m_launchProgram.empty())
        settings.arguments = neuron->m_launchArguments;
  }
  return settings;
}

SFileDialogOptions LaunchBrowseOptions(const std::string &path,
                                       const std::string &documentsFolder) {
  SFileDialogOptions options;
  options.title = "Select Executable";
  options.filters = {{"Executable files (*.exe, *.bat, *.com)", "*"}, {"All Files (*.*)", "*"}};
  options.mustExist = true;
  const size_t slash = path.find_last_of('/');
  // "/opt/tool" starts in "/opt", "/tool" keeps the slash and starts in "/", and "tool" falls back
  // to the documents folder.
  options.initialFolder =
      !path.empty() && slash != std::string::npos ? path.substr(0, slash == 0 ? 1 : slash)
                                                  : documentsFolder;
  return options;
}
