//===- CmdAddNeuronLayerTest.cpp - Neuron matrices and layers --------------===//

#include "tests/document/StructCmdScenarios.h"
#include "document/StructureCommands.h"

#include <gtest/gtest.h>

namespace {

TEST(CmdAddNeuronMatrix, IdsNamesPositionsAndSharedThreshold) {
  SStructScenario s;
  CNeuron *old = s.build.Neuron(NT_HIDDEN, "old");
  // Selected beforehand to show that the new matrix takes the selection over from it.
  old->m_selected = true;
  const int32_t highest = s.net.GetHighestID();
  CNeuronArrayDefinition def;
  def.m_dimX = 3;
  def.m_dimY = 2;
  def.m_distX = 70;
  def.m_distY = 80;
  // Makes all six neurons share one threshold object, which starts with the template's 0.3.
  def.m_convolutionalThresholds = true;
  def.m_neuronPropTemplate.m_actThres = 0.3;
  // Must not appear in the result, since each new neuron is named after its ID.
  def.m_neuronPropTemplate.m_name = "template name";
  const std::vector<uint8_t> before = NetBytes(s.net);
  std::unique_ptr<CCmdAddNeuronMatrix> command = CreateAddNeuronMatrixCmd(s.context, def);
  EXPECT_EQ(command->GetName(), "Add Neuron Matrix");
  ASSERT_TRUE(command->Execute());
  ASSERT_EQ(command->GetNeurons().size(), 6u);
  ASSERT_EQ(command->GetSharedWeights().size(), 1u);
  // Neurons are laid out row by row: index 4 is column 1 of row 1 and stands at (70, 80).
  for (size_t i = 0; i < 6; ++i) {
    const CNeuron *neuron = command->GetNeurons()[i];
    EXPECT_EQ(neuron->m_id, highest + 1 + int32_t(i));
    EXPECT_EQ(neuron->m_name, std::to_string(neuron->m_id)); // default name "" + ID
    EXPECT_EQ(neuron->m_position, CPoint(int(i % 3) * 70, int(i / 3) * 80));
    EXPECT_EQ(neuron->GetSharedWeight(), command->GetSharedWeights()[0]);
    EXPECT_TRUE(neuron->m_selected);
  }
  EXPECT_FALSE(old->m_selected);
  // The shared threshold takes its ID after the six neurons.
  EXPECT_EQ(command->GetSharedWeights()[0]->m_id, highest + 7);
  EXPECT_EQ(command->GetSharedWeights()[0]->m_sharedValue, 0.3);
  // The manager owns the command from here on and the local pointer is empty, so the remaining
  // checks look at the net alone.
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(s.net.GetNeurons().size(), 1u);
  EXPECT_TRUE(s.net.GetSharedWeights().empty());
}

TEST(CmdAddNeuronMatrix, RefusesWhatCannotStandOnTheCanvas) {
  // The canvas ends at 30000. With 502 columns the last one would stand at 501 * 60 = 30060, and
  // with 30002 rows at distance 1 the last would stand at 30001. Zero and negative counts and a
  // negative distance are refused too.
  struct SCase {
    const char *name;
    int32_t dimX, dimY, distX, distY;
  } cases[] = {{"NoColumns", 0, 2, 60, 60},      {"NoRows", 2, -1, 60, 60},
               {"NegativeDistance", 2, 2, -60, 60}, {"WiderThanCanvas", 502, 1, 60, 60},
               {"TallerThanCanvas", 1, 30002, 60, 1}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    SStructScenario s;
    // One neuron in the net, so the comparison below does not run over an empty one.
    s.Row(1, 1000);
    CNeuronArrayDefinition def;
    def.m_dimX = c.dimX;
    def.m_dimY = c.dimY;
    def.m_distX = c.distX;
    def.m_distY = c.distY;
    const std::vector<uint8_t> before = NetBytes(s.net);
    CCmdAddNeuronMatrix command(s.context, &def);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(NetBytes(s.net), before);
  }
}

struct SLayerSizeCase {
  const char *name;
  SMatrixConnection blockPlan;
  bool ok;
  // Compared only where ok is true.
  uint32_t dimX, dimY;
};

TEST(CmdAddNeuronLayer, AutoSizingTable) {
  // Along each axis the source yields (size - block) / (block - overlap) + 1 blocks, and the layer
  // needs (blocks - 1) * (target block - target overlap) + target block neurons. For
  // OverlapOnBothSides that is (5 - 3) / 2 + 1 = 2 blocks and 1 * 1 + 2 = 3 neurons. An overlap as
  // large as its block would make the step zero. In BeyondTheIntRange the product 65537 * 65536
  // would wrap to a harmless looking 65536 in 32 bits.
  const SLayerSizeCase cases[] = {
      {"SixBySixInTwosToOnes", {nullptr, 6, 6, 2, 2, 0, nullptr, 0, 0, 1, 1, 0, false}, true, 3, 3},
      {"SixBySixInTwosToTwos", {nullptr, 6, 6, 2, 2, 0, nullptr, 0, 0, 2, 2, 0, false}, true, 6, 6},
      {"OverlapOnBothSides", {nullptr, 5, 5, 3, 3, 1, nullptr, 0, 0, 2, 2, 1, false}, true, 3, 3},
      {"RectangularBlocks", {nullptr, 4, 6, 2, 3, 0, nullptr, 0, 0, 3, 1, 0, false}, true, 6, 2},
      {"OneBlockIsTheGrid", {nullptr, 3, 2, 3, 2, 0, nullptr, 0, 0, 4, 5, 0, false}, true, 4, 5},
      {"SourceNotDivisible", {nullptr, 5, 5, 2, 2, 0, nullptr, 0, 0, 1, 1, 0, false}, false, 0, 0},
      {"SourceBlockTooLarge", {nullptr, 2, 2, 3, 1, 0, nullptr, 0, 0, 1, 1, 0, false}, false, 0, 0},
      {"SourceBlockZero", {nullptr, 2, 2, 0, 1, 0, nullptr, 0, 0, 1, 1, 0, false}, false, 0, 0},
      {"SourceOverlapTooLarge", {nullptr, 4, 4, 2, 2, 2, nullptr, 0, 0, 1, 1, 0, false}, false, 0, 0},
      {"TargetBlockZero", {nullptr, 4, 4, 2, 2, 0, nullptr, 0, 0, 0, 1, 0, false}, false, 0, 0},
      {"TargetOverlapTooLarge", {nullptr, 4, 4, 2, 2, 0, nullptr, 0, 0, 2, 3, 2, false}, false, 0, 0},
      {"BeyondTheIntRange", {nullptr, 65537, 1, 1, 1, 0, nullptr, 0, 0, 65536, 1, 0, false}, false, 0, 0},
  };
  for (const SLayerSizeCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t dimX = 0;
    uint32_t dimY = 0;
    EXPECT_EQ(CCmdAddNeuronLayer::AutoLayerSize(c.blockPlan, dimX, dimY), c.ok);
    if (c.ok) {
      EXPECT_EQ(dimX, c.dimX);
      EXPECT_EQ(dimY, c.dimY);
    }
  }
}

TEST(CmdAddNeuronLayer, AutoLayerOverSixBySixGridIsThreeByThree) {
  SStructScenario s;
  s.sources = s.Grid(6, 6, 1000);
  // The 7 x 7 given here is only a start value: automatic sizing replaces it, and the command
  // writes the 3 x 3 it computed back into this definition, as the checks below read.
  CNeuronLayerDefinition &def = s.LayerDef(7, 7, MCM_GROUPED, NLCM_AUTO);
  SMatrixConnection blockPlan{&s.sources, 6, 6, 2, 2, 0, nullptr, 0, 0, 1, 1, 0, true};
  auto command = CreateAddNeuronLayerCmd(s.context, def, s.sources, 0, &blockPlan);
  EXPECT_EQ(command->GetName(), "Add Neuron Layer");
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(def.m_arrayDef.m_dimX, 3);
  EXPECT_EQ(def.m_arrayDef.m_dimY, 3);
  EXPECT_EQ(command->GetNeurons().size(), 9u);
  // Nine blocks of four sources each, one block for each new neuron.
  EXPECT_EQ(command->GetLinks().size(), 36u);
  // Four shared weights, each for one place of the 2 x 2 source blocks.
  ASSERT_EQ(command->GetSharedWeights().size(), 4u);
  for (CSharedWeight *shared : command->GetSharedWeights()) {
    // Each shared weight serves one link per new neuron, so 4 * 9 covers all 36 links.
    EXPECT_EQ(shared->GetSharers().size(), 9u);
    EXPECT_EQ(shared->m_sharedValue, 0.25);
  }
  // Block w of the sources feeds new neuron w in reading order.
  CNeuron *first = command->GetNeurons()[0];
  ASSERT_EQ(first->m_inputLinks.size(), 4u);
  EXPECT_EQ(first->m_inputLinks[0]->m_sourceNeuron, s.sources[0]);
  // In a grid six wide, the first 2 x 2 block holds the sources 0, 1, 6 and 7, so the fourth input
  // comes from source 7.
  EXPECT_EQ(first->m_inputLinks[3]->m_sourceNeuron, s.sources[7]);
  EXPECT_EQ(command->GetConnectSpec().targetGrid, nullptr); // lived for the execution only
}

TEST(CmdAddNeuronLayer, RefusedConnectionDeletesTheBuiltNeurons) {
  struct SCase {
    const char *name;
    int32_t mode;
    int32_t createMode;
    bool withSpec;
  } cases[] = {
      {"OneToOneCountsDiffer", MCM_1_1, NLCM_MANUAL, false},
      {"ManualBlockCountsDiffer", MCM_GROUPED, NLCM_MANUAL, true},
      {"GroupedWithoutSpec", MCM_GROUPED, NLCM_MANUAL, false},
      {"UnknownMode", 9, NLCM_MANUAL, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    SStructScenario s;
    s.sources = s.Grid(2, 2, 1000);
    // Three new neurons face four sources, which one-to-one connection cannot pair.
    CNeuronLayerDefinition &def = s.LayerDef(3, 1, c.mode, c.createMode);
    // Blocks of 1 x 1 over the 2 x 2 grid make four blocks, again one more than the manual layer
    // has neurons.
    SMatrixConnection blockPlan{&s.sources, 2, 2, 1, 1, 0, nullptr, 0, 0, 1, 1, 0, false};
    const std::vector<uint8_t> before = NetBytes(s.net);
    auto command =
        CreateAddNeuronLayerCmd(s.context, def, s.sources, 0, c.withSpec ? &blockPlan : nullptr);
    // The neurons can be built in these cases and only the connection fails, so the command has to
    // take its own work back.
    EXPECT_FALSE(command->Execute());
    EXPECT_TRUE(command->GetNeurons().empty()); // deleted, not leaked (ASan)
    EXPECT_EQ(NetBytes(s.net), before);
  }
}

TEST(CmdAddNeuronLayer, UnconnectedDefinitionAddsOnlyTheLayer) {
  SStructScenario s;
  s.sources = s.Row(2, 1000);
  CNeuronLayerDefinition &def = s.LayerDef(2, 2, CCmdAddAndConnect::kNoConnect);
  auto command = CreateAddNeuronLayerCmd(s.context, def, s.sources, 0, nullptr);
  // The mode alone does not tell whether links are made: it reads as full connection here, yet no
  // link is created below.
  EXPECT_EQ(command->GetConnectMode(), MCM_FULL); // the recording's mode
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetNeurons().size(), 4u);
  EXPECT_TRUE(command->GetLinks().empty());
}

TEST(CmdAddNeuronLayer, RandomLimitAndSourcesAreCopied) {
  SStructScenario s;
  std::vector<CNeuron *> selected = s.Row(3, 1000);
  CNeuronLayerDefinition &def = s.LayerDef(4, 1, MCM_RAND);
  auto command = CreateAddNeuronLayerCmd(s.context, def, selected, 2, nullptr);
  selected.clear(); // the command keeps its own copy
  EXPECT_EQ(command->GetRandomLinkLimit(), 2);
  ASSERT_TRUE(command->Execute());
  // The limit counts per source: three sources with two links each make 6, whereas two for each of
  // the four targets would make 8.
  EXPECT_EQ(command->GetLinks().size(), 6u);
  // 4000000000 does not fit a signed 32-bit limit and is held at the largest value instead of
  // turning negative. This command is created with no sources and never executed.
  EXPECT_EQ(CreateAddNeuronLayerCmd(s.context, def, {}, 4000000000u, nullptr)->GetRandomLinkLimit(),
            2147483647);
}

} // namespace
