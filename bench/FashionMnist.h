//===- FashionMnist.h - Training patterns for the benchmark -----*- C++ -*-===//
//
// Reads the first images and labels of Fashion-MNIST's training set as
// Debian's dataset-fashion-mnist package installs them (gzip'ed idx files),
// scaled to 784 inputs in 0..1 and 10 one-hot outputs. When the files are
// missing or unreadable the set is filled with random patterns of the same
// shape, and the reason is kept for the report.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// Patterns stored row by row.
struct SPatternSet {
  size_t inputCount = 784;
  size_t outputCount = 10;
  size_t count = 0;
  std::vector<double> inputs;  ///< count x inputCount
  std::vector<double> outputs; ///< count x outputCount
  /// Where the patterns came from (file name, or why random data is used).
  std::string origin;
  bool random = false;

  const double *Input(size_t i) const { return inputs.data() + i * inputCount; }
  const double *Output(size_t i) const { return outputs.data() + i * outputCount; }
};

/// The folder Debian's dataset-fashion-mnist package installs into.
inline constexpr const char *kFashionMnistFolder = "/usr/share/datasets/fashion-mnist";

/// The first \p count training patterns of Fashion-MNIST from \p folder, or
/// \p count random patterns (seeded, so every run gets the same) when the
/// files cannot be read.
SPatternSet LoadFashionMnist(size_t count, const std::string &folder = kFashionMnistFolder);
