//===- KelvanorDocInsertTest.cpp - Layers and generated blocks ------------===//
//
// The document's layer insertion (the menu's and the script's) and the
// merge of a block built by a net wizard, on the real document.

#include "document/DocEditSupport.h"

#include "core/Grid.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronNet.h"
#include "document/display/StatusTexts.h"
#include "document/StructureCommands.h"
#include "training/TeachRunState.h"

#include <memory>

using namespace doctest;

namespace {

class DocInsertTest : public DocEditTest {
protected:
  /// A grid of \p columns x \p rows neurons, 100 apart from (1000, 1000),
  /// selected.
  std::vector<CNeuron *> SelectGrid(int columns, int rows) {
    // Filled row by row, so neuron i stands in column i % columns and row i / columns: with four
    // columns "s5" lies at (1100, 1100).
    std::vector<CNeuron *> grid;
    CGraphObjList selection;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        grid.push_back(AddNeuron("s" + std::to_string(r * columns + c),
                                 CPoint(1000 + 100 * c, 1000 + 100 * r)));
        selection.push_back(grid.back());
      }
    Doc().SetSelection(selection);
    return grid;
  }

  /// A definition of a \p dimX x \p dimY layer connected by \p mode.
  static void Define(CNeuronLayerDefinition &definition, int32_t dimX, int32_t dimY, int32_t mode,
                     int32_t createMode = NLCM_MANUAL) {
    definition.m_arrayDef.m_dimX = dimX;
    definition.m_arrayDef.m_dimY = dimY;
    definition.m_connectMode = mode;
    definition.m_createMode = createMode;
  }
};

TEST_F(DocInsertTest, LayerIsOneUndoableStepWhoseNeuronsFollowTheMouse) {
  const std::vector<CNeuron *> sources = SelectGrid(2, 2);
  // Taken after the sources were added, so the undo must come back to the four of them and not to
  // an empty net.
  const std::vector<uint8_t> before = Bytes();
  CNeuronLayerDefinition definition;
  Define(definition, 3, 1, MCM_FULL);

  ASSERT_TRUE(Doc().AddNeuronLayer(definition, 0, nullptr));
  // 4 sources and a layer of 3 make 7 neurons; full connection gives 4 * 3 = 12 links.
  EXPECT_EQ(Net().GetNeurons().size(), 7u);
  EXPECT_EQ(Net().GetLinks().size(), 12u);
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 3u) << "the new layer is selected";
  for (const CNeuron *source : sources)
    EXPECT_FALSE(source->m_selected);
  EXPECT_TRUE(Doc().m_placingPaste);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kCmdNameAddNeuronLayer);
  EXPECT_TRUE(Net().IsStructureValid());
  ExpectUndoRedoRoundTrip(before);
}

TEST_F(DocInsertTest, GroupedLayerOfAutoSizeCutsTheSelectionIntoBlocks) {
  SelectGrid(4, 4);
  CNeuronLayerDefinition definition;
  // The 9 x 9 is a decoy: in automatic mode the size follows from the blocks, 4 / 2 = 2 in each
  // direction, and AddNeuronLayer writes it back into the definition.
  Define(definition, 9, 9, MCM_GROUPED, NLCM_AUTO);
  const SLayerSources sources = OrderLayerSources(Doc().m_selectedNeurons);
  SLayerBlockValues values = InitialLayerBlockValues(sources, definition);
  values.sGrpDimX = values.sGrpDimY = 2;
  values.tDimX = values.tDimY = 2;
  const SMatrixConnection blockPlan = MakeLayerConnectSpec(sources, values, definition);

  ASSERT_TRUE(Doc().AddNeuronLayer(definition, 0, &blockPlan));
  EXPECT_EQ(definition.m_arrayDef.m_dimX, 2);
  EXPECT_EQ(definition.m_arrayDef.m_dimY, 2);
  // 16 sources and 4 targets. Each target takes the 4 neurons of its own block, which makes 4 * 4
  // = 16 links.
  EXPECT_EQ(Net().GetNeurons().size(), 20u);
  EXPECT_EQ(Net().GetLinks().size(), 16u) << "four blocks of four, one target each";
  for (const CNeuron *target : Doc().m_selectedNeurons)
    EXPECT_EQ(target->m_inputLinks.size(), 4u);
}

TEST_F(DocInsertTest, RefusedLayerChangesNothingAndLeavesTheSelectionInPlace) {
  SelectGrid(3, 3);
  const std::vector<uint8_t> before = Bytes();
  CNeuronLayerDefinition definition;
  Define(definition, 2, 2, MCM_GROUPED);
  const SLayerSources sources = OrderLayerSources(Doc().m_selectedNeurons);
  SLayerBlockValues values = InitialLayerBlockValues(sources, definition);
  values.sGrpDimX = values.sGrpDimY = 2; // 3 x 3 does not cut into 2 x 2 blocks
  const SMatrixConnection blockPlan = MakeLayerConnectSpec(sources, values, definition);

  EXPECT_FALSE(Doc().AddNeuronLayer(definition, 0, &blockPlan));
  // Comparing the bytes also catches neurons or links added before the refusal and left in the
  // net.
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(Doc().m_placingPaste) << "the old selection must not follow the mouse";
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 9u);
  EXPECT_FALSE(Doc().OnUpdateUndo());

  // Starts a command and leaves it open. A fully connected 2 x 2 layer has no blocks to cut, so
  // the refusal below is due to the recording alone.
  Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext()));
  Define(definition, 2, 2, MCM_FULL);
  EXPECT_FALSE(Doc().AddNeuronLayer(definition, 0, nullptr)) << "another command is recorded";
  Doc().EndCommand(false);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DocInsertTest, RandomLayerGivesEachSourceAtMostItsLinks) {
  SelectGrid(3, 1);
  CNeuronLayerDefinition definition;
  Define(definition, 5, 1, MCM_RAND);
  // The 2 is the highest number of links for each source, so three sources give at most 6.
  ASSERT_TRUE(Doc().AddNeuronLayer(definition, 2, nullptr));
  size_t links = 0;
  // The sources are the first three neurons, as SelectGrid added them before the layer existed.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LE(Net().GetNeurons()[i]->m_outputLinks.size(), 2u);
    links += Net().GetNeurons()[i]->m_outputLinks.size();
  }
  // The sum equals all links of the net, so no link starts at a neuron of the new layer.
  EXPECT_EQ(links, Net().GetLinks().size());
}

TEST_F(DocInsertTest, BlockNetIsMergedSnappedAndStartsTrainingAfresh) {
  AddNeuron("old", CPoint(1000, 1000));
  auto block = std::make_unique<CNeuronNet>();
  // Both neurons lie off a grid of 30: 507 leaves 27, 551 leaves 11 and 613 leaves 13. The later
  // checks for 0 can pass only after snapping.
  CNeuron *a = CNetBuilder(*block).Neuron(NT_HIDDEN, "a", CPoint(507, 613));
  CNeuron *b = CNetBuilder(*block).Neuron(NT_HIDDEN, "b", CPoint(551, 613));
  CNetBuilder(*block).Link(a, b);
  CGrid grid;
  grid.m_spacing = 30;
  Doc().SetViewGrid(&grid);
  // Leftovers of an earlier training: a repetition count, a pane mode and a plotted error. The
  // merge must reset all three, as the net they belong to has changed.
  g_lessonRepCounter.store(7);
  Doc().m_stepPaneMode = 0;
  Doc().GetNetErrorGraph().GetPoints().AddPair(1, 0.3, 0.3);
  const std::vector<uint8_t> before = Bytes();

  ASSERT_TRUE(Doc().AddBlockNet(std::move(block), kUndoAddLstmGroup));
  // The grid is a local variable, so the document's pointer to it is withdrawn before the test
  // ends.
  Doc().SetViewGrid(nullptr);
  ASSERT_EQ(Net().GetNeurons().size(), 3u);
  EXPECT_EQ(Net().GetLinks().size(), 1u);
  ASSERT_EQ(Doc().m_selectedNeurons.size(), 2u) << "the block is selected";
  for (const CNeuron *neuron : Doc().m_selectedNeurons) {
    EXPECT_EQ(neuron->GetPosition().x % 30, 0) << neuron->m_name;
    EXPECT_EQ(neuron->GetPosition().y % 30, 0) << neuron->m_name;
  }
  // The names come newest first: the snap follows the add and stands before it.
  EXPECT_EQ(GetCmdManager().GetUndoNames(),
            (std::vector<std::string>{kUndoSnapToGrid, kUndoAddLstmGroup}))
      << "the add, then the snap are recorded";
  EXPECT_EQ(g_lessonRepCounter.load(), 0u);
  EXPECT_EQ(Doc().m_stepPaneMode, 1);
  EXPECT_EQ(Doc().GetNetErrorGraph().GetPoints().GetPlottedCount(), 0u);
  // Delivers the posted messages to the view; the request to zoom to the net is seen only after
  // that.
  m_view.Pump();
  ASSERT_EQ(m_view.Count(WM_COMMAND), 1u);
  EXPECT_EQ(m_view.LastWParam(WM_COMMAND), intptr_t(kCmdIdZoomFit));

  // Add and snap are separate commands, so it takes two undos to reach the bytes from before the
  // merge.
  Doc().OnUndo();
  Doc().OnUndo();
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DocInsertTest, BlockNetIsRefusedWhileACommandIsRecorded) {
  auto block = std::make_unique<CNeuronNet>();
  CNetBuilder(*block).Neuron(NT_HIDDEN, "a");
  Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext()));
  EXPECT_FALSE(Doc().AddBlockNet(std::move(block), kUndoAddLstmGroup));
  Doc().EndCommand(false);
  // The refused block's neuron must not have reached the document, whose own net was empty from
  // the start.
  EXPECT_TRUE(Net().GetNeurons().empty());
}

} // namespace
