//===- ViewContextMenu.h - The net view's context menu items ----*- C++ -*-===//
//
// What the net view's context menu offers for a right click: the items, in
// their fixed order, each added only when its condition holds, with the
// separators between the item groups. The conditions are read from a plain
// state record that the view fills from the document's selection state, so
// the table is tested without a window. The command numbers are those of the
// main menu; the main frame carries the commands out.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

/// Command numbers of the view's commands and of the context menu items.
namespace viewcmd {
inline constexpr int kAddSingleNeurons = 32772;
inline constexpr int kStatistics = 32773;
inline constexpr int kDelete = 32774;
inline constexpr int kZoomIn = 32775;
inline constexpr int kZoomOut = 32776;
inline constexpr int kZoomOneToOne = 32777;
inline constexpr int kCentre = 32778;
inline constexpr int kZoomRect = 32779;
inline constexpr int kStandardMode = 32780;
inline constexpr int kOutputLinks = 32781;
inline constexpr int kInputLinks = 32782;
inline constexpr int kLinksInFront = 32783;
inline constexpr int kExtraSelection = 32784;
inline constexpr int kClearExtraSelection = 32785;
inline constexpr int kConnectFromExtra = 32786;
inline constexpr int kConnectToExtra = 32787;
inline constexpr int kAlignVertically = 32788;
inline constexpr int kAlignHorizontally = 32789;
inline constexpr int kZoomFit = 32790;
inline constexpr int kEqualSpacesHorizontally = 32792;
inline constexpr int kEqualSpacesVertically = 32793;
inline constexpr int kProperties = 32794;
inline constexpr int kShowGrid = 32796;
inline constexpr int kSetGridWidth = 32797;
inline constexpr int kSnapToGrid = 32798;
inline constexpr int kSnapSelectionToGrid = 32799;
inline constexpr int kMoveWindow = 32803;
inline constexpr int kShowLinks = 32804;
inline constexpr int kLockCoreProperties = 32810;
inline constexpr int kUnlockCoreProperties = 32811;
inline constexpr int kUpdateViewDuringTeach = 32821;
inline constexpr int kRandomConnectToExtra = 32822;
inline constexpr int kRandomConnectFromExtra = 32823;
inline constexpr int kShowSpikes = 32831;
inline constexpr int kApplyQuickActivation = 32851;
inline constexpr int kQuickActivationValue = 32850;
inline constexpr int kNeuronAutoSelectWindow = 32824;
inline constexpr int kLinkAutoSelectWindow = 32872;
inline constexpr int kUseDisplayCache = 32842;
inline constexpr int kBlackBackground = 32843;
inline constexpr int kShowLayerInfo = 32865;
inline constexpr int kExecutableWhenFiring = 32866;
inline constexpr int kShowFireIndicators = 32867;
inline constexpr int kUpdateViewDuringThink = 32878;
inline constexpr int kShowWinner = 32888;
inline constexpr int kOneToOneConnectFromExtra = 32910;
inline constexpr int kOneToOneConnectToExtra = 32911;
inline constexpr int kMatrixConnectFromExtra = 32912;
inline constexpr int kMatrixConnectToExtra = 32913;
inline constexpr int kAddDecayNeurons = 32927;
inline constexpr int kAddDelayNeurons = 32928;
inline constexpr int kAddDifferentialNeuron = 32929;
inline constexpr int kAddIntegratorNeurons = 32960;
inline constexpr int kGroupElements = 32965;
inline constexpr int kUncollapseGroups = 32966;
inline constexpr int kCollapseGroups = 32967;
inline constexpr int kUngroupElements = 32969;
inline constexpr int kSelectGroupMembers = 32971;
inline constexpr int kAdjustPrecision = 32980;
inline constexpr int kEditOwningGroups = 32998;
inline constexpr int kSelectConvolutions = 33001;
inline constexpr int kEstablishConvolution = 33003;
inline constexpr int kRemoveConvolutions = 33004;
inline constexpr int kAddNeuronMatrix = 33006;
inline constexpr int kAddNeuronLayer = 33007;
inline constexpr int kAutoArrangeProxyPorts = 33009;
inline constexpr int kAddToExtraSelectedGroup = 33011;
inline constexpr int kCopy = 57634;
inline constexpr int kPaste = 57637;
inline constexpr int kPrint = 57607;
inline constexpr int kPrintDirect = 57608;
inline constexpr int kPrintPreview = 57609;
} // namespace viewcmd

/// The selection and run state the context menu depends on.
struct SContextMenuState {
  double zoom = 30.0;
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
