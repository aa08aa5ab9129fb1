//===- ExportPathChooser.h - The save dialog of the viewers' exports -*- C++ -*-===//
//
// Both error viewers export their curves as CSV files through the same save
// dialog: "Export Graph...", "Kelvanor CSV (*.csv)", starting at the last
// export path, or in the working folder when there is none. A failed export
// shows its error box and keeps the last path.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DataExchange.h"
#include "platform/UiService.h"

#include <functional>
#include <optional>
#include <string>

/// The caption of the export error boxes.
inline constexpr char kCsvErrorCaption[] = "Error on generating csv file";

/// The save dialog's options for an export starting at \p lastPath (empty:
/// none yet, the dialog opens in \p workingFolder).
SFileDialogOptions ExportDialogOptions(const std::string &lastPath,
                                       const std::string &workingFolder);

/// The text of a failed export's box: \p errorText, then the file's
/// \p path and, when known, the \p failure's reason.
std::string ExportFailureText(const std::string &errorText, const std::string &path,
                              const std::string &failure);

/// Runs one export through the user-interaction port: asks for the path,
/// runs \p exportTo on it and, on success, stores it in \p lastPath; on
/// failure (\p exportTo fills in why) shows ExportFailureText with
/// \p errorText / "Error on generating csv file" (error icon) and
/// \p lastPath stays. \returns whether a file was written.
bool RunExportDialog(std::string &lastPath, const std::string &workingFolder,
                     const std::function<bool(const std::string &, std::string &)> &exportTo,
                     const std::string &errorText);

/// The viewers' "Update rate:" field: whole milliseconds, 0..60000.
inline SFieldRule UpdateRateRule() { return SFieldRule::Range(EFieldType::Int, 0, 60000); }

/// Reads an update rate in milliseconds from \p text by UpdateRateRule;
/// nothing when the field check refuses it.
std::optional<int> ParseUpdateRate(const std::string &text);
