//===- ScriptFileSystem.h - The library's filesystem type, copy bounded -*- C++ -*-===//
//
// Scripts have the script library's type `filesystem` (folders, file sizes
// and times, copy, move, delete). Its copyFile reads its source until the
// end and would never end on a device such as /dev/zero, and its open of a
// FIFO would wait for ever for the other end; its move and deleteFile would
// rename or remove a device node as readily as a file. RegisterScriptFileSystemType
// therefore registers the type with the library's own functions, all but
// copyFile, move and deleteFile: the stand-in of copyFile copies only a
// regular file onto a regular file (or a new one), and no open waits; move
// and deleteFile take no FIFO, device or socket (on either side of a move).
// Each of them fails (-1) on such a file, and copyFile on a target that is its
// source (by any name). Relative paths are taken from the
// object's current path, as the library does.
//
// Without native calls (a library built for maximum portability) the
// library's registration is used as it stands.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>

#include <string>

/// Registers the type `filesystem` (see the file comment) on \p engine, whose
/// string, array and datetime types are registered already.
void RegisterScriptFileSystemType(AngelScript::asIScriptEngine *engine);

/// The copy of copyFile: \p source onto \p target, both regular files (the
/// target may be missing), relative paths taken from \p currentPath. 0 on
/// success, -1 otherwise.
int CopyRegularScriptFile(const std::string &currentPath, const std::string &source,
                          const std::string &target);
