//===- AppSettings.h - Process-wide options of the program ------*- C++ -*-===//
//
// The process-wide display, editing, run and WebLink options that the
// settings file stores and that no other part of the program owns: the view
// options the canvas reads while it draws, the values of the small value
// dialogs (quick activation, auto-selection windows, link segment length)
// and a few switches of WebLink, remote scripting and the net error viewer.
// Each holds its built-in value until the settings file replaces it. They
// are atomics (or guarded) because worker threads read some of them while
// the GUI thread changes them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/ViewSettings.h"
#include "document/EditSettings.h"

#include <atomic>
#include <cstdint>
#include <string>

/// Activation spikes are drawn on links; off.
extern std::atomic<bool> g_showSpikes;
/// Links are drawn after neurons and groups; off.
extern std::atomic<bool> g_linksInFront;
/// The winner neuron gets its mark; off.
extern std::atomic<bool> g_showWinner;
// The decimals of shown activations and weights (g_activationDecimals,
// g_weightDecimals) are read while elements draw (core/ViewSettings.h).
/// The largest number of decimal places the view shows.
inline constexpr uint8_t kMaxDecimals = 17;

/// The value "Apply Quick Activation" sets; 0.5.
extern std::atomic<double> g_quickActivation;
// The auto-selection windows and the link segment length are the document's
// (document/EditSettings.h).

// "Enable Remote Think" (g_remoteThinkEnabled) belongs to the runs
// (training/TeachRunState.h).
/// The net error viewer's y axis is logarithmic; off.
extern std::atomic<bool> g_netErrorLogScale;

/// Remote scripting: request files in the remote-script folder are run; off.
extern std::atomic<bool> g_remoteScriptingEnabled;
/// The folder polled for remote-script requests. GUI thread.
std::string GetRemoteScriptFolder();
void SetRemoteScriptFolder(const std::string &folder);
