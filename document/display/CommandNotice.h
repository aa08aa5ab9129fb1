//===- CommandNotice.h - What a command did, for the status bar -*- C++ -*-===//
//
// Commands whose effect cannot be seen on the canvas (links that existed
// already, a password removed, lengths that were right) say what they did in
// a short notice. The program shows the notices in its status bar; without a
// sink (tests of the core, the shared library) they go nowhere.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <functional>
#include <string>

/// Sets where notices go (empty: nowhere). Called on the GUI thread.
void SetCommandNoticeSink(std::function<void(const std::string &)> sink);

/// Hands \p text to the sink, if any. Called on the GUI thread.
void NoteCommandResult(const std::string &text);

/// "1 link added", "6 links added" or, for 0, \p none.
std::string CountNotice(size_t count, const std::string &singular, const std::string &plural,
                        const std::string &none);
