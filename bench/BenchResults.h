//===- BenchResults.h - What the benchmark program shares -------*- C++ -*-===//
//
// The benchmark program runs Google Benchmark's registered runs, then prints
// the table of our times against FANN's. The runs record their time per item
// here under a key ("think/fann", "think/deferred/4", "rprop/ours/1", ...),
// the pool runs' hand-overs per item under the key + "/handovers", and the
// kernels alone their GFLOP/s ("kernel/sums", "kernel/changes").
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FastVectorWidth.h"

#include <cstddef>
#include <string>

/// Options of the program (set from the command line before the runs).
struct SBenchOptions {
  size_t thinkPatterns = 10000; ///< patterns the think runs cycle through
  size_t epochPatterns = 1000;  ///< patterns of one training epoch
  bool bigNets = false;         ///< the edit and file rows run on 4 M links too
};
SBenchOptions &BenchOptions();

/// Records \p value (mostly seconds per item) under \p key (the last record
/// wins).
void RecordBenchResult(const std::string &key, double value);
/// The time recorded under \p key, or 0 when there is none.
double GetBenchResult(const std::string &key);

/// The machine's load averages over 1, 5 and 15 minutes ("1.02 0.87 0.60"),
/// or "unknown": every figure of a shared machine goes with its load.
std::string LoadAverageText();

/// Registers the runs against FANN (PeerComparison.cpp).
void RegisterPeerComparison();
/// Prints the table of the runs against FANN.
void PrintPeerTable();
/// Registers the think runs of ThinkBench.cpp.
void RegisterThinkBenchmarks();
/// Registers the hand-over and wake-up runs of the pool (PoolBench.cpp).
void RegisterPoolBenchmarks();
/// Registers the runs of the block kernels alone (KernelBench.cpp).
void RegisterKernelBenchmarks();
/// Registers the edit, open and save runs on big nets (EditBench.cpp).
void RegisterEditBenchmarks();
/// Registers the think runs beside flooding WebLink peers (WebLinkBench.cpp).
void RegisterWebLinkBenchmarks();

/// One core's peak rate in GFLOP/s in the vectors the fast kernels use
/// (measured once; 0 where not measured, as for the generic code).
struct SCorePeak {
  EFastVectorWidth width = FVW_GENERIC;
  double plain = 0.0; ///< a product and a sum, each rounded (no FMA)
  double fma = 0.0;   ///< fused multiply-adds
};
SCorePeak MeasureCorePeak();
/// Builds a net of about \p links links, measures the peak resident size it
/// adds to the program and prints bytes per link; returns the process exit
/// code (MemoryFigure.cpp).
int RunMemoryFigure(size_t links);
/// Builds a net of about \p links links, runs 60 think runs and five RPROP
/// epochs on it as the program does, and prints the resident size the
/// program has over the empty program after each stage, per link; returns
/// the process exit code (RunsMemoryFigure.cpp).
int RunRunsMemoryFigure(size_t links);
