//===- ViewSettings.h - View settings read while drawing --------*- C++ -*-===//
//
// The process-wide settings of the canvas view that the elements read while
// they draw themselves: the precision of drawn values, the colour scheme, the
// marks a neuron shows and the font of link labels. The view's menu and the
// script view settings change them; the settings file stores them. They are
// atomics because worker threads may read them while the GUI thread toggles
// one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <atomic>
#include <cstdint>

/// Digits of the activations that neurons show (1..17; 7 at load).
extern std::atomic<uint8_t> g_activationDecimals;
/// Digits of the weights that links show (1..17; 3 at load).
extern std::atomic<uint8_t> g_weightDecimals;
/// "Black Background (with Disp. Cache only)"; on at load.
extern std::atomic<bool> g_blackBackground;
/// "Use Display Cache"; on at load. The dark colour scheme is in force only
/// while both this and g_blackBackground are on.
extern std::atomic<bool> g_displayCache;
/// Links are shown: neurons draw their connection marks (SHOW_LINKS); on at
/// load.
extern std::atomic<bool> g_showLinks;
/// Neurons draw their fire marks (SHOW_FIRE); off at load.
extern std::atomic<bool> g_showFireIndicators;
/// "Show Layer Info": neurons draw their layer labels; on at load.
extern std::atomic<bool> g_showLayerInfo;
/// The font of link weight labels: height 16, bold, default face.
extern const SFont g_linkLabelFont;

/// Whether the dark colour scheme is in force (black background and display
/// cache both on).
bool IsDarkColorScheme();
