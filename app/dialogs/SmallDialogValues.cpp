//===- SmallDialogValues.cpp - Fields and rules of the small dialogs ------===//

#include "app/dialogs/SmallDialogValues.h"

#include "core/RandomizeDefinition.h"
#include "scripting/ScriptRunCommands.h"

#include <algorithm>
#include <atomic>

// Supplies the window-free logic behind the small dialogs. The auto-selection getters and setters
// move a whole SThresholdWindow between a dialog and three separate atomic settings, through one
// shared load and store pair. The export table links each check box to its bit, and
// ExportBitsFromBoxes turns ticked rows back into a bit set. The remaining functions clean text,
// map randomisation methods to labels and list entries, and prepare the script chooser.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

namespace {

SThresholdWindow LoadWindow(const std::atomic<double> &low, const std::atomic<double> &high,
                            const std::atomic<bool> &inside) {
  // The braces fill the struct by position, so this order must match its members low, high and
  // inside; swapping the two doubles would still compile.
  return {low.load(), high.load(), inside.load()};
}

void StoreWindow(const SThresholdWindow &window, std::atomic<double> &low,
                 std::atomic<double> &high, std::atomic<bool> &inside) {
  low.store(window.low);
  high.store(window.high);
  inside.store(window.inside);
}

} // namespace

SThresholdWindow GetNeuronAutoSelectWindow() {
  return LoadWindow(g_neuronAutoSelectLow, g_neuronAutoSelectHigh, g_neuronAutoSelectInside);
}

void SetNeuronAutoSelectWindow(const SThresholdWindow &window) {
  StoreWindow(window, g_neuronAutoSelectLow, g_neuronAutoSelectHigh, g_neuronAutoSelectInside);
}

SThresholdWindow GetLinkAutoSelectWindow() {
  return LoadWindow(g_linkAutoSelectLow, g_linkAutoSelectHigh, g_linkAutoSelectInside);
}

void SetLinkAutoSelectWindow(const SThresholdWindow &window) {
  StoreWindow(window, g_linkAutoSelectLow, g_linkAutoSelectHigh, g_linkAutoSelectInside);
}

// Callers index their own 21-element arrays by row, so adding or removing a row means changing
// those sizes too. The bit member, not the position, decides the export flag.
const std::array<SExportOptionRow, 21> kNetExportOptionRows = {{
    {0, "Layer Information", false},
    {1, "Name", false},
    {2, "Type", false},
    {3, "Activation Function", false},
    {4, "Activation", false},
    {5, "Activation Threshold", false},
    {6, "Activation Sustain Factor", false},
    {7, "Act. Thresh. Lock State", false},
    {8, "Output Fire Level", false},
    {9, "Output Recovery Time", false},
    {10, "Lower Fire Threshold", false},
    {11, "Upper Fire Threshold", false},
    {12, "Normalization", false},
    {13, "Position", false},
    {14, "Exponent Logistic", false},
    {15, "Parameter Tan Hyp", false},
    {16, "Parameter Leakage", false},
    {17, "Parameter Bin Diff Slope", false},
    {18, "Weight", true},
    {19, "Length", true},
    {20, "Weight Lock State", true},
}};

// Each ticked row contributes its table bit: rows 0 and 18 give 1 | 0x40000 = 0x40001, and no
// ticks give 0.
uint32_t ExportBitsFromBoxes(const std::array<bool, 21> &ticked) {
  uint32_t bits = 0;
  for (size_t row = 0; row < ticked.size(); ++row) {
    if (ticked[row])
      bits |= 1u << kNetExportOptionRows[row].bit;
  }
  return bits;
}

const char *GetRandomRangeLabel(int method) {
  return method == RM_GAUSS ? "Sigma:" : "Range (+/-):";
}

// The method constants double as list positions, so they must agree with the order of
// kRandomizeMethodNames. Any byte other than RM_GAUSS falls back to RM_RANDOM.
int GetMethodListIndex(uint8_t method) { return method == RM_GAUSS ? RM_GAUSS : RM_RANDOM; }

SFileDialogOptions GetStartupScriptChooser(const std::string &path,
                                           const std::string &scriptFolder) {
  return ScriptChooserOptions("Execute Script", path, scriptFolder);
}
