//===- CodeGenRunTest.cpp - Exported nets compile and think as the net does -===//
//
// A table of nets that together switch on every switch, table and constant
// of the export is written as C and as C++ source. The sources are compiled
// with gcc and g++ (-Wall -Wextra -Wpedantic -Werror) together with the small runtime of
// tests/codegen/runtime, the programs are run on random inputs for several
// steps, and every neuron's activation and every output value is compared
// with what the net's own think step computes, both in a new net and in the
// same net after its activations were reset.
//
//===----------------------------------------------------------------------===//

#include "CodeGenTestSupport.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/Group.h"
#include "core/SharedWeight.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace codegen_test;

namespace {

constexpr int kSteps = 8;

/// One net of the table.
struct SNetCase {
  const char *netName; ///< C++ net name as the user typed it
  bool act64;
  bool calc64;
  double tolerance;
  std::function<void(CNeuronNet &)> build;
  /// The C export is also compiled and run (the name cases give the same C
  /// files as the first of them).
  bool runC = true;
};

/// Links every neuron of \p from to every neuron of \p to with weights
/// drawn from \p random.
void Connect(CNetBuilder &b, const std::vector<CNeuron *> &from, const std::vector<CNeuron *> &to,
             std::mt19937 &random, int32_t length = 1) {
  std::uniform_real_distribution<double> weight(-1.5, 1.5);
  for (CNeuron *target : to)
    for (CNeuron *source : from)
      b.Link(source, target, weight(random), length);
}

/// Delays, loop-backs between layers, a self-loop, recovery times, fire
/// level 1, fire thresholds, sustain, a context neuron fed by an output, an
/// isolated neuron and a link long enough to widen the buffer index types.
void BuildDynamicNet(CNeuronNet &net) {
  CNetBuilder b(net);
  std::mt19937 random(11);
  CNeuron *in0 = InputNeuron(b, "in0");
  CNeuron *in1 = InputNeuron(b, "in1");
  in1->m_actSustain = 0.5;
  CNeuron *h1 = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC, "h1");
  h1->m_actSustain = 0.3;
  CNeuron *h2 = PlainNeuron(b, NT_HIDDEN, AF_TAN_H, "h2");
  h2->m_parmTanHyp = 3.0;
  h2->m_outputFireLevel = OFL_1;
  h2->m_outputRecovTime = 3;
  CNeuron *h3 = PlainNeuron(b, NT_HIDDEN, AF_RELU, "h3");
  h3->m_fireThresLow = h3->m_fireThresHi = 0.2;
  CNeuron *g1 = PlainNeuron(b, NT_HIDDEN, AF_IDENTICAL, "g1");
  g1->m_actSustain = 0.25;
  CNeuron *o1 = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC, "o1");
  CNeuron *o2 = PlainNeuron(b, NT_OUTPUT, AF_SOFTSIGN, "o2");
  CNeuron *context = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC, "context");
  PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC, "isolated");
  Connect(b, {in0, in1}, {h1, h2, h3}, random);
  b.Link(h1, g1, 0.8, 2);
  b.Link(h2, g1, -0.6, 3);
  b.Link(h3, g1, 0.9);
  b.Link(g1, g1, 0.4);     // self-loop
  b.Link(g1, h2, -0.7, 2); // loop-back to the layer before
  b.Link(g1, o1, 1.1);
  b.Link(h1, o1, -0.9, 4);
  b.Link(g1, o2, 0.7);
  b.Link(in0, o2, 0.3, 300); // longer than the net has neurons
  b.Link(o1, context, 1.3);  // loop-back from the output layer
  b.Link(context, h1, 0.6);
  net.AnalyseStructure(nullptr, false);
}

/// Every activation function in one hidden layer with parameters that
/// differ, every input function, normalised inputs and outputs, a hidden
/// and an output SOFTMAX layer and shared weights.
void BuildFunctionNet(CNeuronNet &net) {
  CNetBuilder b(net);
  std::mt19937 random(5);
  std::vector<CNeuron *> inputs = {InputNeuron(b, "a"), InputNeuron(b, "b"), InputNeuron(b, "c")};
  inputs[0]->m_useNormalization = true;
  inputs[0]->m_normRangeLow = -2.0;
  inputs[0]->m_normRangeHigh = 2.0;
  inputs[2]->m_actFunc = AF_IDENTICAL_M11;
  inputs[2]->m_leakage = 0.5;
  inputs[2]->m_useNormalization = true;
  inputs[2]->m_normRangeLow = 0.0;
  inputs[2]->m_normRangeHigh = 4.0;

  std::vector<CNeuron *> layer1;
  auto hidden = [&](uint8_t actFunc) {
    CNeuron *neuron = PlainNeuron(b, NT_HIDDEN, actFunc);
    neuron->m_actThres = std::uniform_real_distribution<double>(-0.3, 0.3)(random);
    layer1.push_back(neuron);
    return neuron;
  };
  hidden(AF_LOGISTIC)->m_expLogistic = 3.0;
  CNeuron *mul = hidden(AF_LOGISTIC);
  mul->m_expLogistic = 2.0;
  mul->m_inputFunc = IF_MUL;
  hidden(AF_IDENTICAL);
  hidden(AF_IDENTICAL_0_1)->m_leakage = 0.05;
  CNeuron *tanh = hidden(AF_TAN_H);
  tanh->m_parmTanHyp = 2.0;
  tanh->m_inputFunc = IF_MAX;
  hidden(AF_BINARY);
  hidden(AF_MIN_EUCLID_DIST);
  hidden(AF_IDENTICAL_M11)->m_leakage = 0.1;
  hidden(AF_RELU)->m_leakage = 0.01;
  hidden(AF_SOFTPLUS);
  CNeuron *binDiff = hidden(AF_BIN_DIFF);
  binDiff->m_binDiffSlope = 5.0;
  binDiff->m_leakage = 0.02;
  hidden(AF_SOFTSIGN)->m_inputFunc = IF_AVG;
  hidden(AF_ELU)->m_alphaElu = 0.7;
  CNeuron *gelu = hidden(AF_GELU);
  Connect(b, inputs, std::vector<CNeuron *>(layer1.begin(), layer1.end() - 1), random);
  gelu->m_inputFunc = IF_RAND; // one link: the choice is certain
  b.Link(inputs[1], gelu, 0.9);

  std::vector<CNeuron *> layer2 = {
      PlainNeuron(b, NT_HIDDEN, AF_SOFTMAX), PlainNeuron(b, NT_HIDDEN, AF_SOFTMAX),
      PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC), PlainNeuron(b, NT_HIDDEN, AF_SOFTMAX)};
  layer2[2]->m_expLogistic = 3.0;
  Connect(b, {layer1[0], layer1[2], layer1[4], layer1[8], layer1[13]}, layer2, random);

  CNeuron *o1 = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC, "o1");
  o1->m_useNormalization = true;
  o1->m_normRangeLow = 10.0;
  o1->m_normRangeHigh = 20.0;
  CNeuron *o2 = PlainNeuron(b, NT_OUTPUT, AF_IDENTICAL, "o2");
  o2->m_useNormalization = true;
  o2->m_normRangeLow = -5.0;
  o2->m_normRangeHigh = 5.0;
  std::vector<CNeuron *> outputs = {o1, o2, PlainNeuron(b, NT_OUTPUT, AF_SOFTMAX),
                                    PlainNeuron(b, NT_OUTPUT, AF_SOFTMAX)};
  Connect(b, layer2, outputs, random);
  Connect(b, {layer1[5], layer1[6], layer1[11]}, outputs, random);

  CSharedWeight *weight = b.Shared(-0.45);
  weight->AddSharer(o1->m_inputLinks[0]);
  weight->AddSharer(o2->m_inputLinks[1]);
  CSharedWeight *threshold = b.Shared(0.15);
  threshold->AddSharer(layer2[2]);
  net.AnalyseStructure(nullptr, false);
}

/// Parameters that agree per function: the shared constants of every
/// parametrised function and of the leakage.
void BuildConstantNet(CNeuronNet &net) {
  CNetBuilder b(net);
  std::mt19937 random(7);
  std::vector<CNeuron *> inputs = {InputNeuron(b), InputNeuron(b)};
  std::vector<CNeuron *> hidden;
  for (uint8_t actFunc : {AF_LOGISTIC, AF_TAN_H, AF_BIN_DIFF, AF_ELU, AF_RELU, AF_IDENTICAL_M11,
                          AF_IDENTICAL_0_1, AF_TAN_H, AF_ELU}) {
    CNeuron *neuron = PlainNeuron(b, NT_HIDDEN, actFunc);
    neuron->m_expLogistic = 2.5;
    neuron->m_parmTanHyp = 1.5;
    neuron->m_binDiffSlope = 20.0;
    neuron->m_alphaElu = 0.7;
    neuron->m_leakage = 0.02;
    hidden.push_back(neuron);
  }
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  out->m_expLogistic = 2.5;
  Connect(b, inputs, hidden, random);
  Connect(b, hidden, {out}, random);
  net.AnalyseStructure(nullptr, false);
}

/// Many neurons and links: 16-bit neuron, link and index types.
void BuildWideNet(CNeuronNet &net) {
  CNetBuilder b(net);
  std::mt19937 random(3);
  std::vector<CNeuron *> inputs, hidden, outputs;
  for (int i = 0; i < 20; ++i)
    inputs.push_back(InputNeuron(b));
  for (int i = 0; i < 240; ++i)
    hidden.push_back(PlainNeuron(b, NT_HIDDEN, i % 2 ? AF_TAN_H : AF_LOGISTIC));
  for (int i = 0; i < 3; ++i)
    outputs.push_back(PlainNeuron(b, NT_OUTPUT, AF_IDENTICAL));
  for (size_t i = 0; i < hidden.size(); ++i)
    Connect(b, {inputs[i % 20], inputs[(i + 7) % 20]}, {hidden[i]}, random);
  Connect(b, hidden, outputs, random);
  net.AnalyseStructure(nullptr, false);
}

/// The small net with names that are no identifiers, its hidden neurons in
/// a group named "class".
void BuildNamedNet(CNeuronNet &net) {
  BuildSmallNet(net);
  const char *names[] = {"class", "2nd layer",
                         "Gr\xc3\xbc\xc3\x9f"
                         "e"};
  auto *group = new CGroup;
  group->m_id = net.GetNextID();
  group->m_name = "class";
  net.AddElement(group, false);
  size_t hidden = 0;
  for (CNeuron *neuron : net.GetNeurons()) {
    if (neuron->m_neuronType == NT_HIDDEN) {
      neuron->m_name = names[hidden++ % 3];
      neuron->SetOwnerGroup(group);
      group->m_members.push_back(neuron);
    } else if (neuron->m_neuronType == NT_INPUT) {
      neuron->m_actFunc = AF_IDENTICAL;
      neuron->m_fireThresLow = neuron->m_fireThresHi = CNeuronNet::kLowestActivation;
    }
  }
  net.AnalyseStructure(nullptr, false);
}

const SNetCase kCases[] = {
    {"Dynamic", true, true, 1e-12, BuildDynamicNet},
    {"Functions", true, true, 1e-12, BuildFunctionNet},
    {"Functions32", false, false, 1e-4, BuildFunctionNet},
    {"FunctionsMixed", true, false, 1e-4, BuildFunctionNet},
    {"Constants", true, true, 1e-12, BuildConstantNet},
    {"Constants32Act", false, true, 1e-4, BuildConstantNet},
    {"Wide", true, true, 1e-12, BuildWideNet},
    {"class", true, true, 1e-12, BuildNamedNet},
    {"2nd layer", false, true, 1e-4, BuildNamedNet},
    {"Gr\xc3\xbc\xc3\x9f"
     "e",
     true, true, 1e-12, BuildNamedNet, false},
    {"NET_NAME", true, true, 1e-12, BuildNamedNet, false},
};

/// What a net computes over the steps: per step the activation of every
/// table row, then every output value.
using SStepValues = std::vector<std::vector<double>>;

/// Draws kSteps input vectors for \p net.
std::vector<std::vector<double>> DrawInputs(CNeuronNet &net, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.2, 1.2);
  std::vector<std::vector<double>> inputs(kSteps);
  for (auto &step : inputs)
    for (size_t k = 0; k < net.GetInputLayer().GetCount(); ++k)
      step.push_back(value(random));
  return inputs;
}

/// The net's own think steps on \p inputs, in the runtime's layout.
SStepValues ThinkInNet(CNeuronNet &net, const CCodeGen &generator,
                       const std::vector<std::vector<double>> &inputs) {
  std::vector<CNeuron *> rows(net.GetNeurons().size(), nullptr);
  size_t rowCount = 0;
  for (CNeuron *neuron : net.GetNeurons()) {
    int64_t index = generator.GetTableIndex(neuron);
    if (index >= 0) {
      rows[size_t(index)] = neuron;
      rowCount = std::max(rowCount, size_t(index) + 1);
    }
  }
  rows.resize(rowCount);
  SStepValues values;
  for (const std::vector<double> &step : inputs) {
    for (size_t k = 0; k < step.size(); ++k) {
      CNeuron *input = net.GetInputLayer().GetNeuron(k);
      input->SetActivation(input->NormalizeValue(step[k]), false);
    }
    EXPECT_TRUE(net.ThinkStep(nullptr, false));
    std::vector<double> line;
    for (CNeuron *neuron : rows)
      line.push_back(neuron->m_act);
    for (size_t k = 0; k < net.GetOutputLayer().GetCount(); ++k) {
      CNeuron *output = net.GetOutputLayer().GetNeuron(k);
      line.push_back(output->DenormalizeValue(output->m_act));
    }
    values.push_back(line);
  }
  return values;
}

/// Writes the runner's input file.
void WriteInputs(const std::string &path, const std::vector<std::vector<double>> &inputs) {
  std::ofstream out(path);
  out.precision(17);
  out << inputs.size() << "\n";
  for (const auto &step : inputs) {
    for (double v : step)
      out << v << " ";
    out << "\n";
  }
}

/// The runner's printed values.
SStepValues ReadValues(const std::string &path) {
  SStepValues values;
  std::istringstream lines(ReadFileText(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream numbers(line);
    std::vector<double> row;
    std::string number;
    while (numbers >> number)
      row.push_back(std::strtod(number.c_str(), nullptr));
    values.push_back(row);
  }
  return values;
}

void ExpectSameValues(const SStepValues &expected, const SStepValues &actual, double tolerance,
                      const std::string &what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t s = 0; s < expected.size(); ++s) {
    ASSERT_EQ(actual[s].size(), expected[s].size()) << what << " step " << s;
    for (size_t i = 0; i < expected[s].size(); ++i)
      EXPECT_NEAR(actual[s][i], expected[s][i],
                  tolerance * std::max(1.0, std::fabs(expected[s][i])))
          << what << " step " << s << " value " << i;
  }
}

/// Writes the translation unit of C net \p index: the net's NeuralNetDef.c
/// (from \p cFolder), then the runtime; the net's tables and constants are
/// renamed so that all C nets link into one program.
void WriteCNetUnit(const std::string &path, const std::string &cFolder, size_t index) {
  const std::string suffix = std::to_string(index);
  std::ofstream out(path);
  for (const char *name :
       {"NEURON_PARMS", "NEURON_PARMS_INPUT", "NEURON_PARMS_HIDDEN", "NEURON_PARMS_OUTPUT",
        "NEURAL_LINK_PARMS", "ACT_SUM_POST_PROC_LAYERS", "KV_EXP_LOG", "KV_PAR_TAN_HYP",
        "KV_BIN_DIFF_SLOPE", "KV_ALPHA_ELU", "KV_LEAKAGE"})
    out << "#define " << name << " " << name << "_" << suffix << "\n";
  out << "#define KV_NET_API kvNet" << suffix << "\n";
  out << "#define KV_NET_NAME \"" << suffix << "\"\n";
  out << "#include \"" << cFolder << "/NeuralNetDef.c\"\n";
  out << "#include \"NeuralNet.c\"\n";
}

/// Every switch of the export and the lines that show each optional table,
/// alias and constant; each must occur in some net of the table.
const char *const kEverything[] = {"#define\tOUT_FIRE_LEVEL_NOT_ACT",
                                   "#define\tINPUT_NORMALIZATION",
                                   "#define\tOUTPUT_NORMALIZATION",
                                   "#define\tSUSTAIN_FACT",
                                   "#define\tLINK_LENGTHS",
                                   "#define\tFIRE_DELAY",
                                   "#define\tFIRE_THRESHOLDS",
                                   "#define\tACT_FUNC_PARAMETRIZED",
                                   "#define\tLEAKAGE_PARAMETRIZED",
                                   "#define\tACT_FUNC_LOGISTIC",
                                   "#define\tACT_FUNC_IDENTICAL",
                                   "#define\tACT_FUNC_IDENTICAL_0_1",
                                   "#define\tACT_FUNC_IDENTICAL_M1_1",
                                   "#define\tACT_FUNC_TAN_H",
                                   "#define\tACT_FUNC_BINARY",
                                   "#define\tACT_FUNC_MIN_EUCLID_DIST",
                                   "#define\tACT_FUNC_RELU",
                                   "#define\tACT_FUNC_SOFTPLUS",
                                   "#define\tACT_FUNC_BIN_DIFF",
                                   "#define\tACT_FUNC_SOFTMAX",
                                   "#define\tACT_FUNC_SOFTSIGN",
                                   "#define\tACT_FUNC_ELU",
                                   "#define\tACT_FUNC_GELU",
                                   "#define\tNEED_OUT_BUFFER",
                                   "#define\tNEED_INPUT_FUNC",
                                   "#define\tNEED_RAND_INPUT_FUNC",
                                   "#define\tNORMALIZATION",
                                   "#define\tNEED_FLOAT_RAND",
                                   "#define\tNEED_INT_RAND",
                                   "#define\tKV_OUT_ARRAY_SIZE",
                                   "#define\tKV_ACT_SUM_POST_PROC_LAYER_COUNT",
                                   "T_LAYER_COUNT;",
                                   "T_INT_RAND;",
                                   "FLOAT64\tT_ACT_FLOAT;",
                                   "FLOAT32\tT_ACT_FLOAT;",
                                   "FLOAT64\tKV_FLOAT;",
                                   "FLOAT32\tKV_FLOAT;",
                                   "UINT16\tT_NEURON_COUNT;",
                                   "UINT16\tT_LINK_IDX;",
                                   "UINT16\tT_OUT_IDX;",
                                   "UINT16\tT_LINK_LEN;",
                                   "NEURON_PARMS_INPUT[];",
                                   "NEURON_PARMS_HIDDEN[];",
                                   "ACT_SUM_POST_PROC_LAYERS[];",
                                   "KV_EXP_LOG;",
                                   "KV_PAR_TAN_HYP;",
                                   "KV_BIN_DIFF_SLOPE;",
                                   "KV_ALPHA_ELU;",
                                   "KV_LEAKAGE;"};

TEST(CodeGenRun, ExportedNetsCompileAndThinkAsTheNet) {
  CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string runtime = RuntimeFolder();
  const std::string cppFolder = folder / "cpp";
  std::filesystem::create_directory(cppFolder);

  struct SRun {
    std::unique_ptr<CNeuronNet> net;
    std::string cFolder;
    std::string netName;
    SStepValues expected;
    /// The same steps after a reset of the net that took the steps before.
    SStepValues afterReset;
    std::vector<std::vector<double>> inputs;
  };
  std::vector<SRun> runs;
  std::string allHeaders;
  std::set<std::string> netNames;
  CCodeGenC cGen;
  CCodeGenCpp cppGen;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const SNetCase &test = kCases[i];
    SRun run;
    run.net = std::make_unique<CNeuronNet>();
    test.build(*run.net);
    run.cFolder = folder / ("c" + std::to_string(i));
    std::filesystem::create_directory(run.cFolder);
    for (CCodeGen *generator : {static_cast<CCodeGen *>(&cGen), static_cast<CCodeGen *>(&cppGen)}) {
      generator->SetActivationResolution(test.act64);
      generator->SetCalculationResolution(test.calc64);
    }
    std::string error;
    cGen.SetOutputPath(run.cFolder);
    ASSERT_TRUE(cGen.Generate(*run.net, error)) << test.netName << ": " << error;
    allHeaders += ReadFileText(run.cFolder + "/NeuralNetDef.h");
    cppGen.SetOutputPath(cppFolder);
    cppGen.SetNetName(test.netName);
    run.netName = cppGen.GetNetName();
    EXPECT_TRUE(netNames.insert(run.netName).second) << run.netName;
    ASSERT_TRUE(cppGen.Generate(*run.net, error)) << test.netName << ": " << error;
    run.inputs = DrawInputs(*run.net, unsigned(100 + i));
    run.expected = ThinkInNet(*run.net, cGen, run.inputs);
    run.net->ResetActivations();
    run.afterReset = ThinkInNet(*run.net, cGen, run.inputs);
    WriteInputs(run.cFolder + "/inputs.txt", run.inputs);
    runs.push_back(std::move(run));
  }
  for (const char *line : kEverything)
    EXPECT_NE(allHeaders.find(line), std::string::npos) << "no net writes " << line;

  // Compile: one g++ for all C++ nets and one gcc for all C nets.
  const std::vector<std::string> warnings = {"-Wall", "-Wextra", "-Wpedantic", "-Werror"};
  std::vector<SCommand> compiles;
  const std::string cPrograms = folder / "cnets";
  SCommand gcc{{"gcc", "-std=c11", "-O1"}, {}, folder / "gcc.log"};
  gcc.args.insert(gcc.args.end(), warnings.begin(), warnings.end());
  gcc.args.push_back("-I" + runtime + "/c");
  gcc.args.push_back("-I" + runtime);
  std::ofstream list(folder / "CNets.c");
  list << "#include \"KV_RunnerApi.h\"\n";
  std::string entries;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!kCases[i].runC)
      continue;
    const std::string unit = folder / ("net" + std::to_string(i) + ".c");
    WriteCNetUnit(unit, runs[i].cFolder, i);
    gcc.args.push_back(unit);
    list << "extern const SKvNetApi kvNet" << i << ";\n";
    entries += "&kvNet" + std::to_string(i) + ", ";
  }
  list << "const SKvNetApi *const kvNets[] = {" << entries << "0};\n";
  list.close();
  for (const std::string &arg : {folder / "CNets.c", runtime + "/c/Runner.c", std::string("-o"),
                                 cPrograms, std::string("-lm")})
    gcc.args.push_back(arg);
  compiles.push_back(gcc);
  // The C++ nets share one translation unit: each header takes back the
  // switches of the one before.
  std::ofstream all(cppFolder + "/AllNets.cpp");
  for (const SRun &run : runs)
    all << "#include \"NeuralNet_" << run.netName << ".cpp\"\n";
  all.close();
  SCommand gxx{{"g++", "-std=c++17", "-O1"}, {}, cppFolder + "/g++.log"};
  gxx.args.insert(gxx.args.end(), warnings.begin(), warnings.end());
  for (const std::string &arg :
       {"-I" + runtime + "/cpp", cppFolder + "/AllNets.cpp", runtime + "/cpp/Runner.cpp",
        std::string("-o"), cppFolder + "/nets"})
    gxx.args.push_back(arg);
  compiles.insert(compiles.begin(), gxx); // the longest first
  std::vector<int> codes = RunAll(compiles);
  for (size_t i = 0; i < compiles.size(); ++i)
    ASSERT_EQ(codes[i], 0) << compiles[i].args[0] << " failed:\n" << ReadFileText(compiles[i].errFile);

  // Run every net as C and as C++.
  std::vector<SCommand> programs;
  for (size_t i = 0; i < runs.size(); ++i) {
    const SRun &run = runs[i];
    if (kCases[i].runC)
      programs.push_back({{cPrograms, std::to_string(i), run.cFolder + "/inputs.txt"},
                          run.cFolder + "/c.out",
                          {}});
    programs.push_back({{cppFolder + "/nets", run.netName, run.cFolder + "/inputs.txt"},
                        run.cFolder + "/cpp.out",
                        {}});
  }
  codes = RunAll(programs);
  for (size_t i = 0; i < programs.size(); ++i)
    ASSERT_EQ(codes[i], 0) << programs[i].args[0] << " " << programs[i].args[1];

  for (size_t i = 0; i < runs.size(); ++i) {
    const SRun &run = runs[i];
    const std::string name = kCases[i].netName;
    for (const auto &[values, when] : {std::pair{&run.expected, " in a new net"},
                                       std::pair{&run.afterReset, " after a reset"}}) {
      if (kCases[i].runC)
        ExpectSameValues(*values, ReadValues(run.cFolder + "/c.out"), kCases[i].tolerance,
                         name + " (C)" + when);
      ExpectSameValues(*values, ReadValues(run.cFolder + "/cpp.out"), kCases[i].tolerance,
                       name + " (C++)" + when);
    }
  }
}

} // namespace
