//===- LaunchSettings.cpp - Firing programs of a neuron set ---------------===//

#include "app/properties/LaunchSettings.h"

SFileDialogOptions LaunchBrowseOptions(const std::string &path,
                                       const std::string &documentsFolder) {
  SFileDialogOptions options;
  options.title = "Select Executable";
  // Programs here are known by their mode, not by an extension.
  options.filters = {{"Executable files", "*", true}, {"All Files", "*"}};
  options.mustExist = true;
  const size_t slash = path.find_last_of('/');
  options.initialFolder =
      !path.empty() && slash != std::string::npos ? path.substr(0, slash == 0 ? 1 : slash)
                                                  : documentsFolder;
  return options;
}
