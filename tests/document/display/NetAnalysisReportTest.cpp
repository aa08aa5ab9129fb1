//===- NetAnalysisReportTest.cpp - The text of "Analyse Net" --------------===//
//
// The report over a table of small nets, compared as whole texts, and the
// menu command on the document: what it selects, shows and returns.
//
//===----------------------------------------------------------------------===//

#include "document/DocTestSupport.h"
#include "document/display/NetAnalysisReport.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "support/RelationBuilder.h"
#include "support/TempFolder.h"

#include <functional>

using namespace doctest;

namespace {

/// The figure lines of a report, in order: neurons, inputs, outputs,
/// normal hidden neurons, hidden layers, context, unresolved, links, loop
/// back links, round robin links, groups.
std::string Figures(int n, int in, int out, int hidden, int layers, int context, int unresolved,
                    int links, int loopBack, int roundRobin, int groups) {
  auto s = [](int v) { return std::to_string(v); };
  // Tabs and line ends are part of the compared text. The block closes with a blank line, so the
  // sentence on time invariance can be appended to it directly.
  return "Detected the following net characteristics\n\n"
         "Neurons:\t\t\t\t" + s(n) + "\n"
         "Input Neurons:\t\t\t" + s(in) + "\n"
         "Output Neurons:\t\t\t" + s(out) + "\n"
         "Normal Hidden Neurons:\t\t" + s(hidden) + "\n"
         "Normal Hidden Layers:\t\t" + s(layers) + "\n"
         "Context Neurons (see selection):\t" + s(context) + "\n"
         "Unresolved Neurons (see selection):\t" + s(unresolved) + "\n"
         "Links:\t\t\t\t" + s(links) + "\n"
         "Loop Back Links:\t\t\t" + s(loopBack) + "\n"
         "Round Robin Links:\t\t" + s(roundRobin) + "\n"
         "Groups:\t\t\t\t" + s(groups) + "\n\n";
}

// Both sentences hold the word "time" followed by a space and end in a blank line. WarningsOf
// relies on the two to find where the warnings begin.
const char kInvariant[] = "The network is time invariant.\n\n";
const char kVariant[] = "The network is time variant.\n\n";
// Takes the place of the whole warning list, heading included, and has no line end after it.
const char kNoWarnings[] = "There were no warnings.";

/// Two inputs (sustain 1) feeding one output (sustain 0); every recovery
/// time 1 and every link of length 1: the time-invariant base case.
struct STwoToOne {
  // Plain pointers that the struct never deletes, so a case may build through a temporary, as in
  // STwoToOne(net).i1, and the net keeps its elements afterwards.
  CNeuron *i1, *i2, *o;
  CLink *l1, *l2;
  explicit STwoToOne(CNeuronNet &net) {
    CNetBuilder build(net);
    i1 = build.Neuron(NT_INPUT, "i1", CPoint(1000, 1000));
    i2 = build.Neuron(NT_INPUT, "i2", CPoint(1100, 1000));
    o = build.Neuron(NT_OUTPUT, "o", CPoint(1000, 1200));
    // Only the inputs are set here. Lowering just one of them to 0.5, as InputSustainBelowOne
    // does, is enough to make the net time variant.
    i1->m_actSustain = i2->m_actSustain = 1.0;
    l1 = build.Link(i1, o);
    l2 = build.Link(i2, o);
  }
};

struct SReportCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only characters
  // that GoogleTest accepts there.
  const char *name;
  // Fills an empty net. It runs inside the test body, before the analysis, so it need not analyse
  // anything itself.
  std::function<void(CNeuronNet &)> build;
  std::string expected;
};

// Each expected text is joined in the report's order: the figures, the sentence on time
// invariance, then the warnings or the line saying there were none.
std::vector<SReportCase> ReportCases() {
  return {
      {"Empty", [](CNeuronNet &) {},
       Figures(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) + kInvariant +
           "The following warning(s) occured:\n\n- No neurons found!"},
      {"FeedForwardTwoToOne", [](CNeuronNet &net) { STwoToOne net3(net); },
       Figures(3, 2, 1, 0, 0, 0, 0, 2, 0, 0, 0) + kInvariant + kNoWarnings},
      {"FeedForwardWithHiddenLayerAndGroup",
       [](CNeuronNet &net) {
         CNetBuilder build(net);
         CNeuron *i = build.Neuron(NT_INPUT, "i", CPoint(1000, 1000));
         i->m_actSustain = 1.0;
         CNeuron *h1 = build.Neuron(NT_HIDDEN, "h1", CPoint(1000, 1100));
         CNeuron *h2 = build.Neuron(NT_HIDDEN, "h2", CPoint(1100, 1100));
         CNeuron *o = build.Neuron(NT_OUTPUT, "o", CPoint(1000, 1200));
         // Two links for each of the two hidden neurons give the 4 links expected. Both neurons
         // lie between input and output at the same depth, hence 2 normal hidden neurons but 1
         // layer.
         for (CNeuron *h : {h1, h2}) {
           build.Link(i, h);
           build.Link(h, o);
         }
         // Shows only in the last figure. The neurons in the group are still counted as usual.
         AddGroup(net, "g", {h1, h2});
       },
       Figures(4, 1, 1, 2, 1, 0, 0, 4, 0, 0, 1) + kInvariant + kNoWarnings},
      {"DelayedLink",
       [](CNeuronNet &net) {
         STwoToOne n(net);
         // The other link keeps length 1. All figures stay those of the base case, and only the
         // sentence on time invariance changes.
         n.l2->SetLength(2);
       },
       Figures(3, 2, 1, 0, 0, 0, 0, 2, 0, 0, 0) + kVariant + kNoWarnings},
      {"InputSustainBelowOne",
       [](CNeuronNet &net) { STwoToOne(net).i1->m_actSustain = 0.5; },
       Figures(3, 2, 1, 0, 0, 0, 0, 2, 0, 0, 0) + kVariant + kNoWarnings},
      {"OutputRecoveryTwo",
       [](CNeuronNet &net) { STwoToOne(net).o->m_outputRecovTime = 2; },
       Figures(3, 2, 1, 0, 0, 0, 0, 2, 0, 0, 0) + kVariant + kNoWarnings},
      {"SelfLinkCountsOnceInEachLoopFigure",
       [](CNeuronNet &net) {
         STwoToOne n(net);
         // Raises the links from 2 to 3. This one link is counted as a loop back link and as a
         // round robin link, so both figures are 1.
         CNetBuilder(net).Link(n.o, n.o);
       },
       Figures(3, 2, 1, 0, 0, 0, 0, 3, 1, 1, 0) + kVariant + kNoWarnings},
      {"RecurrentHiddenPair",
       [](CNeuronNet &net) {
         // i -> a -> b -> o with b feeding back into a: the analysis breaks
         // the cycle by taking a neuron of it as a context neuron.
         CNetBuilder build(net);
         CNeuron *i = build.Neuron(NT_INPUT, "i", CPoint(1000, 1000));
         i->m_actSustain = 1.0;
         CNeuron *a = build.Neuron(NT_HIDDEN, "a", CPoint(1000, 1100));
         CNeuron *b = build.Neuron(NT_HIDDEN, "b", CPoint(1000, 1200));
         CNeuron *o = build.Neuron(NT_OUTPUT, "o", CPoint(1000, 1300));
         build.Link(i, a);
         build.Link(a, b);
         // Closes the cycle. One of the two hidden neurons is then counted as context and the
         // other stays normal, which leaves 1 hidden layer. The round robin figure stays 0, unlike
         // with a link from a neuron to itself.
         build.Link(b, a);
         build.Link(b, o);
       },
       Figures(4, 1, 1, 1, 1, 1, 0, 4, 1, 0, 0) + kVariant + kNoWarnings},
      {"ContextNeuronFedByTheOutput",
       [](CNeuronNet &net) {
         // The output feeds c back; c feeds the output.
         STwoToOne n(net);
         CNetBuilder build(net);
         CNeuron *c = build.Neuron(NT_HIDDEN, "c", CPoint(1200, 1000));
         // The only link into c comes from the output, so c is counted as a context neuron and not
         // as a normal hidden one. Of the 4 links, one is a loop back link.
         build.Link(n.o, c);
         build.Link(c, n.o);
       },
       Figures(4, 2, 1, 0, 0, 1, 0, 4, 1, 0, 0) + kVariant + kNoWarnings},
      {"UnreachedHiddenNeuron",
       [](CNeuronNet &net) {
         STwoToOne n(net);
         // Without any link the neuron is unresolved and raises both the open output and the open
         // input warning. The net stays time invariant all the same.
         CNetBuilder(net).Neuron(NT_HIDDEN, "lonely", CPoint(2000, 2000));
       },
       Figures(4, 2, 1, 0, 0, 0, 1, 2, 0, 0, 0) + kInvariant +
           "The following warning(s) occured:"
           "\n\n- Neuron(s) with open output found!\n  (see selection)"
           "\n\n- Neuron(s) with open input found!\n  (see selection)"},
      {"DuplicateNamesOutputsBeforeInputs",
       [](CNeuronNet &net) {
         STwoToOne n(net);
         // The second input now shares its name with the first, and the output added next repeats
         // "o". Each kind gets its own warning, outputs first although the inputs were built
         // first.
         n.i2->m_name = "i1";
         CNeuron *o2 = CNetBuilder(net).Neuron(NT_OUTPUT, "o", CPoint(1100, 1200));
         // Gives the second output a link of its own, so that the report holds the two name
         // warnings and none about open inputs. The links are then 2 + 1 = 3.
         CNetBuilder(net).Link(n.i1, o2);
       },
       Figures(4, 2, 2, 0, 0, 0, 0, 3, 0, 0, 0) + kInvariant +
           "The following warning(s) occured:"
           "\n\n- Output Neurons with duplicate names found!\n  (see selection)"
           "\n\n- Input Neurons with duplicate names found!\n  (see selection)"},
  };
}

class NetAnalysisReport : public ::testing::TestWithParam<SReportCase> {};

TEST_P(NetAnalysisReport, MatchesTheReportWordForWord) {
  CNeuronNet net;
  GetParam().build(net);
  // Both analysis steps come before the report, which is given nothing but the net and so can only
  // tell what is found there by then.
  net.AnalyseStructure(nullptr, false);
  net.GetAnalyser().Analyse();
  EXPECT_EQ(BuildNetAnalysisReport(net), GetParam().expected);
}

// The table is built when the tests are registered, before any test body runs. The build functions
// are only stored then and called later, each on its own test's net.
INSTANTIATE_TEST_SUITE_P(Nets, NetAnalysisReport, ::testing::ValuesIn(ReportCases()),
                         [](const ::testing::TestParamInfo<SReportCase> &param) {
                           return std::string(param.param.name);
                         });

/// The warnings after the figures, from the report's end.
std::string WarningsOf(const std::string &report) {
  // No figure line contains this text, so the first match lies in the sentence on time invariance.
  // The cut comes just after the blank line that ends it, and the result starts at "The following
  // warning(s)" or "There were no warnings." A report without the sentence is returned whole, so a
  // failed comparison shows all of it.
  const size_t at = report.find("time ");
  return at == std::string::npos ? report : report.substr(report.find("\n\n", at) + 2);
}

/// Neurons but neither inputs nor outputs; a proxy port bound to nothing.
TEST(NetAnalysisReportWarnings, MissingLayersAndUnboundProxyPorts) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *a = build.Neuron(NT_HIDDEN, "a", CPoint(1000, 1000));
  CNeuron *b = build.Neuron(NT_HIDDEN, "b", CPoint(1000, 1100));
  // Leaves a with no link coming in and b with none going out, so both open-end warnings join the
  // two about missing layers.
  build.Link(a, b);
  net.AnalyseStructure(nullptr, false);
  net.GetAnalyser().Analyse();
  // Only the warnings are compared, so this test does not fix how the two hidden neurons are
  // counted in the figures.
  EXPECT_EQ(WarningsOf(BuildNetAnalysisReport(net)),
            "The following warning(s) occured:"
            "\n\n- No input neurons found!\n\n- No output neurons found!"
            "\n\n- Neuron(s) with open output found!\n  (see selection)"
            "\n\n- Neuron(s) with open input found!\n  (see selection)");

  CNeuronNet ported;
  STwoToOne n(ported);
  CGroup *group = AddGroup(ported, "g", {n.o});
  // A port as constructed, connected to nothing, is enough for the warning. The test keeps no
  // pointer to it and does not delete it.
  group->AddProxyPort(new CProxyPort);
  ported.AnalyseStructure(nullptr, false);
  ported.GetAnalyser().Analyse();
  // This warning ends in a line break and has no hint at the selection, unlike those about
  // neurons.
  EXPECT_EQ(WarningsOf(BuildNetAnalysisReport(ported)),
            "The following warning(s) occured:\n\n- Unresolved Proxy Port(s) found!\n");
}

//===----------------------------------------------------------------------===//
// The menu command
//===----------------------------------------------------------------------===//

TEST_F(DocumentTest, AnalyseNetSelectsTheUnreachedNeuronAndShowsTheReport) {
  CTestView view;
  STwoToOne n(Net());
  CNeuron *lonely = AddNeuron("lonely", CPoint(2000, 2000));
  // Selects another neuron first, so that the check below shows the command replacing the
  // selection and not adding to it.
  Doc().SetSelection({n.i1});
  EXPECT_TRUE(Doc().OnUpdateAnalyseNet());
  // Has to be queued before the command runs, because the message box is shown within
  // OnAnalyseNet.
  m_ui.QueueAnswer(IDOK);

  const std::string report = Doc().OnAnalyseNet();
  EXPECT_EQ(report, Figures(4, 2, 1, 0, 0, 0, 1, 2, 0, 0, 0) + kInvariant +
                        "The following warning(s) occured:"
                        "\n\n- Neuron(s) with open output found!\n  (see selection)"
                        "\n\n- Neuron(s) with open input found!\n  (see selection)");
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{lonely});
  EXPECT_TRUE(Doc().IsModified());
  // Stops the test if there is no box, since the next lines read the first one.
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, report);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Net Analysis Result");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK);
  // The whole view is redrawn.
  view.Pump();
  EXPECT_EQ(view.LastWParam(WM_APP_UPDATE_VIEW), kHintRedrawAll);

  // The report alone changes nothing: the same text again, no new box.
  EXPECT_EQ(Doc().BuildNetAnalysisReport(), report);
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
}

TEST_F(DocumentTest, AnalysingASavedNetLeavesItUnmodified) {
  CTestView view;
  CTempFolder folder;
  const std::string path = folder.Path() + "/an.kvn";
  STwoToOne n(Net());
  AddNeuron("lonely", CPoint(2000, 2000));
  // Puts the analysed structure into the file. Otherwise the command would add it after loading
  // and mark the document modified, as the last part of this test shows.
  Net().AnalyseStructure(nullptr, false);
  ASSERT_TRUE(Doc().OnSaveDocument(path));
  // Loads the net back from the file, so the checks below no longer concern the elements built
  // above.
  ASSERT_TRUE(Doc().OnOpenDocument(path));
  ASSERT_FALSE(Doc().IsModified());

  // The analysis finds what the file holds already; only the selection
  // changes, and the file does not hold that.
  m_ui.QueueAnswer(IDOK);
  Doc().OnAnalyseNet();
  // Only the number is checked, as the test holds no pointer to the neuron read from the file.
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 1u);
  EXPECT_FALSE(Doc().IsModified());

  // A net whose layers the file does not hold gets them: that is a change.
  Net().ResetStructure(false, true);
  // Each run of the command shows its own box and needs its own answer.
  m_ui.QueueAnswer(IDOK);
  Doc().OnAnalyseNet();
  EXPECT_TRUE(Net().IsStructureValid());
  EXPECT_TRUE(Doc().IsModified());
}

TEST_F(DocumentTest, AnalyseNetIsDisabledWhileAScriptRuns) {
  // Must be a named object: it counts as a running script while it lives, and a temporary would be
  // gone before the check.
  CScriptRunning script;
  EXPECT_FALSE(Doc().OnUpdateAnalyseNet());
}

} // namespace
