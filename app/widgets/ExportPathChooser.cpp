//===- ExportPathChooser.cpp - The save dialog of the viewers' exports ----===//

#include "app/widgets/ExportPathChooser.h"

#include "core/Utilities.h"


// Runs an export from choosing the file to reporting a failure, and also reads a typed update
// rate. The chosen path goes to the caller's export function, and becomes the next dialog's
// suggestion only if that succeeds.
SFileDialogOptions ExportDialogOptions(const std::string &lastPath,
                                       const std::string &workingFolder) {
  SFileDialogOptions options;
  options.title = "Export Graph...";
  options.filters = {{"Kelvanor CSV (*.csv)", "*.csv"}};
  options.defaultExtension = "csv";
  options.initialName = lastPath;
  options.initialFolder = lastPath.empty() ? workingFolder : GetPathFolder(lastPath);
  options.mustExist = false;
  options.promptOverwrite = true;
  return options;
}

// The reason is optional: without one the text ends at the path, with one a colon and the reason
// follow on a new line.
std::string ExportFailureText(const std::string &errorText, const std::string &path,
                              const std::string &failure) {
  std::string text = errorText + "\n\n" + path;
  if (!failure.empty())
    text += ":\n" + failure;
  return text;
}

bool RunExportDialog(std::string &lastPath, const std::string &workingFolder,
                     const std::function<bool(const std::string &, std::string &)> &exportTo,
                     const std::string &errorText) {
  IUiService &ui = GetUiService();
  const std::optional<std::string> path =
      ui.ChooseSaveFile(ExportDialogOptions(lastPath, workingFolder));
  // A cancelled choice returns false without a message, so the caller cannot tell it from a failed
  // export by the result.
  if (!path)
    return false;
  std::string failure;
  if (!exportTo(*path, failure)) {
    ui.MessageBox(ExportFailureText(errorText, *path, failure), kCsvErrorCaption,
                  MB_OK | MB_ICONERROR);
    return false;
  }
  lastPath = *path;
  return true;
}

// Shows no message itself; a refused text just gives an empty result.
std::optional<int> ParseUpdateRate(const std::string &text) {
  const SFieldResult field = CheckField(text, UpdateRateRule());
  if (!field.ok)
    return std::nullopt;
  return int(field.value);
}
