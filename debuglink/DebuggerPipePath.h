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
// holds it owns the name.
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

/// Makes sure \p folder is fit to hold the socket: a real folder (not a
/// link) that belongs to the user and that no one else may write to; a
/// missing folder is created with mode 0700. False when it is not fit or
/// cannot be made.
bool PrepareDebuggerPipeFolder(const std::string &folder);
