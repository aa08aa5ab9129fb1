//===- DesktopOpen.h - Opening documents and addresses ----------*- C++ -*-===//
//
// Hands a document path or an address to the desktop's opener
// ("xdg-open"), started with posix_spawn and an argument vector: the target
// is one argument, never read by a shell, never cut. The opener is not waited
// for; a small thread reaps it when it ends.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

/// The argument vector that opens \p target with \p opener: the opener,
/// then the target ("./" put in front when the target starts with '-', so
/// that it cannot pass for an option).
std::vector<std::string> GetOpenArguments(const std::string &target,
                                          const std::string &opener = "xdg-open");

/// Starts \p opener (looked up in PATH) on \p target. \returns false for an
/// empty target, a target holding a NUL character, or when the process could
/// not be started.
bool OpenWithDesktop(const std::string &target, const std::string &opener = "xdg-open");
