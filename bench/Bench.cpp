//===- Bench.cpp - The benchmark program ----------------------------------===//
//
// kv_bench runs every benchmark of the project in one program (Google
// Benchmark): the think steps of our dense and recurrent nets, think runs
// beside flooding WebLink peers, the pool's
// hand-overs, the block kernels alone, and our runs against FANN's on
// Fashion-MNIST, whose table it prints at the end with the rates against one
// core's peak and the hand-over costs.
//
//   kv_bench [Google Benchmark flags] [--think-patterns=N] [--epoch-patterns=N]
//            [--big-nets]          the edit and file rows on 4 M links too
//   kv_bench --memory[=LINKS]     bytes per link of a net of LINKS links
//   kv_bench --memory-runs[=LINKS] bytes per link after 60 think runs and
//                                  five RPROP epochs on such a net
//
//===----------------------------------------------------------------------===//

#include "bench/BenchResults.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace {
std::mutex g_resultsLock;
std::map<std::string, double> &Results() {
  static std::map<std::string, double> results;
  return results;
}

/// Parses the number after \p prefix in \p arg into \p value; false when
/// \p arg does not start with \p prefix.
bool ParseSize(std::string_view arg, std::string_view prefix, size_t &value) {
  if (arg.substr(0, prefix.size()) != prefix)
    return false;
  std::string_view number = arg.substr(prefix.size());
  size_t parsed = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  if (error == std::errc() && end == number.data() + number.size() && parsed > 0)
    value = parsed;
  return true;
}
} // namespace

std::string LoadAverageText() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(file >> one >> five >> fifteen))
    return "unknown";
  return one + " " + five + " " + fifteen;
}

SBenchOptions &BenchOptions() {
  static SBenchOptions options;
  return options;
}

void RecordBenchResult(const std::string &key, double value) {
  std::lock_guard guard(g_resultsLock);
  Results()[key] = value;
}

double GetBenchResult(const std::string &key) {
  std::lock_guard guard(g_resultsLock);
  auto it = Results().find(key);
  return it == Results().end() ? 0.0 : it->second;
}

int main(int argc, char **argv) {
  std::vector<char *> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    size_t links = 1000000;
    if (arg == "--memory" || ParseSize(arg, "--memory=", links))
      return RunMemoryFigure(links);
    if (arg == "--memory-runs" || ParseSize(arg, "--memory-runs=", links))
      return RunRunsMemoryFigure(links);
    if (ParseSize(arg, "--think-patterns=", BenchOptions().thinkPatterns) ||
        ParseSize(arg, "--epoch-patterns=", BenchOptions().epochPatterns))
      continue;
    if (arg == "--big-nets") {
      BenchOptions().bigNets = true;
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
    return 1;
  RegisterThinkBenchmarks();
  RegisterWebLinkBenchmarks();
  RegisterPoolBenchmarks();
  RegisterKernelBenchmarks();
  RegisterEditBenchmarks();
  RegisterPeerComparison();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool anyResult = false;
  {
    std::lock_guard guard(g_resultsLock);
    anyResult = !Results().empty();
  }
  if (anyResult)
    PrintPeerTable();
  return 0;
}
