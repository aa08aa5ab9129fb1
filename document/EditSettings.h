//===- EditSettings.h - Settings of the selection and link commands -*- C++ -*-===//
//
// The process-wide values that the editing commands read and that small
// dialogs edit: the activation window of the neuron auto selection, the
// weight window of the link auto selection and the segment length of "Auto
// Link Length". The settings file stores them; the program sets them on the
// GUI thread. With them the rules that the commands apply, as plain
// functions.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <atomic>
#include <cstdint>

/// The activation window of "Neuron Auto Selection (by Thresholds)": lower
/// and upper border, and whether neurons inside the window (borders
/// included) or outside it are selected.
extern std::atomic<double> g_neuronAutoSelectLow;  // 0.8
extern std::atomic<double> g_neuronAutoSelectHigh; // 1.0
extern std::atomic<bool> g_neuronAutoSelectInside; // true
/// The weight window of the link auto selection, likewise.
extern std::atomic<double> g_linkAutoSelectLow;  // -0.05
extern std::atomic<double> g_linkAutoSelectHigh; // 0.05
extern std::atomic<bool> g_linkAutoSelectInside; // true
/// The length of one link segment for "Auto Link Length".
extern std::atomic<double> g_linkSegmentLength; // 45.0

/// The accepted range of the segment length (the lower bound is the
/// single-precision value of 0.01).
inline constexpr double kMinLinkSegmentLength = double(0.01f);
inline constexpr double kMaxLinkSegmentLength = 10000.0;

/// Whether \p value passes the window \p low .. \p high: inside it (borders
/// included) with \p inside, else outside it. A value that is not a number
/// is never inside and always outside.
bool PassesWindow(double value, double low, double high, bool inside);

/// The length in think steps of a link drawn from \p start to \p end: the
/// drawn length divided by \p segmentLength, truncated, at least 1.
int32_t AutoLinkLength(CPoint start, CPoint end, double segmentLength);
