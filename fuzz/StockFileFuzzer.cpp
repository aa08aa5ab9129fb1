//===- StockFileFuzzer.cpp - Fuzz target: the net stock file -------------===//
//
// Loads the input as a stock file and stores a stock that was read again.
// CNetStock::LoadFromFile reports damage by returning false; nothing may
// escape it.
//
//===----------------------------------------------------------------------===//

#include "core/NetStock.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  ResetReaderState();
  CNetStock stock;
  if (!stock.LoadFromFile(input.Fill(data, size)))
    return 0;
  StoreToMemory([&stock](CArchive &ar) { stock.WriteStock(ar); });
  return 0;
}
