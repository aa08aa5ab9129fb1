//===- LaunchProcess.h - Starting other programs ----------------*- C++ -*-===//
//
// Programs are started with posix_spawn and an argument vector, never through
// a shell, and nothing is cut to any length. The new process inherits the
// environment and the current folder, starts with the default signal
// handling and an empty signal mask, and gets none of this process's open
// descriptors beyond the standard three. Started processes are not waited
// for; ReapLaunchedPrograms collects the ones that have ended (every start
// calls it first), and no process is ever ended or signalled from here. A
// caller that wants a process's exit status starts it with SpawnOwnProgram
// and collects the status itself.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

/// The executable file \p program names: itself when it holds a '/', else the
/// first executable regular file of that name in the PATH folders; empty when
/// there is none. Empty PATH entries (the current folder) are skipped.
std::string FindExecutable(const std::string &program);

/// Starts \p file with the argument vector \p arguments (the first is the
/// name the program sees as its own). \p file is a path, or, when
/// \p searchPath, a name looked up in PATH. Returns the new process's id, or
/// -1 when it could not be started (also for a file or argument holding a
/// NUL character). The process is reaped by ReapLaunchedPrograms.
pid_t SpawnProgram(const std::string &file, const std::vector<std::string> &arguments,
                   bool searchPath = false);

/// Reaps started processes that have ended; returns how many are still
/// running.
size_t ReapLaunchedPrograms();

/// Starts \p file as SpawnProgram does, but leaves the new process to the
/// caller: ReapLaunchedPrograms does not touch it, so its exit status stays
/// for the caller to collect (see CChildProcess). Returns its id, or -1.
pid_t SpawnOwnProgram(const std::string &file, const std::vector<std::string> &arguments,
                      bool searchPath = false);

/// Hands the started process \p pid (of SpawnOwnProgram) to
/// ReapLaunchedPrograms: its owner no longer waits for it.
void AdoptLaunchedProgram(pid_t pid);

/// The argument vector that opens \p target with \p opener: the opener,
/// then the target ("./" put in front when the target starts with '-', so
/// that it cannot pass for an option).
std::vector<std::string> GetOpenArguments(const std::string &target,
                                          const std::string &opener = "xdg-open");

/// Hands a document path or an address to the desktop's opener (looked up in
/// PATH): the target is one argument, never read by a shell. Returns the
/// opener's process id, or -1 for an empty target, a target holding a NUL
/// character, or when the opener could not be started.
pid_t OpenWithDesktop(const std::string &target, const std::string &opener = "xdg-open");
