//===- ViewContextMenu.h - The net view's context menu items ----*- C++ -*-===//
//
// What the net view's context menu offers for a right click: the items, in
// their fixed order, each added only when its condition holds, with the
// separators between the item groups. The conditions are read from a plain
// state record that the view fills from the document's selection state, so
// the table is tested without a window. The command numbers are those of the
// main menu (CommandIds.h); the main frame carries the commands out.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/common/CommandIds.h"
#include "app/canvas/ViewCoordinates.h"

#include <string>
#include <vector>

/// The view's names for the command numbers of the main window (CommandIds.h)
/// that it runs or offers in its context menu, and the two it has alone: the
/// statistics box (no menu item) and direct printing.
namespace viewcmd {
inline constexpr int kAddSingleNeurons = cmd::kNewNeurons;
inline constexpr int kDelete = cmd::kEditDelete;
inline constexpr int kZoomIn = cmd::kZoomIn;
inline constexpr int kZoomOut = cmd::kZoomOut;
inline constexpr int kZoomOneToOne = cmd::kZoomOneToOne;
inline constexpr int kCentre = cmd::kCenter;
inline constexpr int kZoomRect = cmd::kZoomRect;
inline constexpr int kStandardMode = cmd::kStandardSelectionMode;
inline constexpr int kOutputLinks = cmd::kOutputLinks;
inline constexpr int kInputLinks = cmd::kInputLinks;
inline constexpr int kLinksInFront = cmd::kLinksInForeground;
inline constexpr int kExtraSelection = cmd::kApplyExtraSelection;
inline constexpr int kClearExtraSelection = cmd::kClearExtraSelection;
inline constexpr int kConnectFromExtra = cmd::kConnectFromExtra;
inline constexpr int kConnectToExtra = cmd::kConnectToExtra;
inline constexpr int kAlignVertically = cmd::kAlignVertically;
inline constexpr int kAlignHorizontally = cmd::kAlignHorizontally;
inline constexpr int kZoomFit = cmd::kZoomFit;
inline constexpr int kEqualSpacesHorizontally = cmd::kEqualSpacesHorizontal;
inline constexpr int kEqualSpacesVertically = cmd::kEqualSpacesVertical;
inline constexpr int kProperties = cmd::kProperties;
inline constexpr int kShowGrid = cmd::kShowGrid;
inline constexpr int kSetGridWidth = cmd::kSetGridWidth;
inline constexpr int kSnapToGrid = cmd::kSnapToGrid;
inline constexpr int kSnapSelectionToGrid = cmd::kSnapSelectionToGrid;
inline constexpr int kMoveWindow = cmd::kMoveWindow;
inline constexpr int kShowLinks = cmd::kShowLinks;
inline constexpr int kLockCoreProperties = cmd::kLockCoreProperties;
inline constexpr int kUnlockCoreProperties = cmd::kUnlockCoreProperties;
inline constexpr int kUpdateViewDuringTeach = cmd::kUpdateViewDuringTeach;
inline constexpr int kRandomConnectToExtra = cmd::kRandomConnectToExtra;
inline constexpr int kRandomConnectFromExtra = cmd::kRandomConnectFromExtra;
inline constexpr int kShowSpikes = cmd::kShowSpikes;
inline constexpr int kApplyQuickActivation = cmd::kApplyQuickActivation;
inline constexpr int kUseDisplayCache = cmd::kUseDisplayCache;
inline constexpr int kBlackBackground = cmd::kBlackBackground;
inline constexpr int kShowLayerInfo = cmd::kShowLayerInfo;
inline constexpr int kExecutableWhenFiring = cmd::kExecutableWhenFiring;
inline constexpr int kShowFireIndicators = cmd::kShowFireIndicators;
inline constexpr int kUpdateViewDuringThink = cmd::kUpdateViewDuringThink;
inline constexpr int kShowWinner = cmd::kShowWinner;
inline constexpr int kOneToOneConnectFromExtra = cmd::kOneToOneConnectFromExtra;
inline constexpr int kOneToOneConnectToExtra = cmd::kOneToOneConnectToExtra;
inline constexpr int kMatrixConnectFromExtra = cmd::kMatrixConnectFromExtra;
inline constexpr int kMatrixConnectToExtra = cmd::kMatrixConnectToExtra;
inline constexpr int kAddDecayNeurons = cmd::kDecayNeurons;
inline constexpr int kAddDelayNeurons = cmd::kDelayNeurons;
inline constexpr int kAddDifferentialNeuron = cmd::kDifferentialNeuron;
inline constexpr int kAddIntegratorNeurons = cmd::kIntegratorNeurons;
inline constexpr int kGroupElements = cmd::kGroupElements;
inline constexpr int kUncollapseGroups = cmd::kUncollapseGroups;
inline constexpr int kCollapseGroups = cmd::kCollapseGroups;
inline constexpr int kUngroupElements = cmd::kUngroupElements;
inline constexpr int kSelectGroupMembers = cmd::kSelectGroupMembers;
inline constexpr int kAdjustPrecision = cmd::kAdjustPrecision;
inline constexpr int kEditOwningGroups = cmd::kEditOwningGroups;
inline constexpr int kSelectConvolutions = cmd::kSelectConvolutions;
inline constexpr int kEstablishConvolution = cmd::kEstablishConvolution;
inline constexpr int kRemoveConvolutions = cmd::kRemoveConvolution;
inline constexpr int kAddNeuronMatrix = cmd::kNeuronMatrix;
inline constexpr int kAddNeuronLayer = cmd::kNeuronLayer;
inline constexpr int kAutoArrangeProxyPorts = cmd::kAutoArrangeProxyPorts;
inline constexpr int kAddToExtraSelectedGroup = cmd::kAddToExtraSelectedGroup;
inline constexpr int kCopy = cmd::kEditCopy;
inline constexpr int kPaste = cmd::kEditPaste;
inline constexpr int kPrint = cmd::kFilePrint;
inline constexpr int kPrintPreview = cmd::kFilePrintPreview;
inline constexpr int kPrintSetup = cmd::kFilePrintSetup;
inline constexpr int kStatistics = 32773;
inline constexpr int kPrintDirect = 57608;
} // namespace viewcmd

/// The selection and run state the context menu depends on.
struct SContextMenuState {
  double zoom = kInitialZoom;
  bool netHasNeurons = false;
  bool selAny = false;       ///< any neuron, group, proxy port or link selected
  bool pasteEnabled = false; ///< the clipboard holds elements, idle, nothing pending
  bool idle = true;          ///< no teach, think or script run
  bool teaching = false;
  bool thinking = false;
  bool pending = false;      ///< links being inserted or a floating neuron
  bool linksShown = true;
  bool selNeurons = false;
  bool selGroups = false;
  bool selLinks = false;
  int selectedNeuronCount = 0;
  int selectedLinkCount = 0;
  bool extraNeurons = false;
  int extraNeuronCount = 0;
  bool onlyInputNeuronsSelected = false;
  bool onlyInputNeuronsExtraSelected = false;
  /// The selected neurons are exactly the extra-selected ones.
  bool selectionIsExtraSelection = false;
  bool canAddToExtraGroup = false;
  bool groupMemberSelected = false;
  bool selectedGroupHasPorts = false;
  bool sharedWeightsSelected = false;
};

/// One item of the context menu.
struct SContextMenuItem {
  std::string text;
  int command = 0;
  /// A separator comes before the item.
  bool separatorBefore = false;

  bool operator==(const SContextMenuItem &) const = default;
};

/// The items of the context menu for \p state, in menu order.
std::vector<SContextMenuItem> BuildContextMenu(const SContextMenuState &state);
