//===- LibraryStepTest.cpp - Think steps through the library keep exact state ===//
//
// The library's think steps leave the links' transport to the compiled plan
// and bring it up to date when a general export runs. A host that steps a
// net and then saves it must get the file that stepping every link would
// have given: the library is loaded with dlopen, stepped, saved, and its
// file compared byte for byte with the core stepping the same net with
// every link's state kept after each step. In between, the host saves and
// changes a link's delay, which clears the link's state.
//
//===----------------------------------------------------------------------===//

#include "tests/support/NetBuilder.h"

#include "core/FastLayerPlan.h"
#include "core/Grid.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/io/NetFile.h"
#include "dll/KelvanorDll.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The exports the test calls, resolved with dlsym.
struct SLibrary {
  void *handle = nullptr;
  int (*LoadNet)(const char *) = nullptr;
  int (*SaveNetAs)(const char *) = nullptr;
  int (*ApplyInputAct)(int, double) = nullptr;
  void (*ThinkStep)() = nullptr;
  int (*GetOutputAct)(int, double *) = nullptr;
  int (*GetInputCount)() = nullptr;
  int (*SelectNeuronsByName)(const char *, int, int) = nullptr;
  void (*ExtraSelection)() = nullptr;
  void (*SelectFromExtra)() = nullptr;
  void (*ClearSelection)() = nullptr;
  int (*GetSelectedLinkProp)(SDllLinkProp *) = nullptr;
  int (*SetSelectedLinkProp)(const SDllLinkProp *) = nullptr;

  template <class F> void Resolve(F &function, const char *name) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    ASSERT_NE(function, nullptr) << name;
  }
  void Open() {
    handle = dlopen(KV_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    Resolve(LoadNet, "_KV_LoadNet");
    Resolve(SaveNetAs, "_KV_SaveNetAs");
    Resolve(ApplyInputAct, "_KV_ApplyInputAct");
    Resolve(ThinkStep, "_KV_ThinkStep");
    Resolve(GetOutputAct, "_KV_GetOutputAct");
    Resolve(GetInputCount, "_KV_GetInputCount");
    Resolve(SelectNeuronsByName, "_KV_SelectNeuronsByName");
    Resolve(ExtraSelection, "_KV_ExtraSelection");
    Resolve(SelectFromExtra, "_KV_SelectFromExtra");
    Resolve(ClearSelection, "_KV_ClearSelection");
    Resolve(GetSelectedLinkProp, "_KV_GetSelectedLinkProp");
    Resolve(SetSelectedLinkProp, "_KV_SetSelectedLinkProp");
  }
  ~SLibrary() {
    if (handle)
      dlclose(handle);
  }
};

std::vector<char> FileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// 3 inputs, 4 hidden, 2 outputs, fully connected through plain links, and
/// one delayed link from an input to an output (which the plan does not
/// defer).
void BuildNet(CNeuronNet &net) {
  CNetBuilder build(net);
  std::vector<CNeuron *> inputs, hidden, outputs;
  for (int i = 0; i < 3; ++i)
    inputs.push_back(build.Neuron(NT_INPUT, "i" + std::to_string(i), CPoint(100 + 200 * i, 100)));
  for (int i = 0; i < 4; ++i)
    hidden.push_back(build.Neuron(NT_HIDDEN, "h" + std::to_string(i), CPoint(100 + 200 * i, 400)));
  for (int i = 0; i < 2; ++i)
    outputs.push_back(build.Neuron(NT_OUTPUT, "o" + std::to_string(i), CPoint(100 + 200 * i, 700)));
  double weight = 0.3;
  for (CNeuron *source : inputs)
    for (CNeuron *target : hidden)
      build.Link(source, target, weight -= 0.11);
  for (CNeuron *source : hidden)
    for (CNeuron *target : outputs)
      build.Link(source, target, weight += 0.17);
  build.Link(inputs[2], outputs[1], 0.7, 3);
}

/// Per step the three inputs; the zeros let links carry nothing for a while,
/// so that their activity countdowns matter.
const double kInputs[][3] = {{0.5, -1.0, 2.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0},
                             {0.0, 0.0, 0.0},  {1.5, 0.25, 0.0}, {0.0, 3.0, -0.5},
                             {0.0, 0.0, 0.0},  {0.0, 0.0, 0.0},  {-2.0, 0.0, 1.0}};
constexpr size_t kSteps = std::size(kInputs);
/// After this step the host saves once in between, then steps on.
constexpr size_t kMiddleStep = 3;
/// After this step the host gives the link h1 -> o0 a delay of 2 (which
/// clears its delay line), then steps on.
constexpr size_t kEditStep = 5;

/// The link from the neuron named \p source to the one named \p target.
CLink *FindLink(CNeuronNet &net, const std::string &source, const std::string &target) {
  for (CLink *link : net.GetLinks())
    if (link->m_sourceNeuron->m_name == source && link->m_targetNeuron->m_name == target)
      return link;
  return nullptr;
}

} // namespace

TEST(LibrarySteps, SavedNetEqualsTheNetWithEveryLinkKept) {
  const fs::path folder = fs::path(testing::TempDir()) / "kv_library_steps";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path start = folder / "start.kvn", middle = folder / "middle.kvn",
                 end = folder / "end.kvn";
  {
    CNeuronNet net;
    BuildNet(net);
    net.AnalyseStructure(nullptr, false); // the file keeps the layers
    ASSERT_EQ(WriteNetFile(start.string(), net, CGrid(), SNetFileEncryption()),
              ENetFileResult::ok);
  }

  // The library's run: deferred steps, a save in between, more steps.
  SLibrary library;
  ASSERT_NO_FATAL_FAILURE(library.Open());
  ASSERT_EQ(library.LoadNet(start.c_str()), 0);
  ASSERT_EQ(library.GetInputCount(), 3);
  std::vector<double> libraryOutputs;
  for (size_t step = 0; step < kSteps; ++step) {
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(library.ApplyInputAct(i, kInputs[step][i]), 0);
    library.ThinkStep();
    for (int o = 0; o < 2; ++o) {
      double act = -9.0;
      ASSERT_EQ(library.GetOutputAct(o, &act), 0);
      libraryOutputs.push_back(act);
    }
    if (step == kMiddleStep) {
      ASSERT_EQ(library.SaveNetAs(middle.c_str()), 0);
    }
    if (step == kEditStep) {
      ASSERT_EQ(library.SelectNeuronsByName("h1", 0, 0), 1);
      library.ExtraSelection();
      ASSERT_EQ(library.SelectNeuronsByName("o0", 0, 0), 1);
      library.SelectFromExtra();
      SDllLinkProp prop;
      ASSERT_EQ(library.GetSelectedLinkProp(&prop), 0);
      prop.length = 2;
      ASSERT_EQ(library.SetSelectedLinkProp(&prop), 0);
      library.ClearSelection();
    }
  }
  ASSERT_EQ(library.SaveNetAs(end.c_str()), 0);

  // The core's run on the same file with every link's state kept.
  SNetFileContents contents;
  ASSERT_EQ(ReadNetFile(start.string(), SNetFilePasswordSource(), contents), ENetFileResult::ok);
  CNeuronNet &net = *contents.net;
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  net.SetLinkStateDeferral(FD_NONE);
  ASSERT_EQ(net.GetInputLayer().GetCount(), 3u);
  for (size_t step = 0; step < kSteps; ++step) {
    for (size_t i = 0; i < 3; ++i) {
      CNeuron *input = net.GetInputLayer().GetNeuron(i);
      input->SetActivation(input->NormalizeValue(kInputs[step][i]), false);
    }
    ASSERT_TRUE(net.ThinkStep(nullptr, false));
    for (size_t o = 0; o < 2; ++o)
      EXPECT_EQ(net.GetOutputLayer().GetNeuron(o)->m_act, libraryOutputs[2 * step + o])
          << "step " << step << ", output " << o;
    if (step == kEditStep) {
      CLink *link = FindLink(net, "h1", "o0");
      ASSERT_NE(link, nullptr);
      link->SetLength(2);
      net.AnalyseStructure(nullptr, false);
    }
    if (step == kMiddleStep) {
      const fs::path kept = folder / "middle-kept.kvn";
      ASSERT_EQ(WriteNetFile(kept.string(), net, contents.grid, SNetFileEncryption()),
                ENetFileResult::ok);
      EXPECT_EQ(FileBytes(middle), FileBytes(kept)) << "the save in between differs";
    }
  }
  const fs::path kept = folder / "end-kept.kvn";
  ASSERT_EQ(WriteNetFile(kept.string(), net, contents.grid, SNetFileEncryption()),
            ENetFileResult::ok);
  EXPECT_EQ(FileBytes(end), FileBytes(kept)) << "the final save differs";
  fs::remove_all(folder);
}
