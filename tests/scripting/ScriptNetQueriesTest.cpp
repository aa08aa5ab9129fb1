// The script queries of the net by neuron number, on the real engine, the
// dispatcher and the document: the counts and lookups of an empty and of a
// small layered net, activations mapped back from the normalisation range,
// the winner, the net errors, the document's state and the view's grid.

#include "ScriptCommandSupport.h"

#include "core/Grid.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "scripting/ScriptNetQueries.h"
#include "training/GradientNets.h"

#include <string>
#include <vector>

namespace {

using scriptcmd::ScriptCommandTest;

/// Runs scripts whose T(text) calls are collected in order.
class NetQueryTest : public ScriptCommandTest {
protected:
  /// Runs \p body as main's body and expects it to end without error.
  void RunBody(const std::string &body) {
    // The T function puts each text in brackets, which keeps separate calls apart in the trace.
    // ASSERT_EQ in a helper leaves only the helper, so after a failed run the calling test still
    // goes on to its own checks.
    ASSERT_EQ(Run("void T(const string &in s) { Trace(\"[\" + s + \"]\"); }\nvoid main()\n{\n" +
                  body + "\n}\n"),
              SR_OK)
        << m_windows.m_trace;
  }

  /// Inputs in0 and in1, hidden h1_0 and h1_1, output out0; analysed.
  void BuildNet() {
    // The layered net is a local that ends with this method, so the document's net takes a copy of
    // it. The structure is analysed afterwards, on the copy that the scripts will query.
    CLayeredNet layered({2, 2, 1}, AF_LOGISTIC, 7, 1.0);
    m_doc->Net().CopyFrom(layered.m_net, true);
    m_doc->Net().AnalyseStructure(nullptr, false);
  }
  // The first neuron with the name wins. Callers use the result without a check, so the name must
  // be one that the built net really has.
  CNeuron *Find(const std::string &name) {
    for (CNeuron *neuron : m_doc->Net().GetNeurons())
      if (neuron->m_name == name)
        return neuron;
    return nullptr;
  }
};

TEST_F(NetQueryTest, AnEmptyNetHasNoNeuronsToFind) {
  RunBody(R"(
  string s = "kept";
  double a = 7, b = 8;
  T(GetInputCount() + " " + GetOutputCount() + " " + GetHiddenLayerCount() + " " +
    GetHiddenCount() + " " + GetHiddenCount(1) + " " + GetContextCount() + " " +
    GetUnresolvedCount() + " " + GetOutputWinnerNeuron());
  T(GetInputName(1, s) + " " + GetOutputName(1, s) + " " + GetInputAct(1, a) + " " +
    GetOutputAct(1, a) + " " + GetOutputOut(1, a) + " " + GetInputActRange(1, a, b) + " " +
    GetOutputActRange(1, a, b));
  T(GetNetError() + " " + GetTrainError());
)");
  // With no neurons all counts are 0, and the winner query answers 0 too, which no real neuron can
  // have as its number. Number 1 is already out of range for each lookup, so they answer false.
  // Both errors read -1 because none has been set.
  EXPECT_EQ(Values(), (std::vector<std::string>{"0 0 0 0 0 0 0 0",
                                                "false false false false false false false",
                                                "-1 -1"}));
}

TEST_F(NetQueryTest, NeuronsAreNumberedFromOneInReadingOrder) {
  BuildNet();
  // The values are written straight into the neurons and no think step follows, so the queries
  // must return them as stored. The output gets different values for activation and output, which
  // would expose a mix-up of the two.
  Find("in1")->m_act = 0.25;
  Find("out0")->m_act = 0.75;
  Find("out0")->m_output = 0.5;
  // Numbers just outside the valid range are tried on both sides: with two inputs 0 and 3 fail,
  // with one output 0 and 2 fail. GetHiddenCount takes a layer number from 1, so layers 0 and 2
  // give 0, while the call without an argument gives the total of 2.
  RunBody(R"(
  string s = "kept";
  double a = 7, b = 8;
  T(GetInputCount() + " " + GetOutputCount() + " " + GetHiddenLayerCount() + " " +
    GetHiddenCount(0) + " " + GetHiddenCount(1) + " " + GetHiddenCount(2) + " " +
    GetHiddenCount() + " " + GetContextCount() + " " + GetUnresolvedCount());
  T(GetInputName(0, s) + " " + GetInputName(3, s) + " " + GetOutputName(2, s) + " " +
    GetInputAct(3, a) + " " + GetOutputAct(0, a) + " " + GetOutputOut(2, a) + " " +
    GetOutputActRange(2, a, b));
  GetInputName(1, s);
  string second;
  GetInputName(2, second);
  string output;
  GetOutputName(1, output);
  T(s + " " + second + " " + output);
  double in2, out1, out1Output;
  GetInputAct(2, in2);
  GetOutputAct(1, out1);
  GetOutputOut(1, out1Output);
  T(in2 + " " + out1 + " " + out1Output);
)");
  EXPECT_EQ(Values(), (std::vector<std::string>{"2 1 1 0 2 0 2 0 0",
                                                "false false false false false false false",
                                                "in0 in1 out0", "0.25 0.75 0.5"}));
}

TEST_F(NetQueryTest, ActivationsAreMappedBackIntoTheNormalisationRange) {
  BuildNet();
  CNeuron *in0 = Find("in0");
  // A logistic activation runs from 0 to 1, so 0.5 lies in the middle and maps to 50 in the range
  // 0 to 100.
  in0->m_actFunc = AF_LOGISTIC;
  in0->m_normRangeLow = 0.0;
  in0->m_normRangeHigh = 100.0;
  in0->m_useNormalization = true;
  in0->m_act = 0.5;
  CNeuron *out0 = Find("out0");
  out0->m_normRangeLow = -2.0;
  out0->m_normRangeHigh = 3.0;
  out0->m_useNormalization = false; // the range is given all the same
  // With normalisation off the activation comes back unchanged as 0.4. Mapped from 0 to 1 onto -2
  // to 3 it would have been 0.
  out0->m_act = 0.4;
  out0->m_output = 0.4;
  RunBody(R"(
  double act, low, high;
  GetInputAct(1, act);
  GetInputActRange(1, low, high);
  T(act + " " + low + " " + high);
  GetOutputAct(1, act);
  GetOutputActRange(1, low, high);
  T(act + " " + low + " " + high);
)");
  EXPECT_EQ(Values(), (std::vector<std::string>{"50 0 100", "0.4 -2 3"}));
}

TEST_F(NetQueryTest, TheWinnerIsFoundAmongTheOutputs) {
  CLayeredNet wider({1, 3}, AF_LOGISTIC, 3, 1.0);
  m_doc->Net().CopyFrom(wider.m_net, true);
  m_doc->Net().AnalyseStructure(nullptr, false);
  RunBody("T(\"\" + GetOutputWinnerNeuron());");
  // No think step has run on this net yet, so there is no winner and the query gives 0.
  EXPECT_EQ(Values(), std::vector<std::string>{"0"});
  // The third output gets by far the largest activation.
  Find("out2")->m_actThres = -20.0;
  m_doc->Net().ThinkStep(nullptr, true);
  // The net's own winner is checked first, so that a failure below points to the numbering. Neuron
  // names count from 0 and script numbers from 1, which makes out2 number 3.
  ASSERT_EQ(m_doc->Net().GetWinner(), Find("out2"));
  RunBody("T(\"\" + GetOutputWinnerNeuron());");
  EXPECT_EQ(Values(), std::vector<std::string>{"3"});
}

TEST_F(NetQueryTest, NetErrorsFileStateAndVersion) {
  BuildNet();
  m_doc->Net().SetNetError(0.125);
  m_doc->Net().SetTrainError(0.25);
  m_doc->SetModifiedFlag(true);
  RunBody(R"(
  string name = "kept", version;
  GetCurrentNetFileName(name);
  GetVersionInfo(version);
  T(GetNetError() + " " + GetTrainError() + " " + IsNetModified() + " '" + name + "' " + version);
)");
  // The document was given no path, so the file name query replaces "kept" with an empty text.
  EXPECT_EQ(Values(), std::vector<std::string>{"0.125 0.25 true '' Kelvanor V15.01.00.00"});
}

TEST_F(NetQueryTest, GridPointsAndWidthsFollowTheViewsGrid) {
  CGrid grid;
  grid.m_spacing = 10;
  grid.m_snapOn = false; // snapped all the same
  // The document works on this local grid through the pointer, so the grid has to stay alive until
  // it is detached at the end of the test.
  m_doc->SetViewGrid(&grid);
  // Points go to the nearest multiple of 10, with halves going up: 14 gives 10 and 15 gives 20.
  // The large coordinate 65535 ends at the limit of 30000. Widths from 5 to 500 are accepted, and
  // a refused one leaves the old width in place.
  struct SCase {
    const char *call;
    const char *expected;
  } cases[] = {
      {"uint16 x, y; GetGridPoint(7, 13, x, y); T(x + \" \" + y);", "10 10"},
      {"uint16 x, y; GetGridPoint(65535, 0, x, y); T(x + \" \" + y);", "30000 0"},
      {"uint16 x, y; GetGridPoint(14, 15, x, y); T(x + \" \" + y);", "10 20"},
      {"T(\"\" + GetGridWidth());", "10"},
      {"T(SetGridWidth(4) + \" \" + GetGridWidth());", "false 10"},
      {"T(SetGridWidth(501) + \" \" + GetGridWidth());", "false 10"},
      {"T(SetGridWidth(5) + \" \" + GetGridWidth());", "true 5"},
      {"T(SetGridWidth(500) + \" \" + GetGridWidth());", "true 500"},
  };
  // The cases share one grid, so their order matters: both refused widths expect the initial 10,
  // and only then do 5 and 500 change it.
  for (const SCase &c : cases) {
    m_windows.m_trace.clear();
    RunBody(c.call);
    EXPECT_EQ(Values(), std::vector<std::string>{c.expected}) << c.call;
  }
  EXPECT_EQ(int32_t(grid.m_spacing), 500);
  // Changing the grid width belongs to the view and must not mark the net as modified.
  EXPECT_FALSE(m_doc->IsModified());
  m_doc->SetViewGrid(nullptr);
}

} // namespace
