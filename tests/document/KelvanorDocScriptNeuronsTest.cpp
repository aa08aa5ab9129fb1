//===- KelvanorDocScriptNeuronsTest.cpp - AddInput, AddHidden, AddOutput --===//

#include "document/DocEditSupport.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdAdd.h"
#include "document/undo/CmdManager.h"

#include <limits>
#include <string>

using namespace doctest;

namespace {

class ScriptNeuronTest : public DocEditTest {};

TEST_F(ScriptNeuronTest, EachKindHasItsFixedPropertiesAndIsOneUndoStep) {
  struct SCase {
    int kind;
    uint8_t actFunc;
    double sustain;
    bool locked;
    bool shown;
    double normLow;
    double fireThreshold;
  };
  // The lowest finite float, widened to double so that it compares exactly.
  // numeric_limits<float>::min() would not do, as it is the smallest positive normal value.
  const double lowest = -double(std::numeric_limits<float>::max());
  const SCase cases[] = {
      {0, AF_IDENTICAL, 1.0, true, true, -1.0, lowest},
      {1, AF_LOGISTIC, 0.0, false, false, 0.0, -1.0},
      {2, AF_LOGISTIC, 0.0, false, true, 0.0, -1.0},
  };
  // Defaults of the editor that the script neurons do not take.
  SNeuronDefaults defaults = GetNeuronDefaults();
  // The defaults are shared state, so they are saved here and put back after the loop. The changed
  // width 90, AF_TAN_H and 7.0 differ from the values expected of every kind, so a default that
  // slipped through would show.
  const SNeuronDefaults saved = defaults;
  defaults.width = 90;
  defaults.actFunc = AF_TAN_H;
  defaults.expLogistic = 7.0;
  SetNeuronDefaults(defaults);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.kind);
    // Each kind starts with an empty undo list, so the count of 1 below shows that adding a neuron
    // is exactly one step.
    GetCmdManager().Clear();
    // Must be read before the neuron is added, because adding it uses up this ID.
    const int32_t id = Net().GetNextID();
    const std::vector<uint8_t> before = Bytes();
    ASSERT_TRUE(Doc().AddNeuronByScript(c.kind, 600, 900, ""));
    CNeuron *neuron = Net().GetNeurons().back();
    EXPECT_EQ(neuron->GetID(), id);
    EXPECT_EQ(neuron->m_neuronType, c.kind);
    EXPECT_EQ(neuron->m_actFunc, c.actFunc);
    EXPECT_EQ(neuron->m_actSustain, c.sustain);
    EXPECT_EQ(neuron->m_locked, c.locked);
    EXPECT_EQ(neuron->m_displayName, c.shown);
    EXPECT_EQ(neuron->m_displayAct, c.shown);
    EXPECT_EQ(neuron->m_normRangeLow, c.normLow);
    EXPECT_EQ(neuron->m_normRangeHigh, 1.0);
    EXPECT_EQ(neuron->m_fireThresLow, c.fireThreshold);
    EXPECT_EQ(neuron->m_fireThresHi, c.fireThreshold);
    EXPECT_FALSE(neuron->m_useNormalization);
    EXPECT_FALSE(neuron->m_useActIgnoreVal);
    EXPECT_EQ(neuron->m_actIgnoreVal, 2.0);
    EXPECT_EQ(neuron->GetThreshold(), 0.0);
    EXPECT_EQ(neuron->m_outputRecovTime, 1);
    EXPECT_EQ(neuron->m_outputFireLevel, OFL_ACT);
    EXPECT_FALSE(neuron->m_isPixel);
    EXPECT_EQ(neuron->m_width, 45);
    EXPECT_EQ(neuron->m_act, 0.0);
    EXPECT_EQ(neuron->m_expLogistic, 3.0);
    EXPECT_EQ(neuron->m_parmTanHyp, 3.0);
    EXPECT_EQ(neuron->m_leakage, 0.01);
    EXPECT_EQ(neuron->m_binDiffSlope, 100.0);
    EXPECT_TRUE(neuron->m_allowTeacherOutputConnect);
    EXPECT_EQ(GetCmdManager().GetCount(), 1);
    EXPECT_EQ(GetCmdManager().GetUndoName(), "Insert Neuron");
    ExpectUndoRedoRoundTrip(before);
  }
  SetNeuronDefaults(saved);
}

TEST_F(ScriptNeuronTest, PositionIsSnappedAndLimitedAndTheNameKeptOrGiven) {
  CGrid grid;
  grid.m_spacing = 50;
  grid.m_snapOn = true;
  Doc().SetViewGrid(&grid);
  // With a spacing of 50, y = 10 snaps to 0, and x = 40000 is cut to the limit of 30000.
  ASSERT_TRUE(Doc().AddNeuronByScript(0, 40000, 10, ""));
  CNeuron *first = Net().GetNeurons().back();
  EXPECT_EQ(first->GetPosition(), CPoint(30000, 0));
  // The default name depends on the ID, so a second neuron with the same ID supplies the expected
  // text.
  CNeuron probe;
  probe.SetID(uint32_t(first->GetID()), false);
  EXPECT_EQ(first->m_name, probe.m_name) << "an empty name keeps the default name";

  ASSERT_TRUE(Doc().AddNeuronByScript(2, 124, 176, "out"));
  CNeuron *second = Net().GetNeurons().back();
  // Snapping goes to the nearest grid line, not downwards: 124 / 50 = 2.48 gives 100 and 176 / 50
  // = 3.52 gives 200.
  EXPECT_EQ(second->GetPosition(), CPoint(100, 200));
  EXPECT_EQ(second->m_name, "out");

  // The document refers to this grid object and does not copy it, so clearing the flag takes
  // effect at the next add.
  grid.m_snapOn = false;
  ASSERT_TRUE(Doc().AddNeuronByScript(1, 124, 176, "h"));
  EXPECT_EQ(Net().GetNeurons().back()->GetPosition(), CPoint(124, 176));
  // The grid is a local variable, so the document must let go of it before the test ends.
  Doc().SetViewGrid(nullptr);
}

TEST_F(ScriptNeuronTest, RefusedWhileACommandIsInProgressOrForAnUnknownKind) {
  const std::vector<uint8_t> before = Bytes();
  EXPECT_FALSE(Doc().AddNeuronByScript(3, 10, 10, "x"));
  EXPECT_TRUE(Bytes() == before);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);

  // Leaves a command open on purpose, which is what makes the next add fail.
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  {
    // While a script runs, the script ends instead of a box.
    CAbortLog aborts;
    CScriptRunning running;
    EXPECT_FALSE(Doc().AddNeuronByScript(1, 10, 10, "x"));
    ASSERT_EQ(aborts.m_aborts.size(), 1u);
    EXPECT_EQ(aborts.m_aborts[0].first, 1);
    // The abort text joins the box's caption and its message with a colon; without a running
    // script they appear separately.
    EXPECT_EQ(aborts.m_aborts[0].second, "Neuron add error: Another action is currently in progress!");
  }
  // Closes the open command without keeping it, so neither the net nor the undo list shows a
  // trace.
  Doc().EndCommand(false);
  EXPECT_TRUE(Bytes() == before);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(ScriptNeuronTest, RefusedWithABoxWhenAViewShowsIt) {
  // A view exists and no script is running, so the refusal is shown in a box and needs an answer.
  CTestView view;
  ASSERT_TRUE(Doc().BeginOneStepCommand(std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().AddNeuronByScript(0, 10, 10, ""));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Another action is currently in progress!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Neuron add error");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  Doc().EndCommand(false);
}

} // namespace
