//===- ViewContextMenuTest.cpp - The net view's context menu items --------===//

#include "app/canvas/ViewContextMenu.h"

#include <gtest/gtest.h>

namespace {

using namespace viewcmd;

/// The commands of \p items, a separator written as 0 before its item.
std::vector<int> Layout(const std::vector<SContextMenuItem> &items) {
  // A separator is a flag on the item that follows it, so a 0 in a layout comes directly before a
  // command and the list cannot end with one.
  std::vector<int> layout;
  for (const SContextMenuItem &item : items) {
    if (item.separatorBefore)
      layout.push_back(0);
    layout.push_back(item.command);
  }
  return layout;
}

/// A state with \p count selected neurons and a net that has neurons.
SContextMenuState Neurons(int count) {
  // Both selection flags are derived from the count, so they cannot contradict it. Neurons(0)
  // therefore stands for a net that has neurons but no selection, which is a different state from
  // a default one.
  SContextMenuState s;
  s.netHasNeurons = true;
  s.selAny = count > 0;
  s.selNeurons = count > 0;
  s.selectedNeuronCount = count;
  return s;
}

// Flattens the menu built for each state and compares it whole, so a missing or extra item, a
// changed order or a moved separator each fails the row.
TEST(ViewContextMenuTest, ItemsFollowTheSelection) {
  // The default state has no neurons, so its row expects no kZoomFit. The row also relies on the
  // default zoom lying off both limits, since both zoom items are expected.
  SContextMenuState empty;
  SContextMenuState zoomedIn = empty;
  zoomedIn.zoom = 200.0;
  // Starts from Neurons(0) instead of the empty state, which is why kZoomFit appears in this row
  // although kZoomOut drops out at zoom 1.
  SContextMenuState zoomedOut = Neurons(0);
  zoomedOut.zoom = 1.0;
  SContextMenuState one = Neurons(1);
  SContextMenuState two = Neurons(2);
  SContextMenuState twoBusy = Neurons(2);
  twoBusy.idle = false;
  twoBusy.thinking = true;
  SContextMenuState extra = Neurons(2);
  extra.extraNeurons = true;
  // The count of one matters: together with the two selected neurons it brings in the align items,
  // which the last test shows missing with two extra neurons.
  extra.extraNeuronCount = 1;
  SContextMenuState inputsOnly = extra;
  inputsOnly.onlyInputNeuronsSelected = true;
  // Built field by field because no neurons are selected. The shared weights account for
  // kSelectConvolutions and kRemoveConvolutions, which no other row expects.
  SContextMenuState links;
  links.netHasNeurons = true;
  links.selAny = true;
  links.selLinks = true;
  links.selectedLinkCount = 2;
  links.sharedWeightsSelected = true;
  // Same selection as the one-neuron state, so comparing the two rows shows what pending links
  // take away: kDelete, kInputLinks and kOutputLinks go, while the items that add neurons stay.
  SContextMenuState pendingLinks = Neurons(1);
  pendingLinks.pending = true;
  pendingLinks.pasteEnabled = false;

  // Expected in every row that has a selection, even while thinking, and in none of the three
  // without one.
  const std::vector<int> common = {0, kSnapSelectionToGrid, 0, kProperties, 0,
                                   kLockCoreProperties, kUnlockCoreProperties};
  const std::vector<int> addIdle = {0, kAddSingleNeurons, kAddNeuronMatrix};
  // Joins the parts without putting anything between them, so each part after the first has to
  // begin with its own 0 where the menu shows a separator.
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int> &part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };

  // The rows hold copies of the states, so a state must be complete before the table; changing one
  // afterwards would not reach its row.
  const struct {
    const char *name;
    SContextMenuState state;
    std::vector<int> layout;
  } cases[] = {
      {"empty net", empty, {kZoomIn, kZoomOut, 0, kAddSingleNeurons, kAddNeuronMatrix}},
      {"at zoom 200 no Zoom In", zoomedIn, {kZoomOut, 0, kAddSingleNeurons, kAddNeuronMatrix}},
      {"at zoom 1 no Zoom Out", zoomedOut, {kZoomIn, kZoomFit, 0, kAddSingleNeurons,
                                            kAddNeuronMatrix}},
      {"one neuron",
       one,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kDelete, 0, kInputLinks, kOutputLinks, 0,
              kExtraSelection},
             common,
             {0, kExecutableWhenFiring, 0, kAddSingleNeurons, kAddNeuronMatrix, kAddDecayNeurons,
              kAddDelayNeurons, kAddIntegratorNeurons, kAddNeuronLayer, 0, kGroupElements}})},
      {"two neurons: equal spaces, differential neuron",
       two,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kDelete, 0, kInputLinks, kOutputLinks, 0,
              kExtraSelection, 0, kEqualSpacesVertically, kEqualSpacesHorizontally},
             common,
             {0, kExecutableWhenFiring, 0, kAddSingleNeurons, kAddNeuronMatrix, kAddDecayNeurons,
              kAddDelayNeurons, kAddDifferentialNeuron, kAddIntegratorNeurons, kAddNeuronLayer, 0,
              kGroupElements, 0, kEstablishConvolution}})},
      {"two neurons while thinking",
       twoBusy,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kExtraSelection, 0,
              kEqualSpacesVertically, kEqualSpacesHorizontally},
             common})},
      {"with an extra selection",
       extra,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kDelete, 0, kInputLinks, kOutputLinks, 0,
              kExtraSelection, kClearExtraSelection, 0, kConnectFromExtra, kConnectToExtra,
              kRandomConnectFromExtra, kRandomConnectToExtra, kOneToOneConnectFromExtra,
              kOneToOneConnectToExtra, kMatrixConnectFromExtra, kMatrixConnectToExtra, 0,
              kAlignVertically, kAlignHorizontally, 0, kEqualSpacesVertically,
              kEqualSpacesHorizontally},
             common,
             {0, kExecutableWhenFiring, 0, kAddSingleNeurons, kAddNeuronMatrix, kAddDecayNeurons,
              kAddDelayNeurons, kAddDifferentialNeuron, kAddIntegratorNeurons, kAddNeuronLayer, 0,
              kGroupElements, 0, kEstablishConvolution}})},
      {"only input neurons selected: no FROM items",
       inputsOnly,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kDelete, 0, kInputLinks, kOutputLinks, 0,
              kExtraSelection, kClearExtraSelection, 0, kConnectToExtra, kRandomConnectToExtra,
              kOneToOneConnectToExtra, kMatrixConnectToExtra, 0, kAlignVertically,
              kAlignHorizontally, 0, kEqualSpacesVertically, kEqualSpacesHorizontally},
             common,
             {0, kExecutableWhenFiring, 0, kAddSingleNeurons, kAddNeuronMatrix, kAddDecayNeurons,
              kAddDelayNeurons, kAddDifferentialNeuron, kAddIntegratorNeurons, kAddNeuronLayer, 0,
              kGroupElements, 0, kEstablishConvolution}})},
      {"shared links",
       links,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kDelete},
             common,
             addIdle,
             {0, kSelectConvolutions, 0, kEstablishConvolution, kRemoveConvolutions}})},
      {"links pending: no delete, no new links",
       pendingLinks,
       join({{kZoomIn, kZoomOut, kZoomFit, 0, kCopy, 0, kExtraSelection},
             common,
             {0, kExecutableWhenFiring, 0, kAddSingleNeurons, kAddNeuronMatrix, kAddDecayNeurons,
              kAddDelayNeurons, kAddIntegratorNeurons, kAddNeuronLayer, 0, kGroupElements}})},
  };
  // A failed row does not stop the loop, and its name in the message tells which state broke.
  for (const auto &c : cases)
    EXPECT_EQ(Layout(BuildContextMenu(c.state)), c.layout) << c.name;
}

// Two selected neurons and one extra neuron put all four commands looked up below into a single
// menu; with fewer, some of the items would not be there to read.
TEST(ViewContextMenuTest, TextsAreThoseOfTheMenu) {
  SContextMenuState s = Neurons(2);
  s.extraNeurons = true;
  s.extraNeuronCount = 1;
  const std::vector<SContextMenuItem> items = BuildContextMenu(s);
  // A command missing from the menu yields an empty text, so the comparison fails with a readable
  // message.
  const auto textOf = [&](int command) {
    for (const SContextMenuItem &item : items)
      if (item.command == command)
        return item.text;
    return std::string();
  };
  EXPECT_EQ(textOf(kAlignVertically), "Allign vertically");
  EXPECT_EQ(textOf(kAddSingleNeurons), "Add Single Neurons (Press <Esc> when finished)");
  EXPECT_EQ(textOf(kOneToOneConnectToExtra), "1:1 Connect TO Extra Selection...");
  EXPECT_EQ(textOf(kEstablishConvolution), "Establish Convolution (Share Weight/Threshold)");
}

// Checks the two conditions one at a time; the row with an extra selection in the first test is
// the counterpart where both hold and the align items appear.
TEST(ViewContextMenuTest, AlignNeedsOneExtraNeuronOtherThanTheSelection) {
  SContextMenuState s = Neurons(1);
  s.extraNeurons = true;
  s.extraNeuronCount = 1;
  s.selectionIsExtraSelection = true;
  for (const SContextMenuItem &item : BuildContextMenu(s))
    EXPECT_NE(item.command, kAlignVertically);
  // Now the selection differs from the extra one, so the count of two is what has to keep the
  // align item out.
  s.extraNeuronCount = 2;
  s.selectionIsExtraSelection = false;
  for (const SContextMenuItem &item : BuildContextMenu(s))
    EXPECT_NE(item.command, kAlignHorizontally);
}

} // namespace
