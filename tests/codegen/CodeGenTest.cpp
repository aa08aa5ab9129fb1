//===- CodeGenTest.cpp - Checks before an export and failed writes --------===//
//
// What an export refuses (no outputs, no links, no folder) and that a
// refused or failed export leaves the output folder as it was; the loop-back
// warning.
//
//===----------------------------------------------------------------------===//

#include "CodeGenTestSupport.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"

#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

using namespace codegen_test;

namespace {

/// The names in \p folder.
std::vector<std::string> FolderContents(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// An input and an output neuron, linked when \p linked.
void BuildPair(CNeuronNet &net, bool linked) {
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  if (linked)
    b.Link(in, out, 0.5);
}

TEST(CodeGen, RefusedNetsWriteNothing) {
  struct SCase {
    const char *what;
    std::function<void(CNeuronNet &)> build;
    const char *error;
  };
  const SCase cases[] = {
      {"empty net", [](CNeuronNet &) {},
       "At least one output neuron needed in the net to generate valid code."},
      {"no output and no link", [](CNeuronNet &net) { CNetBuilder(net).Neuron(NT_INPUT); },
       "At least one output neuron needed in the net to generate valid code."},
      {"outputs without links", [](CNeuronNet &net) { BuildPair(net, false); },
       "At least one link needed in the net to generate valid code."},
  };
  CTempFolder folder;
  for (const SCase &test : cases) {
    for (CCodeGen *generator :
         {static_cast<CCodeGen *>(new CCodeGenC), static_cast<CCodeGen *>(new CCodeGenCpp)}) {
      std::unique_ptr<CCodeGen> owner(generator);
      CNeuronNet net;
      test.build(net);
      generator->SetOutputPath(folder.Path());
      std::string error;
      EXPECT_FALSE(generator->Generate(net, error)) << test.what;
      EXPECT_EQ(error, test.error) << test.what;
    }
  }
  EXPECT_TRUE(FolderContents(folder.Path()).empty());
}

TEST(CodeGen, ValuesWithoutACLiteralAreRefusedNamingTheElement) {
  // NaN and the infinities have no literal in C: the net is refused before
  // anything is written, and the message names the element and its value.
  struct SCase {
    const char *what;
    std::function<void(CNeuron &in, CNeuron &out, CLink &link)> spoil;
    const char *error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const SCase cases[] = {
      {"NaN threshold", [nan](CNeuron &, CNeuron &out, CLink &) { out.m_actThres = nan; },
       "The threshold of neuron Out is not a finite number; no code can be generated for it."},
      {"NaN weight", [nan](CNeuron &, CNeuron &, CLink &link) { link.SetOwnWeight(nan); },
       "The weight of the link from neuron In to neuron Out is not a finite number; no code can "
       "be generated for it."},
      {"infinite logistic exponent",
       [inf](CNeuron &, CNeuron &out, CLink &) { out.m_expLogistic = inf; },
       "The activation function parameter of neuron Out is not a finite number; no code can be "
       "generated for it."},
      {"NaN normalisation limit of an input",
       [nan](CNeuron &in, CNeuron &, CLink &) { in.m_normRangeHigh = nan; },
       "The upper normalisation limit of neuron In is not a finite number; no code can be "
       "generated for it."},
  };
  CTempFolder folder;
  for (const SCase &test : cases) {
    for (CCodeGen *generator :
         {static_cast<CCodeGen *>(new CCodeGenC), static_cast<CCodeGen *>(new CCodeGenCpp)}) {
      std::unique_ptr<CCodeGen> owner(generator);
      CNeuronNet net;
      CNetBuilder b(net);
      CNeuron *in = InputNeuron(b, "In");
      CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC, "Out");
      CLink *link = b.Link(in, out, 0.5);
      test.spoil(*in, *out, *link);
      generator->SetOutputPath(folder.Path());
      std::string error;
      EXPECT_FALSE(generator->Generate(net, error)) << test.what;
      EXPECT_EQ(error, test.error) << test.what;
    }
  }
  EXPECT_TRUE(FolderContents(folder.Path()).empty());
  // The same net with finite values is exported.
  CNeuronNet net;
  BuildPair(net, true);
  CCodeGenC generator;
  generator.SetOutputPath(folder.Path());
  std::string error;
  EXPECT_TRUE(generator.Generate(net, error)) << error;
}

TEST(CodeGen, AMissingOutputFolderIsMadeAFileIsRefused) {
  CNeuronNet net;
  BuildPair(net, true);
  CCodeGenC generator;
  std::string error;
  EXPECT_FALSE(generator.Generate(net, error));
  EXPECT_EQ(error, "No output path specified.");

  CTempFolder folder;
  const std::string missing = folder / "missing";
  generator.SetOutputPath(missing);
  EXPECT_TRUE(generator.Generate(net, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(missing));
  EXPECT_EQ(generator.GetOutputFolder(), missing);

  // A file is no folder either.
  std::ofstream(folder / "file") << "x";
  generator.SetOutputPath(folder / "file");
  EXPECT_FALSE(generator.Generate(net, error));
  EXPECT_EQ(error, "Unable to create directory: " + (folder / "file"));
}

TEST(CodeGen, ExportAnalysesTheNetAndKeepsTheWorkingFolder) {
  CNeuronNet net;
  BuildPair(net, true);
  ASSERT_FALSE(net.IsStructureValid());
  CTempFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  CCodeGenCpp generator;
  generator.SetOutputPath(folder.Path() + "/");
  std::string error;
  ASSERT_TRUE(generator.Generate(net, error)) << error;
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(FolderContents(folder.Path()),
            (std::vector<std::string>{"NeuralNet_NetName.cpp", "NeuralNet_NetName.h"}));
  EXPECT_EQ(generator.GetTableIndex(net.GetNeurons()[0]), 0);
  EXPECT_EQ(generator.GetTableIndex(net.GetNeurons()[1]), 1);
}

TEST(CodeGen, FailedSaveLeavesTheEarlierFilesAsTheyWere) {
  CNeuronNet net;
  BuildPair(net, true);
  CTempFolder folder;
  std::ofstream(folder / "NeuralNetDef.h") << "earlier header";
  // The source cannot be saved: its name is taken by a folder.
  std::filesystem::create_directory(folder / "NeuralNetDef.c");
  CCodeGenC generator;
  generator.SetOutputPath(folder.Path());
  std::string error;
  EXPECT_FALSE(generator.Generate(net, error));
  EXPECT_EQ(error, "Unable to create new file for c-file generation.");
  EXPECT_EQ(ReadFileText(folder / "NeuralNetDef.h"), "earlier header");
  EXPECT_EQ(FolderContents(folder.Path()),
            (std::vector<std::string>{"NeuralNetDef.c", "NeuralNetDef.h"}));

  CCodeGenCpp cpp;
  cpp.SetOutputPath(folder.Path());
  std::filesystem::create_directory(folder / "NeuralNet_NetName.cpp");
  EXPECT_FALSE(cpp.Generate(net, error));
  EXPECT_EQ(error, "Unable to create new file for Cpp-file generation.");
  EXPECT_FALSE(std::filesystem::exists(folder / "NeuralNet_NetName.h"));

  // The header cannot be saved: the earlier source stays.
  CTempFolder other;
  std::filesystem::create_directory(other / "NeuralNetDef.h");
  std::ofstream(other / "NeuralNetDef.c") << "earlier source";
  generator.SetOutputPath(other.Path());
  EXPECT_FALSE(generator.Generate(net, error));
  EXPECT_EQ(error, "Unable to create new file for header file generation.");
  EXPECT_EQ(ReadFileText(other / "NeuralNetDef.c"), "earlier source");
  EXPECT_EQ(FolderContents(other.Path()),
            (std::vector<std::string>{"NeuralNetDef.c", "NeuralNetDef.h"}));
}

TEST(CodeGen, UnwritableFolderWritesNothing) {
  if (geteuid() == 0)
    GTEST_SKIP() << "the superuser writes into any folder";
  CNeuronNet net;
  BuildPair(net, true);
  CTempFolder folder;
  const std::string locked = folder / "locked";
  std::filesystem::create_directory(locked);
  chmod(locked.c_str(), 0500);
  CCodeGenC generator;
  generator.SetOutputPath(locked);
  std::string error;
  EXPECT_FALSE(generator.Generate(net, error));
  EXPECT_EQ(error, "Unable to create new file for header file generation.");
  EXPECT_TRUE(FolderContents(locked).empty());
  chmod(locked.c_str(), 0700);
}

TEST(CodeGen, LoopbackWarningOnlyWithinOneLayer) {
  std::string message = "untouched";
  {
    // Loop-backs between layers and a self-loop: no warning.
    CNeuronNet net;
    CNetBuilder b(net);
    CNeuron *in = InputNeuron(b);
    CNeuron *h1 = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC);
    CNeuron *h2 = PlainNeuron(b, NT_HIDDEN, AF_LOGISTIC);
    CNeuron *out = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
    b.Link(in, h1);
    b.Link(h1, h2);
    b.Link(h2, out);
    b.Link(h2, h1);
    b.Link(out, h2);
    b.Link(h1, h1);
    EXPECT_FALSE(CCodeGen::CheckLoopbackLinks(net, message));
    EXPECT_TRUE(net.IsStructureValid());
    EXPECT_GT(net.GetLoopBackLinkCount(), 0);
    EXPECT_EQ(message, "untouched");
  }
  {
    CNeuronNet net;
    BuildLoopbackNet(net);
    EXPECT_TRUE(CCodeGen::CheckLoopbackLinks(net, message));
    EXPECT_TRUE(message.starts_with("The net contains loopback links within layers.\r\n"));
    EXPECT_TRUE(message.ends_with("i.e. use them only between different layers."));
  }
}

} // namespace
