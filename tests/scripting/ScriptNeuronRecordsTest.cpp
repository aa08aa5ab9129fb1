// Scripts read the record of an input, a hidden and an output neuron, change
// it and write it back: one table of changes, each checked on every kind
// against the neuron as it was (what the kind takes, what is limited, what
// is left out).

#include "ScriptEditSupport.h"

#include "scripting/ScriptPropertyTransfer.h"
#include "support/NetBuilder.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

using scriptedit::ScriptEditTest;

/// One change: the statements applied to the record p, and what each kind
/// of neuron must show afterwards (\p before: its record before the run).
struct SRecordCase {
  // Becomes part of the test's name with characters other than letters and digits replaced by '_',
  // so two names must differ in more than punctuation or spaces.
  const char *name;
  // Pasted into the script between reading the record and writing it back; an empty string
  // therefore tests the plain round trip.
  const char *change;
  // Called once for each neuron after the whole script has run, so a check has to branch on the
  // kind wherever the kinds differ.
  std::function<void(const CNeuron &neuron, const SNeuronProp &before)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SRecordCase &c, std::ostream *out) { *out << c.name; }

bool IsInput(const CNeuron &n) { return n.m_neuronType == NT_INPUT; }
bool IsHidden(const CNeuron &n) { return n.m_neuronType == NT_HIDDEN; }
bool IsOutput(const CNeuron &n) { return n.m_neuronType == NT_OUTPUT; }

const SRecordCase kRecordCases[] = {
    {"unchanged", "",
     [](const CNeuron &n, const SNeuronProp &before) {
       SNeuronProp after;
       GetNeuronProp(after, n);
       EXPECT_NEAR(after.act, before.act, 1e-12);
       // The activation is allowed a tiny drift, so it is evened out before the bytewise
       // comparison. That comparison covers all other fields exactly, and any padding too.
       after.act = before.act;
       EXPECT_EQ(std::memcmp(&after, &before, sizeof(after)), 0);
     }},
    {"actFunc 14", "p.actFunc = EActFunc(14);",
     [](const CNeuron &n, const SNeuronProp &before) { EXPECT_EQ(n.m_actFunc, before.actFunc); }},
    {"inputFunc 7 with a valid actFunc", "p.inputFunc = EInputFunc(7); p.actFunc = AF_RELU;",
     [](const CNeuron &n, const SNeuronProp &before) {
       // The bad input function is dropped on its own: the valid activation function of the same
       // record is still taken by the hidden and output neurons.
       EXPECT_EQ(n.m_inputFunc, before.inputFunc);
       EXPECT_EQ(n.m_actFunc, IsInput(n) ? before.actFunc : AF_RELU);
     }},
    {"AF_TAN_H", "p.actFunc = AF_TAN_H;",
     [](const CNeuron &n, const SNeuronProp &before) {
       // An input keeps its identity function here, although it does accept AF_IDENTICAL_M11 in
       // the next case.
       EXPECT_EQ(n.m_actFunc, IsInput(n) ? before.actFunc : AF_TAN_H);
     }},
    {"AF_IDENTICAL_M11", "p.actFunc = AF_IDENTICAL_M11;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_actFunc, AF_IDENTICAL_M11); }},
    {"IF_MAX", "p.inputFunc = IF_MAX;",
     [](const CNeuron &n, const SNeuronProp &) {
       EXPECT_EQ(n.m_inputFunc, IsInput(n) ? IF_SUM : IF_MAX);
     }},
    {"recovery 0", "p.outputRecovTime = 0;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_outputRecovTime, 1); }},
    {"recovery 250000", "p.outputRecovTime = 250000;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_outputRecovTime, 100000); }},
    {"width 5", "p.width = 5;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_width, 15); }},
    {"width 40000", "p.width = 40000;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_width, 30000); }},
    {"fireThresHi below fireThresLow", "p.fireThresLow = 0.5; p.fireThresHi = -0.5;",
     [](const CNeuron &n, const SNeuronProp &) {
       EXPECT_EQ(n.m_fireThresLow, 0.5);
       // The low threshold wins: the high one is raised to it, from -0.5 to 0.5, rather than the
       // pair being swapped or refused.
       EXPECT_EQ(n.m_fireThresHi, 0.5);
     }},
    {"negative sustain and leakage", "p.actSustain = -0.5; p.leakage = -1; p.alphaElu = -2;",
     [](const CNeuron &n, const SNeuronProp &) {
       EXPECT_EQ(n.m_actSustain, 0.0);
       EXPECT_EQ(n.m_leakage, 0.0);
       EXPECT_EQ(n.m_alphaElu, 0.0);
     }},
    {"sustain 2", "p.actSustain = 2;",
     [](const CNeuron &n, const SNeuronProp &) { EXPECT_EQ(n.m_actSustain, 1.0); }},
    {"normalisation", "p.useNormalization = true; p.normRangeLow = -5; p.normRangeHigh = 5;",
     [](const CNeuron &n, const SNeuronProp &before) {
       // The fixture already normalises the input, so for that neuron only the range shows the
       // write: its low end moves from -10 to -5.
       EXPECT_EQ(n.m_useNormalization, IsHidden(n) ? before.useNormalization : true);
       EXPECT_EQ(n.m_normRangeLow, IsHidden(n) ? before.normRangeLow : -5.0);
     }},
    {"ignore value", "p.useActIgnoreVal = true; p.actIgnoreVal = 0.75;",
     [](const CNeuron &n, const SNeuronProp &before) {
       // Only the output neuron takes these two fields; the input and the hidden neuron keep what
       // they had.
       EXPECT_EQ(n.m_useActIgnoreVal, IsOutput(n) ? true : before.useActIgnoreVal);
       EXPECT_DOUBLE_EQ(n.m_actIgnoreVal, IsOutput(n) ? 0.75 : before.actIgnoreVal);
     }},
    {"threshold and its lock", "p.actThres = 2.5; p.lockActThres = true; p.parmTanHyp = 7;",
     [](const CNeuron &n, const SNeuronProp &before) {
       EXPECT_EQ(n.GetThreshold(), IsInput(n) ? before.actThres : 2.5);
       EXPECT_EQ(n.m_locked, IsInput(n) ? before.lockActThres : true);
       EXPECT_EQ(n.m_parmTanHyp, IsInput(n) ? before.parmTanHyp : 7.0);
     }},
    {"fire levels", "p.outputFireLevel = EOutputFireLevel(5);",
     [](const CNeuron &n, const SNeuronProp &before) {
       // A level outside the enumeration is ignored, not limited to the nearest valid one, and
       // this holds for each kind.
       EXPECT_EQ(n.m_outputFireLevel, before.outputFireLevel);
     }},
};

// Holds one neuron of each kind, so the script can reach each by the number 1. The fixture is
// built anew for every row of kRecordCases, and no change carries over into another case.
class NeuronRecordTest : public ScriptEditTest,
                         public ::testing::WithParamInterface<SRecordCase> {
protected:
  /// An input (normalised, identity function, an activation set), a hidden
  /// and an output neuron in a row of links.
  NeuronRecordTest() {
    CNetBuilder build(Net());
    CNeuron *input = build.Neuron(NT_INPUT, "in", CPoint(1000, 1000));
    CNeuron *hidden = build.Neuron(NT_HIDDEN, "hidden", CPoint(1000, 1300));
    CNeuron *output = build.Neuron(NT_OUTPUT, "out", CPoint(1000, 1600));
    input->m_actFunc = AF_IDENTICAL;
    input->m_useNormalization = true;
    input->m_normRangeLow = -10.0;
    input->m_normRangeHigh = 10.0;
    // Activations are held in normalised form, so the raw 3.0 is converted first. This has to
    // follow the range assignments above, as the conversion belongs to this neuron's range.
    input->SetActivation(input->NormalizeValue(3.0), false);
    build.Link(input, hidden);
    build.Link(hidden, output);
    Net().AnalyseStructure(nullptr, false);
    m_doc->UpdateSelection();
  }
};

TEST_P(NeuronRecordTest, EachKindTakesWhatItHas) {
  const SRecordCase &c = GetParam();
  // The pointers stay usable after the run because the script changes properties only and neither
  // adds nor deletes neurons.
  std::vector<std::pair<CNeuron *, SNeuronProp>> before;
  for (CNeuron *neuron : Net().GetNeurons()) {
    SNeuronProp prop;
    GetNeuronProp(prop, *neuron);
    before.emplace_back(neuron, prop);
  }
  // Apply works on whatever is selected, so main selects a neuron before each call. For "width 5"
  // its body reads the record, sets p.width = 5 and writes the record back.
  const std::string script = std::string("void Apply()\n{\n  SNeuronProp p;\n"
                                         "  GetSelectedNeuronProp(p);\n  ") +
                             c.change +
                             "\n  SetSelectedNeuronProp(p);\n}\n"
                             "void main()\n{\n"
                             "  SelectInput(1, false);\n  Apply();\n"
                             "  SelectHidden(1, 1, false);\n  Apply();\n"
                             "  SelectOutput(1, false);\n  Apply();\n}\n";
  // Refused or limited values do not fail the script: the run must end with SR_OK even for a
  // change such as EActFunc(14).
  ASSERT_EQ(Run(script), SR_OK) << m_engine->GetDetails();
  for (const auto &[neuron, prop] : before) {
    SCOPED_TRACE(neuron->m_name);
    c.check(*neuron, prop);
  }
  // Each write was one property change.
  EXPECT_EQ(GetCmdManager().GetCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, NeuronRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<SRecordCase> &param) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "actFunc 14" becomes "actFunc_14". The cast matters because isalnum
                           // is undefined for negative char values.
                           for (const char *ch = param.param.name; *ch; ++ch)
                             name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                           return name;
                         });

} // namespace
