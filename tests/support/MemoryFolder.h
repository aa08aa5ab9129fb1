//===- MemoryFolder.h - A scratch folder on a memory file system -*- C++ -*-===//
//
// Tests that write and read a file hundreds of times (every truncation of a
// file, saves killed at random points) keep it on a memory file system where
// the machine has one, so that the disk's flushes do not make up their time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

/// A fresh folder named \p name under /dev/shm when that is a writable
/// folder, else under \p fallback; removed again with the object.
class CMemoryFolder {
public:
  CMemoryFolder(const std::string &name, const std::filesystem::path &fallback) {
    std::error_code error;
    const bool shm =
        std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
    m_path = (shm ? std::filesystem::path("/dev/shm") : fallback) / name;
    std::filesystem::remove_all(m_path, error);
    std::filesystem::create_directories(m_path, error);
  }
  ~CMemoryFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  CMemoryFolder(const CMemoryFolder &) = delete;
  CMemoryFolder &operator=(const CMemoryFolder &) = delete;

  const std::filesystem::path &Path() const { return m_path; }
  std::string operator/(const std::string &file) const { return (m_path / file).string(); }

private:
  std::filesystem::path m_path;
};
