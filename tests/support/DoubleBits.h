//===- DoubleBits.h - Results compared bit for bit --------------*- C++ -*-===//
//
// The fast think and teach paths must give the very bits of the per-pattern
// path; comparing bit patterns also tells -0.0 from 0.0 and NaN from NaN.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

/// The bit patterns of \p values.
inline std::vector<uint64_t> Bits(const std::vector<double> &values) {
  std::vector<uint64_t> bits;
  bits.reserve(values.size());
  for (double v : values)
    bits.push_back(std::bit_cast<uint64_t>(v));
  return bits;
}
