//===- EditBench.cpp - Delete, undo and redo on big nets ------------------===//
//
// Deletes every element of a dense three-layer net in one delete command
// (as Select All, Delete does), then undoes and redoes it. Each phase is its
// own run, timed alone (the net is built, and the phases before it are run,
// outside the timing), for a net of about 100 k and of about 1 M links, so
// that the growth with the net's size shows. Counters: the net's links and
// neurons.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdDelete.h"
#include "document/undo/CmdContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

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
  link->m_sourceNeuron = source;
  link->m_sourceID = source->m_id;
  link->m_targetNeuron = target;
  link->m_targetID = target->m_id;
  source->m_outputLinks.push_back(link);
  target->m_inputLinks.push_back(link);
  net.AddElement(link, false);
}

/// Fills \p net with \p inputs, \p hidden and \p outputs neurons, every
/// neuron linked to every neuron of the next layer.
void BuildDenseNet(CNeuronNet &net, int inputs, int hidden, int outputs) {
  std::vector<std::vector<CNeuron *>> layers(3);
  const int counts[] = {inputs, hidden, outputs};
  const uint8_t types[] = {NT_INPUT, NT_HIDDEN, NT_OUTPUT};
  for (int layer = 0; layer < 3; ++layer)
    for (int i = 0; i < counts[layer]; ++i)
      layers[size_t(layer)].push_back(
          AddBenchNeuron(net, types[layer], 0, CPoint(100 + 20 * i, 100 + 400 * layer)));
  for (size_t layer = 0; layer + 1 < layers.size(); ++layer)
    for (CNeuron *source : layers[layer])
      for (CNeuron *target : layers[layer + 1])
        AddDenseLink(net, source, target);
}

enum EPhase { kDelete, kUndo, kRedo };

/// Times \p phase of deleting the whole of a net of inputs x hidden x outputs
/// (the range arguments).
void BM_DeleteAll(benchmark::State &state, EPhase phase) {
  const auto inputs = int(state.range(0));
  const auto hidden = int(state.range(1));
  const auto outputs = int(state.range(2));
  size_t links = 0;
  size_t neurons = 0;
  for (auto _ : state) {
    CNeuronNet net;
    BuildDenseNet(net, inputs, hidden, outputs);
    links = net.GetLinks().size();
    neurons = net.GetNeurons().size();
    CBenchContext context(net);
    auto command = std::make_unique<CCmdDelete>(context);
    command->AddNeurons(net.GetNeurons());
    command->AddLinks(net.GetLinks());
    auto run = [&](EPhase step) {
      const auto start = std::chrono::steady_clock::now();
      bool done = step == kUndo ? command->Undo() : command->Execute();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (!done)
        state.SkipWithError("the delete command refused");
      return took.count();
    };
    double took = run(kDelete);
    if (phase != kDelete) {
      took = run(kUndo);
      if (phase == kRedo)
        took = run(kRedo);
    }
    state.SetIterationTime(took);
  }
  state.counters["links"] = double(links);
  state.counters["neurons"] = double(neurons);
}

/// The nets: about 100 k and about 1 M links.
void NetSizes(benchmark::internal::Benchmark *run) {
  run->Args({200, 400, 50});   // 100,000 links
  run->Args({1000, 900, 111}); // 999,900 links
  run->ArgNames({"in", "hidden", "out"});
  run->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_DeleteAll, delete, kDelete)->Apply(NetSizes)->Name("Edit/DeleteAll");
BENCHMARK_CAPTURE(BM_DeleteAll, undo, kUndo)->Apply(NetSizes)->Name("Edit/UndoDeleteAll");
BENCHMARK_CAPTURE(BM_DeleteAll, redo, kRedo)->Apply(NetSizes)->Name("Edit/RedoDeleteAll");

} // namespace
