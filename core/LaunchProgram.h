//===- LaunchProgram.h - Starting programs named by a net -------*- C++ -*-===//
//
// A neuron may name a program (or a document) to open whenever it fires. This
// header starts such programs safely and keeps the consent rule for programs
// that a net file names.
//
// Starting: the program is started with posix_spawn and an argument vector
// (platform/LaunchProcess.h), never through a shell, and neither the program
// nor its arguments are cut to any length. A name that is not an executable file (a document, an address)
// is opened with "xdg-open". Started processes are reaped by the launcher; it
// never ends or signals a process.
//
// Consent: a net read from a file can name any program, so a neuron whose
// launch settings came from a file launches nothing until consent was given:
//   - in the program, the document asks the user once per loaded file whether
//     the net may start its programs and, on yes, calls
//     CNeuron::GrantLaunchConsent for the neurons of that net;
//   - the shared library and unattended scripts never ask; they launch such
//     programs only while the process-wide setting below is on (off by
//     default; the program and the library set it from their settings).
// Launch settings a user enters in this session are not from a file and need
// no consent.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/LaunchProcess.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

/// Splits an argument text into the argument vector a program receives, the
/// way a command line is split without a shell: arguments are separated by
/// blanks and tabs; a double quote starts or ends a quoted part in which
/// blanks are kept; a backslash before a double quote gives a literal double
/// quote (a backslash before anything else is kept as it stands). Nothing is
/// expanded or interpreted ($, *, ;, | and the like are plain characters).
/// "" gives an empty argument.
std::vector<std::string> SplitLaunchArguments(std::string_view text);

/// Starts \p program with the arguments in \p arguments (split by
/// SplitLaunchArguments), or opens it with "xdg-open" when it is not an
/// executable file: a name with a '/' must be an executable regular file, a
/// name without one is looked up in the folders of PATH; otherwise the name
/// (a document or an address) is handed to xdg-open as its only argument
/// (prefixed with "./" when it starts with '-', so that it cannot pass for
/// an option) and \p arguments are not used. The new process inherits the environment, starts with the default
/// signal handling and an empty signal mask, and is not waited for.
/// \returns true when the process was started; false for an empty program, a
/// program or argument holding a NUL character, or when spawning failed.
/// \p processId, when given, receives the new process's id (the launcher
/// still reaps it when the caller does not).
bool LaunchExternalProgram(const std::string &program, const std::string &arguments,
                           pid_t *processId = nullptr);

/// Sets the process-wide setting that lets programs named by a net loaded
/// from a file be launched without asking (off when the program loads).
void SetLoadedNetLaunchConsent(bool allowed);

/// Whether programs named by a loaded net may be launched without asking.
bool GetLoadedNetLaunchConsent();
