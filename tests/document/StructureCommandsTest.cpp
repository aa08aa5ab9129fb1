//===- StructureCommandsTest.cpp - The document's side of the insertions ---===//

#include "StructCmdScenarios.h"
#include "document/StructureCommands.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

namespace {

// Exercises the plain functions behind several dialogs and commands without opening a dialog:
// input goes in as values, and the results are compared with exact numbers and message texts.
// Tests that need neurons build a scenario of their own, so no net is shared between them, while
// the two range-check tests run over tables and need no net. Only the proxy port test goes through
// the undo stack: it changes the net between capturing and executing a command, then hands the
// command to the manager and undoes it.
TEST(LayerSources, RowsWithinElevenUnitsAndNonRectangularSelections) {
  SStructScenario s;
  // Rows of 3, 3 and 2; the second row's y differ by up to 11.
  std::vector<CNeuron *> top = s.Row(3, 1000);
  std::vector<CNeuron *> middle = s.Row(3, 1100);
  // The row's top is 1100, so 1111 lies exactly 11 below it, the largest distance that still
  // counts as the same row.
  middle[1]->m_position.y = 1111;
  std::vector<CNeuron *> bottom = s.Row(2, 1300);
  // Shuffled on purpose: the expected reading order can then come only from the positions, not
  // from the order of selection.
  std::vector<CNeuron *> selected{bottom[1], middle[2], top[0], middle[1],
                                  bottom[0], top[2],    middle[0], top[1]};
  SLayerSources sources = OrderLayerSources(selected);
  // The widest row gives dimX and the number of rows gives dimY. Rows of 3, 3 and 2 hold 8 neurons
  // where 3 x 3 needs 9, hence not rectangular.
  EXPECT_EQ(sources.dimX, 3u);
  EXPECT_EQ(sources.dimY, 3u);
  EXPECT_FALSE(sources.rectangular);
  EXPECT_EQ(sources.ordered, (std::vector<CNeuron *>{top[0], top[1], top[2], middle[0], middle[1],
                                                     middle[2], bottom[0], bottom[1]}));
  EXPECT_EQ(LayerSelectionText(sources), "Dimensions of current selection: 3 x 3 (Non-Rect)");
  middle[1]->m_position.y = 1112; // 12 below the row's top: a row of its own
  sources = OrderLayerSources(selected);
  EXPECT_EQ(sources.dimY, 4u);
  // Without middle[1] the selection is two full rows of two, at y 1000 and 1100.
  sources = OrderLayerSources({top[0], top[1], middle[0], middle[2]});
  EXPECT_TRUE(sources.rectangular);
  EXPECT_EQ(LayerSelectionText(sources), "Dimensions of current selection: 2 x 2 (Rect)");
}

TEST(LayerSources, BlockDialogValuesAndSpec) {
  SStructScenario s;
  SLayerSources sources = OrderLayerSources(s.Grid(4, 2, 1000));
  CNeuronLayerDefinition &def = s.LayerDef(5, 6, MCM_GROUPED, NLCM_AUTO);
  // With NLCM_AUTO the proposed target size is that of the sources, 4 x 2, and the definition's 5
  // x 6 is passed over.
  SLayerBlockValues values = InitialLayerBlockValues(sources, def);
  EXPECT_EQ(values.tDimX, 4u);
  EXPECT_EQ(values.tDimY, 2u);
  EXPECT_EQ(values.sGrpDimX, 1u);
  values.sGrpDimX = 2;
  values.tDimX = 2;
  // The plan points into sources.ordered instead of holding its own list, so sources must outlive
  // it. The call also writes to def.
  SMatrixConnection blockPlan = MakeLayerConnectSpec(sources, values, def);
  EXPECT_EQ(blockPlan.sourceGrid, &sources.ordered);
  EXPECT_EQ(blockPlan.sDimX, 4u);
  EXPECT_EQ(blockPlan.sGrpDimX, 2u);
  EXPECT_EQ(def.m_arrayDef.m_dimX, 2); // the entered size becomes the definition's
  // In manual mode the proposal comes from the definition. Its 5 x 6 has become 2 x 2: the entered
  // tDimX of 2 and the untouched tDimY of 2.
  def.m_createMode = NLCM_MANUAL;
  values = InitialLayerBlockValues(sources, def);
  EXPECT_EQ(values.tDimX, 2u);
  EXPECT_EQ(values.tDimY, 2u);
}

// Each field's range is checked before the two are compared: max 0.000009 with min 0.1 is also in
// the wrong order, yet the range message for max is the one expected. Min and max must differ, so
// 0.5 with 0.5 is refused.
TEST(DecayDialog, ChecksInOrderWithTheirMessages) {
  struct SCase {
    uint32_t count;
    double max, min;
    const char *message;
    int field;
  } cases[] = {
      {5, 0.99, 0.1, nullptr, 0},
      {1, 0.5, 7.0, nullptr, 0}, // Min is not looked at for one neuron
      {5, 0.000009, 0.1, "Minimum allowed value for sustain factor is 0.00001.", DF_MAX},
      {5, 1.0, 0.1, "Maximum allowed value for sustain factor is 0.99999.", DF_MAX},
      {2, 0.5, 0.0, "Minimum allowed value for sustain factor is 0.00001.", DF_MIN},
      {2, 0.5, 0.999991, "Maximum allowed value for sustain factor is 0.99999.", DF_MIN},
      {2, 0.5, 0.5, "Minimum sustain factor must be smaller than maximum sustain factor.", DF_MIN},
      {0, 0.5, 0.1, "Enter an integer between 1 and 1000000.", DF_COUNT},
  };
  for (const SCase &c : cases) {
    std::optional<SDialogInputError> error = CheckDecayDialog(c.count, c.max, c.min);
    SCOPED_TRACE(c.message ? c.message : "accepted");
    ASSERT_EQ(error.has_value(), c.message != nullptr);
    if (error) {
      EXPECT_EQ(error->message, c.message);
      EXPECT_EQ(error->field, c.field);
    }
  }
}

// The 'To' field is checked against the minimum first: 1 and 1 are both too small, and LF_TO is
// reported. Ranges go before the comparison, so 10001 to 10000 gives the maximum message. Unlike
// the sustain factors, equal lengths such as 2 and 2 are accepted.
TEST(DelayDialog, ChecksInOrderWithTheirMessages) {
  struct SCase {
    int64_t from, to;
    const char *message;
    int field;
  } cases[] = {
      {2, 6, nullptr, 0},
      {2, 2, nullptr, 0},
      {1, 1, "Minimum allowed value for delay link length is 2.", LF_TO},
      {1, 4, "Minimum allowed value for delay link length is 2.", LF_FROM},
      {2, 10001, "Maximum allowed value for delay link length is 10000.", LF_TO},
      {10001, 10000, "Maximum allowed value for delay link length is 10000.", LF_FROM},
      {5, 4, "Link length in 'From' field must be smaller or equal to the value in 'To' field.",
       LF_FROM},
  };
  for (const SCase &c : cases) {
    std::optional<SDialogInputError> error = CheckDelayDialog(c.from, c.to);
    SCOPED_TRACE(c.message ? c.message : "accepted");
    ASSERT_EQ(error.has_value(), c.message != nullptr);
    if (error) {
      EXPECT_EQ(error->message, c.message);
      EXPECT_EQ(error->field, c.field);
    }
  }
}

TEST(CodeGenerationCommands, CppProposesTheNetFileName) {
  // The preset is the file name without directory and extension; a bare name passes through
  // unchanged.
  EXPECT_EQ(CppNetNamePreset("/home/user/nets/Test.kvn"), "Test");
  EXPECT_EQ(CppNetNamePreset("Test"), "Test");
  EXPECT_EQ(CppNetNamePreset(""), "");
  SStructScenario s;
  s.Row(1, 1000);
  CScriptedUiService ui;
  std::vector<std::string> presets;
  // Stands in for the name prompt: it notes the preset offered and returns no name, as a cancelled
  // prompt would. Generation must then return false, and the single entry in presets shows that it
  // asked exactly once.
  auto cancel = [&](const std::string &preset) -> std::optional<std::string> {
    presets.push_back(preset);
    return std::nullopt;
  };
  EXPECT_FALSE(GenerateCppCode(s.net, "/tmp/nets/Test.kvn", cancel, ui));
  EXPECT_EQ(presets, std::vector<std::string>{"Test"});
}

} // namespace

namespace {

TEST(AutoArrangeProxyPorts, RecordedAsAPropertyChangeAndUndone) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CGroup *group = s.groups.Group({row[0], row[1], row[2]});
  CProxyPort *b = s.groups.Port(group, row[0], true);
  CProxyPort *a = s.groups.Port(group, row[1], true);
  CProxyPort *in = s.groups.Port(group, row[2], false);
  // The names run against both the creation order and the neurons' x positions, so a ends up left
  // of b only if the ports are sorted by name.
  b->m_name = "b";
  a->m_name = "a";
  group->SetCollapsed(true, true);
  CGroup *bare = s.groups.Group({}, "bare");
  // Taken after the whole set-up, collapse included, so that undo is measured against the state
  // just before the arranging.
  const std::vector<uint8_t> before = NetBytes(s.net);
  auto command = std::make_unique<CCmdChangeProperties>(s.context);
  command->SetName(kCmdNameAutoAlignPorts);
  command->AddGroups({group, bare});
  // Must come before the arranging: the command records a change made outside it, and needs the
  // old state to find and undo that change.
  command->CaptureBefore();
  EXPECT_EQ(AutoArrangeProxyPorts({group, bare}), 1u);
  EXPECT_LT(a->GetRelativePosition().m_x, b->GetRelativePosition().m_x);
  EXPECT_EQ(in->GetRelativePosition().m_y, -0.4);
  ASSERT_TRUE(command->Execute());
  // Execute drops what did not change: bare has no ports to arrange, so only group stays in the
  // command.
  EXPECT_EQ(command->GetGroups(), std::vector<CGroup *>{group});
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(s.manager.GetUndoName(), "");
  EXPECT_EQ(s.manager.GetRedoName(), "Auto-Align Proxy Ports");
}

TEST(ExecutableWhenFiring, DialogValuesAndOk) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  row[0]->m_launchProgram = "/usr/bin/true";
  SLaunchSettings shown = LaunchSettingsOf(row);
  // Each setting is merged on its own: both neurons have the launch switched off, so that value is
  // determined although their programs differ.
  ASSERT_TRUE(shown.openOnFire.has_value());
  EXPECT_FALSE(*shown.openOnFire);
  EXPECT_EQ(shown.program, ""); // the neurons disagree
  row[1]->m_launchOnFire = true;
  EXPECT_FALSE(LaunchSettingsOf(row).openOnFire.has_value());

  ApplyLaunchSettings(row, {std::nullopt, "ignored", ""}); // undetermined: nothing
  EXPECT_EQ(row[1]->m_launchProgram, "");
  // Set beforehand so that the check below shows that applying an enabled launch leaves no neuron
  // still asking for consent.
  row[0]->m_launchNeedsConsent = true;
  ApplyLaunchSettings(row, {true, "/usr/bin/env", "--version"});
  for (CNeuron *neuron : row) {
    EXPECT_TRUE(neuron->m_launchOnFire);
    EXPECT_EQ(neuron->m_launchProgram, "/usr/bin/env");
    EXPECT_EQ(neuron->m_launchArguments, "--version");
    EXPECT_FALSE(neuron->NeedsLaunchConsent());
  }
  ApplyLaunchSettings(row, {false, "", ""});
  EXPECT_FALSE(row[0]->m_launchOnFire);
  EXPECT_EQ(row[0]->m_launchProgram, "/usr/bin/env"); // kept for the next time
}

} // namespace
