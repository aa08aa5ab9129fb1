//===- SmallDialogValues.h - Fields and rules of the small dialogs -*- C++ -*-===//
//
// What the small value dialogs check and show, without a window: the rule of
// every numeric field, the activation and weight windows with their order
// check, the rows of the net export options, the range label of a
// randomisation method and the file chooser of the start-up script. The
// dialogs (app/*Dlg.h) only show these and forward to them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/common/AppSettings.h"
#include "app/widgets/DataExchange.h"
#include "document/EditSettings.h"
#include "platform/UiService.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

//===----------------------------------------------------------------------===//
// Field rules
//===----------------------------------------------------------------------===//

/// "Grid width:": unsigned, 5 .. 500.
inline constexpr SFieldRule kGridWidthRule = SFieldRule::Range(EFieldType::UInt, 5, 500);
/// The link segment length: a double from 0.01 as a float up to 10000.
inline constexpr SFieldRule kLinkSegmentRule =
    SFieldRule::Range(EFieldType::Double, kMinLinkSegmentLength, kMaxLinkSegmentLength);
/// The quick activation value: any double.
inline constexpr SFieldRule kQuickActivationRule = SFieldRule::Of(EFieldType::Double);
/// The wait between two think steps in ms: unsigned, 0 .. 1000000.
inline constexpr SFieldRule kThinkSpeedRule = SFieldRule::Range(EFieldType::UInt, 0, 1000000);
/// The wait between two teach steps in ms: any unsigned.
inline constexpr SFieldRule kTeachSpeedRule = SFieldRule::Of(EFieldType::UInt);
/// The undo buffer size: int, 0 .. 100.
inline constexpr SFieldRule kUndoSizeRule = SFieldRule::Range(EFieldType::Int, 0, 100);
/// The most new output links per source neuron: int, 1 .. 2147483647.
inline constexpr SFieldRule kRandomConnectRule =
    SFieldRule::Range(EFieldType::Int, 1, std::numeric_limits<int32_t>::max());
/// A border of an auto-selection window: any double.
inline constexpr SFieldRule kBorderRule = SFieldRule::Of(EFieldType::Double);
/// Decimal places shown: byte, 1 .. 17.
inline constexpr SFieldRule kDecimalPlacesRule =
    SFieldRule::Range(EFieldType::Byte, 1, kMaxDecimals);
/// The start value of the auto naming: any int.
inline constexpr SFieldRule kNamingStartRule = SFieldRule::Of(EFieldType::Int);
/// The range (or sigma) of a randomisation: 0 .. the largest double.
inline constexpr SFieldRule kRandomRangeRule =
    SFieldRule::Range(EFieldType::Double, 0, std::numeric_limits<double>::max());
/// The centre of a randomisation: any double.
inline constexpr SFieldRule kRandomCenterRule = SFieldRule::Of(EFieldType::Double);
/// A probability: 0 .. 1.
inline constexpr SFieldRule kProbabilityRule = SFieldRule::Range(EFieldType::Double, 0, 1);

/// The first value of the random connect dialog.
inline constexpr int32_t kRandomConnectInitial = 1;

/// \p text with every carriage return removed (the dialogs' texts keep the
/// Windows line ends they were written with; a label breaks at '\n').
std::string WithoutCarriageReturns(std::string text);

//===----------------------------------------------------------------------===//
// Auto-selection windows
//===----------------------------------------------------------------------===//

/// A window of values: lower and upper border, and whether the values inside
/// it (borders included) or outside it are meant.
struct SThresholdWindow {
  double low = 0.0;
  double high = 0.0;
  bool inside = true;
};

/// The box shown when the neuron window's borders are the wrong way round.
inline constexpr const char kBorderConflictText[] =
    "Lower border must be equal to or lower than upper border!";
inline constexpr const char kBorderConflictCaption[] = "Conflicting Data";

/// Whether the borders of \p window are in order (equal borders are).
inline bool AreBordersOrdered(const SThresholdWindow &window) { return window.low <= window.high; }

/// The neuron auto-selection window of the editing commands, and back.
SThresholdWindow GetNeuronAutoSelectWindow();
void SetNeuronAutoSelectWindow(const SThresholdWindow &window);
/// The link auto-selection window of the editing commands, and back.
SThresholdWindow GetLinkAutoSelectWindow();
void SetLinkAutoSelectWindow(const SThresholdWindow &window);

//===----------------------------------------------------------------------===//
// Net export options
//===----------------------------------------------------------------------===//

/// One check box of the net export options.
struct SExportOptionRow {
  int bit;          ///< the bit of the option set
  const char *text; ///< the box's text
  bool link;        ///< in the group "Links" (else "Neurons")
};

/// The 21 rows, bit 0 first.
extern const std::array<SExportOptionRow, 21> kNetExportOptionRows;

/// The bits "Select All" sets: 0 .. 20.
inline constexpr uint32_t kExportSelectAllBits = (1u << 21) - 1;

/// The option set the boxes \p ticked (one per row) give; bits 21 .. 31
/// stay clear.
uint32_t ExportBitsFromBoxes(const std::array<bool, 21> &ticked);

//===----------------------------------------------------------------------===//
// Randomisation methods
//===----------------------------------------------------------------------===//

/// The entries of a method list, by method.
inline constexpr std::array<const char *, 2> kRandomizeMethodNames = {"RANDOM", "GAUSSIAN"};

/// The label of the range field for \p method: "Sigma:" for GAUSSIAN,
/// "Range (+/-):" otherwise.
const char *GetRandomRangeLabel(int method);

/// The list entry shown for the stored \p method byte: GAUSSIAN for the
/// Gaussian method, RANDOM for every other byte (they all draw uniformly).
int GetMethodListIndex(uint8_t method);

//===----------------------------------------------------------------------===//
// Start-up script
//===----------------------------------------------------------------------===//

/// The chooser of "Select Startup Script File...": title "Execute Script",
/// the script filter, starting in the folder of \p path with its file name,
/// or in \p scriptFolder with no name when \p path is empty.
SFileDialogOptions GetStartupScriptChooser(const std::string &path,
                                           const std::string &scriptFolder);
