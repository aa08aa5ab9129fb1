//===- CommandsNotBuilt.h - Commands that have no handler yet ----*- C++ -*-===//
//
// The one list of the main window's command numbers whose features are not
// built yet. Their menu items, keys and buttons show disabled. The frame's
// command walk (tests/app/frame/CommandWalkTest.cpp) checks that every other
// number of the menus, accelerators, tool bars and the canvas's context menu
// has a handler, and that no number on this list has one: building a feature
// takes its numbers off the list.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/common/CommandIds.h"

#include <array>

namespace cmd {

/// Every feature of the menus is built: the list is empty.
inline constexpr std::array<int, 0> kCommandsNotBuilt{};

} // namespace cmd
