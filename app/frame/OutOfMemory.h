//===- OutOfMemory.h - The program's new-handler ----------------*- C++ -*-===//
//
// OnOutOfMemory is installed as the new-handler. On the GUI thread it tells
// the user "Insufficient Memory!" (through a notifier the program sets, so no
// window code runs here) and lets the failed allocation try once more. The
// next failure on that thread gives up (CToldOutOfMemory, a std::bad_alloc
// that needs no second box) and clears the mark, so a retry that fails again
// ends instead of looping. On any other thread,
// or while the box is already open, the allocation fails at once.
//
// The box runs a nested event loop, and an exception must never leave the
// handler from inside it: Qt's event loop (and the C libraries below it)
// cannot pass one on, the program would end in std::terminate. So the box
// needs memory of its own: InstallOutOfMemoryHandler sets a reserve aside,
// the handler frees it just before the box opens, and the box is shown only
// while there is a reserve to free. RestoreOutOfMemoryReserve takes it again
// once memory is back (the program does so when it idles); until then a
// failure gives up at once, without a box. Whoever allocates on the GUI
// thread inside an event handler catches std::bad_alloc there (the script
// command dispatcher does, and the windows' commands run in
// RunCommandWithinMemory).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/common/CommandMemory.h"

#include <cstddef>
#include <functional>
#include <new>
#include <string_view>
#include <thread>

/// The text of the out-of-memory box.
inline constexpr std::string_view g_outOfMemoryText = kOutOfMemoryBoxText;

/// The size of the memory set aside for the box.
inline constexpr size_t g_outOfMemoryReserveSize = 8 * 1024 * 1024;

/// Shows the out-of-memory box (on the GUI thread).
using OutOfMemoryNotifier = std::function<void()>;

/// Sets the thread that may show the box and the notifier that shows it
/// (empty: none).
void SetOutOfMemoryNotifier(std::thread::id guiThread, OutOfMemoryNotifier notifier);

/// The new-handler (see the file comment).
void OnOutOfMemory();

/// Takes the reserve for the box when it is not held; true when it is held
/// afterwards. Never throws.
bool RestoreOutOfMemoryReserve();
/// Whether the reserve is held.
bool HasOutOfMemoryReserve();

/// Takes the reserve and installs OnOutOfMemory as the new-handler; returns
/// the one before.
std::new_handler InstallOutOfMemoryHandler();
