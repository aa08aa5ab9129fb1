//===- MemoryFigure.cpp - Bytes per link of a large net -------------------===//
//
// Builds a dense net of about the requested number of links (inputs x hidden
// plus hidden x 10 outputs), analyses it and runs one think step (which
// compiles the fast plan), and reports how much the peak resident size of the
// program grew over the empty program, per link. A child process builds the
// net and stores it in a file; the program then loads that file into a fresh
// net, as a user opens a document, and reports the same figures for the
// loaded net.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchResults.h"
#include "bench/ProcessMemory.h"

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
/// The peak resident size of the process in bytes, 0 when unknown.
size_t PeakResidentBytes() { return ProcessStatusBytes("VmHWM:"); }

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, CPoint position) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_position = position;
  net.AddElement(neuron, false);
  return neuron;
}
} // namespace

namespace {
/// Builds the dense net of about \p links links into \p net.
void BuildDenseNet(CNeuronNet &net, size_t links) {
  // inputs x hidden + hidden x 10 = links, with inputs = hidden.
  const size_t side = size_t(std::sqrt(double(links) + 25.0) - 5.0);
  std::vector<CNeuron *> inputs, hidden;
  for (size_t i = 0; i < side; ++i)
    inputs.push_back(AddNeuron(net, NT_INPUT, CPoint(int(10 + i * 29 % 29000), 100)));
  for (size_t i = 0; i < side; ++i)
    hidden.push_back(AddNeuron(net, NT_HIDDEN, CPoint(int(10 + i * 29 % 29000), 5000)));
  std::vector<CNeuron *> outputs;
  for (int i = 0; i < 10; ++i)
    outputs.push_back(AddNeuron(net, NT_OUTPUT, CPoint(100 + i * 1000, 10000)));
  auto link = [&](CNeuron *source, CNeuron *target) {
    auto *l = new CLink;
    l->SetOwnWeight(0.01);
    source->AddOutputLink(l);
    target->AddInputLink(l);
    net.AddElement(l, false);
  };
  for (CNeuron *h : hidden)
    for (CNeuron *i : inputs)
      link(i, h);
  for (CNeuron *o : outputs)
    for (CNeuron *h : hidden)
      link(h, o);
}

/// Analyses \p net, runs one think step and prints the growth of the peak
/// resident size over \p base after each, per link, under \p title.
void ReportNet(CNeuronNet &net, size_t base, const char *title) {
  net.AnalyseStructure(nullptr, false);
  const size_t count = net.GetLinks().size();
  const size_t analysed = PeakResidentBytes();
  net.ThinkStep(nullptr, false);
  const size_t compiled = PeakResidentBytes();
  std::printf("%s: %zu neurons and %zu links (sizeof(CLink) = %zu, sizeof(CNeuron) = %zu)\n", title,
              net.GetNeurons().size(), count, sizeof(CLink), sizeof(CNeuron));
  std::printf("peak resident size over the empty program:\n");
  std::printf("  analysed:                     %8.1f MiB, %6.1f bytes per link\n",
              double(analysed - base) / 1048576.0, double(analysed - base) / double(count));
  std::printf("  after one think step (plan):  %8.1f MiB, %6.1f bytes per link\n",
              double(compiled - base) / 1048576.0, double(compiled - base) / double(count));
  if (const CFastLayerPlan *plan = net.GetFastPlan())
    std::printf("  of which the compiled plan:   %8.1f MiB, %6.1f bytes per link\n",
                double(plan->GetStats().bytes) / 1048576.0,
                double(plan->GetStats().bytes) / double(count));
}
} // namespace

int RunMemoryFigure(size_t links) {
  const size_t base = PeakResidentBytes();
  if (base == 0) {
    std::fprintf(stderr, "kv_bench: the peak resident size cannot be read here\n");
    return 1;
  }
  char path[] = "/tmp/kv_bench_memory_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::fprintf(stderr, "kv_bench: no temporary file for the net\n");
    return 1;
  }
  close(fd);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // The child builds the net, reports it and stores it; its memory goes
    // with it.
    int status = 0;
    try {
      auto net = std::make_unique<CNeuronNet>();
      BuildDenseNet(*net, links);
      ReportNet(*net, base, "net built in the program");
      CFile file;
      if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        throw std::runtime_error("the net file cannot be written");
      CArchive ar(&file, CArchive::store);
      net->Serialize(ar);
      ar.Close();
      file.Close();
    } catch (const std::exception &error) {
      std::fprintf(stderr, "kv_bench: %s\n", error.what());
      status = 1;
    }
    std::fflush(stdout);
    _exit(status);
  }
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    unlink(path);
    return 1;
  }
  int result = 0;
  try {
    auto net = std::make_unique<CNeuronNet>();
    {
      // The archive and its table of loaded objects go once the net is read.
      CFile file;
      if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        throw std::runtime_error("the net file cannot be read");
      CArchive ar(&file, CArchive::load);
      net->Serialize(ar);
      ar.Close();
      file.Close();
    }
    std::printf("\n");
    ReportNet(*net, base, "the same net loaded from its file");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "kv_bench: %s\n", error.what());
    result = 1;
  }
  unlink(path);
  return result;
}
