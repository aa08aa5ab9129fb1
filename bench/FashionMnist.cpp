//===- FashionMnist.cpp - Training patterns for the benchmark -------------===//

#include "bench/FashionMnist.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>

namespace {

// unique_ptr calls this only for a non-null pointer, so a file that gzopen could not open is never
// passed to gzclose.
struct SGzCloser {
  void operator()(gzFile file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<gzFile_s, SGzCloser>;

bool ReadBigEndian32(gzFile file, uint32_t &value) {
  unsigned char bytes[4];
  if (gzread(file, bytes, 4) != 4)
    return false;
  // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. The bytes 00 00 08 03 give 0x803.
  value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  return true;
}

/// Reads an idx file's header (magic \p magic, \p dimensions sizes) and
/// then \p bytes bytes of data. Returns an error text, empty on success.
std::string ReadIdx(const std::string &path, uint32_t magic, size_t dimensions,
                    std::vector<uint32_t> &sizes, std::vector<unsigned char> &data, size_t bytes) {
  GzFile file(gzopen(path.c_str(), "rb"));
  if (!file)
    return "cannot open " + path;
  uint32_t found = 0;
  if (!ReadBigEndian32(file.get(), found) || found != magic)
    return path + " is not an idx file of the expected kind";
  sizes.assign(dimensions, 0);
  for (uint32_t &size : sizes)
    if (!ReadBigEndian32(file.get(), size))
      return path + " is truncated";
  // With bytes 0 the call stops after the header, so a caller can look at the sizes before asking
  // for data.
  data.resize(bytes);
  // gzread counts decompressed bytes and returns -1 on an error, so a short file and a damaged one
  // both end here.
  if (bytes != 0 && gzread(file.get(), data.data(), unsigned(bytes)) != int(bytes))
    return path + " holds fewer patterns than asked for";
  return {};
}

std::string ReadFashionMnist(size_t count, const std::string &folder, SPatternSet &set) {
  std::vector<uint32_t> sizes;
  std::vector<unsigned char> images, labels;
  const std::string imagePath = folder + "/train-images-idx3-ubyte.gz";
  // The first pass reads the header alone: the image shape and the pattern count are checked
  // before count * 784 bytes are allocated.
  std::string error = ReadIdx(imagePath, 0x803, 3, sizes, images, 0);
  if (!error.empty())
    return error;
  if (sizes[1] != 28 || sizes[2] != 28)
    return imagePath + " does not hold 28 x 28 images";
  if (sizes[0] < count)
    return imagePath + " holds fewer patterns than asked for";
  error = ReadIdx(imagePath, 0x803, 3, sizes, images, count * 784);
  if (!error.empty())
    return error;
  error = ReadIdx(folder + "/train-labels-idx1-ubyte.gz", 0x801, 1, sizes, labels, count);
  if (!error.empty())
    return error;
  set.count = count;
  set.inputs.resize(count * 784);
  set.outputs.assign(count * 10, 0.0);
  // Pixel 255 becomes 1.0 and pixel 51 becomes 0.2.
  for (size_t i = 0; i < count * 784; ++i)
    set.inputs[i] = images[i] / 255.0;
  for (size_t i = 0; i < count; ++i) {
    if (labels[i] > 9)
      return "a label outside 0..9";
    // Pattern 2 with label 7 sets outputs[27]; the check above keeps the index inside the
    // pattern's own ten outputs.
    set.outputs[i * 10 + labels[i]] = 1.0;
  }
  set.origin = imagePath;
  return {};
}

} // namespace

SPatternSet LoadFashionMnist(size_t count, const std::string &folder) {
  SPatternSet set;
  std::string error = ReadFashionMnist(count, folder, set);
  if (error.empty())
    return set;
  // A label outside 0..9 is found only after the inputs were filled, so the half-built set is
  // dropped before the random one is made.
  set = SPatternSet();
  set.random = true;
  set.origin = "random data (Fashion-MNIST not read: " + error + ")";
  set.count = count;
  std::mt19937 random(42);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  set.inputs.resize(count * 784);
  for (double &v : set.inputs)
    v = value(random);
  set.outputs.assign(count * 10, 0.0);
  // The labels go on drawing from the generator that made the inputs, so changing the order of the
  // two loops changes the data.
  for (size_t i = 0; i < count; ++i)
    set.outputs[i * 10 + random() % 10] = 1.0;
  return set;
}
