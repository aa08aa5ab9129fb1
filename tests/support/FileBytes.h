//===- FileBytes.h - Whole files read and written by tests -------*- C++ -*-===//
//
// Tests prepare input files byte for byte and compare what the code under
// test wrote. These helpers read and write a whole file in binary mode, as
// bytes or as text, and give the CR LF form in which text files are stored.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/// The bytes of the file \p path (empty when it cannot be read).
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// The file \p path as text, unchanged (empty when it cannot be read).
inline std::string ReadFileText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Writes \p bytes as the file \p path, replacing it and creating its folder.
inline void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

/// Writes \p text unchanged as the file \p path, replacing it and creating
/// its folder.
inline void WriteFileText(const std::filesystem::path &path, const std::string &text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

/// \p text with every LF stored as CR LF, as the text-mode writer does.
inline std::string WithCrLf(const std::string &text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n')
      bytes += '\r';
    bytes += c;
  }
  return bytes;
}
