//===- ScriptSeedCapture.cpp - Script seeds from the test programs' runs --===//
//
// Linked into the scripting test program of the seed build only, as
// SeedCapture.cpp is into the others: every script the engine host builds
// (TrialBuild, reached through the linker's --wrap) is kept, when the
// environment variable KV_FUZZ_SEEDS names a folder, as a seed of the
// script target in <folder>/script/<hash of the bytes>.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptTrialBuild.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

STrialBuildResult RealTrialBuild(const STrialBuildRequest &request) asm(
    "__real__Z10TrialBuildRK18STrialBuildRequest");

namespace {

/// The most seeds kept; the tests' scripts are short.
constexpr int kMaxSeeds = 1000;
/// Longer scripts are not kept (the fuzzer reads 8 KB of each).
constexpr size_t kMaxSeedSize = 8192;

void KeepScript(const std::string &path) {
  const char *folder = std::getenv("KV_FUZZ_SEEDS");
  static int kept = 0;
  if (!folder || !*folder || kept >= kMaxSeeds)
    return;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) > kMaxSeedSize)
    return;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (unsigned char c : bytes)
    hash = (hash ^ c) * 1099511628211ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  const std::filesystem::path dir = std::filesystem::path(folder) / "script";
  std::filesystem::create_directories(dir, error);
  std::ofstream(dir / name, std::ios::binary) << bytes;
  ++kept;
}

} // namespace

extern "C" STrialBuildResult __wrap__Z10TrialBuildRK18STrialBuildRequest(
    const STrialBuildRequest &request) {
  KeepScript(request.path);
  return RealTrialBuild(request);
}
