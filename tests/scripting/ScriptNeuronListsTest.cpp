// The neuron snapshots through which script functions number neurons: five
// lists in reading order, taken from the net or the document's net.

#include "ScriptTestSupport.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "support/NetBuilder.h"

namespace {

using scripttest::ScriptDocumentTest;

/// Names of \p neurons in their order.
std::vector<std::string> Names(const std::vector<CNeuron *> &neurons) {
  std::vector<std::string> names;
  for (const CNeuron *neuron : neurons)
    names.push_back(neuron->m_name);
  return names;
}

/// A net with every kind of snapshot: three inputs in two rows, two hidden
/// layers, a context neuron (no input links), an isolated neuron and two
/// outputs.
void BuildNet(CNeuronNet &net) {
  CNetBuilder build(net);
  // Rows: y 100..111 is one row (ordered by x), y 120 the next.
  CNeuron *in1 = build.Neuron(NT_INPUT, "in-right", CPoint(300, 100));
  // Although it lies 11 lower than in-right, this neuron counts as being in the same row, and its
  // smaller x puts it first.
  CNeuron *in2 = build.Neuron(NT_INPUT, "in-left", CPoint(100, 111));
  // At y 123 a new row begins, so this neuron comes last in spite of having the smallest x. The
  // order of creation differs from the reading order on purpose, here and in the other layers, so
  // an unsorted list would fail the test.
  CNeuron *in3 = build.Neuron(NT_INPUT, "in-below", CPoint(50, 123));
  CNeuron *h1 = build.Neuron(NT_HIDDEN, "h1", CPoint(200, 300));
  CNeuron *h2 = build.Neuron(NT_HIDDEN, "h2", CPoint(100, 300));
  CNeuron *h3 = build.Neuron(NT_HIDDEN, "h3", CPoint(100, 500));
  // It is created as a hidden neuron like the others. Having an outgoing link but no incoming one
  // is what puts it in the context list.
  CNeuron *context = build.Neuron(NT_HIDDEN, "context", CPoint(600, 300));
  // Without a link in either direction it belongs to no layer and ends up among the unresolved
  // neurons.
  build.Neuron(NT_HIDDEN, "isolated", CPoint(900, 900));
  CNeuron *out1 = build.Neuron(NT_OUTPUT, "out-b", CPoint(200, 700));
  CNeuron *out2 = build.Neuron(NT_OUTPUT, "out-a", CPoint(100, 700));
  for (CNeuron *input : {in1, in2, in3}) {
    build.Link(input, h1);
    build.Link(input, h2);
  }
  // These links put h3 behind h1 and h2, which gives the net its second hidden layer.
  build.Link(h1, h3);
  build.Link(h2, h3);
  build.Link(h3, out1);
  build.Link(h3, out2);
  build.Link(context, out1);
  // The analysis comes last because the layers and the context and unresolved groups follow from
  // the links.
  net.AnalyseStructure(nullptr, false);
}

TEST(ScriptNeuronListsTest, SnapshotsHoldEachListInReadingOrder) {
  CNeuronNet net;
  BuildNet(net);
  CStringHistory history;
  CScriptEngine host(history);
  host.UpdateNeuronLists(&net);
  EXPECT_EQ(Names(host.GetInputNeurons()),
            (std::vector<std::string>{"in-left", "in-right", "in-below"}));
  EXPECT_EQ(Names(host.GetOutputNeurons()), (std::vector<std::string>{"out-a", "out-b"}));
  // The assertion guards the two index accesses below, which would be invalid with fewer layers.
  ASSERT_EQ(host.GetHiddenNeurons().size(), 2u);
  EXPECT_EQ(Names(host.GetHiddenNeurons()[0]), (std::vector<std::string>{"h2", "h1"}));
  EXPECT_EQ(Names(host.GetHiddenNeurons()[1]), (std::vector<std::string>{"h3"}));
  EXPECT_EQ(Names(host.GetContextNeurons()), (std::vector<std::string>{"context"}));
  EXPECT_EQ(Names(host.GetUnresolvedNeurons()), (std::vector<std::string>{"isolated"}));

  // A null net empties the snapshots, so no pointers to neurons of the earlier net remain in them.
  host.UpdateNeuronLists(nullptr);
  EXPECT_TRUE(host.GetInputNeurons().empty());
  EXPECT_TRUE(host.GetHiddenNeurons().empty());
  EXPECT_TRUE(host.GetUnresolvedNeurons().empty());
}

TEST(ScriptNeuronListsTest, AnEmptyNetGivesEmptySnapshots) {
  CNeuronNet net;
  net.AnalyseStructure(nullptr, false);
  CStringHistory history;
  CScriptEngine host(history);
  host.UpdateNeuronLists(&net);
  EXPECT_TRUE(host.GetInputNeurons().empty());
  EXPECT_TRUE(host.GetOutputNeurons().empty());
  EXPECT_TRUE(host.GetHiddenNeurons().empty());
  EXPECT_TRUE(host.GetContextNeurons().empty());
  EXPECT_TRUE(host.GetUnresolvedNeurons().empty());
}

TEST_F(ScriptDocumentTest, RunsTakeTheSnapshotsFromTheDocumentsNet) {
  ASSERT_TRUE(Initialize());
  // The net is filled after Initialize and the test does not call UpdateNeuronLists, so the
  // neurons found afterwards show that the run took the snapshots itself.
  BuildNet(m_doc->Net());
  EXPECT_EQ(Run("void main()\n{\n}\n"), SR_OK);
  EXPECT_EQ(Names(m_host->GetInputNeurons()),
            (std::vector<std::string>{"in-left", "in-right", "in-below"}));
  EXPECT_EQ(m_host->GetHiddenNeurons().size(), 2u);
}

TEST_F(ScriptDocumentTest, DocumentErrorReportsAbortTheRun) {
  ASSERT_TRUE(Initialize());
  // The largest 32-bit sleep time keeps the script inside the Sleep call, so the run can only end
  // in time through the reported error.
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  Sleep(4294967295);\n"
                    "  Trace(\"not reached\");\n"
                    "}\n"));
  // The error must arrive while the script is inside the command, so the test first waits until
  // the sleep has been entered.
  ASSERT_TRUE(PumpUntil([] { return scripttest::g_sleepCount.load() == 1; }));
  m_doc->ReportError("Unable to save net: No file name specified!", "No file name specified!",
                     "Error");
  EXPECT_EQ(WaitForEnd(), SR_COMMAND_ABORT);
  EXPECT_EQ(m_host->GetResultText(), Report(" (3, 3)", "Abortion due to command execution error",
                                            "Unable to save net: No file name specified!"));
}

} // namespace
