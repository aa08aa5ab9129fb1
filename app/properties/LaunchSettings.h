//===- LaunchSettings.h - Firing programs of a neuron set -------*- C++ -*-===//
//
// The file chooser's settings for "Browse..." of "Executable When Firing...".
// What the dialog shows and writes is LaunchSettingsOf and
// ApplyLaunchSettings (StructureCommands.h). Plain functions, tested without
// a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <string>

/// The chooser of "Browse...": it starts in the folder of \p path when that
/// has one, else in \p documentsFolder. Programs on this system have no
/// extension: the first filter shows the files the user may run (by their
/// mode), the second every file.
SFileDialogOptions LaunchBrowseOptions(const std::string &path, const std::string &documentsFolder);
