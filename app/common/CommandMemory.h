//===- CommandMemory.h - Commands that run out of memory --------*- C++ -*-===//
//
// A command of a window whose memory cannot be had ends there, never the
// program: an exception must not leave a slot through Qt's event loop, which
// cannot pass it on. RunCommandWithinMemory runs a command and, when an
// allocation in it fails, ends it with the box "Insufficient Memory!"; the
// operations it called have left their data as it was.
//
// The program's new-handler shows the same box at the first failure of the
// window's thread and lets the allocation try again; a second failure then
// arrives here as CToldOutOfMemory and is not told twice. A size refused
// before anything was allocated (CMemoryRefusal) adds its reason to the box.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <new>
#include <string>

/// The first line of the box of a command that ran out of memory.
inline constexpr char kOutOfMemoryBoxText[] = "Insufficient Memory!";

/// The box text for \p error: kOutOfMemoryBoxText and, when the size was
/// refused before anything was allocated, the reason after an empty line.
std::string OutOfMemoryBoxText(const std::bad_alloc &error);

/// Runs \p command. \returns false when it ran out of memory: it ended
/// there, and the user was told (see the file comment).
bool RunCommandWithinMemory(const std::function<void()> &command);
