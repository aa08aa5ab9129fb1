//===- EditBench.cpp - Edits, open and save of big nets -------------------===//
//
// The big-net rows, each timed alone on a dense three-layer net (built, and
// the phases before the timed one run, outside the timing), for nets of
// about 100 k and 1 M links and, with --big-nets, 4 M links, so that the
// growth with the net's size shows:
//
//   Edit/DeleteAll, Edit/UndoDeleteAll, Edit/RedoDeleteAll: every element
//     deleted in one delete command (as Select All, Delete does), that
//     delete undone, and redone;
//   Edit/Add1000Neurons: 1,000 neurons placed one at a time, each in its own
//     add command through the document, as the editor places them;
//   File/Save, File/Open: the document saves the net to a file in a
//     temporary folder (a safe save) and opens that file.
//
// Counters: the net's links and neurons (and the file's size in MB).
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"
#include "bench/BenchResults.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdDelete.h"
#include "document/display/StatusTexts.h"
#include "document/undo/CmdContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

/// The document as the delete command sees it: no views, no selection.
class CBenchContext : public ICmdContext {
public:
  explicit CBenchContext(CNeuronNet &net) : m_net(net) {}
  CNeuronNet &GetNet() override { return m_net; }
  void UpdateSelection() override {}
  void UpdateAllViews(int, const CGraphObjList *) override {}
  bool AreLinksDrawn() const override { return true; }

private:
  CNeuronNet &m_net;
};

/// Links \p source to \p target (the lists are known to hold no such link).
void AddDenseLink(CNeuronNet &net, CNeuron *source, CNeuron *target) {
  auto *link = new CLink;
  link->SetOwnWeight(0.1);
  AttachNewLink(*source, *target, *link);
  net.AddElement(link, false);
}

/// Fills \p net with the inputs, hidden and outputs neurons of \p state's
/// range arguments, every neuron linked to every neuron of the next layer,
/// and sets the size counters.
void BuildDenseNet(CNeuronNet &net, benchmark::State &state) {
  std::vector<std::vector<CNeuron *>> layers(3);
  const uint8_t types[] = {NT_INPUT, NT_HIDDEN, NT_OUTPUT};
  for (int layer = 0; layer < 3; ++layer)
    for (int64_t i = 0; i < state.range(layer); ++i)
      layers[size_t(layer)].push_back(AddBenchNeuron(
          net, types[layer], 0,
          CPoint(int(100 + 10 * (i % 2900)), int(100 + 9000 * layer + 30 * (i / 2900)))));
  for (size_t layer = 0; layer + 1 < layers.size(); ++layer)
    for (CNeuron *source : layers[layer])
      for (CNeuron *target : layers[layer + 1])
        AddDenseLink(net, source, target);
  state.counters["links"] = double(net.GetLinks().size());
  state.counters["neurons"] = double(net.GetNeurons().size());
}

/// Seconds that \p step takes.
template <class Step> double Seconds(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

enum EPhase { kDelete, kUndo, kRedo };

/// Times \p phase of deleting the whole of the net.
void BM_DeleteAll(benchmark::State &state, EPhase phase) {
  for (auto _ : state) {
    CNeuronNet net;
    BuildDenseNet(net, state);
    CBenchContext context(net);
    auto command = std::make_unique<CCmdDelete>(context);
    command->AddNeurons(net.GetNeurons());
    command->AddLinks(net.GetLinks());
    bool done = true;
    auto run = [&](EPhase step) {
      return Seconds([&] { done &= step == kUndo ? command->Undo() : command->Execute(); });
    };
    double took = run(kDelete);
    // Recorded as the command manager records it: a later Execute is a redo.
    command->SetExecuted();
    if (phase != kDelete) {
      took = run(kUndo);
      if (phase == kRedo)
        took = run(kRedo);
    }
    if (!done)
      state.SkipWithError("the delete command refused");
    state.SetIterationTime(took);
  }
}

/// A document with its teacher files in a temporary folder, removed after.
struct SBenchDocument {
  std::filesystem::path folder;
  std::unique_ptr<CKelvanorDoc> doc;

  SBenchDocument() {
    folder = std::filesystem::temp_directory_path() /
             ("kv_bench_edit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SDocumentSetup setup;
    setup.teacherUserFile = (folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (folder / "Factory.kvt").string();
    doc = std::make_unique<CKelvanorDoc>(setup);
  }
  ~SBenchDocument() {
    doc.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

/// Times placing 1,000 neurons one at a time into the net, each by its own
/// add command run by the document (as a click in placing mode does).
void BM_AddNeurons(benchmark::State &state) {
  constexpr int kNeurons = 1000;
  for (auto _ : state) {
    SBenchDocument bench;
    CKelvanorDoc &doc = *bench.doc;
    BuildDenseNet(doc.Net(), state);
    bool done = true;
    const double took = Seconds([&] {
      for (int i = 0; i < kNeurons; ++i) {
        done &= doc.BeginPlaceNeuron(CPoint(200 + 20 * (i % 1000), 28000));
        auto command = std::make_unique<CCmdAdd>(doc.GetCmdContext());
        command->SetName(kUndoInsertNeuron);
        command->AddNeurons({doc.TakeFloatingNeuron()});
        done &= doc.RunOneStepCommand(std::move(command));
      }
    });
    if (!done || doc.Net().GetNeurons().size() != size_t(state.counters["neurons"]) + kNeurons)
      state.SkipWithError("a neuron was not added");
    state.SetIterationTime(took);
  }
}

enum EFileStep { kSave, kOpen };

/// Times the document saving the net into a file, or opening that file.
void BM_File(benchmark::State &state, EFileStep step) {
  for (auto _ : state) {
    SBenchDocument bench;
    CKelvanorDoc &doc = *bench.doc;
    BuildDenseNet(doc.Net(), state);
    doc.Net().AnalyseStructure(nullptr, false);
    const std::string path = (bench.folder / "big.kvn").string();
    bool done = true;
    double took = Seconds([&] { done &= doc.OnSaveDocument(path); });
    if (step == kOpen) {
      doc.OnNewDocument(); // the open replaces an empty net, as at start-up
      took = Seconds([&] { done &= doc.OnOpenDocument(path); });
      if (doc.Net().GetLinks().size() != size_t(state.counters["links"]))
        done = false;
    }
    std::error_code error;
    state.counters["MB"] = double(std::filesystem::file_size(path, error)) / 1e6;
    if (!done)
      state.SkipWithError("the file was not saved or opened");
    state.SetIterationTime(took);
  }
}

/// The nets: about 100 k and 1 M links, with --big-nets also 4 M.
void NetSizes(benchmark::internal::Benchmark *run) {
  run->Args({200, 400, 50});   // 100,000 links
  run->Args({1000, 900, 111}); // 999,900 links
  if (BenchOptions().bigNets)
    run->Args({2000, 1800, 222}); // 3,999,600 links
  run->ArgNames({"in", "hidden", "out"});
  run->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

void RegisterEditBenchmarks() {
  benchmark::RegisterBenchmark("Edit/DeleteAll", BM_DeleteAll, kDelete)->Apply(NetSizes);
  benchmark::RegisterBenchmark("Edit/UndoDeleteAll", BM_DeleteAll, kUndo)->Apply(NetSizes);
  benchmark::RegisterBenchmark("Edit/RedoDeleteAll", BM_DeleteAll, kRedo)->Apply(NetSizes);
  benchmark::RegisterBenchmark("Edit/Add1000Neurons", BM_AddNeurons)->Apply(NetSizes);
  benchmark::RegisterBenchmark("File/Save", BM_File, kSave)->Apply(NetSizes);
  benchmark::RegisterBenchmark("File/Open", BM_File, kOpen)->Apply(NetSizes);
}
