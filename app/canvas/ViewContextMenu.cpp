//===- ViewContextMenu.cpp - The net view's context menu items ------------===//

#include "app/canvas/ViewContextMenu.h"

namespace {

/// Collects the items: a separator goes before the first item added in each
/// group, except before the first item of the menu.
class CMenuBuilder {
public:
  /// Starts the next item group.
  void Group() { m_groupStarted = false; }
  /// Adds \p text with \p command when \p condition holds.
  void Add(bool condition, const char *text, int command) {
    // A rejected item leaves m_groupStarted alone, so the separator passes to the next item that
    // is accepted. Groups that end up empty therefore leave no doubled separators.
    if (!condition)
      return;
    // If "Zoom In" is rejected at the highest zoom, "Zoom Out" becomes the first item and gets no
    // separator, because the list is still empty.
    const bool separator = !m_groupStarted && !m_items.empty();
    m_groupStarted = true;
    m_items.push_back({text, command, separator});
  }
  // Moves the list out, so the builder is finished after this call.
  std::vector<SContextMenuItem> Take() { return std::move(m_items); }

private:
  std::vector<SContextMenuItem> m_items;
  bool m_groupStarted = false;
};

} // namespace

// The order of the Add calls is the menu order, and each Group call marks a possible separator.
// The result depends on the state record alone, so a new item needs only its condition, its text
// and its command here.
std::vector<SContextMenuItem> BuildContextMenu(const SContextMenuState &s) {
  using namespace viewcmd;
  // Stricter than idle: a pending link insertion or floating neuron also blocks the items that use
  // it, such as Delete and the connect items.
  const bool free = s.idle && !s.pending;
  const bool selNeurons = s.selNeurons;
  // The selected neurons are the receiving end here, so they must not all be input neurons. The
  // next line makes the same test on the extra selection, which receives in the other direction.
  const bool from = selNeurons && s.extraNeurons && free && !s.onlyInputNeuronsSelected;
  const bool to = selNeurons && s.extraNeurons && free && !s.onlyInputNeuronsExtraSelected;

  CMenuBuilder m;
  m.Group();
  // The limits are those LimitZoom enforces, so an item disappears once its command could no
  // longer change the zoom. At the initial zoom of 30 both items are offered.
  m.Add(s.zoom < kMaxZoom, "Zoom In", kZoomIn);
  m.Add(s.zoom > kMinZoom, "Zoom Out", kZoomOut);
  m.Add(s.netHasNeurons, "Zoom Fit", kZoomFit);
  m.Group();
  m.Add(s.selAny, "Copy", kCopy);
  m.Add(s.pasteEnabled, "Paste", kPaste);
  m.Group();
  m.Add(s.selAny && free, "Delete", kDelete);
  m.Group();
  const bool links = selNeurons && free && s.linksShown;
  m.Add(links, "Add Input Links", kInputLinks);
  m.Add(links, "Add Output Links", kOutputLinks);
  m.Group();
  m.Add(selNeurons, "Extra Selection", kExtraSelection);
  m.Add(s.extraNeurons, "Clear Extra Selection", kClearExtraSelection);
  m.Group();
  m.Add(from, "Connect FROM Extra Selection", kConnectFromExtra);
  m.Add(to, "Connect TO Extra Selection", kConnectToExtra);
  m.Add(from, "Random Connect FROM Extra Selection...", kRandomConnectFromExtra);
  m.Add(to, "Random Connect TO Extra Selection...", kRandomConnectToExtra);
  m.Add(from, "1:1 Connect FROM Extra Selection...", kOneToOneConnectFromExtra);
  m.Add(to, "1:1 Connect TO Extra Selection...", kOneToOneConnectToExtra);
  m.Add(from, "Matrix Connect FROM Extra Selection...", kMatrixConnectFromExtra);
  m.Add(to, "Matrix Connect TO Extra Selection...", kMatrixConnectToExtra);
  m.Group();
  // Exactly one extra-selected neuron is required, and the selection must hold more than or
  // something other than that neuron itself.
  const bool align = selNeurons && s.extraNeuronCount == 1 && !s.selectionIsExtraSelection;
  m.Add(align, "Allign vertically", kAlignVertically);
  m.Add(align, "Allign horizontally", kAlignHorizontally);
  m.Group();
  const bool spaces = s.selectedNeuronCount >= 2;
  m.Add(spaces, "Equal Spaces vertically", kEqualSpacesVertically);
  m.Add(spaces, "Equal Spaces horizontally", kEqualSpacesHorizontally);
  m.Group();
  m.Add(s.selAny, "Snap To Grid", kSnapSelectionToGrid);
  m.Group();
  m.Add(s.selAny, "Properties...", kProperties);
  m.Group();
  m.Add(s.selAny, "Lock Core Properties", kLockCoreProperties);
  m.Add(s.selAny, "Unlock Core Properties", kUnlockCoreProperties);
  m.Group();
  m.Add(selNeurons && s.idle, "Executable When Firing...", kExecutableWhenFiring);
  m.Group();
  // The items that add neurons ask for idle only, so unlike Delete they stay in the menu while
  // something is pending.
  m.Add(s.idle, "Add Single Neurons (Press <Esc> when finished)", kAddSingleNeurons);
  m.Add(s.idle, "Add Neuron Matrix...", kAddNeuronMatrix);
  m.Add(selNeurons && s.idle, "Add Decay Neurons...", kAddDecayNeurons);
  m.Add(selNeurons && s.idle, "Add Delay Neurons...", kAddDelayNeurons);
  m.Add(s.selectedNeuronCount == 2 && s.idle, "Add Differential Neuron", kAddDifferentialNeuron);
  m.Add(selNeurons && s.idle, "Add Integrator Neurons...", kAddIntegratorNeurons);
  m.Add(selNeurons && s.idle, "Add Neuron Layer...", kAddNeuronLayer);
  m.Group();
  // Collapsing, ungrouping and editing owners need a selected group member and no run. "Select
  // Group Members" below tests the member flag alone, so it remains available during a run.
  const bool member = s.groupMemberSelected && s.idle;
  m.Add((selNeurons || s.selGroups) && s.idle, "Group Element(s)", kGroupElements);
  m.Add(s.canAddToExtraGroup, "Add to Extra Selected Group", kAddToExtraSelectedGroup);
  m.Add(s.selGroups && s.idle, "Uncollapse Group(s)", kUncollapseGroups);
  m.Add(member, "Collapse Group(s)", kCollapseGroups);
  m.Add(s.selectedGroupHasPorts, "Auto-Arrange Proxy Ports", kAutoArrangeProxyPorts);
  m.Add(member, "Ungroup Element(s)", kUngroupElements);
  m.Add(member, "Edit Owning Group(s)...", kEditOwningGroups);
  m.Add(s.groupMemberSelected, "Select Group Members", kSelectGroupMembers);
  m.Add(s.sharedWeightsSelected,
        "Select Convolutions (Objects with shared weights/thresholds)", kSelectConvolutions);
  m.Group();
  // Looks only at teaching and thinking. A script run clears idle but does not by itself hide the
  // two convolution items.
  const bool runsOff = !s.teaching && !s.thinking;
  // Links and neurons are counted together: one link plus one neuron makes 2 and is enough, while
  // a single neuron is not.
  m.Add((s.selLinks || selNeurons) && s.selectedLinkCount + s.selectedNeuronCount >= 2 && runsOff,
        "Establish Convolution (Share Weight/Threshold)", kEstablishConvolution);
  m.Add(s.sharedWeightsSelected && runsOff,
        "Remove Convolution(s) (Break Weight/Threshold Shares)", kRemoveConvolutions);
  return m.Take();
}
