//===- OutOfMemory.h - The program's new-handler ----------------*- C++ -*-===//
//
// OnOutOfMemory is installed as the new-handler. On the GUI thread it tells
// the user "Insufficient Memory!" (through a notifier the program sets, so no
// window code runs here) and lets the failed allocation try once more. The
// next failure on that thread gives up (std::bad_alloc) and clears the mark,
// so a retry that fails again ends instead of looping. On any other thread,
// or while the box is already open, the allocation fails at once.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <string_view>
#include <thread>

/// The text of the out-of-memory box.
inline constexpr std::string_view g_outOfMemoryText = "Insufficient Memory!";

/// Shows the out-of-memory box (on the GUI thread).
using OutOfMemoryNotifier = std::function<void()>;

/// Sets the thread that may show the box and the notifier that shows it
/// (empty: none).
void SetOutOfMemoryNotifier(std::thread::id guiThread, OutOfMemoryNotifier notifier);

/// The new-handler (see the file comment).
void OnOutOfMemory();

/// Installs OnOutOfMemory as the new-handler; returns the one before.
std::new_handler InstallOutOfMemoryHandler();
