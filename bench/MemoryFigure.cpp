//===- MemoryFigure.cpp - Bytes per link of a large net -------------------===//
//
// Builds a dense net of about the requested number of links (inputs x hidden
// plus hidden x 10 outputs), analyses it and runs one think step (which
// compiles the fast plan), and reports how much the peak resident size of the
// program grew over the empty program, per link.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchResults.h"

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
/// The peak resident size of the process in bytes (VmHWM), 0 when unknown.
size_t PeakResidentBytes() {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0)
      kib = size_t(std::strtoull(line + 6, nullptr, 10));
  std::fclose(status);
  return kib * 1024;
}

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, CPoint position) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_position = position;
  net.AddElement(neuron, false);
  return neuron;
}
} // namespace

int RunMemoryFigure(size_t links) {
  const size_t base = PeakResidentBytes();
  if (base == 0) {
    std::fprintf(stderr, "kv_bench: the peak resident size cannot be read here\n");
    return 1;
  }
  // inputs x hidden + hidden x 10 = links, with inputs = hidden.
  const size_t side = size_t(std::sqrt(double(links) + 25.0) - 5.0);
  auto net = std::make_unique<CNeuronNet>();
  std::vector<CNeuron *> inputs, hidden;
  for (size_t i = 0; i < side; ++i)
    inputs.push_back(AddNeuron(*net, NT_INPUT, CPoint(int(10 + i * 29 % 29000), 100)));
  for (size_t i = 0; i < side; ++i)
    hidden.push_back(AddNeuron(*net, NT_HIDDEN, CPoint(int(10 + i * 29 % 29000), 5000)));
  std::vector<CNeuron *> outputs;
  for (int i = 0; i < 10; ++i)
    outputs.push_back(AddNeuron(*net, NT_OUTPUT, CPoint(100 + i * 1000, 10000)));
  auto link = [&](CNeuron *source, CNeuron *target) {
    auto *l = new CLink;
    l->m_weight = 0.01;
    source->AddOutputLink(l);
    target->AddInputLink(l);
    net->AddElement(l, false);
  };
  for (CNeuron *h : hidden)
    for (CNeuron *i : inputs)
      link(i, h);
  for (CNeuron *o : outputs)
    for (CNeuron *h : hidden)
      link(h, o);
  net->AnalyseStructure(nullptr, false);
  const size_t count = net->GetLinks().size();
  const size_t analysed = PeakResidentBytes();
  net->ThinkStep(nullptr, false);
  const size_t compiled = PeakResidentBytes();

  std::printf("net of %zu neurons and %zu links (sizeof(CLink) = %zu, sizeof(CNeuron) = %zu)\n",
              net->GetNeurons().size(), count, sizeof(CLink), sizeof(CNeuron));
  std::printf("peak resident size over the empty program:\n");
  std::printf("  built and analysed:         %8.1f MiB, %6.1f bytes per link\n",
              double(analysed - base) / 1048576.0, double(analysed - base) / double(count));
  std::printf("  after one think step (plan): %7.1f MiB, %6.1f bytes per link\n",
              double(compiled - base) / 1048576.0, double(compiled - base) / double(count));
  if (const CFastLayerPlan *plan = net->GetFastPlan())
    std::printf("  of which the compiled plan:  %7.1f MiB, %6.1f bytes per link\n",
                double(plan->GetStats().bytes) / 1048576.0,
                double(plan->GetStats().bytes) / double(count));
  return 0;
}
