//===- ProcessPriority.h - The program's process priority -------*- C++ -*-===//
//
// The user picks one of six process priorities by index. Linux has no
// priority classes: each index stands for a nice value, which is applied to
// every thread of the process (Linux keeps the nice value per thread; threads
// started later inherit it from the thread that starts them). Lowering the
// nice value below the current one needs a privilege, so the system may
// refuse it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <string>
#include <string_view>

/// The display names of the priority indices 0..5.
inline constexpr std::array<std::string_view, 6> g_priorityNames = {
    "Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};

/// The index that stands for normal priority.
inline constexpr int kNormalPriorityIndex = 2;

/// The nice value of priority \p index: 19, 10, 0, -5, -10, -20 for 0..5;
/// any other index counts as normal (0).
int GetNiceValueOfPriority(int index);

/// Gives every thread of the process the nice value of \p index. False when
/// the system refused it for any thread.
bool ApplyPriorityToAllThreads(int index);

/// The nice value of the thread \p tid (0: the calling thread).
int GetThreadNiceValue(int tid = 0);
