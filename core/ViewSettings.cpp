//===- ViewSettings.cpp - View settings read while drawing ----------------===//

#include "core/ViewSettings.h"

#include <string>

// Holds the view settings with their load-time values and derives the dark scheme from two of
// them; the atomics are independent, so two changes are not seen as one.
std::atomic<uint8_t> g_activationDecimals{7};
std::atomic<uint8_t> g_weightDecimals{3};
std::atomic<bool> g_blackBackground{true};
std::atomic<bool> g_displayCache{true};
std::atomic<bool> g_showLinks{true};
std::atomic<bool> g_showFireIndicators{false};
std::atomic<bool> g_showLayerInfo{true};
const SFont g_linkLabelFont{16, true, std::string()};

bool IsDarkColorScheme() { return g_blackBackground && g_displayCache; }
