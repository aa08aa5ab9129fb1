//===- CodeGenTextTest.cpp - The text of the exported files ---------------===//
//
// The four files of one small net are pinned line by line against fixture
// files (tests/codegen/fixtures, LF line ends there; the generated files end
// every line with CR LF). Further cases check single rules of the text: the
// switches, tables and columns a net's features call for, the number formats,
// the type sizes and the C++ names.
//
//===----------------------------------------------------------------------===//

#include "CodeGenTestSupport.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/SharedWeight.h"

#include <algorithm>

using namespace codegen_test;

namespace {

/// The fixture folder.
std::string FixtureFolder() { return std::string(KV_CODEGEN_RUNTIME_DIR) + "/../fixtures"; }

/// The outcome of one export: its result, and the files' names and text.
struct SGenerated {
  bool ok = false;
  std::string error;
  std::string header;
  std::string source;
  std::vector<std::string> names;
};

/// Runs \p generator on \p net into \p folder.
SGenerated Generate(CNeuronNet &net, CCodeGen &generator, const CTempFolder &folder) {
  SGenerated result;
  generator.SetOutputPath(folder.Path());
  result.ok = generator.Generate(net, result.error);
  if (!result.ok)
    return result;
  std::string text;
  generator.GetResult(result.names, text);
  result.header = ReadFileText(folder / result.names[0]);
  result.source = ReadFileText(folder / result.names[1]);
  return result;
}

SGenerated GenerateC(CNeuronNet &net, const CTempFolder &folder, bool act64 = true,
                     bool calc64 = true) {
  CCodeGenC generator;
  generator.SetActivationResolution(act64);
  generator.SetCalculationResolution(calc64);
  return Generate(net, generator, folder);
}

SGenerated GenerateCpp(CNeuronNet &net, const CTempFolder &folder, const std::string &name) {
  CCodeGenCpp generator;
  generator.SetActivationResolution(true);
  generator.SetCalculationResolution(true);
  generator.SetNetName(name);
  return Generate(net, generator, folder);
}

/// The lines of \p text between the line \p head and the next "};".
std::vector<std::string> TableRows(const std::string &text, const std::string &head) {
  std::vector<std::string> lines = SplitCrLf(text);
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
    return line.find(head) != std::string::npos;
  });
  std::vector<std::string> rows;
  if (it == lines.end() || it + 1 == lines.end())
    return rows;
  for (it += 2; it != lines.end() && it->find("};") == std::string::npos; ++it)
    rows.push_back(*it);
  return rows;
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

//===----------------------------------------------------------------------===//
// The pinned text
//===----------------------------------------------------------------------===//

/// Compares \p generated with the fixture file \p name line by line; with
/// KV_WRITE_CODEGEN_FIXTURES set it writes the fixture instead.
void ExpectFixture(const std::string &generated, const std::string &name) {
  size_t bare = 0;
  std::vector<std::string> lines = SplitCrLf(generated, &bare);
  EXPECT_EQ(bare, 0u) << name << ": every line ends with CR LF";
  EXPECT_TRUE(generated.ends_with("\r\n")) << name;
  const std::string path = FixtureFolder() + "/" + name;
  if (std::getenv("KV_WRITE_CODEGEN_FIXTURES")) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string &line : lines)
      out << line << "\n";
    return;
  }
  std::vector<std::string> expected;
  std::istringstream in(ReadFileText(path));
  for (std::string line; std::getline(in, line);)
    expected.push_back(line);
  ASSERT_FALSE(expected.empty()) << "missing fixture " << path;
  for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
    std::string got = i < lines.size() ? lines[i] : "<no line>";
    std::string want = i < expected.size() ? expected[i] : "<no line>";
    EXPECT_EQ(got, want) << name << " line " << i + 1;
  }
}

TEST(CodeGenText, SmallNetFilesArePinned) {
  CNeuronNet net;
  BuildSmallNet(net);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder, false, false);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.names, (std::vector<std::string>{"NeuralNetDef.h", "NeuralNetDef.c"}));
  ExpectFixture(c.header, "NeuralNetDef.h");
  ExpectFixture(c.source, "NeuralNetDef.c");
  SGenerated cpp = GenerateCpp(net, folder, "XOR_Net");
  ASSERT_TRUE(cpp.ok) << cpp.error;
  EXPECT_EQ(cpp.names, (std::vector<std::string>{"NeuralNet_XOR_Net.h", "NeuralNet_XOR_Net.cpp"}));
  ExpectFixture(cpp.header, "NeuralNet_XOR_Net.h");
  ExpectFixture(cpp.source, "NeuralNet_XOR_Net.cpp");
}

//===----------------------------------------------------------------------===//
// Single rules
//===----------------------------------------------------------------------===//

TEST(CodeGenText, SmallNetUsesOnlyTheLogisticSwitchAndByteTypes) {
  CNeuronNet net;
  BuildSmallNet(net);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder);
  ASSERT_TRUE(c.ok) << c.error;
  size_t defines = 0;
  for (const std::string &line : SplitCrLf(c.header))
    if (line.starts_with("#define\t") && !line.starts_with("#define\tKV_"))
      ++defines;
  EXPECT_EQ(defines, 1u);
  EXPECT_TRUE(Contains(c.header, "#define\tACT_FUNC_LOGISTIC\r\n"));
  EXPECT_TRUE(Contains(c.header, "#define\tKV_IN_NEURON_COUNT\t2\r\n"));
  EXPECT_TRUE(Contains(c.header, "#define\tKV_HID_NEURON_COUNT\t3\r\n"));
  EXPECT_TRUE(Contains(c.header, "#define\tKV_OUT_NEURON_COUNT\t1\r\n"));
  EXPECT_TRUE(Contains(c.header, "#define\tKV_LINK_COUNT\t9\r\n"));
  EXPECT_FALSE(Contains(c.header, "UINT16"));
  EXPECT_FALSE(Contains(c.source, "NEURON_PARMS_INPUT"));
  std::vector<std::string> neurons = TableRows(c.source, "NEURON_PARMS[] =");
  std::vector<std::string> expected(6, "\tKV_AF_LOGISTIC,");
  expected.back() = "\tKV_AF_LOGISTIC";
  EXPECT_EQ(neurons, expected);
  std::vector<std::string> hidden = TableRows(c.source, "NEURON_PARMS_HIDDEN[] =");
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_TRUE(hidden[0].ends_with(", 0, 2,"));
  EXPECT_TRUE(hidden[1].ends_with(", 2, 2,"));
  EXPECT_TRUE(hidden[2].ends_with(", 4, 2"));
  std::vector<std::string> output = TableRows(c.source, "NEURON_PARMS_OUTPUT[] =");
  ASSERT_EQ(output.size(), 1u);
  EXPECT_TRUE(output[0].ends_with(", 6, 3"));
  std::vector<std::string> links = TableRows(c.source, "NEURAL_LINK_PARMS[] =");
  ASSERT_EQ(links.size(), 9u);
  for (size_t i = 0; i < links.size(); ++i)
    EXPECT_EQ(links[i].ends_with(","), i + 1 < links.size()) << links[i];
}

TEST(CodeGenText, DifferingParametersGoIntoTheRows) {
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *h1 = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC);
  CNeuron *h2 = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC);
  h2->m_expLogistic = 2.0;
  CNeuron *relu = PlainNeuron(b, NT_HIDDEN, AF_RELU);
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  for (CNeuron *hidden : {h1, h2, relu}) {
    b.Link(in, hidden, 0.5);
    b.Link(hidden, out, 0.5);
  }
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(Contains(c.header, "#define\tACT_FUNC_PARAMETRIZED\r\n"));
  EXPECT_FALSE(Contains(c.header, "KV_EXP_LOG"));
  EXPECT_FALSE(Contains(c.source, "KV_EXP_LOG"));
  EXPECT_TRUE(Contains(c.source, "KV_LEAKAGE"));
  std::vector<std::string> hidden = TableRows(c.source, "NEURON_PARMS_HIDDEN[] =");
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_EQ(hidden[0], "\t(KV_FLOAT)0, 0, 1, (KV_FLOAT)3,");
  EXPECT_EQ(hidden[1], "\t(KV_FLOAT)0, 1, 1, (KV_FLOAT)2,");
  EXPECT_EQ(hidden[2], "\t(KV_FLOAT)0, 2, 1, (KV_FLOAT)0");

  SGenerated cpp = GenerateCpp(net, folder, "P");
  ASSERT_TRUE(cpp.ok) << cpp.error;
  EXPECT_TRUE(
      Contains(cpp.header, "KV_FLOAT actFuncParm;\t///< Activation function parametrization"));
  EXPECT_FALSE(Contains(cpp.header, "EXP_LOG"));
  EXPECT_TRUE(Contains(cpp.header, "static KV_FLOAT const LEAKAGE;"));
  EXPECT_FALSE(Contains(cpp.header, "leakageParm"));
  EXPECT_EQ(TableRows(cpp.source, "NEURON_PARMS_HIDDEN")[1],
            "        static_cast<KV_FLOAT>(0), 1, 1, static_cast<KV_FLOAT>(2),");
}

TEST(CodeGenText, AZeroParameterDiffersFromOthers) {
  for (double first : {0.0, 3.0}) {
    CNeuronNet net;
    CNetBuilder b(net);
    CNeuron *in = InputNeuron(b);
    CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
    for (double steepness : {first, 3.0 - first}) {
      CNeuron *hidden = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC);
      hidden->m_expLogistic = steepness;
      b.Link(in, hidden, 0.5);
      b.Link(hidden, out, 0.5);
    }
    net.AnalyseStructure(nullptr, false);
    CTempFolder folder;
    SGenerated c = GenerateC(net, folder);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(Contains(c.header, "#define\tACT_FUNC_PARAMETRIZED\r\n")) << first;
    EXPECT_FALSE(Contains(c.source, "KV_EXP_LOG")) << first;
    EXPECT_EQ(TableRows(c.source, "NEURON_PARMS_HIDDEN[] =")[0],
              "\t(KV_FLOAT)0, 0, 1, (KV_FLOAT)" + CCodeGen::FormatFloat(first, true) + ",");
  }
}

TEST(CodeGenText, SoftmaxLayersAreListed) {
  // Two inputs, a hidden layer of three, two SOFTMAX outputs: rows 5 and 6.
  CNeuronNet net;
  CNetBuilder b(net);
  std::vector<CNeuron *> inputs = {InputNeuron(b), InputNeuron(b)};
  std::vector<CNeuron *> hidden = {PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC),
                                   PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC),
                                   PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC)};
  std::vector<CNeuron *> outputs = {PlainNeuron(b, NT_OUTPUT, AF_SOFTMAX),
                                    PlainNeuron(b, NT_OUTPUT, AF_SOFTMAX)};
  for (CNeuron *h : hidden) {
    for (CNeuron *i : inputs)
      b.Link(i, h, 0.5);
    for (CNeuron *o : outputs)
      b.Link(h, o, 0.5);
  }
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(TableRows(c.source, "ACT_SUM_POST_PROC_LAYERS[] ="),
            std::vector<std::string>{"\t5, 6"});
  EXPECT_TRUE(Contains(c.header, "#define\tKV_ACT_SUM_POST_PROC_LAYER_COUNT\t1\r\n"));
  EXPECT_TRUE(Contains(c.header, "typedef\tUINT8\tT_LAYER_COUNT;"));
  std::vector<std::string> rows = TableRows(c.source, "NEURON_PARMS[] =");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[6], "\tKV_AF_SOFTMAX");
}

TEST(CodeGenText, NetWithoutHiddenNeuronsAndAnOutputWithoutLinks) {
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *o1 = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC, "unlinked");
  b.Link(in, o1, 0.5);
  b.Link(in, PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC), 0.25);
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_FALSE(Contains(c.source, "NEURON_PARMS_HIDDEN"));
  EXPECT_FALSE(Contains(c.header, "NEURON_PARMS_HIDDEN"));
  EXPECT_TRUE(Contains(c.header, "#define\tKV_HID_NEURON_COUNT\t0\r\n"));
  std::vector<std::string> outputs = TableRows(c.source, "NEURON_PARMS_OUTPUT[] =");
  std::vector<std::string> links = TableRows(c.source, "NEURAL_LINK_PARMS[] =");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links.back().back(), '0') << "the very last link row ends the list";
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_TRUE(outputs[0].ends_with(", 0, 1,"));

  SGenerated cpp = GenerateCpp(net, folder, "NoHidden");
  ASSERT_TRUE(cpp.ok) << cpp.error;
  EXPECT_TRUE(Contains(cpp.header, "struct SHiddenNeuronParms"));
  EXPECT_FALSE(Contains(cpp.header, "NEURON_PARMS_HIDDEN"));
  EXPECT_TRUE(
      Contains(cpp.header, "constexpr T_NEURON_COUNT HID_NEURON_COUNT = KV_HID_NEURON_COUNT;"));
}

TEST(CodeGenText, NumbersFollowTheirResolution) {
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  in->m_useNormalization = true;
  in->m_normRangeLow = 1.0 / 3.0;
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  b.Link(in, out, 1.0 / 3.0);
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder, true, false);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(Contains(c.header,
                       "typedef\tFLOAT64\tT_ACT_FLOAT;\r\ntypedef\tFLOAT64\tT_NORM_FLOAT;\r\n"
                       "typedef\tFLOAT32\tKV_FLOAT;\r\n"));
  EXPECT_EQ(TableRows(c.source, "NEURAL_LINK_PARMS[] ="),
            std::vector<std::string>{"\t(KV_FLOAT)0.3333333, 0"});
  EXPECT_EQ(TableRows(c.source, "NEURON_PARMS_INPUT[] ="),
            std::vector<std::string>{"\tTRUE, (T_NORM_FLOAT)0.333333333333333, (T_NORM_FLOAT)1"});
  EXPECT_EQ(CCodeGen::FormatFloat(0.1, false), "0.1");
  EXPECT_EQ(CCodeGen::FormatFloat(1e-5, true), "1e-05");
  EXPECT_EQ(CCodeGen::FormatFloat(-2.5e20, false), "-2.5e+20");
}

TEST(CodeGenText, SmallestUnsignedTypes) {
  CCodeGenC c;
  CCodeGenCpp cpp;
  const std::pair<uint64_t, const char *> cases[] = {
      {0, "8"},      {255, "8"},          {256, "16"},         {65535, "16"},
      {65536, "32"}, {4294967295u, "32"}, {4294967296u, "64"}, {UINT64_MAX, "64"}};
  for (auto [value, bits] : cases) {
    EXPECT_EQ(c.GetUnsignedTypeName(value), std::string("UINT") + bits) << value;
    EXPECT_EQ(cpp.GetUnsignedTypeName(value), std::string("std::uint") + bits + "_t") << value;
  }
}

TEST(CodeGenText, LineAndBlockWriters) {
  CCodeGenCpp generator;
  SCodeGenFile file;
  generator.OpenBlock(file);
  generator.WriteLine(file, {});
  generator.WriteLine(file, "x");
  generator.ChangeIndent(false);
  generator.ChangeIndent(false); // shorter than the width: empty
  generator.CloseBlock(file, false, "done");
  generator.WriteEnumClass(file, "E", {"A", "B"}, "std::uint8_t");
  EXPECT_EQ(file.text,
            "{\r\n\r\n    x\r\n} // done\r\nenum class E : std::uint8_t\r\n{\r\n    A,\r\n"
            "    B\r\n};\r\n");
}

TEST(CodeGenText, CppOutputArraySizeTakesTheBufferIndexType) {
  // Few neurons, but a link so long that the output buffer outgrows the
  // neuron count's type.
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  b.Link(in, out, 0.5, 1000);
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated cpp = GenerateCpp(net, folder, "Long");
  ASSERT_TRUE(cpp.ok) << cpp.error;
  EXPECT_TRUE(Contains(cpp.header, "using T_NEURON_COUNT = std::uint8_t;"));
  EXPECT_TRUE(Contains(cpp.header, "using T_OUT_IDX = std::uint16_t;"));
  EXPECT_TRUE(Contains(cpp.header, "#define\tKV_OUT_ARRAY_SIZE\t1001\r\n"));
  EXPECT_TRUE(Contains(cpp.header, "constexpr T_OUT_IDX OUT_ARRAY_SIZE = KV_OUT_ARRAY_SIZE;"));
}

TEST(CodeGenText, SharedValuesAreWritten) {
  CNeuronNet net;
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  out->m_actThres = 0.5;
  CLink *link = b.Link(in, out, 0.5);
  b.Shared(0.75)->AddSharer(link);
  b.Shared(-0.125)->AddSharer(out);
  net.AnalyseStructure(nullptr, false);
  CTempFolder folder;
  SGenerated c = GenerateC(net, folder);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(TableRows(c.source, "NEURAL_LINK_PARMS[] ="),
            std::vector<std::string>{"\t(KV_FLOAT)0.75, 0"});
  EXPECT_EQ(TableRows(c.source, "NEURON_PARMS_OUTPUT[] ="),
            std::vector<std::string>{"\t(KV_FLOAT)-0.125, 0, 1"});
}

TEST(CodeGenText, CppNamesAreSafeIdentifiers) {
  CNeuronNet net;
  BuildSmallNet(net);
  CTempFolder folder;
  const std::pair<const char *, const char *> cases[] = {{"XOR_Net", "XOR_Net"},
                                                         {"class", "class_"},
                                                         {"2nd net", "_nd_net"},
                                                         {"Net-1", "Net_1"},
                                                         {"Gr\xc3\xbc\xc3\x9f"
                                                          "e",
                                                          "Gr__e"},
                                                         {"", "NetName"},
                                                         {"../up", "___up"},
                                                         {"std", "std_"},
                                                         {"KV_FLOAT", "KV_FLOAT_"}};
  for (auto [name, identifier] : cases) {
    SGenerated cpp = GenerateCpp(net, folder, name);
    ASSERT_TRUE(cpp.ok) << cpp.error;
    std::string stem = std::string("NeuralNet_") + identifier;
    EXPECT_EQ(cpp.names[0], stem + ".h") << name;
    EXPECT_TRUE(std::filesystem::exists(folder / (stem + ".cpp"))) << name;
    EXPECT_TRUE(
        Contains(cpp.header, "#ifndef " + stem + "_included\r\n#define " + stem + "_included\r\n"));
    EXPECT_TRUE(Contains(cpp.header, "#undef\tNET_NAME\r\n#define\tNET_NAME\t" +
                                         std::string(identifier) + "\r\n"));
  }
  CCodeGenCpp fresh;
  EXPECT_EQ(fresh.GetNetName(), "NetName");
}

} // namespace
