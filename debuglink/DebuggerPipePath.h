//===- DebuggerPipePath.h - Where the debugger link's socket lives -*- C++ -*-===//
//
// The main program and the script debugger program meet at one Unix domain
// socket. Both compute its path with these functions, so they agree:
//
//   folder: $XDG_RUNTIME_DIR when it names an absolute folder that belongs to
//           the user and that nobody else may write to, else
//           /tmp/kelvanor-<uid> (created with mode 0700 by the server)
//   path:   folder + "/" + name    (the name is normally kDebuggerPipeName)
//
// The server keeps a lock file beside the socket (path + ".lock"): whoever
// holds its lock owns the name. The lock is an open file description's
// (fcntl), so that another program can see it is held without taking it:
// the debugger program tells "refused because another debugger program is
// connected" from "no main program".
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The name of the debugger link's socket, the same in both programs.
inline constexpr const char *kDebuggerPipeName = "KelvanorScriptDebugger";

/// The folder of the debugger link's socket (see the file comment). Looks
/// only; creates nothing.
std::string GetDebuggerPipeFolder();

/// The path of the socket called \p name in GetDebuggerPipeFolder().
std::string GetDebuggerPipePath(const std::string &name);

/// The lock file of the socket at \p socketPath.
std::string GetDebuggerPipeLockPath(const std::string &socketPath);

/// Takes the name of the socket at \p socketPath: creates its lock file and
/// locks it. The descriptor that holds the lock (closing it gives the name
/// up), or -1 when another one holds it or the file cannot be made.
int HoldDebuggerPipeName(const std::string &socketPath);

/// Whether the name of the socket at \p socketPath is held (a main program
/// serves it). Looks only: takes no lock, creates nothing.
bool IsDebuggerPipeNameHeld(const std::string &socketPath);

/// Makes sure \p folder is fit to hold the socket: a real folder (not a
/// link) that belongs to the user and that no one else may write to; a
/// missing folder is created with mode 0700. False when it is not fit or
/// cannot be made.
bool PrepareDebuggerPipeFolder(const std::string &folder);
