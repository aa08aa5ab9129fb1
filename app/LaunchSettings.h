//===- LaunchSettings.h - Firing programs of a neuron set -------*- C++ -*-===//
//
// What "Executable When Firing..." shows: the launch state of the selected
// neurons (on, off or mixed), the program path and the argument, read from
// the neurons in selection order; and the file chooser's settings for
// "Browse...". Plain functions, tested without a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <string>
#include <vector>

class CNeuron;

/// What the dialog shows for \p neurons, visited in selection order: the
/// check box set or clear while all neurons agree (undetermined at the first
/// one that differs); path and argument of the first launching neuron; when
/// none launches, the last neuron's path and the argument of the last neuron
/// with a path. OK writes with ApplyLaunchSettings (StructureCommands.h).
SLaunchSettings ReadLaunchSettings(const std::vector<CNeuron *> &neurons);
/// The chooser of "Browse...": it starts in the folder of \p path when that
/// has one, else in \p documentsFolder. Programs on this system have no
/// extension, so the program filter matches any file.
SFileDialogOptions LaunchBrowseOptions(const std::string &path, const std::string &documentsFolder);
